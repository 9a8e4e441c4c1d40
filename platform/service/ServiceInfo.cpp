/*
 * Packs the service information into bytes. Nothing marks the fields, so their order and widths
 * are the format, and a field moved here shifts what follows.
 */
#include "ServiceInfo.h"

#include "BufferProtocol.h"

QByteArray TServiceInfo::Encode() const {
    TBufferProtocol b;
    b.WriteDateTime(ServerVersion);
    b.WriteDateTime(DatabaseVersion);
    b.WriteCardinal(PacketTimeoutMs);
    b.WriteBoolean(CheckSettings);
    b.WriteCardinal(MasterCode);
    b.WriteCardinal(PollingIntervalMs);
    b.WriteCardinal(ClockIntervalMs);
    b.WriteBoolean(AutomaticCardLoading);
    b.WriteInt(CardLoadingThreshold);
    b.WriteByte(CardFormat);
    b.WriteBoolean(SchedulesEnabled);
    return b.Data();
}
