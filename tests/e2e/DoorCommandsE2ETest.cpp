// The door commands of the network tree and of the main menu, sent from the reference host to a
// service of its own, which acts on its simulated doors.
#include "ClientFixture.h"

#include "core/ClientMemTable.h"
#include "core/WireNames.h"

#include "ui/map/FlexControl.h"
#include "ui/map/VeskoraFlexPanel.h"

#include <QMenu>

namespace {

class TDoorCommandsE2ETest : public TClientTest {
protected:
    // Each test starts logged in as the engineer with the network tree shown, since the menu items
    // are looked up on its rows.
    void SetUp() override {
        TClientTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked before going on without a host.
        if (HasFatalFailure()) return;
        ConnectAs(QStringLiteral("engineer"));
        ShowNetworkPage();
    }

    // A shown, enabled item of the tree's menu on the row, clicked.
    void Click(const QString& row, const QString& item) {
        // Looking the item up also sets the row as the menu's context, which the click then acts
        // on. A failed ASSERT here leaves only Click; the test itself goes on to its next wait.
        TBarItem* action = MenuItemOn(row, item);
        ASSERT_NE(action, nullptr) << item.toStdString();
        ASSERT_TRUE(action->isVisible()) << item.toStdString() << " on " << row.toStdString();
        ASSERT_TRUE(action->isEnabled()) << item.toStdString() << " on " << row.toStdString();
        action->Click();
        ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    }

    // Matches the object name, not the caption, and only among the menu's direct entries: an item
    // of a submenu has to be looked up in that submenu. A null menu or an unknown name gives null.
    static QAction* ActionIn(QMenu* menu, const QString& name) {
        if (!menu) return nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == name) return a;
        return nullptr;
    }

    // The periods of the doors in the schedule as the service holds them: DOOR_ID and ZONE_TYPE.
    QList<std::pair<int, int>> ScheduleRows(const QList<int>& doors) {
        // LoadTable fills in the column names, and the positions are looked up by name, so the
        // order of the columns does not matter.
        QStringList columns;
        const TQueryResult rows = host->TableTransport()->LoadTable(WireNames::Table::Schedule, {}, columns);
        const int door = int(columns.indexOf(QStringLiteral("DOOR_ID")));
        const int zone = int(columns.indexOf(QStringLiteral("ZONE_TYPE")));
        QList<std::pair<int, int>> found;
        // Rows keep the order in which the service returned them, which the comparisons in the
        // tests depend on.
        for (int r = 0; r < rows.Rows; ++r)
            if (doors.contains(rows.Value(r, door).ToInt()))
                found.append({rows.Value(r, door).ToInt(), rows.Value(r, zone).ToInt()});
        return found;
    }

    // Searches among the nodes only, so an object of another type with the same name is not taken.
    // A missing node is reported as a failure and gives 0.
    int IdOf(const QString& name) {
        TCustomSysObject* node = host->SysObjects().FindByName(name, QStringLiteral("Node"));
        EXPECT_NE(node, nullptr) << name.toStdString();
        return node ? node->Id() : 0;
    }

    // Waits for the row's status text; generous, the status comes when the service sends it.
    bool StatusBecomes(const QString& row, const QString& text) {
        return WaitFor([&] { return StatusText(row) == text; }, 30000);
    }
    // True at once when the row already shows another text. To prove that a state ended, a test
    // must first have seen it with StatusBecomes.
    bool StatusLeaves(const QString& row, const QString& text) {
        return WaitFor([&] { return StatusText(row) != text; }, 30000);
    }
};

TEST_F(TDoorCommandsE2ETest, OpenFor15SecondsOpensTheDoorUntilThePeriodEnds) {
    const QString door = QStringLiteral("Fuajee uks");
    // "Tundmatu" is what the row shows until the service has sent a status, so leaving it means
    // that the door is known.
    ASSERT_TRUE(StatusLeaves(door, QStringLiteral("Tundmatu")));
    TBarItem* submenu = MenuItemOn(door, QStringLiteral("bsiOpenPeriod"));
    ASSERT_NE(submenu, nullptr);
    ASSERT_TRUE(submenu->isVisible());
    // The periods are entries of the submenu; they act on the row that MenuItemOn set above.
    QAction* fifteen = ActionIn(submenu->menu(), QStringLiteral("bbDoorOpen15s"));
    ASSERT_NE(fifteen, nullptr);
    EXPECT_EQ(fifteen->text(), QStringLiteral("15 sekundit"));
    fifteen->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The opening must be seen first, or the wait below would pass on a door that never opened.
    ASSERT_TRUE(StatusBecomes(door, QStringLiteral("Avatud"))) << StatusText(door).toStdString();
    // The service's doors run at the tests' pace: the period ends without another command.
    ASSERT_TRUE(StatusLeaves(door, QStringLiteral("Avatud"))) << StatusText(door).toStdString();
}

TEST_F(TDoorCommandsE2ETest, LockedLocksAndUnlocksAndTheButtonFollows) {
    const QString door = QStringLiteral("Trepikoja uks");
    ASSERT_TRUE(StatusLeaves(door, QStringLiteral("Tundmatu")));
    // Down is read through a new MenuItemOn each time, so that it is the state for this row now.
    EXPECT_FALSE(MenuItemOn(door, QStringLiteral("bbDoorLock"))->Down());
    Click(door, QStringLiteral("bbDoorLock"));
    ASSERT_TRUE(StatusBecomes(door, QStringLiteral("Lukus"))) << StatusText(door).toStdString();
    EXPECT_TRUE(MenuItemOn(door, QStringLiteral("bbDoorLock"))->Down());
    // The same item locks and unlocks, depending on the state of the door, so a second click
    // undoes the first.
    Click(door, QStringLiteral("bbDoorLock"));
    ASSERT_TRUE(StatusLeaves(door, QStringLiteral("Lukus")));
    EXPECT_FALSE(MenuItemOn(door, QStringLiteral("bbDoorLock"))->Down());
}

TEST_F(TDoorCommandsE2ETest, AnAlarmIsDismissedWithItsOwnItem) {
    const QString door = QStringLiteral("Lao kontori uks");
    ASSERT_TRUE(StatusLeaves(door, QStringLiteral("Tundmatu")));
    // Without an alarm the item is hidden, so its showing later is due to the alarm.
    EXPECT_FALSE(MenuItemOn(door, QStringLiteral("bbDoorDismissAlarm"))->isVisible());
    Click(door, QStringLiteral("bbDoorArming"));
    // The caption turns to "Uks valvest maha" once the door is armed. Opening it before that would
    // raise no alarm.
    ASSERT_TRUE(WaitFor(
        [&] {
            return MenuItemOn(door, QStringLiteral("bbDoorArming"))->text() ==
                   QStringLiteral("Uks valvest maha");
        },
        30000));
    // The simulated door raises its alarm when it is opened while armed.
    Click(door, QStringLiteral("bbDoorOpen"));
    ASSERT_TRUE(StatusBecomes(door, QStringLiteral("Häires"))) << StatusText(door).toStdString();
    // Click itself asserts that the item is visible, which proves that the alarm made it appear.
    Click(door, QStringLiteral("bbDoorDismissAlarm"));
    ASSERT_TRUE(StatusLeaves(door, QStringLiteral("Häires")));
    EXPECT_FALSE(MenuItemOn(door, QStringLiteral("bbDoorDismissAlarm"))->isVisible());
}

TEST_F(TDoorCommandsE2ETest, ExteriorDoorsLockLocksOnlyTheExteriorDoors) {
    const QStringList exterior{QStringLiteral("Peauks"), QStringLiteral("Kontori peauks")};
    const QStringList interior{QStringLiteral("Fuajee uks"), QStringLiteral("Trepikoja uks"),
                               QStringLiteral("Serveriruum")};
    // All five doors need a known status first; otherwise "not locked" could simply mean that
    // nothing had arrived for an interior door.
    for (const QString& door : exterior + interior)
        ASSERT_TRUE(StatusLeaves(door, QStringLiteral("Tundmatu"))) << door.toStdString();
    // The cast gives null both for a missing object and for one that is no menu.
    auto* objectMenu = qobject_cast<QMenu*>(host->GetObject(QStringLiteral("Menus.Main.Object")));
    ASSERT_NE(objectMenu, nullptr);
    QAction* exteriorDoors = ActionIn(objectMenu, QStringLiteral("bsiExteriorDoors"));
    ASSERT_NE(exteriorDoors, nullptr);
    EXPECT_EQ(exteriorDoors->text(), QStringLiteral("Välisuksed"));
    QAction* lock = ActionIn(exteriorDoors->menu(), QStringLiteral("bbExteriorDoorsLock"));
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->text(), QStringLiteral("Lukusta"));
    ASSERT_TRUE(lock->isEnabled());
    // This command comes from the main menu, so no row of the tree is set for it.
    lock->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    for (const QString& door : exterior)
        EXPECT_TRUE(StatusBecomes(door, QStringLiteral("Lukus"))) << door.toStdString();
    // The interior doors had their status before; a locking would have come with the others'.
    for (const QString& door : interior)
        EXPECT_NE(StatusText(door), QStringLiteral("Lukus")) << door.toStdString();
}

// "Sulge tänaseks" adds the closing of today, the button then shows pressed; releasing it for one
// door takes only that door's closing away.
TEST_F(TDoorCommandsE2ETest, CloseForTodayAddsTheClosingAndReleasingRemovesOnlyThatDoors) {
    const QString first = QStringLiteral("Fuajee uks");
    const QString second = QStringLiteral("Serveriruum");
    // The second door is clicked only after the first shows pressed, so the two closings are added
    // in a known order.
    for (const QString& door : {first, second}) {
        ASSERT_TRUE(StatusLeaves(door, QStringLiteral("Tundmatu")));
        EXPECT_FALSE(MenuItemOn(door, QStringLiteral("bbDoorScheduleCloseToday"))->Down());
        Click(door, QStringLiteral("bbDoorScheduleCloseToday"));
        ASSERT_TRUE(WaitFor(
            [&] { return MenuItemOn(door, QStringLiteral("bbDoorScheduleCloseToday"))->Down(); }, 30000))
            << door.toStdString();
    }
    // The closing made by this item is a row with ZONE_TYPE 4. Lists are compared with their order
    // and length, so a duplicate or any other period on these doors fails too.
    const QList<std::pair<int, int>> both{{IdOf(first), 4}, {IdOf(second), 4}};
    const QList<int> doors{IdOf(first), IdOf(second)};
    EXPECT_EQ(ScheduleRows(doors), both);

    // A click on the pressed item releases it, as with the lock.
    Click(first, QStringLiteral("bbDoorScheduleCloseToday"));
    ASSERT_TRUE(WaitFor(
        [&] { return !MenuItemOn(first, QStringLiteral("bbDoorScheduleCloseToday"))->Down(); }, 30000));
    const QList<std::pair<int, int>> left{{IdOf(second), 4}};
    // Both doors are still asked for, so this shows that the first door's row is gone and the
    // second's was left alone.
    EXPECT_EQ(ScheduleRows(doors), left);
    EXPECT_TRUE(MenuItemOn(second, QStringLiteral("bbDoorScheduleCloseToday"))->Down());
}

// On the map: a door drawn and linked to a node, its popup in run mode.
TEST_F(TDoorCommandsE2ETest, TheMapPopupOfADoorCommandsItsNode) {
    const QString door = QStringLiteral("Fuajee uks");
    ASSERT_TRUE(StatusLeaves(door, QStringLiteral("Tundmatu")));
    auto* panel = window->findChild<TVeskoraFlexPanel*>();
    ASSERT_NE(panel, nullptr);
    // Drawing is done in design mode, and the mode is left again below before the door commands
    // are expected.
    panel->SetDesignMode(true);
    ASSERT_TRUE(panel->StartDrawing(QStringLiteral("TAccessDoor")));
    TFlexControl* control = panel->FinishDrawing(QRect(0, 0, 40000, 40000));
    ASSERT_NE(control, nullptr);
    TFlexProp* link = control->Props().Find(QStringLiteral("Link"));
    ASSERT_NE(link, nullptr);
    // The panel's popup is fetched once and reused: PreparePopup sets it up for a control, so it
    // has to be called again before the state of an item is read.
    QMenu* popup = panel->ControlPopup();
    ASSERT_NE(popup, nullptr);
    // An action that is missing counts as not shown, just like a hidden one.
    const auto shown = [&](const QString& name) {
        QAction* a = ActionIn(popup, name);
        return a && a->isVisible();
    };
    // Not linked yet, and then linked but on a map being drawn: no door commands.
    ASSERT_TRUE(panel->PreparePopup(control));
    EXPECT_FALSE(shown(QStringLiteral("bbDoorOpen")));
    // The link holds the id of the node, not its name.
    link->SetValue(IdOf(door));
    ASSERT_TRUE(panel->PreparePopup(control));
    EXPECT_FALSE(shown(QStringLiteral("bbDoorOpen")));
    // Only the mode changes here; the link stays, so the commands that now appear depend on both.
    panel->SetDesignMode(false);
    ASSERT_TRUE(panel->PreparePopup(control));
    for (const char* name : {"bbDoorOpen", "bsiOpenPeriod", "bbDoorClose", "bbDoorLock", "bbDoorArming",
                             "bbDoorSchedule", "bbDoorScheduleCloseToday", "bbDoorTimezone"})
        EXPECT_TRUE(shown(QString::fromLatin1(name))) << name;
    // The door has no alarm, so the dismiss item stays hidden on the map as in the tree.
    EXPECT_FALSE(shown(QStringLiteral("bbDoorDismissAlarm")));

    QAction* fifteen =
        ActionIn(ActionIn(popup, QStringLiteral("bsiOpenPeriod"))->menu(), QStringLiteral("bbDoorOpen15s"));
    ASSERT_NE(fifteen, nullptr);
    fifteen->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The tree's row is watched, so the command from the map is shown to reach the same node.
    ASSERT_TRUE(StatusBecomes(door, QStringLiteral("Avatud"))) << StatusText(door).toStdString();
    ASSERT_TRUE(StatusLeaves(door, QStringLiteral("Avatud"))) << StatusText(door).toStdString();

    ASSERT_TRUE(panel->PreparePopup(control));
    ActionIn(popup, QStringLiteral("bbDoorLock"))->trigger();
    ASSERT_TRUE(StatusBecomes(door, QStringLiteral("Lukus"))) << StatusText(door).toStdString();
    ASSERT_TRUE(panel->PreparePopup(control));
    // A checked action of the popup corresponds to Down on the item in the tree.
    EXPECT_TRUE(ActionIn(popup, QStringLiteral("bbDoorLock"))->isChecked());

    // Closed for today from the map: pressed on the map and in the tree.
    ActionIn(popup, QStringLiteral("bbDoorScheduleCloseToday"))->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The popup is prepared anew at each try, since its check marks would otherwise stay as they
    // were when the closing was sent.
    ASSERT_TRUE(WaitFor(
        [&] {
            return panel->PreparePopup(control) &&
                   ActionIn(popup, QStringLiteral("bbDoorScheduleCloseToday"))->isChecked();
        },
        30000));
    EXPECT_TRUE(MenuItemOn(door, QStringLiteral("bbDoorScheduleCloseToday"))->Down());
    // One row only: the lock sent before it is a command to the door and leaves no period in the
    // schedule.
    EXPECT_EQ(ScheduleRows({IdOf(door)}), (QList<std::pair<int, int>>{{IdOf(door), 4}}));
}

} // namespace
