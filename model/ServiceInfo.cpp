/*
 * Turns the service information record into bytes and back. Write and Read go through the same
 * eleven fields in the same order, with nothing in the stream to name them, so a field added,
 * moved or resized in one must change in the other. Encode and Decode wrap the pair for a buffer
 * of its own.
 */
#include "ServiceInfo.h"

void TServiceInfo::Write(TBufferProtocol& b) const {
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
}

TServiceInfo TServiceInfo::Read(TBufferProtocol& b) {
    TServiceInfo i;
    i.ServerVersion = b.ReadDateTime();
    i.DatabaseVersion = b.ReadDateTime();
    i.PacketTimeoutMs = b.ReadCardinal();
    i.CheckSettings = b.ReadBoolean();
    i.MasterCode = b.ReadCardinal();
    i.PollingIntervalMs = b.ReadCardinal();
    i.ClockIntervalMs = b.ReadCardinal();
    i.AutomaticCardLoading = b.ReadBoolean();
    i.CardLoadingThreshold = b.ReadInt();
    i.CardFormat = b.ReadByte();
    i.SchedulesEnabled = b.ReadBoolean();
    return i;
}

QByteArray TServiceInfo::Encode() const {
    TBufferProtocol b;
    Write(b);
    return b.Data();
}

TServiceInfo TServiceInfo::Decode(const QByteArray& bytes) {
    TBufferProtocol b(bytes);
    // Bytes after the last field are not looked at.
    return Read(b);
}
