#pragma once

#include "NodeProperties.h"
#include "SoyalConst.h"
#include "core/CommonValue.h"
#include "core/DateTime.h"
#include "core/SysObject.h"
#include "core/Variant.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class TSysObjectList;

// The component byte of every access object and access event.
constexpr quint8 SoyalComponentId = 1;

// Common base of the access objects, so the plug-in finds all of its own objects by one class.
class TSoyalObject : public TCustomSysObject {
public:
    bool HasParams() const override { return true; }
};

class TCustomChannel : public TSoyalObject {
public:
    TCustomChannel();
    std::unique_ptr<TCustomSysObject> CreateInstance() const override {
        return std::make_unique<TCustomChannel>();
    }
    QString ClassObjectType() const override { return QStringLiteral("Channel"); }

    void WriteParams(TBufferProtocol& protocol) const override;
    void ReadParams(TBufferProtocol& protocol) override;
    void InitStatusProps() override;
    void WriteStatus(TBufferProtocol& protocol) const override;
    void ReadStatus(TBufferProtocol& protocol, int version) override;
    void PrefetchStatusFields() const override {
        __builtin_prefetch(&m_status);
        __builtin_prefetch(&m_statusCode);
    }

    quint8 ChannelType() const { return m_channelType; }
    const QString& Address() const { return m_address; }
    bool PollEvents() const { return m_pollEvents; }
    bool SkipFullUsersUpload() const { return m_skipFullUsersUpload; }
    bool Unsupervised() const { return m_unsupervised; }
    bool DeltaWhenControllersOffline() const { return m_deltaWhenControllersOffline; }
    quint8 Status() const { return m_status; }
    TChannelStatus StatusKind() const { return TChannelStatus(m_status); }
    const QString& StatusText() const { return m_statusText; }
    qint32 Progress() const { return m_progress; }
    qint32 ProgressMax() const { return m_progressMax; }
    int ProgressPercent() const;
    quint8 StatusFlags() const { return m_statusFlags; }
    qint32 StatusCode() const { return m_statusCode; }

    virtual void SetAddress(const QString& value);
    virtual void SetChannelType(quint8 value);
    void SetPollEvents(bool value);
    void SetSkipFullUsersUpload(bool value);
    void SetUnsupervised(bool value);
    void SetDeltaWhenControllersOffline(bool value);
    void SetStatus(quint8 value);
    void SetStatus(TChannelStatus value) { SetStatus(quint8(value)); }
    void SetStatusText(const QString& value);
    void SetProgress(qint32 value);
    void SetProgressMax(qint32 value);
    void SetStatusFlags(quint8 value);
    void SetStatusCode(qint32 value);

private:
    // The decoding and the setters' side of ReadStatus, for a record that differs from the
    // channel's status.
    Q_NEVER_INLINE void ApplyStatus(TBufferProtocol& protocol, int version);

    quint8 m_channelType = 0;
    QString m_address = QStringLiteral("1/9600-8-N-1");
    bool m_pollEvents = true;
    bool m_skipFullUsersUpload = false;
    bool m_unsupervised = false;
    bool m_deltaWhenControllersOffline = false;
    quint8 m_status = 1;
    QString m_statusText;
    qint32 m_progress = 0;
    qint32 m_progressMax = 0;
    quint8 m_statusFlags = 0;
    qint32 m_statusCode = 0;
};

// A group door's times, Monday first: from, to, from, to, ...; times of day. Kept as a pointer to
// the times: the doors that keep none or the whole day share them, the others keep their own.
class TDoorIntervals {
public:
    using TTimes = std::array<TDateTime, 14>;
    TDoorIntervals() = default;
    TDoorIntervals(const TTimes& times) : m_times(times) {}
    TDoorIntervals& operator=(const TTimes& times) {
        m_times = times;
        return *this;
    }

    const TTimes& Times() const { return m_times; }
    operator const TTimes&() const { return m_times; }
    static constexpr size_t size() { return std::tuple_size_v<TTimes>; }
    const TDateTime& operator[](size_t i) const { return m_times.Get()[i]; }
    TDateTime& operator[](size_t i) { return m_times.Mutable()[i]; }
    TTimes::const_iterator begin() const { return m_times.Get().begin(); }
    TTimes::const_iterator end() const { return m_times.Get().end(); }
    TTimes::iterator begin() { return m_times.Mutable().begin(); }
    TTimes::iterator end() { return m_times.Mutable().end(); }
    friend bool operator==(const TDoorIntervals& a, const TDoorIntervals& b) {
        return a.Times() == b.Times();
    }
    friend bool operator==(const TDoorIntervals& a, const TTimes& b) { return a.Times() == b; }

private:
    struct TCommons {
        static const std::array<TTimes, 2>& Values();
    };
    TCommonValue<TTimes, TCommons> m_times;
};

// One door of a door group: when and on which lift floors its cards are valid.
struct TGroupDoor {
    qint32 EntryId = -1;
    qint32 DoorId = 0;
    qint64 Floors = 0;
    bool ValidOnHolidays = false;
    TDoorIntervals Intervals;
};

class TCustomGroup : public TSoyalObject {
public:
    TCustomGroup();
    ~TCustomGroup() override;
    std::unique_ptr<TCustomSysObject> CreateInstance() const override {
        return std::make_unique<TCustomGroup>();
    }
    QString ClassObjectType() const override { return QStringLiteral("Group"); }

    void WriteParams(TBufferProtocol& protocol) const override;
    void ReadParams(TBufferProtocol& protocol) override;
    void InitStatusProps() override {}

    qint32 ChannelId() const { return m_channelId; }
    quint8 Index() const { return m_index; }
    bool IsDefault() const { return m_isDefault; }
    TCustomChannel* Channel() const { return m_channel; }

    virtual void SetChannelId(qint32 value);
    virtual void SetIsDefault(bool value);
    virtual void SetIndex(quint8 value);
    void SetChannel(TCustomChannel* channel) { m_channel = channel; }

    int DoorCount() const { return int(m_doors.size()); }
    const TGroupDoor& Door(int i) const { return m_doors.at(size_t(i)); }
    int FindDoor(qint32 doorId) const;
    // Adds the door or overwrites the record of the same door in place, keeping its entry id.
    int UpdateDoor(const TGroupDoor& door);
    void ClearDoors();

private:
    qint32 m_channelId = 0;
    quint8 m_index = 0;
    bool m_isDefault = false;
    // By value: a site holds a hundred thousand of them, a few to a group.
    std::vector<TGroupDoor> m_doors;
    TCustomChannel* m_channel = nullptr;
};

// The door's current schedule entry as the service sees it.
struct TNodeSchedule {
    bool Active = false;
    bool KindBit = false;
    TTimeStamp From;
    TTimeStamp To;
    friend bool operator==(const TNodeSchedule&, const TNodeSchedule&) = default;
};

namespace NodeFlags {
constexpr quint16 Enabled = 0x0001;
constexpr quint16 Online = 0x0002;
constexpr quint16 Alarm = 0x0004;
constexpr quint16 Unlocked = 0x0008;
constexpr quint16 Open = 0x0010;
constexpr quint16 OpenByTimezone = 0x0020;
constexpr quint16 Locked = 0x0040;
constexpr quint16 Armed = 0x0100;
constexpr quint16 WrongDeviceType = 0x0200;
constexpr quint16 UnknownFirmware = 0x0400;
constexpr quint16 FactoryPassword = 0x0800;
} // namespace NodeFlags

class TCustomNode : public TSoyalObject {
public:
    explicit TCustomNode(TPropertiesKind propertiesClass = TPropertiesKind::Node);
    ~TCustomNode() override;
    std::unique_ptr<TCustomSysObject> CreateInstance() const override {
        return std::make_unique<TCustomNode>();
    }
    QString ClassObjectType() const override { return QStringLiteral("Node"); }

    void WriteParams(TBufferProtocol& protocol) const override;
    void ReadParams(TBufferProtocol& protocol) override;
    void InitStatusProps() override;
    void WriteStatus(TBufferProtocol& protocol) const override;
    void ReadStatus(TBufferProtocol& protocol, int version) override;

    qint32 ChannelId() const { return m_channelId; }
    quint8 Index() const { return m_index; }
    const QString& NodeType() const { return m_nodeType; }
    const Variant& MasterId() const { return m_masterId; }
    // A node directly on its channel has no master id (Null, or never set).
    bool HasMasterId() const { return !m_masterId.IsEmpty(); }
    const Variant& Identifier() const { return m_identifier.Get(); }
    const Variant& Latitude() const { return m_latitude.Get(); }
    const Variant& Longitude() const { return m_longitude.Get(); }
    TNodeProperties* Properties() const { return m_properties.get(); }
    TCustomChannel* Channel() const { return m_channel; }
    TCustomNode* Master() const { return m_master; }
    quint16 Flags() const { return m_flags; }
    quint16 ExtStatus() const { return m_extStatus; }
    quint8 FirmwareVersion() const { return m_firmwareVersion; }
    const TNodeSchedule& Schedule() const { return m_schedule; }
    bool IsDoorNode() const { return IsDoorModel(m_nodeType); }

    // ReadStatus calls the status setters only for a record that differs from the node's status.
    virtual void SetMaster(TCustomNode* master) { m_master = master; }
    virtual void SetIndex(quint8 value);
    virtual void SetNodeType(const QString& value);
    virtual void SetMasterId(const Variant& value);
    virtual void SetFlags(quint16 value);
    virtual void SetExtStatus(quint16 value);
    virtual void SetFirmwareVersion(quint8 value);
    virtual void SetChannelId(qint32 value);
    void SetIdentifier(const Variant& value);
    void SetLatitude(const Variant& value);
    void SetLongitude(const Variant& value);
    void SetSchedule(const TNodeSchedule& value);

    // Called when the answering bit of the flags changes. Few nodes have one: a pointer's room.
    class TOnlineHook {
    public:
        template <typename F> TOnlineHook& operator=(F&& f) {
            m_call = std::make_unique<std::function<void(TCustomNode*)>>(std::forward<F>(f));
            if (!*m_call) m_call.reset();
            return *this;
        }
        explicit operator bool() const { return m_call != nullptr; }
        void operator()(TCustomNode* node) const { (*m_call)(node); }

    private:
        std::unique_ptr<std::function<void(TCustomNode*)>> m_call;
    };
    TOnlineHook OnOnlineChange;

    // Fetches towards the cache what a change of the flags reads and writes of the node: its first
    // line, with its base's bracket and listeners, and its status fields. For loops over many
    // nodes, some nodes ahead; the two lines of a node, not all of its bytes.
    void PrefetchFlagFields() const {
        __builtin_prefetch(this);
        __builtin_prefetch(&m_flags);
    }
    // The flags to the schedule's end: a line or two.
    void PrefetchStatusFields() const override {
        __builtin_prefetch(&m_flags);
        __builtin_prefetch(reinterpret_cast<const char*>(&m_schedule + 1) - 1);
    }

protected:
    // The block class a node of that type ends up with once its type is set; the base class keeps
    // whatever block it has.
    virtual TPropertiesKind PropertiesKindForType(const QString& nodeType) const;
    // Gives the node the block class of its type, with that class's defaults, unless it has it.
    void MatchPropertiesToType();
    void AssignChannel(TCustomChannel* channel) { m_channel = channel; }
    // For a subclass's own status bracket around a reset of the flags.
    void AssignFlags(quint16 value) { m_flags = value; }

private:
    // The setters' side of ReadStatus, for a record that differs from the node's status; kept out
    // of the decoder so that a repeated record runs no call and saves nothing.
    Q_NEVER_INLINE void ApplyStatus(const uchar* raw, bool hasFirmware, bool hasSchedule);

    qint32 m_channelId = 0;
    quint8 m_index = 0;
    QString m_nodeType;
    Variant m_masterId;
    // Few nodes have them: Null or never set.
    TCommonValue<Variant, TEmptyVariants> m_identifier;
    TCommonValue<Variant, TEmptyVariants> m_latitude;
    TCommonValue<Variant, TEmptyVariants> m_longitude;
    std::unique_ptr<TNodeProperties> m_properties;
    TCustomChannel* m_channel = nullptr;
    TCustomNode* m_master = nullptr;
    quint16 m_flags = 0;
    quint16 m_extStatus = 0;
    quint8 m_firmwareVersion = 0;
    TNodeSchedule m_schedule;
};

// A node that carries the property block of its type: what the service and the tools work with,
// so that a stored node keeps its door settings when it is decoded and written again.
class TTypedNode : public TCustomNode {
public:
    std::unique_ptr<TCustomSysObject> CreateInstance() const override {
        return std::make_unique<TTypedNode>();
    }
    void SetNodeType(const QString& value) override;

protected:
    TPropertiesKind PropertiesKindForType(const QString& nodeType) const override {
        return PropertiesKindOf(nodeType);
    }
};

// Removes the groups and nodes whose channel or master is gone; objects still loading are kept.
void RemoveOrphans(TSysObjectList& list);
