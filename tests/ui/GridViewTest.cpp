/*
 * Exercises the grid view over an in-memory table: what cells show, how edits travel to the table
 * and how refusals come back. A value goes from an editor, a key or the model's setData into an
 * edit of the table's record, which is then posted, or cancelled and reported. The shared fixture
 * builds a table of two records and seven fields and sets editors for its columns; the tests count
 * on its values and field order. A value chosen in an open editor is posted with PostEditor before
 * the table is read.
 */
#include "ui/GridView.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/MemTable.h"
#include "core/Registry.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The I/O links table and its grid, as the network settings use them.
struct Fixture : ::testing::Test {
    // The table is declared before the grid that points to it, so it is destroyed after the grid.
    TMemTable t;
    TGridView grid;
    QStringList errors;

    // Field numbers follow the order of the AddField calls, and tests use them directly: 0 is ID,
    // 2 IO_NUMBER, 4 ENABLED, 6 DOOR_CMD. A field inserted in the middle would shift them, and
    // also the values passed to AddRow by position.
    void SetUp() override {
        t.AddField("ID", TFieldType::Integer);
        t.AddField("CONTROLLER_ID", TFieldType::Integer);
        t.AddField("IO_NUMBER", TFieldType::Integer);
        t.AddField("DOOR_ID", TFieldType::Integer);
        t.AddField("ENABLED", TFieldType::Boolean);
        t.AddField("IO_STATUS", TFieldType::Integer);
        t.AddField("DOOR_CMD", TFieldType::Integer);
        t.SetFieldLabel("CONTROLLER_ID", "IO Moodul");
        t.SetFieldLabel("IO_NUMBER", "IO Number");
        t.SetFieldLabel("DOOR_ID", "Uks");
        t.SetFieldLabel("ENABLED", "Lubatud");
        t.SetFieldLabel("IO_STATUS", "IO Olek");
        t.SetFieldLabel("DOOR_CMD", "Käsk");
        // Defaults for a new record, set before AddRow appends any: there the explicit values
        // overwrite them, while AppendRecord in the tests leaves them to be seen.
        t.AfterInsert = [](TMemTable& table) {
            table.SetValue("IO_NUMBER", 1);
            table.SetValue("ENABLED", true);
        };
        t.Open();
        // Record numbers start at 1 and storage rows at 0: the record with id 2 is RecNo 2 but row
        // 1. It has Null in DOOR_ID and DOOR_CMD, and its IO number is the upper limit of 16.
        AddRow(1, 100, 2, 7, true, 1, 0);
        AddRow(2, 101, 16, Variant::Null(), false, 3, Variant::Null());

        grid.SetTable(&t);
        grid.Model()->OnError = [this](const Exception& e) { errors.append(e.Message()); };
        grid.SetColumnVisible("ID", false);
        TGridColumn& module = grid.Column("CONTROLLER_ID");
        module.Editor = TGridEditor::Combo;
        module.Combo.Name = "icIOModule";
        // Allows Delete to set the cell to Null; IO_STATUS goes without it, and DeleteClearsACombo
        // relies on that.
        module.ClearOnDelete = true;
        module.OnInitPopup = [this](TImageComboItems& items) {
            ++popups;
            items.Items = {{100, "Moodul A"}, {101, "Moodul B"}, {102, "Moodul C"}};
        };
        // Fills the list now, so that cells can show texts such as "Moodul A" before a popup is
        // opened. It brings popups to 1, the number from which the tests count on.
        grid.InitPopup("CONTROLLER_ID");
        TGridColumn& io = grid.Column("IO_NUMBER");
        io.Editor = TGridEditor::Spin;
        io.Min = 1;
        io.Max = 16;
        TGridColumn& door = grid.Column("DOOR_ID");
        door.Editor = TGridEditor::Combo;
        door.ClearOnDelete = true;
        door.Combo.Items = {{7, "Peauks"}};
        grid.Column("ENABLED").Editor = TGridEditor::CheckBox;
        TGridColumn& status = grid.Column("IO_STATUS");
        status.Editor = TGridEditor::Combo;
        status.Combo = {"icIOStatus", {{0, "Avatud"}, {1, "Suletud"}, {2, "Katkestus"}, {3, "Tundmatu"}}};
        TGridColumn& cmd = grid.Column("DOOR_CMD");
        cmd.Editor = TGridEditor::Combo;
        cmd.ClearOnDelete = true;
        cmd.Combo = {"icIOLinkCmd",
                     {{0, "Ava uks"}, {1, "Sulge uks"}, {2, "Lukusta uks"}, {3, "Lukust lahti"}}};
        grid.resize(800, 300);
    }

    void AddRow(Variant id, Variant module, Variant io, Variant door, Variant enabled, Variant status,
                Variant cmd) {
        t.Append();
        const QList<Variant> values{id, module, io, door, enabled, status, cmd};
        for (int i = 0; i < values.size(); ++i)
            t.SetValue(i, values[i]);
        t.Post();
    }

    // Takes a row of the grid and not of the table; the two part when a filter is set. An index
    // past the last visible row is invalid.
    QModelIndex Cell(int row, const QString& field) const {
        return grid.Model()->index(row, grid.Model()->FieldColumn(field));
    }
    QVariant Display(int row, const QString& field) const { return Cell(row, field).data(Qt::DisplayRole); }

    void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(w, &press);
    }

    int popups = 0;
};

// A date-time column shows and edits its format; its editor's button sets the current moment.
TEST(GridDateTime, ShownInItsFormatAndSetToNowByTheButton) {
    TMemTable t;
    t.AddField("START_TIME", TFieldType::DateTime);
    t.Open();
    t.Append();
    t.SetValue(
        0, Variant::FromDateTime(DateTimeUtil::EncodeDate(2026, 3, 4) + DateTimeUtil::EncodeTime(8, 15, 42)));
    t.Post();
    TGridView grid;
    grid.SetTable(&t);
    grid.Column("START_TIME").Editor = TGridEditor::DateTime;
    grid.Refresh();
    const QModelIndex cell = grid.Model()->index(0, 0);
    // The format leaves the 42 seconds out of the cell's text only; the editor opened below still
    // holds them.
    EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), QStringLiteral("04/03/2026 08:15"));

    grid.show();
    grid.setCurrentIndex(cell);
    grid.edit(cell);
    auto* edit = grid.viewport()->findChild<QDateTimeEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->dateTime(), QDateTime(QDate(2026, 3, 4), QTime(8, 15, 42)));
    auto* now = grid.viewport()->findChild<QToolButton*>(QStringLiteral("btnNow"));
    ASSERT_NE(now, nullptr);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    now->click();
    grid.PostEditor();
    const QDateTime stored = DateTimeUtil::ToQDateTime(t.RowValue(0, 0).ToDateTime());
    EXPECT_GE(stored, before);
    EXPECT_LE(stored, QDateTime::currentDateTime().addSecs(1));
}

} // namespace

TEST_F(Fixture, RowsValuesAndHeaders) {
    TMemTableModel* m = grid.Model();
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->columnCount(), 7);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "ID"); // no label: the name
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "IO Moodul");
    EXPECT_EQ(m->headerData(6, Qt::Horizontal).toString(), "Käsk");
    EXPECT_EQ(Display(0, "IO_NUMBER").toInt(), 2);
    EXPECT_EQ(Cell(1, "IO_NUMBER").data(Qt::EditRole).toInt(), 16);
    EXPECT_FALSE(Display(1, "DOOR_CMD").isValid() && !Display(1, "DOOR_CMD").toString().isEmpty());
    EXPECT_EQ(Cell(0, "ENABLED").data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(Cell(1, "ENABLED").data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(m->flags(Cell(0, "ENABLED")) & Qt::ItemIsUserCheckable);
    // The box is ticked in the cell itself, so the cell needs no editor and is checkable but not
    // editable.
    EXPECT_FALSE(m->flags(Cell(0, "ENABLED")) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(Cell(0, "DOOR_ID")) & Qt::ItemIsEditable);
}

TEST_F(Fixture, FilteredRowsAreTheVisibleRecords) {
    // Keeps only the record with id 2. It moves up to grid row 0, and row 1 no longer exists in
    // the model.
    t.SetFilter([](const TMemTable& table, int row) { return table.RowValue(row, 0).ToInt() == 2; });
    grid.Refresh();
    ASSERT_EQ(grid.Model()->rowCount(), 1);
    EXPECT_EQ(Cell(0, "ID").data().toInt(), 2);
    EXPECT_FALSE(Cell(1, "ID").isValid());
}

// The cell shows the text paired with the stored number, while the edit role still gives the
// number: 1 shows as "Suletud". A Null and a number that is not in the list, such as 9, both show
// as empty.
TEST_F(Fixture, CombosShowTheTextOfTheirValue) {
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(Display(0, "CONTROLLER_ID").toString(), "Moodul A");
    EXPECT_EQ(Display(1, "CONTROLLER_ID").toString(), "Moodul B");
    EXPECT_EQ(Display(0, "DOOR_ID").toString(), "Peauks");
    EXPECT_EQ(Display(1, "DOOR_ID").toString(), ""); // Null
    EXPECT_EQ(Display(0, "IO_STATUS").toString(), "Suletud");
    EXPECT_EQ(Display(1, "IO_STATUS").toString(), "Tundmatu");
    EXPECT_EQ(Display(0, "DOOR_CMD").toString(), "Ava uks");
    EXPECT_EQ(Cell(0, "IO_STATUS").data(Qt::EditRole).toInt(), 1);
    t.SetRecNo(1);
    t.Edit();
    t.SetValue("IO_STATUS", 9); // not in the list
    t.Post();
    EXPECT_EQ(Display(0, "IO_STATUS").toString(), "");
}

// The model moves the table to the row's record, sets the value and posts, so after a write to row
// 1 the table is back in Browse with RecNo 2. Values are the stored numbers, not the shown texts;
// an unchecked box gives false, and an invalid variant or an empty text gives Null.
TEST_F(Fixture, SetDataPostsThroughTheTable) {
    TMemTableModel* m = grid.Model();
    EXPECT_TRUE(m->setData(Cell(1, "DOOR_ID"), 7));
    EXPECT_EQ(t.State(), TMemTable::TState::Browse);
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(t.Value("DOOR_ID"), Variant(7));
    EXPECT_EQ(Display(1, "DOOR_ID").toString(), "Peauks");

    EXPECT_TRUE(m->setData(Cell(0, "ENABLED"), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(t.RowValue(0, 4), Variant(false));

    EXPECT_TRUE(m->setData(Cell(0, "DOOR_CMD"), QVariant()));
    EXPECT_TRUE(t.RowValue(0, 6).IsNull());
    EXPECT_TRUE(m->setData(Cell(0, "IO_NUMBER"), QString())); // an empty text is Null
    EXPECT_TRUE(t.RowValue(0, 2).IsNull());
}

TEST_F(Fixture, ARefusedPostCancelsAndReports) {
    // 17 is over the limit, so the exception stops the post; the edit is cancelled, the record
    // keeps its 2 and the message goes to OnError. "abc" fails on its conversion to a number,
    // which adds the second error.
    t.BeforePost = [](TMemTable& table) {
        if (table.Value("IO_NUMBER").ToInt() > 16) throw EDisplayError("Vale IO number");
    };
    EXPECT_FALSE(grid.Model()->setData(Cell(0, "IO_NUMBER"), 17));
    EXPECT_EQ(t.State(), TMemTable::TState::Browse);
    EXPECT_EQ(t.RowValue(0, 2), Variant(2));
    EXPECT_EQ(errors, QStringList({"Vale IO number"}));
    EXPECT_FALSE(grid.Model()->setData(Cell(0, "IO_NUMBER"), "abc"));
    EXPECT_EQ(errors.size(), 2);
}

// A grid without a handler of its own: each refusal reaches the host once, through the form kit.
TEST_F(Fixture, WithoutAHandlerARefusalReachesTheHostOnce) {
    grid.Model()->OnError = nullptr;
    t.BeforePost = [](TMemTable& table) {
        if (table.Value("IO_NUMBER").ToInt() > 16) throw EDisplayError("Vale IO number");
    };
    TTestHost host;
    // Four ways to a refusal: setData with a value the rule rejects, one that is no number, a new
    // record, and an edit begun on the table itself. Each must end with the table in Browse and
    // the first record's IO number still 2, so the next case starts from the same values.
    const struct {
        const char* action;
        std::function<void()> run;
        const char* shown; // none: the conversion's own words
    } cases[] = {
        {"a refused value", [&] { EXPECT_FALSE(grid.Model()->setData(Cell(0, "IO_NUMBER"), 17)); },
         "Vale IO number"},
        {"a value that does not convert",
         [&] { EXPECT_FALSE(grid.Model()->setData(Cell(0, "IO_NUMBER"), "abc")); }, nullptr},
        {"a refused new record",
         [&] {
             // Replaces the default of 1 with 99, which the rule refuses as soon as AppendRecord
             // posts. The cancelled record is gone again, hence the count of 2 at the end.
             t.AfterInsert = [](TMemTable& table) { table.SetValue("IO_NUMBER", 99); };
             EXPECT_FALSE(grid.AppendRecord());
         },
         "Vale IO number"},
        {"a refused edit left open",
         [&] {
             // The edit is opened on the table and not in a cell; PostEditor has to post that too,
             // and the rule refuses 20.
             t.SetRecNo(1);
             t.Edit();
             t.SetValue("IO_NUMBER", 20);
             grid.PostEditor();
         },
         "Vale IO number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        host.ClearLog();
        c.run();
        ASSERT_EQ(host.Errors().size(), 1) << host.Errors().join('|').toStdString();
        if (c.shown) {
            EXPECT_EQ(host.Errors().first(), QString::fromUtf8(c.shown));
        }
        EXPECT_EQ(t.State(), TMemTable::TState::Browse);
        EXPECT_EQ(t.RowValue(0, 2), Variant(2));
    }
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST_F(Fixture, HiddenColumnStaysHidden) {
    EXPECT_FALSE(grid.ColumnVisible("ID"));
    EXPECT_TRUE(grid.isColumnHidden(0));
    EXPECT_TRUE(grid.ColumnVisible("DOOR_ID"));
    grid.Refresh();
    EXPECT_TRUE(grid.isColumnHidden(0));
    EXPECT_THROW(grid.SetColumnVisible("NOPE", false), EBugCheckError);
}

TEST_F(Fixture, DeleteClearsACombo) {
    grid.setCurrentIndex(Cell(0, "DOOR_CMD"));
    Key(&grid, Qt::Key_Delete);
    EXPECT_TRUE(t.RowValue(0, 6).IsNull());
    grid.setCurrentIndex(Cell(0, "IO_STATUS")); // not allowed to clear
    Key(&grid, Qt::Key_Delete);
    EXPECT_EQ(t.RowValue(0, 5), Variant(1));
}

TEST_F(Fixture, TheComboEditorRefillsAndClears) {
    grid.show();
    const QModelIndex cell = Cell(0, "CONTROLLER_ID");
    grid.setCurrentIndex(cell);
    grid.edit(cell);
    auto* combo = grid.viewport()->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), "Moodul A");
    combo->showPopup(); // refills before dropping down
    // Only the popup refilled the list: popups was 1 from SetUp, and opening the editor added
    // nothing.
    EXPECT_EQ(popups, 2);
    combo->hidePopup();
    combo->setCurrentIndex(2);
    grid.PostEditor();
    // A closed editor is deleted through the event loop, which does not run here; without this
    // call the old combo box would still be found in the viewport.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor goes
    EXPECT_EQ(grid.viewport()->findChild<QComboBox*>(), nullptr);
    EXPECT_EQ(t.RowValue(0, 1), Variant(102));
    EXPECT_EQ(Display(0, "CONTROLLER_ID").toString(), "Moodul C");

    grid.setCurrentIndex(cell);
    grid.edit(cell);
    combo = grid.viewport()->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    // Delete writes Null to the table at once, without waiting for PostEditor. The later
    // PostEditor must not put the combo's old value back.
    Key(combo, Qt::Key_Delete);
    EXPECT_TRUE(t.RowValue(0, 1).IsNull());
    grid.PostEditor();
    EXPECT_TRUE(t.RowValue(0, 1).IsNull());
}

TEST_F(Fixture, TheSpinEditorHasTheRange) {
    grid.show();
    const QModelIndex cell = Cell(1, "IO_NUMBER");
    grid.setCurrentIndex(cell);
    grid.edit(cell);
    auto* spin = grid.viewport()->findChild<QSpinBox*>();
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 16);
    EXPECT_EQ(spin->value(), 16);
    spin->setValue(5);
    grid.PostEditor();
    EXPECT_EQ(t.RowValue(1, 2), Variant(5));
}

// ID is hidden, so the focus goes to CONTROLLER_ID, the next column. Ctrl+Delete then removes the
// whole record in row 0, and the record with id 2 moves up into its place; plain Delete on DOOR_ID
// would have cleared just the cell.
TEST_F(Fixture, ANewRecordFocusesItsFirstVisibleCell) {
    EXPECT_TRUE(grid.AppendRecord());
    ASSERT_EQ(grid.Model()->rowCount(), 3);
    EXPECT_EQ(grid.currentIndex(), Cell(2, "CONTROLLER_ID"));
    EXPECT_EQ(t.RowValue(2, 2), Variant(1)); // AfterInsert defaults
    EXPECT_EQ(Cell(2, "ENABLED").data(Qt::CheckStateRole).toInt(), Qt::Checked);
    grid.setCurrentIndex(Cell(0, "DOOR_ID"));
    Key(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid.Model()->rowCount(), 2);
    EXPECT_EQ(Cell(0, "ID").data().toInt(), 2);
}

TEST_F(Fixture, WithoutDeletingThroughTheGridCtrlDeleteIsTheOwnersDeletion) {
    QList<Variant> asked;
    // Reading the current record through the table works because the focus in the grid moves the
    // table along: row 1 gives id 2, row 0 gives id 1.
    grid.SetNoDeleting([&] { asked.append(t.Value("ID")); });
    grid.setCurrentIndex(Cell(1, "DOOR_ID"));
    Key(&grid, Qt::Key_Delete, Qt::ControlModifier);
    // The record stays for the owner to mark; the handler was on the focused one.
    EXPECT_EQ(grid.Model()->rowCount(), 2);
    EXPECT_EQ(asked, QList<Variant>{Variant(2)});
    grid.setCurrentIndex(Cell(0, "DOOR_ID"));
    Key(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(asked, (QList<Variant>{Variant(2), Variant(1)}));
    // Plain Delete still clears a combo, and Insert still appends.
    Key(&grid, Qt::Key_Delete);
    EXPECT_TRUE(t.RowValue(0, 3).IsEmpty());
    EXPECT_TRUE(grid.AppendRecord());
    EXPECT_EQ(grid.Model()->rowCount(), 3);
    // Without a handler the key deletes nothing.
    grid.SetNoDeleting({});
    Key(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid.Model()->rowCount(), 3);
}

// The footer of an import grid: the focused record's message, shown only while there is one.
TEST_F(Fixture, TheFooterShowsTheFocusedRecordsMessage) {
    grid.show();
    TGridFooter footer(&grid);
    footer.SetIndicator("!");
    // Record 2 (storage row 1) is the rejected one.
    footer.FollowFocusedRecord([this](int row) {
        return t.RowValue(row, t.FieldIndex("DOOR_ID")).IsNull() ? QStringLiteral("Uks puudub") : QString();
    });
    EXPECT_FALSE(footer.isVisible()) << "no record focused";
    grid.setCurrentIndex(Cell(1, "IO_NUMBER"));
    EXPECT_EQ(footer.Message(), "Uks puudub");
    EXPECT_TRUE(footer.isVisible());
    grid.setCurrentIndex(Cell(0, "IO_NUMBER"));
    EXPECT_EQ(footer.Message(), "");
    EXPECT_FALSE(footer.isVisible());

    // The table's rows change under the focus: the footer follows them.
    t.SetRecNo(1);
    t.Edit();
    t.SetValue("DOOR_ID", Variant::Null());
    t.Post();
    grid.Refresh();
    grid.setCurrentIndex(Cell(0, "IO_NUMBER"));
    EXPECT_EQ(footer.Message(), "Uks puudub");

    // Another table: the footer follows the grid there.
    TMemTable other;
    other.AddField("DOOR_ID", TFieldType::Integer);
    other.Open();
    other.Append();
    other.SetValue("DOOR_ID", 3);
    other.Post();
    footer.FollowFocusedRecord([&other](int row) { return other.RowValue(row, 0).ToString(); });
    grid.SetTable(&other);
    grid.setCurrentIndex(grid.Model()->index(0, 0));
    EXPECT_EQ(footer.Message(), "3");
    // The grid outlives the local table, so it gets its own back before other is destroyed.
    grid.SetTable(&t);
}

TEST_F(Fixture, AStoredLayoutComesBackByFieldName) {
    QTemporaryDir dir;
    TRegistry registry(dir.filePath("settings.ini"));
    ASSERT_TRUE(registry.OpenKey("\\Klient", true));
    QHeaderView* header = grid.horizontalHeader();
    // moveSection counts in positions on screen, so the field's column is first turned into its
    // visual index. The order becomes ID, DOOR_ID, CONTROLLER_ID, IO_NUMBER, ENABLED, IO_STATUS,
    // DOOR_CMD; the list expected below is this one without DOOR_CMD, which the second table
    // lacks, and with EXTRA at the end.
    header->moveSection(header->visualIndex(grid.Model()->FieldColumn("DOOR_ID")), 1);
    grid.setColumnWidth(grid.Model()->FieldColumn("DOOR_ID"), 123);
    grid.SetColumnVisible("ENABLED", false);
    grid.SetColumnVisible("ID", true);
    grid.StoreLayout(registry, "\\Klient\\Settings\\Soyal\\Grids", "IOLinks");
    EXPECT_EQ(registry.CurrentPath(), "Klient") << "the open key stays";
    const QString stored = grid.LayoutText();

    // A table with one field more and one less, in another order: the stored fields are laid out
    // as stored, the new one keeps its place after them.
    TMemTable other;
    for (const char* name : {"EXTRA", "ENABLED", "IO_NUMBER", "ID", "DOOR_ID", "CONTROLLER_ID", "IO_STATUS"})
        other.AddField(name, TFieldType::Integer);
    other.Open();
    TGridView restored;
    restored.SetTable(&other);
    ASSERT_TRUE(restored.RestoreLayout(registry, "\\Klient\\Settings\\Soyal\\Grids", "IOLinks"));
    QStringList order;
    for (int visual = 0; visual < restored.horizontalHeader()->count(); ++visual)
        order << other.FieldName(restored.horizontalHeader()->logicalIndex(visual));
    EXPECT_EQ(order,
              QStringList({"ID", "DOOR_ID", "CONTROLLER_ID", "IO_NUMBER", "ENABLED", "IO_STATUS", "EXTRA"}))
        << stored.toStdString();
    // Rows loaded again (a CSV read, a rollback) keep the layout.
    other.Append();
    other.Post();
    restored.Refresh();
    QStringList afterRefresh;
    for (int visual = 0; visual < restored.horizontalHeader()->count(); ++visual)
        afterRefresh << other.FieldName(restored.horizontalHeader()->logicalIndex(visual));
    EXPECT_EQ(afterRefresh, order);
    EXPECT_EQ(restored.columnWidth(other.FieldIndex("DOOR_ID")), 123);
    EXPECT_FALSE(restored.ColumnVisible("ENABLED"));
    EXPECT_TRUE(restored.ColumnVisible("ID"));
    EXPECT_TRUE(restored.ColumnVisible("EXTRA"));

    // A name with nothing stored under it, or a text without a single known field, is answered
    // with false instead of an exception.
    EXPECT_FALSE(restored.RestoreLayout(registry, "\\Klient\\Settings\\Soyal\\Grids", "Missing"));
    EXPECT_FALSE(restored.ApplyLayoutText("NOPE,10,1;;garbage"));
}
