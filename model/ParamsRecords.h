#pragma once

#include "core/BufferProtocol.h"

#include <QString>
#include <QtEndian>
#include <array>

class TNodeProperties;

// The parameter records that the AR716E, the AR721H-type models and the AR829E keep in their
// settings buffer: an Int version, then exactly the record's bytes. Numbers inside are
// little-endian and flags are one byte, 0 or 1, as the access service reads them.

template <int N> struct TParamsBytes {
    static constexpr int Size = N;
    std::array<quint8, N> b{};

    bool Flag(int offset) const { return b[size_t(offset)] != 0; }
    void SetFlag(int offset, bool value) { b[size_t(offset)] = value ? 1 : 0; }
    quint16 Word(int offset) const { return qFromLittleEndian<quint16>(b.data() + offset); }
    void SetWord(int offset, quint16 value) { qToLittleEndian(value, b.data() + offset); }
    quint32 Cardinal(int offset) const { return qFromLittleEndian<quint32>(b.data() + offset); }
    void SetCardinal(int offset, quint32 value) { qToLittleEndian(value, b.data() + offset); }

    friend bool operator==(const TParamsBytes&, const TParamsBytes&) = default;
};

struct TParams716 : TParamsBytes<4> {
    static constexpr qint32 Version = 4;

    bool OpenAllDoorsOnDI1() const { return Flag(0); }
    void SetOpenAllDoorsOnDI1(bool v) { SetFlag(0, v); }
    bool AlarmActivatesK3K4() const { return Flag(1); }
    void SetAlarmActivatesK3K4(bool v) { SetFlag(1, v); }
    bool LogDoorOpenClose() const { return Flag(2); }
    void SetLogDoorOpenClose(bool v) { SetFlag(2, v); }
    bool K2OnReaderFailure() const { return Flag(3); }
    void SetK2OnReaderFailure(bool v) { SetFlag(3, v); }
};

// The fields the AR721H-type and AR829E records share, at the same offsets.
struct TParamsDoorRecord : TParamsBytes<28> {
    static constexpr qint32 Version = 3;

    bool EgressButton() const { return Flag(0); }
    void SetEgressButton(bool v) { SetFlag(0, v); }
    quint16 DoorRelayTime() const { return Word(6); }
    void SetDoorRelayTime(quint16 v) { SetWord(6, v); }
    quint16 AlarmRelayTime() const { return Word(8); }
    void SetAlarmRelayTime(quint16 v) { SetWord(8, v); }
    quint16 ArmingDelay() const { return Word(10); }
    void SetArmingDelay(quint16 v) { SetWord(10, v); }
    quint16 AlarmDelay() const { return Word(12); }
    void SetAlarmDelay(quint16 v) { SetWord(12, v); }
    quint16 DoorCloseTime() const { return Word(14); }
    void SetDoorCloseTime(quint16 v) { SetWord(14, v); }
    quint16 ArmingPassword() const { return Word(16); }
    void SetArmingPassword(quint16 v) { SetWord(16, v); }
    quint32 MasterPassword() const { return Cardinal(20); }
    void SetMasterPassword(quint32 v) { SetCardinal(20, v); }
    bool LiftControl() const { return Flag(24); }
    void SetLiftControl(bool v) { SetFlag(24, v); }
    bool OpenAfterFirstCard() const { return Flag(25); }
    void SetOpenAfterFirstCard(bool v) { SetFlag(25, v); }
    bool PinOnMainReader() const { return Flag(26); }
    void SetPinOnMainReader(bool v) { SetFlag(26, v); }
};

struct TParams721 : TParamsDoorRecord {
    bool LockOnClose() const { return Flag(1); }
    void SetLockOnClose(bool v) { SetFlag(1, v); }
    bool AlarmOpenWithoutCard() const { return Flag(2); }
    void SetAlarmOpenWithoutCard(bool v) { SetFlag(2, v); }
    bool AutoOpenEnabled() const { return Flag(3); }
    void SetAutoOpenEnabled(bool v) { SetFlag(3, v); }
    bool DoorCloseEndsAlarm() const { return Flag(4); }
    void SetDoorCloseEndsAlarm(bool v) { SetFlag(4, v); }
    quint16 DuressCode() const { return Word(18); }
    void SetDuressCode(quint16 v) { SetWord(18, v); }
};

struct TParams829 : TParamsDoorRecord {
    bool ExtraDoorRelay() const { return Flag(1); }
    void SetExtraDoorRelay(bool v) { SetFlag(1, v); }
    bool LockOnClose() const { return Flag(2); }
    void SetLockOnClose(bool v) { SetFlag(2, v); }
    bool AlarmOpenWithoutCard() const { return Flag(3); }
    void SetAlarmOpenWithoutCard(bool v) { SetFlag(3, v); }
    bool AutoOpenEnabled() const { return Flag(4); }
    void SetAutoOpenEnabled(bool v) { SetFlag(4, v); }
    bool OpenCloseMessages() const { return Flag(27); }
    void SetOpenCloseMessages(bool v) { SetFlag(27, v); }
};

static_assert(sizeof(TParams716) == 4 && sizeof(TParams721) == 28 && sizeof(TParams829) == 28);

void WriteParamsRecord(TBufferProtocol& buffer, const void* record, int size, qint32 version);
qint32 PeekParamsVersion(TBufferProtocol& buffer);
// Raises Exception "LoadParams: Invalid stream version!" (the position is back on the version)
// or "LoadParams: Invalid stream size!"; the record is only written when both fit.
void ReadParamsRecord(TBufferProtocol& buffer, void* record, int size, qint32 version);

// Convert a record of an older version into the current one; fields the old version does not
// carry keep the record's values. Other versions raise "Unknown params stream version!".
void ReadOld716Record(TBufferProtocol& buffer, TParams716& record);
void ReadOld721Record(TBufferProtocol& buffer, TParams721& record);
void ReadOld829Record(TBufferProtocol& buffer, TParams829& record);

TParams716 Default716Record();
TParams721 Default721Record();
TParams829 Default829Record();

// The record of a node's settings buffer: the defaults when the buffer is empty, else the
// current version or a converted old one. When neither reads, the record is the defaults, the
// result is false and error (when given) receives the reason for the user.
bool Read716Params(TNodeProperties& properties, TParams716& record, QString* error = nullptr);
bool Read721Params(TNodeProperties& properties, TParams721& record, QString* error = nullptr);
bool Read829Params(TNodeProperties& properties, TParams829& record, QString* error = nullptr);

// Stores the record in the current version; the node is told only when the bytes change.
void Write716Params(TNodeProperties& properties, const TParams716& record);
void Write721Params(TNodeProperties& properties, const TParams721& record);
void Write829Params(TNodeProperties& properties, const TParams829& record);
