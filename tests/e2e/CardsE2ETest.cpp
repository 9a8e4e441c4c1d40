// The cards page in the reference host against a real service: cards and their privileges are
// stored through the user editor's save and come back when the user is opened again; the
// service's refusals keep the editor open with what was typed; the card search opens users.
#include "ClientFixture.h"

#include "client/UserEditor.h"
#include "client/UsersView.h"
#include "core/ClientMemTable.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/AccessCommon.h"
#include "model/UserInfo.h"
#include "ui/TreeList.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QWidgetAction>

namespace {

// Columns of the cards grid, in its field order.
constexpr int NumberColumn = 0;
constexpr int CodeColumn = 1;
constexpr int ModeColumn = 2;
// Columns of a card's privileges tree and of its overrides grid.
constexpr int GroupColumn = 0;
// True on a stored card's row when the group came from the user group, false when the group is the
// card's own.
constexpr int ByGroupColumn = 5;
// True where the user group gives the group, already on a new card that has not been saved.
constexpr int InGroupColumn = 6;
// The door column shares index 0 with the group column above; the two belong to different models,
// the overrides grid and the privileges tree.
constexpr int DoorColumn = 0;
constexpr int OverrideModeColumn = 1;

// A group made here as the group editor makes one, typed like the site's.
struct TNewGroup : TCustomGroup {
    using TCustomSysObject::SetObjectType;
    using TCustomSysObject::SetObjectTypeName;
};

// Each test starts connected as admin and drives the real widgets, found by object name. The usual
// path is to open a user, show the cards page, edit through the grid or the tree, and accept or
// reject the dialog; a second opening then shows what the service really stored. The helpers that
// reach into the page need the editor to be open, so they are called from inside a dialog script.
class TCardsE2ETest : public TClientTest {
protected:
    void SetUp() override {
        TClientTest::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so without this check the
        // connection would be tried on a fixture that is half built.
        if (HasFatalFailure()) return;
        ConnectAs(QStringLiteral("admin"));
    }

    TUserEditor* Editor() const { return window->UserEditor(); }
    // Null when the page is not there. Cards() and Model() go straight through this pointer, which
    // is why ShowCards tests it first.
    QWidget* CardsPage() const { return Editor()->Pages()->findChild<QWidget*>(QStringLiteral("tsAccess")); }
    QTableView* Cards() const { return CardsPage()->findChild<QTableView*>(QStringLiteral("tvUserCards")); }
    QAbstractItemModel* Model() const { return Cards()->model(); }
    // Shows the page, which loads the cards.
    void ShowCards() const {
        // A fatal assertion here returns from this helper, not from the test that called it.
        ASSERT_NE(CardsPage(), nullptr);
        Editor()->Pages()->setCurrentWidget(CardsPage());
        // A widget counts as visible when its parents are shown too, so this also proves that the
        // editor is open.
        ASSERT_TRUE(CardsPage()->isVisible());
        ASSERT_TRUE(CardsPage()->isEnabled());
    }
    // Reads the numbers as displayed and in row order, so that comparing the list checks count,
    // order and cleaned form at once.
    QStringList Numbers() const {
        QStringList numbers;
        for (int r = 0; r < Model()->rowCount(); ++r)
            numbers << Model()->index(r, NumberColumn).data().toString();
        return numbers;
    }
    // Types a number into the cell's own editor and ends with Enter, as an operator does.
    void TypeNumber(int row, const QString& number) const {
        const QModelIndex cell = Model()->index(row, NumberColumn);
        Cards()->setCurrentIndex(cell);
        Cards()->edit(cell);
        // The cell's widget exists once edit() has opened it. The name check that follows makes
        // sure it is the card number editor and not a default line edit.
        auto* editor = qobject_cast<QLineEdit*>(Cards()->indexWidget(cell));
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->objectName(), QStringLiteral("erCardNumber"));
        editor->setText(number);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        // Qt's item delegates commit on Enter through a queued call, so pending events have to run
        // before the model can be relied on to hold the number.
        QApplication::processEvents();
    }
    // A new row through the grid's Insert key, its number typed in.
    void AddCard(const QString& number) const {
        Cards()->setFocus();
        // The row count before the insertion is also the index of the new last row: with one card
        // there, the new one is row 1.
        const int before = Model()->rowCount();
        QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
        QApplication::sendEvent(Cards(), &insert);
        ASSERT_EQ(Model()->rowCount(), before + 1);
        TypeNumber(before, number);
    }
    // Columns are looked up by the names that come back with the rows, so their order in the table
    // does not matter. Gives 0 when no user has the name, which the tests take as not found.
    qint64 IdOfUser(const QString& name) const {
        QStringList columns;
        const TQueryResult rows = host->Link().LoadTable(WireNames::Table::Users, {}, columns);
        for (int r = 0; r < rows.Rows; ++r)
            if (rows.Value(r, int(columns.indexOf(QStringLiteral("FULLNAME")))).ToString() == name)
                return rows.Value(r, int(columns.indexOf(QStringLiteral("ID")))).ToInt64();
        return 0;
    }
    // The script runs while the editor is open and has to end it with accept or reject. The checks
    // written after this call rely on the dialog being finished.
    void OpenUser(qint64 id, const std::function<void(QDialog*)>& script) {
        WithModal([&] { host->OpenUser(id); }, script);
    }
    // The privileges frame shown for the focused card.
    QWidget* ShownFrame() const {
        // More than one frame can carry this object name, so being visible is what picks out the
        // focused card's frame. With none shown the result is null, and the two lookups below pass
        // that on.
        for (QWidget* frame : CardsPage()->findChildren<QWidget*>(QStringLiteral("DLGCardGroupEditor")))
            if (frame->isVisible()) return frame;
        return nullptr;
    }
    TVeskoraTreeList* PrivilegesTree() const {
        QWidget* frame = ShownFrame();
        return frame ? frame->findChild<TVeskoraTreeList*>(QStringLiteral("htlUserPrivileges")) : nullptr;
    }
    QTableView* Overrides() const {
        QWidget* frame = ShownFrame();
        return frame ? frame->findChild<QTableView*>(QStringLiteral("tvOverrides")) : nullptr;
    }
    // The name alone is not enough: the row must also stand for an object of type "Group", as the
    // tree can hold other rows. The node belongs to the tree, so the tests look it up again each
    // time the editor has been reopened.
    TLinkedTreeNode* GroupRow(const QString& name) const {
        TVeskoraTreeList* tree = PrivilegesTree();
        if (!tree) return nullptr;
        for (TTreeRowIterator it(tree); *it; ++it)
            if ((*it)->text(GroupColumn) == name && (*it)->Object() &&
                (*it)->Object()->ObjectType() == QLatin1String("Group"))
                return *it;
        return nullptr;
    }
    // A click on the group's check box.
    void CheckGroup(const QString& name) const {
        // Sets the box to checked and never toggles it, so calling this on a checked group does
        // not clear it. The write goes through the model under the check-state role, and a refusal
        // by the model fails the assertion.
        TLinkedTreeNode* row = GroupRow(name);
        ASSERT_NE(row, nullptr) << name.toStdString();
        TVeskoraTreeList* tree = PrivilegesTree();
        ASSERT_TRUE(
            tree->model()->setData(tree->indexFromItem(row, GroupColumn), Qt::Checked, Qt::CheckStateRole));
    }
    // The focused card decides which privileges frame is visible, so this comes before looking up
    // groups or overrides of a particular card.
    void FocusCard(int row) const { Cards()->setCurrentIndex(Model()->index(row, 0)); }
    // Gives 0 for an unknown name, so a caller that needs the object has to test for that.
    int IdOf(const QString& name) const {
        TCustomSysObject* object = host->SysObjects().FindByName(name);
        return object ? object->Id() : 0;
    }
    // The line edit sits inside a widget action on the host's toolbar. Each step of the way may
    // come up empty, and the result is then null.
    QLineEdit* SearchField() const {
        auto* bar = qobject_cast<QToolBar*>(host->GetObject(QStringLiteral("Toolbars.UsersPluginItems")));
        auto* item =
            bar ? qobject_cast<QWidgetAction*>(FindBarItem(bar, QStringLiteral("edCardSearch"))) : nullptr;
        return item && item->defaultWidget() ? item->defaultWidget()->findChild<QLineEdit*>() : nullptr;
    }
};

} // namespace

// The second opening is the real check: it reads the card back from the service, while the first
// shows just what the grid holds before the save.
TEST_F(TCardsE2ETest, ACardAddedToAUserIsStoredAndComesBackOnReopening) {
    const qint64 mari = IdOfUser(QStringLiteral("Mari Tamm"));
    ASSERT_NE(mari, 0);
    OpenUser(mari, [&](QDialog* dialog) {
        ShowCards();
        EXPECT_EQ(Numbers(), QStringList{QStringLiteral("101001")});
        // The leading zero is there on purpose: "0103005" has to become 103005 before it is saved.
        AddCard(QStringLiteral("0103005"));
        // The cell keeps the number as the check cleans it.
        EXPECT_EQ(Numbers(), (QStringList{QStringLiteral("101001"), QStringLiteral("103005")}));
        // Row 1 is the card just added. Mode 1 is what reads "Ainult kaart" in the reopened grid.
        Model()->setData(Model()->index(1, ModeColumn), 1);
        dialog->accept();
        // accept() closes the editor when the save goes through; after a refusal it stays visible.
        // The tests use this to tell the two outcomes apart.
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    OpenUser(mari, [&](QDialog* dialog) {
        ShowCards();
        ASSERT_EQ(Numbers(), (QStringList{QStringLiteral("101001"), QStringLiteral("103005")}));
        EXPECT_EQ(Model()->index(1, ModeColumn).data().toString(), QStringLiteral("Ainult kaart"));
        // A new card's code is the default one; the service keeps it.
        EXPECT_EQ(Model()->index(1, CodeColumn).data(Qt::EditRole).toString(), QStringLiteral("5860"));
        dialog->reject();
    });
}

// Covers both halves of a refusal: the editor stays open with the rejected number in place, and
// correcting that number in the same editor is enough for the next save to succeed.
TEST_F(TCardsE2ETest, ADuplicateNumberIsRefusedAndTheEditorKeepsTheInput) {
    const qint64 mari = IdOfUser(QStringLiteral("Mari Tamm"));
    OpenUser(mari, [&](QDialog* dialog) {
        ShowCards();
        AddCard(QStringLiteral("101002")); // Jaan Kask's card
        dialog->accept();
        EXPECT_TRUE(dialog->isVisible());
        // Fatal because errors.first() below needs an element. Exactly one message also shows that
        // the refusal was not reported twice.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.first(), QStringLiteral("Antud kaardi number on juba määratud!"));
        EXPECT_EQ(Numbers(), (QStringList{QStringLiteral("101001"), QStringLiteral("101002")}));

        // The number put right, the next OK stores it.
        TypeNumber(1, QStringLiteral("104009"));
        dialog->accept();
        EXPECT_FALSE(dialog->isVisible()) << errors.join(QLatin1Char('\n')).toStdString();
    });
    // The list runs on through the whole test, so a count still at one means that the second save
    // added no message.
    EXPECT_EQ(errors.size(), 1);
    OpenUser(mari, [&](QDialog* dialog) {
        ShowCards();
        EXPECT_EQ(Numbers(), (QStringList{QStringLiteral("101001"), QStringLiteral("104009")}));
        dialog->reject();
    });
}

// Another engineer saves the user through an editor of their own while this one is open: their
// user row, then their card with a new number.
TEST_F(TCardsE2ETest, AStaleEditorIsRefusedBeforeItsCardsRevertAnothersCardNumber) {
    // The open editor still holds 101001 when the other engineer has stored 109009. Were its cards
    // written before the check on the user row, the old number would come back; the reopened
    // editor showing 109009 proves that this did not happen.
    const qint64 mari = IdOfUser(QStringLiteral("Mari Tamm"));
    ASSERT_NE(mari, 0);
    const auto othersSave = [&] {
        QStringList columns;
        const TQueryResult rows = host->Link().LoadTable(WireNames::Table::Users, {}, columns);
        TBufferProtocol batch;
        // The batch holds the number of rows, then for the row a state byte and its values in
        // column order. All columns are sent, because the values carry no names to tell them
        // apart.
        batch.WriteInt(1);
        batch.WriteByte(TClientMemTable::Changed);
        for (int r = 0; r < rows.Rows; ++r)
            if (rows.Value(r, int(columns.indexOf(QStringLiteral("ID")))).ToInt64() == mari)
                for (int c = 0; c < rows.Columns; ++c)
                    batch.WriteVariant(rows.Value(r, c));
        // The row goes back with the values it was read with. Storing it is still a save, and that
        // is enough to make the editor opened earlier out of date.
        host->Link().ApplyTable(WireNames::Table::Users, batch.Data());
        TBufferProtocol ask;
        TGetUserInfoRequest{mari, false, {}}.Write(ask);
        TBufferProtocol reply(host->Link().ExecuteCommand(WireNames::Command::GetUserInfo, ask.Data()));
        // value(0) gives a default card instead of failing when the list is empty; Mari Tamm has
        // the one card that the script checks before this runs.
        const TUserCard card = TUserCardsReply::Read(reply).Cards.value(0);
        // The change carries the complete card, so the fields that stay the same are copied from
        // what was just read and the number alone is new.
        TCardChange change;
        change.CardId = Variant(card.Id);
        change.Change = RowChange::Changed;
        change.Code = card.Code;
        change.Number = Variant(QStringLiteral("109009"));
        change.Mode = card.Mode;
        change.Inception = card.Inception;
        change.Expiration = card.Expiration;
        change.Guard = card.Guard;
        change.Notes = card.Notes;
        TBufferProtocol payload;
        TSetUserInfoRequest{mari, {change}}.Write(payload);
        host->Link().ExecuteCommand(WireNames::Command::SetUserInfo, payload.Data());
    };
    OpenUser(mari, [&](QDialog* dialog) {
        ShowCards();
        ASSERT_EQ(Numbers(), QStringList{QStringLiteral("101001")});
        // The order matters: the editor must have loaded its cards before the other save, and must
        // save after it. Done any earlier, the editor would simply load the new number and there
        // would be nothing to refuse.
        othersSave();
        Model()->setData(Model()->index(0, ModeColumn), 1);
        dialog->accept();
        EXPECT_TRUE(dialog->isVisible());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Objekti on vahepeal muudetud")))
            << errors.first().toStdString();
        // What the operator entered stays for them to see.
        EXPECT_EQ(Model()->index(0, ModeColumn).data().toString(), QStringLiteral("Ainult kaart"));
        dialog->reject();
    });
    // Cleared so that the message printed if a later save fails is not mixed with the refusal
    // expected above.
    errors.clear();
    // Opened anew, the editor holds what the other stored, and its save goes through.
    OpenUser(mari, [&](QDialog* dialog) {
        ShowCards();
        EXPECT_EQ(Numbers(), QStringList{QStringLiteral("109009")});
        // The same edit that was refused before, now made on current data.
        Model()->setData(Model()->index(0, ModeColumn), 1);
        dialog->accept();
        EXPECT_FALSE(dialog->isVisible()) << errors.join(QLatin1Char('\n')).toStdString();
    });
    // Both engineers' changes have to be there at the end: the other's number and this editor's
    // mode.
    OpenUser(mari, [&](QDialog* dialog) {
        ShowCards();
        EXPECT_EQ(Numbers(), QStringList{QStringLiteral("109009")});
        EXPECT_EQ(Model()->index(0, ModeColumn).data().toString(), QStringLiteral("Ainult kaart"));
        dialog->reject();
    });
}

// The typed "0101 002" loses its blank and its leading zero and so finds 101002, Jaan Kask's card.
// The number no card has gives a message and opens nothing.
TEST_F(TCardsE2ETest, TheCardSearchOpensTheUserOfATypedNumberAndRefusesAnUnknownOne) {
    QLineEdit* field = SearchField();
    ASSERT_NE(field, nullptr);
    QString opened;
    // The search opens the editor as a modal dialog from within the key event, so the keystroke
    // has to be the trigger here, with a script ready to close the dialog.
    WithModal(
        [&] {
            field->setText(QStringLiteral("0101 002"));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(field, &enter);
        },
        [&](QDialog* dialog) {
            opened = dialog->windowTitle();
            dialog->reject();
        });
    EXPECT_EQ(opened, QStringLiteral("Kasutaja: Jaan Kask"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // No dialog is expected this time, so the key is sent directly, without a script waiting for
    // one.
    field->setText(QStringLiteral("999999"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    EXPECT_EQ(errors, (QStringList{QStringLiteral("Kaardi numbrit \"999999\" ei leitud!")}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(TCardsE2ETest, ACardsGroupAndOwnOverrideAreStoredAndTheUserGroupsGroupShowsInherited) {
    const qint64 jaan = IdOfUser(QStringLiteral("Jaan Kask"));
    const int door = IdOf(QStringLiteral("Peauks"));
    // The override below is stored under this id and compared with it after reopening; a 0 would
    // mean that the door was not found.
    ASSERT_NE(door, 0);
    OpenUser(jaan, [&](QDialog* dialog) {
        ShowCards();
        AddCard(QStringLiteral("103007"));
        // The new card is the focused one after its number was typed, so the tree found here is
        // that card's.
        ASSERT_NE(PrivilegesTree(), nullptr);
        // The user group "Töötajad" gives its groups to the new card as well.
        TLinkedTreeNode* inherited = GroupRow(QStringLiteral("Tööaeg, peamaja"));
        ASSERT_NE(inherited, nullptr);
        EXPECT_EQ(inherited->checkState(), Qt::Checked);
        EXPECT_TRUE(inherited->data(InGroupColumn, Qt::DisplayRole).toBool());
        // This group becomes the card's own, beside the one it has through the user group. The two
        // must still be distinguishable after the save.
        CheckGroup(QStringLiteral("Tööaeg, ladu"));
        ASSERT_EQ(GroupRow(QStringLiteral("Tööaeg, ladu"))->checkState(), Qt::Checked);

        QTableView* overrides = Overrides();
        ASSERT_NE(overrides, nullptr);
        // Insert adds a row to whichever grid receives the key, so it goes to the overrides this
        // time and not to the cards.
        overrides->setFocus();
        QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
        QApplication::sendEvent(overrides, &insert);
        ASSERT_EQ(overrides->model()->rowCount(), 1);
        // The door is set by its id, not by its name, and the edit role gives the same id back
        // after reopening.
        ASSERT_TRUE(overrides->model()->setData(overrides->model()->index(0, DoorColumn), door));
        ASSERT_TRUE(overrides->model()->setData(overrides->model()->index(0, OverrideModeColumn), 0));
        dialog->accept();
        EXPECT_FALSE(dialog->isVisible()) << errors.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    OpenUser(jaan, [&](QDialog* dialog) {
        ShowCards();
        ASSERT_EQ(Numbers(), (QStringList{QStringLiteral("101002"), QStringLiteral("103007")}));
        // Jaan Kask has two cards by now. The group and the override belong to 103007 in row 1, so
        // that card must have the focus before its frame is read.
        FocusCard(1);
        TLinkedTreeNode* own = GroupRow(QStringLiteral("Tööaeg, ladu"));
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->checkState(), Qt::Checked);
        // Both groups show as checked, so the check box alone cannot tell them apart; this column
        // separates the card's own group from the inherited one.
        EXPECT_FALSE(own->data(ByGroupColumn, Qt::DisplayRole).toBool());
        TLinkedTreeNode* inherited = GroupRow(QStringLiteral("Tööaeg, peamaja"));
        ASSERT_NE(inherited, nullptr);
        EXPECT_EQ(inherited->checkState(), Qt::Checked);
        EXPECT_TRUE(inherited->data(ByGroupColumn, Qt::DisplayRole).toBool());
        EXPECT_TRUE(inherited->data(InGroupColumn, Qt::DisplayRole).toBool());
        QAbstractItemModel* overrides = Overrides()->model();
        ASSERT_EQ(overrides->rowCount(), 1);
        EXPECT_EQ(overrides->index(0, DoorColumn).data(Qt::EditRole).toInt(), door);
        EXPECT_EQ(overrides->index(0, OverrideModeColumn).data(Qt::EditRole).toInt(), 0);
        dialog->reject();
    });
}

// Tests the limit from both sides: a save with exactly twelve groups on the channel must succeed,
// and one with a thirteenth must be refused while keeping what was checked.
TEST_F(TCardsE2ETest, AThirteenthGroupOnAChannelIsRefusedAndTheEditorKeepsTheInput) {
    // Eleven more groups beside the channel's two, stored as the group editor stores them.
    TCustomSysObject* model = host->SysObjects().FindByName(QStringLiteral("Tööaeg, peamaja"));
    ASSERT_NE(model, nullptr);
    const Link::TObjectRecord pattern = TClientHost::RecordOf(*model);
    // Taken before anything is stored, since the wait after the loop compares against it.
    const int before = host->SysObjects().Count();
    for (int i = 0; i < 11; ++i) {
        TNewGroup group;
        // Reading uses up the buffer, so each group gets a fresh one over the same parameters. The
        // copy takes over the pattern's settings; index, id and name are then what sets the new
        // groups apart.
        TBufferProtocol params(pattern.Params);
        group.ReadParams(params);
        // The indexes run from 10 to 20, a different one for each new group.
        group.SetIndex(quint8(10 + i));
        group.SetObjectType(pattern.ObjectType);
        group.SetObjectTypeName(pattern.TypeName);
        group.SetComponentId(pattern.ComponentId);
        // The stored groups are not waited for until the loop is over, so GenId() may not know of
        // them yet. Adding i keeps the ids distinct even if it gives the same number again.
        group.SetId(host->SysObjects().GenId() + i);
        group.SetName(QStringLiteral("Lisagrupp %1").arg(i + 1));
        host->StoreSysObject(&group, SysObjectAction::Added);
    }
    // The groups arrive in the host's list some time after they are stored. The editor must not be
    // opened before that, or its tree could lack the rows to be checked.
    ASSERT_TRUE(WaitFor([&] { return host->SysObjects().Count() == before + 11; }));
    const qint64 kati = IdOfUser(QStringLiteral("Kati Saar"));
    OpenUser(kati, [&](QDialog* dialog) {
        ShowCards();
        // Two groups of the channel come from the user group; ten of the card's own make twelve.
        CheckGroup(QStringLiteral("Kõik uksed, peamaja"));
        // Stops at ten and leaves "Lisagrupp 11" for the second opening, where it alone takes the
        // channel over the limit.
        for (int i = 1; i <= 10; ++i)
            CheckGroup(QStringLiteral("Lisagrupp %1").arg(i));
        dialog->accept();
        EXPECT_FALSE(dialog->isVisible()) << errors.join(QLatin1Char('\n')).toStdString();
    });
    // Fatal because the rest builds on the twelve being stored; without them the next save might
    // be within the limit.
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    OpenUser(kati, [&](QDialog* dialog) {
        ShowCards();
        CheckGroup(QStringLiteral("Lisagrupp 11"));
        dialog->accept();
        EXPECT_TRUE(dialog->isVisible());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.first(),
                  QStringLiteral("Liiga palju gruppe valitud (lubatud kuni 12 gruppi igas kanalis)"));
        // What was typed is all still there.
        TLinkedTreeNode* typed = GroupRow(QStringLiteral("Lisagrupp 11"));
        ASSERT_NE(typed, nullptr);
        // The group is still checked although the service refused it, so the operator can clear
        // another one instead and try again.
        EXPECT_EQ(typed->checkState(), Qt::Checked);
        dialog->reject();
    });
}

// A user group is edited in the user-group form of its own id: its one row shows what the group
// gives, a group added there is stored for the group, and its members' cards inherit it.
TEST_F(TCardsE2ETest, AUserGroupsGroupIsStoredForTheGroupAndInheritedByItsMembers) {
    TMemTable& groups = host->UserGroups().Table;
    // Row numbers start at 1 here, so 0 can stand for not found and also keeps the loop going
    // until a match.
    int staff = 0;
    // The demo site's "Töötajad".
    for (int r = 1; r <= groups.RecordCount() && staff == 0; ++r)
        if (groups.RowValue(groups.StorageRow(r), groups.FieldIndex(QStringLiteral("ID"))).ToInt64() == 1)
            staff = r;
    ASSERT_NE(staff, 0);
    const auto editStaff = [&](const std::function<void(QDialog*)>& script) {
        // Edit takes the row in the user-group table, not the group's id, which is why the row was
        // searched for above. The first argument picks the user-group form instead of a user's.
        WithModal([&] { Editor()->Edit(true, staff); }, script);
    };
    editStaff([&](QDialog* dialog) {
        ShowCards();
        // isHidden() tells that the grid itself was hidden, whereas not being visible could also
        // come from a parent that is not shown.
        EXPECT_TRUE(Cards()->isHidden());
        ASSERT_NE(PrivilegesTree(), nullptr);
        TLinkedTreeNode* given = GroupRow(QStringLiteral("Tööaeg, peamaja"));
        ASSERT_NE(given, nullptr);
        EXPECT_EQ(given->checkState(), Qt::Checked);
        // Has to be unchecked at the start, or the checks after the save would prove nothing.
        EXPECT_EQ(GroupRow(QStringLiteral("Tööaeg, ladu"))->checkState(), Qt::Unchecked);
        CheckGroup(QStringLiteral("Tööaeg, ladu"));
        dialog->accept();
        EXPECT_FALSE(dialog->isVisible()) << errors.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    editStaff([&](QDialog* dialog) {
        ShowCards();
        ASSERT_NE(GroupRow(QStringLiteral("Tööaeg, ladu")), nullptr);
        // Shows that the group was stored for the user group itself, before looking at what a
        // member gets from it.
        EXPECT_EQ(GroupRow(QStringLiteral("Tööaeg, ladu"))->checkState(), Qt::Checked);
        dialog->reject();
    });
    // Peeter Mets is neither edited nor saved in this test, so the checked group on his card can
    // come from the user group's change alone.
    OpenUser(IdOfUser(QStringLiteral("Peeter Mets")), [&](QDialog* dialog) {
        ShowCards();
        TLinkedTreeNode* inherited = GroupRow(QStringLiteral("Tööaeg, ladu"));
        ASSERT_NE(inherited, nullptr);
        EXPECT_EQ(inherited->checkState(), Qt::Checked);
        EXPECT_TRUE(inherited->data(InGroupColumn, Qt::DisplayRole).toBool());
        dialog->reject();
    });
}
