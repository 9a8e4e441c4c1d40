#include "ParamsRecords.h"

#include "NodeProperties.h"
#include "SoyalDefaults.h"
#include "core/Exceptions.h"

#include <cstring>

void WriteParamsRecord(TBufferProtocol& buffer, const void* record, int size, qint32 version) {
    buffer.WriteInt(version);
    buffer.WriteBuffer(record, size);
}

qint32 PeekParamsVersion(TBufferProtocol& buffer) {
    const qint32 version = buffer.ReadInt();
    buffer.Seek(-4);
    return version;
}

// The size must match exactly, so surplus bytes are refused as well as missing ones. After a size
// failure the position stays behind the version.
void ReadParamsRecord(TBufferProtocol& buffer, void* record, int size, qint32 version) {
    if (buffer.ReadInt() != version) {
        buffer.Seek(-4);
        throw Exception(QStringLiteral("LoadParams: Invalid stream version!"));
    }
    if (buffer.Remaining() != size) throw Exception(QStringLiteral("LoadParams: Invalid stream size!"));
    buffer.ReadBuffer(record, size);
}

namespace {

[[noreturn]] void UnknownVersion() {
    throw Exception(QStringLiteral("Unknown params stream version!"));
}

template <int N> struct TOldRecord : TParamsBytes<N> {};

template <int N> TOldRecord<N> ReadOld(TBufferProtocol& buffer, qint32 version) {
    TOldRecord<N> old;
    ReadParamsRecord(buffer, old.b.data(), N, version);
    return old;
}

// Copies raw bytes without a bounds check, so both ranges must lie inside their records. Words and
// cardinals move unchanged because the source and target byte order is taken to be the same.
template <typename R, int N>
void CopyBytes(R& to, int toOffset, const TOldRecord<N>& from, int fromOffset, int count) {
    std::memcpy(to.b.data() + toOffset, from.b.data() + fromOffset, size_t(count));
}

} // namespace

void ReadOld716Record(TBufferProtocol& buffer, TParams716& record) {
    // Work on a copy, so a failed read leaves the caller's record untouched.
    TParams716 result = record;
    switch (PeekParamsVersion(buffer)) {
    case 2: {
        const auto old = ReadOld<25>(buffer, 2);
        result.b[0] = old.b[7];
        result.b[1] = old.b[2];
        break;
    }
    case 3: {
        const auto old = ReadOld<2>(buffer, 3);
        CopyBytes(result, 0, old, 0, 2);
        break;
    }
    default:
        UnknownVersion();
    }
    // Neither old version carries these two flags; they end up off whatever the passed record
    // held.
    result.b[2] = 0;
    result.b[3] = 0;
    record = result;
}

void ReadOld721Record(TBufferProtocol& buffer, TParams721& record) {
    TParams721 result = record;
    switch (PeekParamsVersion(buffer)) {
    case 1: {
        const auto old = ReadOld<32>(buffer, 1);
        result.b[0] = old.b[3];
        result.b[1] = old.b[5];
        result.b[2] = old.b[7];
        // Six consecutive words, from the door relay time to the arming password: old offsets 20
        // to 30 land on 6 to 16.
        for (int i = 0; i < 6; ++i)
            CopyBytes(result, 6 + 2 * i, old, 20 + 2 * i, 2);
        // The duress code precedes the master password here too, but both stood ahead of the times
        // in this layout.
        CopyBytes(result, 18, old, 12, 2);
        CopyBytes(result, 20, old, 16, 4);
        break;
    }
    case 2: {
        const auto old = ReadOld<28>(buffer, 2);
        CopyBytes(result, 0, old, 0, 4);
        // Seven words move up by two bytes, so the duress code goes from 16 to 18. Byte 4, the
        // flag DoorCloseEndsAlarm, has no source and keeps the passed value.
        CopyBytes(result, 6, old, 4, 14);
        CopyBytes(result, 20, old, 20, 4);
        CopyBytes(result, 24, old, 24, 3);
        break;
    }
    default:
        UnknownVersion();
    }
    record = result;
}

void ReadOld829Record(TBufferProtocol& buffer, TParams829& record) {
    TParams829 result = record;
    switch (PeekParamsVersion(buffer)) {
    case 1: {
        const auto old = ReadOld<40>(buffer, 1);
        // Old offsets of the five leading flags, in the order of current bytes 0 to 4.
        const int bytes[] = {4, 5, 6, 8, 14};
        for (int i = 0; i < 5; ++i)
            result.b[size_t(i)] = old.b[size_t(bytes[i])];
        for (int i = 0; i < 6; ++i)
            CopyBytes(result, 6 + 2 * i, old, 16 + 2 * i, 2);
        CopyBytes(result, 20, old, 28, 4);
        break;
    }
    case 2: {
        const auto old = ReadOld<28>(buffer, 2);
        CopyBytes(result, 0, old, 0, 28);
        break;
    }
    default:
        UnknownVersion();
    }
    // Open/close messages are off after any conversion, even when version 2 had a value in this
    // byte.
    result.b[27] = 0;
    record = result;
}

TParams716 Default716Record() {
    return {};
}

namespace {

// Holds only what both door records share. LockOnClose is left to the callers since its offset
// differs: 1 in the 721 record, 2 in the 829 record.
template <typename R> R DefaultDoorRecord() {
    R r;
    r.SetEgressButton(true);
    r.SetDoorRelayTime(5);
    r.SetAlarmRelayTime(2);
    r.SetArmingDelay(2);
    r.SetAlarmDelay(2);
    r.SetDoorCloseTime(30);
    r.SetArmingPassword(DefaultArmingPassword());
    r.SetMasterPassword(DefaultMasterCode());
    return r;
}

} // namespace

TParams721 Default721Record() {
    TParams721 r = DefaultDoorRecord<TParams721>();
    r.SetDuressCode(DefaultDuressCode());
    return r;
}

TParams829 Default829Record() {
    TParams829 r = DefaultDoorRecord<TParams829>();
    r.SetLockOnClose(true);
    return r;
}

namespace {

template <typename R, typename Convert>
bool ReadParams(TNodeProperties& properties, R& record, QString* error, R (*defaults)(), Convert convert) {
    TBufferProtocol& buffer = properties.Buffer();
    buffer.Rewind();
    if (buffer.Size() == 0) {
        record = defaults();
        return true;
    }
    // A failure here is not reported, as the buffer may simply hold an older version.
    try {
        R current;
        ReadParamsRecord(buffer, current.b.data(), R::Size, R::Version);
        record = current;
        return true;
    } catch (const Exception&) {
    }
    try {
        // A size failure leaves the position past the version; the converter peeks from the start.
        buffer.Rewind();
        // Starting from the defaults gives every field the old layout lacks its default value.
        R converted = defaults();
        convert(buffer, converted);
        record = converted;
        return true;
    } catch (const Exception& e) {
        // The reason comes from the converter: a current-version buffer of the wrong size is
        // therefore reported as an unknown version, not as a size error.
        record = defaults();
        if (error) *error = e.Message();
        return false;
    }
}

template <typename R> void WriteParams(TNodeProperties& properties, const R& record) {
    // The bytes are built apart and handed over whole, so the node's own buffer is never seen half
    // written.
    TBufferProtocol buffer;
    WriteParamsRecord(buffer, record.b.data(), R::Size, R::Version);
    properties.SetBuffer(buffer);
}

} // namespace

bool Read716Params(TNodeProperties& properties, TParams716& record, QString* error) {
    return ReadParams(properties, record, error, Default716Record, ReadOld716Record);
}

bool Read721Params(TNodeProperties& properties, TParams721& record, QString* error) {
    return ReadParams(properties, record, error, Default721Record, ReadOld721Record);
}

bool Read829Params(TNodeProperties& properties, TParams829& record, QString* error) {
    return ReadParams(properties, record, error, Default829Record, ReadOld829Record);
}

void Write716Params(TNodeProperties& properties, const TParams716& record) {
    WriteParams(properties, record);
}
void Write721Params(TNodeProperties& properties, const TParams721& record) {
    WriteParams(properties, record);
}
void Write829Params(TNodeProperties& properties, const TParams829& record) {
    WriteParams(properties, record);
}
