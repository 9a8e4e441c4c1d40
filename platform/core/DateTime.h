#pragma once

#include "CoreExport.h"

#include <QDateTime>

// Days since 1899-12-30; the time of day is the fraction. This is the form every buffer carries.
using TDateTime = double;

// The two halves of a time stamp as the service's schedule state carries them.
struct TTimeStamp {
    qint32 Time = 0; // milliseconds since midnight
    qint32 Date = 0; // days since 1 January of year 1, that day being 1
    friend bool operator==(const TTimeStamp&, const TTimeStamp&) = default;
};

namespace DateTimeUtil {

constexpr double MSecsPerDay = 86400000.0;
// Days from 0001-01-01 (day 1) to 1899-12-30.
constexpr qint32 DateDelta = 693594;

VESKORA_CORE_EXPORT TDateTime EncodeDate(int year, int month, int day);
VESKORA_CORE_EXPORT TDateTime EncodeTime(int hour, int minute, int second = 0, int msec = 0);
VESKORA_CORE_EXPORT TDateTime FromQDateTime(const QDateTime& value);
// An invalid QDateTime for a value beyond the time stamp's range (or not finite).
VESKORA_CORE_EXPORT QDateTime ToQDateTime(TDateTime value);
VESKORA_CORE_EXPORT TDateTime Now();
VESKORA_CORE_EXPORT TDateTime Today();
VESKORA_CORE_EXPORT TDateTime DateOf(TDateTime value);
VESKORA_CORE_EXPORT TDateTime TimeOf(TDateTime value);
// Raises EConvertError for a value beyond the range of its date (or not finite).
VESKORA_CORE_EXPORT TTimeStamp ToTimeStamp(TDateTime value);
VESKORA_CORE_EXPORT TDateTime FromTimeStamp(const TTimeStamp& stamp);
// The host's version text of a build date: "yyyy.mm.dd.hhnn".
VESKORA_CORE_EXPORT QString DateToVersion(TDateTime value);

} // namespace DateTimeUtil
