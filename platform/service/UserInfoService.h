#pragma once

#include "SiteObjects.h"
#include "SiteStore.h"
#include "core/ServiceCommander.h"
#include "model/UserInfo.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <functional>
#include <optional>

// Users' cards and the privileges of cards and user groups, as "GetUserInfo", "SetUserInfo" and
// "Find user by card" read and change them. Card PINs never reach a log; an account that may
// not read them gets HiddenCardCode.
class TUserInfoService {
public:
    // The limits a card is held to, per channel.
    static constexpr int MaxGroupsPerChannel = 12;
    static constexpr int MaxOverridesPerChannel = 8;
    static constexpr int MaxLiftDoorsPerChannel = 8;
    static constexpr int MaxCardIndex = 15000;
    // The user groups one request of the user-group form may name, far more than a user is in:
    // each costs two lookups, and the most allowed are read in some 30 ms (bench_service_requests).
    static constexpr int MaxUserGroupIds = 1000;

    using TLog = std::function<void(qint32 objectId, const QString& text)>;

    TUserInfoService(TSiteStore& store, const TSiteObjects& objects) : m_store(store), m_objects(objects) {}

    QByteArray Get(TBufferProtocol& in, bool seesPins);
    // All or nothing: a refusal raises EVeskoraReplyError naming the constraint and leaves the
    // site file as it was.
    QByteArray Set(TBufferProtocol& in, quint8 cardFormat, const TLog& log);
    // The user ids (Int64) of the card typed as text, blanks and leading zeros aside.
    static TQueryResult FindUserByCard(TSiteStore& store, const QList<Variant>& params);

    // The doors each card opens, through its groups (its own and its user groups') and its allowed
    // door overrides; of one user, or of every user when none is given.
    struct TCardDoors {
        QString Number;
        QSet<qint32> Doors;
    };
    QList<TCardDoors> CardDoors(std::optional<qint64> userId);

    // The card's text as it is compared: blanks and leading zeros removed.
    static QString ComparableCard(const QString& text);
    // A card number in the form it is stored: its digits, without a sign or a leading zero.
    static bool IsStoredCardNumber(const QString& number);

    // Refuses, as a store of the cards would, when a card of the user is over a limit with the
    // user groups the user is in now.
    void CheckUserCards(qint64 userId);

private:
    struct TUserGroupPrivileges {
        QSet<qint32> Groups;
        QSet<qint32> AllowedDoors;
    };
    TUserGroupPrivileges PrivilegesOf(const QList<qint64>& userGroupIds);
    QList<qint64> UserGroupsOf(qint64 userId);
    TPrivilegeSection CardSection(qint64 cardId, const TUserGroupPrivileges& given);
    TPrivilegeSection UserGroupSection(const TUserGroupPrivileges& given) const;

    void SetUserCards(const TSetUserInfoRequest& request, quint8 cardFormat, const TLog& log);
    void SetUserGroup(const TSetUserInfoRequest& request, const TLog& log);
    qint64 LowestFreeCardIndex();
    void GiveDefaultGroups(qint64 cardId);
    void ApplyCardPrivileges(qint64 cardId, const TPrivilegeChanges& changes);
    void CheckCardLimits(qint64 cardId, const QString& card, const TUserGroupPrivileges& given);
    void RequireGroup(qint32 groupId) const;
    void RequireDoor(qint32 doorId) const;
    QString ChannelName(qint32 channelId) const;
    bool IsLiftDoor(qint32 doorId) const;

    TSiteStore& m_store;
    const TSiteObjects& m_objects;
};
