#include "PluginFixture.h"

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "mapdoors/MapDoorHooks.h"
#include "model/ServiceInfo.h"
#include "plugin/Clock.h"
#include "plugin/DoorCommands.h"
#include "schedules/Delay.h"
#include "schedules/DoorSchedule.h"
#include "ui/GridView.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <array>

namespace {

using namespace DateTimeUtil;

// The IDs of the nodes loaded in SetUp: the controller drives no door, the other two do, so a test
// can tell the chosen door from its neighbour.
constexpr int ControllerId = 10;
constexpr int DoorId = 11;
constexpr int OtherDoorId = 12;

// The day the plug-in's clock shows in these tests, a second before its midnight: what reads the
// system's date instead fails on every other day, and what reads the clock twice across its
// midnight shows it too.
const QDate ClockDate(2031, 3, 14);
TDateTime ClockDay() {
    return EncodeDate(ClockDate.year(), ClockDate.month(), ClockDate.day());
}

// One decoded SetDoorState payload, its fields in wire order; the period is in seconds, and 0
// means that none was given.
struct TSentDoorCommand {
    qint32 Node = 0;
    quint8 Code = 0;
    int Period = 0;
};

// Lets a scratch node encode its own status, so the bytes follow the format of WriteStatus and
// need no upkeep here when that changes.
QByteArray StatusWith(quint16 flags, const TNodeSchedule& schedule = {}) {
    TCustomNode n;
    n.SetFlags(flags);
    n.SetSchedule(schedule);
    TBufferProtocol b;
    n.WriteStatus(b);
    return b.Data();
}

// A false kindBit makes the schedule a closing, true an opening. The times are converted to time
// stamps, the form in which a node's schedule holds them.
TNodeSchedule ScheduleOf(bool active, bool kindBit, TDateTime from, TDateTime to) {
    return {active, kindBit, ToTimeStamp(from), ToTimeStamp(to)};
}

} // namespace

class TDoorCommandsTest : public TPluginTest {
protected:
    PluginClock::TScopedSource clock{[] { return ClockDay() + 1 - EncodeTime(0, 0, 1); }};

    void SetUp() override {
        TPluginTest::SetUp();
        host.Connect();
        GoOnline({QStringLiteral("SetDoorState"), QStringLiteral("SetAllDoorsState"),
                  QStringLiteral("SetDoorTimezone")},
                 {QStringLiteral("Schedule")});
        TServiceInfo info;
        info.SchedulesEnabled = true;
        host.SetServiceInfo(info.Encode());
        host.LoadObjects(
            {Channel(1, QStringLiteral("Kanal")),
             Node(ControllerId, QStringLiteral("Kontroller"), 1, QStringLiteral("AR716E"), 1),
             Node(DoorId, QStringLiteral("Fuajee uks"), 1, QStringLiteral("AR721H"), 2),
             Node(OtherDoorId, QStringLiteral("Trepikoja uks"), 1, QStringLiteral("AR721H"), 3)});
        doors = ::DoorCommands();
        ASSERT_NE(doors, nullptr);
    }

    void Prepare(int id, quint16 flags, const TNodeSchedule& schedule = {}) {
        host.DeliverStatus(id, StatusWith(flags, schedule), 23);
        host.EventsDone();
        doors->PrepareDoorCommands(NodeById(id));
    }

    TBarItem* Item(const char* name) { return doors->Item(QString::fromLatin1(name)); }

    QList<TSentDoorCommand> DoorCommands() {
        QList<TSentDoorCommand> sent;
        for (int i = 0; i < host.Service().Count(QStringLiteral("SetDoorState")); ++i) {
            TBufferProtocol p = host.Service().Payload(QStringLiteral("SetDoorState"), i);
            const TSetDoorStateCommand command = TSetDoorStateCommand::Read(p);
            TSentDoorCommand c;
            c.Node = command.NodeId;
            c.Code = command.State;
            c.Period = command.OpenPeriod.ToInt();
            EXPECT_TRUE(p.AtEnd());
            sent.append(c);
        }
        return sent;
    }

    // Moves the open-period dialog's track bar and closes it with OK, or cancels it.
    void ExpectDelay(int position, bool ok, int* shownPosition = nullptr) {
        // The handler runs later, inside the click that opens the dialog, so it captures by value.
        // The pointer is copied but not its target, which must still exist at that time.
        host.ExpectModal(QStringLiteral("DLGDelay"), [=](QDialog* d) {
            auto* delay = dynamic_cast<TDLGDelay*>(d);
            EXPECT_NE(delay, nullptr);
            if (!delay) return int(QDialog::Rejected);
            // Read before setValue, so that it holds the position the dialog opened with and not
            // the one set here.
            if (shownPosition) *shownPosition = delay->ztbDelay()->value();
            delay->ztbDelay()->setValue(position);
            if (!ok) return int(QDialog::Rejected);
            // Goes through the real OK button, so the dialog's own handling decides the result;
            // the cancel path returns Rejected without pressing anything.
            d->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
            return d->result();
        });
    }

    TDoorCommands* doors = nullptr;
};

// Two items are toggles whose code depends on the flags. Lock sends 2 for a locked door and 3
// otherwise, also when the Unlocked flag is set; arming sends 5 for an armed door and 4 otherwise.
// The timed items are a plain open, code 0, with a period: bbDoorOpen1min sends 0 and 60.
TEST_F(TDoorCommandsTest, EachSingleDoorItemSendsItsCodeAndPeriodByTheDoorsState) {
    using F = quint16;
    const struct {
        const char* Item;
        F Flags;
        quint8 Code;
        int Period;
    } cases[] = {
        {"bbDoorOpen", 0, 0, 0},
        {"bbDoorClose", NodeFlags::Open, 1, 0},
        {"bbDoorLock", NodeFlags::Locked, 2, 0},
        {"bbDoorLock", 0, 3, 0},
        {"bbDoorLock", NodeFlags::Unlocked, 3, 0},
        {"bbDoorOpen5s", 0, 0, 5},
        {"bbDoorOpen15s", 0, 0, 15},
        {"bbDoorOpen1min", 0, 0, 60},
        {"bbDoorArming", NodeFlags::Armed, 5, 0},
        {"bbDoorArming", 0, 4, 0},
        {"bbDoorDismissAlarm", F(NodeFlags::Alarm | NodeFlags::Armed), 6, 0},
    };
    for (const auto& c : cases) {
        // Without this the commands of earlier cases would still be counted, and the size check
        // below would fail from the second case on.
        host.Service().Clear();
        // The cast is needed because or-ing 16-bit flags yields an int.
        Prepare(DoorId, F(NodeFlags::Enabled | NodeFlags::Online | c.Flags));
        TBarItem* item = Item(c.Item);
        ASSERT_TRUE(item->isVisible()) << c.Item;
        item->Click();
        const QList<TSentDoorCommand> sent = DoorCommands();
        ASSERT_EQ(sent.size(), 1) << c.Item << " " << c.Flags;
        EXPECT_EQ(sent[0].Node, DoorId) << c.Item;
        EXPECT_EQ(sent[0].Code, c.Code) << c.Item << " " << c.Flags;
        EXPECT_EQ(sent[0].Period, c.Period) << c.Item;
    }
    EXPECT_TRUE(host.Errors().isEmpty()) << qPrintable(host.Errors().join(QLatin1Char('\n')));
}

TEST_F(TDoorCommandsTest, TheItemsFollowTheDoorsFlagsAndShowOnlyOnDoorNodes) {
    Prepare(DoorId, NodeFlags::Locked | NodeFlags::Armed);
    EXPECT_TRUE(Item("bbDoorLock")->Down());
    EXPECT_EQ(Item("bbDoorArming")->Caption(), QStringLiteral("Uks valvest maha"));
    EXPECT_FALSE(Item("bbDoorDismissAlarm")->isVisible());
    EXPECT_TRUE(Item("bbDoorSchedule")->isVisible());
    EXPECT_TRUE(Item("bbDoorScheduleCloseToday")->isVisible());
    // The tree has its own timezone item; this one serves the map.
    EXPECT_FALSE(Item("bbDoorTimezone")->isVisible());

    Prepare(DoorId, NodeFlags::Alarm);
    EXPECT_FALSE(Item("bbDoorLock")->Down());
    EXPECT_EQ(Item("bbDoorArming")->Caption(), QStringLiteral("Uks valvesse"));
    EXPECT_TRUE(Item("bbDoorDismissAlarm")->isVisible());

    // A controller without a door, and no node at all, show no door item.
    for (TCustomSysObject* object :
         {static_cast<TCustomSysObject*>(NodeById(ControllerId)), static_cast<TCustomSysObject*>(nullptr)}) {
        doors->PrepareDoorCommands(object);
        for (TBarItem* item : doors->DoorCommands())
            EXPECT_FALSE(item->isVisible()) << qPrintable(item->objectName());
    }
    // An item the door commands do not own finds no door.
    doors->PrepareDoorCommands(NodeById(DoorId));
    EXPECT_EQ(doors->FindCommandDoor(Item("bbDoorLock")), NodeById(DoorId));
    EXPECT_EQ(doors->FindCommandDoor(MapDoorHooks()->Item(QStringLiteral("bbDoorsVisible"))), nullptr);
    EXPECT_EQ(doors->FindCommandDoor(Item("bbAllDoorsLock")), nullptr);
}

// A popup over no door, over a node that drives none, or over a door that went away: an item
// reached anyway sends nothing.
TEST_F(TDoorCommandsTest, ItemsWithoutADoorSendNothing) {
    const auto clickAll = [&] {
        for (const char* name : {"bbDoorOpen", "bbDoorClose", "bbDoorLock", "bbDoorOpen15s", "bbDoorArming",
                                 "bbDoorDismissAlarm"})
            Item(name)->trigger();
    };
    doors->PrepareDoorCommands(nullptr, true);
    clickAll();
    doors->PrepareDoorCommands(NodeById(ControllerId), true);
    clickAll();
    doors->PrepareDoorCommands(NodeById(DoorId), true);
    host.RemoveObject(DoorId);
    clickAll();
    EXPECT_EQ(host.Service().Count(QStringLiteral("SetDoorState")), 0);
    EXPECT_TRUE(host.Errors().isEmpty()) << qPrintable(host.Errors().join(QLatin1Char('\n')));
}

// Two separate conditions: the service setting decides whether the schedule items are visible, the
// right to write the Schedule table whether they are enabled.
TEST_F(TDoorCommandsTest, TheScheduleItemsNeedSchedulesAndTheRightToWriteThem) {
    TServiceInfo info;
    info.SchedulesEnabled = false;
    host.SetServiceInfo(info.Encode());
    Prepare(DoorId, 0);
    EXPECT_FALSE(Item("bbDoorSchedule")->isVisible());
    EXPECT_FALSE(Item("bbDoorScheduleCloseToday")->isVisible());

    info.SchedulesEnabled = true;
    host.SetServiceInfo(info.Encode());
    // Goes online again without the Schedule table; the items reflect that only after the next
    // Prepare.
    GoOnline({QStringLiteral("SetDoorState")});
    Prepare(DoorId, 0);
    ASSERT_TRUE(Item("bbDoorSchedule")->isVisible());
    EXPECT_FALSE(Item("bbDoorSchedule")->isEnabled());
    EXPECT_FALSE(Item("bbDoorScheduleCloseToday")->isEnabled());
}

TEST_F(TDoorCommandsTest, CloseForTodayIsPressedOnlyForAClosingThatEndsAt2359Today) {
    const TDateTime today = ClockDay();
    const TDateTime end = today + 1 - EncodeTime(0, 1);
    const struct {
        const char* Case;
        TNodeSchedule Schedule;
        bool Pressed;
    } cases[] = {
        {"closing until 23:59 today", ScheduleOf(true, false, today, end), true},
        {"none", {}, false},
        {"not active", ScheduleOf(false, false, today, end), false},
        {"an opening", ScheduleOf(true, true, today, end), false},
        {"ends at 23:58", ScheduleOf(true, false, today, end - EncodeTime(0, 1)), false},
        {"ends tomorrow", ScheduleOf(true, false, today, end + 1), false},
        {"started yesterday", ScheduleOf(true, false, today - 1, end), false},
    };
    for (const auto& c : cases) {
        Prepare(DoorId, 0, c.Schedule);
        EXPECT_EQ(Item("bbDoorScheduleCloseToday")->Down(), c.Pressed) << c.Case;
    }
}

TEST_F(TDoorCommandsTest, AllAndExteriorDoorsSendTheSameCodesWithTheirFlag) {
    const struct {
        const char* Command;
        quint8 Code;
        int Period;
    } cases[] = {
        {"Arm", 4, 0},    {"Disarm", 5, 0}, {"Open", 0, 0},     {"Close", 1, 0},     {"Lock", 3, 0},
        {"Unlock", 2, 0}, {"Open5s", 0, 5}, {"Open15s", 0, 15}, {"Open1min", 0, 60},
    };
    for (const bool exterior : {false, true}) {
        const QString prefix = exterior ? QStringLiteral("bbExteriorDoors") : QStringLiteral("bbAllDoors");
        for (const auto& c : cases) {
            host.Service().Clear();
            doors->Item(prefix + QLatin1String(c.Command))->Click();
            ASSERT_EQ(host.Service().Count(QStringLiteral("SetAllDoorsState")), 1) << c.Command;
            TBufferProtocol p = host.Service().Payload(QStringLiteral("SetAllDoorsState"));
            const TSetAllDoorsStateCommand command = TSetAllDoorsStateCommand::Read(p);
            EXPECT_EQ(command.State, c.Code) << c.Command;
            EXPECT_EQ(command.OpenPeriod.ToInt(), c.Period) << c.Command;
            EXPECT_EQ(command.ExteriorOnly, exterior) << c.Command;
            EXPECT_TRUE(p.AtEnd());
        }
    }
    // Only their own items are senders the door commands know.
    TBarItem stranger(QStringLiteral("bbSomethingElse"));
    EXPECT_THROW(doors->bbAllDoorsOpenClick(&stranger), EBugCheckError);
    try {
        doors->bbExtArmClick(doors->Item(QStringLiteral("bbAllDoorsLock")));
        ADD_FAILURE() << "an all-doors item was taken for an exterior one";
    } catch (const EBugCheckError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid sender!"));
    }
}

// "Muu periood...": the dialog starts at the last period chosen, cancel sends nothing, OK sends
// the chosen period and remembers it for every door command that follows.
TEST_F(TDoorCommandsTest, TheOtherPeriodIsAskedForAndRemembered) {
    EXPECT_EQ(doors->OpenPeriod(), 5);
    Prepare(DoorId, 0);
    int shown = 0;
    ExpectDelay(100, false, &shown);
    Item("bbDoorOpenOther")->Click();
    EXPECT_EQ(shown, TDLGDelay::PositionOf(5));
    EXPECT_TRUE(DoorCommands().isEmpty());
    EXPECT_EQ(doors->OpenPeriod(), 5);

    ExpectDelay(100, true);
    Item("bbDoorOpenOther")->Click();
    ASSERT_EQ(DoorCommands().size(), 1);
    EXPECT_EQ(DoorCommands()[0].Code, 0);
    EXPECT_EQ(DoorCommands()[0].Period, 60);
    EXPECT_EQ(doors->OpenPeriod(), 60);

    ExpectDelay(50, true, &shown);
    doors->Item(QStringLiteral("bbAllDoorsOpenOther"))->Click();
    EXPECT_EQ(shown, 100);
    ASSERT_EQ(host.Service().Count(QStringLiteral("SetAllDoorsState")), 1);
    TBufferProtocol p = host.Service().Payload(QStringLiteral("SetAllDoorsState"));
    const TSetAllDoorsStateCommand command = TSetAllDoorsStateCommand::Read(p);
    EXPECT_EQ(command.State, 0);
    EXPECT_EQ(command.OpenPeriod.ToInt(), 30);
    EXPECT_EQ(host.PendingExpectations(), 0);
}

// Positions and seconds relate as 100 to 60, rounded to the nearest whole number both ways. 5
// seconds gives 8.33, so position 8, which reads back as 4.8, so 5; 4 seconds gives 6.67, so 7,
// which reads back as 4.2, so 4. The rounding must not change the seconds on the way back.
TEST(TDelayScale, PositionsSecondsAndTexts) {
    const struct {
        int Seconds;
        int Position;
        int ReadBack;
    } scale[] = {{5, 8, 5}, {3, 5, 3}, {15, 25, 15}, {60, 100, 60}, {255, 425, 255}, {4, 7, 4}};
    for (const auto& s : scale) {
        EXPECT_EQ(TDLGDelay::PositionOf(s.Seconds), s.Position) << s.Seconds;
        EXPECT_EQ(TDLGDelay::SecondsOf(s.Position), s.ReadBack) << s.Seconds;
    }
    EXPECT_EQ(TDLGDelay::DurationText(90), QStringLiteral("1 minutit 30 sekundit"));
    EXPECT_EQ(TDLGDelay::DurationText(60), QStringLiteral("1 minutit"));
    // Below one minute the text keeps its leading space, which is why the label further down has
    // two spaces before the 5.
    EXPECT_EQ(TDLGDelay::DurationText(5), QStringLiteral(" 5 sekundit"));
    EXPECT_EQ(TDLGDelay::LabelText(QStringLiteral("\"Fuajee uks\""), 90),
              QStringLiteral("Ava \"Fuajee uks\" 1 minutit 30 sekundit"));

    TDLGDelay dialog(QStringLiteral("kõik uksed"), 5);
    EXPECT_EQ(dialog.ztbDelay()->value(), 8);
    EXPECT_EQ(dialog.lblTime()->text(), QStringLiteral("Ava kõik uksed  5 sekundit"));
    // The fine scale steps by 8 up to its end, the coarse one by 50 beyond.
    dialog.ztbDelay()->setValue(TZoomTrackBar::ScaleBoundary);
    // At the boundary the direction picks the step: down uses the fine one, up the coarse one.
    dialog.ztbDelay()->Step(false);
    EXPECT_EQ(dialog.ztbDelay()->value(), TZoomTrackBar::ScaleBoundary - 8);
    dialog.ztbDelay()->setValue(TZoomTrackBar::ScaleBoundary);
    dialog.ztbDelay()->Step(true);
    EXPECT_EQ(dialog.ztbDelay()->value(), TZoomTrackBar::ScaleBoundary + 50);
    // 1 minute 45 is 105 seconds, which is position 175; the boundary 50 below it thus lies at
    // 125, or 75 seconds.
    EXPECT_EQ(dialog.lblTime()->text(), QStringLiteral("Ava kõik uksed 1 minutit 45 sekundit"));
}

// The schedule as the service would give it: rows of USER_ID, ID, DOOR_ID, ZONE_TYPE, START_TIME,
// END_TIME, DESCRIPTION.
class TDoorScheduleTest : public TDoorCommandsTest {
protected:
    // One served row without its description. Zone 4 marks a closing, the kind that CloseForToday
    // adds and RemoveCloseForToday deletes; rows made with the dialog's new button start with 3.
    struct TRow {
        qint64 User;
        int Id;
        int Door;
        int Zone;
        TDateTime Start;
        TDateTime End;
    };
    // Answers each load of the Schedule table with the same rows. They are captured by value
    // because the load happens after this call has returned. The parameters are ignored, so rows
    // of other doors reach the dialog as well and it has to filter them itself.
    void ServeSchedule(const QList<TRow>& rows) {
        host.Service().OnLoadTable(QStringLiteral("Schedule"), [rows](const QList<Variant>&,
                                                                      QStringList& columns) {
            columns = {QStringLiteral("USER_ID"),    QStringLiteral("ID"),         QStringLiteral("DOOR_ID"),
                       QStringLiteral("ZONE_TYPE"),  QStringLiteral("START_TIME"), QStringLiteral("END_TIME"),
                       QStringLiteral("DESCRIPTION")};
            // Values is one flat list, row after row. Each row must add exactly seven values in
            // the order of the columns, or the later rows would shift.
            TQueryResult r;
            r.Columns = int(columns.size());
            for (const TRow& row : rows) {
                r.Values << Variant(row.User) << Variant(row.Id) << Variant(row.Door) << Variant(row.Zone)
                         << Variant::FromDateTime(row.Start) << Variant::FromDateTime(row.End)
                         << Variant(QStringLiteral("x"));
                ++r.Rows;
            }
            return r;
        });
    }
    // The change batch of the n-th apply: per entry its code, ID and DOOR_ID.
    QList<std::array<int, 3>> Batch(int n = 0) {
        QList<std::array<int, 3>> entries;
        QList<QByteArray> batches;
        for (const TRecordedCall& c : host.Service().Calls())
            if (c.Kind == TRecordedCall::TKind::ApplyTable && c.Name == QLatin1String("Schedule"))
                batches.append(c.Payload);
        // Too few applies give an empty batch, so callers check Applies or the size before they
        // index the result.
        if (n >= batches.size()) return entries;
        TBufferProtocol b(batches[n]);
        // The batch starts with its entry count; each entry is a code byte followed by seven
        // variants in column order.
        const qint32 count = b.ReadInt();
        for (qint32 i = 0; i < count; ++i) {
            std::array<int, 3> e{b.ReadByte(), 0, 0};
            QList<Variant> values;
            // All seven fields are read although two are kept, because the next entry begins right
            // after the last of them.
            for (int f = 0; f < 7; ++f)
                values << b.ReadVariant();
            // An added row has no ID yet and is reported as 0.
            e[1] = values[1].IsEmpty() ? 0 : values[1].ToInt();
            e[2] = values[2].ToInt();
            entries.append(e);
        }
        return entries;
    }
    // Counts the applies with the same filter as Batch, so a result of n means that Batch accepts
    // indexes 0 to n - 1.
    int Applies() {
        int count = 0;
        for (const TRecordedCall& c : host.Service().Calls())
            count += c.Kind == TRecordedCall::TKind::ApplyTable && c.Name == QLatin1String("Schedule");
        return count;
    }
};

TEST_F(TDoorScheduleTest, ReleasingCloseForTodayDeletesOnlyThatDoorsClosingsOfToday) {
    const TDateTime today = ClockDay();
    const TDateTime end = today + 1 - EncodeTime(0, 1);
    ServeSchedule({{1, 1, DoorId, 4, today, end},
                   {2, 2, OtherDoorId, 4, today, end},
                   {1, 3, DoorId, 3, today, end},
                   {2, 4, DoorId, 4, today, end},
                   {1, 5, DoorId, 4, today, end - EncodeTime(0, 1)}});
    TDLGDoorSchedule dialog(NodeById(DoorId));
    dialog.RemoveCloseForToday();
    ASSERT_EQ(Applies(), 1);
    const QList<std::array<int, 3>> batch = Batch();
    ASSERT_EQ(batch.size(), 2);
    for (const auto& e : batch) {
        EXPECT_EQ(e[0], int(TClientMemTable::Removed));
        EXPECT_EQ(e[2], DoorId);
    }
    EXPECT_EQ(batch[0][1], 1);
    EXPECT_EQ(batch[1][1], 4);
}

TEST_F(TDoorScheduleTest, ReleasingWithoutAClosingOfTodaySendsNothing) {
    const TDateTime today = ClockDay();
    const TDateTime end = today + 1 - EncodeTime(0, 1);
    ServeSchedule({{2, 2, OtherDoorId, 4, today, end}, {1, 3, DoorId, 4, today - 1, end - 1}});
    TDLGDoorSchedule dialog(NodeById(DoorId));
    dialog.RemoveCloseForToday();
    EXPECT_EQ(Applies(), 0);
    EXPECT_EQ(dialog.Table().ChangeCount(), 0);
}

TEST_F(TDoorScheduleTest, CloseForTodayAddsAClosingOfTheDoorUntil2359) {
    ServeSchedule({});
    host.SetCurrentUser({7, QStringLiteral("valvur"), 2});
    QByteArray applied;
    host.Service().OnApplyTable(QStringLiteral("Schedule"), [&](const QByteArray& b) { applied = b; });
    TDLGDoorSchedule dialog(NodeById(DoorId));
    dialog.CloseForToday();
    ASSERT_EQ(Applies(), 1);
    TBufferProtocol b(applied);
    ASSERT_EQ(b.ReadInt(), 1);
    EXPECT_EQ(b.ReadByte(), TClientMemTable::Added);
    EXPECT_EQ(b.ReadVariant().ToInt64(), 7);
    EXPECT_TRUE(b.ReadVariant().IsEmpty());
    EXPECT_EQ(b.ReadVariant().ToInt(), DoorId);
    EXPECT_EQ(b.ReadVariant().ToInt(), 4);
    const QDateTime start = ToQDateTime(b.ReadVariant().ToDateTime());
    const QDateTime end = ToQDateTime(b.ReadVariant().ToDateTime());
    EXPECT_EQ(start, QDateTime(ClockDate, QTime(0, 0)));
    EXPECT_EQ(end, QDateTime(ClockDate, QTime(23, 59)));
    EXPECT_EQ(b.ReadVariant().ToString(), QStringLiteral("Suletud päevaks valvur poolt"));
    // The user id goes as the table's parameter.
    const QList<Variant> params = host.Service().Params(QStringLiteral("Schedule"));
    ASSERT_FALSE(params.isEmpty());
    EXPECT_EQ(params[0].ToInt64(), 7);
}

TEST_F(TDoorScheduleTest, TheDialogShowsTheDoorsRowsAndStoresWholeMinutes) {
    const TDateTime today = ClockDay();
    ServeSchedule({{1, 1, DoorId, 3, today, today + 0.5}, {1, 2, OtherDoorId, 4, today, today + 0.5}});
    host.ExpectModal(QStringLiteral("DLGDoorSchedule"), [&](QDialog* d) {
        auto* dialog = dynamic_cast<TDLGDoorSchedule*>(d);
        TClientMemTable& t = dialog->Table();
        EXPECT_EQ(t.RecordCount(), 1);
        EXPECT_EQ(t.Value(QStringLiteral("ID")).ToInt(), 1);
        d->findChild<QPushButton*>(QStringLiteral("btnNewSchedule"))->click();
        EXPECT_EQ(t.RecordCount(), 2);
        t.Last();
        EXPECT_EQ(t.Value(QStringLiteral("DOOR_ID")).ToInt(), DoorId);
        EXPECT_EQ(t.Value(QStringLiteral("ZONE_TYPE")).ToInt(), 3);
        t.Edit();
        t.SetValue(QStringLiteral("START_TIME"), Variant::FromDateTime(today + EncodeTime(8, 15, 42, 300)));
        t.SetValue(QStringLiteral("END_TIME"), Variant::FromDateTime(today + EncodeTime(17, 0, 59)));
        t.Post();
        d->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        return d->result();
    });
    QByteArray applied;
    host.Service().OnApplyTable(QStringLiteral("Schedule"), [&](const QByteArray& b) { applied = b; });
    Prepare(DoorId, 0);
    Item("bbDoorSchedule")->Click();
    EXPECT_EQ(host.PendingExpectations(), 0);
    TBufferProtocol b(applied);
    ASSERT_EQ(b.ReadInt(), 1);
    EXPECT_EQ(b.ReadByte(), TClientMemTable::Added);
    QList<Variant> values;
    for (int f = 0; f < 7; ++f)
        values << b.ReadVariant();
    EXPECT_EQ(ToQDateTime(values[4].ToDateTime()).time(), QTime(8, 15));
    EXPECT_EQ(ToQDateTime(values[5].ToDateTime()).time(), QTime(17, 0));
}

// A refused edit of the schedule's grid reaches the host once, and the dialog stays open.
TEST_F(TDoorScheduleTest, ARefusedEditOfTheScheduleReachesTheHostOnce) {
    const TDateTime today = ClockDay();
    ServeSchedule({{1, 1, DoorId, 3, today, today + 0.5}});
    host.ExpectModal(QStringLiteral("DLGDoorSchedule"), [&](QDialog* d) {
        TGridView* grid = dynamic_cast<TDLGDoorSchedule*>(d)->Grid();
        const QModelIndex zone =
            grid->Model()->index(0, grid->Model()->FieldColumn(QStringLiteral("ZONE_TYPE")));
        EXPECT_FALSE(grid->Model()->setData(zone, QStringLiteral("x")));
        EXPECT_EQ(host.Errors().size(), 1) << host.Errors().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(dynamic_cast<TDLGDoorSchedule*>(d)->Table().Value(QStringLiteral("ZONE_TYPE")).ToInt(), 3);
        EXPECT_TRUE(d->isVisible());
        d->reject();
        return d->result();
    });
    Prepare(DoorId, 0);
    host.ClearLog();
    Item("bbDoorSchedule")->Click();
    EXPECT_EQ(host.PendingExpectations(), 0);
    EXPECT_EQ(host.Errors().size(), 1);
    EXPECT_EQ(Applies(), 0);
}

TEST_F(TDoorScheduleTest, TheCloseTodayButtonClosesWhenPressedAndReleasesWhenNot) {
    const TDateTime today = ClockDay();
    const TDateTime end = today + 1 - EncodeTime(0, 1);
    ServeSchedule({{1, 9, DoorId, 4, today, end}});
    Prepare(DoorId, 0);
    TBarItem* item = Item("bbDoorScheduleCloseToday");
    ASSERT_FALSE(item->Down());
    item->Click(); // pressed now: close
    ASSERT_EQ(Applies(), 1);
    EXPECT_EQ(Batch()[0][0], int(TClientMemTable::Added));

    host.Service().Clear();
    Prepare(DoorId, 0, ScheduleOf(true, false, today, end));
    ASSERT_TRUE(item->Down());
    item->Click(); // released: the closing goes
    ASSERT_EQ(Applies(), 1);
    ASSERT_EQ(Batch().size(), 1);
    EXPECT_EQ(Batch()[0][0], int(TClientMemTable::Removed));
    EXPECT_EQ(Batch()[0][1], 9);
}
