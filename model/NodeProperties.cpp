#include "NodeProperties.h"

#include "SoyalDefaults.h"
#include "core/Exceptions.h"
#include "core/SysObject.h"

#include <QtEndian>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// TStdTimezone

TStdTimezone TStdTimezone::EveryDay(TDateTime from, TDateTime to) {
    TStdTimezone tz;
    for (int day = 0; day < Days; ++day)
        tz.SetDay(day, from, to);
    return tz;
}

void TStdTimezone::SetDay(int day, TDateTime from, TDateTime to) {
    // Day 0 is Monday and takes entries 0 and 1, day 6 takes 12 and 13. The checked access raises
    // for a day outside 0 to 6 before anything is written.
    Times.at(size_t(2 * day)) = from;
    Times.at(size_t(2 * day + 1)) = to;
}

void TStdTimezone::Write(TMemoryStream& stream) const {
    // On a little-endian host the 112 bytes are already the stream's form.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        stream.WriteBuffer(Times.data(), qint64(sizeof(Times)));
    } else {
        for (TDateTime t : Times)
            stream.WriteDateTime(t);
    }
}

TStdTimezone TStdTimezone::Read(TMemoryStream& stream) {
    TStdTimezone tz;
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        stream.ReadBuffer(tz.Times.data(), qint64(sizeof(tz.Times)));
    } else {
        for (TDateTime& t : tz.Times)
            t = stream.ReadDateTime();
    }
    return tz;
}

// The comparison is by bytes, not by value: 0.0 and -0.0 count as different, and a NaN equals
// another with the same bits. A setter therefore skips a timezone only when the stored form would
// be identical.
bool operator==(const TStdTimezone& a, const TStdTimezone& b) {
    return std::memcmp(a.Times.data(), b.Times.data(), sizeof(a.Times)) == 0;
}

// ---------------------------------------------------------------------------------------------
// TNodeProperties

TNodeProperties::TNodeProperties(TCustomSysObject* owner) : m_owner(owner) {}

TNodeProperties::~TNodeProperties() = default;

void TNodeProperties::BeforeChange() {
    // A block may have no owner, and then its changes are reported to nobody. The pointer is not
    // owned, so an owner has to stay alive for as long as its block can change.
    if (m_owner) m_owner->DoBeforeChange();
}

void TNodeProperties::AfterChange() {
    if (m_owner) m_owner->DoAfterChange();
}

void TNodeProperties::SaveToStream(TMemoryStream& stream) {
    // The buffer has to be filled before the head is written, because a subclass may keep its
    // current settings elsewhere and the head carries both the buffer's size and its bytes.
    FillBuffer();
    WriteHead(stream);
}

void TNodeProperties::LoadFromStream(TMemoryStream& stream) {
    TStreamHead head;
    // An empty stream is no error: it leaves the block as it is.
    if (ReadHead(stream, head)) ApplyHead(stream, head);
}

void TNodeProperties::SetBuffer(const QByteArray& bytes) {
    // Equal bytes end here, without a change and without parsing the buffer again.
    if (bytes == m_buffer.Data()) return;
    Change([&] {
        m_buffer.Assign(bytes);
        // Parsing runs inside the same change as the assignment, so the fields decoded from the
        // buffer belong to that change as well.
        ParseBuffer();
    });
}

void TNodeProperties::LoadBufferFromStream(TMemoryStream& stream) {
    // This takes the whole stream, not just the rest of it: ReadHead has already consumed the
    // first byte, which in the old format belongs to the settings.
    SetBuffer(stream.Data());
    // Moving to the end marks the stream as used up for whoever reads it next.
    stream.SetPosition(stream.Size());
}

bool TNodeProperties::ReadHead(TMemoryStream& stream, TStreamHead& head) {
    if (stream.Size() == 0) return false;
    // The first byte tells the formats apart. With the marker, a length and that many bytes
    // follow; any other value means that the whole stream is the buffer.
    head.OldFormat = stream.ReadByte() != StreamMarker;
    if (!head.OldFormat) {
        const qint32 size = stream.ReadInteger();
        // ReadBytes refuses a negative size or one beyond the stream before it allocates.
        head.Buffer = stream.ReadBytes(size);
    }
    return true;
}

void TNodeProperties::ApplyHead(TMemoryStream& stream, const TStreamHead& head) {
    // The format is noted even when SetBuffer then finds equal bytes and returns early.
    m_oldFormat = head.OldFormat;
    if (head.OldFormat)
        LoadBufferFromStream(stream);
    else
        SetBuffer(head.Buffer);
}

void TNodeProperties::WriteHead(TMemoryStream& stream) {
    // The marker is written whatever format the block was loaded from, so saving a block from an
    // old stream turns it into the new format.
    stream.WriteByte(StreamMarker);
    stream.WriteInteger(qint32(m_buffer.Size()));
    stream.WriteBytes(m_buffer.Data());
}

// ---------------------------------------------------------------------------------------------
// TDoorProperties

namespace {
// 23:59 as a fraction of a day, the last full minute before midnight.
constexpr TDateTime LastMinuteOfDay = 1439.0 / 1440.0;
}

const std::array<TStdTimezone, 2>& TDoorProperties::TCommonTimezones::Values() {
    // The defaults of a door block; most doors of a site keep most of their timezones at them.
    static const std::array<TStdTimezone, 2> Values{TStdTimezone::EveryDay(0.0, 0.0),
                                                    TStdTimezone::EveryDay(0.0, LastMinuteOfDay)};
    return Values;
}

TDoorProperties::TDoorProperties(TCustomSysObject* owner) : TNodeProperties(owner) {
    // The defaults sit in a non-virtual method that both the constructor and SetDefaults can use,
    // since a virtual call from a constructor would not reach a derived class.
    InitDoorDefaults();
}

void TDoorProperties::InitDoorDefaults() {
    // Every door block of a site starts from these, shared by the blocks that keep them.
    const TStdTimezone& Never = TCommonTimezones::Values()[0];
    const TStdTimezone& WholeDay = TCommonTimezones::Values()[1];
    m_inside = false;
    m_externalDoor = false;
    m_extraReaderNoPin = true;
    m_autoOpenTimezone = Never;
    m_outsideGroupTimezone = WholeDay;
    m_pinFreeTimezone = Never;
    m_autoArming = true;
    m_autoArmingTimezone = Never;
    m_extraReaderSameSide = false;
}

void TDoorProperties::SetDefaults() {
    TNodeProperties::SetDefaults();
    InitDoorDefaults();
}

quint8 TDoorProperties::GetDoorNumber() const {
    return m_doorNumber;
}

void TDoorProperties::SetDoorNumber(quint8 value) {
    // An unchanged value returns before Change, so the owner hears nothing of it. The other
    // setters of this class that store a value follow the same pattern.
    if (m_doorNumber == value) return;
    Change([&] { m_doorNumber = value; });
}

void TDoorProperties::SetInside(bool value) {
    if (m_inside == value) return;
    Change([&] { m_inside = value; });
}

bool TDoorProperties::GetInside() const {
    return m_inside;
}

void TDoorProperties::SetExternalDoor(bool value) {
    if (m_externalDoor == value) return;
    Change([&] { m_externalDoor = value; });
}

void TDoorProperties::SetAutoOpenTimezone(const TStdTimezone& value) {
    if (m_autoOpenTimezone == value) return;
    Change([&] { m_autoOpenTimezone = value; });
}

const TStdTimezone& TDoorProperties::GetAutoOpenTimezone() const {
    return m_autoOpenTimezone;
}

void TDoorProperties::SetOutsideGroupTimezone(const TStdTimezone& value) {
    if (m_outsideGroupTimezone == value) return;
    Change([&] { m_outsideGroupTimezone = value; });
}

void TDoorProperties::SetPinFreeTimezone(const TStdTimezone& value) {
    if (m_pinFreeTimezone == value) return;
    Change([&] { m_pinFreeTimezone = value; });
}

void TDoorProperties::SetAlwaysPin(bool) {
    // This block has no field for the setting, so a call here is a programming error. A class that
    // does have it overrides both the setter and the getter, as TAr725EProperties does.
    throw EBugCheckError(QStringLiteral("AlwaysPin is not a property of this door model"));
}

bool TDoorProperties::GetAlwaysPin() const {
    throw EBugCheckError(QStringLiteral("AlwaysPin is not a property of this door model"));
}

void TDoorProperties::SetExtraReaderNoPin(bool value) {
    if (m_extraReaderNoPin == value) return;
    Change([&] { m_extraReaderNoPin = value; });
}

bool TDoorProperties::GetExtraReaderNoPin() const {
    return m_extraReaderNoPin;
}

void TDoorProperties::SetAutoArming(bool value) {
    if (m_autoArming == value) return;
    Change([&] { m_autoArming = value; });
}

const TStdTimezone& TDoorProperties::GetAutoArmingTimezone() const {
    return m_autoArmingTimezone;
}

void TDoorProperties::SetAutoArmingTimezone(const TStdTimezone& value) {
    if (m_autoArmingTimezone == value) return;
    Change([&] { m_autoArmingTimezone = value; });
}

void TDoorProperties::SetExtraReaderSameSide(bool value) {
    if (m_extraReaderSameSide == value) return;
    Change([&] { m_extraReaderSameSide = value; });
}

void TDoorProperties::SaveToStream(TMemoryStream& stream) {
    TNodeProperties::SaveToStream(stream);
    WriteDoorItems(stream);
}

void TDoorProperties::LoadFromStream(TMemoryStream& stream) {
    TStreamHead head;
    if (!ReadHead(stream, head)) return;
    TDoorItems items;
    // The items are read before ApplyHead touches the block, so a truncated stream raises while
    // the old settings are still whole. An old stream has no items after its buffer.
    if (!head.OldFormat) ReadDoorItems(stream, items);
    ApplyHead(stream, head);
    // The items come after the head because applying the buffer may set some of the same settings;
    // the separately stored items then win.
    if (!head.OldFormat) ApplyDoorItems(items);
}

void TDoorProperties::ReadDoorItems(TMemoryStream& stream, TDoorItems& items) {
    items.DoorNumber = stream.ReadByte();
    items.Inside = stream.ReadBoolean();
    items.ExternalDoor = stream.ReadBoolean();
    items.AutoOpen = TStdTimezone::Read(stream);
    items.OutsideGroup = TStdTimezone::Read(stream);
    // The last three groups are optional, so a shorter stream may end before any of them. They are
    // told apart by position alone: a later group can be present only if the earlier ones are, and
    // a group that has begun must be complete.
    if (!stream.AtEnd()) {
        items.HasPinFree = true;
        items.ExtraReaderNoPin = stream.ReadBoolean();
        items.PinFree = TStdTimezone::Read(stream);
    }
    if (!stream.AtEnd()) {
        items.HasAutoArming = true;
        items.AutoArming = stream.ReadBoolean();
        items.AutoArmingTimezone = TStdTimezone::Read(stream);
    }
    if (!stream.AtEnd()) {
        items.HasSameSide = true;
        items.ExtraReaderSameSide = stream.ReadBoolean();
    }
}

void TDoorProperties::ApplyDoorItems(const TDoorItems& items) {
    // The calls go through the setters so that a subclass can store a value in its own place, as
    // TAr725EProperties does with the door number.
    SetDoorNumber(items.DoorNumber);
    SetInside(items.Inside);
    SetExternalDoor(items.ExternalDoor);
    SetAutoOpenTimezone(items.AutoOpen);
    SetOutsideGroupTimezone(items.OutsideGroup);
    // A group that was absent from the stream leaves the current values alone and does not reset
    // them to defaults.
    if (items.HasPinFree) {
        SetExtraReaderNoPin(items.ExtraReaderNoPin);
        SetPinFreeTimezone(items.PinFree);
    }
    if (items.HasAutoArming) {
        SetAutoArming(items.AutoArming);
        SetAutoArmingTimezone(items.AutoArmingTimezone);
    }
    if (items.HasSameSide) SetExtraReaderSameSide(items.ExtraReaderSameSide);
}

void TDoorProperties::WriteDoorItems(TMemoryStream& stream) const {
    stream.WriteByte(GetDoorNumber());
    stream.WriteBoolean(GetInside());
    stream.WriteBoolean(m_externalDoor);
    GetAutoOpenTimezone().Write(stream);
    m_outsideGroupTimezone.Get().Write(stream);
    stream.WriteBoolean(GetExtraReaderNoPin());
    m_pinFreeTimezone.Get().Write(stream);
    stream.WriteBoolean(m_autoArming);
    GetAutoArmingTimezone().Write(stream);
    stream.WriteBoolean(m_extraReaderSameSide);
}

// ---------------------------------------------------------------------------------------------
// TAr725EProperties

const std::array<TAr725EProperties::TTimezoneTable, 1>& TAr725EProperties::TEmptyTable::Values() {
    alignas(8) static const std::array<TTimezoneTable, 1> Values{};
    return Values;
}

namespace {

// The settings buffer of an AR725E: this version byte, then the device block.
constexpr quint8 DeviceBlockVersion = 1;

// The option's number is added to this offset to find its byte in the device block.
constexpr int OptionOffset = 30;
constexpr int InsideBit = 6;     // A6, set when the door is not inside
constexpr int AlwaysPinBit = 3;  // A3, set when the main reader needs no PIN
constexpr int ExtraNoPinBit = 3; // B3, set when the extra reader needs no PIN

void PutBE16(TAr725EProperties::TDeviceBlock& block, int offset, quint16 value) {
    // The high byte comes first on any host: 500 is 0x01F4 and is stored as 0x01, 0xF4. The offset
    // is not checked, so the caller must leave room for two bytes.
    qToBigEndian(value, block.data() + offset);
}

void PutBE32(TAr725EProperties::TDeviceBlock& block, int offset, quint32 value) {
    qToBigEndian(value, block.data() + offset);
}

void CheckOption(int option, int bit) {
    // Raising here keeps a wrong option from indexing some other setting's byte. Callers that need
    // the whole byte pass bit 0, which is valid for each option.
    if (option < TAr725EProperties::OptionA || option > TAr725EProperties::OptionD || bit < 0 || bit > 7)
        throw EBugCheckError(QStringLiteral("AR725E option %1 bit %2 does not exist").arg(option).arg(bit));
}

} // namespace

TAr725EProperties::TAr725EProperties(TCustomSysObject* owner) : TDoorProperties(owner) {
    InitAr725EDefaults();
}

void TAr725EProperties::InitAr725EDefaults() {
    m_block.fill(0);
    m_block[0] = m_doorNumber;
    m_block[1] = 2;
    PutBE32(m_block, 2, DefaultMasterCode());
    PutBE16(m_block, 14, DefaultArmingPassword());
    PutBE16(m_block, 16, DefaultDuressCode());
    PutBE16(m_block, 22, 500);
    PutBE16(m_block, 24, 500);
    PutBE16(m_block, 26, 500);
    PutBE16(m_block, 28, 1500);
    m_block[30] = 0x5B;
    m_block[31] = 0x5B;
    m_block[32] = 0x81;
    m_block[33] = 0x91;
    m_block[34] = 30;
    m_block[35] = 30;
    m_block[37] = 8;
    m_block[39] = 1;
    m_block[40] = 1;
    m_block[42] = 28;
    m_block[44] = 5;
    m_accessWithPinOnly = false;
    m_timezoneTable = TTimezoneTable{};
}

void TAr725EProperties::SetDefaults() {
    // The base runs first, so that the block is rebuilt after the inherited fields have their
    // defaults.
    TDoorProperties::SetDefaults();
    InitAr725EDefaults();
}

void TAr725EProperties::SyncDoorFields() {
    // The block is the source and the inherited fields are copies. They are assigned directly,
    // because the overridden setters would write back into the block.
    m_doorNumber = m_block[0];
    m_inside = !GetOptionBit(OptionA, InsideBit);
    m_extraReaderNoPin = GetOptionBit(OptionB, ExtraNoPinBit);
}

void TAr725EProperties::ParseBuffer() {
    TCustomSysObject* owner = Owner();
    // The begin and end calls must stay paired, which is why the end is also called before an
    // exception is passed on.
    if (owner) owner->BeginChanges();
    try {
        TBufferProtocol& buffer = Buffer();
        // A buffer that is too short or has another version leaves the device block as it was. The
        // length is tested first, so the version byte is read only when a whole block follows it;
        // bytes beyond the block are ignored.
        if (buffer.Remaining() >= 1 + DeviceBlockSize && buffer.ReadByte() == DeviceBlockVersion) {
            buffer.ReadBuffer(m_block.data(), DeviceBlockSize);
            SyncDoorFields();
        }
    } catch (...) {
        if (owner) owner->EndChanges();
        throw;
    }
    if (owner) owner->EndChanges();
}

void TAr725EProperties::FillBuffer() {
    TBufferProtocol& buffer = Buffer();
    buffer.Clear();
    buffer.WriteByte(DeviceBlockVersion);
    buffer.WriteBuffer(m_block.data(), DeviceBlockSize);
    // Rewinding puts the position back on the version byte, where ParseBuffer expects to start.
    buffer.Rewind();
}

void TAr725EProperties::SaveToStream(TMemoryStream& stream) {
    TDoorProperties::SaveToStream(stream);
    stream.WriteBoolean(m_accessWithPinOnly);
    stream.WriteBuffer(m_timezoneTable.Get().data(), TimezoneTableSize);
}

void TAr725EProperties::LoadFromStream(TMemoryStream& stream) {
    TStreamHead head;
    if (!ReadHead(stream, head)) return;
    if (head.OldFormat) {
        ApplyHead(stream, head);
        return;
    }
    TDoorItems items;
    // More data follows the door items here, so the end of the stream cannot mark a missing
    // optional group: the groups all have to be present.
    ReadDoorItems(stream, items);
    const bool pinOnly = stream.ReadBoolean();
    TTimezoneTable table;
    stream.ReadBuffer(table.data(), TimezoneTableSize);

    ApplyHead(stream, head);
    // The head has replaced the device block by now, so the door number, the inside bit and the
    // extra reader's bit from the items overwrite those in the block.
    ApplyDoorItems(items);
    SetAccessWithPinOnly(pinOnly);
    m_timezoneTable = table;
}

quint8 TAr725EProperties::GetDoorNumber() const {
    return m_block[0];
}

void TAr725EProperties::SetDoorNumber(quint8 value) {
    SetBlockByte(0, value);
}

void TAr725EProperties::SetInside(bool value) {
    // The bit is stored inverted: setting inside to true on 0x5B clears bit 6 and gives 0x1B.
    SetOptionBit(OptionA, InsideBit, !value);
}

bool TAr725EProperties::GetInside() const {
    return !GetOptionBit(OptionA, InsideBit);
}

void TAr725EProperties::SetAlwaysPin(bool value) {
    // Also inverted: asking for a PIN at all times clears bit 3, so 0x5B becomes 0x53.
    SetOptionBit(OptionA, AlwaysPinBit, !value);
}

bool TAr725EProperties::GetAlwaysPin() const {
    return !GetOptionBit(OptionA, AlwaysPinBit);
}

void TAr725EProperties::SetExtraReaderNoPin(bool value) {
    SetOptionBit(OptionB, ExtraNoPinBit, value);
}

bool TAr725EProperties::GetExtraReaderNoPin() const {
    return GetOptionBit(OptionB, ExtraNoPinBit);
}

void TAr725EProperties::SetAccessWithPinOnly(bool value) {
    // This flag lives outside the device block, so it reaches a stream through SaveToStream and
    // not through the buffer.
    if (m_accessWithPinOnly == value) return;
    Change([&] { m_accessWithPinOnly = value; });
}

void TAr725EProperties::SetTimezoneTable(const TTimezoneTable& value) {
    if (m_timezoneTable == value) return;
    Change([&] { m_timezoneTable = value; });
}

quint8 TAr725EProperties::OptionByte(int option) const {
    CheckOption(option, 0);
    return m_block[size_t(OptionOffset + option)];
}

void TAr725EProperties::SetOptionByte(int option, quint8 value) {
    CheckOption(option, 0);
    SetBlockByte(OptionOffset + option, value);
}

bool TAr725EProperties::GetOptionBit(int option, int bit) const {
    CheckOption(option, bit);
    return (m_block[size_t(OptionOffset + option)] >> bit) & 1;
}

void TAr725EProperties::SetOptionBit(int option, int bit, bool value) {
    // GetOptionBit checks both the option and the bit, so the shift and the index below stay in
    // range; an unchanged bit stops here.
    if (GetOptionBit(option, bit) == value) return;
    const quint8 mask = quint8(1u << bit);
    const quint8 old = m_block[size_t(OptionOffset + option)];
    // The other seven bits are kept: setting bit 7 in 0x5B gives 0xDB.
    SetBlockByte(OptionOffset + option, value ? quint8(old | mask) : quint8(old & ~mask));
}

quint16 TAr725EProperties::BlockBE16(int offset) const {
    // Reads the high byte first, matching PutBE16, so offset 22 gives 500 after the defaults. The
    // offset is not checked and must leave two bytes within the block.
    return qFromBigEndian<quint16>(m_block.data() + offset);
}

quint32 TAr725EProperties::BlockBE32(int offset) const {
    return qFromBigEndian<quint32>(m_block.data() + offset);
}

void TAr725EProperties::SetBlockByte(int offset, quint8 value) {
    // The comparison comes before ChangeBlock, so writing the same byte again starts no change.
    if (m_block[size_t(offset)] == value) return;
    ChangeBlock([&] { m_block[size_t(offset)] = value; });
}

void TAr725EProperties::SetBlockBE16(int offset, quint16 value) {
    if (BlockBE16(offset) == value) return;
    ChangeBlock([&] { PutBE16(m_block, offset, value); });
}

void TAr725EProperties::SetBlockBE32(int offset, quint32 value) {
    // Comparing the decoded value covers the four bytes at once, so they change together or not at
    // all.
    if (BlockBE32(offset) == value) return;
    ChangeBlock([&] { PutBE32(m_block, offset, value); });
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TNodeProperties> CreateNodeProperties(TPropertiesKind kind, TCustomSysObject* owner) {
    // The kind must match the class that later code casts the block to, since ApplyDoorTimezone
    // refuses a block of another class.
    switch (kind) {
    case TPropertiesKind::Node:
        return std::make_unique<TNodeProperties>(owner);
    case TPropertiesKind::Door:
        return std::make_unique<TDoorProperties>(owner);
    case TPropertiesKind::Ar725E:
        return std::make_unique<TAr725EProperties>(owner);
    }
    // Reached only for a number that was cast to the enum without being one of the kinds above.
    throw EBugCheckError(QStringLiteral("Unknown property block kind %1").arg(int(kind)));
}
