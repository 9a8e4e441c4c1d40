/*
 * Runs the named queries of the service, and the group and card changes they depend on, against a
 * demo site. Query sends a name with its parameters and hands back the raw reply; List turns the
 * rows of the template query into objects to compare. The tests cover the templates, the right
 * each query needs, the numbering of groups and the card counts per channel. One test asks the
 * rights table directly, without a service. Expected card counts are worked out from the stored
 * objects, so they follow the demo's own channel layout.
 */
#include "DemoSiteTest.h"
#include "ServiceClient.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/AccessCommon.h"
#include "model/GroupDoorTemplate.h"
#include "model/UserInfo.h"
#include "service/AccessRights.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

namespace Q = WireNames::Query;

// Every from/to pair gets the same hours, stored as fractions of a day: 6 o'clock is 0.25 and 22
// o'clock about 0.917. A from hour later than the to hour is passed on as it is, as the night
// template below does with 22 and 6.
TGroupDoorTemplate Template(const QString& name, qint64 floors, int fromHour, int toHour, bool holidays) {
    TGroupDoorTemplate t;
    t.Name = name;
    t.Floors = floors;
    t.ValidOnHolidays = holidays;
    for (size_t i = 0; i < t.Times.size(); i += 2) {
        t.Times[i] = fromHour / 24.0;
        t.Times[i + 1] = toHour / 24.0;
    }
    return t;
}

// Only the second interval value is set, to 0.5 or noon; the others keep their defaults.
TGroupDoor Door(qint32 doorId) {
    TGroupDoor door;
    door.DoorId = doorId;
    door.ValidOnHolidays = true;
    door.Intervals[1] = 0.5;
    return door;
}

// A group record as the host sends it: every entry with id -1.
Link::TObjectRecord GroupRecord(qint32 id, const QString& name, qint32 channelId, quint8 index,
                                const QList<qint32>& doors, qint32 revision = 0) {
    TCustomGroup group;
    group.SetChannelId(channelId);
    group.SetIndex(index);
    for (qint32 door : doors)
        group.UpdateDoor(Door(door));
    TBufferProtocol params;
    group.WriteParams(params);
    // The id is 0 for a group still to be created. For a change the caller passes the id and the
    // revision of the stored record.
    Link::TObjectRecord r{QStringLiteral("Group"), QStringLiteral("Grupp"), 1, id, name, true, params.Data()};
    r.Revision = revision;
    return r;
}

// Names are compared as UTF-8, since the demo's names have Estonian letters. The 0 given for a
// missing name is no usable id, and the failure is already recorded by then.
qint32 IdOf(const QList<Link::TObjectRecord>& records, const char* name) {
    for (const Link::TObjectRecord& r : records)
        if (r.Name == QString::fromUtf8(name)) return r.Id;
    ADD_FAILURE() << "no object " << name;
    return 0;
}

std::unique_ptr<TCustomGroup> DecodeGroup(const Link::TObjectRecord& record) {
    auto group = std::make_unique<TCustomGroup>();
    TBufferProtocol params(record.Params);
    group->ReadParams(params);
    return group;
}

} // namespace

// The demo site in a service of its own; queries sent as the host sends them.
class QueryTest : public TDemoSiteTest {
protected:
    // The name is passed through unchecked, so a test can also send one the service does not know.
    static TServiceClient::TReply Query(TServiceClient& client, QLatin1StringView name,
                                        const QList<Variant>& params = {}) {
        return client.Call(Link::TQueryRequest{QString(name), params});
    }
    static std::vector<TGroupDoorTemplate> List(TServiceClient& client) {
        TServiceClient::TReply reply = Query(client, Q::ListGroupDoorTemplates);
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        std::vector<TGroupDoorTemplate> list;
        // A refused query has already failed the test. The empty list just keeps the reply from
        // being decoded as a result.
        if (!reply.Ok) return list;
        const TQueryResult result = TQueryResult::Read(reply.Result);
        // The columns are checked before any row is decoded, so a changed layout shows up here and
        // not as odd values in a template.
        EXPECT_EQ(result.Columns, TGroupDoorTemplate::Columns);
        for (int row = 0; row < result.Rows; ++row)
            list.push_back(TGroupDoorTemplate::FromRow(result, row));
        return list;
    }
    Link::TObjectRecord RecordNamed(TServiceClient& client, const QString& name) {
        for (const Link::TObjectRecord& r : client.LoadObjects())
            if (r.Name == name) return r;
        ADD_FAILURE() << "no object " << qPrintable(name);
        return {};
    }
};

TEST_F(QueryTest, TemplatesAreListedAddedAndRemovedByName) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    EXPECT_TRUE(List(*engineer).empty());
    // Names go to the file as values: quotes and SQL in a name are just its text.
    const TGroupDoorTemplate night = Template(QStringLiteral("Öö'); DROP TABLE group_door_templates; --"),
                                              0x7FFFFFFFFFFFFFFF, 22, 6, true);
    const TGroupDoorTemplate day = Template(QStringLiteral("Päev"), 5, 8, 17, false);
    // Night is added first but day is expected first in the list: Päev sorts before Öö, so the
    // order comes from the name and not from the order of adding.
    for (const TGroupDoorTemplate& t : {night, day}) {
        const TServiceClient::TReply added = Query(*engineer, Q::AddGroupDoorTemplate, t.AddParams());
        ASSERT_TRUE(added.Ok) << qPrintable(added.Message);
    }
    std::vector<TGroupDoorTemplate> listed = List(*engineer);
    ASSERT_EQ(listed.size(), 2u);
    // By name; the times come back as the minutes they were sent as.
    EXPECT_EQ(listed[0], day);
    EXPECT_EQ(listed[1], night);

    // Same name, different content, so the check of the list below can tell whether the refused
    // add overwrote the stored template.
    TGroupDoorTemplate again = Template(QStringLiteral("Päev"), 1, 9, 10, true);
    const TServiceClient::TReply duplicate = Query(*engineer, Q::AddGroupDoorTemplate, again.AddParams());
    EXPECT_FALSE(duplicate.Ok);
    EXPECT_EQ(duplicate.ErrorClass, QStringLiteral("EVeskoraReplyError"));
    // The reply carries the name of the violated key, which tells a duplicate apart from other
    // refusals of the same error class.
    EXPECT_TRUE(duplicate.Message.contains(QLatin1String("PK_ACCESS_GROUP_DOOR_TEMPLATES")))
        << qPrintable(duplicate.Message);
    EXPECT_EQ(List(*engineer)[0], day);

    ASSERT_TRUE(Query(*engineer, Q::RemoveGroupDoorTemplate, {night.Name}).Ok);
    listed = List(*engineer);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Name, QStringLiteral("Päev"));
    // Removing a name that is no longer there is an error, not a silent success.
    const TServiceClient::TReply gone = Query(*engineer, Q::RemoveGroupDoorTemplate, {night.Name});
    EXPECT_FALSE(gone.Ok);

    // The templates are kept in the site file.
    engineer.reset();
    // The service is stopped and started on the same site file, so what is listed afterwards can
    // only have come from that file.
    m_service.Stop();
    ASSERT_TRUE(m_service.Start(m_site, false)) << m_service.Errors().constData();
    auto later = LogIn(QStringLiteral("engineer"));
    listed = List(*later);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], day);
}

TEST_F(QueryTest, MalformedTemplateParametersAreRefusedAndTheLinkStays) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    // A valid parameter list that every case below departs from: name, floors, the times from
    // position 2 on, and the holiday flag at position 16.
    const QList<Variant> good = Template(QStringLiteral("Hea"), 3, 8, 16, true).AddParams();
    // Works on a copy, so each case has one wrong value and the good list stays as it was.
    const auto with = [&](int at, const Variant& v) {
        QList<Variant> p = good;
        p[at] = v;
        return p;
    };
    // The values sit just past a limit or have the wrong type: 16 parameters where 17 are needed,
    // a name of spaces only, 101 characters, hour 24. A number is not taken for a boolean, nor a
    // date value for the text of a time.
    const struct {
        const char* what;
        QList<Variant> params;
    } cases[] = {
        {"too few", good.mid(0, 16)},
        {"empty name", with(0, QStringLiteral("  "))},
        {"name not text", with(0, Variant(5))},
        {"too long a name", with(0, QString(101, QLatin1Char('x')))},
        {"negative floors", with(1, Variant(qint64(-1)))},
        {"hour 24", with(2, QStringLiteral("24:00"))},
        {"no separator", with(3, QStringLiteral("0800"))},
        {"time not text", with(4, Variant::FromDateTime(0.5))},
        {"holidays not boolean", with(16, Variant(1))},
    };
    for (const auto& c : cases) {
        const TServiceClient::TReply reply = Query(*engineer, Q::AddGroupDoorTemplate, c.params);
        EXPECT_FALSE(reply.Ok) << c.what;
        EXPECT_EQ(reply.ErrorClass, QStringLiteral("EVeskoraReplyError")) << c.what;
    }
    // A query without parameters refuses one it is given, and a query that needs a name refuses to
    // run without it.
    EXPECT_FALSE(Query(*engineer, Q::ListGroupDoorTemplates, {Variant(1)}).Ok);
    EXPECT_FALSE(Query(*engineer, Q::RemoveGroupDoorTemplate, {}).Ok);
    // None of the refused adds may have left a row behind.
    EXPECT_TRUE(List(*engineer).empty());
    // The untouched list is accepted on the same connection. That shows the link survived, and
    // that each case above failed for its one changed value.
    EXPECT_TRUE(Query(*engineer, Q::AddGroupDoorTemplate, good).Ok);
}

TEST_F(QueryTest, EveryQueryNeedsItsRight) {
    auto viewer = LogIn(QStringLiteral("viewer"));
    auto operatorClient = LogIn(QStringLiteral("operator"));
    // The parameters are valid, so a refused add is down to the account's right.
    const QList<Variant> add = Template(QStringLiteral("Mall"), 0, 8, 16, true).AddParams();
    // A null refusal means the query must succeed. The viewer may list templates but not change
    // them, and the operator may also count cards and analyze events. An unknown query is refused
    // under its own message, not as a missing right.
    const struct {
        TServiceClient* Client;
        QLatin1StringView Query;
        QList<Variant> Params;
        const char* Refusal; // none when allowed
    } cases[] = {
        {viewer.get(), Q::ListGroupDoorTemplates, {}, nullptr},
        {viewer.get(), Q::AddGroupDoorTemplate, add, "Puudub õigus: uksemallide muutmine"},
        {operatorClient.get(), Q::AddGroupDoorTemplate, add, "Puudub õigus: uksemallide muutmine"},
        {operatorClient.get(),
         Q::RemoveGroupDoorTemplate,
         {QStringLiteral("Mall")},
         "Puudub õigus: uksemallide muutmine"},
        {viewer.get(), Q::ChannelCardCounts, {}, "Puudub õigus: kaartide arv kanalis"},
        {operatorClient.get(), Q::ChannelCardCounts, {}, nullptr},
        {viewer.get(), Q::AnalyzeCardEvent, {Variant(qint64(1))}, "Puudub õigus: läbipääsuvea analüüs"},
        {viewer.get(), Q::GetNetworkError, {Variant(qint64(1))}, "Puudub õigus: võrgu vea andmed"},
        {viewer.get(), Q::GetUnknownUserCard, {Variant(qint64(1))}, "Puudub õigus: tundmatu kaardi number"},
        {operatorClient.get(), Q::AnalyzeCardEvent, {Variant(qint64(1))}, nullptr},
        {viewer.get(), QLatin1StringView("Get nothing"), {}, "Unknown query Get nothing"},
    };
    for (const auto& c : cases) {
        const TServiceClient::TReply reply = Query(*c.Client, c.Query, c.Params);
        // One comparison covers both directions: a query that should be allowed must succeed, and
        // one with a refusal text must fail.
        EXPECT_EQ(reply.Ok, c.Refusal == nullptr) << c.Query.data();
        if (c.Refusal) {
            EXPECT_EQ(reply.Message, QString::fromUtf8(c.Refusal)) << c.Query.data();
        }
    }
    auto engineer = LogIn(QStringLiteral("engineer"));
    EXPECT_TRUE(Query(*engineer, Q::AddGroupDoorTemplate, add).Ok);
    // There is a template to remove because the engineer's add just above succeeded, while the
    // earlier ones were refused.
    EXPECT_TRUE(Query(*engineer, Q::RemoveGroupDoorTemplate, {QStringLiteral("Mall")}).Ok);
}

// Checks the boundary on both sides. Adding a template has 3 as its lowest class, so class 3 is
// allowed and class 2 refused; listing starts at 1, so class 0 is refused.
TEST(QueryRights, EachQueryIsRefusedToTheClassBelowItsRight) {
    const TAccessRights rights;
    const struct {
        QLatin1StringView Query;
        quint8 Lowest;
        const char* Refusal;
    } cases[] = {
        {Q::ListGroupDoorTemplates, 1, "Puudub õigus: uksemallid"},
        {Q::AddGroupDoorTemplate, 3, "Puudub õigus: uksemallide muutmine"},
        {Q::RemoveGroupDoorTemplate, 3, "Puudub õigus: uksemallide muutmine"},
        {Q::ChannelCardCounts, 2, "Puudub õigus: kaartide arv kanalis"},
        {Q::AnalyzeCardEvent, 2, "Puudub õigus: läbipääsuvea analüüs"},
        {Q::GetNetworkError, 2, "Puudub õigus: võrgu vea andmed"},
        {Q::GetUnknownUserCard, 2, "Puudub õigus: tundmatu kaardi number"},
    };
    for (const auto& c : cases) {
        // The query name is the key the right is looked up by, so it has to be spelt as the query
        // is sent.
        const QString name(c.Query);
        EXPECT_TRUE(rights.Allows(TAccessRights::Kind::Query, 1, name, c.Lowest)) << c.Query.data();
        EXPECT_FALSE(rights.Allows(TAccessRights::Kind::Query, 1, name, c.Lowest - 1)) << c.Query.data();
        // The host learns the same class at login.
        EXPECT_EQ(rights.Info().ClassOf(TAccessRights::Kind::Query, 1, name), c.Lowest) << c.Query.data();
        try {
            // Require has to throw here. If it returns, the next line records the failure, and the
            // catch block checks the text the user would see.
            rights.Require(TAccessRights::Kind::Query, 1, name, c.Lowest - 1);
            ADD_FAILURE() << c.Query.data() << " allowed below its class";
        } catch (const EVeskoraReplyError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Refusal));
        }
    }
}

TEST_F(QueryTest, NewGroupsTakeTheNextFreeIndexAndEntriesAreMatchedByDoor) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    // Ladu is the channel itself; the three names below are doors on it.
    const qint32 channel = RecordNamed(*engineer, QStringLiteral("Ladu")).Id;
    const qint32 office = RecordNamed(*engineer, QStringLiteral("Lao kontori uks")).Id;
    const qint32 inner = RecordNamed(*engineer, QStringLiteral("Lao sisevärav")).Id;
    const qint32 loading = RecordNamed(*engineer, QStringLiteral("Laadimisvärav")).Id;

    // The demo's groups of the channel hold indexes 1 and 2: two new groups with index 0 get 3 and 4.
    QList<quint8> indexes;
    Link::TObjectRecord first;
    for (const char* name : {"Uus grupp", "Teine uus grupp"}) {
        const TServiceClient::TReply reply =
            engineer->Store(4, GroupRecord(0, QString::fromUtf8(name), channel, 0, {office, inner}));
        ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
        // The reply holds the record as stored, so the index the service picked can be read
        // without loading the objects again.
        TBufferProtocol result = reply.Result;
        const Link::TObjectRecord stored = Link::TObjectRecord::Read(result);
        // Keeps the first of the two stored records. Its id and revision are needed for the change
        // further down.
        if (first.Id == 0) first = stored;
        indexes << DecodeGroup(stored)->Index();
    }
    EXPECT_EQ(indexes, (QList<quint8>{3, 4}));

    // A change sends every entry as -1 again; a door sent twice is one entry, the later record.
    Link::TObjectRecord change =
        GroupRecord(first.Id, first.Name, channel, 3, {loading, office}, first.Revision);
    {
        TCustomGroup twice;
        TBufferProtocol in(change.Params);
        twice.ReadParams(in);
        // The parameters are written field by field so that one door can stand in the list twice:
        // channel, index, a flag, the number of entries, then the entries.
        TBufferProtocol out;
        out.WriteInt(channel);
        out.WriteByte(3);
        out.WriteBoolean(false);
        out.WriteInt(3);
        // Loading comes first with floors 1 and again at the end with floors 7; office stands
        // between them.
        for (const auto& [door, floors] :
             {std::pair{loading, 1}, std::pair{office, 2}, std::pair{loading, 7}}) {
            TGroupDoor d = Door(door);
            // The entry id -1 gives the service nothing to match by, so the door id has to decide
            // which entry is meant.
            out.WriteInt(-1);
            out.WriteInt(d.DoorId);
            out.WriteInt64(floors);
            out.WriteBoolean(d.ValidOnHolidays);
            for (TDateTime t : d.Intervals)
                out.WriteDateTime(t);
        }
        change.Params = out.Data();
    }
    // This record has the id and the revision of the stored group. Its doors replace the earlier
    // list, so the inner door, which is not sent, drops out.
    const TServiceClient::TReply changed = engineer->Store(1, change);
    ASSERT_TRUE(changed.Ok) << qPrintable(changed.Message);
    const Link::TObjectRecord stored = RecordNamed(*engineer, QStringLiteral("Uus grupp"));
    const std::unique_ptr<TCustomGroup> after = DecodeGroup(stored);
    // Three entries sent, two kept. The repeated door holds its first place but takes the later
    // values, so loading is at 0 with floors 7 and office at 1.
    ASSERT_EQ(after->DoorCount(), 2);
    EXPECT_EQ(after->Door(0).DoorId, loading);
    EXPECT_EQ(after->Door(0).Floors, 7);
    EXPECT_EQ(after->Door(1).DoorId, office);
    EXPECT_EQ(after->Door(1).EntryId, -1);
    EXPECT_EQ(after->Index(), 3);
    // Writing the decoded group again must give the very same bytes, so nothing of the doubled
    // entry is left in the stored parameters.
    TBufferProtocol rewritten;
    after->WriteParams(rewritten);
    EXPECT_EQ(stored.Params, rewritten.Data());

    // An index given by the host is kept, and a taken one is still refused.
    const TServiceClient::TReply taken =
        engineer->Store(4, GroupRecord(0, QStringLiteral("Kolmas"), channel, 3, {}));
    // Index 3 already belongs to the first new group on this channel. Only index 0 asks for a free
    // one, so the clash is reported and not renumbered.
    EXPECT_FALSE(taken.Ok);
    EXPECT_TRUE(taken.Message.contains(QLatin1String("UNQ_ACCESS_GROUPS_INDEX")))
        << qPrintable(taken.Message);
}

// A card counts on a channel when it holds one of the channel's groups, its own or through the
// user groups it follows, or has a door override of its own there.
TEST_F(QueryTest, CardsCountOnTheChannelsOfTheirGroupsAndOwnDoors) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    const QList<Link::TObjectRecord> objects = engineer->LoadObjects();
    // Groups and nodes share this map from name to channel, which works as long as no group has
    // the name of a node.
    QHash<QString, qint32> channelOf;
    QList<qint32> channels;
    for (const Link::TObjectRecord& r : objects) {
        TBufferProtocol params(r.Params);
        if (r.ObjectType == QStringLiteral("Channel")) channels << r.Id;
        if (r.ObjectType == QStringLiteral("Group")) channelOf.insert(r.Name, DecodeGroup(r)->ChannelId());
        if (r.ObjectType == QStringLiteral("Node")) {
            TTypedNode node;
            node.ReadParams(params);
            channelOf.insert(r.Name, node.ChannelId());
        }
    }
    // Gives card counts by channel id. Two rows for one channel would fall together in the hash,
    // so its size is compared with the number of rows.
    const auto counts = [&](const QList<Variant>& params) {
        QHash<qint32, int> out;
        TServiceClient::TReply reply = Query(*engineer, Q::ChannelCardCounts, params);
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        if (!reply.Ok) return out;
        const TQueryResult result = TQueryResult::Read(reply.Result);
        for (int row = 0; row < result.Rows; ++row)
            out.insert(result.Value(row, 0).ToInt(), result.Value(row, 1).ToInt());
        EXPECT_EQ(out.size(), result.Rows) << "one row per channel";
        return out;
    };
    // The demo: the four staff cards follow their user group's two groups; the first card has a
    // group of its own too; the guests' user group gives nothing.
    QHash<qint32, QSet<int>> expected;
    // The expected cards are kept as sets, so a card that reaches a channel through two groups
    // counts once. If both groups lie on one channel, that channel has 4 cards and not 8.
    for (int card = 1; card <= 4; ++card)
        for (const char* group : {"Tööaeg, peamaja", "Tööaeg, kontor"})
            expected[channelOf.value(QString::fromUtf8(group))] << card;
    // Where this channel already has card 1 through the user group, the set does not grow.
    expected[channelOf.value(QStringLiteral("Kõik uksed, kontor"))] << 1;
    const auto check = [&](const char* what) {
        const QHash<qint32, int> got = counts({});
        EXPECT_EQ(got.size(), channels.size()) << what;
        // A channel without cards must still have a row with 0. The default of -1 makes a missing
        // row differ from a count of 0.
        for (qint32 channel : channels)
            EXPECT_EQ(got.value(channel, -1), expected.value(channel).size())
                << what << " channel " << channel;
    };
    check("demo");

    // A guest's new card with a door of its own; the second staff card leaves a group of its user group.
    TCardChange guest;
    // A null id goes with a card that is being added; its id is not known before the service
    // stores it.
    guest.CardId = Variant::Null();
    guest.Change = RowChange::Added;
    guest.Code = QStringLiteral("4321");
    guest.Number = Variant(QStringLiteral("101050"));
    guest.Mode = AccessMode::CardOnly;
    guest.Inception = guest.Expiration = guest.Notes = Variant::Null();
    const qint32 door = channelOf.contains(QStringLiteral("Serveriruum")) ? IdOf(objects, "Serveriruum") : 0;
    // Stops the test if the demo has no such door, as an override on id 0 would make the rest
    // meaningless.
    ASSERT_NE(door, 0);
    // The override denies the door, yet the card is expected to count on its channel: having an
    // override matters, not what it says.
    guest.Privileges.Overrides = {{door, RowChange::Added, TPrivilegeOverride::Deny}};
    TCardChange leaving;
    // The card itself is marked unchanged and only its group list has an entry, so this also
    // checks that a change in privileges alone is carried out.
    leaving.CardId = Variant(2);
    leaving.Change = RowChange::Unchanged;
    leaving.Privileges.Groups = {{IdOf(objects, "Tööaeg, peamaja"), PrivilegeState::Removed}};
    // User 5 gets the guest card and user 2 loses the group on card 2, each in a request of its
    // own.
    for (const auto& [user, card] : {std::pair{qint64(5), guest}, std::pair{qint64(2), leaving}}) {
        TBufferProtocol request;
        TSetUserInfoRequest{user, {card}}.Write(request);
        const TServiceClient::TReply reply =
            engineer->Command(WireNames::Command::SetUserInfo, request.Data());
        ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    }
    // The 100 is just a mark for the new card in the expected sets, chosen apart from cards 1 to
    // 4. Only the sizes of the sets are compared, so it need not be the card's real id.
    expected[channelOf.value(QStringLiteral("Serveriruum"))] << 100;
    // A new card is given the default groups.
    for (const Link::TObjectRecord& r : objects)
        if (r.ObjectType == QStringLiteral("Group") && DecodeGroup(r)->IsDefault())
            expected[channelOf.value(r.Name)] << 100;
    // Card 2 is taken off the channel of the group it left. It still holds the office group, so it
    // is put back below if both groups lie on the same channel.
    expected[channelOf.value(QStringLiteral("Tööaeg, peamaja"))].remove(2);
    // The office groups may share the channel of the main house: the card still counts there.
    if (channelOf.value(QStringLiteral("Tööaeg, kontor")) ==
        channelOf.value(QStringLiteral("Tööaeg, peamaja")))
        expected[channelOf.value(QStringLiteral("Tööaeg, kontor"))] << 2;
    check("after the changes");

    // One channel asked for: its row only; a channel that is not there is refused.
    const qint32 one = channels.first();
    // Comparing the whole hash also proves that no other channel's row came along.
    EXPECT_EQ(counts({Variant(one)}), (QHash<qint32, int>{{one, int(expected.value(one).size())}}));
    EXPECT_FALSE(Query(*engineer, Q::ChannelCardCounts, {Variant(987654)}).Ok);
    // The query takes at most one channel. Two are refused, and the second is not simply ignored.
    EXPECT_FALSE(Query(*engineer, Q::ChannelCardCounts, {Variant(1), Variant(2)}).Ok);
}
