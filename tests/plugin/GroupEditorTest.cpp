/*
 * Drives the access group dialog and the per-door dialog it opens against the fixture's host, and
 * checks both the widgets and what reaches the host's store. The fixture loads a small object tree
 * with group A in it; a test then opens a dialog on it, moves doors or sets controls by object
 * name, and saves. What was written is read back from the last stored record, while the host's own
 * group object shows whether the change was applied or refused. Modal dialogs are scripted: the
 * handler is registered first, then the call that opens the dialog is made, then the expectations
 * are verified. Error texts, names and button states are compared with the Estonian wording the
 * operator sees.
 */
#include "PluginFixture.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "model/GroupDoorTemplate.h"
#include "network/SystemSettings.h"
#include "schedules/GroupDoorEditor.h"
#include "schedules/GroupEditor.h"
#include "ui/Bars.h"
#include "ui/TreeList.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolBar>

namespace {

// Looks a child widget up by type and object name. A miss is recorded with the name but does not
// stop the test, and the null is still returned, so the failure message names the control before a
// caller uses the pointer.
template <typename W> W* Control(QWidget* dialog, const char* name) {
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Returns the captions in row order, so comparing with a literal list checks the sorting too:
// "Abiuks" is expected before "Uks" although door 21 is loaded before door 23.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Replaces the selection with the rows whose caption is listed. A caption that is not in the list
// is skipped silently, so a typing error shows up later as a door that did not move.
void Select(QListWidget* list, const QStringList& texts) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
        if (texts.contains(list->item(i)->text())) list->item(i)->setSelected(true);
}

// Builds a door record with the same time range for each day. Intervals holds pairs, the start at
// an even index and the end at the following odd one, as fractions of a day: 0.25 to 0.75 is 06:00
// to 18:00. Floors is a bit mask, and EntryId keeps its default.
TGroupDoor Door(qint32 doorId, qint64 floors, bool holidays, double from, double to) {
    TGroupDoor door;
    door.DoorId = doorId;
    door.Floors = floors;
    door.ValidOnHolidays = holidays;
    for (size_t i = 0; i < door.Intervals.size(); i += 2) {
        door.Intervals[i] = from;
        door.Intervals[i + 1] = to;
    }
    return door;
}

// Parses the stored parameters into a fresh group, so a test judges what was written and not the
// object that lives in the host's tree.
std::unique_ptr<TCustomGroup> Decode(const TStoreRecord& stored) {
    auto group = std::make_unique<TCustomGroup>();
    TBufferProtocol params(stored.Params);
    group->ReadParams(params);
    return group;
}

// Times of day as fractions of 24 hours: 08:00 and 17:00.
constexpr double Eight = 8.0 / 24;
constexpr double Five = 17.0 / 24;

} // namespace

// A channel with a master controller, three doors (one of them an AR725E lift) and two groups in
// the tree; a second channel with a door of its own. Group A holds the two doors under the master.
class TGroupEditorTest : public TPluginTest {
protected:
    void SetUp() override {
        TPluginTest::SetUp();
        // An ASSERT that fails in the base SetUp leaves just that function, so without this check
        // the code below would run on a half-built host.
        if (HasFatalFailure()) return;
        TCustomGroup a;
        a.SetChannelId(1);
        a.SetIndex(1);
        a.UpdateDoor(Door(21, 0, false, Eight, Five));
        // Mask 5 sets bits 0 and 2, the first and third floor. Floors, holidays and times all
        // differ from those of a newly added door, so a record replaced by defaults on the way to
        // the store would be noticed.
        a.UpdateDoor(Door(23, 5, true, 0.25, 0.75));
        // Group A is given as a full record because its parameters must carry the doors set above.
        // Door 22 is in channel 1 but outside the group, and door 30 is in channel 2 so that a
        // list ignoring the channel would show it.
        host.LoadObjects({Channel(1, QStringLiteral("Kanal A")),
                          Channel(2, QStringLiteral("Kanal B"), 1, QStringLiteral("192.0.2.9:1621")),
                          {QStringLiteral("Group"), QStringLiteral("Grupp"), 1, 10, QStringLiteral("Grupp A"),
                           true, Params(a)},
                          Group(11, QStringLiteral("Grupp B"), 1, 2),
                          Node(20, QStringLiteral("Kontroller"), 1, QStringLiteral("AR716E"), 1),
                          Node(21, QStringLiteral("Uks"), 1, QStringLiteral("AR721H"), 1, 20),
                          Node(23, QStringLiteral("Abiuks"), 1, QStringLiteral("AR721H"), 2, 20),
                          Node(22, QStringLiteral("Lift"), 1, QStringLiteral("AR725E"), 2),
                          Node(30, QStringLiteral("Teine uks"), 2, QStringLiteral("AR725E"), 1)});
        form = SystemSettings();
        ASSERT_NE(form, nullptr);
        // The form gets a real size and is shown because the menu test converts the position of a
        // tree row into a screen point.
        form->resize(900, 700);
        form->show();
        form->findChild<QTabWidget*>(QStringLiteral("pgSettings"))->setCurrentWidget(form->NetworkPage());
        GoOnline({});
        form->Tree()->ExpandAll();
    }
    void TearDown() override {
        // The fixture only hides the form and does not delete it. The pointer is still null when
        // SetUp stopped early.
        if (form) form->hide();
    }

    // Looks the group up anew on each call, so checks after a save see the host's present state.
    // An object of another class gives null.
    TClientGroup* GroupById(int id) { return dynamic_cast<TClientGroup*>(host.SysObjects().FindById(id)); }
    // The dialog opened on group A, as the tree opens it.
    std::unique_ptr<TDLGGroupEditor> OpenA() {
        // The dialog is neither shown nor run modally here, so tests call its methods and click
        // its buttons directly.
        auto dialog = std::make_unique<TDLGGroupEditor>();
        dialog->LoadGroup(GroupById(10));
        return dialog;
    }
    // Finds the dialog's working row of a door by the id in its edited record.
    const TGroupDoorRow& RowOf(const TDLGGroupEditor& d, qint32 doorId) {
        for (const TGroupDoorRow& r : d.Rows())
            if (r.Edited.DoorId == doorId) return r;
        ADD_FAILURE() << "no row of door " << doorId;
        // ADD_FAILURE does not end the function, so a reference must still be returned. The static
        // row outlives the call.
        static const TGroupDoorRow none;
        return none;
    }

    TSystemSettings* form = nullptr;
};

TEST_F(TGroupEditorTest, TheListsHoldTheChannelsDoorsOnly) {
    auto d = OpenA();
    // The controller and the door of channel 2 are missing from both lists. Lift is on the system
    // side because group A does not hold it.
    EXPECT_EQ(Texts(d->GroupItems()), (QStringList{"Abiuks", "Uks"}));
    EXPECT_EQ(Texts(d->SystemItems()), QStringList{"Lift"});
    EXPECT_EQ(Control<QLineEdit>(d.get(), "edtName")->text(), QStringLiteral("Grupp A"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Grupp A"));
    // Each list takes doors from its counterpart, but not from itself or from no source at all.
    EXPECT_TRUE(d->GroupItems()->Accepts(d->SystemItems()));
    EXPECT_TRUE(d->SystemItems()->Accepts(d->GroupItems()));
    EXPECT_FALSE(d->GroupItems()->Accepts(d->GroupItems()));
    EXPECT_FALSE(d->GroupItems()->Accepts(nullptr));
}

TEST_F(TGroupEditorTest, TheListsTakeTheImageSizeOfTheMainToolbar) {
    EXPECT_EQ(OpenA()->GroupItems()->iconSize(), QSize(16, 16));
    QToolBar mainBar;
    mainBar.setIconSize(QSize(32, 32));
    host.RegisterObject(QStringLiteral("Toolbars.Main"), &mainBar);
    // The dialog is opened again after the toolbar is registered, since the check is on the size a
    // newly opened dialog takes.
    auto d = OpenA();
    EXPECT_EQ(d->GroupItems()->iconSize(), QSize(32, 32));
    EXPECT_EQ(d->SystemItems()->iconSize(), QSize(32, 32));
    EXPECT_FALSE(d->SystemItems()->item(0)->icon().isNull());
    // mainBar is a local widget, so the host's pointer to it is taken back before it is destroyed.
    host.RegisterObject(QStringLiteral("Toolbars.Main"), nullptr);
}

TEST_F(TGroupEditorTest, ADropFromElsewhereIsRefusedAndMovesNothing) {
    auto d = OpenA();
    Select(d->GroupItems(), {"Uks"});
    QMimeData mime;
    // The text equals the caption of a selected door, so a drop handler that went by the text
    // would move it.
    mime.setText(QStringLiteral("Uks"));
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // A scroll area receives its drops on the viewport. No drag is running, so the event has no
    // source widget, which is the case Accepts(nullptr) refuses.
    QApplication::sendEvent(d->SystemItems()->viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(Texts(d->GroupItems()), (QStringList{"Abiuks", "Uks"}));
    EXPECT_EQ(Texts(d->SystemItems()), QStringList{"Lift"});
}

// Each case performs its moves on a fresh dialog, saves, and compares the stored door ids. "out
// and back" expects no record, so the outcome counts and not the fact that something moved. In
// "two in" both doors leave, then Lift and Uks enter, which gives 21 and 22 in id order.
TEST_F(TGroupEditorTest, MovingDoorsDecidesWhatTheSaveWrites) {
    const struct {
        const char* name;
        std::function<void(TDLGGroupEditor&)> moves;
        bool stored;         // anything reached the store
        QList<qint32> doors; // the stored door ids, in order
    } cases[] = {
        {"untouched", [](TDLGGroupEditor&) {}, false, {}},
        {"out and back",
         [](TDLGGroupEditor& d) {
             Select(d.GroupItems(), {"Uks"});
             d.DropFrom(d.GroupItems());
             Select(d.SystemItems(), {"Uks"});
             d.DropFrom(d.SystemItems());
         },
         false,
         {}},
        {"one out",
         [](TDLGGroupEditor& d) {
             Select(d.GroupItems(), {"Uks"});
             d.DropFrom(d.GroupItems());
         },
         true,
         {23}},
        {"two in",
         [](TDLGGroupEditor& d) {
             Select(d.GroupItems(), {"Uks", "Abiuks"});
             d.DropFrom(d.GroupItems());
             Select(d.SystemItems(), {"Lift", "Uks"});
             d.DropFrom(d.SystemItems());
         },
         true,
         {21, 22}},
    };
    // Taken before the first case, because a save that succeeds changes the host's group A.
    const QByteArray initialA = Params(*GroupById(10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.ClearLog();
        const qsizetype before = host.Stored().size();
        auto d = OpenA();
        ASSERT_EQ(d->GroupItems()->count(), 2);
        c.moves(*d);
        d->Save();
        // Must be fatal: for a case that stores, last() below would otherwise read an older record
        // or an empty list.
        ASSERT_EQ(host.Stored().size() > before, c.stored);
        if (!c.stored) {
            EXPECT_EQ(GroupById(10)->DoorCount(), 2);
            continue;
        }
        const std::unique_ptr<TCustomGroup> stored = Decode(host.Stored().last());
        EXPECT_EQ(host.Stored().last().Action, SysObjectAction::Changed);
        QList<qint32> doors;
        for (int i = 0; i < stored->DoorCount(); ++i) {
            const TGroupDoor& door = stored->Door(i);
            doors << door.DoorId;
            // Expected of kept doors and newly added ones alike.
            EXPECT_EQ(door.EntryId, -1);
            if (door.DoorId == 23) {
                // Door 23 was not edited, so its floors, holidays and times must pass through the
                // dialog unchanged.
                EXPECT_TRUE(SameDoorRecord(door, Door(23, 5, true, 0.25, 0.75)));
            }
            // A door newly put in: all day, every day, on holidays too, no floors.
            if (door.DoorId == 22) {
                // 1439 of 1440 minutes is 23:59, the last minute that still belongs to the same
                // day.
                EXPECT_TRUE(SameDoorRecord(door, Door(22, 0, true, 0.0, 1439.0 / 1440)));
            }
        }
        EXPECT_EQ(doors, c.doors);
        // The tests' host applies the store: the next case starts from group A as it was.
        TBufferProtocol original(initialA);
        // Relies on ReadParams replacing the doors and not adding to them; the count of two
        // asserted at the start of the next case would catch the difference.
        GroupById(10)->ReadParams(original);
    }
}

// Walks from group A to B and back with the dialog's own buttons, counting stored records to see
// which steps saved.
TEST_F(TGroupEditorTest, PreviousAndNextSaveFirst) {
    auto d = OpenA();
    Control<QLineEdit>(d.get(), "edtName")->setText(QStringLiteral("Grupp A2"));
    auto* next = Control<QPushButton>(d.get(), "btNext");
    auto* previous = Control<QPushButton>(d.get(), "btPrevious");
    // isHidden is asked because the dialog itself is not shown, and isVisible would be false for
    // each of its children.
    EXPECT_FALSE(next->isHidden());
    const qsizetype before = host.Stored().size();
    next->click();
    // The changed name gives exactly one record, written for the group being left and not for the
    // one being entered.
    ASSERT_EQ(host.Stored().size(), before + 1);
    EXPECT_EQ(host.Stored().last().Id, 10);
    EXPECT_EQ(GroupById(10)->Name(), QStringLiteral("Grupp A2"));
    EXPECT_EQ(d->Group(), GroupById(11));
    EXPECT_EQ(Control<QLineEdit>(d.get(), "edtName")->text(), QStringLiteral("Grupp B"));
    EXPECT_TRUE(d->GroupItems()->count() == 0);
    // Group B is the last: next does nothing, previous goes back (with nothing changed, no store).
    next->click();
    EXPECT_EQ(d->Group(), GroupById(11));
    previous->click();
    EXPECT_EQ(d->Group(), GroupById(10));
    EXPECT_EQ(host.Stored().size(), before + 1);
    EXPECT_EQ(Control<QLineEdit>(d.get(), "edtName")->text(), QStringLiteral("Grupp A2"));
    EXPECT_TRUE(host.Errors().isEmpty()) << host.Errors().join(QLatin1Char('\n')).toStdString();
}

TEST_F(TGroupEditorTest, ARefusedSaveKeepsTheDialogOpenWithTheInput) {
    // Makes the host's store fail with the server's reply about a unique index. The test expects
    // the operator to get a readable message instead of this text.
    host.OnStore([](TCustomSysObject*, int) {
        throw EVeskoraReplyError(
            QStringLiteral("violation of UNQ_ACCESS_GROUPS_INDEX on table ACCESS_GROUPS"));
    });
    // The handler receives the open dialog and plays the operator. It returns Rejected itself,
    // because the refused OK has not closed the dialog.
    host.ExpectModal(QStringLiteral("TDLGGroupEditor"), [](QDialog* d) {
        auto* editor = static_cast<TDLGGroupEditor*>(d);
        Control<QLineEdit>(d, "edtName")->setText(QStringLiteral("Uus nimi"));
        Select(editor->SystemItems(), {"Lift"});
        editor->DropFrom(editor->SystemItems());
        Control<QPushButton>(d, "btOk")->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Control<QLineEdit>(d, "edtName")->text(), QStringLiteral("Uus nimi"));
        // The moved door stays in the group's list as well, so the operator can correct the input
        // and try again.
        EXPECT_EQ(Texts(editor->GroupItems()), (QStringList{"Abiuks", "Lift", "Uks"}));
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(EditGroupDialog(GroupById(10)));
    host.VerifyExpectations();
    EXPECT_EQ(host.Errors(), QStringList{QStringLiteral("Grupi indeks on juba kasutusel")});
    // The name and the door count of the host's group are unchanged: the input stays in the dialog
    // unless the store succeeds.
    EXPECT_EQ(GroupById(10)->Name(), QStringLiteral("Grupp A"));
    EXPECT_EQ(GroupById(10)->DoorCount(), 2);
}

TEST_F(TGroupEditorTest, ANewGroupIsAddedToItsChannelWithIndexZero) {
    host.ExpectModal(QStringLiteral("TDLGGroupEditor"), [](QDialog* d) {
        auto* editor = static_cast<TDLGGroupEditor*>(d);
        // A group that is not stored yet has no neighbours to step to, so both buttons are hidden.
        EXPECT_TRUE(Control<QPushButton>(d, "btNext")->isHidden());
        EXPECT_TRUE(Control<QPushButton>(d, "btPrevious")->isHidden());
        EXPECT_TRUE(Control<QCheckBox>(d, "cbxEnabled")->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(d, "cbxDefault")->isChecked());
        // With no doors in the new group, all three doors of the channel are on offer.
        EXPECT_EQ(Texts(editor->SystemItems()), (QStringList{"Abiuks", "Lift", "Uks"}));
        Control<QLineEdit>(d, "edtName")->setText(QStringLiteral("Öine"));
        Control<QCheckBox>(d, "cbxDefault")->setChecked(true);
        Select(editor->SystemItems(), {"Lift"});
        editor->DropFrom(editor->SystemItems());
        Control<QPushButton>(d, "btOk")->click();
        // OK is expected to succeed here, so the dialog's own result is handed back.
        return d->result();
    });
    // As the tree's "Lisa grupp..." on the channel's groups folder opens it.
    TBarItem* add = form->Item(QStringLiteral("bbAddGroup"));
    ASSERT_NE(add, nullptr);
    TLinkedTreeNode* folder = FindChannel(1)->GroupsFolder();
    // A row inside a collapsed parent has no rectangle to click on, so the ancestors are expanded.
    // The conditional keeps a null folder from being followed before the assertion below reports
    // it.
    for (TLinkedTreeNode* p = folder ? folder->parent() : nullptr; p; p = p->parent())
        p->setExpanded(true);
    ASSERT_NE(folder, nullptr);
    form->Tree()->setCurrentItem(folder);
    auto* menu = form->findChild<TPopupMenu*>(QStringLiteral("dxBarPopupMenu1"));
    ASSERT_NE(menu, nullptr);
    // Must come before visualItemRect, so that the centre of the row lies inside the viewport.
    form->Tree()->scrollToItem(folder);
    ASSERT_TRUE(menu->PopupAt(
        form->Tree()->viewport()->mapToGlobal(form->Tree()->visualItemRect(folder).center()), false));
    ASSERT_TRUE(add->isVisible());
    add->Click();
    host.VerifyExpectations();
    ASSERT_FALSE(host.Stored().isEmpty());
    const TStoreRecord& stored = host.Stored().last();
    EXPECT_EQ(stored.Action, 4);
    EXPECT_EQ(stored.ObjectType, QStringLiteral("Group"));
    // The new group is judged from its stored parameters: it belongs to channel 1 and holds Lift
    // as its one door.
    const std::unique_ptr<TCustomGroup> group = Decode(stored);
    EXPECT_EQ(group->ChannelId(), 1);
    EXPECT_EQ(group->Index(), 0);
    EXPECT_TRUE(group->IsDefault());
    ASSERT_EQ(group->DoorCount(), 1);
    EXPECT_EQ(group->Door(0).DoorId, 22);
}

// Opens the door editor from the group editor, changes one time, the floors and the holidays, and
// follows the values into the dialog's row and then into the store.
TEST_F(TGroupEditorTest, TheDoorEditorHandsBackTimesFloorsAndHolidays) {
    auto d = OpenA();
    host.ExpectModal(QStringLiteral("TDLGGroupDoorEditor"), [](QDialog* dialog) {
        auto* editor = static_cast<TDLGGroupDoorEditor*>(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Uks"));
        EXPECT_EQ(Control<QTimeEdit>(dialog, "teMonday1")->time(), QTime(8, 0));
        EXPECT_EQ(Control<QTimeEdit>(dialog, "teSunday2")->time(), QTime(17, 0));
        Control<QTimeEdit>(dialog, "teWednesday2")->setTime(QTime(12, 30));
        Control<QCheckBox>(dialog, "cbOnHolydays")->setChecked(true);
        auto* floors = Control<QListWidget>(dialog, "clFloors");
        // List row i stands for bit i of the mask, so the last row, 61, is captioned "62.".
        EXPECT_EQ(floors->count(), 62);
        EXPECT_EQ(floors->item(61)->text(), QStringLiteral("62."));
        floors->item(2)->setCheckState(Qt::Checked);
        floors->item(61)->setCheckState(Qt::Checked);
        // The 64-bit cast is needed because bit 61 does not fit into an int.
        EXPECT_EQ(editor->FloorsMask(), (qint64(1) << 2) | (qint64(1) << 61));
        // No lift: no note.
        EXPECT_TRUE(Control<QLabel>(dialog, "lblNoteFloorsChanged")->isHidden());
        Control<QPushButton>(dialog, "btOk")->click();
        return dialog->result();
    });
    // value(0) gives null when nothing matches, which the assertion then reports, where indexing
    // an empty list would be invalid.
    QListWidgetItem* uks = d->GroupItems()->findItems(QStringLiteral("Uks"), Qt::MatchExactly).value(0);
    ASSERT_NE(uks, nullptr);
    d->EditDoor(uks);
    host.VerifyExpectations();
    // A reference, read again after Save below, so the row has to stay in place while saving.
    const TGroupDoor& edited = RowOf(*d, 21).Edited;
    EXPECT_EQ(edited.Floors, (qint64(1) << 2) | (qint64(1) << 61));
    EXPECT_TRUE(edited.ValidOnHolidays);
    // Days start with Monday and take two entries each, so the end on Wednesday is 2 * 2 + 1 = 5.
    // 12:30 is 12.5 / 24, and the start at index 4 keeps 08:00.
    EXPECT_DOUBLE_EQ(edited.Intervals[5], 12.5 / 24);
    EXPECT_DOUBLE_EQ(edited.Intervals[4], Eight);
    EXPECT_TRUE(RowOf(*d, 21).Changed());
    d->Save();
    const std::unique_ptr<TCustomGroup> stored = Decode(host.Stored().last());
    // FindDoor returns a position, and door 21 comes first in the stored group.
    ASSERT_EQ(stored->FindDoor(21), 0);
    EXPECT_TRUE(SameDoorRecord(stored->Door(0), edited));
}

TEST_F(TGroupEditorTest, AllFloorsClearTimezoneAndTheLiftNote) {
    // Opened with mask 1, the first floor alone.
    TDLGGroupDoorEditor lift(Door(22, 1, false, Eight, Five));
    auto* note = Control<QLabel>(&lift, "lblNoteFloorsChanged");
    auto* floors = Control<QListWidget>(&lift, "clFloors");
    EXPECT_TRUE(note->isHidden());
    // The mask becomes 3 and differs from the one the editor opened with, so the note appears.
    // Unchecking the row restores 1 and hides it again: the note follows the difference, not the
    // click.
    floors->item(1)->setCheckState(Qt::Checked);
    EXPECT_FALSE(note->isHidden());
    floors->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(note->isHidden());

    Control<QPushButton>(&lift, "btnAllFloors")->click();
    // The mask as given, beyond the 62 floors of the list.
    EXPECT_EQ(lift.FloorsMask(), TDLGGroupDoorEditor::AllFloorsMask);
    for (int i = 0; i < floors->count(); ++i)
        EXPECT_EQ(floors->item(i)->checkState(), Qt::Checked) << i;
    EXPECT_FALSE(note->isHidden());

    // Sets the times to zero and leaves the floors alone, as the mask check below confirms.
    Control<QPushButton>(&lift, "btnClearTimezone")->click();
    const TGroupDoorTemplate values = lift.CurrentValues(QStringLiteral("x"));
    for (TDateTime t : values.Times)
        EXPECT_EQ(t, 0.0);
    EXPECT_EQ(values.Floors, TDLGGroupDoorEditor::AllFloorsMask);

    // Another model never shows the note.
    TDLGGroupDoorEditor door(Door(21, 0, false, Eight, Five));
    // Door 21 is an AR721H, so the same kind of floor change leaves the note hidden.
    Control<QListWidget>(&door, "clFloors")->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(Control<QLabel>(&door, "lblNoteFloorsChanged")->isHidden());

    // A door the host does not have is an internal error.
    EXPECT_THROW(TDLGGroupDoorEditor(Door(99, 0, false, 0, 0)), EBugCheckError);
}

// Takes templates through listing, choosing, adding and removing, first for a user below the
// required class and then for one who has it, and ends with an add that the server refuses.
TEST_F(TGroupEditorTest, TheTemplateComboRunsTheThreeQueries) {
    TGroupDoorTemplate night;
    night.Name = QStringLiteral("Öö");
    night.Floors = 6;
    night.ValidOnHolidays = true;
    // Starts at 22:00 and ends at 06:00, a range over midnight. Mask 6 below and these times
    // differ from those of the door, so choosing the template visibly changes the controls.
    for (size_t i = 0; i < night.Times.size(); ++i)
        night.Times[i] = i % 2 ? 0.25 : 22.0 / 24;
    // The answer is built from night, which is captured by reference and therefore has to outlive
    // the editors that query it.
    host.Service().OnQuery(QStringLiteral("List group door templates"), [&](const QList<Variant>& params) {
        EXPECT_TRUE(params.isEmpty());
        TQueryResult r;
        r.Rows = 1;
        r.Columns = TGroupDoorTemplate::Columns;
        r.Values = night.Row();
        return r;
    });
    // Changing templates is offered to the classes the service allows it to.
    TAccessInfo access;
    access.SetClass(TAccessInfo::Kind::TableWrite, 0, QStringLiteral("SysObjects"), 1);
    access.SetClass(TAccessInfo::Kind::Query, 1, QStringLiteral("List group door templates"), 1);
    // Adding and removing need class 3 while listing needs 1, so the user of class 2 below can
    // pick a template but not change any.
    for (const char* name : {"Add door group template", "Remove group door template"})
        access.SetClass(TAccessInfo::Kind::Query, 1, QString::fromLatin1(name), 3);
    host.SetCurrentUser({1, QStringLiteral("vaatleja"), 2});
    host.SetServiceStatus(true, {}, {}, 2, access);
    {
        TDLGGroupDoorEditor below(Door(22, 0, false, Eight, Five));
        EXPECT_FALSE(Control<QPushButton>(&below, "btnSaveTemplate")->isEnabled());
        below.RefillTemplates();
        // A template is selected here, so the delete button is disabled by the user's class and
        // not by an empty selection.
        below.ChooseTemplate(0);
        EXPECT_FALSE(Control<QPushButton>(&below, "btnDeleteTemplate")->isEnabled());
    }
    host.SetCurrentUser({1, QStringLiteral("insener"), 3});
    host.SetServiceStatus(true, {}, {}, 3, access);

    TDLGGroupDoorEditor editor(Door(22, 0, false, Eight, Five));
    auto* combo = Control<TDropDownComboBox>(&editor, "cbxTimezoneTemplate");
    EXPECT_TRUE(Control<QPushButton>(&editor, "btnSaveTemplate")->isEnabled());
    auto* remove = Control<QPushButton>(&editor, "btnDeleteTemplate");
    EXPECT_FALSE(remove->isEnabled());
    // Opening the list runs the query. The entry is there but not selected, so the door's values
    // stay until a template is chosen.
    combo->OnDropDown();
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentIndex(), -1);
    editor.ChooseTemplate(0);
    EXPECT_TRUE(remove->isEnabled());
    // Compares the whole template, so times, floors and holidays must all have been taken over.
    EXPECT_EQ(editor.CurrentValues(night.Name), night);
    EXPECT_EQ(Control<QTimeEdit>(&editor, "teMonday1")->time(), QTime(22, 0));

    // "Salvesta" asks for the name and sends the current values with the times as text.
    Control<QTimeEdit>(&editor, "teFriday2")->setTime(QTime(7, 5));
    host.ExpectInput(QStringLiteral("Uus ukse mall"), QStringLiteral("Varane"));
    Control<QPushButton>(&editor, "btnSaveTemplate")->click();
    host.VerifyExpectations();
    const int add = host.Service().IndexOf(QStringLiteral("Add door group template"));
    ASSERT_GE(add, 0);
    const QList<Variant>& params = host.Service().Calls().at(add).Params;
    // The name, the floor mask, 14 times and the holiday flag make 17 parameters. Time k is at
    // position 2 + k: the end on Friday is 4 * 2 + 1 = 9, hence position 11.
    ASSERT_EQ(params.size(), 17);
    EXPECT_EQ(params[0].ToString(), QStringLiteral("Varane"));
    EXPECT_EQ(params[1].ToInt64(), 6);
    EXPECT_EQ(params[2].ToString(), QStringLiteral("22:00"));
    EXPECT_EQ(params[11].ToString(), QStringLiteral("07:05"));
    EXPECT_TRUE(params[16].ToBool());
    // The new template becomes the selected one, which the removal below depends on.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Varane"));

    // "Kustuta" removes the selected one by the combo's text.
    remove->click();
    const int removed = host.Service().IndexOf(QStringLiteral("Remove group door template"));
    ASSERT_GE(removed, 0);
    EXPECT_EQ(host.Service().Calls().at(removed).Params, QList<Variant>{Variant(QStringLiteral("Varane"))});
    // The scripted list holds a single template, so one entry is left. With none selected the
    // delete button is disabled again.
    EXPECT_EQ(combo->count(), 1);
    EXPECT_FALSE(remove->isEnabled());

    // A refusal of the server reaches the operator in words.
    host.Service().OnQuery(
        QStringLiteral("Add door group template"), [](const QList<Variant>&) -> TQueryResult {
            throw EVeskoraReplyError(QStringLiteral(
                "violation of PRIMARY or UNIQUE KEY constraint \"PK_ACCESS_GROUP_DOOR_TEMPLATES\""));
        });
    // Empties the log so that the error list below holds this refusal alone.
    host.ClearLog();
    host.ExpectInput(QStringLiteral("Uus ukse mall"), QStringLiteral("Öö"));
    Control<QPushButton>(&editor, "btnSaveTemplate")->click();
    EXPECT_EQ(host.Errors(), QStringList{QStringLiteral("Malli nimi on juba kasutusel")});
    // The refused template must not appear in the list.
    EXPECT_EQ(combo->count(), 1);
}

// Tries two blank names, each in a dialog of its own, and expects OK to leave the dialog open both
// times.
TEST_F(TGroupEditorTest, AGroupWithoutANameIsRefusedWithAClearText) {
    const qsizetype before = host.Stored().size();
    for (const char* blank : {"", "   "}) {
        host.ExpectModal(QStringLiteral("TDLGGroupEditor"), [blank](QDialog* d) {
            Control<QLineEdit>(d, "edtName")->setText(QString::fromLatin1(blank));
            Control<QPushButton>(d, "btOk")->click();
            EXPECT_TRUE(d->isVisible());
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(EditGroupDialog(GroupById(10)));
        host.VerifyExpectations();
    }
    // The log is not cleared between the passes, so the same message is expected twice, once for
    // each name.
    EXPECT_EQ(host.Errors(), QStringList(2, QStringLiteral("Grupi nimetus puudub: anna grupile nimetus.")));
    // The refusal comes before the store: no record is written, and the host's group keeps its
    // name.
    EXPECT_EQ(host.Stored().size(), before);
    EXPECT_EQ(GroupById(10)->Name(), QStringLiteral("Grupp A"));
}
