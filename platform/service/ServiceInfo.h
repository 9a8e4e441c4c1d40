#pragma once

#include "DateTime.h"

#include <QByteArray>

// The service information record that every host gets after its login.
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

    QByteArray Encode() const;
};
