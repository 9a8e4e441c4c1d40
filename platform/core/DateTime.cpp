#include "DateTime.h"

#include "Exceptions.h"

#include <cmath>
#include <limits>

namespace DateTimeUtil {

namespace {
const QDate Epoch(1899, 12, 30);

// Whether the day count fits a time stamp's date; a value from outside may be any double.
bool Representable(TDateTime value) {
    const double date = std::trunc(value) + DateDelta;
    return std::isfinite(value) && date >= std::numeric_limits<qint32>::min() &&
           date <= std::numeric_limits<qint32>::max() - 1; // the rounding may add a day
}
} // namespace

TDateTime EncodeDate(int year, int month, int day) {
    return double(Epoch.daysTo(QDate(year, month, day)));
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / MSecsPerDay;
}

TDateTime FromQDateTime(const QDateTime& value) {
    const QTime t = value.time();
    // Before the epoch the days count backwards but the time of day still counts forwards.
    const double days = double(Epoch.daysTo(value.date()));
    const double time = EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
    return days < 0 ? days - time : days + time;
}

QDateTime ToQDateTime(TDateTime value) {
    if (!Representable(value)) return {};
    const TTimeStamp stamp = ToTimeStamp(value);
    return QDateTime(Epoch.addDays(stamp.Date - DateDelta), QTime::fromMSecsSinceStartOfDay(stamp.Time));
}

TDateTime Now() {
    return FromQDateTime(QDateTime::currentDateTime());
}
TDateTime Today() {
    return DateOf(Now());
}
TDateTime DateOf(TDateTime value) {
    return std::trunc(value);
}
TDateTime TimeOf(TDateTime value) {
    return std::fabs(value - std::trunc(value));
}

TTimeStamp ToTimeStamp(TDateTime value) {
    if (!Representable(value))
        throw EConvertError(QStringLiteral("Date-time %1 is out of range").arg(value, 0, 'g', 17));
    // A negative date-time counts its days backwards but its fraction forwards.
    const double days = std::trunc(value);
    qint64 ms = qint64(std::llround(std::fabs(value - days) * MSecsPerDay));
    qint64 date = qint64(days) + DateDelta;
    if (ms >= qint64(MSecsPerDay)) {
        ms -= qint64(MSecsPerDay);
        ++date;
    }
    return {qint32(ms), qint32(date)};
}

TDateTime FromTimeStamp(const TTimeStamp& stamp) {
    const double days = double(stamp.Date - DateDelta);
    const double frac = stamp.Time / MSecsPerDay;
    return days < 0 ? days - frac : days + frac;
}

QString DateToVersion(TDateTime value) {
    return ToQDateTime(value).toString(QStringLiteral("yyyy.MM.dd.HHmm"));
}

} // namespace DateTimeUtil
