/*
 * Exercises the editing of door timezones in two forms: a frame with one from and to time for each
 * of the seven days, and a grid of up to sixteen entries with weekdays and outputs. Times go from
 * a node's properties or a record into the editors and back, and the dialog sends the result as a
 * SetDoorTimezone command whose payload the tests decode again. The quick-set menus are shared
 * through MergeObjects, so a frame has to take a menu before its buttons act on that frame. The
 * rest covers keyboard and mouse handling, painting, column widths and the texts in Estonian and
 * English.
 */
#include "PluginFixture.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "model/DoorTimezone.h"
#include "model/ParamsRecords.h"
#include "network/SystemSettings.h"
#include "plugin/HVGrid.h"
#include "plugin/NetworkTree.h"
#include "schedules/Delay.h"
#include "schedules/DoorTimezoneEditor.h"
#include "schedules/Timezone725Frame.h"
#include "schedules/TimezoneStdFrame.h"
#include "ui/Bars.h"
#include "ui/TreeList.h"
#include "users/MergeObjects.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTranslator>
#include <cmath>

namespace {

// A time of day is a fraction of a day, so At(8, 0) is 1/3 and At(12, 0) is 0.5.
TDateTime At(int hour, int minute) {
    return DateTimeUtil::EncodeTime(hour, minute);
}

// Takes the bytes from the timezone's own Write, the form in which the command carries its record,
// so records can be compared exactly.
QByteArray Bytes(const TStdTimezone& tz) {
    TMemoryStream s;
    tz.Write(s);
    return s.Data();
}

// The table is a plain byte array already, so its contents are copied as they stand.
QByteArray Bytes(const TAr725EProperties::TTimezoneTable& table) {
    return QByteArray(reinterpret_cast<const char*>(table.data()), int(table.size()));
}

} // namespace

class TTimezoneTest : public TPluginTest {
protected:
    // The quick-set items belong to the shared MergeObjects and not to a frame; they are looked up
    // by object name.
    TBarItem* Button(const char* name) { return MergeObjects()->Item(QString::fromLatin1(name)); }
};

TEST_F(TTimezoneTest, QuickSetButtonsSetTheirColumnOnEveryDay) {
    const struct {
        const char* Name;
        int Tag;
        bool To;
        QTime Value;
    } cases[] = {
        {"bbTzFrom0700", 700, false, QTime(7, 0)}, {"bbTzFrom0730", 730, false, QTime(7, 30)},
        {"bbTzFrom0800", 800, false, QTime(8, 0)}, {"bbTzFrom0830", 830, false, QTime(8, 30)},
        {"bbTzFrom0900", 900, false, QTime(9, 0)}, {"bbTzFromZero", 0, false, QTime(0, 0)},
        {"bbTzTo1630", 1630, true, QTime(16, 30)}, {"bbTzTo1700", 1700, true, QTime(17, 0)},
        {"bbTzTo1730", 1730, true, QTime(17, 30)}, {"bbTzTo2200", 2200, true, QTime(22, 0)},
        {"bbTzTo2359", 2359, true, QTime(23, 59)}, {"bbTzToZero", 0, true, QTime(0, 0)},
    };
    TfTimezoneStdFrame frame;
    for (const auto& c : cases) {
        // Loaded anew for each button with two times that no button sets, so a change of the wrong
        // column or a day left out shows.
        frame.LoadTimes(TStdTimezone::EveryDay(At(1, 11), At(2, 22)));
        TBarItem* button = Button(c.Name);
        // The tag holds the time as hours times 100 plus minutes: 1630 is 16:30 and 0 is midnight.
        EXPECT_EQ(button->Tag(), c.Tag) << c.Name;
        // Taking the menu ties the shared buttons to this frame; the click below would otherwise
        // have no reason to reach it.
        ASSERT_NE(frame.TakeMenu(c.To), nullptr);
        EXPECT_TRUE(frame.TakeMenu(c.To)->actions().contains(button)) << c.Name;
        button->Click();
        for (int day = 0; day < TStdTimezone::Days; ++day) {
            EXPECT_EQ(frame.Editor(day, c.To)->time(), c.Value) << c.Name << " day " << day;
            // The opposite column must keep its loaded time, 01:11 when the To column is set and
            // 02:22 when the From column is.
            EXPECT_EQ(frame.Editor(day, !c.To)->time(), c.To ? QTime(1, 11) : QTime(2, 22)) << c.Name;
        }
    }
    // Both menus: five times, then "Kopeeri" and "Nulli" in a group of their own.
    for (bool to : {false, true}) {
        QStringList captions;
        for (QAction* a : MergeObjects()->TimezoneMenu(to)->actions())
            captions << (a->isSeparator() ? QStringLiteral("|") : a->text());
        // Skips the five times, which leaves the separator and the two actions behind it.
        EXPECT_EQ(captions.mid(5),
                  (QStringList{QStringLiteral("|"), QStringLiteral("Kopeeri"), QStringLiteral("Nulli")}));
    }
}

TEST_F(TTimezoneTest, CopyTakesTheFocusedDaysValueOfItsColumn) {
    TfTimezoneStdFrame frame;
    TStdTimezone times;
    // Every day gets its own times, so the value copied tells which day it came from: day 2 ends
    // at 15 + 2 hours and 5 * 2 minutes, 17:10.
    for (int day = 0; day < TStdTimezone::Days; ++day)
        times.SetDay(day, At(6 + day, 0), At(15 + day, 5 * day));
    frame.LoadTimes(times);
    frame.show();
    QTimeEdit* wednesdayTo = frame.Editor(2, true);
    wednesdayTo->setFocus();
    // An offscreen window may be inactive, in which case setFocus alone delivers no focus event,
    // so the event is sent directly to make Wednesday the focused day.
    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(wednesdayTo, &focusIn);
    frame.TakeMenu(true);
    Button("bbTzToCopy")->Click();
    for (int day = 0; day < TStdTimezone::Days; ++day) {
        // Wednesday's 17:10 has to reach all seven days of the To column, while the From column
        // keeps its separate hours, 06:00 to 12:00.
        EXPECT_EQ(frame.Editor(day, true)->time(), QTime(17, 10)) << day;
        EXPECT_EQ(frame.Editor(day, false)->time(), QTime(6 + day, 0)) << day;
    }
}

TEST_F(TTimezoneTest, StandardRecordsGoThroughTheEditorsByteForByte) {
    TStdTimezone mixed;
    // The last day ends at 1439/1440 of a day, which is 23:59, and the starts run from 00:00 to
    // 06:42, so rounding to whole minutes is tried on uneven fractions.
    for (int day = 0; day < TStdTimezone::Days; ++day)
        mixed.SetDay(day, At(day, 7 * day), day == 6 ? 1439.0 / 1440.0 : At(17, 0));
    const TStdTimezone cases[] = {TStdTimezone{}, TStdTimezone::EveryDay(1.0 / 3.0, 17.0 / 24.0), mixed};
    for (const TStdTimezone& tz : cases) {
        TfTimezoneStdFrame frame;
        frame.LoadTimes(tz);
        // Equal bytes mean that turning the fraction into an editor's time and back gives the
        // identical double, not merely one close to it.
        EXPECT_EQ(Bytes(frame.ReadTimes()), Bytes(tz));
        // Seven days with two times of eight bytes each make 112 bytes.
        EXPECT_EQ(Bytes(frame.ReadTimes()).size(), 112);
    }
    TfTimezoneStdFrame zeros;
    zeros.LoadTimes(TStdTimezone{});
    for (int day = 0; day < TStdTimezone::Days; ++day) {
        // A zero time is shown as midnight and not as an empty editor.
        EXPECT_EQ(zeros.Editor(day, false)->text(), QStringLiteral("00:00"));
        EXPECT_EQ(zeros.Editor(day, true)->text(), QStringLiteral("00:00"));
    }
    // 08:00 is a third of a day and 17:00 seventeen twenty-fourths, exactly.
    zeros.ResetTimes(At(8, 0), At(17, 0));
    // Compared without a tolerance on purpose, since the record is compared and sent as raw bytes.
    EXPECT_EQ(zeros.ReadTimes().From(3), 1.0 / 3.0);
    EXPECT_EQ(zeros.ReadTimes().To(3), 17.0 / 24.0);
    EXPECT_FALSE(zeros.Enabled()->isChecked() || zeros.Option1()->isChecked() ||
                 zeros.Option2()->isChecked());
}

TEST_F(TTimezoneTest, TheGridDividesHeaderAndCellsByTheEditors) {
    THVerticalGrid grid;
    // The numbers are chosen to leave remainders: after the header of 120 and a one-pixel line,
    // 280 pixels remain for the cells, and neither area divides evenly by the total weight of 4.
    grid.resize(401, 200);
    grid.SetHeaderWidth(120);
    THMultiEditorRow* row = grid.AddRow(QStringLiteral("merTest"));
    auto* small = new QLineEdit;
    auto* tall = new QTimeEdit;
    tall->setMinimumHeight(60);
    row->AddEditor(small, QStringLiteral("A"), 1);
    row->AddEditor(tall, QStringLiteral("B"), 3);
    // The index is found from the editor widget alone, without naming its row.
    EXPECT_EQ(THMultiEditorRow::EditorIndex(small), 0);
    EXPECT_EQ(THMultiEditorRow::EditorIndex(tall), 1);
    // The tallest editor sets the height of the whole row, here at least the 60 pixels demanded
    // above.
    EXPECT_EQ(row->Height(), std::max(60, tall->sizeHint().height()));
    const QList<QRect> header = grid.HeaderInfo(0).CaptionCells;
    const QList<QRect> cells = grid.ViewInfo(0).EditorCells;
    ASSERT_EQ(header.size(), 2);
    ASSERT_EQ(cells.size(), 2);
    // One weight in four, the rest to the second cell; the cells fill their area.
    EXPECT_EQ(header[0].width(), (120 - 1) / 4);
    EXPECT_EQ(header[0].width() + header[1].width() + THVerticalGrid::Separator, 120);
    // One pixel goes to the line between the cells: (280 - 1) / 4 = 69. The second cell takes the
    // remaining 210 and ends at pixel 400, the last of the grid.
    EXPECT_EQ(cells[0].width(), (401 - 121 - 1) / 4);
    EXPECT_EQ(cells[1].right(), 400);
    EXPECT_EQ(small->geometry(), cells[0]);
    // With a single caption the header is no longer divided, so its one cell gets back the full
    // 120 pixels, separator included.
    row->SetShowOneCaption(true);
    ASSERT_EQ(grid.HeaderInfo(0).CaptionCells.size(), 1);
    EXPECT_EQ(grid.HeaderInfo(0).CaptionCells[0].width(), 120);
}

TEST_F(TTimezoneTest, AnAr725ERecordLoadsItsFilledEntriesAndIsWrittenBackPacked) {
    T725TimezoneEntry first{At(8, 0), At(17, 0), 0x1F, 0x01};
    T725TimezoneEntry sixth{At(22, 0), At(23, 59), 0xE0, 0x03};
    TAr725EProperties::TTimezoneTable table{};
    // Packs the entry alone, which puts it in the first 24 bytes, and copies those to slot k. This
    // allows a table with gaps, which Pack itself would close.
    const auto place = [&](int k, const T725TimezoneEntry& e) {
        const TAr725EProperties::TTimezoneTable one = T725TimezoneEntry::Pack({e});
        std::copy(one.begin(), one.begin() + 24, table.begin() + 24 * k);
    };
    place(0, first);
    place(5, sixth);
    TAr725EProperties properties(nullptr);
    properties.SetTimezoneTable(table);

    TfTimezone725Frame frame;
    frame.LoadFromProperties(properties);
    // The empty slots 1 to 4 make no rows, so the entry of slot 5 becomes row 1.
    ASSERT_EQ(frame.RowCount(), 2);
    EXPECT_EQ(frame.Entries(), (std::vector<T725TimezoneEntry>{first, sixth}));
    // The day mask 0xE0 has its three highest bits set, the holiday among them; Monday belongs to
    // the lower five, 0x1F, which the first entry uses.
    EXPECT_EQ(frame.Grid()->item(1, TfTimezone725Frame::Holiday)->checkState(), Qt::Checked);
    EXPECT_EQ(frame.Grid()->item(1, TfTimezone725Frame::Mon)->checkState(), Qt::Unchecked);

    const QByteArray packed = Bytes(frame.ReadTable());
    ASSERT_EQ(packed.size(), 384);
    // The expected table is written field by field, independently of Pack. An entry is two
    // eight-byte times, a byte of days, a byte of outputs and six zero bytes, 24 in all, and
    // sixteen of them make 384.
    QByteArray expected(384, '\0');
    TMemoryStream entries;
    for (const T725TimezoneEntry& e : {first, sixth}) {
        entries.WriteDateTime(e.Open);
        entries.WriteDateTime(e.Close);
        entries.WriteByte(e.Days);
        entries.WriteByte(e.Outputs);
        entries.WriteBytes(QByteArray(6, '\0'));
    }
    // Writing closes the gap: the entry read from slot 5 now stands right behind the first, at
    // byte 24, with zeros after both.
    expected.replace(0, 48, entries.Data());
    EXPECT_EQ(packed.toHex(), expected.toHex());

    frame.SaveToProperties(properties);
    EXPECT_EQ(Bytes(properties.GetTimezoneTable()), expected);
}

TEST_F(TTimezoneTest, Ar725ERowsStartWithTheirDefaultsStopAtSixteenAndGoAtMidnightToMidnight) {
    TfTimezone725Frame frame;
    ASSERT_TRUE(frame.NewItemRowEnabled());
    const int row = frame.StartNewRow();
    ASSERT_EQ(row, 0);
    // A new row starts as 08:00 to 17:00 with the five lowest day bits and the first output bit
    // set.
    EXPECT_EQ(frame.Entries().at(0), (T725TimezoneEntry{At(8, 0), At(17, 0), 0x1F, 0x01}));

    // A row set to 00:00-00:00 is removed when posted.
    frame.ClearTime(0, false);
    // With only the opening time cleared the row reads 00:00 to 17:00 and stays; it goes when both
    // times are midnight.
    EXPECT_EQ(frame.RowCount(), 1);
    frame.ClearTime(0, true);
    EXPECT_EQ(frame.RowCount(), 0);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(frame.StartNewRow(), i);
    // Sixteen entries fill the table, so the new-item row disappears, a further start returns -1
    // and the grid has no row beyond the entries.
    EXPECT_EQ(frame.RowCount(), 16);
    EXPECT_FALSE(frame.NewItemRowEnabled());
    EXPECT_EQ(frame.StartNewRow(), -1);
    EXPECT_EQ(frame.Grid()->rowCount(), 16);
    // Ctrl+Delete deletes the focused row without asking; Delete on a time clears it to 00:00.
    frame.Grid()->setCurrentCell(3, TfTimezone725Frame::Open);
    QKeyEvent clear(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(frame.Grid(), &clear);
    // The closing time is still 17:00, so the row with its cleared opening time is kept.
    EXPECT_EQ(frame.Entries().at(3).Open, 0.0);
    EXPECT_EQ(frame.RowCount(), 16);
    QKeyEvent remove(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::sendEvent(frame.Grid(), &remove);
    EXPECT_EQ(frame.RowCount(), 15);
    // One entry fewer makes room again, so the new-item row returns and the next row started gets
    // index 15.
    EXPECT_TRUE(frame.NewItemRowEnabled());
    EXPECT_EQ(frame.Grid()->rowCount(), 16); // fifteen rows and the new-item row
    EXPECT_EQ(frame.StartNewRow(), 15);
}

// A door of each family, and a controller that has no timezone.
class TDoorTimezoneDialogTest : public TPluginTest {
protected:
    void SetUp() override {
        TPluginTest::SetUp();
        // The base SetUp may have failed fatally, and that leaves only the base function; the
        // objects must not be loaded then.
        if (HasFatalFailure()) return;
        host.LoadObjects({Channel(1, QStringLiteral("Kanal A")),
                          Node(20, QStringLiteral("Kontroller"), 1, QStringLiteral("AR716E"), 1),
                          Node(21, QStringLiteral("Uks"), 1, QStringLiteral("AR721H"), 1, 20),
                          Node(22, QStringLiteral("Välisuks"), 1, QStringLiteral("AR725E"), 2)});
        // The command has to be among those the service offers, as the tree's menu item depends on
        // it.
        GoOnline({QStringLiteral("SetDoorTimezone")});
    }
};

TEST_F(TDoorTimezoneDialogTest, OkSendsTheFramesRecordWithItsFlagsAndCancelSendsNothing) {
    const TStdTimezone tz = TStdTimezone::EveryDay(At(7, 30), At(16, 30));
    // The handler is registered first because the dialog is modal: EditDoorTimezone does not
    // return before the handler has worked the dialog and closed it. The checks inside are
    // non-fatal ones, as ASSERT can't be used in a lambda that returns a value.
    host.ExpectModal(QStringLiteral("TDLGDoorTimezoneEditor"), [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Ukse ajatsoon"));
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("lblName"))->text(), QStringLiteral("Uks"));
        auto* frame = d->findChild<TfTimezoneStdFrame*>();
        EXPECT_NE(frame, nullptr);
        EXPECT_GE(d->width(), frame->width());
        frame->LoadTimes(tz);
        // This box becomes the command's FirstCard flag, so it is set to a known value before OK.
        frame->Option1()->setChecked(false);
        d->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        return int(QDialog::Accepted);
    });
    EditDoorTimezone(NodeById(21));
    ASSERT_EQ(host.Service().Count(QStringLiteral("SetDoorTimezone")), 1);
    // Decoding the payload with the command's own Read lets the test look at fields instead of
    // byte positions.
    TBufferProtocol payload = host.Service().Payload(0);
    const TDoorTimezoneCommand sent = TDoorTimezoneCommand::Read(payload);
    EXPECT_EQ(sent.NodeId, 21);
    EXPECT_FALSE(sent.AutoOpen); // the block's default
    EXPECT_FALSE(sent.FirstCard);
    EXPECT_TRUE(sent.Upload);
    // The record sent has to match the loaded times byte for byte, so passing through the dialog
    // changes nothing.
    EXPECT_EQ(sent.Record, Bytes(tz));

    // Escape in a time editor reaches the dialog's cancel.
    host.ExpectModal(QStringLiteral("TDLGDoorTimezoneEditor"), [&](QDialog* d) {
        auto* frame = d->findChild<TfTimezoneStdFrame*>();
        // The key is sent to the line edit inside the time editor, where a real key press arrives;
        // it has to travel from there up to the dialog.
        QLineEdit* line = frame->Editor(0, false)->findChild<QLineEdit*>();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(line, &escape);
        EXPECT_FALSE(d->isVisible());
        return d->result();
    });
    EditDoorTimezone(NodeById(21));
    // The count is still the one from the OK above, so Escape sent nothing.
    EXPECT_EQ(host.Service().Count(QStringLiteral("SetDoorTimezone")), 1);

    host.ExpectModal(QStringLiteral("TDLGDoorTimezoneEditor"), [&](QDialog* d) {
        auto* frame = d->findChild<TfTimezone725Frame*>();
        EXPECT_NE(frame, nullptr);
        // EXPECT_NE does not stop the handler, so the frame is checked again before use; the OK
        // click below must happen anyway to end the dialog.
        if (frame) frame->StartNewRow();
        d->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        return int(QDialog::Accepted);
    });
    EditDoorTimezone(NodeById(22));
    ASSERT_EQ(host.Service().Count(QStringLiteral("SetDoorTimezone")), 2);
    TBufferProtocol second = host.Service().Payload(1);
    const TDoorTimezoneCommand sent725 = TDoorTimezoneCommand::Read(second);
    EXPECT_EQ(sent725.NodeId, 22);
    // The whole table is sent even for a single row: 24 bytes of entry and 360 zero bytes for the
    // other fifteen slots.
    ASSERT_EQ(sent725.Record.size(), 384);
    EXPECT_EQ(sent725.Record.left(24),
              Bytes(T725TimezoneEntry::Pack({{At(8, 0), At(17, 0), 0x1F, 0x01}})).left(24));
    EXPECT_EQ(sent725.Record.mid(24), QByteArray(360, '\0'));
}

TEST_F(TDoorTimezoneDialogTest, AModelWithoutATimezoneFrameIsRefused) {
    try {
        // The refusal comes from the constructor, so no half-built dialog is left to show or to
        // close.
        TDLGDoorTimezoneEditor dialog(NodeById(20));
        ADD_FAILURE() << "an AR716E got a timezone dialog";
    } catch (const EBugCheckError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No suitable handler for timezone"));
    }
}

TEST_F(TDoorTimezoneDialogTest, TheTreeOffersTheTimezoneOnDoorsWhenTheServiceOffersTheCommand) {
    TSystemSettings* form = SystemSettings();
    ASSERT_NE(form, nullptr);
    form->resize(900, 700);
    form->show();
    form->findChild<QTabWidget*>(QStringLiteral("pgSettings"))->setCurrentWidget(form->NetworkPage());
    TVeskoraTreeList* tree = form->Tree();
    // The door sits under its controller; it needs an expanded parent to have a rectangle on the
    // screen that the popup can be opened at.
    tree->ExpandAll();
    const auto rowOf = [&](const QString& text) -> TLinkedTreeNode* {
        for (TTreeRowIterator it(tree); *it; ++it)
            if ((*it)->text(NetworkColumn::Object) == text) return *it;
        return nullptr;
    };
    // Opens the context menu at the centre of the named row and returns the timezone item, whose
    // visibility and enabled state then belong to that row. Each call therefore replaces the state
    // checked before it.
    const auto popupOn = [&](const QString& text) {
        TLinkedTreeNode* row = rowOf(text);
        EXPECT_NE(row, nullptr) << qPrintable(text);
        const QPoint at = tree->visualItemRect(row).center();
        EXPECT_TRUE(form->PopupMenu()->PopupAt(tree->viewport()->mapToGlobal(at), false));
        return form->Item(QStringLiteral("bbNodeTimezone"));
    };
    // A controller has no timezone, so the item is hidden there and not merely disabled.
    EXPECT_FALSE(popupOn(QStringLiteral("Kontroller"))->isVisible());
    TBarItem* item = popupOn(QStringLiteral("Uks"));
    ASSERT_TRUE(item->isVisible());
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->text(), QStringLiteral("Ajatsoon..."));
    host.ExpectModal(QStringLiteral("TDLGDoorTimezoneEditor"), [](QDialog* d) {
        EXPECT_NE(d->findChild<TfTimezoneStdFrame*>(), nullptr);
        return int(QDialog::Rejected);
    });
    item->Click();
    // No expectation left over proves that the click opened the dialog.
    EXPECT_EQ(host.PendingExpectations(), 0);

    // An account whose class the service does not give the command gets it disabled.
    GoOnline({QStringLiteral("UploadSettings")});
    // A missing command leaves the item visible on a door but disabled, unlike a row that has no
    // timezone at all.
    EXPECT_FALSE(popupOn(QStringLiteral("Välisuks"))->isEnabled());
    form->hide();
}

TEST_F(TTimezoneTest, ARightPressOnACellOpensItsColumnsMenuAndGoesNoFurther) {
    TfTimezoneStdFrame frame;
    frame.show();
    for (bool to : {false, true}) {
        // The press goes to the inner line edit, as a real one would, so the frame has to catch it
        // before the line edit handles it.
        QLineEdit* line = frame.Editor(4, to)->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), line->mapToGlobal(QPointF(3, 3)),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(line, &press);
        // An accepted event is not passed on to the parent widgets.
        EXPECT_TRUE(press.isAccepted());
        QMenu* menu = MergeObjects()->TimezoneMenu(to);
        EXPECT_TRUE(menu->isVisible()) << to;
        EXPECT_FALSE(MergeObjects()->TimezoneMenu(!to)->isVisible()) << to;
        // Closed before the next round, whose check that the other column's menu is hidden would
        // fail otherwise.
        menu->hide();
        // The buttons now act on this frame.
        Button(to ? "bbTzTo2200" : "bbTzFrom0830")->Click();
        // The press was on day 4 but day 0 is checked, since a quick-set button fills the whole
        // column.
        EXPECT_EQ(frame.Editor(0, to)->time(), to ? QTime(22, 0) : QTime(8, 30));
    }
}

TEST_F(TTimezoneTest, TabLeavesTheGridAfterTheLastEditorAndShiftTabBeforeTheFirst) {
    QWidget form;
    auto* before = new QLineEdit(&form);
    auto* frame = new TfTimezoneStdFrame(&form);
    frame->move(0, 30);
    form.resize(400, 400);
    form.show();
    // Puts the outer field directly in front of the first editor, so that Shift+Tab has a known
    // place to go.
    QWidget::setTabOrder(before, frame->Editor(0, false));
    // Sunday's To editor, day 6, is the last of the grid.
    QTimeEdit* last = frame->Editor(6, true);
    last->setFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(last->findChild<QLineEdit*>(), &tab);
    // The window's focus child, which an inactive offscreen window keeps as well.
    QWidget* focused = form.focusWidget();
    ASSERT_NE(focused, nullptr);
    // The focus must land outside the grid and not wrap round to its first editor; which widget
    // gets it is left open.
    EXPECT_FALSE(frame->Grid()->isAncestorOf(focused)) << qPrintable(focused->objectName());

    QTimeEdit* first = frame->Editor(0, false);
    first->setFocus();
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(first->findChild<QLineEdit*>(), &backtab);
    EXPECT_EQ(form.focusWidget(), before);
}

TEST_F(TTimezoneTest, TheHeaderLiesOverTheCaptionsAndItsColumnsShareTheRest) {
    TfTimezoneStdFrame frame;
    frame.resize(301, 100);
    // Qt holds back the resize event of a widget that is not shown, so the layout is asked for
    // directly.
    frame.ArrangeLayout();
    QHeaderView* header = frame.Header();
    EXPECT_EQ(header->sectionSize(0), frame.Grid()->HeaderWidth());
    const int rest = frame.Grid()->width() - frame.Grid()->HeaderWidth();
    EXPECT_EQ(header->sectionSize(1) + header->sectionSize(2), rest);
    // An odd pixel goes to the second column: a rest of 181 is divided into 90 and 91.
    EXPECT_EQ(header->sectionSize(2) - header->sectionSize(1), rest % 2);
    // Every row fits and the check boxes come under the grid.
    EXPECT_EQ(frame.Grid()->height(), frame.Grid()->FullHeight());
    EXPECT_GE(frame.Enabled()->y(), frame.Grid()->geometry().bottom());
    // The frame was made only 100 pixels high, so it has to grow until its last check box fits.
    EXPECT_GE(frame.height(), frame.Option2()->geometry().bottom());
}

TEST_F(TDoorTimezoneDialogTest, TheFramesShowTheFlagsOfTheNodesBlock) {
    TClientNode* std721 = NodeById(21);
    TParams721 params;
    // The block is read first and only two of its flags are changed, so writing it back keeps its
    // other parameters.
    Read721Params(*std721->Properties(), params);
    params.SetAutoOpenEnabled(true);
    params.SetOpenAfterFirstCard(false);
    Write721Params(*std721->Properties(), params);
    dynamic_cast<TDoorProperties*>(std721->Properties())
        ->SetAutoOpenTimezone(TStdTimezone::EveryDay(At(6, 0), At(18, 0)));
    TfTimezoneStdFrame frame;
    frame.LoadFromNode(*std721);
    EXPECT_TRUE(frame.Enabled()->isChecked());
    EXPECT_FALSE(frame.Option1()->isChecked());
    EXPECT_EQ(frame.Editor(5, true)->time(), QTime(18, 0));

    auto* ar725 = dynamic_cast<TAr725EProperties*>(NodeById(22)->Properties());
    ASSERT_NE(ar725, nullptr);
    // The two flags are set to opposite values and then swapped, so a box that ignored its flag
    // would fail in one of the rounds.
    for (bool atOnce : {false, true}) {
        ar725->SetOpenByTimezoneAtOnce(atOnce);
        ar725->SetAutoOpenEnabled(!atOnce);
        TfTimezone725Frame frame725;
        frame725.LoadFromNode(*NodeById(22));
        // This box shows the negation of its flag: opening at once means not waiting for the first
        // card.
        EXPECT_EQ(frame725.WaitFirstCard()->isChecked(), !atOnce);
        EXPECT_EQ(frame725.AutoOpenTimezone()->isChecked(), !atOnce);
    }
}

namespace {

// The pixels of an image part that stand out from a background colour as text does.
int InkPixels(const QImage& image, const QRect& area, const QColor& background) {
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Lightness runs from 0 to 255, so a difference above 80 counts glyph strokes and
            // passes over grid lines or soft edges close to the background.
            if (std::abs(c.lightness() - background.lightness()) > 80) ++ink;
        }
    return ink;
}

// Makes each sRGB channel linear before weighting, since the stored values are not proportional to
// light. The weights add up to 1, so black gives 0 and white 1.
double Luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1, and black on white gives 1.05 / 0.05 = 21.
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST_F(TTimezoneTest, TheNewItemRowPaintsItsCaptionAcrossTheRow) {
    TfTimezone725Frame frame;
    frame.SetEntries({{At(8, 0), At(17, 0), 0x1F, 0x01}});
    frame.show();
    QTableWidget* grid = frame.Grid();
    // With one entry in row 0 the new-item row follows it at index 1.
    ASSERT_EQ(frame.NewItemRow(), 1);
    const QImage image = grid->viewport()->grab().toImage();
    // Two pixels are taken off each side to keep the grid lines and the cell's frame out of the
    // ink count.
    const QRect row = grid->visualRect(grid->model()->index(frame.NewItemRow(), 0)).adjusted(2, 2, -2, -2);
    const QColor base = grid->palette().color(QPalette::Base);
    const int open = grid->horizontalHeader()->sectionSize(TfTimezone725Frame::Open);
    // The caption is longer than the first column: it is drawn past it, not cut at it.
    EXPECT_GT(InkPixels(image, QRect(row.topLeft(), QSize(open - 4, row.height())), base), 20);
    // Ink to the right of the first column shows that the text runs on over the neighbouring
    // cells.
    EXPECT_GT(InkPixels(image, QRect(QPoint(open + 2, row.top()), row.bottomRight()), base), 20);
    // The column's delegate gives the caption its text and the times theirs.
    const auto shown = [&](int r) {
        const QModelIndex index = grid->model()->index(r, TfTimezone725Frame::Open);
        auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(index));
        // A missing delegate gives an empty string, which fails the comparison instead of crashing
        // the test.
        return delegate ? delegate->displayText(index.data(), QLocale()) : QString();
    };
    EXPECT_EQ(shown(0), QStringLiteral("08:00"));
    EXPECT_EQ(shown(1), QStringLiteral("Uue ajatsooni lisamiseks vajuta siia"));
}

TEST_F(TTimezoneTest, EnterF2OrTypingOnTheNewItemRowStartsARow) {
    const struct {
        Qt::Key Key;
        const char* Text;
        Qt::KeyboardModifiers Modifiers;
        bool Starts;
    } cases[] = {
        {Qt::Key_Return, "\r", Qt::NoModifier, true}, {Qt::Key_Enter, "\r", Qt::KeypadModifier, true},
        {Qt::Key_F2, "", Qt::NoModifier, true},       {Qt::Key_9, "9", Qt::NoModifier, true},
        {Qt::Key_A, "a", Qt::ControlModifier, false}, {Qt::Key_Down, "", Qt::NoModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.Key).toString().toStdString());
        TfTimezone725Frame frame;
        frame.show();
        // An active window, so that the editor takes the focus as it opens.
        frame.activateWindow();
        // The activation is handled through the event loop, so it has to run before the active
        // window can be checked.
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), &frame);
        QTableWidget* grid = frame.Grid();
        grid->setFocus();
        // The keys under test mean "start a row" only while the new-item row is current.
        grid->setCurrentCell(frame.NewItemRow(), 0);
        QKeyEvent key(QEvent::KeyPress, c.Key, c.Modifiers, QString::fromLatin1(c.Text));
        QApplication::sendEvent(grid, &key);
        if (!c.Starts) {
            // Ctrl+A and the Down key are not typing, so neither may create a row, although the
            // first carries a text.
            EXPECT_EQ(frame.RowCount(), 0);
            continue;
        }
        ASSERT_EQ(frame.RowCount(), 1);
        // The started row takes index 0 and pushes the new-item row down to 1.
        EXPECT_EQ(frame.NewItemRow(), 1);
        // Taken here, not left to the dialog's default button.
        if (c.Key != Qt::Key_9) {
            // An ignored Enter would be passed on to the parents, where a dialog's default button
            // could react to it.
            EXPECT_TRUE(key.isAccepted());
        }
        EXPECT_EQ(grid->currentRow(), 0);
        EXPECT_EQ(grid->currentColumn(), TfTimezone725Frame::Open);
        // The open time is being edited.
        auto* editor = grid->viewport()->findChild<QTimeEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->geometry(), grid->visualRect(grid->model()->index(0, TfTimezone725Frame::Open)));
        if (c.Key == Qt::Key_9) {
            // The digit that started the row is not lost: it goes on into the editor and sets the
            // hour to 9.
            EXPECT_EQ(editor->time().hour(), 9);
        } else {
            EXPECT_EQ(editor->time(), QTime(8, 0));
        }
        // Even after typing 9 the entry still has 08:00, because the editor's value reaches the
        // row only once the edit is finished.
        EXPECT_EQ(frame.Entries().at(0), (T725TimezoneEntry{At(8, 0), At(17, 0), 0x1F, 0x01}));
    }
}

TEST_F(TTimezoneTest, SundayAndTheHolidayShareACaptionButNotTheirHintsOrNames) {
    // Builds its frame inside the lambda, so the header texts are made in the language installed
    // at the time of the call.
    const auto check = [](const QString& sunday, const QString& holiday, bool sameCaption) {
        TfTimezone725Frame frame;
        // The check boxes belong to an entry, so one row is needed for the accessible cells at row
        // 0 to be there.
        frame.StartNewRow();
        QTableWidget* grid = frame.Grid();
        const auto header = [&](int column) { return grid->horizontalHeaderItem(column); };
        EXPECT_EQ(header(TfTimezone725Frame::Sun)->text() == header(TfTimezone725Frame::Holiday)->text(),
                  sameCaption);
        EXPECT_EQ(header(TfTimezone725Frame::Sun)->toolTip(), sunday);
        EXPECT_EQ(header(TfTimezone725Frame::Holiday)->toolTip(), holiday);
        // What a screen reader says of the header and of the check boxes under it.
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
        ASSERT_NE(table, nullptr);
        ASSERT_NE(table->tableInterface(), nullptr);
        for (const auto& [column, name] : {std::pair{int(TfTimezone725Frame::Sun), sunday},
                                           std::pair{int(TfTimezone725Frame::Holiday), holiday}}) {
            QAccessibleInterface* cell = table->tableInterface()->cellAt(0, column);
            ASSERT_NE(cell, nullptr);
            // The caption alone may not tell the two columns apart, so the cell's accessible name
            // has to be the full day name that the hint shows.
            EXPECT_EQ(cell->text(QAccessible::Name), name);
            // A header cell's accessible name is the model's accessible header text (the interfaces
            // columnHeaderCells makes are not Qt's cache's, and would leak).
            EXPECT_EQ(grid->model()->headerData(column, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
                      name);
        }
    };
    check(QStringLiteral("Pühapäev"), QStringLiteral("Püha"), true);

    // In English the captions differ too.
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/soyal_en.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&english));
    check(QStringLiteral("Sunday"), QStringLiteral("Holiday"), false);
    // The translator applies to the whole application and would change the texts that later tests
    // compare.
    QCoreApplication::removeTranslator(&english);
}

TEST_F(TDoorTimezoneDialogTest, TheColumnsOfTheGridFitTheViewAndFollowItsWidth) {
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/soyal_en.qm")));
    for (bool inEnglish : {false, true}) {
        SCOPED_TRACE(inEnglish ? "in English" : "in Estonian");
        if (inEnglish) {
            ASSERT_TRUE(QCoreApplication::installTranslator(&english));
        }
        // Made after the translator is installed, since the captions decide how wide the columns
        // and the dialog must be.
        TDLGDoorTimezoneEditor dialog(NodeById(22));
        TfTimezone725Frame* frame = dialog.Frame725();
        ASSERT_NE(frame, nullptr);
        dialog.show();
        QTableWidget* grid = frame->Grid();
        QHeaderView* header = grid->horizontalHeader();
        // Checks that no column sticks out on either side, that each is as wide as its header
        // needs, and that the last one reaches the right edge. It runs again after each change of
        // size or content.
        const auto expectFit = [&](const char* when) {
            SCOPED_TRACE(when);
            // Lets pending resize and layout events take effect before anything is measured.
            QApplication::processEvents();
            const int width = grid->viewport()->width();
            for (int c = 0; c < TfTimezone725Frame::ColumnCount; ++c) {
                EXPECT_GE(header->sectionViewportPosition(c), 0) << c;
                EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), width) << c;
                // Wide enough for its caption.
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
            }
            // No room is left over at the right either.
            const int last = TfTimezone725Frame::ColumnCount - 1;
            // One pixel of slack is allowed for rounding when the width is divided among the
            // columns.
            EXPECT_GE(header->sectionViewportPosition(last) + header->sectionSize(last), width - 1);
            // The times show whole.
            const QModelIndex open = grid->model()->index(0, TfTimezone725Frame::Open);
            // As the dialog opens, row 0 may be the new-item row, which holds a caption and no
            // time, so the width of the times is checked only when a time is there.
            if (open.data().typeId() == QMetaType::QTime) {
                EXPECT_GE(grid->visualRect(open).width(),
                          grid->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 6);
            }
        };
        expectFit("as it opens");
        for (int i = 0; i < T725TimezoneEntry::Count; ++i)
            frame->StartNewRow();
        ASSERT_EQ(frame->RowCount(), 16);
        // The scroll bar takes its width from the viewport, so the columns have to shrink and
        // still fit.
        expectFit("with sixteen rows and a scroll bar");
        EXPECT_TRUE(grid->verticalScrollBar()->isVisible());
        const int before = header->sectionSize(TfTimezone725Frame::Holiday);
        dialog.resize(dialog.width() + 240, dialog.height());
        expectFit("wider");
        // The extra 240 pixels are shared out to the columns, the last one included, and not left
        // empty beside them.
        EXPECT_GT(header->sectionSize(TfTimezone725Frame::Holiday), before);
        // The dialog keeps to the width at which they fit.
        dialog.resize(100, dialog.height());
        // 100 pixels is far too narrow; the dialog's minimum width has to stop the resize before a
        // column gets cut.
        expectFit("at its narrowest");

        // Down from the last row reaches the new-item row; Enter there starts a row, and the
        // dialog's OK does not take it.
        frame->DeleteRow(0);
        grid->setFocus();
        // After the deletion fifteen entries remain, rows 0 to 14, so this is the last one and the
        // new-item row is row 15.
        grid->setCurrentCell(14, TfTimezone725Frame::Mon);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(grid, &down);
        EXPECT_EQ(grid->currentRow(), frame->NewItemRow());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(grid, &enter);
        EXPECT_EQ(frame->RowCount(), 16);
        // If Enter had reached the default button, the dialog would have closed and sent its
        // command.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(host.Service().Count(QStringLiteral("SetDoorTimezone")), 0);
        dialog.hide();
        // Needed at the end of the English round; in the Estonian round nothing is installed and
        // the call just returns false.
        QCoreApplication::removeTranslator(&english);
    }
}

TEST_F(TTimezoneTest, TheHolidayColumnIsShadedPlainlyInTheLightPalettes) {
    // The application's palette, and a light one with the mid tone of a classic desktop.
    QPalette classic(Qt::black, QColor(0xf0f0f0), Qt::white, QColor(0xa0a0a0), QColor(0xa0a0a0), Qt::black,
                     Qt::white, Qt::white, QColor(0xf0f0f0));
    // The shade has to hold for both, because one derived from a palette's mid tone can come out
    // too faint in one palette and too dark in the other.
    for (const QPalette& palette : {QApplication::palette(), classic}) {
        TfTimezone725Frame frame;
        frame.setPalette(palette);
        frame.SetEntries({{At(8, 0), At(17, 0), 0x1F, 0x01}});
        frame.show();
        QTableWidget* grid = frame.Grid();
        // The painted pixels are measured and not the item's brush, so whatever the delegate and
        // the style add is included.
        const QImage image = grid->viewport()->grab().toImage();
        // A corner of the cell, clear of the check box and the grid lines.
        const auto background = [&](int column) {
            const QRect cell = grid->visualRect(grid->model()->index(0, column));
            return image.pixelColor(cell.right() - 2, cell.top() + 2);
        };
        const QColor shade = background(TfTimezone725Frame::Holiday);
        const QColor weekday = background(TfTimezone725Frame::Sun);
        // Sunday stands next to the holiday and must stay unshaded, which makes it the reference
        // for the contrast.
        EXPECT_EQ(weekday, palette.color(QPalette::Base));
        // On a scale where equal colours give 1, this asks for a difference that can be seen,
        // while the next check keeps text on the shade well readable at 7 or more.
        EXPECT_GE(Contrast(shade, weekday), 1.3)
            << qPrintable(shade.name()) << " on " << qPrintable(weekday.name());
        EXPECT_GE(Contrast(shade, palette.color(QPalette::Text)), 7.0) << qPrintable(shade.name());
    }
}

TEST_F(TDoorTimezoneDialogTest, TheStandardFramesCheckBoxesAndTheTrackBarsValuesShowWholeInBothLanguages) {
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/soyal_en.qm")));
    for (bool inEnglish : {false, true}) {
        SCOPED_TRACE(inEnglish ? "in English" : "in Estonian");
        if (inEnglish) {
            ASSERT_TRUE(QCoreApplication::installTranslator(&english));
        }
        TDLGDoorTimezoneEditor dialog(NodeById(21));
        dialog.show();
        QApplication::processEvents();
        auto* frame = dialog.findChild<TfTimezoneStdFrame*>();
        ASSERT_NE(frame, nullptr);
        const QList<QCheckBox*> boxes = frame->findChildren<QCheckBox*>();
        // The enabling box and the two options; the count makes sure that the loop below doesn't
        // pass on an empty list.
        ASSERT_EQ(boxes.size(), 3);
        for (const QCheckBox* box : boxes) {
            // The width is checked against the size hint, which includes the box itself, and
            // against the right edge of the frame, so a caption may neither be cut nor run out of
            // view.
            EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
            EXPECT_LE(box->geometry().right(), frame->width()) << box->text().toStdString();
            EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()));
        }
        dialog.hide();

        TDLGDelay delay(QStringLiteral("\"Uks\""), 5);
        delay.show();
        QApplication::processEvents();
        TZoomTrackBar* bar = delay.ztbDelay();
        const QList<int> labelled = TZoomTrackBar::LabelPositions();
        // The end of the scale has a label too, and it is the one likeliest to stick out of the
        // bar.
        ASSERT_TRUE(labelled.contains(TZoomTrackBar::Maximum));
        for (int position : labelled) {
            const QRect label = bar->LabelRect(position);
            EXPECT_TRUE(bar->rect().contains(label)) << position;
            // The label shows the seconds a position stands for and not the position, so that
            // number's text decides the width needed.
            EXPECT_GE(label.width(),
                      bar->fontMetrics().horizontalAdvance(QString::number(TDLGDelay::SecondsOf(position))));
        }
        // The time text fits its label at the longest duration.
        bar->setValue(TZoomTrackBar::Maximum - 1);
        QApplication::processEvents();
        // Measured after the event loop has run, so that both the new text and the layout it
        // causes are in place.
        EXPECT_GE(delay.lblTime()->width(),
                  delay.lblTime()->fontMetrics().horizontalAdvance(delay.lblTime()->text()));
        QCoreApplication::removeTranslator(&english);
    }
}
