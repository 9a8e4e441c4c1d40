/*
 * Turns one list of names, types and facts into the fields of an empty TMemTable, ready for a CSV
 * file to be loaded into it.
 */
#pragma once

#include "core/MemTable.h"

// The import table of the add-cards wizard: its fields in their order, their facts and the
// unique card number.
inline void DefineImport(TMemTable& t) {
    // The entries' order becomes the fields' order. The facts are filled by position, so a value
    // put in the wrong place changes its meaning; an empty pair of braces leaves them at their
    // defaults.
    const struct {
        const char* Name;
        TFieldType Type;
        TFieldFacts Facts;
    } fields[] = {
        {"VALID", TFieldType::Boolean, {0, true, Variant("True"), {}, {}}},
        {"FIRST_NAME", TFieldType::String, {30, true, Variant::Null(), {}, {}}},
        {"LAST_NAME", TFieldType::String, {30, true, Variant::Null(), {}, {}}},
        {"DEPARTMENT_ID", TFieldType::Integer, {}},
        {"OCCUPATION", TFieldType::String, {100, false, Variant::Null(), {}, {}}},
        {"EMPLOYEE_NUMBER", TFieldType::String, {100, false, Variant::Null(), {}, {}}},
        {"EMAIL", TFieldType::String, {60, false, Variant::Null(), {}, {}}},
        {"PHONE_NUMBER", TFieldType::String, {25, false, Variant::Null(), {}, {}}},
        {"CARD_NUMBER", TFieldType::String, {13, true, Variant::Null(), {}, {}}},
        {"CARD_CODE", TFieldType::Integer, {0, true, Variant("5860"), 0, 9999}},
        {"ACCESS_MODE", TFieldType::Integer, {0, true, Variant("4"), 0, 4}},
        {"INCEPTION", TFieldType::DateTime, {}},
        {"EXPIRATION", TFieldType::DateTime, {}},
        {"DEPARTMENT", TFieldType::String, {60, false, Variant::Null(), {}, {}}},
        {"ImportOk", TFieldType::Boolean, {0, false, Variant("True"), {}, {}}},
        {"ErrorMsg", TFieldType::String, {500, false, Variant::Null(), {}, {}}},
    };
    // All fields are added first, since the facts and the index below refer to them by name.
    for (const auto& f : fields)
        t.AddField(QString::fromLatin1(f.Name), f.Type);
    for (const auto& f : fields)
        t.SetFieldFacts(QString::fromLatin1(f.Name), f.Facts);
    // A file made for this table needs a different card number in each row.
    t.SetUniqueIndex({QStringLiteral("CARD_NUMBER")});
}
