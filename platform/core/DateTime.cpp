#include "DateTime.h"

#include <cmath>

namespace DateTimeUtil {

namespace {
const QDate Epoch(1899, 12, 30);
}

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
