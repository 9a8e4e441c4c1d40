/*
 * Converts a group door template to and from its two list forms, which share one order of 17
 * values: name, floors, 14 times, holidays flag. Parameters of an addition carry the times as
 * "hh:mm" text and are checked strictly, while listing rows carry them as date-times and are
 * checked more loosely. Every refusal goes through Refuse as an EConvertError.
 */
#include "GroupDoorTemplate.h"

#include "core/Exceptions.h"

#include <QRegularExpression>
#include <cmath>

namespace {

constexpr int MinutesPerDay = 24 * 60;

[[noreturn]] void Refuse(const QString& text) {
    throw EConvertError(text);
}

} // namespace

// Only the part of the day counts: 1.25 and -0.75 both give "06:00", the floor keeping the
// fraction positive. The cap handles rounding at the day's end: 23:59:40 rounds to minute 1440,
// which would print as "24:00", and is held at "23:59".
QString TemplateTimeText(TDateTime time) {
    const double fraction = time - std::floor(time);
    const int minutes = std::min(MinutesPerDay - 1, int(std::lround(fraction * MinutesPerDay)));
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

TDateTime ParseTemplateTime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    // Text that does not match becomes -1 and falls into the range check below, so bad form and
    // bad numbers share one refusal. "24:00" is refused too, and the message quotes at most 20
    // characters of the input.
    const int hours = match.hasMatch() ? match.captured(1).toInt() : -1;
    const int minutes = match.hasMatch() ? match.captured(2).toInt() : -1;
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        Refuse(QStringLiteral("Vigane kellaaeg \"%1\" (oodatud hh:mm)").arg(text.left(20)));
    // The result is a fraction of a day: "6:30" is 390 minutes, 390 / 1440, about 0.2708.
    return double(hours * 60 + minutes) / MinutesPerDay;
}

QList<Variant> TGroupDoorTemplate::AddParams() const {
    QList<Variant> params;
    params.reserve(Columns);
    params.append(Name);
    params.append(Variant(Floors));
    for (TDateTime t : Times)
        params.append(TemplateTimeText(t));
    params.append(ValidOnHolidays);
    return params;
}

TGroupDoorTemplate TGroupDoorTemplate::FromAddParams(const QList<Variant>& params) {
    if (params.size() != Columns)
        Refuse(QStringLiteral("Mallil on %1 väärtust, oodatud %2").arg(params.size()).arg(Columns));
    TGroupDoorTemplate t;
    // The kind is tested before ToString, so a number is refused rather than turned into a name.
    // Trimming comes before the other two checks: a name of spaces counts as empty, and outer
    // spaces do not count towards NameLength.
    if (params[0].VarType() != Variant::Type::String) Refuse(QStringLiteral("Malli nimi puudub"));
    t.Name = params[0].ToString().trimmed();
    if (t.Name.isEmpty()) Refuse(QStringLiteral("Malli nimi puudub"));
    if (t.Name.size() > NameLength)
        Refuse(QStringLiteral("Malli nimi on liiga pikk: %1 märki, lubatud on kuni %2")
                   .arg(t.Name.size())
                   .arg(NameLength));
    t.Floors = params[1].ToInt64();
    if (t.Floors < 0) Refuse(QStringLiteral("Vigased korrused %1").arg(t.Floors));
    // Each day takes two places, from and then to: Monday is params[2] and params[3], Sunday
    // params[14] and params[15], which leaves 16 for the flag.
    for (int i = 0; i < 14; ++i) {
        const Variant& v = params[2 + i];
        if (v.VarType() != Variant::Type::String) Refuse(QStringLiteral("Kellaaeg peab olema tekst hh:mm"));
        t.Times[size_t(i)] = ParseTemplateTime(v.ToString());
    }
    if (params[16].VarType() != Variant::Type::Boolean)
        Refuse(QStringLiteral("Pühade lipp peab olema tõeväärtus"));
    t.ValidOnHolidays = params[16].ToBool();
    return t;
}

QList<Variant> TGroupDoorTemplate::Row() const {
    QList<Variant> row;
    row.reserve(Columns);
    row.append(Name);
    row.append(Variant(Floors));
    for (TDateTime t : Times)
        row.append(Variant::FromDateTime(t));
    row.append(ValidOnHolidays);
    return row;
}

TGroupDoorTemplate TGroupDoorTemplate::FromRow(const TQueryResult& result, int row) {
    // Extra columns are accepted here, unlike in FromAddParams, and ignored.
    if (result.Columns < Columns || row < 0 || row >= result.Rows)
        Refuse(QStringLiteral("Template row %1 of %2 x %3 is missing")
                   .arg(row)
                   .arg(result.Rows)
                   .arg(result.Columns));
    TGroupDoorTemplate t;
    if (result.Value(row, 0).VarType() != Variant::Type::String)
        Refuse(QStringLiteral("Template name is no text"));
    t.Name = result.Value(row, 0).ToString();
    t.Floors = result.Value(row, 1).ToInt64();
    for (int i = 0; i < 14; ++i) {
        const double time = result.Value(row, 2 + i).ToDouble();
        // An infinite or not-a-number time would have no minute to round to in TemplateTimeText. A
        // finite one is kept whole, including any date part.
        if (!std::isfinite(time)) Refuse(QStringLiteral("Template time is no number"));
        t.Times[size_t(i)] = time;
    }
    t.ValidOnHolidays = result.Value(row, 16).ToBool();
    return t;
}
