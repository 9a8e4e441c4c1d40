#pragma once

#include "core/BufferProtocol.h"
#include "core/PayloadFields.h"
#include "core/Variant.h"

#include <QString>

// The payloads of the access commands and their replies: the plug-in writes the requests and reads
// the replies, the service the other way round, both through these. Where a channel or a node is
// asked for, -1 stands for all. Every Read raises EReadError on a payload cut short; what a value
// means (a door code, a sub-command, an id) is for the handler to judge, which refuses it in its
// own words. Bytes after the fields are left alone: a newer peer may add fields at the end.
//
// The payloads of "SetDoorTimezone" (model/DoorTimezone.h), "GetUserInfo" and "SetUserInfo"
// (model/UserInfo.h) and of the map commands (core/MapFile.h) are defined beside their models.

// "UploadSettings": Int node (-1: the channel's nodes), Int channel.
struct TUploadSettingsCommand {
    qint32 NodeId = -1;
    qint32 ChannelId = -1;
    friend bool operator==(const TUploadSettingsCommand&, const TUploadSettingsCommand&) = default;
    static auto Fields(auto& p) { return std::tie(p.NodeId, p.ChannelId); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TUploadSettingsCommand Read(TBufferProtocol& in) { return ReadFields<TUploadSettingsCommand>(in); }
};

// "UploadGroups": Int channel, Int group (-1: the channel's groups).
struct TUploadGroupsCommand {
    qint32 ChannelId = -1;
    qint32 GroupId = -1;
    friend bool operator==(const TUploadGroupsCommand&, const TUploadGroupsCommand&) = default;
    static auto Fields(auto& p) { return std::tie(p.ChannelId, p.GroupId); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TUploadGroupsCommand Read(TBufferProtocol& in) { return ReadFields<TUploadGroupsCommand>(in); }
};

// "UploadHolidays" and "UploadCancel": Int channel.
struct TChannelCommand {
    qint32 ChannelId = -1;
    friend bool operator==(const TChannelCommand&, const TChannelCommand&) = default;
    static auto Fields(auto& p) { return std::tie(p.ChannelId); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TChannelCommand Read(TBufferProtocol& in) { return ReadFields<TChannelCommand>(in); }
};

// "UploadUser": Int64 user, Boolean force (load what can be loaded though some doors do not answer).
struct TUploadUserCommand {
    qint64 UserId = 0;
    bool Force = false;
    friend bool operator==(const TUploadUserCommand&, const TUploadUserCommand&) = default;
    static auto Fields(auto& p) { return std::tie(p.UserId, p.Force); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TUploadUserCommand Read(TBufferProtocol& in) { return ReadFields<TUploadUserCommand>(in); }
};

// The reply of "UploadUser": Boolean loaded, Boolean with a text, the String text when with one.
// Not loaded but without a text counts as loaded.
struct TUploadUserReply {
    bool Loaded = true;
    bool HasText = false;
    QString Text;
    bool Refused() const { return !Loaded && HasText; }
    friend bool operator==(const TUploadUserReply&, const TUploadUserReply&) = default;
    void Write(TBufferProtocol& out) const;
    static TUploadUserReply Read(TBufferProtocol& in);
};

// "UploadUsers": Int channel, Boolean force, Int node (0: every node of the channel).
struct TUploadUsersCommand {
    qint32 ChannelId = -1;
    bool Force = false;
    qint32 NodeId = 0;
    friend bool operator==(const TUploadUsersCommand&, const TUploadUsersCommand&) = default;
    static auto Fields(auto& p) { return std::tie(p.ChannelId, p.Force, p.NodeId); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TUploadUsersCommand Read(TBufferProtocol& in) { return ReadFields<TUploadUsersCommand>(in); }
};

// The reply of "UploadUsers": Boolean loaded, then the String text only when not loaded.
struct TUploadUsersReply {
    bool Loaded = true;
    QString Text;
    friend bool operator==(const TUploadUsersReply&, const TUploadUsersReply&) = default;
    void Write(TBufferProtocol& out) const;
    static TUploadUsersReply Read(TBufferProtocol& in);
};

// The reply of "GeneratePin", whose request is empty: SmallInt code, 0 to 9999.
struct TGeneratePinReply {
    qint16 Pin = 0;
    friend bool operator==(const TGeneratePinReply&, const TGeneratePinReply&) = default;
    void Write(TBufferProtocol& out) const;
    // A code outside 0 to 9999 raises EReadError: no cell could show it.
    static TGeneratePinReply Read(TBufferProtocol& in);
};

// "SetDoorState": Int node, Byte door code, Variant open period in seconds (empty: the door's own).
struct TSetDoorStateCommand {
    qint32 NodeId = 0;
    quint8 State = 0;
    Variant OpenPeriod;
    friend bool operator==(const TSetDoorStateCommand&, const TSetDoorStateCommand&) = default;
    static auto Fields(auto& p) { return std::tie(p.NodeId, p.State, p.OpenPeriod); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TSetDoorStateCommand Read(TBufferProtocol& in) { return ReadFields<TSetDoorStateCommand>(in); }
};

// "SetAllDoorsState": Byte door code, Variant open period, Boolean only the exterior doors.
struct TSetAllDoorsStateCommand {
    quint8 State = 0;
    Variant OpenPeriod;
    bool ExteriorOnly = false;
    friend bool operator==(const TSetAllDoorsStateCommand&, const TSetAllDoorsStateCommand&) = default;
    static auto Fields(auto& p) { return std::tie(p.State, p.OpenPeriod, p.ExteriorOnly); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TSetAllDoorsStateCommand Read(TBufferProtocol& in) {
        return ReadFields<TSetAllDoorsStateCommand>(in);
    }
};

// The sub-commands of NodeUtilities.
namespace NodeUtility {
constexpr quint8 ClearEvents = 0;
constexpr quint8 Restart = 1;
// Restarts with the factory settings: the node's address becomes 1.
constexpr quint8 FactoryReset = 2;
constexpr quint8 DesfireSetup = 3;
constexpr quint8 ChangePasswords = 4;
} // namespace NodeUtility

// "NodeUtilities": Int object (a node, a channel, or -1 for all channels, by the sub-command), Byte
// sub-command, then the sub-command's own fields. None has fields yet; those a sub-command gets
// follow its byte, written and read by the sub-command, so that the others stay as they are.
struct TNodeUtilitiesCommand {
    qint32 ObjectId = 0;
    quint8 SubCommand = NodeUtility::ClearEvents;
    friend bool operator==(const TNodeUtilitiesCommand&, const TNodeUtilitiesCommand&) = default;
    static auto Fields(auto& p) { return std::tie(p.ObjectId, p.SubCommand); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TNodeUtilitiesCommand Read(TBufferProtocol& in) { return ReadFields<TNodeUtilitiesCommand>(in); }
};

// Which way a card is presented at a door: the reader outside or the one inside.
namespace CardDirection {
constexpr quint8 In = 0;
constexpr quint8 Out = 1;
constexpr quint8 Last = Out;
} // namespace CardDirection

// "PresentCard": Int door node, String card number as a reader gives it, Byte direction.
struct TPresentCardCommand {
    qint32 DoorId = 0;
    QString CardNumber;
    quint8 Direction = CardDirection::In;
    friend bool operator==(const TPresentCardCommand&, const TPresentCardCommand&) = default;
    static auto Fields(auto& p) { return std::tie(p.DoorId, p.CardNumber, p.Direction); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TPresentCardCommand Read(TBufferProtocol& in) { return ReadFields<TPresentCardCommand>(in); }
};

// The reply of "PresentCard": Int64 the event's log record id, Word its event code.
struct TPresentCardReply {
    qint64 RecordId = 0;
    quint16 EventCode = 0;
    friend bool operator==(const TPresentCardReply&, const TPresentCardReply&) = default;
    static auto Fields(auto& p) { return std::tie(p.RecordId, p.EventCode); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TPresentCardReply Read(TBufferProtocol& in) { return ReadFields<TPresentCardReply>(in); }
};
