#pragma once

#include "core/BufferProtocol.h"
#include "core/DateTime.h"

#include <QByteArray>

// The service information record that every host gets after its login and hands to the plug-in.
// DateTime server version, DateTime database version, Cardinal packet time-out, Boolean settings
// check, Cardinal default master code, Cardinal polling interval, Cardinal clock interval, Boolean
// automatic card loading, Int card loading threshold, Byte card format, Boolean schedules.
struct TServiceInfo {
    static constexpr quint32 DefaultMasterCode = 123456;

    TDateTime ServerVersion = 0;
    TDateTime DatabaseVersion = 0;
    quint32 PacketTimeoutMs = 500;
    bool CheckSettings = true;
    quint32 MasterCode = DefaultMasterCode;
    quint32 PollingIntervalMs = 200;
    quint32 ClockIntervalMs = 6 * 3600 * 1000;
    bool AutomaticCardLoading = true;
    qint32 CardLoadingThreshold = 100;
    quint8 CardFormat = 0; // Wiegand
    bool SchedulesEnabled = true;

    void Write(TBufferProtocol& b) const;
    // Raises EReadError when the record is cut short.
    static TServiceInfo Read(TBufferProtocol& b);

    QByteArray Encode() const;
    static TServiceInfo Decode(const QByteArray& bytes);

    bool operator==(const TServiceInfo&) const = default;
};
