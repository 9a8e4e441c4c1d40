#pragma once

#include <QLatin1StringView>

// What the service keeps of a user's texts and of a department's name, in characters: the
// service refuses more, and every editor of them (the user editor, the card import) stops there.
namespace UserFields {

constexpr int FirstNameLength = 30;
constexpr int LastNameLength = 30;
constexpr int EmailLength = 60;
constexpr int PhoneNumberLength = 25;
constexpr int OccupationLength = 100;
constexpr int EmployeeNumberLength = 100;
constexpr int DepartmentNameLength = 60;

struct TTextField {
    QLatin1StringView Column; // of the Users table
    int Length;
};
constexpr TTextField TextFields[] = {
    {QLatin1StringView("FIRST_NAME"), FirstNameLength},
    {QLatin1StringView("LAST_NAME"), LastNameLength},
    {QLatin1StringView("EMAIL"), EmailLength},
    {QLatin1StringView("PHONE_NUMBER"), PhoneNumberLength},
    {QLatin1StringView("OCCUPATION"), OccupationLength},
    {QLatin1StringView("EMPLOYEE_NUMBER"), EmployeeNumberLength},
};

} // namespace UserFields
