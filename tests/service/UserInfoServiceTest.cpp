#include "service/UserInfoService.h"
#include "DemoSiteTest.h"
#include "ServiceClient.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessCommon.h"
#include "model/ParamsRecords.h"
#include "model/UserInfo.h"
#include "service/DemoSite.h"
#include "service/ServerTables.h"
#include "service/SiteObjects.h"
#include "service/SiteStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

namespace C = WireNames::Command;

template <typename T> QByteArray Encode(const T& value) {
    TBufferProtocol out;
    value.Write(out);
    return out.Data();
}

qint32 IdNamed(const QList<Link::TObjectRecord>& records, const QString& name) {
    for (const Link::TObjectRecord& r : records)
        if (r.Name == name) return r.Id;
    ADD_FAILURE() << "no object " << qPrintable(name);
    return 0;
}

const TPrivilegeGroup* GroupIn(const TPrivilegeSection& s, qint32 id) {
    for (const TPrivilegeGroup& g : s.Groups)
        if (g.GroupId == id) return &g;
    return nullptr;
}

TCardChange NewCard(const QString& number, const QString& code = QStringLiteral("4321")) {
    TCardChange c;
    c.CardId = Variant::Null();
    c.Change = RowChange::Added;
    c.Code = code;
    c.Number = Variant(number);
    c.Mode = AccessMode::CardOnly;
    c.Inception = Variant::Null();
    c.Expiration = Variant::Null();
    c.Notes = Variant::Null();
    return c;
}

// --- through a running service ---------------------------------------------------------------

class UserInfoServiceTest : public TDemoSiteTest {
protected:
    static TUserCardsReply Cards(TServiceClient& client, qint64 userId) {
        const TServiceClient::TReply reply =
            client.Command(C::GetUserInfo, Encode(TGetUserInfoRequest{userId, false, {}}));
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        TBufferProtocol in(reply.Result.Data());
        return TUserCardsReply::Read(in);
    }
    static TQueryResult Find(TServiceClient& client, const QString& card) {
        TServiceClient::TReply reply =
            client.Call(Link::TQueryRequest{QString(WireNames::Query::FindUserByCard), {Variant(card)}});
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        return reply.Ok ? TQueryResult::Read(reply.Result) : TQueryResult{};
    }
};

TEST_F(UserInfoServiceTest, ADemoUsersCardComesInItsStoredFormWithItsPinOnlyForSupervisors) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    auto op = LogIn(QStringLiteral("operator"));
    const QList<Link::TObjectRecord> objects = engineer->LoadObjects();
    const TUserCardsReply full = Cards(*engineer, 1);
    ASSERT_EQ(full.Cards.size(), 1);
    const TUserCard& card = full.Cards[0];
    EXPECT_EQ(card.Number.ToString(), QStringLiteral("101001"));
    EXPECT_EQ(CheckCardNumber(card.Number.ToString(), 0), card.Number.ToString());
    EXPECT_EQ(card.Code, QStringLiteral("1001"));
    // The user's user group gives the working hours; the whole office is the card's own.
    const TPrivilegeGroup* hours =
        GroupIn(card.Privileges, IdNamed(objects, QStringLiteral("Tööaeg, peamaja")));
    const TPrivilegeGroup* office =
        GroupIn(card.Privileges, IdNamed(objects, QStringLiteral("Kõik uksed, kontor")));
    ASSERT_TRUE(hours && office);
    EXPECT_EQ(*hours, (TPrivilegeGroup{hours->GroupId, true, true, true}));
    EXPECT_EQ(*office, (TPrivilegeGroup{office->GroupId, false, false, true}));

    const TUserCardsReply hidden = Cards(*op, 1);
    ASSERT_EQ(hidden.Cards.size(), 1);
    EXPECT_EQ(hidden.Cards[0].Code, HiddenCardCode);
    TUserCard same = hidden.Cards[0];
    same.Code = card.Code;
    EXPECT_EQ(same, card);

    // The user-group form: the chosen user groups' section, all of it in group and by group.
    const TServiceClient::TReply groups =
        op->Command(C::GetUserInfo, Encode(TGetUserInfoRequest{1, true, {2, 1}}));
    ASSERT_TRUE(groups.Ok) << qPrintable(groups.Message);
    TBufferProtocol in(groups.Result.Data());
    const TPrivilegeSection section = TPrivilegeSection::Read(in);
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(section.Groups.size(), 2);
    for (const TPrivilegeGroup& g : section.Groups)
        EXPECT_TRUE(g.ByGroup && g.InGroup && g.Checked);
}

TEST_F(UserInfoServiceTest, ASavedCardAndItsPrivilegesComeBackAndTheLogNamesTheOperatorNotThePin) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    const QList<Link::TObjectRecord> objects = engineer->LoadObjects();
    const qint32 group = IdNamed(objects, QStringLiteral("Tööaeg, ladu"));
    const qint32 door = IdNamed(objects, QStringLiteral("Serveriruum"));
    TCardChange card = NewCard(QStringLiteral("101009"), QStringLiteral("7319"));
    card.Privileges.Groups = {{group, PrivilegeState::Own}};
    card.Privileges.Overrides = {{door, RowChange::Added, TPrivilegeOverride::Deny}};
    // The existing card keeps its code when "****" comes back.
    TCardChange kept;
    kept.CardId = Variant(Cards(*engineer, 1).Cards[0].Id);
    kept.Change = RowChange::Changed;
    kept.Code = HiddenCardCode;
    kept.Number = Variant(QStringLiteral("101001"));
    kept.Mode = AccessMode::CardAndPin;
    kept.Inception = Variant::Null();
    kept.Expiration = Variant::Null();
    kept.Notes = Variant(QStringLiteral("Valvelaud"));
    TServiceClient::TReply reply =
        engineer->Command(C::SetUserInfo, Encode(TSetUserInfoRequest{1, {card, kept}}));
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);

    const TUserCardsReply back = Cards(*engineer, 1);
    ASSERT_EQ(back.Cards.size(), 2);
    EXPECT_EQ(back.Cards[0].Code, QStringLiteral("1001"));
    EXPECT_EQ(back.Cards[0].Mode, AccessMode::CardAndPin);
    EXPECT_EQ(back.Cards[0].Notes.ToString(), QStringLiteral("Valvelaud"));
    const TUserCard& added = back.Cards[1];
    EXPECT_EQ(added.Number.ToString(), QStringLiteral("101009"));
    EXPECT_EQ(added.Code, QStringLiteral("7319"));
    EXPECT_EQ(added.Mode, AccessMode::CardOnly);
    const TPrivilegeGroup* own = GroupIn(added.Privileges, group);
    ASSERT_TRUE(own);
    EXPECT_EQ(*own, (TPrivilegeGroup{group, false, false, true}));
    ASSERT_EQ(added.Privileges.Overrides.size(), 1);
    EXPECT_EQ(added.Privileges.Overrides[0],
              (TPrivilegeOverride{door, TPrivilegeOverride::Deny, false, false, true}));

    // A refused change leaves nothing of itself: the new card beside a number in use is not there.
    reply = engineer->Command(
        C::SetUserInfo, Encode(TSetUserInfoRequest{
                            1, {NewCard(QStringLiteral("101011")), NewCard(QStringLiteral("101002"))}}));
    EXPECT_FALSE(reply.Ok);
    EXPECT_TRUE(reply.Message.contains(QStringLiteral("UNQ_ACCESS_CARDS_NUMBER")))
        << qPrintable(reply.Message);
    EXPECT_EQ(Find(*engineer, QStringLiteral("101011")).Rows, 0);
    EXPECT_EQ(Cards(*engineer, 1).Cards.size(), 2);

    // The search finds the new card as typed, blanks and leading zeros aside.
    const TQueryResult found = Find(*engineer, QStringLiteral(" 0101 009"));
    ASSERT_EQ(found.Rows, 1);
    EXPECT_EQ(found.Value(0, 0).ToInt64(), 1);
    EXPECT_EQ(Find(*engineer, QStringLiteral("999999")).Rows, 0);

    bool logged = false;
    for (const Link::TFrame& f : engineer->Broadcasts()) {
        if (f.FrameKind != Link::Kind::LogEvent) continue;
        Link::TFrame copy = f;
        const Link::TLogEvent event = Link::TLogEvent::Read(copy.Body);
        EXPECT_FALSE(event.Text.contains(QStringLiteral("7319"))) << qPrintable(event.Text);
        EXPECT_FALSE(event.Text.contains(QStringLiteral("1001 ("))) << qPrintable(event.Text);
        if (event.Text.contains(QStringLiteral("101009")) &&
            event.Text.contains(QStringLiteral("(engineer)")))
            logged = true;
    }
    if (!logged) {
        EXPECT_TRUE(engineer->WaitFor([](Link::TFrame& f) {
            if (f.FrameKind != Link::Kind::LogEvent) return false;
            const Link::TLogEvent event = Link::TLogEvent::Read(f.Body);
            return event.Text.contains(QStringLiteral("101009")) &&
                   event.Text.contains(QStringLiteral("(engineer)")) &&
                   !event.Text.contains(QStringLiteral("7319"));
        }));
    }
}

TEST_F(UserInfoServiceTest, EachNameIsRefusedToTheClassBelowItsRight) {
    auto viewer = LogIn(QStringLiteral("viewer"));
    auto op = LogIn(QStringLiteral("operator"));
    const TServiceClient::TReply get =
        viewer->Command(C::GetUserInfo, Encode(TGetUserInfoRequest{1, false, {}}));
    EXPECT_FALSE(get.Ok);
    EXPECT_TRUE(get.Message.startsWith(QStringLiteral("Puudub õigus"))) << qPrintable(get.Message);
    const TServiceClient::TReply set =
        op->Command(C::SetUserInfo, Encode(TSetUserInfoRequest{1, {NewCard(QStringLiteral("101010"))}}));
    EXPECT_FALSE(set.Ok);
    EXPECT_TRUE(set.Message.startsWith(QStringLiteral("Puudub õigus"))) << qPrintable(set.Message);
    const TServiceClient::TReply find = viewer->Call(
        Link::TQueryRequest{QString(WireNames::Query::FindUserByCard), {Variant(QStringLiteral("101001"))}});
    EXPECT_FALSE(find.Ok);
    EXPECT_TRUE(find.Message.startsWith(QStringLiteral("Puudub õigus"))) << qPrintable(find.Message);
    // Nothing was stored by the refused change.
    EXPECT_EQ(Find(*op, QStringLiteral("101010")).Rows, 0);
}

TEST_F(UserInfoServiceTest, AnUploadTellsTheCardsWhoseDoorDoesNotAnswer) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    TBufferProtocol one;
    TUploadUserCommand{1, false}.Write(one);
    TServiceClient::TReply reply = engineer->Command(C::UploadUser, one.Data());
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    TUploadUserReply uploaded = TUploadUserReply::Read(reply.Result);
    EXPECT_TRUE(uploaded.Loaded);
    EXPECT_FALSE(uploaded.HasText);

    // The server room of the office, among the doors of Mari's card, stops answering.
    Link::TObjectRecord room;
    for (const Link::TObjectRecord& r : engineer->LoadObjects())
        if (r.Name == QStringLiteral("Serveriruum")) room = r;
    room.Enabled = false;
    ASSERT_TRUE(engineer->Store(SysObjectAction::Changed, room).Ok);

    reply = engineer->Command(C::UploadUser, one.Data());
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    uploaded = TUploadUserReply::Read(reply.Result);
    EXPECT_FALSE(uploaded.Loaded);
    ASSERT_TRUE(uploaded.HasText);
    const QString text = uploaded.Text;
    EXPECT_TRUE(text.contains(QStringLiteral("101001")) && text.contains(QStringLiteral("Serveriruum")))
        << qPrintable(text);
    // A user whose cards reach no such door uploads as before.
    TBufferProtocol guest;
    TUploadUserCommand{5, false}.Write(guest);
    reply = engineer->Command(C::UploadUser, guest.Data());
    ASSERT_TRUE(reply.Ok);
    EXPECT_TRUE(TUploadUserReply::Read(reply.Result).Loaded);

    const auto all = [](bool force) {
        TBufferProtocol b;
        TUploadUsersCommand{-1, force, 0}.Write(b);
        return b.Data();
    };
    reply = engineer->Command(C::UploadUsers, all(false));
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    const TUploadUsersReply refused = TUploadUsersReply::Read(reply.Result);
    EXPECT_FALSE(refused.Loaded);
    EXPECT_TRUE(refused.Text.contains(QStringLiteral("Serveriruum")));
    // Asked again with force, the upload goes.
    reply = engineer->Command(C::UploadUsers, all(true));
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    EXPECT_TRUE(TUploadUsersReply::Read(reply.Result).Loaded);
    EXPECT_TRUE(reply.Result.AtEnd());
}

TEST_F(UserInfoServiceTest, TheInGroupFlagsFollowTheMembershipAtTheTimeOfTheRequest) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    auto viewer = LogIn(QStringLiteral("viewer"));
    auto op = LogIn(QStringLiteral("operator"));
    const qint32 hours = IdNamed(engineer->LoadObjects(), QStringLiteral("Tööaeg, kontor"));
    // A guest, in the guests' group only, is given nothing by it.
    ASSERT_EQ(Cards(*engineer, 5).Cards.size(), 1);
    EXPECT_FALSE(GroupIn(Cards(*engineer, 5).Cards[0].Privileges, hours));

    const auto membership = [](quint8 code) {
        TBufferProtocol b;
        b.WriteInt(1);
        b.WriteByte(code);
        b.WriteVariant(Variant(5));
        b.WriteVariant(Variant(1));
        return b.Data();
    };
    const QString table = WireNames::Table::UserGroupMembers;
    TServiceClient::TReply reply =
        engineer->Call(Link::TApplyTableRequest{table, membership(TClientMemTable::Added)});
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    // The reply outlives the pointer into it.
    const auto after = Cards(*engineer, 5);
    const TPrivilegeGroup* given = GroupIn(after.Cards[0].Privileges, hours);
    ASSERT_TRUE(given);
    EXPECT_EQ(*given, (TPrivilegeGroup{hours, true, true, true}));
    QStringList columns;
    const TQueryResult members = op->LoadTable(table, {}, columns);
    EXPECT_EQ(columns, (QStringList{QStringLiteral("USER_ID"), QStringLiteral("USER_GROUP_ID")}));
    EXPECT_EQ(members.Rows, 7);
    // The user's own column keeps the first of its user groups, for the lists that show one.
    const auto firstGroup = [&] {
        QStringList userColumns;
        const TQueryResult users = op->LoadTable(WireNames::Table::Users, {}, userColumns);
        for (int r = 0; r < users.Rows; ++r)
            if (users.Value(r, int(userColumns.indexOf(QStringLiteral("ID")))).ToInt64() == 5)
                return users.Value(r, int(userColumns.indexOf(QStringLiteral("USER_GROUP_ID"))));
        return Variant(QStringLiteral("<no user>"));
    };
    EXPECT_EQ(firstGroup().ToInt64(), 1);

    reply = engineer->Call(Link::TApplyTableRequest{table, membership(TClientMemTable::Removed)});
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    EXPECT_FALSE(GroupIn(Cards(*engineer, 5).Cards[0].Privileges, hours));
    EXPECT_EQ(firstGroup().ToInt64(), 2);

    // Reading is for operators, changing for the classes that change cards.
    reply = viewer->Call(Link::TLoadTableRequest{table, {}});
    EXPECT_FALSE(reply.Ok);
    EXPECT_TRUE(reply.Message.startsWith(QStringLiteral("Puudub õigus"))) << qPrintable(reply.Message);
    reply = op->Call(Link::TApplyTableRequest{table, membership(TClientMemTable::Added)});
    EXPECT_FALSE(reply.Ok);
    EXPECT_TRUE(reply.Message.startsWith(QStringLiteral("Puudub õigus"))) << qPrintable(reply.Message);

    // One batch past the cap is refused whole.
    TBufferProtocol many;
    many.WriteInt(TServerTables::MaxMembershipChanges + 1);
    for (int i = 0; i <= TServerTables::MaxMembershipChanges; ++i) {
        many.WriteByte(TClientMemTable::Added);
        many.WriteVariant(Variant(5));
        many.WriteVariant(Variant(1));
    }
    reply = engineer->Call(Link::TApplyTableRequest{table, many.Data()});
    EXPECT_FALSE(reply.Ok);
    EXPECT_TRUE(reply.Message.contains(QStringLiteral("Liiga palju"))) << qPrintable(reply.Message);
    EXPECT_EQ(op->LoadTable(table, {}, columns).Rows, 6);
}

// --- the service's code on a demo site of its own, for the limits ------------------------------

class UserInfoLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_store = std::make_unique<TSiteStore>(m_dir.filePath(QStringLiteral("site.db")));
        FillDemoSite(*m_store);
        m_records = m_store->LoadObjects();
        m_objects.Load(m_records);
        m_service = std::make_unique<TUserInfoService>(*m_store, m_objects);
        m_channel = IdNamed(m_records, QStringLiteral("Kontor"));
        m_master = IdNamed(m_records, QStringLiteral("Kontori kontroller"));
    }

    qint32 Put(TCustomSysObject& object, const QString& name) {
        Link::TObjectRecord r;
        r.ObjectType = object.ClassObjectType();
        r.TypeName = object.ObjectTypeName();
        r.ComponentId = SoyalComponentId;
        r.Id = m_nextId++;
        r.Name = name;
        r.Enabled = true;
        TBufferProtocol params;
        object.WriteParams(params);
        r.Params = params.Data();
        m_objects.Put(r, TSiteObjects::Decode(r));
        return r.Id;
    }
    QList<qint32> Groups(int count) {
        QList<qint32> ids;
        for (int i = 0; i < count; ++i) {
            TCustomGroup g;
            g.SetChannelId(m_channel);
            g.SetIndex(quint8(10 + i));
            ids.append(Put(g, QStringLiteral("Lisagrupp %1").arg(i)));
        }
        return ids;
    }
    QList<qint32> Doors(int count, bool lift) {
        QList<qint32> ids;
        for (int i = 0; i < count; ++i) {
            TTypedNode n;
            n.SetChannelId(m_channel);
            n.SetNodeType(QStringLiteral("AR721H"));
            n.SetIndex(quint8(2 + i));
            n.SetMasterId(Variant(m_master));
            TParams721 p;
            Read721Params(*n.Properties(), p);
            p.SetLiftControl(lift);
            Write721Params(*n.Properties(), p);
            ids.append(Put(n, QStringLiteral("Lisauks %1").arg(i)));
        }
        return ids;
    }
    // The refusal's text, or empty when the change was taken.
    QString Refusal(const TSetUserInfoRequest& request) {
        TBufferProtocol in(Encode(request));
        try {
            m_service->Set(in, 0, [](qint32, const QString&) {});
        } catch (const EVeskoraReplyError& e) {
            return e.Message();
        }
        return {};
    }
    qint64 CardCount() {
        QSqlQuery q = m_store->Exec(QStringLiteral("SELECT COUNT(*) FROM cards"));
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TSiteStore> m_store;
    QList<Link::TObjectRecord> m_records;
    TSiteObjects m_objects;
    std::unique_ptr<TUserInfoService> m_service;
    qint32 m_channel = 0;
    qint32 m_master = 0;
    qint32 m_nextId = 10000;
};

TEST_F(UserInfoLimitsTest, ALimitBrokenRefusesTheWholeChangeWithTheConstraintName) {
    const QList<qint32> groups = Groups(13);
    // The user groups' groups count with the card's own.
    TCardChange member = NewCard(QStringLiteral("101050"));
    for (int i = 0; i < 12; ++i)
        member.Privileges.Groups.append({groups[i], PrivilegeState::Own});
    EXPECT_TRUE(Refusal({1, {member}}).contains(QLatin1String("EX_SOYAL_3")));
    const QList<qint32> doors = Doors(9, false);
    const QList<qint32> lifts = Doors(9, true);
    // A new card is given the channel's default group, which counts with its own.
    const auto withGroups = [&](int count) {
        TCardChange c = NewCard(QStringLiteral("101050"));
        for (int i = 0; i < count - 1; ++i)
            c.Privileges.Groups.append({groups[i], PrivilegeState::Own});
        return c;
    };
    const auto withDoors = [&](const QList<qint32>& ids, int count, quint8 mode) {
        TCardChange c = NewCard(QStringLiteral("101050"));
        for (int i = 0; i < count; ++i)
            c.Privileges.Overrides.append({ids[i], RowChange::Added, mode});
        return c;
    };
    const struct {
        const char* Case;
        TCardChange Card;
        const char* Constraint; // what the refusal names; none: taken
    } cases[] = {
        {"12 groups on one channel", withGroups(12), nullptr},
        {"13 groups on one channel", withGroups(13), "EX_SOYAL_3"},
        {"8 own doors on one channel", withDoors(doors, 8, TPrivilegeOverride::Deny), nullptr},
        {"9 own doors on one channel", withDoors(doors, 9, TPrivilegeOverride::Deny), "EX_SOYAL_4"},
        {"9 denied lift doors count as own doors only", withDoors(lifts, 9, TPrivilegeOverride::Deny),
         "EX_SOYAL_4"},
        {"8 lift doors", withDoors(lifts, 8, TPrivilegeOverride::Allow), nullptr},
        {"a number that is no card", NewCard(QStringLiteral("12x")), "CHK_ACCESS_CARDS_NUMBER"},
        {"a site above 65535", NewCard(QStringLiteral("7000000001")), "CHK_ACCESS_CARDS_NUMBER"},
        {"another user's number", NewCard(QStringLiteral("101002")), "UNQ_ACCESS_CARDS_NUMBER"},
        {"a code of five digits", NewCard(QStringLiteral("101050"), QStringLiteral("12345")),
         "neljakohaline"},
        {"a code with a sign", NewCard(QStringLiteral("101050"), QStringLiteral("+123")), "neljakohaline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const qint64 before = CardCount();
        // A guest: no user group gives the card anything. Beside a card that would be taken: a
        // refusal takes neither.
        const QString refusal = Refusal({5, {NewCard(QStringLiteral("101060")), c.Card}});
        if (!c.Constraint) {
            EXPECT_TRUE(refusal.isEmpty()) << qPrintable(refusal);
            EXPECT_EQ(CardCount(), before + 2);
            m_store->Exec(QStringLiteral("DELETE FROM cards WHERE card_number IN ('101050', '101060')"));
            continue;
        }
        EXPECT_TRUE(refusal.contains(QLatin1String(c.Constraint))) << qPrintable(refusal);
        EXPECT_EQ(CardCount(), before);
    }
}

TEST_F(UserInfoLimitsTest, TheCardIndexIsTheLowestFreeOneUpTo15000) {
    m_store->Exec(QStringLiteral("DELETE FROM cards WHERE pos = 3"));
    ASSERT_TRUE(Refusal({1, {NewCard(QStringLiteral("101070"))}}).isEmpty());
    QSqlQuery q = m_store->Exec(QStringLiteral("SELECT pos FROM cards WHERE card_number = '101070'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
    q.finish();
    m_store->Exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 15000)"
                       " INSERT INTO cards (user_id, card_number, pos) SELECT 2, 'x' || i, i FROM n"
                       " WHERE i NOT IN (SELECT pos FROM cards)"));
    const QString refusal = Refusal({1, {NewCard(QStringLiteral("101071"))}});
    EXPECT_TRUE(refusal.contains(QLatin1String("EX_SOYAL_5"))) << qPrintable(refusal);
}

TEST_F(UserInfoLimitsTest, RemovingAndRegroupingAreStoredAsTheStatesSay) {
    const qint32 hours = IdNamed(m_records, QStringLiteral("Tööaeg, peamaja"));
    const qint32 office = IdNamed(m_records, QStringLiteral("Kõik uksed, kontor"));
    TCardChange change;
    change.CardId = Variant(1);
    change.Change = RowChange::Unchanged;
    // Given by the user group, now refused by the card; the card's own office follows the groups.
    change.Privileges.Groups = {{hours, PrivilegeState::Removed}, {office, PrivilegeState::NowByGroup}};
    ASSERT_TRUE(Refusal({1, {change}}).isEmpty());
    TBufferProtocol request(Encode(TGetUserInfoRequest{1, false, {}}));
    TBufferProtocol reply(m_service->Get(request, true));
    const TUserCardsReply cards = TUserCardsReply::Read(reply);
    ASSERT_EQ(cards.Cards.size(), 1);
    const TPrivilegeSection& s = cards.Cards[0].Privileges;
    ASSERT_TRUE(GroupIn(s, hours) && GroupIn(s, office));
    EXPECT_EQ(*GroupIn(s, hours), (TPrivilegeGroup{hours, false, true, false}));
    // Following user groups that do not give it: not checked.
    EXPECT_EQ(*GroupIn(s, office), (TPrivilegeGroup{office, true, false, false}));

    TCardChange removed;
    removed.CardId = Variant(1);
    removed.Change = RowChange::Removed;
    ASSERT_TRUE(Refusal({1, {removed}}).isEmpty());
    QSqlQuery left = m_store->Exec(QStringLiteral("SELECT COUNT(*) FROM card_groups WHERE card_id = 1"));
    ASSERT_TRUE(left.next());
    EXPECT_EQ(left.value(0).toInt(), 0);
    // A card of another user is not this user's to remove.
    removed.CardId = Variant(2);
    EXPECT_FALSE(Refusal({1, {removed}}).isEmpty());
}

// A new card's frame shows the default groups checked and writes only what the operator changed
// from there: the card must get them unless the change takes one away.
TEST_F(UserInfoLimitsTest, ANewCardHoldsTheDefaultGroupsItWasNotRefused) {
    const qint32 office = IdNamed(m_records, QStringLiteral("Kõik uksed, kontor"));
    const qint32 house = IdNamed(m_records, QStringLiteral("Kõik uksed, peamaja"));
    TCardChange card = NewCard(QStringLiteral("101080"));
    card.Privileges.Groups = {{house, PrivilegeState::Removed}};
    ASSERT_TRUE(Refusal({5, {card}}).isEmpty());
    TBufferProtocol request(Encode(TGetUserInfoRequest{5, false, {}}));
    TBufferProtocol reply(m_service->Get(request, true));
    const TUserCardsReply cards = TUserCardsReply::Read(reply);
    const TUserCard* stored = nullptr;
    for (const TUserCard& c : cards.Cards)
        if (c.Number.ToString() == QLatin1String("101080")) stored = &c;
    ASSERT_NE(stored, nullptr);
    const TPrivilegeGroup* kept = GroupIn(stored->Privileges, office);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->Checked);
    EXPECT_FALSE(kept->ByGroup);
    const TPrivilegeGroup* refused = GroupIn(stored->Privileges, house);
    EXPECT_TRUE(!refused || !refused->Checked);
}

} // namespace
