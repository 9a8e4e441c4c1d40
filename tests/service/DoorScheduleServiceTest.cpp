/*
 * Drives door schedules and door commands through a running service and checks what comes back as
 * replies, status records and log events. The fixture logs accounts in, loads the schedule into a
 * client memory table over a protocol link and posts periods there; applying the table sends them,
 * and the door's next status records show the effect. Order matters: a login's first frames are
 * run through before the test acts, and a table needs its fields, parameters and link before it
 * loads. Two tests do without the fixture: one reopens a store set back to schema version 6, the
 * other asks for the period in force among fixed lists.
 */
#include "DemoSiteTest.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessCommon.h"
#include "service/DemoSite.h"
#include "service/SimulatedControllers.h"
#include "service/SiteStore.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Link::Kind;
using namespace DateTimeUtil;

// The stamp's date as the status record counts it: 1 January of year 1 is day 1.
qint32 DayNumber(const QDate& date) {
    // Julian day numbers turn both dates into plain counts, so no month or leap year arithmetic is
    // needed. 31 January of year 1 lies 30 days after the base and gives 30 + 1 = 31. The
    // difference is taken in 64 bits and narrowed last.
    return qint32(date.toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1);
}

// A door command's payload: the door, its state code and the period in seconds.
QByteArray DoorCommand(qint32 door, quint8 code, int period) {
    // The command's own Write lays out the bytes, so the tests hold no second copy of the field
    // order.
    TBufferProtocol b;
    TSetDoorStateCommand{door, code, Variant(period)}.Write(b);
    return b.Data();
}

// Builds on the demo site fixture, which supplies m_service, m_site and Token, and adds the steps
// a host takes with the schedule.
class DoorScheduleServiceTest : public TDemoSiteTest {
protected:
    // Owns the connection. A protocol link is given the bare pointer from Client.get(), so the
    // session is declared before its link and is destroyed after it.
    struct TSession {
        std::unique_ptr<TServiceClient> Client;
        qint64 AccountId = 0;
    };
    // Checks with EXPECT because gtest's ASSERT macros return without a value and so can't stand
    // in a function that returns one. A failed login is recorded and the test goes on.
    TSession Session(const QString& account) {
        TSession s;
        s.Client = std::make_unique<TServiceClient>();
        EXPECT_TRUE(s.Client->Connect(m_service.Port()));
        TServiceClient::TReply reply = s.Client->Login(account, Token(m_site, account));
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        s.AccountId = Link::TLoginReply::Read(reply.Result).UserId;
        // Runs through the frames that follow a login up to the one that ends them, before the
        // test sends anything of its own.
        EXPECT_TRUE(s.Client->WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::EventsDone; }));
        return s;
    }

    // Asks for the whole object list on each call and takes the first record of that name. A
    // missing name records a failure and gives 0, so the caller carries on with an id that belongs
    // to no named object.
    qint32 IdOf(TServiceClient& client, const QString& name) {
        for (const Link::TObjectRecord& r : client.LoadObjects())
            if (r.Name == name) return r.Id;
        ADD_FAILURE() << "no object " << qPrintable(name);
        return 0;
    }

    // The schedule as a host's client table holds it, loaded through the link.
    static void OpenSchedule(TClientMemTable& t, TClientProtocolLink& link, qint64 userId) {
        // The fields are declared before the key names that refer to them, and Load comes last
        // because it needs the table name, the parameters and the link.
        t.AddField(QStringLiteral("USER_ID"), TFieldType::Int64);
        t.AddField(QStringLiteral("ID"), TFieldType::Integer);
        t.AddField(QStringLiteral("DOOR_ID"), TFieldType::Integer);
        t.AddField(QStringLiteral("ZONE_TYPE"), TFieldType::Integer);
        t.AddField(QStringLiteral("START_TIME"), TFieldType::DateTime);
        t.AddField(QStringLiteral("END_TIME"), TFieldType::DateTime);
        t.AddField(QStringLiteral("DESCRIPTION"), TFieldType::String);
        t.SetTableName(WireNames::Table::Schedule);
        t.SetKeyFields({QStringLiteral("USER_ID"), QStringLiteral("ID")});
        // The parameter doesn't limit the rows to this account: the viewer's load below brings
        // periods, none of them the viewer's own.
        t.SetParam(QStringLiteral("USER_ID"), Variant(qint64(userId)));
        t.SetParam(QStringLiteral("ID"), Variant::Null());
        t.SetParam(QStringLiteral("FILTER"), Variant::Null());
        // The table gets the link by address, so the link has to outlive the table.
        t.SetProtocolLink(&link);
        t.Load();
    }

    // Only fills the memory table; the service hears of the row when the caller runs ApplyUpdates.
    // ID is left unset because the service gives it. USER_ID is what the host claims, which a test
    // may choose to be wrong.
    static void AddPeriod(TClientMemTable& t, qint32 door, int zoneType, TDateTime start, TDateTime end,
                          qint64 userId) {
        t.Append();
        t.SetValue(QStringLiteral("USER_ID"), Variant(userId));
        t.SetValue(QStringLiteral("DOOR_ID"), door);
        t.SetValue(QStringLiteral("ZONE_TYPE"), zoneType);
        t.SetValue(QStringLiteral("START_TIME"), Variant::FromDateTime(start));
        t.SetValue(QStringLiteral("END_TIME"), Variant::FromDateTime(end));
        t.SetValue(QStringLiteral("DESCRIPTION"), QStringLiteral("test"));
        t.Post();
    }

    // Reads status records of the node until one satisfies the condition.
    bool StatusUntil(TServiceClient& client, qint32 id, TTypedNode& node,
                     const std::function<bool(const TTypedNode&)>& done) {
        // Looks at no more than 20 frames that concern the object, so a condition that never comes
        // true ends in false instead of an endless loop. A wait that fails ends it sooner.
        for (int i = 0; i < 20; ++i) {
            Link::TFrame frame;
            if (!client.WaitFor([id](Link::TFrame& f) { return StatusOf(f, id); }, &frame)) return false;
            for (const Link::TStatusRecord& r : Link::TStatusBatch::Read(frame.Body).Records)
                if (r.ObjectId == id) {
                    // The record carries its status as raw bytes with the version they were
                    // written in, and the node needs both to read them.
                    TBufferProtocol status(r.Status);
                    node.ReadStatus(status, r.Version);
                }
            // Judged once the whole batch is read: if a batch held two records of the object, the
            // later one would count. The node keeps this state after the return, so callers go on
            // to check its other fields.
            if (done(node)) return true;
        }
        return false;
    }
};

// A viewer loads the schedule without error, but applying a row of its own is refused with the
// name of the missing right.
TEST_F(DoorScheduleServiceTest, ReadingIsForEveryoneWritingForOperators) {
    TSession viewer = Session(QStringLiteral("viewer"));
    TClientProtocolLink link(viewer.Client.get());
    TClientMemTable table;
    ASSERT_NO_THROW(OpenSchedule(table, link, viewer.AccountId));
    // The demo's periods, made by the operator, are there for the viewer to read.
    const int demoRows = table.RecordCount();
    // Without rows the loop below would check nothing and still pass.
    ASSERT_GT(demoRows, 0);
    for (table.First(); !table.Eof(); table.Next())
        EXPECT_NE(table.Value(QStringLiteral("USER_ID")).ToInt64(), viewer.AccountId);
    // A TDateTime counts days, so 0.01 is a little over 14 minutes. The row is sound in itself:
    // type 4 on a real door with its end after its start, which leaves the account as the reason
    // for the refusal.
    AddPeriod(table, IdOf(*viewer.Client, QStringLiteral("Peauks")), 4, Now(), Now() + 0.01,
              viewer.AccountId);
    try {
        table.ApplyUpdates();
        // Reached only when ApplyUpdates did not throw.
        ADD_FAILURE() << "a viewer wrote the schedule";
    } catch (const EVeskoraReplyError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Puudub õigus: uste graafikute muutmine"));
    }
    // A fresh table shows what the service holds; the first one had the refused row appended to it
    // locally.
    TClientMemTable again;
    OpenSchedule(again, link, viewer.AccountId);
    EXPECT_EQ(again.RecordCount(), demoRows);
}

// Puts a good row and a bad one in the same batch and expects neither to be stored, whichever rule
// the bad one breaks.
TEST_F(DoorScheduleServiceTest, RowsThatNameNoDoorOrNoPeriodAreRefusedAsOneBatch) {
    TSession op = Session(QStringLiteral("operator"));
    TClientProtocolLink link(op.Client.get());
    const qint32 door = IdOf(*op.Client, QStringLiteral("Fuajee uks"));
    const qint32 controller = IdOf(*op.Client, QStringLiteral("Peamaja kontroller"));
    const TDateTime now = Now();
    // One broken rule a case: an id that exists but is a controller, a zone type of 5, and an end
    // equal to its start, so a period of no length is refused too.
    const struct {
        qint32 Door;
        int ZoneType;
        TDateTime Start, End;
        const char* Refusal;
    } cases[] = {
        {controller, 4, now, now + 0.1, "FK_ACCESS_SCHEDULE_DOOR"},
        {door, 5, now, now + 0.1, "CHK_SCHEDULE_ZONE_TYPE"},
        {door, 3, now, now, "Graafiku lõpp peab olema hilisem kui algus."},
    };
    for (const auto& c : cases) {
        // A new table for each case, so the rows refused in the case before are not sent again.
        TClientMemTable table;
        OpenSchedule(table, link, op.AccountId);
        const int before = table.RecordCount();
        // A sound row goes first: the refused one takes it back with it.
        AddPeriod(table, door, 3, now, now + 0.1, op.AccountId);
        AddPeriod(table, c.Door, c.ZoneType, c.Start, c.End, op.AccountId);
        try {
            table.ApplyUpdates();
            ADD_FAILURE() << c.Refusal << " was stored";
        } catch (const EVeskoraReplyError& e) {
            // Looks for a part of the message, since for the first two cases the expected text is
            // just the name of a constraint.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Refusal))) << qPrintable(e.Message());
        }
        TClientMemTable reloaded;
        OpenSchedule(reloaded, link, op.AccountId);
        // An unchanged count shows that the sound first row was not kept either.
        EXPECT_EQ(reloaded.RecordCount(), before) << c.Refusal;
    }
}

// A closing kept for today: the door reports it with the kind bit clear and stays closed when told
// to open; another operator sees the period with its maker's account and may release it.
TEST_F(DoorScheduleServiceTest, AClosingKeepsTheDoorClosedAndAnotherAccountCanReleaseIt) {
    TSession op = Session(QStringLiteral("operator"));
    TSession engineer = Session(QStringLiteral("engineer"));
    // With one and the same account the release at the end would prove nothing about another
    // operator.
    ASSERT_NE(op.AccountId, engineer.AccountId);
    TClientProtocolLink link(op.Client.get());
    const qint32 door = IdOf(*op.Client, QStringLiteral("Fuajee uks"));
    const QDate today = QDate::currentDate();
    const TDateTime start = Today();
    // Midnight tomorrow less one minute: 23:59 today, so the period begins and ends on the same
    // date.
    const TDateTime end = Today() + 1 - EncodeTime(0, 1);

    TClientMemTable table;
    OpenSchedule(table, link, op.AccountId);
    // The account the host claims is not the one the period records.
    AddPeriod(table, door, 4, start, end, op.AccountId + 1000);
    ASSERT_NO_THROW(table.ApplyUpdates());

    TTypedNode node;
    ASSERT_TRUE(StatusUntil(*op.Client, door, node, [](const TTypedNode& n) { return n.Schedule().Active; }));
    EXPECT_FALSE(node.Schedule().KindBit);
    EXPECT_EQ(node.Schedule().From.Date, DayNumber(today));
    EXPECT_EQ(node.Schedule().From.Time, 0);
    EXPECT_EQ(node.Schedule().To.Date, DayNumber(today));
    // Times are in milliseconds since midnight: 23:59 is 1439 minutes, or 86,340,000.
    EXPECT_EQ(node.Schedule().To.Time, (23 * 60 + 59) * 60 * 1000);

    // The command is accepted even though the closing holds the door: Ok tells that it was taken,
    // not that the door opened. Code 0 opens, here for 15 seconds.
    ASSERT_TRUE(op.Client->Command(WireNames::Command::SetDoorState, DoorCommand(door, 0, 15)).Ok);
    // The condition accepts the first status that comes, because a flag that should stay as it is
    // gives no change to wait for.
    ASSERT_TRUE(StatusUntil(*op.Client, door, node, [](const TTypedNode&) { return true; }));
    EXPECT_FALSE(node.Flags() & NodeFlags::Open);
    // A door without a period of its own is not held by another door's.
    const qint32 other = IdOf(*op.Client, QStringLiteral("Trepikoja uks"));
    ASSERT_TRUE(op.Client->Command(WireNames::Command::SetDoorState, DoorCommand(other, 0, 15)).Ok);
    TTypedNode otherNode;
    EXPECT_TRUE(StatusUntil(*op.Client, other, otherNode,
                            [](const TTypedNode& n) { return (n.Flags() & NodeFlags::Open) != 0; }));
    EXPECT_FALSE(otherNode.Schedule().Active);

    TClientProtocolLink engineerLink(engineer.Client.get());
    TClientMemTable seen;
    OpenSchedule(seen, engineerLink, engineer.AccountId);
    const int doorField = seen.FieldIndex(QStringLiteral("DOOR_ID"));
    // The filter narrows RecordCount and the current row to this door. It refers to doorField and
    // door by reference, so both must live as long as the filter is in use.
    seen.SetFilter([&](const TMemTable& t, int row) { return t.RowValue(row, doorField).ToInt() == door; });
    // Exactly one row: the demo site brings no period of its own for this door.
    ASSERT_EQ(seen.RecordCount(), 1);
    // The period was posted with an account number 1000 too high, yet it carries the account of
    // the session that sent it.
    EXPECT_EQ(seen.Value(QStringLiteral("USER_ID")).ToInt64(), op.AccountId);
    EXPECT_EQ(seen.Value(QStringLiteral("DOOR_ID")).ToInt(), door);
    // Removes the current row, the one the filter left, from the memory table; ApplyUpdates then
    // sends the removal to the service.
    seen.Delete();
    ASSERT_NO_THROW(seen.ApplyUpdates());
    ASSERT_TRUE(
        StatusUntil(*op.Client, door, node, [](const TTypedNode& n) { return !n.Schedule().Active; }));
    // Compares the whole record with an empty one, so dates, times and kind bit must be cleared
    // along with Active.
    EXPECT_EQ(node.Schedule(), TNodeSchedule{});
}

// No door command is sent here: the period alone opens the door, and its removal closes it again.
TEST_F(DoorScheduleServiceTest, AnOpeningOpensTheDoorWithTheKindBitSet) {
    TSession op = Session(QStringLiteral("operator"));
    TClientProtocolLink link(op.Client.get());
    const qint32 door = IdOf(*op.Client, QStringLiteral("Trepikoja uks"));
    TClientMemTable table;
    OpenSchedule(table, link, op.AccountId);
    // An hour on either side of now keeps the period in force for the whole test.
    AddPeriod(table, door, 3, Now() - EncodeTime(1, 0), Now() + EncodeTime(1, 0), op.AccountId);
    ASSERT_NO_THROW(table.ApplyUpdates());
    TTypedNode node;
    ASSERT_TRUE(StatusUntil(*op.Client, door, node, [](const TTypedNode& n) { return n.Schedule().Active; }));
    EXPECT_TRUE(node.Schedule().KindBit);
    EXPECT_TRUE(node.Flags() & NodeFlags::Open);

    // The host reads the table again after a post: the new row gets its id from the service.
    table.Load();
    const int doorField = table.FieldIndex(QStringLiteral("DOOR_ID"));
    table.SetFilter([&](const TMemTable& t, int row) { return t.RowValue(row, doorField).ToInt() == door; });
    // One row shows that the post stored the period once and that the demo site has none for this
    // door; otherwise Delete could hit the wrong row.
    ASSERT_EQ(table.RecordCount(), 1);
    table.Delete();
    ASSERT_NO_THROW(table.ApplyUpdates());
    ASSERT_TRUE(
        StatusUntil(*op.Client, door, node, [](const TTypedNode& n) { return !n.Schedule().Active; }));
    // The status that reports the period gone must show the door closed as well.
    EXPECT_FALSE(node.Flags() & NodeFlags::Open);
}

// Each code as the simulated door takes it, and the activity log's entry naming the door and the
// operator who sent it.
TEST_F(DoorScheduleServiceTest, EveryDoorCodeActsOnTheDoorAndIsLoggedWithTheAccount) {
    TSession op = Session(QStringLiteral("operator"));
    const qint32 door = IdOf(*op.Client, QStringLiteral("Trepikoja uks"));
    // Set lists the flags that must be on after the code, Clear those that must be off. The rows
    // build on each other and can't be reordered: 0 raises the alarm because 4 has armed the door,
    // and 6 then has an alarm to clear while the door stays armed.
    const struct {
        quint8 Code;
        quint16 Set;
        quint16 Clear;
    } steps[] = {
        {3, NodeFlags::Locked, NodeFlags::Unlocked},
        {2, NodeFlags::Unlocked, NodeFlags::Locked},
        {4, NodeFlags::Armed, NodeFlags::Alarm},
        // Opened while armed: the door raises its alarm.
        {0, NodeFlags::Open | NodeFlags::Alarm, 0},
        {6, NodeFlags::Armed, NodeFlags::Alarm},
        {5, 0, NodeFlags::Armed | NodeFlags::Alarm},
        {1, 0, NodeFlags::Open},
    };
    TTypedNode node;
    QList<Link::TLogEvent> events;
    for (const auto& s : steps) {
        ASSERT_TRUE(op.Client->Command(WireNames::Command::SetDoorState, DoorCommand(door, s.Code, 60)).Ok);
        bool status = false;
        // Fixed before the wait, since the predicate appends to events. A command is expected to
        // add one entry: the third step waits for the third.
        const qsizetype logged = events.size() + 1;
        // The log entry and the status may come in either order, so the predicate gathers both and
        // ends the wait when both are there. The count must match exactly; a second entry ahead of
        // the status would keep the wait from ending.
        ASSERT_TRUE(op.Client->WaitFor([&](Link::TFrame& f) {
            if (f.FrameKind == Kind::LogEvent) events.append(Link::TLogEvent::Read(f.Body));
            if (f.FrameKind == Kind::Status)
                for (const Link::TStatusRecord& r : Link::TStatusBatch::Read(f.Body).Records)
                    if (r.ObjectId == door) {
                        TBufferProtocol b(r.Status);
                        node.ReadStatus(b, r.Version);
                        status = true;
                    }
            return status && events.size() == logged;
        })) << int(s.Code);
        // All flags of Set must be on, so code 0 passes only with Open and Alarm together. A Set
        // of 0 asks for nothing.
        EXPECT_EQ(node.Flags() & s.Set, s.Set) << int(s.Code);
        EXPECT_EQ(node.Flags() & s.Clear, 0) << int(s.Code);
    }
    // Checked after the last step, over the entries of all seven commands.
    for (const Link::TLogEvent& e : events) {
        EXPECT_EQ(e.ObjectId, door);
        EXPECT_TRUE(e.Text.contains(QStringLiteral("Trepikoja uks"))) << qPrintable(e.Text);
        EXPECT_TRUE(e.Text.endsWith(QStringLiteral("(operator)"))) << qPrintable(e.Text);
    }
}

// All doors, or the exterior ones only: a fresh login's status tells every door as it is.
TEST_F(DoorScheduleServiceTest, AllDoorsCommandsReachTheExteriorDoorsOnlyWhenAsked) {
    TSession engineer = Session(QStringLiteral("engineer"));
    const QStringList exterior{QStringLiteral("Peauks"), QStringLiteral("Kontori peauks")};
    const QStringList interior{QStringLiteral("Fuajee uks"), QStringLiteral("Trepikoja uks"),
                               QStringLiteral("Lao kontori uks")};
    // Gives the lock state by door name. The first login supplies the names, because status
    // records carry ids alone; the second supplies the statuses.
    const auto lockedDoors = [&]() {
        TSession look = Session(QStringLiteral("viewer"));
        QMap<QString, bool> locked;
        QHash<qint32, QString> names;
        for (const Link::TObjectRecord& r : look.Client->LoadObjects())
            names[r.Id] = r.Name;
        // A second login: its welcome carries every status.
        TServiceClient client;
        EXPECT_TRUE(client.Connect(m_service.Port()));
        EXPECT_TRUE(client.Login(QStringLiteral("viewer"), Token(m_site, QStringLiteral("viewer"))).Ok);
        // Collects as it goes and accepts only EventsDone, so all status frames ahead of that one
        // are read into the map.
        EXPECT_TRUE(client.WaitFor([&](Link::TFrame& f) {
            if (f.FrameKind == Kind::Status)
                for (const Link::TStatusRecord& r : Link::TStatusBatch::Read(f.Body).Records)
                    if (exterior.contains(names.value(r.ObjectId)) ||
                        interior.contains(names.value(r.ObjectId))) {
                        TTypedNode n;
                        TBufferProtocol status(r.Status);
                        n.ReadStatus(status, r.Version);
                        locked[names.value(r.ObjectId)] = (n.Flags() & NodeFlags::Locked) != 0;
                    }
            return f.FrameKind == Kind::EventsDone;
        }));
        return locked;
    };
    // Sends the code as the engineer with a period of 0 and tells whether the service accepted it.
    const auto allDoors = [&](quint8 code, bool exteriorOnly) {
        TBufferProtocol b;
        TSetAllDoorsStateCommand{code, Variant(0), exteriorOnly}.Write(b);
        return engineer.Client->Command(WireNames::Command::SetAllDoorsState, b.Data()).Ok;
    };
    ASSERT_TRUE(allDoors(3, true));
    QMap<QString, bool> locked = lockedDoors();
    // All five doors must have reported. A door missing from the map would read as false below and
    // pass for an unlocked interior door.
    ASSERT_EQ(locked.size(), exterior.size() + interior.size());
    for (const QString& name : exterior)
        EXPECT_TRUE(locked.value(name)) << qPrintable(name);
    for (const QString& name : interior)
        EXPECT_FALSE(locked.value(name)) << qPrintable(name);
    // Locks all five doors, then unlocks the exterior ones, which should leave the reverse of the
    // first result: the interior doors stay locked because the second command passed them by.
    ASSERT_TRUE(allDoors(3, false));
    ASSERT_TRUE(allDoors(2, true));
    locked = lockedDoors();
    for (const QString& name : exterior)
        EXPECT_FALSE(locked.value(name)) << qPrintable(name);
    for (const QString& name : interior)
        EXPECT_TRUE(locked.value(name)) << qPrintable(name);
}

// A site of the version before the door schedules gets their table in place and keeps the rest.
TEST(ScheduleSchemaTest, ASiteOfTheVersionBeforeGetsTheScheduleTableAndKeepsItsData) {
    // Makes an older site out of a new one by taking away what later versions added, then opens it
    // again and lets the store upgrade it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("site.db"));
    int objects = 0;
    {
        // The inner scope closes this store before the same file is opened again.
        TSiteStore store(path);
        objects = CommitDemoSite(store);
        // Nor had it the columns of the versions after it.
        store.Exec(QStringLiteral("DROP TABLE schedule"));
        // Version 7 brought the schedule.
        for (const QString& statement : UndoCardColumnsOfVersion12() + UndoUserColumnsOfVersion11())
            store.Exec(statement);
        store.Exec(QStringLiteral("ALTER TABLE users DROP COLUMN revision"));
        store.Exec(QStringLiteral("ALTER TABLE maps DROP COLUMN revision"));
        for (const QString& statement : UndoEventColumnsOfVersion10())
            store.Exec(statement);
        // SQLite keeps this number in the file for the application's own use. It is set last, once
        // the tables look the part, and makes the next opening start from version 6.
        store.Exec(QStringLiteral("PRAGMA user_version = 6"));
    }
    // An empty site would make the comparison of object counts below pass without meaning.
    ASSERT_GT(objects, 0);
    // Opening the store is the upgrade; no other call is needed.
    TSiteStore store(path);
    QSqlQuery version = store.Exec(QStringLiteral("PRAGMA user_version"));
    ASSERT_TRUE(version.next());
    EXPECT_EQ(version.value(0).toInt(), TSiteStore::SchemaVersion);
    // Ends the read before the store is queried again.
    version.finish();
    EXPECT_EQ(int(store.LoadObjects().size()), objects);
    // The table can be queried and is empty: the upgrade adds no periods of its own.
    QSqlQuery rows = store.Exec(QStringLiteral("SELECT COUNT(*) FROM schedule"));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toInt(), 0);
}

TEST(SchedulePeriodInForce, AClosingWinsElseTheOneStartedLast) {
    // A fixed noon instead of the clock, so the cases that touch the exact moment give the same
    // result on each run.
    const TDateTime at = EncodeDate(2026, 5, 4) + EncodeTime(12, 0);
    const double hour = EncodeTime(1, 0);
    // Start and end are given in hours from that moment: -3 and 3 mean 09:00 to 15:00.
    const auto period = [&](qint64 id, qint32 door, int type, double fromHours, double toHours) {
        return TSchedulePeriod{id, door, type, at + fromHours * hour, at + toHours * hour};
    };
    // All cases ask about door 7; type 4 closes and type 3 opens. A period holds from its start up
    // to but not including its end: (-2, 0) is over at the moment, (0, 2) is in force. In the two
    // openings the first one listed wins, since -1 is later than -2, so place in the list doesn't
    // decide.
    const struct {
        const char* Case;
        QList<TSchedulePeriod> Periods;
        qint64 Expected; // 0: none
    } cases[] = {
        {"none", {}, 0},
        {"another door's", {period(1, 8, 4, -1, 1)}, 0},
        {"ended at the moment", {period(1, 7, 4, -2, 0)}, 0},
        {"starts at the moment", {period(1, 7, 3, 0, 2)}, 1},
        {"not yet started", {period(1, 7, 4, 1, 2)}, 0},
        {"closing over a later opening", {period(1, 7, 4, -3, 3), period(2, 7, 3, -1, 1)}, 1},
        {"closing over an earlier opening", {period(1, 7, 3, -3, 3), period(2, 7, 4, -1, 1)}, 2},
        {"two openings: the later start", {period(1, 7, 3, -1, 3), period(2, 7, 3, -2, 1)}, 1},
        {"two closings: the later start", {period(1, 7, 4, -3, 3), period(2, 7, 4, -2, 1)}, 2},
    };
    for (const auto& c : cases) {
        const TSchedulePeriod* found = TSimulatedControllers::PeriodInForce(c.Periods, 7, at);
        // No period in force comes back as null and is compared as id 0, which none of the listed
        // periods has.
        EXPECT_EQ(found ? found->Id : 0, c.Expected) << c.Case;
    }
}

} // namespace
