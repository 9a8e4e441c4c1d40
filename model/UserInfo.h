#pragma once

#include "core/BufferProtocol.h"
#include "core/Variant.h"

#include <QList>
#include <QString>

// The user information the cards page and the service exchange: a card's privileges, the cards of
// a user as "GetUserInfo" answers them, and the changes "SetUserInfo" carries. The plug-in and the
// service both read and write them here. Every Read raises EReadError on a payload that is cut
// short or carries a code outside its table.

// A group of a card as the service tells it.
struct TPrivilegeGroup {
    qint32 GroupId = 0;
    bool ByGroup = false; // the card's state of the group follows the user's user groups
    bool InGroup = false; // one of the user's user groups gives the group
    bool Checked = false;
    friend bool operator==(const TPrivilegeGroup&, const TPrivilegeGroup&) = default;
};

// A door given or denied to a card outside its groups, as the service tells it.
struct TPrivilegeOverride {
    static constexpr quint8 Deny = 0;
    static constexpr quint8 Allow = 1;
    qint32 DoorId = 0;
    quint8 Mode = Allow;
    bool ByGroup = false;
    bool InGroup = false;
    bool OnUser = false; // stored on the card itself
    friend bool operator==(const TPrivilegeOverride&, const TPrivilegeOverride&) = default;
};

// The privilege section of a card as read: the groups, then the door overrides, each list ended
// by an Int32 0. A negative door id stands alone and is skipped.
struct TPrivilegeSection {
    QList<TPrivilegeGroup> Groups;
    QList<TPrivilegeOverride> Overrides;

    void Write(TBufferProtocol& out) const;
    static TPrivilegeSection Read(TBufferProtocol& in);
    friend bool operator==(const TPrivilegeSection&, const TPrivilegeSection&) = default;
};

// The states a changed group is written with.
namespace PrivilegeState {
constexpr quint8 Removed = 0;
constexpr quint8 Own = 1;        // newly checked, the card's own
constexpr quint8 ByGroup = 2;    // newly checked, following the user groups
constexpr quint8 NowOwn = 3;     // still checked, now the card's own
constexpr quint8 NowByGroup = 4; // still checked, now following the user groups
constexpr quint8 Last = NowByGroup;
} // namespace PrivilegeState

// The change codes of rows edited offline; Restored only for door overrides.
namespace RowChange {
constexpr quint8 Unchanged = 0;
constexpr quint8 Removed = 1;
constexpr quint8 Added = 2;
constexpr quint8 Changed = 3;
constexpr quint8 Restored = 4; // returned to the user groups' privilege
} // namespace RowChange

struct TPrivilegeGroupChange {
    qint32 GroupId = 0;
    quint8 State = PrivilegeState::Removed;
    friend bool operator==(const TPrivilegeGroupChange&, const TPrivilegeGroupChange&) = default;
};

struct TPrivilegeOverrideChange {
    qint32 DoorId = 0;
    quint8 Change = RowChange::Added;        // 1 to 4
    quint8 Mode = TPrivilegeOverride::Allow; // on the wire only for Added and Changed
    bool HasMode() const { return Change == RowChange::Added || Change == RowChange::Changed; }
    friend bool operator==(const TPrivilegeOverrideChange&, const TPrivilegeOverrideChange&) = default;
};

// The privilege section of a card as written: only what changed; nothing changed is two Int32 0.
struct TPrivilegeChanges {
    QList<TPrivilegeGroupChange> Groups;
    QList<TPrivilegeOverrideChange> Overrides;

    bool IsEmpty() const { return Groups.isEmpty() && Overrides.isEmpty(); }
    void Write(TBufferProtocol& out) const;
    static TPrivilegeChanges Read(TBufferProtocol& in);
    friend bool operator==(const TPrivilegeChanges&, const TPrivilegeChanges&) = default;
};

// The request of "GetUserInfo": the cards of a user, or the privileges the chosen user groups give
// (the ids follow to the end, without a count).
struct TGetUserInfoRequest {
    qint64 RecordId = 0;
    bool UserGroupForm = false;
    QList<qint32> UserGroupIds;

    void Write(TBufferProtocol& out) const;
    static TGetUserInfoRequest Read(TBufferProtocol& in);
    friend bool operator==(const TGetUserInfoRequest&, const TGetUserInfoRequest&) = default;
};

// The code the service sends instead of a PIN the account may not read, and that keeps the stored
// code when it comes back.
inline const QString HiddenCardCode = QStringLiteral("****");

// Access modes of a card.
namespace AccessMode {
constexpr quint8 Suspended = 0;
constexpr quint8 CardOnly = 1;
constexpr quint8 CardOrPin = 2;
constexpr quint8 CardAndPin = 3;
constexpr quint8 ByDoor = 4;
constexpr quint8 Last = ByDoor;
} // namespace AccessMode

// A card of a user as "GetUserInfo" answers it.
struct TUserCard {
    qint32 Id = 0;
    QString Code;
    Variant Number;
    quint8 Mode = AccessMode::ByDoor;
    Variant Inception;
    Variant Expiration;
    bool Guard = false;
    Variant Notes;
    TPrivilegeSection Privileges;

    void Write(TBufferProtocol& out) const;
    static TUserCard Read(TBufferProtocol& in);
    friend bool operator==(const TUserCard&, const TUserCard&) = default;
};

// The reply of "GetUserInfo" in the cards form: cards to the end of the reply.
struct TUserCardsReply {
    QList<TUserCard> Cards;

    void Write(TBufferProtocol& out) const;
    static TUserCardsReply Read(TBufferProtocol& in);
    friend bool operator==(const TUserCardsReply&, const TUserCardsReply&) = default;
};

// One card of "SetUserInfo": its id (Null for a new card) and change code; the card's fields only
// for an added or changed card, its privilege changes for every card that is not removed.
struct TCardChange {
    Variant CardId;
    quint8 Change = RowChange::Unchanged; // 0 to 3
    QString Code;
    Variant Number;
    quint8 Mode = AccessMode::ByDoor;
    Variant Inception;
    Variant Expiration;
    bool Guard = false;
    Variant Notes;
    TPrivilegeChanges Privileges;

    bool HasFields() const { return Change == RowChange::Added || Change == RowChange::Changed; }
    void Write(TBufferProtocol& out) const;
    static TCardChange Read(TBufferProtocol& in);
    friend bool operator==(const TCardChange&, const TCardChange&) = default;
};

// The request of "SetUserInfo": the user's id, then card changes to the end.
struct TSetUserInfoRequest {
    qint64 RecordId = 0;
    QList<TCardChange> Cards;

    void Write(TBufferProtocol& out) const;
    static TSetUserInfoRequest Read(TBufferProtocol& in);
    friend bool operator==(const TSetUserInfoRequest&, const TSetUserInfoRequest&) = default;
};
