#include "AccessCommon.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"

#include <QHash>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

// Every setter compares first and brackets only a real change.
template <typename T, typename U> bool Differs(const T& current, const U& value) {
    return !(current == value);
}

template <typename Obj, typename T> void ChangeField(Obj* self, T& field, const T& value) {
    if (!Differs(field, value)) return;
    self->DoBeforeChange();
    field = value;
    self->DoAfterChange();
}

template <typename Obj, typename T, typename C>
void ChangeField(Obj* self, TCommonValue<T, C>& field, const T& value) {
    if (!Differs(field.Get(), value)) return;
    self->DoBeforeChange();
    field = value;
    self->DoAfterChange();
}

template <typename Obj, typename T> void ChangeStatus(Obj* self, T& field, const T& value) {
    if (!Differs(field, value)) return;
    self->DoBeforeStatusChange();
    field = value;
    self->DoAfterStatusChange();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Channel

TCustomChannel::TCustomChannel() {
    SetEnabled(false);
    SetObjectType(QStringLiteral("Channel"));
    SetObjectTypeName(QStringLiteral("Kanal"));
    SetComponentId(SoyalComponentId);
}

int TCustomChannel::ProgressPercent() const {
    return int(std::lround(double(m_progress) / double(std::max<qint32>(1, m_progressMax)) * 100.0));
}

void TCustomChannel::SetAddress(const QString& value) {
    ChangeField(this, m_address, value);
}
void TCustomChannel::SetChannelType(quint8 value) {
    ChangeField(this, m_channelType, value);
}
void TCustomChannel::SetPollEvents(bool value) {
    ChangeField(this, m_pollEvents, value);
}
void TCustomChannel::SetSkipFullUsersUpload(bool value) {
    ChangeField(this, m_skipFullUsersUpload, value);
}
void TCustomChannel::SetUnsupervised(bool value) {
    ChangeField(this, m_unsupervised, value);
}
void TCustomChannel::SetDeltaWhenControllersOffline(bool value) {
    ChangeField(this, m_deltaWhenControllersOffline, value);
}
void TCustomChannel::SetStatus(quint8 value) {
    ChangeStatus(this, m_status, value);
}
void TCustomChannel::SetStatusText(const QString& value) {
    ChangeStatus(this, m_statusText, value);
}
void TCustomChannel::SetProgress(qint32 value) {
    ChangeStatus(this, m_progress, value);
}
void TCustomChannel::SetProgressMax(qint32 value) {
    ChangeStatus(this, m_progressMax, value);
}
void TCustomChannel::SetStatusFlags(quint8 value) {
    ChangeStatus(this, m_statusFlags, value);
}
void TCustomChannel::SetStatusCode(qint32 value) {
    ChangeStatus(this, m_statusCode, value);
}

void TCustomChannel::WriteParams(TBufferProtocol& protocol) const {
    protocol.WriteInt(m_channelType);
    protocol.WriteString(m_address);
    protocol.WriteBoolean(m_pollEvents);
    protocol.WriteBoolean(m_skipFullUsersUpload);
    protocol.WriteBoolean(m_unsupervised);
    protocol.WriteBoolean(m_deltaWhenControllersOffline);
}

void TCustomChannel::ReadParams(TBufferProtocol& protocol) {
    const qint32 channelType = protocol.ReadInt();
    const QString address = protocol.ReadString();
    const bool pollEvents = protocol.ReadBoolean();
    const bool skipFull = protocol.ReadBoolean();
    const bool unsupervised = protocol.ReadBoolean();
    const bool delta = protocol.ReadBoolean();
    SetChannelType(quint8(channelType));
    SetAddress(address);
    SetPollEvents(pollEvents);
    SetSkipFullUsersUpload(skipFull);
    SetUnsupervised(unsupervised);
    SetDeltaWhenControllersOffline(delta);
}

void TCustomChannel::InitStatusProps() {
    DoBeforeStatusChange();
    m_status = 1;
    m_statusText.clear();
    m_progress = 0;
    m_progressMax = 0;
    DoAfterStatusChange();
}

void TCustomChannel::WriteStatus(TBufferProtocol& protocol) const {
    protocol.WriteByte(m_status);
    protocol.WriteString(m_statusText);
    protocol.WriteInt(m_progress);
    protocol.WriteInt(m_progressMax);
    protocol.WriteByte(m_statusFlags);
    protocol.WriteInt(m_statusCode);
}

void TCustomChannel::ReadStatus(TBufferProtocol& protocol, int version) {
    // Most records repeat the channel's status: the record is taken in place and compared, and only
    // one that differs is decoded again into values for the setters. An ASCII text is compared as
    // it stands; any other goes through the decoder, which refuses what is not UTF-8.
    const qint64 start = protocol.Position();
    const uchar* head = protocol.ReadView(1 + 4);
    const qint32 count = qFromLittleEndian<qint32>(head + 1);
    const char* text = reinterpret_cast<const char*>(protocol.ReadView(count));
    const uchar* tail = protocol.ReadView(4 + 4 + 1 + 4);
    if (head[0] == m_status && qFromLittleEndian<qint32>(tail) == m_progress &&
        qFromLittleEndian<qint32>(tail + 4) == m_progressMax && tail[8] == m_statusFlags &&
        qFromLittleEndian<qint32>(tail + 9) == m_statusCode && count == m_statusText.size()) {
        uchar high = 0;
        for (qint32 i = 0; i < count; ++i)
            high |= uchar(text[i]);
        if (high < 0x80 && QLatin1StringView(text, count) == m_statusText) return;
    }
    protocol.SetPosition(start);
    ApplyStatus(protocol, version);
}

void TCustomChannel::ApplyStatus(TBufferProtocol& protocol, int) {
    const quint8 status = protocol.ReadByte();
    const QString text = protocol.ReadString();
    const qint32 progress = protocol.ReadInt();
    const qint32 progressMax = protocol.ReadInt();
    const quint8 flags = protocol.ReadByte();
    const qint32 code = protocol.ReadInt();
    SetStatus(status);
    SetStatusText(text);
    SetProgress(progress);
    SetProgressMax(progressMax);
    SetStatusFlags(flags);
    SetStatusCode(code);
}

// ---------------------------------------------------------------------------------------------
// Group

TCustomGroup::TCustomGroup() {
    SetEnabled(false);
    SetObjectType(QStringLiteral("Group"));
    SetObjectTypeName(QStringLiteral("Grupp"));
    SetComponentId(SoyalComponentId);
}

TCustomGroup::~TCustomGroup() {
    ClearDoors();
}

void TCustomGroup::SetChannelId(qint32 value) {
    ChangeField(this, m_channelId, value);
}
void TCustomGroup::SetIsDefault(bool value) {
    ChangeField(this, m_isDefault, value);
}
void TCustomGroup::SetIndex(quint8 value) {
    ChangeField(this, m_index, value);
}

int TCustomGroup::FindDoor(qint32 doorId) const {
    for (size_t i = 0; i < m_doors.size(); ++i)
        if (m_doors[i].DoorId == doorId) return int(i);
    return -1;
}

int TCustomGroup::UpdateDoor(const TGroupDoor& door) {
    DoBeforeChange();
    int index = FindDoor(door.DoorId);
    if (index < 0) {
        index = int(m_doors.size());
        m_doors.emplace_back().EntryId = -1;
    }
    TGroupDoor& record = m_doors[size_t(index)];
    record.DoorId = door.DoorId;
    record.Floors = door.Floors;
    record.ValidOnHolidays = door.ValidOnHolidays;
    record.Intervals = door.Intervals;
    DoAfterChange();
    return index;
}

const std::array<TDoorIntervals::TTimes, 2>& TDoorIntervals::TCommons::Values() {
    static const std::array<TTimes, 2> Values = [] {
        std::array<TTimes, 2> values{};
        // The whole day, as the group editor gives a new door.
        for (size_t i = 0; i < values[1].size(); i += 2)
            values[1][i + 1] = 1439.0 / 1440.0;
        return values;
    }();
    return Values;
}

void TCustomGroup::ClearDoors() {
    m_doors.clear();
}

void TCustomGroup::WriteParams(TBufferProtocol& protocol) const {
    protocol.WriteInt(m_channelId);
    protocol.WriteByte(m_index);
    protocol.WriteBoolean(m_isDefault);
    protocol.WriteInt(qint32(m_doors.size()));
    for (const TGroupDoor& door : m_doors) {
        protocol.WriteInt(door.EntryId);
        protocol.WriteInt(door.DoorId);
        protocol.WriteInt64(door.Floors);
        protocol.WriteBoolean(door.ValidOnHolidays);
        for (TDateTime t : door.Intervals)
            protocol.WriteDateTime(t);
    }
}

void TCustomGroup::ReadParams(TBufferProtocol& protocol) {
    constexpr qint64 RecordSize = 4 + 4 + 8 + 1 + 14 * 8;
    const qint32 channelId = protocol.ReadInt();
    const quint8 index = protocol.ReadByte();
    const bool isDefault = protocol.ReadBoolean();
    const qint32 count = protocol.ReadInt();
    if (count < 0 || qint64(count) * RecordSize > protocol.Remaining())
        throw EReadError(QStringLiteral("Invalid door record count %1").arg(count));
    std::vector<TGroupDoor> doors(static_cast<size_t>(count));
    for (TGroupDoor& door : doors) {
        door.EntryId = protocol.ReadInt();
        door.DoorId = protocol.ReadInt();
        door.Floors = protocol.ReadInt64();
        door.ValidOnHolidays = protocol.ReadBoolean();
        TDoorIntervals::TTimes times;
        for (TDateTime& t : times)
            t = protocol.ReadDateTime();
        door.Intervals = times;
    }
    DoBeforeChange();
    SetChannelId(channelId);
    SetIndex(index);
    SetIsDefault(isDefault);
    ClearDoors();
    m_doors.reserve(doors.size());
    for (const TGroupDoor& door : doors)
        UpdateDoor(door);
    DoAfterChange();
}

// ---------------------------------------------------------------------------------------------
// Node

TCustomNode::TCustomNode(TPropertiesKind propertiesClass) {
    SetObjectTypeName(QStringLiteral("Sõlm"));
    SetComponentId(SoyalComponentId);
    m_properties = CreateNodeProperties(propertiesClass, this);
}

TCustomNode::~TCustomNode() = default;

void TCustomNode::SetIndex(quint8 value) {
    ChangeField(this, m_index, value);
}
void TCustomNode::SetNodeType(const QString& value) {
    ChangeField(this, m_nodeType, value);
}
void TCustomNode::SetMasterId(const Variant& value) {
    ChangeField(this, m_masterId, value);
}
void TCustomNode::SetExtStatus(quint16 value) {
    ChangeStatus(this, m_extStatus, value);
}
void TCustomNode::SetFirmwareVersion(quint8 value) {
    ChangeStatus(this, m_firmwareVersion, value);
}
void TCustomNode::SetChannelId(qint32 value) {
    ChangeField(this, m_channelId, value);
}
void TCustomNode::SetIdentifier(const Variant& value) {
    ChangeField(this, m_identifier, value);
}
void TCustomNode::SetLatitude(const Variant& value) {
    ChangeField(this, m_latitude, value);
}
void TCustomNode::SetLongitude(const Variant& value) {
    ChangeField(this, m_longitude, value);
}
void TCustomNode::SetSchedule(const TNodeSchedule& value) {
    ChangeStatus(this, m_schedule, value);
}

void TCustomNode::SetFlags(quint16 value) {
    if (m_flags == value) return;
    const bool onlineChanged = ((m_flags ^ value) & NodeFlags::Online) != 0;
    DoBeforeStatusChange();
    m_flags = value;
    DoAfterStatusChange();
    if (onlineChanged && OnOnlineChange) OnOnlineChange(this);
}

void TCustomNode::InitStatusProps() {
    SetFlags(NodeFlags::Enabled | NodeFlags::Online);
}

TPropertiesKind TCustomNode::PropertiesKindForType(const QString&) const {
    return m_properties->Kind();
}

void TCustomNode::MatchPropertiesToType() {
    const TPropertiesKind kind = PropertiesKindForType(m_nodeType);
    if (m_properties->Kind() != kind) m_properties = CreateNodeProperties(kind, this);
}

void TCustomNode::WriteParams(TBufferProtocol& protocol) const {
    protocol.WriteInt(m_channelId);
    protocol.WriteByte(m_index);
    protocol.WriteString(m_nodeType);
    protocol.WriteVariant(m_masterId);
    protocol.WriteVariant(m_identifier.Get());
    protocol.WriteVariant(m_latitude.Get());
    protocol.WriteVariant(m_longitude.Get());
    // The block goes straight into the blob, as a nested stream: its byte count first, filled in
    // once the block is written. A site's list writes every node's.
    const qint64 countAt = protocol.Position();
    protocol.WriteInt64(0);
    m_properties->SaveToStream(protocol);
    const qint64 end = protocol.Position();
    protocol.SetPosition(countAt);
    protocol.WriteInt64(end - countAt - qint64(sizeof(qint64)));
    protocol.SetPosition(end);
}

void TCustomNode::ReadParams(TBufferProtocol& protocol) {
    const qint32 channelId = protocol.ReadInt();
    const quint8 index = protocol.ReadByte();
    const QString nodeType = protocol.ReadCommonString();
    const Variant masterId = protocol.ReadVariant();
    const Variant identifier = protocol.ReadVariant();
    const Variant latitude = protocol.ReadVariant();
    const Variant longitude = protocol.ReadVariant();
    TMemoryStream stream;
    protocol.ReadStream(stream);
    // Nothing of the node may change when the blob is bad. A block loads all or nothing, so when
    // the block stays (the usual reload) it is loaded first; a type that brings a new block has its
    // stream loaded into a block of that class apart from the node, which the node then takes
    // over, before any field is set.
    const TPropertiesKind kind = PropertiesKindForType(nodeType);
    std::unique_ptr<TNodeProperties> loaded;
    if (kind == m_properties->Kind()) {
        m_properties->LoadFromStream(stream);
    } else {
        loaded = CreateNodeProperties(kind, nullptr);
        loaded->LoadFromStream(stream);
    }
    SetChannelId(channelId);
    SetIndex(index);
    if (loaded) {
        // In place before the type is set, so that the type finds its block there already.
        DoBeforeChange();
        loaded->SetOwner(this);
        m_properties = std::move(loaded);
        DoAfterChange();
    }
    SetNodeType(nodeType);
    SetMasterId(masterId);
    SetIdentifier(identifier);
    SetLatitude(latitude);
    SetLongitude(longitude);
}

void TCustomNode::WriteStatus(TBufferProtocol& protocol) const {
    protocol.WriteWord(m_flags);
    protocol.WriteWord(m_extStatus);
    protocol.WriteWord(m_firmwareVersion);
    protocol.WriteByte(quint8((m_schedule.Active ? 1 : 0) | (m_schedule.KindBit ? 2 : 0)));
    protocol.WriteInt(m_schedule.From.Date);
    protocol.WriteInt(m_schedule.From.Time);
    protocol.WriteInt(m_schedule.To.Date);
    protocol.WriteInt(m_schedule.To.Time);
}

namespace {

// Where a field lies in a node status record; the layout grew with the sender's version.
constexpr int FirmwareAt = 4;
constexpr int ScheduleBitsAt = 6;
constexpr int FromAt = 7;
constexpr int ToAt = 15;

int NodeStatusSize(bool hasFirmware, bool hasSchedule) {
    return hasSchedule ? 23 : hasFirmware ? 6 : 4;
}

// On the wire the date comes first.
TTimeStamp StampAt(const uchar* raw) {
    return {qFromLittleEndian<qint32>(raw + 4), qFromLittleEndian<qint32>(raw)};
}

bool SameStamp(const uchar* raw, const TTimeStamp& stamp) {
    return qFromLittleEndian<qint32>(raw) == stamp.Date && qFromLittleEndian<qint32>(raw + 4) == stamp.Time;
}

bool SameSchedule(const uchar* raw, const TNodeSchedule& schedule) {
    return ((raw[ScheduleBitsAt] & 1) != 0) == schedule.Active &&
           ((raw[ScheduleBitsAt] & 2) != 0) == schedule.KindBit && SameStamp(raw + FromAt, schedule.From) &&
           SameStamp(raw + ToAt, schedule.To);
}

} // namespace

void TCustomNode::ReadStatus(TBufferProtocol& protocol, int version) {
    // Status records arrive by the hundred thousand and most repeat what the node has. The whole
    // record is taken with one bounds check and compared in place; only a record that differs goes
    // on to the setters, so a repeat costs no call and nothing of it is kept aside.
    const bool hasFirmware = version > 4;
    const bool hasSchedule = version >= 23;
    const uchar* raw = protocol.ReadView(NodeStatusSize(hasFirmware, hasSchedule));
    if (qFromLittleEndian<quint16>(raw) == m_flags && qFromLittleEndian<quint16>(raw + 2) == m_extStatus &&
        (!hasFirmware || raw[FirmwareAt] == m_firmwareVersion) &&
        (!hasSchedule || SameSchedule(raw, m_schedule)))
        return;
    ApplyStatus(raw, hasFirmware, hasSchedule);
}

void TCustomNode::ApplyStatus(const uchar* raw, bool hasFirmware, bool hasSchedule) {
    // Decoded whole before any setter (and so any listener) runs: the view is not the node's.
    const quint16 flags = qFromLittleEndian<quint16>(raw);
    const quint16 extStatus = qFromLittleEndian<quint16>(raw + 2);
    const quint8 firmware = hasFirmware ? raw[FirmwareAt] : 0;
    // A repeated schedule, the common case even here, builds nothing.
    const bool newSchedule = hasSchedule && !SameSchedule(raw, m_schedule);
    TNodeSchedule schedule;
    if (newSchedule) {
        schedule.Active = (raw[ScheduleBitsAt] & 1) != 0;
        schedule.KindBit = (raw[ScheduleBitsAt] & 2) != 0;
        schedule.From = StampAt(raw + FromAt);
        schedule.To = StampAt(raw + ToAt);
    }
    SetFlags(flags);
    SetExtStatus(extStatus);
    if (hasFirmware) SetFirmwareVersion(firmware);
    if (newSchedule) SetSchedule(schedule);
}

void TTypedNode::SetNodeType(const QString& value) {
    if (NodeType() == value) return;
    TCustomNode::SetNodeType(value);
    MatchPropertiesToType();
}

// ---------------------------------------------------------------------------------------------
// Orphans

namespace {

// Whether a walk of the owners could doom anything: a node without its channel, a node whose
// master is missing or outside the list (whose owners the list cannot vouch for), or a group
// without its channel. Otherwise every master chain runs through kept nodes, and nothing goes.
bool AnyOrphanCandidate(const TSysObjectList& list) {
    TSysObjectFilter<TCustomNode> asNode;
    TSysObjectFilter<TCustomGroup> asGroup;
    for (int i = 0; i < list.Count(); ++i) {
        TCustomSysObject* object = list.Item(i);
        if (object->LoadPending()) continue;
        if (const TCustomNode* node = asNode(object)) {
            if (!node->Channel()) return true;
            if (node->HasMasterId()) {
                const TCustomNode* master = node->Master();
                if (!master || list.FindById(master->Id()) != master) return true;
            }
        } else if (const TCustomGroup* group = asGroup(object)) {
            if (!group->Channel()) return true;
        }
    }
    return false;
}

} // namespace

void RemoveOrphans(TSysObjectList& list) {
    TSysObjectListLock lock(list);
    // A load of a sound site has no orphans: one walk shows it, without the bookkeeping below.
    if (!AnyOrphanCandidate(list)) return;
    // A node is doomed when its channel is missing, or its master is missing or doomed itself, so
    // no kept node is left pointing at a removed master.
    enum class State : quint8 { Visiting, Kept, Doomed };
    QHash<const TCustomNode*, State> states;
    std::function<bool(const TCustomNode*)> doomed = [&](const TCustomNode* node) -> bool {
        if (node->LoadPending()) return false;
        const auto it = states.constFind(node);
        if (it != states.constEnd()) return *it == State::Doomed;
        states.insert(node, State::Visiting);
        const bool gone =
            !node->Channel() || (node->HasMasterId() && (!node->Master() || doomed(node->Master())));
        states.insert(node, gone ? State::Doomed : State::Kept);
        return gone;
    };

    std::vector<TCustomSysObject*> removals;
    TSysObjectFilter<TCustomNode> asNode;
    TSysObjectFilter<TCustomGroup> asGroup;
    for (int i = list.Count() - 1; i >= 0; --i) {
        TCustomSysObject* object = list.Item(i);
        if (object->LoadPending()) continue;
        if (TCustomGroup* group = asGroup(object)) {
            if (!group->Channel()) removals.push_back(object);
        } else if (TCustomNode* node = asNode(object)) {
            if (doomed(node)) removals.push_back(object);
        }
    }
    if (removals.empty()) return;
    // A node still loading may point at a master that goes now.
    list.ForEach<TCustomNode>([&](TCustomNode* node) {
        if (node->Master() && states.value(node->Master()) == State::Doomed) node->SetMaster(nullptr);
    });
    for (TCustomSysObject* object : removals)
        list.Remove(object);
}
