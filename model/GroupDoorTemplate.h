#pragma once

#include "core/DateTime.h"
#include "core/ServiceCommander.h"
#include "core/Variant.h"

#include <QList>
#include <QString>
#include <array>

// A named door timezone that the server keeps for the group door editor: the floors, the from and
// to time of each weekday and the holidays flag. The name is the key. The plug-in and the service
// both take the query parameters and rows from here.
struct TGroupDoorTemplate {
    // The values of a row and of the parameters of an addition.
    static constexpr int Columns = 17;
    static constexpr int NameLength = 100;

    QString Name;
    qint64 Floors = 0;
    // Monday from, Monday to, ... Sunday to; times of day.
    std::array<TDateTime, 14> Times{};
    bool ValidOnHolidays = false;

    // The parameters of the addition: name, floors, the 14 times as "hh:nn", the holidays flag.
    QList<Variant> AddParams() const;
    // Raises EConvertError naming what is wrong: a count other than Columns, an empty or too long
    // name, a negative floors mask, a time that is not "hh:nn", a flag that is no boolean.
    static TGroupDoorTemplate FromAddParams(const QList<Variant>& params);

    // One row of the listing: name, floors (Int64), the 14 times as date-times, the holidays flag.
    QList<Variant> Row() const;
    // Raises EConvertError for a row with too few columns or values of the wrong kind.
    static TGroupDoorTemplate FromRow(const TQueryResult& result, int row);

    friend bool operator==(const TGroupDoorTemplate&, const TGroupDoorTemplate&) = default;
};

// A time of day as "hh:nn" (24-hour), rounded to the minute.
QString TemplateTimeText(TDateTime time);
// "h:nn" or "hh:nn" to a time of day; EConvertError for anything else.
TDateTime ParseTemplateTime(const QString& text);
