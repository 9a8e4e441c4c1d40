/*
 * Checks how a user's cards and their door privileges are read, stored, searched and uploaded. One
 * group of tests logs clients of different rights in to a running service and looks at the wire
 * replies, the refusals and the log broadcasts. The other fills a fresh database in a temporary
 * directory and calls the service object directly, which makes it cheap to build sites that stand
 * exactly at a limit. Both encode request records into buffers and decode the replies from
 * buffers. In the direct tests a thrown refusal is turned into text, so an empty text means the
 * change was taken, and row counts before and after show that a refused change left nothing
 * behind.
 */
#include "service/UserInfoService.h"
#include "DemoSiteTest.h"
#include "ServiceClient.h"
#include "core/ClientMemTable.h"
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

#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

namespace C = WireNames::Command;

// Works for any record with a Write(TBufferProtocol&) method; the bytes can go into a command as
// its parameters or into a new buffer that a Read starts on.
template <typename T> QByteArray Encode(const T& value) {
    TBufferProtocol out;
    value.Write(out);
    return out.Data();
}

// ADD_FAILURE marks the test failed without stopping it, so after a missing name the caller goes
// on with id 0 and later checks may fail as a consequence. Look at the "no object" line first.
qint32 IdNamed(const QList<Link::TObjectRecord>& records, const QString& name) {
    for (const Link::TObjectRecord& r : records)
        if (r.Name == name) return r.Id;
    ADD_FAILURE() << "no object " << qPrintable(name);
    return 0;
}

// The result points into the section passed in, so it is valid only as long as that section. Keep
// the reply in a named variable when the pointer is used after the statement; null means the
// section has no row for the group, which is different from a row that is not checked.
const TPrivilegeGroup* GroupIn(const TPrivilegeSection& s, qint32 id) {
    for (const TPrivilegeGroup& g : s.Groups)
        if (g.GroupId == id) return &g;
    return nullptr;
}

// A card the store has not seen yet: the null CardId goes with RowChange::Added, and the id is
// given when it is stored. The default PIN is four plain digits, so a test that varies only the
// number or the privileges is not refused for its code.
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
    // Asks for the cards form (the false) with no user group ids. The EXPECT does not return, so a
    // refused request is still decoded; read the printed message before trusting a later failure.
    static TUserCardsReply Cards(TServiceClient& client, qint64 userId) {
        const TServiceClient::TReply reply =
            client.Command(C::GetUserInfo, Encode(TGetUserInfoRequest{userId, false, {}}));
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        // The reply is const and Read moves through its buffer, so the bytes go into a buffer of
        // their own.
        TBufferProtocol in(reply.Result.Data());
        return TUserCardsReply::Read(in);
    }
    // A refused query is reported and then comes back as a default result instead of decoding a
    // result that was not sent. The card text is passed on just as the test typed it, blanks and
    // zeros included.
    static TQueryResult Find(TServiceClient& client, const QString& card) {
        TServiceClient::TReply reply =
            client.Call(Link::TQueryRequest{QString(WireNames::Query::FindUserByCard), {Variant(card)}});
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        return reply.Ok ? TQueryResult::Read(reply.Result) : TQueryResult{};
    }
};

// Reads the same user's cards as two users of different rights and compares whole records, so a
// field that leaks or goes missing for the operator shows up even if no line names it.
TEST_F(UserInfoServiceTest, ADemoUsersCardComesInItsStoredFormWithItsPinOnlyForSupervisors) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    auto op = LogIn(QStringLiteral("operator"));
    const QList<Link::TObjectRecord> objects = engineer->LoadObjects();
    const TUserCardsReply full = Cards(*engineer, 1);
    ASSERT_EQ(full.Cards.size(), 1);
    const TUserCard& card = full.Cards[0];
    EXPECT_EQ(card.Number.ToString(), QStringLiteral("101001"));
    // CheckCardNumber gives back the form a number is stored in. Getting the same text back shows
    // that the reply already carries that form.
    EXPECT_EQ(CheckCardNumber(card.Number.ToString(), 0), card.Number.ToString());
    EXPECT_EQ(card.Code, QStringLiteral("1001"));
    // The user's user group gives the working hours; the whole office is the card's own.
    const TPrivilegeGroup* hours =
        GroupIn(card.Privileges, IdNamed(objects, QStringLiteral("Tööaeg, peamaja")));
    const TPrivilegeGroup* office =
        GroupIn(card.Privileges, IdNamed(objects, QStringLiteral("Kõik uksed, kontor")));
    ASSERT_TRUE(hours && office);
    // The flags after the id are ByGroup, InGroup and Checked. A group that comes from the user
    // group has all three set; one the card holds by itself is only checked.
    EXPECT_EQ(*hours, (TPrivilegeGroup{hours->GroupId, true, true, true}));
    EXPECT_EQ(*office, (TPrivilegeGroup{office->GroupId, false, false, true}));

    const TUserCardsReply hidden = Cards(*op, 1);
    ASSERT_EQ(hidden.Cards.size(), 1);
    EXPECT_EQ(hidden.Cards[0].Code, HiddenCardCode);
    // With the real PIN put back into a copy, the two records must be equal, which proves that the
    // PIN is the only thing withheld from the operator.
    TUserCard same = hidden.Cards[0];
    same.Code = card.Code;
    EXPECT_EQ(same, card);

    // The user-group form: the chosen user groups' section, all of it in group and by group.
    const TServiceClient::TReply groups =
        op->Command(C::GetUserInfo, Encode(TGetUserInfoRequest{1, true, {2, 1}}));
    ASSERT_TRUE(groups.Ok) << qPrintable(groups.Message);
    TBufferProtocol in(groups.Result.Data());
    // This form answers with a bare privilege section and no card list around it; AtEnd confirms
    // that nothing follows.
    const TPrivilegeSection section = TPrivilegeSection::Read(in);
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(section.Groups.size(), 2);
    for (const TPrivilegeGroup& g : section.Groups)
        EXPECT_TRUE(g.ByGroup && g.InGroup && g.Checked);
}

// Sends an added card and a changed one in a single request, then reads them back, then sends a
// request that must fail as a whole, and last goes through the log texts.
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
    // The id is asked from the service rather than assumed, because a changed row is matched to
    // its stored card by CardId.
    kept.CardId = Variant(Cards(*engineer, 1).Cards[0].Id);
    kept.Change = RowChange::Changed;
    kept.Code = HiddenCardCode;
    kept.Number = Variant(QStringLiteral("101001"));
    kept.Mode = AccessMode::CardAndPin;
    kept.Inception = Variant::Null();
    kept.Expiration = Variant::Null();
    kept.Notes = Variant(QStringLiteral("Valvelaud"));
    // Both rows travel in one request. The new card is listed first here, yet the reply read back
    // below has the existing card first.
    TServiceClient::TReply reply =
        engineer->Command(C::SetUserInfo, Encode(TSetUserInfoRequest{1, {card, kept}}));
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);

    const TUserCardsReply back = Cards(*engineer, 1);
    ASSERT_EQ(back.Cards.size(), 2);
    EXPECT_EQ(back.Cards[0].Code, QStringLiteral("1001"));
    EXPECT_EQ(back.Cards[0].Mode, AccessMode::CardAndPin);
    EXPECT_EQ(back.Cards[0].Notes.ToString(), QStringLiteral("Valvelaud"));
    // A reference into back, as is the pointer taken from it below; back must therefore stay alive
    // until the last check on them.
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

    // The log event is a broadcast and may come before or after the reply to the command. Those
    // already received are searched first, and only if the right one is not among them does the
    // test wait for more.
    bool logged = false;
    for (const Link::TFrame& f : engineer->Broadcasts()) {
        if (f.FrameKind != Link::Kind::LogEvent) continue;
        // Reading an event moves through the frame's body, so it is done on a copy and the
        // client's list stays as received.
        Link::TFrame copy = f;
        const Link::TLogEvent event = Link::TLogEvent::Read(copy.Body);
        // 7319 is the new card's PIN. It is looked for in each event received, not only in the one
        // about this card.
        EXPECT_FALSE(event.Text.contains(QStringLiteral("7319"))) << qPrintable(event.Text);
        EXPECT_FALSE(event.Text.contains(QStringLiteral("1001 ("))) << qPrintable(event.Text);
        if (event.Text.contains(QStringLiteral("101009")) &&
            event.Text.contains(QStringLiteral("(engineer)")))
            logged = true;
    }
    if (!logged) {
        // The wait ends only on an event that names the card and the operator and does not show
        // the PIN, so an event with the PIN in it cannot satisfy it.
        EXPECT_TRUE(engineer->WaitFor([](Link::TFrame& f) {
            if (f.FrameKind != Link::Kind::LogEvent) return false;
            const Link::TLogEvent event = Link::TLogEvent::Read(f.Body);
            return event.Text.contains(QStringLiteral("101009")) &&
                   event.Text.contains(QStringLiteral("(engineer)")) &&
                   !event.Text.contains(QStringLiteral("7319"));
        }));
    }
}

// The operator may read and search cards but not change them, while the viewer may do none of
// these. Each refusal is told by its leading text, so a failure for another reason does not pass
// as a lack of rights.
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

// Uploads the same user before and after one door is disabled. The command itself succeeds both
// times; what changes is the Loaded flag and the text inside the reply.
TEST_F(UserInfoServiceTest, AnUploadTellsTheCardsWhoseDoorDoesNotAnswer) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    // The encoded command is kept and sent twice, so the difference between the two answers can
    // come only from the door.
    TBufferProtocol one;
    TUploadUserCommand{1, false}.Write(one);
    TServiceClient::TReply reply = engineer->Command(C::UploadUser, one.Data());
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    TUploadUserReply uploaded = TUploadUserReply::Read(reply.Result);
    EXPECT_TRUE(uploaded.Loaded);
    EXPECT_FALSE(uploaded.HasText);

    // The server room of the office, among the doors of Mari's card, stops answering.
    Link::TObjectRecord room;
    // The record is copied out whole and only Enabled is altered, so that storing it as Changed
    // leaves the door's name and parameters as they were.
    for (const Link::TObjectRecord& r : engineer->LoadObjects())
        if (r.Name == QStringLiteral("Serveriruum")) room = r;
    room.Enabled = false;
    ASSERT_TRUE(engineer->Store(SysObjectAction::Changed, room).Ok);

    reply = engineer->Command(C::UploadUser, one.Data());
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    uploaded = TUploadUserReply::Read(reply.Result);
    // Ok stays true although nothing was loaded: a door that does not answer is a result to show
    // to the operator, not an error. Code that looks at Ok alone would miss it.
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

    // The two requests differ in the force flag only.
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
    // Read straight from the reply's own buffer, because the next line asks that same buffer
    // whether the whole reply was used up.
    EXPECT_TRUE(TUploadUsersReply::Read(reply.Result).Loaded);
    EXPECT_TRUE(reply.Result.AtEnd());
}

// Adds user 5 to user group 1 and takes it out again, reading the card after each step. The card
// itself is never changed, so its flags must be worked out from the memberships when the request
// is answered.
TEST_F(UserInfoServiceTest, TheInGroupFlagsFollowTheMembershipAtTheTimeOfTheRequest) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    auto viewer = LogIn(QStringLiteral("viewer"));
    auto op = LogIn(QStringLiteral("operator"));
    const qint32 hours = IdNamed(engineer->LoadObjects(), QStringLiteral("Tööaeg, kontor"));
    // A guest, in the guests' group only, is given nothing by it.
    ASSERT_EQ(Cards(*engineer, 5).Cards.size(), 1);
    EXPECT_FALSE(GroupIn(Cards(*engineer, 5).Cards[0].Privileges, hours));

    // The layout of a table batch: the number of rows, then for each row its change code and its
    // values in column order, here USER_ID 5 and USER_GROUP_ID 1.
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
    // Seven rows including the one just added; after the removal below the table is back at six.
    EXPECT_EQ(members.Rows, 7);
    // The user's own column keeps the first of its user groups, for the lists that show one.
    const auto firstGroup = [&] {
        // Columns are looked up by name, so the check does not depend on their order in the users
        // table.
        QStringList userColumns;
        const TQueryResult users = op->LoadTable(WireNames::Table::Users, {}, userColumns);
        for (int r = 0; r < users.Rows; ++r)
            if (users.Value(r, int(userColumns.indexOf(QStringLiteral("ID")))).ToInt64() == 5)
                return users.Value(r, int(userColumns.indexOf(QStringLiteral("USER_GROUP_ID"))));
        return Variant(QStringLiteral("<no user>"));
    };
    // The user was in group 2 before it joined group 1, yet the column now shows 1, so the time of
    // joining does not decide which group is first. Once that membership is removed it shows 2
    // again.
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
    // The loop runs from 0 up to and including the cap, which makes one row more than the cap and
    // agrees with the count written here. With a wrong count the batch could be refused for its
    // form instead of its size.
    many.WriteInt(TServerTables::MaxMembershipChanges + 1);
    for (int i = 0; i <= TServerTables::MaxMembershipChanges; ++i) {
        many.WriteByte(TClientMemTable::Added);
        many.WriteVariant(Variant(5));
        many.WriteVariant(Variant(1));
    }
    reply = engineer->Call(Link::TApplyTableRequest{table, many.Data()});
    EXPECT_FALSE(reply.Ok);
    EXPECT_TRUE(reply.Message.contains(QStringLiteral("Liiga palju"))) << qPrintable(reply.Message);
    // Still the six rows left by the removal: no part of the oversized batch was stored.
    EXPECT_EQ(op->LoadTable(table, {}, columns).Rows, 6);
}

// --- the service's code on a demo site of its own, for the limits ------------------------------

class UserInfoLimitsTest : public ::testing::Test {
protected:
    // The order matters: the store must be filled before its objects are loaded, and the objects
    // loaded before names can be looked up. The service is built on the same m_objects that Put
    // adds to later, so a test can add groups and doors after this and have them count.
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

    // Adds the object to m_objects only; nothing is written to the database's objects. The
    // parameters are encoded and decoded again, so the service works with an object made from a
    // record, as it does with those loaded from the store, and not with the caller's local one.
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
    // Gives the groups consecutive indexes from 10 on one channel, so Groups(13) uses 10 to 22. A
    // second call in the same test would repeat those indexes and names under new ids.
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
    // Doors of one channel under one master, with indexes from 2 up: nine of them use 2 to 10.
    // Calling it for plain doors and again for lifts repeats the indexes and names, so only the
    // returned ids tell the two sets apart.
    QList<qint32> Doors(int count, bool lift) {
        QList<qint32> ids;
        for (int i = 0; i < count; ++i) {
            TTypedNode n;
            n.SetChannelId(m_channel);
            n.SetNodeType(QStringLiteral("AR721H"));
            n.SetIndex(quint8(2 + i));
            n.SetMasterId(Variant(m_master));
            // The parameters are read first and written back whole, so the lift flag is the only
            // one that differs from the node's defaults.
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
        // Goes through the encoded form, so the service decodes the request just as it would one
        // from a client. The callback that Set is given does nothing here. Only a reply error
        // counts as a refusal; another exception leaves the helper and fails the test.
        TBufferProtocol in(Encode(request));
        try {
            m_service->Set(in, 0, [](qint32, const QString&) {});
        } catch (const EVeskoraReplyError& e) {
            return e.Message();
        }
        return {};
    }
    // The -1 for a query without a row cannot be mistaken for a real count.
    qint64 CardCount() {
        QSqlQuery q = m_store->Exec(QStringLiteral("SELECT COUNT(*) FROM cards"));
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    // Members are destroyed in reverse order: the service goes before the objects and the store it
    // works on, and the store goes before the directory that holds its file. Keep the directory
    // first and the service after the other two.
    QTemporaryDir m_dir;
    std::unique_ptr<TSiteStore> m_store;
    QList<Link::TObjectRecord> m_records;
    TSiteObjects m_objects;
    std::unique_ptr<TUserInfoService> m_service;
    qint32 m_channel = 0;
    qint32 m_master = 0;
    // Ids for objects made by Put. They must stay clear of the demo site's own ids, since
    // privileges refer to groups and doors by id alone.
    qint32 m_nextId = 10000;
};

// Runs each limit from both sides, at the highest value taken and one above it, so that a limit
// moved by one in either direction is noticed.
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
    // Takes the first count ids of the list and gives them all the same mode; count must not
    // exceed the list's length, which is nine for both lists here.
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
            // Both cards were stored. They are deleted again because the next case uses the same
            // two numbers and would otherwise be refused as duplicates.
            EXPECT_EQ(CardCount(), before + 2);
            m_store->Exec(QStringLiteral("DELETE FROM cards WHERE card_number IN ('101050', '101060')"));
            continue;
        }
        EXPECT_TRUE(refusal.contains(QLatin1String(c.Constraint))) << qPrintable(refusal);
        EXPECT_EQ(CardCount(), before);
    }
}

TEST_F(UserInfoLimitsTest, TheCardIndexIsTheLowestFreeOneUpTo15000) {
    // Makes a gap below the highest index in use, so a card placed after the last one would be
    // told apart from a card placed in the lowest free place.
    m_store->Exec(QStringLiteral("DELETE FROM cards WHERE pos = 3"));
    ASSERT_TRUE(Refusal({1, {NewCard(QStringLiteral("101070"))}}).isEmpty());
    QSqlQuery q = m_store->Exec(QStringLiteral("SELECT pos FROM cards WHERE card_number = '101070'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
    // Ends the open read before the same database is written to.
    q.finish();
    // Counts from 1 to 15000 and adds a card for each index not yet in use, which leaves none
    // free. The numbers 'x1', 'x2' and so on cannot clash with the digits of a real card. They go
    // straight into the table, since the service would refuse them as numbers.
    m_store->Exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 15000)"
                       " INSERT INTO cards (user_id, card_number, pos) SELECT 2, 'x' || i, i FROM n"
                       " WHERE i NOT IN (SELECT pos FROM cards)"));
    // 101071 is a good and unused number, so the full index range is what refuses it.
    const QString refusal = Refusal({1, {NewCard(QStringLiteral("101071"))}});
    EXPECT_TRUE(refusal.contains(QLatin1String("EX_SOYAL_5"))) << qPrintable(refusal);
}

TEST_F(UserInfoLimitsTest, RemovingAndRegroupingAreStoredAsTheStatesSay) {
    const qint32 hours = IdNamed(m_records, QStringLiteral("Tööaeg, peamaja"));
    const qint32 office = IdNamed(m_records, QStringLiteral("Kõik uksed, kontor"));
    // The card row itself is Unchanged and has no number, code or dates filled in, yet its
    // privilege changes must still be stored: regrouping a card does not need an edit of the card.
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
    // InGroup still tells that the user group gives it, while ByGroup is false because the card
    // has a word of its own on this group, and that word wins.
    EXPECT_EQ(*GroupIn(s, hours), (TPrivilegeGroup{hours, false, true, false}));
    // Following user groups that do not give it: not checked.
    EXPECT_EQ(*GroupIn(s, office), (TPrivilegeGroup{office, true, false, false}));

    TCardChange removed;
    removed.CardId = Variant(1);
    removed.Change = RowChange::Removed;
    ASSERT_TRUE(Refusal({1, {removed}}).isEmpty());
    // The card's rows in card_groups must go with it; otherwise they would stay behind for a card
    // id that no longer exists.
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
    // Both are default groups of a new card. The change mentions only the second, so the first
    // shows what happens to a default that is passed over in silence.
    const qint32 office = IdNamed(m_records, QStringLiteral("Kõik uksed, kontor"));
    const qint32 house = IdNamed(m_records, QStringLiteral("Kõik uksed, peamaja"));
    TCardChange card = NewCard(QStringLiteral("101080"));
    card.Privileges.Groups = {{house, PrivilegeState::Removed}};
    ASSERT_TRUE(Refusal({5, {card}}).isEmpty());
    TBufferProtocol request(Encode(TGetUserInfoRequest{5, false, {}}));
    TBufferProtocol reply(m_service->Get(request, true));
    const TUserCardsReply cards = TUserCardsReply::Read(reply);
    const TUserCard* stored = nullptr;
    // The user may hold other cards, so the new one is found by its number and not by its place in
    // the list. The pointer goes into cards, which lives to the end of the test.
    for (const TUserCard& c : cards.Cards)
        if (c.Number.ToString() == QLatin1String("101080")) stored = &c;
    ASSERT_NE(stored, nullptr);
    const TPrivilegeGroup* kept = GroupIn(stored->Privileges, office);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->Checked);
    // Checked without ByGroup: the default was stored as the card's own group and does not depend
    // on the user's user groups.
    EXPECT_FALSE(kept->ByGroup);
    const TPrivilegeGroup* refused = GroupIn(stored->Privileges, house);
    // A refused default may be absent from the section or present and not checked. Either way the
    // card does not hold it.
    EXPECT_TRUE(!refused || !refused->Checked);
}

} // namespace

// --- what a card may hold ---------------------------------------------------------------------

namespace {

// One added row of the user group membership table: USER_ID, USER_GROUP_ID.
QString JoinRefusal(TSiteStore& store, const TSiteObjects& objects, qint64 user, qint64 userGroup) {
    // The buffer is written and then read by Apply itself, so it must be rewound; without that,
    // Apply would start at the end of the batch. Answers as Refusal does: the error's text, or
    // empty when the row was taken.
    TBufferProtocol batch;
    batch.WriteInt(1);
    batch.WriteByte(TClientMemTable::Added);
    batch.WriteVariant(Variant(user));
    batch.WriteVariant(Variant(userGroup));
    batch.Rewind();
    try {
        TServerTables(store, objects).Apply(QString(WireNames::Table::UserGroupMembers), batch);
    } catch (const EVeskoraReplyError& e) {
        return e.Message();
    }
    return {};
}

} // namespace

// Sets a card exactly at 12 groups and then tries to bring in a 13th without touching the card:
// first by giving the group to a user group its user is in, then by putting the user into a user
// group that has it.
TEST_F(UserInfoLimitsTest, TheGroupLimitHoldsHoweverTheCardGetsItsGroups) {
    const QList<qint32> groups = Groups(13);
    // A guest's card at the limit: the channel's default group and 11 of its own.
    TCardChange card = NewCard(QStringLiteral("101050"));
    // 11 groups listed here and the default one make 12, which must still be taken, or the rest of
    // the test would start from no card at all.
    for (int i = 0; i < 11; ++i)
        card.Privileges.Groups.append({groups[i], PrivilegeState::Own});
    ASSERT_EQ(Refusal({5, {card}}), QString());
    // User group 50 starts with no groups and 51 gets one that the card does not have. These rows
    // are written directly, so that the steps below are the first to meet the limit.
    m_store->Exec(QStringLiteral("INSERT INTO user_groups (id, name) VALUES (50, 'Tühi'), (51, 'Täis')"));
    m_store->Exec(QStringLiteral("INSERT INTO user_group_groups (user_group_id, group_id) VALUES (51, ?)"),
                  {groups[12]});
    m_store->Exec(QStringLiteral("INSERT INTO user_group_members (user_id, user_group_id) VALUES (5, 50)"));
    const auto memberships = [&] {
        QSqlQuery q =
            m_store->Exec(QStringLiteral("SELECT COUNT(*) FROM user_group_members WHERE user_id = 5"));
        return q.next() ? q.value(0).toInt() : -1;
    };

    // Through the user group's 13th group, given to a user group the card's user is in.
    TCardChange thirteenth;
    thirteenth.CardId = Variant::Null();
    thirteenth.Change = RowChange::Added;
    thirteenth.Number = Variant::Null();
    thirteenth.Privileges.Groups = {{groups[12], PrivilegeState::Own}};
    const QString byGroup = Refusal({50, {thirteenth}});
    EXPECT_TRUE(byGroup.contains(QLatin1String("EX_SOYAL_3"))) << qPrintable(byGroup);
    QSqlQuery given =
        m_store->Exec(QStringLiteral("SELECT COUNT(*) FROM user_group_groups WHERE user_group_id = 50"));
    ASSERT_TRUE(given.next());
    // The refusal must also leave user group 50 as empty as it was.
    EXPECT_EQ(given.value(0).toInt(), 0);
    given.finish();

    // Through joining a user group that gives the 13th.
    const int before = memberships();
    const QString joined = JoinRefusal(*m_store, m_objects, 5, 51);
    EXPECT_TRUE(joined.contains(QLatin1String("EX_SOYAL_3"))) << qPrintable(joined);
    EXPECT_EQ(memberships(), before);
    // A user group that gives a group the card has already adds none.
    m_store->Exec(QStringLiteral("UPDATE user_group_groups SET group_id = ? WHERE user_group_id = 51"),
                  {groups[0]});
    EXPECT_EQ(JoinRefusal(*m_store, m_objects, 5, 51), QString());
    EXPECT_EQ(memberships(), before + 1);
}

// Whether the id in a request means a user or a user group follows from its rows having a number
// or not. With both kinds in one request the id would have two meanings, so neither part may be
// stored.
TEST_F(UserInfoLimitsTest, ARequestThatMixesNumberedAndUnnumberedRowsIsNoOnesAndIsRefused) {
    // User 1 and user group 1 share the id: the unnumbered row must not carry the request there.
    const auto userGroupGroups = [&] {
        QSqlQuery q =
            m_store->Exec(QStringLiteral("SELECT COUNT(*) FROM user_group_groups WHERE user_group_id = 1"));
        return q.next() ? q.value(0).toInt() : -1;
    };
    const int before = userGroupGroups();
    const qint64 cards = CardCount();
    TCardChange unnumbered = NewCard(QString());
    // Set to null explicitly, because a null number is what marks the row as a user group's; an
    // empty text might not count as one.
    unnumbered.Number = Variant::Null();
    unnumbered.Privileges.Groups = {{Groups(1).at(0), PrivilegeState::Own}};
    // Both orders are tried, so a check that looks only at the first or only at the last row would
    // be caught.
    for (const TSetUserInfoRequest& request :
         {TSetUserInfoRequest{1, {NewCard(QStringLiteral("101080")), unnumbered}},
          TSetUserInfoRequest{1, {unnumbered, NewCard(QStringLiteral("101080"))}}}) {
        const QString refusal = Refusal(request);
        EXPECT_TRUE(refusal.contains(QLatin1String("numbrita"))) << qPrintable(refusal);
        EXPECT_EQ(userGroupGroups(), before);
        EXPECT_EQ(CardCount(), cards);
    }
    // A removed row carries no fields and so no number: beside a user's card it is the user's.
    QSqlQuery own = m_store->Exec(QStringLiteral("SELECT id FROM cards WHERE user_id = 1"));
    ASSERT_TRUE(own.next());
    TCardChange removed;
    removed.CardId = Variant(own.value(0).toLongLong());
    removed.Change = RowChange::Removed;
    own.finish();
    // One card removed and one added, so the count stays as it was. The removed row has no number
    // either, and must not make the request look mixed.
    EXPECT_EQ(Refusal({1, {removed, NewCard(QStringLiteral("101080"))}}), QString());
    EXPECT_EQ(CardCount(), cards);
    EXPECT_EQ(userGroupGroups(), before);
}

// Each case changes one value of a card that is otherwise good, so the text of the refusal points
// to that value.
TEST_F(UserInfoLimitsTest, CardValuesNoOneCanUseAreRefused) {
    const auto withNotes = [](int length) {
        TCardChange c = NewCard(QStringLiteral("101090"));
        c.Notes = Variant(QString(length, QLatin1Char('m')));
        return c;
    };
    const auto withDates = [](const Variant& inception, const Variant& expiration) {
        TCardChange c = NewCard(QStringLiteral("101090"));
        c.Inception = inception;
        c.Expiration = expiration;
        return c;
    };
    // Infinity, not-a-number and 1e300 need separate cases: not-a-number is false in every
    // comparison with a limit, and 1e300 is finite, so a test for finite values alone would let it
    // through.
    const double inf = std::numeric_limits<double>::infinity();
    // The PINs in other scripts have four characters that Unicode counts as digits, so a check
    // with QChar::isDigit would take them; only 0 to 9 will do. The signs and zeros are there
    // because parsing to an integer would accept them.
    const struct {
        const char* Case;
        TCardChange Card;
        const char* Refusal; // none: taken
    } cases[] = {
        // 101001 is user 1's: every other text of it is refused, and so is what is no card.
        {"a sign before another's number", NewCard(QStringLiteral("+101001")), "CHK_ACCESS_CARDS_NUMBER"},
        {"a sign and a zero", NewCard(QStringLiteral("+0101001")), "CHK_ACCESS_CARDS_NUMBER"},
        {"zero", NewCard(QStringLiteral("0")), "CHK_ACCESS_CARDS_NUMBER"},
        {"zeros", NewCard(QStringLiteral("0000")), "CHK_ACCESS_CARDS_NUMBER"},
        {"minus zero", NewCard(QStringLiteral("-0")), "CHK_ACCESS_CARDS_NUMBER"},
        {"plus zero", NewCard(QStringLiteral("+0")), "CHK_ACCESS_CARDS_NUMBER"},
        {"a leading zero is the same card", NewCard(QStringLiteral("0101001")), "UNQ_ACCESS_CARDS_NUMBER"},
        {"a PIN of other digits", NewCard(QStringLiteral("101090"), QString::fromUtf8("١٢٣٤")),
         "neljakohaline"},
        {"a PIN of full-width digits", NewCard(QStringLiteral("101090"), QString::fromUtf8("１２３４")),
         "neljakohaline"},
        {"notes at the limit", withNotes(StoreLimits::NotesLength), nullptr},
        {"notes over it", withNotes(StoreLimits::NotesLength + 1), "liiga pikad"},
        {"dates", withDates(Variant::FromDateTime(45000.0), Variant::FromDateTime(46000.5)), nullptr},
        {"never as an expiry", withDates(Variant::Null(), Variant(QStringLiteral("never"))),
         "ei ole kuupäev"},
        {"not a number as an expiry", withDates(Variant::Null(), Variant::FromDateTime(std::nan(""))),
         "ei ole kuupäev"},
        {"an infinite inception", withDates(Variant::FromDateTime(-inf), Variant::Null()), "ei ole kuupäev"},
        {"a far expiry", withDates(Variant::Null(), Variant(1e300)), "ei ole kuupäev"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const qint64 before = CardCount();
        const QString refusal = Refusal({5, {c.Card}});
        if (!c.Refusal) {
            EXPECT_EQ(refusal, QString());
            EXPECT_EQ(CardCount(), before + 1);
            // The same number serves every accepted case. Left in place, it would make the next
            // one a duplicate.
            m_store->Exec(QStringLiteral("DELETE FROM cards WHERE card_number = '101090'"));
            continue;
        }
        // Read as UTF-8 because "kuupäev" has a letter outside ASCII; taken as Latin-1 its two
        // bytes would become two characters and never match the message.
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.Refusal))) << qPrintable(refusal);
        EXPECT_EQ(CardCount(), before);
    }
    // A number typed with a leading zero is stored as its digits, and found by them.
    ASSERT_EQ(Refusal({5, {NewCard(QStringLiteral("0101091"))}}), QString());
    QSqlQuery stored =
        m_store->Exec(QStringLiteral("SELECT COUNT(*) FROM cards WHERE card_number = '101091'"));
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(0).toInt(), 1);
}

TEST_F(UserInfoLimitsTest, TheUserGroupFormNamesAtMostItsLimitOfUserGroups) {
    // Three outcomes in one text: nothing when a section with groups came back, "empty" when it
    // came back without any, and the error's message when the request was refused.
    const auto get = [&](int count) {
        TGetUserInfoRequest request{1, true, {}};
        for (int i = 0; i < count; ++i)
            request.UserGroupIds.append(1 + i % 2);
        TBufferProtocol in(Encode(request));
        try {
            TBufferProtocol out(m_service->Get(in, true));
            return TPrivilegeSection::Read(out).Groups.isEmpty() ? QStringLiteral("empty") : QString();
        } catch (const EVeskoraReplyError& e) {
            return e.Message();
        }
    };
    // Exactly the limit must pass and return groups, so a limit that is one too strict fails here
    // and one too loose fails on the next line.
    EXPECT_EQ(get(TUserInfoService::MaxUserGroupIds), QString());
    EXPECT_TRUE(get(TUserInfoService::MaxUserGroupIds + 1).contains(QLatin1String("Liiga palju")));
}
