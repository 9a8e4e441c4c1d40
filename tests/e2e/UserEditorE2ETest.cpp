// The host's user editor against a real service: the record's own fields go to the service's
// users table before the plug-ins store their pages, once, whatever was refused on the way.
#include "ClientFixture.h"

#include "client/HostLanguage.h"
#include "client/PluginLoader.h"
#include "client/UserEditor.h"
#include "client/UsersView.h"
#include "core/ClientMemTable.h"
#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/UserInfo.h"
#include "tests/support/Mnemonics.h"
#include "ui/HostObjects.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>

namespace {

// A plug-in beside the real one that hears the user editor's notifications, with the id the
// users dataset is on, and refuses a save while told to.
class TUserProbe : public TVeskoraClientServicePlugin {
public:
    TUserProbe(TVeskoraClientPluginInfo* info, IVeskoraClient* client)
        : TVeskoraClientServicePlugin(info, client, client->ServiceTransport()) {}

    // How many of the next PostUserRecord notifications to refuse; Notify counts it down.
    int RefusePosts = 0;
    // The names of the notifications that end in "UserRecord", in the order they came, refused
    // ones included.
    QStringList Heard;
    // One entry for each PostUserRecord, added before a refusal is thrown, so a refused save is in
    // it too. The next two lists run in step with it.
    QList<qint64> PostedIds;
    QList<QList<qint32>> PostedGroups;
    QList<bool> PostedGroupsChanged;

    // Records the state of the host's shared objects at the moment of the notification, since the
    // editor may change them afterwards. On PostUserRecord it notes the record's id, the groups
    // chosen and whether the choice changed, and then refuses if told to.
    void Notify(const QString& name, QObject*) override {
        if (!name.endsWith(QLatin1String("UserRecord"))) return;
        Heard << name;
        if (name != QLatin1String("PostUserRecord")) return;
        auto* users = qobject_cast<THostDataset*>(Client_GetObject(QStringLiteral("Data.cdUsers")));
        // -1 stands for a host without the users dataset, a value no stored user has, so the
        // comparison of ids in a test would fail.
        PostedIds << (users ? users->Table.Value(QStringLiteral("ID")).ToInt64() : -1);
        PostedGroups << qobject_cast<THostIdList*>(
                            Client_GetObject(QStringLiteral("User.UserGroupsSelectionList")))
                            ->Ids;
        PostedGroupsChanged << qobject_cast<THostBoolean*>(
                                   Client_GetObject(QStringLiteral("User.UserGroupsSelectionChanged")))
                                   ->Value();
        if (RefusePosts > 0) {
            // Lowered before the throw, so a value of 1 refuses the first save and lets the second
            // through.
            --RefusePosts;
            // The test finds this text in errors, as the editor reports a plug-in's exception and
            // stays open.
            throw EDisplayError(QStringLiteral("Kaardi number on juba kasutusel"));
        }
    }
};

void ProbeInfo(TVeskoraClientPluginInfo* info) {
    info->Name = QStringLiteral("Proov");
    // An id other than the access plug-in's, so the host can tell the rights of the two components
    // apart.
    info->ComponentId = 9;
    info->PluginClass = [](TVeskoraClientPluginInfo* i, IVeskoraClient* c) -> TVeskoraClientServicePlugin* {
        return new TUserProbe(i, c);
    };
}

// Runs trigger, which opens a message box, and clicks the button of that text on it; false when
// no box came.
bool AnswerBox(const QString& button, const std::function<void()>& trigger) {
    bool answered = false;
    // The trigger does not return while the box is open, so the click has to come from a timer
    // that fires inside the box's own event loop.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer may fire before the box is up, or while the editor is the active modal window;
        // it then tries again 20 ms later.
        if (!box || answered) return;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) {
                // Marked and stopped before the click, because the click can run further events
                // and a second box must not be answered by the same call.
                answered = true;
                poll.stop();
                b->click();
                return;
            }
    });
    // Started ahead of the trigger, which blocks for as long as the box is open.
    poll.start();
    trigger();
    return answered;
}

// Adds the probe beside the real plug-in and connects as admin, so a test can follow one save in
// three places: the editor's fields, the notifications the probe heard, and the rows the service
// holds. Tests open a record with OpenUser, work on the editor inside its script, and read the
// stored rows back through StoredUsers, which asks the service and not the host's own list.
class TUserEditorE2ETest : public TClientTest {
protected:
    void SetUp() override {
        TClientTest::SetUp();
        // A failed ASSERT in the base class leaves just its SetUp, so it has to be looked at here
        // before host is used.
        if (HasFatalFailure()) return;
        TPluginLibrary library;
        library.FileName = QStringLiteral("probe");
        library.GetPluginInfo = &ProbeInfo;
        ASSERT_TRUE(host->AddPlugin(library));
        // The plug-in added last is the probe, so the cast is to its actual class. It has to be
        // taken before other plug-ins are added.
        probe = static_cast<TUserProbe*>(host->Plugins().back());
        // Connecting comes after AddPlugin, so the probe is there from the start of the session
        // like the real plug-in.
        ConnectAs(QStringLiteral("admin"));
    }

    TUserEditor* Editor() const { return window->UserEditor(); }
    // Sets the text of a column's line edit. A column without one fails here by name, and the
    // ASSERT leaves this helper, not the test.
    void SetText(const QString& column, const QString& text) const {
        auto* edit = qobject_cast<QLineEdit*>(Editor()->FieldEditor(column));
        ASSERT_NE(edit, nullptr) << column.toStdString();
        edit->setText(text);
    }
    QString Text(const QString& column) const {
        auto* edit = qobject_cast<QLineEdit*>(Editor()->FieldEditor(column));
        // A text of its own for a missing field, so that it cannot pass for an empty one.
        return edit ? edit->text() : QStringLiteral("<none>");
    }
    // The department chosen in the editor, by the name the list shows.
    QString Department() const {
        auto* combo = qobject_cast<QComboBox*>(Editor()->FieldEditor(QStringLiteral("DEPARTMENT_ID")));
        return combo ? combo->currentText() : QStringLiteral("<none>");
    }
    void ChooseDepartment(const QString& name) const {
        auto* combo = qobject_cast<QComboBox*>(Editor()->FieldEditor(QStringLiteral("DEPARTMENT_ID")));
        ASSERT_NE(combo, nullptr);
        // findText gives -1 for an unknown name, and setting that index would clear the choice, so
        // it is ruled out first.
        const int at = combo->findText(name);
        ASSERT_GE(at, 0) << name.toStdString();
        combo->setCurrentIndex(at);
    }
    // The service's rows of users as it keeps them now.
    struct TStoredUser {
        // 0 means no user: StoredUser returns a record with this id when nothing matches.
        qint64 Id = 0;
        QString Name, Department; // the full name, the department's name
        // Kept as a Variant so that a user without a group can be told from one with a group id.
        Variant Group;
        QStringList Fields; // e-mail, phone, occupation, employee number
    };
    // Loads the departments first, to turn each user's DEPARTMENT_ID into a name, and then the
    // users. Both tables are fetched anew on each call, so a test sees the service's state at that
    // moment.
    QList<TStoredUser> StoredUsers() const {
        QStringList columns;
        QHash<int, QString> departments;
        const TQueryResult listed = host->Link().LoadTable(WireNames::Table::Departments, {}, columns);
        for (int r = 0; r < listed.Rows; ++r)
            departments.insert(listed.Value(r, int(columns.indexOf(QStringLiteral("ID")))).ToInt(),
                               listed.Value(r, int(columns.indexOf(QStringLiteral("NAME")))).ToString());
        const TQueryResult rows = host->Link().LoadTable(WireNames::Table::Users, {}, columns);
        // Columns are found by name in the list that the second LoadTable filled, so this lookup
        // has to stand after that call.
        const auto value = [&](int r, const char* column) {
            return rows.Value(r, int(columns.indexOf(QLatin1String(column))));
        };
        QList<TStoredUser> users;
        for (int r = 0; r < rows.Rows; ++r) {
            // No department gives an empty name, while an id missing from the departments table
            // gives "?", so a dangling reference does not look like an empty one.
            const Variant department = value(r, "DEPARTMENT_ID");
            users.append({value(r, "ID").ToInt64(),
                          value(r, "FULLNAME").ToString(),
                          department.IsEmpty() ? QString()
                                               : departments.value(department.ToInt(), QStringLiteral("?")),
                          value(r, "USER_GROUP_ID"),
                          {value(r, "EMAIL").ToString(), value(r, "PHONE_NUMBER").ToString(),
                           value(r, "OCCUPATION").ToString(), value(r, "EMPLOYEE_NUMBER").ToString()}});
        }
        return users;
    }
    TStoredUser StoredUser(qint64 id) const {
        for (const TStoredUser& u : StoredUsers())
            if (u.Id == id) return u;
        return {};
    }
    // Looks for the full name and returns 0 when no user has it, which the tests assert against
    // before they open the record.
    qint64 IdOfUser(const QString& name) const {
        for (const TStoredUser& u : StoredUsers())
            if (u.Name == name) return u.Id;
        return 0;
    }
    // Opens the user by id as a plug-in could through the host and runs script on the editor while
    // it is modal.
    void OpenUser(qint64 id, const std::function<void(QDialog*)>& script) {
        WithModal([&] { host->OpenUser(id); }, script);
    }

    TUserProbe* probe = nullptr;
};

} // namespace

TEST_F(TUserEditorE2ETest, ANameAndDepartmentEditedAreStoredAndComeBackOnReopening) {
    const qint64 mari = IdOfUser(QStringLiteral("Mari Tamm"));
    ASSERT_NE(mari, 0);
    // The number of users is compared after the save, to show that the edit changed a row and did
    // not add one.
    const qsizetype before = StoredUsers().size();
    // The fields as the editor shows them, each with what the service takes of it.
    const struct {
        const char* Column;
        const char* Entered;
        int Length;
    } fields[] = {{"FIRST_NAME", "Mari", 30},        {"LAST_NAME", "Mänd", 30},
                  {"EMAIL", "mari@example.org", 60}, {"PHONE_NUMBER", "+372 5555 0101", 25},
                  {"OCCUPATION", "Juhataja", 100},   {"EMPLOYEE_NUMBER", "T1001", 100}};
    OpenUser(mari, [&](QDialog* dialog) {
        EXPECT_EQ(Text(QStringLiteral("FIRST_NAME")), QStringLiteral("Mari"));
        EXPECT_EQ(Text(QStringLiteral("LAST_NAME")), QStringLiteral("Tamm"));
        EXPECT_EQ(Department(), QStringLiteral("Haldus"));
        // The full name has no field of its own. It is expected to follow from the first and last
        // name, so "Mari" and "Mänd" are stored as "Mari Mänd".
        EXPECT_EQ(Editor()->FieldEditor(QStringLiteral("FULLNAME")), nullptr);
        for (const auto& f : fields) {
            auto* edit = qobject_cast<QLineEdit*>(Editor()->FieldEditor(QLatin1String(f.Column)));
            ASSERT_NE(edit, nullptr) << f.Column;
            // The field itself has to limit the input to the length the service takes, so a longer
            // text cannot be typed and then refused.
            EXPECT_EQ(edit->maxLength(), f.Length) << f.Column;
            edit->setText(QString::fromUtf8(f.Entered));
        }
        ChooseDepartment(QStringLiteral("Ladu"));
        dialog->accept();
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // One entry: the plug-ins were told of the save once, with the id of the user that was open.
    EXPECT_EQ(probe->PostedIds, QList<qint64>{mari});
    EXPECT_EQ(StoredUsers().size(), before);
    const TStoredUser stored = StoredUser(mari);
    EXPECT_EQ(stored.Name, QStringLiteral("Mari Mänd"));
    EXPECT_EQ(stored.Department, QStringLiteral("Ladu"));
    EXPECT_EQ(stored.Fields,
              (QStringList{QStringLiteral("mari@example.org"), QStringLiteral("+372 5555 0101"),
                           QStringLiteral("Juhataja"), QStringLiteral("T1001")}));
    OpenUser(mari, [&](QDialog* dialog) {
        for (const auto& f : fields)
            EXPECT_EQ(Text(QLatin1String(f.Column)), QString::fromUtf8(f.Entered)) << f.Column;
        EXPECT_EQ(Department(), QStringLiteral("Ladu"));
        // Filling the fields from the record must not count as an edit, or closing would ask about
        // changes nobody made.
        EXPECT_FALSE(Editor()->Modified());
        dialog->reject();
    });
    // Nothing changed: Cancel closes without a question and the plug-ins hear of it.
    EXPECT_EQ(probe->Heard.last(), QStringLiteral("CancelUserRecord"));
}

// The departments page adds and renames departments; a name in use keeps the dialog open; a
// renamed one is what the users list, the user editor and the plug-ins' department list show.
TEST_F(TUserEditorE2ETest, ADepartmentAddedAndRenamedInTheUsersViewShowsInTheUsersListAndTheEditor) {
    TUsersView* view = window->UsersView();
    const auto listed = [&] {
        QStringList names;
        for (const TImageComboItems::TItem& item : host->DepartmentList().Items.Items)
            names.append(item.Text);
        return names;
    };
    EXPECT_EQ(listed(),
              (QStringList{QStringLiteral("Haldus"), QStringLiteral("Kontor"), QStringLiteral("Ladu")}));
    // Compared by address: plug-ins that ask for icDepartment get the host's own list, so a later
    // rename shows there without a copy to refresh.
    EXPECT_EQ(host->GetObject(QStringLiteral("icDepartment")), &host->DepartmentList());
    EXPECT_EQ(view->DepartmentsTable()->rowCount(), 3);
    for (const char* button : {"btnAddDepartment", "btnRenameDepartment"}) {
        auto* item = view->findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(item, nullptr) << button;
        EXPECT_TRUE(item->isEnabled()) << button;
    }
    const auto typeName = [](QDialog* dialog, const QString& name) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("edtName"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
    };
    // Id 0 opens the dialog for a new department; an existing id, as further down, opens that one
    // to be renamed.
    WithModal([&] { view->EditDepartment(0); },
              [&](QDialog* dialog) {
                  typeName(dialog, QStringLiteral("Ladu"));
                  dialog->accept();
                  // After the refusal the dialog has to stay open with one error reported, so the
                  // same dialog can be used for the next try.
                  EXPECT_TRUE(dialog->isVisible());
                  ASSERT_EQ(errors.size(), 1);
                  EXPECT_EQ(errors.last(), QStringLiteral("Osakond \"Ladu\" on juba olemas."));
                  // Blanks around a name are dropped: "  Valve " is listed as "Valve" below.
                  typeName(dialog, QStringLiteral("  Valve "));
                  dialog->accept();
                  EXPECT_FALSE(dialog->isVisible());
              });
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("Haldus"), QStringLiteral("Kontor"),
                                     QStringLiteral("Ladu"), QStringLiteral("Valve")}));
    EXPECT_EQ(view->DepartmentsTable()->rowCount(), 4);

    qint32 ladu = 0;
    for (const TImageComboItems::TItem& item : host->DepartmentList().Items.Items)
        if (item.Text == QStringLiteral("Ladu")) ladu = item.Value;
    // 0 would open the dialog for a new department, so the id has to be found before the rename.
    ASSERT_NE(ladu, 0);
    WithModal([&] { view->EditDepartment(ladu); },
              [&](QDialog* dialog) {
                  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("edtName"));
                  ASSERT_NE(edit, nullptr);
                  EXPECT_EQ(edit->text(), QStringLiteral("Ladu"));
                  edit->setText(QStringLiteral("Laohoone"));
                  dialog->accept();
              });
    // Still the one error from the name in use; the rename added none.
    EXPECT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
    const qint64 jaan = IdOfUser(QStringLiteral("Jaan Kask"));
    EXPECT_EQ(StoredUser(jaan).Department, QStringLiteral("Laohoone"));
    // The users list shows the department's new name in the row of each of its users.
    QTableWidget* users = view->UsersTable();
    // The column is found by its caption, so the check does not depend on the order of the
    // columns.
    int departmentColumn = -1;
    for (int c = 0; c < users->columnCount(); ++c)
        if (users->horizontalHeaderItem(c)->text() == QStringLiteral("Osakond")) departmentColumn = c;
    ASSERT_GE(departmentColumn, 0);
    // RecNoOf counts from 1 and gives 0 for a user who is not listed, so the table row is one less
    // and -1 means not found.
    const int row = view->RecNoOf(jaan) - 1;
    ASSERT_GE(row, 0);
    EXPECT_EQ(users->item(row, departmentColumn)->text(), QStringLiteral("Laohoone"));
    OpenUser(jaan, [&](QDialog* dialog) {
        EXPECT_EQ(Department(), QStringLiteral("Laohoone"));
        dialog->reject();
    });
}

TEST_F(TUserEditorE2ETest, ANewUserIsStoredOnceThroughRefusalsAndTheNextOkChangesIt) {
    const qsizetype before = StoredUsers().size();
    ASSERT_GT(window->UsersView()->GroupsTable()->rowCount(), 0);
    // The first save that reaches the plug-ins is refused, the second is taken.
    probe->RefusePosts = 1;
    qint64 stored = 0;
    qint32 chosenGroup = 0;
    WithModal([&] { host->NewUserRecord(); },
              [&](QDialog* dialog) {
                  // The service refuses a user without a name: nothing stored, nothing told.
                  ChooseDepartment(QStringLiteral("Kontor"));
                  dialog->accept();
                  EXPECT_TRUE(dialog->isVisible());
                  ASSERT_EQ(errors.size(), 1);
                  EXPECT_EQ(errors.last(), QStringLiteral("Kasutajal peab olema eesnimi või perenimi."));
                  // Nothing has been stored for this record yet, so the editor still has no id for
                  // it.
                  EXPECT_EQ(Editor()->StoredId(), 0);
                  EXPECT_FALSE(probe->Heard.contains(QStringLiteral("PostUserRecord")));
                  EXPECT_EQ(StoredUsers().size(), before);

                  // Stored, then refused by a plug-in: the editor stays with the input.
                  SetText(QStringLiteral("FIRST_NAME"), QStringLiteral("Peeter"));
                  SetText(QStringLiteral("LAST_NAME"), QStringLiteral("Paju"));
                  QListWidgetItem* group = Editor()->UserGroupsList()->item(0);
                  ASSERT_NE(group, nullptr);
                  // The list item carries the group's id as user data beside the name it shows.
                  chosenGroup = group->data(Qt::UserRole).toInt();
                  group->setCheckState(Qt::Checked);
                  dialog->accept();
                  EXPECT_TRUE(dialog->isVisible());
                  ASSERT_EQ(errors.size(), 2);
                  EXPECT_EQ(errors.last(), QStringLiteral("Kaardi number on juba kasutusel"));
                  // The user's row went to the service before the plug-in refused, so the editor
                  // already knows the new id. The next OK has to use it, or the same person would
                  // be stored twice.
                  stored = Editor()->StoredId();
                  EXPECT_NE(stored, 0);
                  EXPECT_EQ(Text(QStringLiteral("LAST_NAME")), QStringLiteral("Paju"));

                  // The next OK changes that user.
                  ChooseDepartment(QStringLiteral("Ladu"));
                  dialog->accept();
                  EXPECT_FALSE(dialog->isVisible());
              });
    // The two expected refusals, the missing name and the plug-in's, and nothing from the final
    // save.
    EXPECT_EQ(errors.size(), 2) << errors.join(QLatin1Char('\n')).toStdString();
    // Both saves told the plug-ins the same new id, with the group chosen.
    EXPECT_EQ(probe->PostedIds, (QList<qint64>{stored, stored}));
    EXPECT_EQ(probe->PostedGroups.value(0), QList<qint32>{chosenGroup});
    EXPECT_EQ(probe->PostedGroupsChanged.value(0), true);
    const QList<TStoredUser> users = StoredUsers();
    // Three presses of OK add a single row: the first stored nothing, the second added the user,
    // and the third changed it.
    EXPECT_EQ(users.size(), before + 1);
    int named = 0;
    for (const TStoredUser& u : users)
        if (u.Name == QStringLiteral("Peeter Paju")) {
            ++named;
            EXPECT_EQ(u.Id, stored);
            EXPECT_EQ(u.Department, QStringLiteral("Ladu"));
            // With one group checked, the group on the user's own row is that group.
            EXPECT_EQ(u.Group.ToInt64(), chosenGroup);
        }
    EXPECT_EQ(named, 1);
    // The list shows the new user, and opening it by id finds it.
    EXPECT_GT(window->UsersView()->RecNoOf(stored), 0);
}

// A user is in as many user groups as the editor checks; what they give is on the user's cards.
TEST_F(TUserEditorE2ETest, AUserGroupChosenInTheEditorGrantsItsGroupsOnTheMembersCards) {
    const qint64 guest = IdOfUser(QStringLiteral("Külaline 1"));
    ASSERT_NE(guest, 0);
    TCustomSysObject* hours = host->SysObjects().FindByName(QStringLiteral("Tööaeg, kontor"));
    ASSERT_NE(hours, nullptr);
    // The service's answer for the user's cards: whether the office hours come from a user group.
    const auto hoursGiven = [&] {
        TBufferProtocol request;
        TGetUserInfoRequest{guest, false, {}}.Write(request);
        TBufferProtocol reply(host->Link().ExecuteCommand(WireNames::Command::GetUserInfo, request.Data()));
        const TUserCardsReply cards = TUserCardsReply::Read(reply);
        // A user without cards counts as not given, because the loop below would otherwise leave
        // true for an empty list.
        bool given = !cards.Cards.isEmpty();
        for (const TUserCard& card : cards.Cards) {
            bool found = false;
            // The group has to be both checked and marked as coming from a user group, so a right
            // given to the card directly does not count.
            for (const TPrivilegeGroup& g : card.Privileges.Groups)
                found = found || (g.GroupId == hours->Id() && g.InGroup && g.Checked);
            // One card without the grant makes the whole answer false.
            given = given && found;
        }
        return given;
    };
    // The user's group ids as the service's membership table holds them, in the order of its rows.
    const auto memberships = [&] {
        QStringList columns;
        const TQueryResult rows = host->Link().LoadTable(WireNames::Table::UserGroupMembers, {}, columns);
        QList<qint64> groups;
        for (int r = 0; r < rows.Rows; ++r)
            if (rows.Value(r, int(columns.indexOf(QStringLiteral("USER_ID")))).ToInt64() == guest)
                groups << rows.Value(r, int(columns.indexOf(QStringLiteral("USER_GROUP_ID")))).ToInt64();
        return groups;
    };
    const auto storedGroup = [&] {
        for (const TStoredUser& u : StoredUsers())
            if (u.Id == guest) return u.Group;
        // A user who is not found gives a text and not an empty value, so it cannot pass for one
        // without a group.
        return Variant(QStringLiteral("<none>"));
    };
    const auto checked = [&] {
        QStringList names;
        for (int i = 0; i < Editor()->UserGroupsList()->count(); ++i)
            if (Editor()->UserGroupsList()->item(i)->checkState() == Qt::Checked)
                names << Editor()->UserGroupsList()->item(i)->text();
        return names;
    };
    // Changes the one item with this name and leaves the others as they are, so a group can be
    // added without dropping those the user already has.
    const auto choose = [&](const QString& name, bool on) {
        for (int i = 0; i < Editor()->UserGroupsList()->count(); ++i)
            if (Editor()->UserGroupsList()->item(i)->text() == name)
                Editor()->UserGroupsList()->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    const auto listed = [&] {
        QTableWidget* users = window->UsersView()->UsersTable();
        const int row = window->UsersView()->RecNoOf(guest) - 1;
        for (int c = 0; c < users->columnCount(); ++c)
            if (users->horizontalHeaderItem(c)->text() == QStringLiteral("Kasutajagrupp"))
                return users->item(row, c)->text();
        return QStringLiteral("<no column>");
    };
    // The starting point: without it, a grant the user already had would pass for the effect of
    // the new group.
    ASSERT_FALSE(hoursGiven());
    EXPECT_EQ(listed(), QStringLiteral("Külalised"));

    // The staff's group added to the guests' one: both kept, the first in step on the user's row.
    OpenUser(guest, [&](QDialog* dialog) {
        EXPECT_EQ(checked(), QStringList{QStringLiteral("Külalised")});
        choose(QStringLiteral("Töötajad"), true);
        dialog->accept();
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // Both memberships are stored, with 1 for the staff and 2 for the guests, as the removal
    // further down shows.
    EXPECT_EQ(memberships(), (QList<qint64>{1, 2}));
    // The user's own row has room for one group, which is the first of the memberships: 1 out of 1
    // and 2.
    EXPECT_EQ(storedGroup().ToInt64(), 1);
    EXPECT_TRUE(hoursGiven());
    EXPECT_EQ(listed(), QStringLiteral("Töötajad, Külalised"));

    // Opened again, the editor shows both; dropping the staff's group takes its grant away.
    OpenUser(guest, [&](QDialog* dialog) {
        EXPECT_EQ(checked(), (QStringList{QStringLiteral("Töötajad"), QStringLiteral("Külalised")}));
        EXPECT_FALSE(Editor()->Modified());
        choose(QStringLiteral("Töötajad"), false);
        dialog->accept();
    });
    // With the staff's group gone, 2 is left, and the group on the user's row moves from 1 to 2
    // with it.
    EXPECT_EQ(memberships(), QList<qint64>{2});
    EXPECT_EQ(storedGroup().ToInt64(), 2);
    EXPECT_FALSE(hoursGiven());

    // In no user group at all.
    OpenUser(guest, [&](QDialog* dialog) {
        choose(QStringLiteral("Külalised"), false);
        dialog->accept();
    });
    EXPECT_TRUE(memberships().isEmpty());
    // Without memberships the column on the user's row has to be emptied too, not left at the last
    // group.
    EXPECT_TRUE(storedGroup().IsEmpty());
    EXPECT_EQ(listed(), QString());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// Closing an edited record asks first, and the three answers differ: Katkesta returns to the
// editor, Ei closes without storing, and Jah stores as OK does. The probe and the stored row are
// checked together, so that plug-ins and service agree on the outcome.
TEST_F(TUserEditorE2ETest, ClosingWithChangesAsksAndCancelIsHeard) {
    const qint64 jaan = IdOfUser(QStringLiteral("Jaan Kask"));
    ASSERT_NE(jaan, 0);
    OpenUser(jaan, [&](QDialog* dialog) {
        ChooseDepartment(QStringLiteral("Kontor"));
        EXPECT_TRUE(Editor()->Modified());
        // Katkesta: back to the editor with the input.
        EXPECT_TRUE(AnswerBox(QStringLiteral("Katkesta"), [&] { dialog->reject(); }));
        // The input is still there and the plug-ins have heard nothing, so the edit can go on as
        // if the close had not been tried.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(Department(), QStringLiteral("Kontor"));
        EXPECT_FALSE(probe->Heard.contains(QStringLiteral("CancelUserRecord")));
        // Ei: closed without storing, and the plug-ins drop their pages.
        EXPECT_TRUE(AnswerBox(QStringLiteral("Ei"), [&] { dialog->reject(); }));
        EXPECT_FALSE(dialog->isVisible());
    });
    // The cancel notice comes once the editor is really closed, and the plug-ins get no save
    // before it.
    EXPECT_EQ(probe->Heard.last(), QStringLiteral("CancelUserRecord"));
    EXPECT_FALSE(probe->Heard.contains(QStringLiteral("PostUserRecord")));
    for (const TStoredUser& u : StoredUsers())
        if (u.Id == jaan) {
            EXPECT_EQ(u.Department, QStringLiteral("Ladu"));
        }

    // Jah: stored as OK stores it.
    OpenUser(jaan, [&](QDialog* dialog) {
        ChooseDepartment(QStringLiteral("Kontor"));
        EXPECT_TRUE(AnswerBox(QStringLiteral("Jah"), [&] { dialog->reject(); }));
        EXPECT_FALSE(dialog->isVisible());
        // The dialog was closed through reject, but after Jah it has to report Accepted, so a
        // caller that reads the result sees a save.
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    });
    EXPECT_EQ(probe->PostedIds, QList<qint64>{jaan});
    for (const TStoredUser& u : StoredUsers())
        if (u.Id == jaan) {
            EXPECT_EQ(u.Department, QStringLiteral("Kontor"));
        }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TUserEditorE2ETest, AUserGroupIsEditedInTheSameEditorWithItsOwnTable) {
    QTableWidget* groups = window->UsersView()->GroupsTable();
    ASSERT_GT(groups->rowCount(), 0);
    // The signal is emitted directly in place of a double click on the first row, so no mouse
    // position is involved.
    WithModal([&] { emit groups->cellDoubleClicked(0, 0); },
              [&](QDialog* dialog) {
                  EXPECT_TRUE(host->EditingUserGroup().Value());
                  // A user group has no groups of its own to choose. Visibility is asked relative
                  // to the dialog, which holds whether or not the dialog itself is on screen.
                  EXPECT_FALSE(Editor()->UserGroupsList()->isVisibleTo(dialog));
                  SetText(QStringLiteral("DESCRIPTION"), QStringLiteral("Öine vahetus"));
                  dialog->accept();
                  EXPECT_FALSE(dialog->isVisible());
              });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    QStringList columns;
    const TQueryResult rows = host->Link().LoadTable(WireNames::Table::UserGroups, {}, columns);
    bool found = false;
    // The description is looked for in the rows just loaded from the service, since the table in
    // the window could show it without it being stored.
    for (int r = 0; r < rows.Rows; ++r)
        found = found || rows.Value(r, int(columns.indexOf(QStringLiteral("DESCRIPTION")))).ToString() ==
                             QStringLiteral("Öine vahetus");
    EXPECT_TRUE(found);
    // Plug-ins hear the same notification for a group as for a user, and EditingUserGroup is what
    // tells them which one is open.
    EXPECT_EQ(probe->Heard.last(), QStringLiteral("PostUserRecord"));
}

TEST_F(TUserEditorE2ETest, TheQueriesOnOfferSetTheAvailabilityFlagAndTheUsersBarIsThere) {
    // Every account of the demo site may run a query; the flag drops with the service.
    EXPECT_TRUE(Plugin()->Available());
    EXPECT_TRUE(probe->Available());
    EXPECT_TRUE(Plugin()->QueryAvailable(WireNames::Query::ListGroupDoorTemplates));
    EXPECT_TRUE(Plugin()->QueryAvailable(WireNames::Query::AddGroupDoorTemplate));
    // Offered to the account, but the right is the access component's, not another one's.
    EXPECT_FALSE(probe->QueryAvailable(WireNames::Query::ListGroupDoorTemplates));
    EXPECT_FALSE(Plugin()->QueryAvailable(QStringLiteral("No such query")));
    auto* bar = qobject_cast<QToolBar*>(host->GetObject(QStringLiteral("Toolbars.UsersPluginItems")));
    ASSERT_NE(bar, nullptr);
    // A bar of that name is not enough: it has to sit inside the users view for the plug-ins'
    // buttons to appear there.
    EXPECT_TRUE(window->UsersView()->isAncestorOf(bar));
    StopService();
    // The host learns of the loss through its event loop, so its state is awaited before the flag
    // is read.
    ASSERT_TRUE(WaitFor([&] { return host->State() != TClientHost::TState::Connected; }));
    EXPECT_FALSE(Plugin()->Available());
}

TEST_F(TUserEditorE2ETest, AUserOpenedByIdIsFoundAlsoWhenTheListDoesNotHoldItYet) {
    // Stored past this host's list, as another workstation would.
    TBufferProtocol batch;
    // The batch is the number of changed rows, then for each row its kind of change and its
    // values. Here that is one added row with twelve values in the column order below; a missing
    // or extra value would shift the rest.
    batch.WriteInt(1);
    batch.WriteByte(TClientMemTable::Added);
    // ID, FIRST_NAME, LAST_NAME, USER_GROUP_ID, DEPARTMENT_ID, EMAIL, PHONE_NUMBER, OCCUPATION,
    // EMPLOYEE_NUMBER, ENABLED, REVISION, FULLNAME
    for (const Variant& v :
         {Variant::Null(), Variant(QStringLiteral("Tiit")), Variant(QStringLiteral("Kuusk")), Variant::Null(),
          Variant::Null(), Variant::Null(), Variant::Null(), Variant(QStringLiteral("Valvur")),
          Variant::Null(), Variant(true), Variant::Null(), Variant::Null()})
        batch.WriteVariant(v);
    // The row goes straight to the service over the link, which returns the ids it gave. One added
    // row has to yield one id.
    const QList<qint64> ids = host->Link().ApplyTableIds(WireNames::Table::Users, batch.Data());
    ASSERT_EQ(ids.size(), 1);
    // 0 means not listed. This is the condition under test, since an id already in the list would
    // be found without asking the service.
    EXPECT_EQ(window->UsersView()->RecNoOf(ids.first()), 0);
    OpenUser(ids.first(), [&](QDialog* dialog) {
        EXPECT_EQ(Text(QStringLiteral("LAST_NAME")), QStringLiteral("Kuusk"));
        EXPECT_EQ(Text(QStringLiteral("OCCUPATION")), QStringLiteral("Valvur"));
        EXPECT_EQ(Editor()->windowTitle(), QStringLiteral("Kasutaja: Tiit Kuusk"));
        // The users dataset has to stand on this record as well, as plug-ins read the id from
        // there and not from the editor.
        EXPECT_EQ(host->Users().Table.Value(QStringLiteral("ID")).ToInt64(), ids.first());
        dialog->reject();
    });
    // The whole sequence is compared: one notice on opening and one on closing, with no second
    // opening from the search for the user.
    EXPECT_EQ(probe->Heard,
              (QStringList{QStringLiteral("EditUserRecord"), QStringLiteral("CancelUserRecord")}));
    // An id no one has opens nothing.
    EXPECT_FALSE(window->UsersView()->OpenUser(ids.first() + 1000, false));
}

// The user editor's captions answer to keys of their own, with the plug-ins' pages in it, in
// Estonian and in English.
TEST_F(TUserEditorE2ETest, EveryCaptionOfTheUserEditorHasAMnemonicOfItsOwn) {
    const qint64 mari = IdOfUser(QStringLiteral("Mari Tamm"));
    ASSERT_NE(mari, 0);
    for (const char* language : {"et", "en"}) {
        SCOPED_TRACE(language);
        // A QLocale made without arguments is a copy of the current default, kept here to be
        // restored at the end of the round.
        const QLocale locale;
        // Installed before the editor is opened, so that its captions are made in this language.
        // No parent is given, so the translators are deleted by hand below.
        const QList<QTranslator*> catalogues = HostLanguage::Install(QString::fromLatin1(language), nullptr);
        OpenUser(mari, [&](QDialog* dialog) {
            int captions = 0;
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->buddy()) ++captions;
            // A label passes its mnemonic on to its buddy. Requiring at least three such labels
            // keeps the check below from passing on a dialog that has no captions to compare.
            EXPECT_GE(captions, 3);
            const QStringList faults = MnemonicFaults(dialog);
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
            dialog->reject();
        });
        for (QTranslator* translator : catalogues) {
            // Removed after each language, so the next round and later tests do not meet captions
            // from this one.
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        QLocale::setDefault(locale);
    }
}
