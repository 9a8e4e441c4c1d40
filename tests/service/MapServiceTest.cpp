/*
 * Stores, lists, loads, renames, deletes and links maps, mostly through clients logged in to a
 * demo service, and in some tests straight on a TMapStore over a temporary site database. Payload
 * helpers turn arguments into request bytes, the fixture's helpers send them and read the replies,
 * and the tests compare what comes back with what was sent. Revisions tie the steps together: a
 * change must carry the revision the stored map has at that moment. Further tests start services
 * of their own to watch demo doors being forced open, and two take a database back to an earlier
 * schema and open it again.
 */
#include "DemoSiteTest.h"
#include "ServiceClient.h"
#include "core/Exceptions.h"
#include "core/MapFile.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessCommon.h"
#include "service/AccessRights.h"
#include "service/DemoAlarms.h"
#include "service/DemoSite.h"
#include "service/MapStore.h"
#include "service/SiteStore.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

using Link::Kind;
namespace C = WireNames::Command;

// A small map of the test's own: a square plan and one control with a few kinds of value.
TMapDocument SmallMap(const QString& label) {
    // The label goes into both the picture and the control's Name, so two labels give two
    // different byte arrays and a test can tell whose content is stored. Other tests reach into
    // the result by position: the first layer is "Doors", Controls[0] is the door and Props[1] is
    // "Left". Reordering these would make the refusal cases change the wrong thing.
    TMapDocument map;
    map.Width = 200000;
    map.Height = 100000;
    map.Background = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
                                    "<text x=\"10\" y=\"50\">%1</text></svg>")
                         .arg(label)
                         .toUtf8();
    // The control names no layer itself, yet a map without "Doors" is expected to be refused, so
    // this layer has to stay for the small map to be storable.
    map.Layers = {{QStringLiteral("Doors"), true, {}},
                  {QStringLiteral("Seinad"), false, {{QStringLiteral("Alpha"), 40}}}};
    TMapControl control;
    control.ClassName = QStringLiteral("TAccessDoor");
    // Link 7 is the object id that the test of unreadable maps asks for. Left is an integer here
    // because a text in its place is one of the refused cases.
    control.Props = {
        {QStringLiteral("Name"), label}, {QStringLiteral("Left"), 1000}, {QStringLiteral("Link"), 7}};
    map.Controls = {control};
    return map;
}

// A change of a map carries the revision it was loaded at; a new map (id 0) has none yet.
QByteArray StorePayload(qint32 id, const QString& name, const QByteArray& bytes, qint32 revision = 0) {
    // The request takes the revision second, while this helper takes it last so that it can be
    // left out for a new map. Both are plain integers next to each other, so swapping id and
    // revision here would still compile.
    TBufferProtocol b;
    MapWire::TMapStoreRequest{id, revision, name, bytes}.Write(b);
    return b.Data();
}

QByteArray IdPayload(qint32 id) {
    TBufferProtocol b;
    MapWire::TMapIdRequest{id}.Write(b);
    return b.Data();
}

QByteArray RenamePayload(qint32 id, const QString& name) {
    TBufferProtocol b;
    MapWire::TMapRenameRequest{id, name}.Write(b);
    return b.Data();
}

QByteArray LinksPayload(const QList<qint32>& ids) {
    TBufferProtocol b;
    MapWire::TMapLinksRequest{ids}.Write(b);
    return b.Data();
}

QList<Link::TStatusRecord> StatusRecords(Link::TFrame& frame) {
    return Link::TStatusBatch::Read(frame.Body).Records;
}

} // namespace

class MapServiceTest : public TDemoSiteTest {
protected:
    // Returns the map list in the order the service sends it, which lets tests compare two whole
    // lists to prove that nothing was added, lost or renamed in between.
    static QList<MapWire::TMapListRow> List(TServiceClient& client) {
        TServiceClient::TReply reply = client.Command(C::MapList, {});
        // EXPECT and an early return stand in for ASSERT, which cannot be used in a function that
        // returns a value. A refused command is recorded as a failure and gives an empty list
        // instead of reading a result that is not there.
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        if (!reply.Ok) return {};
        MapWire::TMapListReply list = MapWire::TMapListReply::Read(reply.Result);
        // Bytes left over after the last row would mean that the service writes more than the
        // reader knows about.
        EXPECT_TRUE(reply.Result.AtEnd());
        return list.Rows;
    }
    static std::optional<QByteArray> Load(TServiceClient& client, qint32 id) {
        TServiceClient::TReply reply = client.Command(C::MapLoad, IdPayload(id));
        // A refusal is no test failure here, unlike in List: callers use the empty optional to
        // check that a deleted map can no longer be loaded.
        if (!reply.Ok) return std::nullopt;
        return MapWire::TMapLoadReply::Read(reply.Result).Bytes;
    }
    // Loads the whole map just to learn its current revision, so the value is as fresh as this
    // call. Another client's store after it makes the value stale.
    static qint32 Revision(TServiceClient& client, qint32 id) {
        TServiceClient::TReply reply = client.Command(C::MapLoad, IdPayload(id));
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        // The -1 for a failed load stands apart from the 1 a new map gets and from the 0 that goes
        // with storing a new one.
        return reply.Ok ? MapWire::TMapLoadReply::Read(reply.Result).Revision : -1;
    }
    static qint32 IdOf(const QList<MapWire::TMapListRow>& rows, const QString& name) {
        for (const MapWire::TMapListRow& row : rows)
            if (row.Name == name) return row.Id;
        // Zero means no row has this name. It cannot be mixed up with a stored map, since stored
        // ids are expected to be above zero and 0 in a store request asks for a new map.
        return 0;
    }
    // Asks which maps show the given objects. The rows are returned in the order they arrive,
    // because the order is part of what the callers check.
    static QList<MapWire::TMapLinkRow> Links(TServiceClient& client, const QList<qint32>& ids) {
        TServiceClient::TReply reply = client.Command(C::MapLinks, LinksPayload(ids));
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        if (!reply.Ok) return {};
        MapWire::TMapLinksReply links = MapWire::TMapLinksReply::Read(reply.Result);
        EXPECT_TRUE(reply.Result.AtEnd());
        return links.Rows;
    }
    // The texts of the activity log entries that have come to the client so far.
    static QStringList LogTexts(TServiceClient& client) {
        // A reply after the entries: every entry the commands before it left has arrived.
        client.Command(C::MapList, {});
        // Entries are collected in the order the frames are kept, and the caller matches them by
        // index against the changes it made.
        QStringList texts;
        for (Link::TFrame& f : client.Broadcasts())
            if (f.FrameKind == Kind::LogEvent) texts.append(Link::TLogEvent::Read(f.Body).Text);
        return texts;
    }
};

TEST_F(MapServiceTest, AMapIsStoredListedLoadedChangedRenamedAndDeletedWithEachChangeInTheLog) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    // The demo site already has maps of its own, so the test measures against this list instead of
    // expecting an empty one.
    const QList<MapWire::TMapListRow> before = List(*engineer);
    const QByteArray first = SmallMap(QStringLiteral("esimene")).ToBytes();
    const QByteArray second = SmallMap(QStringLiteral("teine")).ToBytes();

    TServiceClient::TReply stored =
        engineer->Command(C::MapStore, StorePayload(0, QStringLiteral("Uus korrus"), first));
    ASSERT_TRUE(stored.Ok) << qPrintable(stored.Message);
    const MapWire::TMapStoreReply added = MapWire::TMapStoreReply::Read(stored.Result);
    const qint32 id = added.Id;
    // A new map starts at revision 1, and this is the number that the next store in this test has
    // to send.
    EXPECT_EQ(added.Revision, 1);
    EXPECT_GT(id, 0);
    EXPECT_FALSE(std::any_of(before.begin(), before.end(), [&](const auto& r) { return r.Id == id; }));
    EXPECT_EQ(List(*engineer).size(), before.size() + 1);
    EXPECT_EQ(IdOf(List(*engineer), QStringLiteral("Uus korrus")), id);
    // The bytes must come back unchanged, not merely as an equal map. The line after it checks in
    // addition that they still parse to the document they were made from.
    EXPECT_EQ(Load(*engineer, id), first);
    EXPECT_EQ(TMapDocument::FromBytes(*Load(*engineer, id)), SmallMap(QStringLiteral("esimene")));

    // Stored again under its id: the same map with the new content, not a second one.
    stored = engineer->Command(C::MapStore, StorePayload(id, QStringLiteral("Uus korrus"), second, 1));
    ASSERT_TRUE(stored.Ok) << qPrintable(stored.Message);
    // The whole reply is compared: the id stays the same and the revision goes from 1 to 2, which
    // is what a client needs for its next store.
    EXPECT_EQ(MapWire::TMapStoreReply::Read(stored.Result), (MapWire::TMapStoreReply{id, 2}));
    EXPECT_EQ(List(*engineer).size(), before.size() + 1);
    EXPECT_EQ(Load(*engineer, id), second);

    // The spaces around the name must be trimmed before it is kept: "  Teine korrus " is looked up
    // as "Teine korrus" below. The old name has to be gone and the content untouched.
    ASSERT_TRUE(engineer->Command(C::MapRename, RenamePayload(id, QStringLiteral("  Teine korrus "))).Ok);
    EXPECT_EQ(IdOf(List(*engineer), QStringLiteral("Teine korrus")), id);
    EXPECT_EQ(IdOf(List(*engineer), QStringLiteral("Uus korrus")), 0);
    EXPECT_EQ(Load(*engineer, id), second);

    ASSERT_TRUE(engineer->Command(C::MapDelete, IdPayload(id)).Ok);
    // Comparing with the full list from the start shows that the delete took away this one map and
    // left the other rows as they were.
    EXPECT_EQ(List(*engineer), before);
    EXPECT_FALSE(Load(*engineer, id));

    // Every change names the map and the account that made it; looking leaves nothing.
    const QStringList texts = LogTexts(*engineer);
    // One text for each change in order: new map, second store, rename and delete. The rename is
    // matched by the new name. The many List and Load calls in between must add nothing, which the
    // size check below proves.
    const QStringList expected = {QStringLiteral("Uus korrus"), QStringLiteral("Uus korrus"),
                                  QStringLiteral("Teine korrus"), QStringLiteral("Teine korrus")};
    ASSERT_EQ(texts.size(), expected.size()) << qPrintable(texts.join(QLatin1Char('\n')));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(texts[i].contains(expected[i])) << qPrintable(texts[i]);
        EXPECT_TRUE(texts[i].endsWith(QStringLiteral("(engineer)"))) << qPrintable(texts[i]);
    }
}

// Two editors hold the same revision, 1. The second one's store is taken and moves the map to 2,
// so the first one's store with 1 must be refused instead of silently replacing the other's work.
TEST_F(MapServiceTest, AStoreFromACopyLoadedBeforeAnothersStoreIsRefusedAndTheirMapStays) {
    auto first = LogIn(QStringLiteral("engineer"));
    auto second = LogIn(QStringLiteral("admin"));
    const QByteArray original = SmallMap(QStringLiteral("algne")).ToBytes();
    TServiceClient::TReply stored =
        first->Command(C::MapStore, StorePayload(0, QStringLiteral("Korrus"), original));
    ASSERT_TRUE(stored.Ok) << qPrintable(stored.Message);
    const qint32 id = MapWire::TMapStoreReply::Read(stored.Result).Id;
    ASSERT_EQ(Load(*first, id), original);
    ASSERT_EQ(Load(*second, id), original);
    const qint32 loaded = Revision(*first, id);
    // Both clients must have seen the same revision, otherwise the later refusal would not show
    // that a once valid copy has gone stale.
    ASSERT_EQ(Revision(*second, id), loaded);

    const QByteArray theirs = SmallMap(QStringLiteral("teise oma")).ToBytes();
    ASSERT_TRUE(second->Command(C::MapStore, StorePayload(id, QStringLiteral("Korrus"), theirs, loaded)).Ok);
    const QByteArray late = SmallMap(QStringLiteral("hiline")).ToBytes();
    // Name and content are acceptable, and the account may change maps, so the old revision is the
    // one thing left to refuse. The Load that follows checks that the other editor's bytes
    // survived.
    const TServiceClient::TReply refused =
        first->Command(C::MapStore, StorePayload(id, QStringLiteral("Korrus"), late, loaded));
    EXPECT_FALSE(refused.Ok);
    EXPECT_TRUE(refused.Message.startsWith(QStringLiteral("Objekti on vahepeal muudetud")))
        << qPrintable(refused.Message);
    EXPECT_EQ(Load(*first, id), theirs);

    // Made again from the map as it is now, it is stored.
    EXPECT_TRUE(
        first->Command(C::MapStore, StorePayload(id, QStringLiteral("Korrus"), late, Revision(*first, id)))
            .Ok);
    EXPECT_EQ(Load(*second, id), late);
}

TEST_F(MapServiceTest, WhatIsNoMapFileOrHasABadNameIsRefusedAndTheStoredMapStaysAsItWas) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    const QByteArray good = SmallMap(QStringLiteral("hea")).ToBytes();
    TServiceClient::TReply stored =
        engineer->Command(C::MapStore, StorePayload(0, QStringLiteral("Hea"), good));
    ASSERT_TRUE(stored.Ok) << qPrintable(stored.Message);
    // The store reply begins with the id and goes on with the revision. Reading it as an id
    // request takes just the id and leaves the rest unread.
    const qint32 id = MapWire::TMapIdRequest::Read(stored.Result).Id;
    // Taken after the good map is stored, so the comparisons at the end also cover that map's own
    // row.
    const QList<MapWire::TMapListRow> listed = List(*engineer);
    // The name of another map: one of the demo's.
    const auto other = std::find_if(listed.begin(), listed.end(), [&](const auto& r) { return r.Id != id; });
    // The iterator points into the list, so the end has to be ruled out before the name is read
    // from it.
    ASSERT_NE(other, listed.end());
    const QString existing = other->Name;

    QByteArray flipped = good;
    // XOR with a value other than zero changes the byte whatever it was, so the first byte is
    // certain to be wrong while the length and the rest stay as they were.
    flipped[0] = char(flipped[0] ^ 0x5A);
    // Each row spoils one thing and names a part of the message expected for it. The rows that
    // reuse the stored id are sent with revision 0 although the map is at 1, so these cases also
    // require that bad content or a taken name is reported ahead of a stale revision.
    const struct {
        const char* Case;
        qint32 Id;
        QString Name;
        QByteArray Bytes;
        const char* Refusal;
    } cases[] = {
        {"empty", id, QStringLiteral("Hea"), QByteArray(), "ei ole loetav kaardifail"},
        {"a picture, not a map", id, QStringLiteral("Hea"), SmallMap(QStringLiteral("x")).Background,
         "ei ole loetav kaardifail"},
        {"not our magic", id, QStringLiteral("Hea"), flipped, "ei ole loetav kaardifail"},
        {"cut in half", id, QStringLiteral("Hea"), good.left(good.size() / 2), "ei ole loetav kaardifail"},
        {"one byte short", 0, QStringLiteral("Lühike"), good.chopped(1), "ei ole loetav kaardifail"},
        {"no name", 0, QStringLiteral("   "), good, "Kaardi nimi puudub"},
        {"too long a name", 0, QString(TMapStore::MaxNameLength + 1, QLatin1Char('k')), good, "liiga pikk"},
        {"a taken name", id, existing, good, "on juba olemas"},
        {"a map that is gone", id + 1000, QStringLiteral("Kadunud"), good, "Kaarti id-ga"},
    };
    // The refusal text is matched by a part of it, so the service may add details such as a name
    // or an id around it without breaking the case.
    for (const auto& c : cases) {
        const TServiceClient::TReply reply =
            engineer->Command(C::MapStore, StorePayload(c.Id, c.Name, c.Bytes));
        EXPECT_FALSE(reply.Ok) << c.Case;
        EXPECT_TRUE(reply.Message.contains(QString::fromUtf8(c.Refusal)))
            << c.Case << ": " << qPrintable(reply.Message);
    }
    // Checked once after the whole loop: had one of the refused stores left a new row, a changed
    // name or new content behind, it would show up here.
    EXPECT_EQ(List(*engineer), listed);
    EXPECT_EQ(Load(*engineer, id), good);

    // Rename and delete know the same names and ids.
    EXPECT_FALSE(engineer->Command(C::MapRename, RenamePayload(id, existing)).Ok);
    EXPECT_FALSE(engineer->Command(C::MapRename, RenamePayload(id, QString())).Ok);
    EXPECT_FALSE(engineer->Command(C::MapRename, RenamePayload(id + 1000, QStringLiteral("Uus"))).Ok);
    EXPECT_FALSE(engineer->Command(C::MapDelete, IdPayload(id + 1000)).Ok);
    // A payload that does not read is refused as such, and the link stays.
    EXPECT_FALSE(engineer->Command(C::MapLoad, QByteArray("\x01", 1)).Ok);
    // Besides comparing the rows, this call needs an answer, so it shows that the connection
    // outlived the unreadable payload before it.
    EXPECT_EQ(List(*engineer), listed);
}

// The bytes here are well-formed map files, made by ToBytes like the good ones. What is wrong lies
// in the document, so these cases get past the file format and reach the check of classes, layers,
// property kinds and the picture.
TEST_F(MapServiceTest, AMapTheWorkstationWouldRefuseIsRefusedAndOneStoredBeforeIsNamedAtStart) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    const struct {
        const char* Case;
        std::function<void(TMapDocument&)> Change;
        const char* Refusal;
    } cases[] = {
        {"an unknown control class",
         [](TMapDocument& d) { d.Controls[0].ClassName = QStringLiteral("TWall"); }, "unknown class"},
        {"a door on a missing layer", [](TMapDocument& d) { d.Layers.removeFirst(); },
         "layer the map does not have"},
        {"a property of the wrong kind",
         [](TMapDocument& d) { d.Controls[0].Props[1].Value = QStringLiteral("1000"); },
         "\"Left\" is a integer"},
        {"an undecodable background",
         [](TMapDocument& d) { d.Background = QByteArray("\x89PNG\r\n\x1a\n", 8) + "junk"; },
         "the background is"},
    };
    for (const auto& c : cases) {
        // A fresh document for every case keeps one change from leaking into the next. The case
        // text doubles as the map name, which is how the lookup at the end of the loop proves that
        // nothing was stored under it.
        TMapDocument doc = SmallMap(QStringLiteral("halb"));
        c.Change(doc);
        const TServiceClient::TReply reply =
            engineer->Command(C::MapStore, StorePayload(0, QString::fromUtf8(c.Case), doc.ToBytes()));
        EXPECT_FALSE(reply.Ok) << c.Case;
        EXPECT_TRUE(reply.Message.contains(QString::fromUtf8(c.Refusal)))
            << c.Case << ": " << qPrintable(reply.Message);
        EXPECT_EQ(IdOf(List(*engineer), QString::fromUtf8(c.Case)), 0) << c.Case;
    }
}

// Works on TMapStore without a service, because the bad row has to be written into the table
// directly: Store would refuse it.
TEST(MapStoreUnreadable, MapsStoredBeforeTheCheckAreNamedAndTheRestStillLink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TSiteStore store(dir.filePath(QStringLiteral("site.db")));
    TMapStore maps(store);
    // The store reports each change through this callback, and this test has no use for the texts.
    const auto log = [](const QString&) {};
    TMapDocument good = SmallMap(QStringLiteral("hea"));
    const qint32 goodId = maps.Store(0, QStringLiteral("Hea"), good.ToBytes(), log);
    // What an older service took: a class no workstation registers, written past the check.
    TMapDocument wall = SmallMap(QStringLiteral("sein"));
    wall.Controls[0].ClassName = QStringLiteral("TWall");
    store.Exec(QStringLiteral("INSERT INTO maps (name, data, changed) VALUES (?, ?, 0)"),
               {QStringLiteral("Vana"), wall.ToBytes()});
    // Gives one text for each map that fails the check, with the map's name and the reason, and
    // does not throw at the first bad one. The good map must not be named, hence exactly one.
    const QStringList faults = maps.Unreadable();
    ASSERT_EQ(faults.size(), 1) << qPrintable(faults.join(QLatin1Char('\n')));
    EXPECT_TRUE(faults[0].contains(QStringLiteral("\"Vana\""))) << qPrintable(faults[0]);
    EXPECT_TRUE(faults[0].contains(QStringLiteral("unknown class \"TWall\""))) << qPrintable(faults[0]);
    // The rest of the store serves on: the good map lists, loads and links.
    TBufferProtocol links(maps.Execute(QString(C::MapLinks), LinksPayload({7}), log));
    const MapWire::TMapLinksReply reply = MapWire::TMapLinksReply::Read(links);
    // Both maps carry Link 7, and two rows are expected: the control of the unknown class still
    // counts for the links, and a map that fails the check does not stop the others from being
    // read.
    ASSERT_EQ(reply.Rows.size(), 2);
    EXPECT_TRUE(
        std::any_of(reply.Rows.begin(), reply.Rows.end(), [&](const auto& r) { return r.MapId == goodId; }));
}

TEST_F(MapServiceTest, EveryClassSeesTheMapsAndOnlyEngineersAndAboveChangeThem) {
    auto viewer = LogIn(QStringLiteral("viewer"));
    auto operatorClient = LogIn(QStringLiteral("operator"));
    const QList<MapWire::TMapListRow> listed = List(*viewer);
    ASSERT_FALSE(listed.isEmpty());
    const qint32 id = listed.constFirst().Id;
    // The content is a good map, so that a refusal of the store can come from the account's class
    // alone.
    const QByteArray map = SmallMap(QStringLiteral("keelatud")).ToBytes();
    EXPECT_TRUE(Load(*viewer, id));

    // The table covers the three commands that change maps for both classes below engineer. The
    // message has to be the one about the right, which means that the right is settled before the
    // payload is judged: the operator's store also carries a revision that is not current.
    const struct {
        TServiceClient* Client;
        QLatin1StringView Command;
        QByteArray Payload;
    } refused[] = {
        {viewer.get(), C::MapStore, StorePayload(0, QStringLiteral("Keelatud"), map)},
        {viewer.get(), C::MapRename, RenamePayload(id, QStringLiteral("Keelatud"))},
        {viewer.get(), C::MapDelete, IdPayload(id)},
        {operatorClient.get(), C::MapStore, StorePayload(id, QStringLiteral("Keelatud"), map)},
        {operatorClient.get(), C::MapRename, RenamePayload(id, QStringLiteral("Keelatud"))},
        {operatorClient.get(), C::MapDelete, IdPayload(id)},
    };
    for (const auto& r : refused) {
        const TServiceClient::TReply reply = r.Client->Command(QString(r.Command), r.Payload);
        EXPECT_FALSE(reply.Ok) << r.Command.data();
        EXPECT_EQ(reply.Message, QStringLiteral("Puudub õigus: kaartide muutmine")) << r.Command.data();
    }
    // The refused commands must have had no effect, and both accounts must still read the same
    // bytes.
    EXPECT_EQ(List(*viewer), listed);
    EXPECT_EQ(Load(*viewer, id), Load(*operatorClient, id));
}

// Tests the table of rights without a service. For each command the lowest class is allowed and
// the one below it refused: MapStore passes at 3 and fails at 2, MapList passes at 1 and fails at
// 0.
TEST(MapRights, EachMapCommandIsRefusedToTheClassBelowItsRightAndOfferedFromIt) {
    const TAccessRights rights;
    const struct {
        QLatin1StringView Command;
        quint8 Lowest;
        const char* Refusal;
    } cases[] = {
        {C::MapList, 1, "Puudub õigus: kaardid"},
        {C::MapLoad, 1, "Puudub õigus: kaardid"},
        {C::MapStore, 3, "Puudub õigus: kaartide muutmine"},
        {C::MapRename, 3, "Puudub õigus: kaartide muutmine"},
        {C::MapDelete, 3, "Puudub õigus: kaartide muutmine"},
        {C::MapLinks, 1, "Puudub õigus: kaardid"},
    };
    // A command added to TMapStore but not to this table stops the test here, so no map command
    // can go without a stated right.
    ASSERT_EQ(std::size(cases), size_t(TMapStore::Names().size()));
    const auto K = TAccessRights::Kind::Command;
    for (const auto& c : cases) {
        const QString name(c.Command);
        EXPECT_TRUE(TMapStore::Has(name)) << c.Command.data();
        EXPECT_TRUE(rights.Allows(K, TAccessRights::HostComponent, name, c.Lowest)) << c.Command.data();
        EXPECT_FALSE(rights.Allows(K, TAccessRights::HostComponent, name, c.Lowest - 1)) << c.Command.data();
        EXPECT_EQ(rights.Info().ClassOf(K, TAccessRights::HostComponent, name), c.Lowest) << c.Command.data();
        // Require has to throw. If it returns, ADD_FAILURE records the fault; if it throws, the
        // message must be the full text shown to the user, not just a part of it.
        try {
            rights.Require(K, TAccessRights::HostComponent, name, c.Lowest - 1);
            ADD_FAILURE() << c.Command.data() << " allowed below its class";
        } catch (const EVeskoraReplyError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Refusal));
        }
    }
}

TEST_F(MapServiceTest, TheWelcomeOffersTheMapCommandsTheAccountMayUse) {
    const struct {
        const char* Account;
        QStringList Offered;
    } cases[] = {
        {"viewer", {QString(C::MapList), QString(C::MapLoad), QString(C::MapLinks)}},
        {"operator", {QString(C::MapList), QString(C::MapLoad), QString(C::MapLinks)}},
        {"engineer", TMapStore::Names()},
        {"admin", TMapStore::Names()},
    };
    for (const auto& c : cases) {
        // A new client for each account, since what is offered arrives with the login and depends
        // on who logs in.
        TServiceClient client;
        ASSERT_TRUE(client.Connect(m_service.Port()));
        ASSERT_TRUE(
            client.Login(QString::fromLatin1(c.Account), Token(m_site, QString::fromLatin1(c.Account))).Ok);
        Link::TFrame frame;
        ASSERT_TRUE(
            client.WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::ServiceStatus; }, &frame));
        const Link::TServiceStatus status = Link::TServiceStatus::Read(frame.Body);
        // The status names other commands too, so only those of the map store are kept. The
        // comparison heeds order: a viewer must be offered MapList, MapLoad and MapLinks in just
        // this sequence.
        QStringList offered;
        for (const QString& name : status.Commands)
            if (TMapStore::Has(name)) offered.append(name);
        EXPECT_EQ(offered, c.Offered) << c.Account;
    }
}

// The demo's doors by name, from the objects a host loads.
TEST_F(MapServiceTest, TheDemoSiteHasAFloorPlanPerBuildingWithEveryDoorPlacedAndLinked) {
    auto viewer = LogIn(QStringLiteral("viewer"));
    // Keyed by object id, because a map's control points at its door by id. Params are read as a
    // node only after the type is known to be "Node", since other objects' params are laid out for
    // their own types.
    std::map<qint32, Link::TObjectRecord> doors;
    QSet<qint32> channels;
    for (const Link::TObjectRecord& r : viewer->LoadObjects()) {
        if (r.ObjectType == QLatin1String("Channel")) channels.insert(r.Id);
        if (r.ObjectType != QLatin1String("Node")) continue;
        TTypedNode node;
        TBufferProtocol params(r.Params);
        node.ReadParams(params);
        if (node.IsDoorNode()) doors[r.Id] = r;
    }
    ASSERT_FALSE(doors.empty());

    const QList<MapWire::TMapListRow> maps = List(*viewer);
    EXPECT_EQ(maps.size(), channels.size()) << "one floor plan per building";
    // Counts how many plans show each door. Looking up a door that was never placed yields 0 and a
    // door drawn twice yields 2, so the final check for 1 catches both.
    std::map<qint32, int> placed;
    for (const MapWire::TMapListRow& row : maps) {
        const std::optional<QByteArray> bytes = Load(*viewer, row.Id);
        ASSERT_TRUE(bytes) << qPrintable(row.Name);
        const TMapDocument map = TMapDocument::FromBytes(*bytes);
        EXPECT_EQ(PictureFormat(map.Background), QStringLiteral("svg")) << qPrintable(row.Name);
        EXPECT_GT(map.Width, 0);
        EXPECT_GT(map.Height, 0);
        int doorsHere = 0;
        for (const TMapControl& control : map.Controls) {
            if (control.ClassName != QLatin1String("TAccessDoor")) continue;
            ++doorsHere;
            // Find gives a null pointer for a property the control lacks, so each one is asserted
            // before its value is used.
            const QVariant* link = control.Find(QStringLiteral("Link"));
            ASSERT_TRUE(link) << qPrintable(row.Name);
            const auto door = doors.find(link->toInt());
            ASSERT_NE(door, doors.end()) << qPrintable(row.Name) << " links " << link->toInt();
            ++placed[door->first];
            const QVariant* name = control.Find(QStringLiteral("Name"));
            ASSERT_TRUE(name);
            EXPECT_EQ(name->toString(), door->second.Name);
            const QVariant* left = control.Find(QStringLiteral("Left"));
            const QVariant* top = control.Find(QStringLiteral("Top"));
            ASSERT_TRUE(left && top);
            EXPECT_GE(left->toLongLong(), 0);
            // The upper bound is strict: the door's corner must lie inside the plan, and one
            // placed exactly at Width would be off its edge.
            EXPECT_LT(left->toLongLong(), map.Width);
            EXPECT_GE(top->toLongLong(), 0);
            EXPECT_LT(top->toLongLong(), map.Height);
        }
        EXPECT_GT(doorsHere, 0) << qPrintable(row.Name);
    }
    // Each door of the site on exactly one plan.
    for (const auto& [id, door] : doors)
        EXPECT_EQ(placed[id], 1) << qPrintable(door.Name);
}

// The first question is asked before the new maps exist, so the later answers are right only if
// each store and delete also updates what was read for it.
TEST_F(MapServiceTest, TheMapsLinkingAnObjectFollowEveryStoreAndDeleteWithoutReloadingTheMaps) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    auto viewer = LogIn(QStringLiteral("viewer"));
    // Asked before the new maps exist: the index is read from the stored maps, then kept.
    EXPECT_TRUE(Links(*viewer, {7001, 7002}).isEmpty());

    // Builds a map with one door per link and names each door after the map and the object, as in
    // "B 7002". A row in a reply thereby shows which map and which control it came from.
    const auto mapOf = [](const QString& label, QList<qint32> links) {
        TMapDocument map = SmallMap(label);
        map.Controls.clear();
        for (qint32 link : links)
            map.Controls.append({QStringLiteral("TAccessDoor"),
                                 {{QStringLiteral("Name"), QStringLiteral("%1 %2").arg(label).arg(link)},
                                  {QStringLiteral("Link"), link}}});
        return map.ToBytes();
    };
    // The map called B is stored ahead of A on purpose: rows in order of the list then differ from
    // rows in order of storing.
    TServiceClient::TReply stored =
        engineer->Command(C::MapStore, StorePayload(0, QStringLiteral("B korrus"), mapOf("B", {7001, 7002})));
    ASSERT_TRUE(stored.Ok) << qPrintable(stored.Message);
    const qint32 b = MapWire::TMapIdRequest::Read(stored.Result).Id;
    stored = engineer->Command(C::MapStore, StorePayload(0, QStringLiteral("A korrus"), mapOf("A", {7002})));
    ASSERT_TRUE(stored.Ok) << qPrintable(stored.Message);
    const qint32 a = MapWire::TMapIdRequest::Read(stored.Result).Id;

    // In the order of the map list ("A" before "B"), only the objects asked for.
    using R = MapWire::TMapLinkRow;
    // The order of the request does not matter: 7002 is asked for first, yet within map B the row
    // of 7001 comes first. Object 7002 is on both maps and gives two rows, while 9999 is on none
    // and gives no row and no error.
    EXPECT_EQ(Links(*viewer, {7002, 7001, 9999}), (QList<R>{{7002, a, QStringLiteral("A 7002")},
                                                            {7001, b, QStringLiteral("B 7001")},
                                                            {7002, b, QStringLiteral("B 7002")}}));

    // A map stored again links what it links now; a deleted one nothing.
    ASSERT_TRUE(
        engineer->Command(C::MapStore, StorePayload(b, QStringLiteral("B korrus"), mapOf("B", {7003}), 1))
            .Ok);
    // Map B dropped 7001 and 7002 for 7003, so its old rows must vanish. The row of map A for 7002
    // has to stay, as only B was stored again.
    EXPECT_EQ(Links(*viewer, {7001, 7002, 7003}),
              (QList<R>{{7002, a, QStringLiteral("A 7002")}, {7003, b, QStringLiteral("B 7003")}}));
    ASSERT_TRUE(engineer->Command(C::MapDelete, IdPayload(a)).Ok);
    EXPECT_EQ(Links(*viewer, {7001, 7002, 7003}), (QList<R>{{7003, b, QStringLiteral("B 7003")}}));
    // A refused store leaves the index as the file is.
    EXPECT_FALSE(
        engineer->Command(C::MapStore, StorePayload(b, QStringLiteral("B korrus"), QByteArray("x"), 2)).Ok);
    EXPECT_EQ(Links(*viewer, {7003}), (QList<R>{{7003, b, QStringLiteral("B 7003")}}));

    // One request carries at most MaxLinkIds objects.
    QList<qint32> many(MapWire::TMapLinksRequest::MaxLinkIds, 7003);
    EXPECT_EQ(Links(*viewer, many).size(), 1);
    many.append(7003);
    const TServiceClient::TReply tooMany = viewer->Command(C::MapLinks, LinksPayload(many));
    EXPECT_FALSE(tooMany.Ok);
    EXPECT_TRUE(tooMany.Message.contains(QStringLiteral("Liiga palju objekte")))
        << qPrintable(tooMany.Message);
    // The length is given because the second byte is zero, and a plain string would end before it.
    EXPECT_FALSE(viewer->Command(C::MapLinks, QByteArray("\x05\x00", 2)).Ok);
}

TEST_F(MapServiceTest, EachDemoDoorIsFoundOnTheOneFloorPlanThatShowsIt) {
    auto viewer = LogIn(QStringLiteral("viewer"));
    // All nodes are asked for, not just the doors; those that no map links simply have no row.
    // That the doors are all present is the matter of the test of the demo site's floor plans.
    QList<qint32> nodes;
    for (const Link::TObjectRecord& r : viewer->LoadObjects())
        if (r.ObjectType == QLatin1String("Node")) nodes.append(r.Id);
    std::map<qint32, int> found;
    for (const MapWire::TMapLinkRow& row : Links(*viewer, nodes)) {
        ++found[row.ObjectId];
        const std::optional<QByteArray> bytes = Load(*viewer, row.MapId);
        ASSERT_TRUE(bytes);
        const TMapDocument map = TMapDocument::FromBytes(*bytes);
        // The row must agree with the map itself: one and the same control has to carry both the
        // object's id and the name given in the row, so a right link beside a wrong name fails.
        const bool there = std::any_of(map.Controls.begin(), map.Controls.end(), [&](const TMapControl& c) {
            const QVariant* link = c.Find(QStringLiteral("Link"));
            const QVariant* name = c.Find(QStringLiteral("Name"));
            return link && link->toInt() == row.ObjectId && name && name->toString() == row.ControlName;
        });
        EXPECT_TRUE(there) << row.ObjectId << " on map " << row.MapId;
    }
    ASSERT_FALSE(found.empty());
    for (const auto& [id, count] : found)
        EXPECT_EQ(count, 1) << id;
}

// A site of the version before the maps: made new, then taken back to what that version had.
TEST(MapSchemaTest, ASiteOfTheVersionBeforeTheMapsIsUpgradedInPlaceAndKeepsItsData) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("site.db"));
    // Declared outside the block because the count is compared after the upgrade, while the store
    // that made the site has to be closed before the raw connection changes its tables.
    int objects = 0;
    {
        TSiteStore store(path);
        objects = CommitDemoSite(store);
    }
    ASSERT_GT(objects, 0);
    {
        // A connection of its own under the name "raw" keeps Qt's default connection out of this.
        // The query and the handle live in this block because removeDatabase must not be called
        // while either still exists.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Nor had it the tables of the versions after it.
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE maps")));
        // Whole tables go here, so the columns that later versions added to maps and schedule need
        // no statements of their own, whereas users keeps its table and loses columns one by one.
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE schedule")));
        for (const QString& statement : UndoCardColumnsOfVersion12() + UndoUserColumnsOfVersion11())
            ASSERT_TRUE(q.exec(statement));
        ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE users DROP COLUMN revision")));
        for (const QString& statement : UndoEventColumnsOfVersion10())
            ASSERT_TRUE(q.exec(statement));
        // The number in the file has to go back together with the tables. Opening the store below
        // is expected to bring it from 5 to SchemaVersion.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA user_version = 5")));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));

    TSiteStore store(path);
    QSqlQuery version = store.Exec(QStringLiteral("PRAGMA user_version"));
    ASSERT_TRUE(version.next());
    EXPECT_EQ(version.value(0).toInt(), TSiteStore::SchemaVersion);
    version.finish();
    // The same number of objects, the account and the demo mark must all survive, as the upgrade
    // works on the existing file instead of making a new site.
    EXPECT_EQ(int(store.LoadObjects().size()), objects);
    EXPECT_TRUE(store.FindAccount(QStringLiteral("engineer")));
    EXPECT_TRUE(store.IsDemo());

    // The upgraded site keeps maps as a new one does.
    TMapStore maps(store);
    QStringList logged;
    const auto log = [&](const QString& text) { logged.append(text); };
    TBufferProtocol list(maps.Execute(QString(C::MapList), {}, log));
    // The demo's floor plans went with the dropped table, and the upgrade makes the table without
    // filling it again.
    EXPECT_TRUE(MapWire::TMapListReply::Read(list).Rows.isEmpty());
    const QByteArray map = SmallMap(QStringLiteral("uus")).ToBytes();
    const qint32 id = maps.Store(0, QStringLiteral("Uus"), map, log);
    TBufferProtocol loaded(maps.Execute(QString(C::MapLoad), IdPayload(id), log));
    EXPECT_EQ(MapWire::TMapLoadReply::Read(loaded).Bytes, map);
    // One entry for the one store. Listing and loading were given the same callback and must not
    // have used it.
    EXPECT_EQ(logged.size(), 1);
}

// --- doors forced open on the demo site -------------------------------------------------------

namespace {

// What a test needs from the log entry: the object it is about and the text shown to the user.
struct TAlarmSeen {
    qint32 DoorId = 0;
    QString Text;
};

// Waits for the log entry of a door forced open; the door's status records on the way are kept.
std::optional<TAlarmSeen> WaitForForcedDoor(TServiceClient& client, int timeoutMs) {
    Link::TFrame frame;
    // Component and event code must both match, so other log entries are passed over. Running out
    // of time gives an empty optional, which leaves it to the caller to word the failure.
    if (!client.WaitFor(
            [](Link::TFrame& f) {
                if (f.FrameKind != Kind::LogEvent) return false;
                const Link::TLogEvent e = Link::TLogEvent::Read(f.Body);
                return e.ComponentId == SoyalComponentId &&
                       e.EventCode == TDemoAlarms::DoorForcedOpenEventCode;
            },
            &frame, timeoutMs))
        return std::nullopt;
    const Link::TLogEvent e = Link::TLogEvent::Read(frame.Body);
    return TAlarmSeen{e.ObjectId, e.Text};
}

// The next status of the node that satisfies the test of its flags.
bool WaitForFlags(TServiceClient& client, qint32 id, const std::function<bool(quint16)>& test) {
    // A status frame can hold records of many nodes, so each record is looked at and those of
    // other nodes are skipped. A record of the right node whose flags fail the test does not end
    // the wait either; a later one may still pass.
    return client.WaitFor([&](Link::TFrame& f) {
        if (f.FrameKind != Kind::Status) return false;
        for (const Link::TStatusRecord& r : StatusRecords(f))
            if (r.ObjectId == id) {
                TTypedNode node;
                TBufferProtocol status(r.Status);
                node.ReadStatus(status, r.Version);
                if (test(node.Flags())) return true;
            }
        return false;
    });
}

} // namespace

TEST(DemoAlarmsTest, ADoorOfTheDemoSiteIsForcedOpenNowAndThenUntilTheOperatorDismissesIt) {
    // The interval by option, and by the environment a host's own service inherits.
    const struct {
        const char* Case;
        QStringList Options;
        bool ByEnvironment;
    } cases[] = {
        {"--alarm-interval", {QStringLiteral("--alarm-interval"), QStringLiteral("50")}, false},
        {"ACCESS_SERVICE_ALARM_INTERVAL", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString site = dir.filePath(QStringLiteral("site.db"));
        TServiceProcess service;
        // The variable is set just around the start, since the process takes over the environment
        // as it is launched. It is removed before the ASSERT below, because a failed ASSERT leaves
        // the test at once and would let the setting reach services started later.
        if (c.ByEnvironment) qputenv("ACCESS_SERVICE_ALARM_INTERVAL", "50");
        const bool started = service.Start(site, true, 20, c.Options);
        if (c.ByEnvironment) qunsetenv("ACCESS_SERVICE_ALARM_INTERVAL");
        ASSERT_TRUE(started) << service.Errors().constData();
        TServiceClient client;
        ASSERT_TRUE(client.Connect(service.Port()));
        ASSERT_TRUE(client.Login(QStringLiteral("operator"), Token(site, QStringLiteral("operator"))).Ok);
        // Names are kept by id so that the alarm can be checked both for being about a door at all
        // and for naming that very door in its text.
        std::map<qint32, QString> doors;
        for (const Link::TObjectRecord& r : client.LoadObjects()) {
            TTypedNode node;
            TBufferProtocol params(r.Params);
            if (r.ObjectType == QLatin1String("Node")) node.ReadParams(params);
            if (r.ObjectType == QLatin1String("Node") && node.IsDoorNode()) doors[r.Id] = r.Name;
        }

        // The 30 seconds are a ceiling, not a delay: with an interval of 50 the wait ends as soon
        // as the entry arrives.
        const std::optional<TAlarmSeen> alarm = WaitForForcedDoor(client, 30000);
        ASSERT_TRUE(alarm) << "no door was forced open";
        ASSERT_TRUE(doors.count(alarm->DoorId)) << alarm->DoorId << " is no door";
        EXPECT_EQ(alarm->Text, QStringLiteral("Uks avati jõuga: %1").arg(doors[alarm->DoorId]));
        // The door reports the alarm (and stays answering), and a dismissal ends it.
        EXPECT_TRUE(WaitForFlags(client, alarm->DoorId, [](quint16 flags) {
            return (flags & NodeFlags::Alarm) && (flags & NodeFlags::Online);
        }));
        TBufferProtocol dismiss;
        TSetDoorStateCommand{alarm->DoorId, 6, Variant(0)}.Write(dismiss);
        // The client is logged in as operator, so an accepted reply also shows that this class may
        // end an alarm without help from a higher one.
        ASSERT_TRUE(client.Command(C::SetDoorState, dismiss.Data()).Ok);
        EXPECT_TRUE(
            WaitForFlags(client, alarm->DoorId, [](quint16 flags) { return !(flags & NodeFlags::Alarm); }));
        // Now and then: it happens again.
        EXPECT_TRUE(WaitForForcedDoor(client, 30000));
    }
}

TEST(DemoAlarmsTest, AQuietServiceForcesNoDoorOpenWhileAnotherDoes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The quiet services get these short intervals too. The only thing that sets them apart from
    // the loud one is the quiet switch, so it has to win over intervals that would otherwise bring
    // events quickly.
    const QStringList fast{QStringLiteral("--alarm-interval"), QStringLiteral("20"),
                           QStringLiteral("--card-interval"), QStringLiteral("20")};
    struct TQuiet {
        const char* Case;
        QStringList Options;
        bool ByEnvironment;
    } quietCases[] = {
        {"--quiet", fast + QStringList{QStringLiteral("--quiet")}, false},
        {"ACCESS_SERVICE_QUIET", fast, true},
    };
    // Started first, so the quiet ones have had at least the time the other needs.
    std::vector<std::unique_ptr<TServiceProcess>> quiet;
    std::vector<std::unique_ptr<TServiceClient>> quietClients;
    for (const TQuiet& q : quietCases) {
        // Each service gets its own database. Removing the dashes turns "--quiet" into "quiet.db",
        // and the name of the variable has none to remove.
        const QString site =
            dir.filePath(QString::fromLatin1(q.Case).remove(QLatin1Char('-')) + QStringLiteral(".db"));
        if (q.ByEnvironment) qputenv("ACCESS_SERVICE_QUIET", "1");
        auto service = std::make_unique<TServiceProcess>();
        const bool started = service->Start(site, true, 20, q.Options);
        if (q.ByEnvironment) qunsetenv("ACCESS_SERVICE_QUIET");
        ASSERT_TRUE(started) << q.Case << service->Errors().constData();
        auto client = std::make_unique<TServiceClient>();
        ASSERT_TRUE(client->Connect(service->Port()));
        ASSERT_TRUE(client->Login(QStringLiteral("operator"), Token(site, QStringLiteral("operator"))).Ok);
        quiet.push_back(std::move(service));
        quietClients.push_back(std::move(client));
    }
    const QString site = dir.filePath(QStringLiteral("loud.db"));
    TServiceProcess loud;
    ASSERT_TRUE(loud.Start(site, true, 20, fast)) << loud.Errors().constData();
    TServiceClient client;
    ASSERT_TRUE(client.Connect(loud.Port()));
    ASSERT_TRUE(client.Login(QStringLiteral("operator"), Token(site, QStringLiteral("operator"))).Ok);
    // Three alarms in a row from the loud service show that the settings do produce them, and give
    // the quiet services that much time in which to go wrong.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WaitForForcedDoor(client, 30000)) << "the service that is not quiet forced no door open";

    for (size_t i = 0; i < quietClients.size(); ++i) {
        TServiceClient& q = *quietClients[i];
        QSet<qint32> nodes;
        for (const Link::TObjectRecord& r : q.LoadObjects())
            if (r.ObjectType == QLatin1String("Node")) nodes.insert(r.Id);
        ASSERT_FALSE(nodes.isEmpty());
        // Its answer comes after whatever it sent before.
        ASSERT_TRUE(q.Command(C::MapList, {}).Ok);
        // Counts the node records that were examined. Without it the test would pass just as well
        // if no status had arrived and the loop had checked nothing; there may be more records
        // than nodes, as a node can report again.
        int records = 0;
        for (Link::TFrame& f : q.Broadcasts()) {
            if (f.FrameKind == Kind::LogEvent) {
                const Link::TLogEvent e = Link::TLogEvent::Read(f.Body);
                EXPECT_NE(e.EventCode, TDemoAlarms::DoorForcedOpenEventCode) << quietCases[i].Case;
                // Nor is a card shown at a door, nor a network error made up.
                EXPECT_NE(e.ComponentId, SoyalComponentId) << quietCases[i].Case << " " << e.EventCode;
            }
            if (f.FrameKind != Kind::Status) continue;
            for (const Link::TStatusRecord& r : StatusRecords(f)) {
                if (!nodes.contains(r.ObjectId)) continue;
                ++records;
                TTypedNode node;
                TBufferProtocol status(r.Status);
                node.ReadStatus(status, r.Version);
                EXPECT_FALSE(node.Flags() & NodeFlags::Alarm) << quietCases[i].Case << " " << r.ObjectId;
            }
        }
        // The welcome's status of every node was looked at.
        EXPECT_GE(records, nodes.size()) << quietCases[i].Case;
    }
}

// A site of the version before the revisions of users and maps: every row starts at revision 1,
// and a change of a map made at it is stored while one made at another is refused.
TEST(RevisionSchemaTest, ASiteOfTheVersionBeforeGetsRevisionOneForItsUsersAndMaps) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("site.db"));
    qint32 map = 0;
    {
        TSiteStore store(path);
        CommitDemoSite(store);
        // Stored while the table is still at the current schema, so there is a map with a known id
        // whose revision can then be taken away.
        map = TMapStore(store).Store(0, QStringLiteral("Vana"), SmallMap(QStringLiteral("vana")).ToBytes(),
                                     [](const QString&) {});
        // Unlike the test that goes back to version 5, the tables maps and schedule existed by
        // this version, so their rows stay and just the later columns are dropped.
        for (const QString& statement : UndoCardColumnsOfVersion12() + UndoUserColumnsOfVersion11())
            store.Exec(statement);
        store.Exec(QStringLiteral("ALTER TABLE users DROP COLUMN revision"));
        store.Exec(QStringLiteral("ALTER TABLE maps DROP COLUMN revision"));
        // Nor who changed a period last, which came after it.
        store.Exec(QStringLiteral("ALTER TABLE schedule DROP COLUMN changed_by"));
        for (const QString& statement : UndoEventColumnsOfVersion10())
            store.Exec(statement);
        // Set last, with the tables already as that version had them. The next opening then
        // upgrades from 7.
        store.Exec(QStringLiteral("PRAGMA user_version = 7"));
    }
    TSiteStore store(path);
    // Lowest and highest both being 1 proves it for each row without reading them one by one. The
    // count must be checked as well, as a table without rows would have no lowest or highest
    // value.
    QSqlQuery users = store.Exec(QStringLiteral("SELECT COUNT(*), MIN(revision), MAX(revision) FROM users"));
    ASSERT_TRUE(users.next());
    EXPECT_GT(users.value(0).toInt(), 0);
    EXPECT_EQ(users.value(1).toInt(), 1);
    EXPECT_EQ(users.value(2).toInt(), 1);
    users.finish();
    TMapStore maps(store);
    const auto log = [](const QString&) {};
    const QByteArray bytes = SmallMap(QStringLiteral("uus")).ToBytes();
    // The order matters: the store with revision 2 must fail and leave the map at 1, or the store
    // with 1 right after it would be refused as well. That one returns the same id, so the row is
    // changed and not added.
    EXPECT_THROW(maps.Store(map, QStringLiteral("Vana"), bytes, log, 2), EVeskoraReplyError);
    EXPECT_EQ(maps.Store(map, QStringLiteral("Vana"), bytes, log, 1), map);
    TBufferProtocol loaded(maps.Execute(QString(C::MapLoad), IdPayload(map), log));
    // The accepted store replaced the content and moved the revision from 1 to 2, so an upgraded
    // map counts on from there like a new one.
    EXPECT_EQ(MapWire::TMapLoadReply::Read(loaded), (MapWire::TMapLoadReply{bytes, 2}));
}
