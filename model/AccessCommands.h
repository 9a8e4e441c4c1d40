#pragma once

#include "core/BufferProtocol.h"
#include "core/PayloadFields.h"
#include "core/Variant.h"

#include <QList>
#include <QString>
#include <optional>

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
// sub-command, then the sub-command's own fields: none for 0 to 2, TDesfireSetupFields for 3,
// TChangePasswordsFields for 4, written and read after this by the sub-command, so that the others
// stay as they are.
struct TNodeUtilitiesCommand {
    qint32 ObjectId = 0;
    quint8 SubCommand = NodeUtility::ClearEvents;
    friend bool operator==(const TNodeUtilitiesCommand&, const TNodeUtilitiesCommand&) = default;
    static auto Fields(auto& p) { return std::tie(p.ObjectId, p.SubCommand); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TNodeUtilitiesCommand Read(TBufferProtocol& in) { return ReadFields<TNodeUtilitiesCommand>(in); }
};

// Sub-command 3 of one channel: String application id, String read key, each as upper-case
// hexadecimal pairs joined by "-" (3 bytes, 8 characters: 0A-1B-2C; 16 bytes, 47 characters).
// Both empty switch the DESFire function of the channel's controllers off. Read takes any strings;
// Check is the service's judgement of them.
struct TDesfireSetupFields {
    static constexpr int AppIdBytes = 3;
    static constexpr int KeyBytes = 16;
    QString AppId;
    QString Key;
    bool SwitchesOff() const { return AppId.isEmpty() && Key.isEmpty(); }
    // Raises EConvertError when the pair is neither both empty nor an application id and a key in
    // the form above; the text names the field, never its value.
    void Check() const;
    friend bool operator==(const TDesfireSetupFields&, const TDesfireSetupFields&) = default;
    static auto Fields(auto& p) { return std::tie(p.AppId, p.Key); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TDesfireSetupFields Read(TBufferProtocol& in) { return ReadFields<TDesfireSetupFields>(in); }
};

// Sub-command 4 of a channel or of all (-1): Cardinal master password, Cardinal arming password,
// Cardinal duress code. Bit 31 marks a password to change and the low bits carry its number
// (leading zeros are not kept); an unchanged one is 0.
struct TChangePasswordsFields {
    static constexpr quint32 ChangeBit = 0x80000000u;
    static constexpr int MasterDigits = 6;
    static constexpr int CodeDigits = 4;
    quint32 Master = 0;
    quint32 Arming = 0;
    quint32 Duress = 0;
    // A field's value: 0 for an empty text, else its number with bit 31 set.
    static quint32 Encode(const QString& digits);
    // The number to set, none when the password stays. A value with bit 31 clear but other bits
    // set, or a number of more than digits digits, raises EConvertError naming the field.
    static std::optional<quint32> Decode(quint32 value, int digits, const char* field);
    bool ChangesNothing() const { return Master == 0 && Arming == 0 && Duress == 0; }
    friend bool operator==(const TChangePasswordsFields&, const TChangePasswordsFields&) = default;
    static auto Fields(auto& p) { return std::tie(p.Master, p.Arming, p.Duress); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TChangePasswordsFields Read(TBufferProtocol& in) { return ReadFields<TChangePasswordsFields>(in); }
};

// What sub-command 4 did on one channel: Int channel, Boolean done, Int controllers changed,
// String reason (empty when done).
struct TChannelResult {
    qint32 ChannelId = 0;
    bool Done = false;
    qint32 Controllers = 0;
    QString Reason;
    friend bool operator==(const TChannelResult&, const TChannelResult&) = default;
    static auto Fields(auto& p) { return std::tie(p.ChannelId, p.Done, p.Controllers, p.Reason); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TChannelResult Read(TBufferProtocol& in) { return ReadFields<TChannelResult>(in); }
};

// The reply of sub-command 4: Int count, then a TChannelResult for each channel it was sent to, in
// the order of their ids. A count below 0, above MaxChannels or beyond what the bytes can hold
// raises EReadError.
struct TChangePasswordsReply {
    static constexpr qint32 MaxChannels = 4096;
    QList<TChannelResult> Channels;
    friend bool operator==(const TChangePasswordsReply&, const TChangePasswordsReply&) = default;
    void Write(TBufferProtocol& out) const;
    static TChangePasswordsReply Read(TBufferProtocol& in);
};

// "SearchNet": Int channel, Boolean start (true starts a search, false fetches its results), Byte
// first address, Byte last address. A search until the first time-out and every fetch carry 0 and 0.
struct TSearchNetCommand {
    static constexpr quint8 HighestAddress = 254;
    qint32 ChannelId = -1;
    bool Start = false;
    quint8 First = 0;
    quint8 Last = 0;
    bool UntilFirstTimeout() const { return First == 0 && Last == 0; }
    friend bool operator==(const TSearchNetCommand&, const TSearchNetCommand&) = default;
    static auto Fields(auto& p) { return std::tie(p.ChannelId, p.Start, p.First, p.Last); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TSearchNetCommand Read(TBufferProtocol& in) { return ReadFields<TSearchNetCommand>(in); }
};

// One device that answered a search: Int address, Int sub-address (0 for a node on the channel;
// 1 to 8 on an AR716E's first bus, 9 to 16 on its second), Byte device type code.
struct TSearchNetRecord {
    qint32 Address = 0;
    qint32 SubAddress = 0;
    quint8 TypeCode = 0;
    friend bool operator==(const TSearchNetRecord&, const TSearchNetRecord&) = default;
    static auto Fields(auto& p) { return std::tie(p.Address, p.SubAddress, p.TypeCode); }
};

// The reply of "SearchNet": Boolean no list (a start's reply, or a fetch while the search runs or
// when none has run), then, only when false, the records to the end of the reply in the order
// they answered: each controller before its sub-nodes.
struct TSearchNetReply {
    // Every address with both buses of an AR716E full: what one search can find.
    static constexpr int MaxRecords = TSearchNetCommand::HighestAddress * 17;
    bool NoList = true;
    QList<TSearchNetRecord> Records;
    friend bool operator==(const TSearchNetReply&, const TSearchNetReply&) = default;
    void Write(TBufferProtocol& out) const;
    // More than MaxRecords records, or a record cut short, raise EReadError.
    static TSearchNetReply Read(TBufferProtocol& in);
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

// One row of "ImportCards": a user and the card it gets, in the import table's order of fields.
// A Variant is Null or unassigned where the row leaves the field empty.
struct TImportCardRow {
    bool Valid = true;
    QString FirstName;
    QString LastName;
    Variant Email;
    Variant DepartmentId;
    Variant PhoneNumber;
    Variant Occupation;
    Variant EmployeeNumber;
    QString CardNumber;
    Variant CardCode;
    Variant Inception;
    Variant Expiration;
    Variant AccessMode;
    friend bool operator==(const TImportCardRow&, const TImportCardRow&) = default;
    static auto Fields(auto& p) {
        return std::tie(p.Valid, p.FirstName, p.LastName, p.Email, p.DepartmentId, p.PhoneNumber,
                        p.Occupation, p.EmployeeNumber, p.CardNumber, p.CardCode, p.Inception, p.Expiration,
                        p.AccessMode);
    }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TImportCardRow Read(TBufferProtocol& in) { return ReadFields<TImportCardRow>(in); }
};

// "ImportCards": Int count n, then n rows.
struct TImportCardsCommand {
    // As many as a site has cards: more is refused before a row is read, and a count beyond what
    // the bytes left could hold is refused before anything is allocated for it.
    static constexpr qint32 MaxRows = 20000;
    QList<TImportCardRow> Rows;
    friend bool operator==(const TImportCardsCommand&, const TImportCardsCommand&) = default;
    void Write(TBufferProtocol& out) const;
    static TImportCardsCommand Read(TBufferProtocol& in);
};

// One rejected row of the reply: its index in the request (0 for the first) and why.
struct TImportCardRejection {
    qint32 Row = 0;
    QString Text;
    friend bool operator==(const TImportCardRejection&, const TImportCardRejection&) = default;
    static auto Fields(auto& p) { return std::tie(p.Row, p.Text); }
};

// The reply of "ImportCards": (Int row index, String text) pairs until the end of the buffer; none
// when every row was taken. At most MaxRows pairs, each row index 0 to MaxRows - 1.
struct TImportCardsReply {
    QList<TImportCardRejection> Rejected;
    friend bool operator==(const TImportCardsReply&, const TImportCardsReply&) = default;
    void Write(TBufferProtocol& out) const;
    static TImportCardsReply Read(TBufferProtocol& in);
};

// "EndCardBatch": Boolean keep. The users and cards the session's load of "MultiCreateCards" made
// are kept as any others (the client's commit) or deleted (its roll-back).
struct TEndCardBatchCommand {
    bool Keep = false;
    friend bool operator==(const TEndCardBatchCommand&, const TEndCardBatchCommand&) = default;
    static auto Fields(auto& p) { return std::tie(p.Keep); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TEndCardBatchCommand Read(TBufferProtocol& in) { return ReadFields<TEndCardBatchCommand>(in); }
};

// The reply of "EndCardBatch": Int the users kept or deleted, 0 when the session had no run.
struct TEndCardBatchReply {
    qint32 Users = 0;
    friend bool operator==(const TEndCardBatchReply&, const TEndCardBatchReply&) = default;
    static auto Fields(auto& p) { return std::tie(p.Users); }
    void Write(TBufferProtocol& out) const { WriteFields(out, *this); }
    static TEndCardBatchReply Read(TBufferProtocol& in) { return ReadFields<TEndCardBatchReply>(in); }
};
