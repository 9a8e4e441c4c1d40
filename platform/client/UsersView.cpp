/*
 * Fills three lists from the host's in-memory tables and opens the user editor or the department
 * dialog for a chosen row. After a change is stored the host is asked to fetch again, and Refresh,
 * run by the host's DatasetsLoaded signal or called directly, rebuilds the lists. Row r of the
 * users and user groups lists is record r + 1 of its table, and opening, searching and selecting
 * rest on that shared order. Refresh writes the plain field values first, then puts names over the
 * department and user group cells.
 */
#include "UsersView.h"

#include "ClientHost.h"
#include "DepartmentDialog.h"
#include "HostLog.h"
#include "HostTexts.h"
#include "UserEditor.h"

#include "core/Exceptions.h"
#include "core/MemTable.h"
#include "core/WireNames.h"
#include "ui/FormKit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Cells are read-only because changes go through the editor or a dialog. With single selection of
// whole rows, the current row stands for exactly one record.
QTableWidget* NewTable(const QString& name, QWidget* parent) {
    auto* view = new QTableWidget(parent);
    view->setObjectName(name);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

} // namespace

// Members are initialised in the order the header declares them, so m_tabs and m_departmentsPage
// must stay declared before the tables that take them as parents. Host and editor are kept by
// reference and have to outlive the view.
TUsersView::TUsersView(TClientHost& host, TUserEditor& editor, QWidget* parent)
    : QWidget(parent), m_host(host), m_editor(editor), m_tabs(new QTabWidget(this)),
      m_users(NewTable(QStringLiteral("tvUsers"), m_tabs)),
      m_groups(NewTable(QStringLiteral("tvUserGroups"), m_tabs)), m_departmentsPage(new QWidget(m_tabs)),
      m_departments(NewTable(QStringLiteral("tvDepartments"), m_departmentsPage)),
      m_toolbar(new QToolBar(this)) {
    setObjectName(QStringLiteral("UsersView"));
    // The plug-ins merge their users' items (uploads, the card search) into this bar.
    m_toolbar->setObjectName(QStringLiteral("Toolbars.UsersPluginItems"));
    m_toolbar->setWindowTitle(tr("Kasutajad"));
    // The object name is the key the bar is registered under, so it has to be set before this
    // call.
    host.RegisterObject(m_toolbar->objectName(), m_toolbar);
    m_tabs->addTab(m_users, tr("Kasutajad"));
    m_tabs->addTab(m_groups, tr("Kasutajagrupid"));
    {
        auto* add = Named<QPushButton>(m_departmentsPage, "btnAddDepartment", tr("Lisa osakond..."));
        auto* rename = Named<QPushButton>(m_departmentsPage, "btnRenameDepartment", tr("Muuda nime..."));
        auto* buttons = new QHBoxLayout();
        buttons->addWidget(add);
        buttons->addWidget(rename);
        buttons->addStretch();
        auto* page = new QVBoxLayout(m_departmentsPage);
        page->setContentsMargins(0, 0, 0, 0);
        page->addLayout(buttons);
        page->addWidget(m_departments);
        m_tabs->addTab(m_departmentsPage, tr("Osakonnad"));
        connect(add, &QPushButton::clicked, this, [this] { EditDepartment(0); });
        // Shared by the button and the double click. Disabling the button does not stop a double
        // click, so the right to write is checked here again. With no current row, currentRow
        // gives -1 and nothing opens.
        const auto renameCurrent = [this] {
            if (!m_host.TableWritable(QString(WireNames::Table::Departments))) return;
            const int row = m_departments->currentRow();
            const QTableWidgetItem* item = row >= 0 ? m_departments->item(row, 0) : nullptr;
            if (item) EditDepartment(item->data(Qt::UserRole).toInt());
        };
        connect(rename, &QPushButton::clicked, this, renameCurrent);
        connect(m_departments, &QTableWidget::cellDoubleClicked, this, renameCurrent);
        // Offered where the account may store them; the service checks every change anyway.
        const auto offer = [this, add, rename] {
            const bool writable = m_host.TableWritable(QString(WireNames::Table::Departments));
            add->setEnabled(writable);
            rename->setEnabled(writable);
        };
        // Sets the buttons for the rights known now; the connection below repeats it each time the
        // host signals CommandsOffered.
        offer();
        connect(&host, &TClientHost::CommandsOffered, this, offer);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_tabs);
    connect(m_users, &QTableWidget::cellDoubleClicked, this, [this](int row) { OpenRow(false, row); });
    connect(m_groups, &QTableWidget::cellDoubleClicked, this, [this](int row) { OpenRow(true, row); });
    // The constructor puts no rows in the lists; they stay empty until this signal arrives or
    // Refresh is called.
    connect(&host, &TClientHost::DatasetsLoaded, this, &TUsersView::Refresh);
}

TUsersView::~TUsersView() = default;

// Rebuilds a list from scratch. Clearing a QTableWidget removes items and headers but keeps its
// row and column counts, so for an inactive table both are set to 0 as well.
void TUsersView::Fill(QTableWidget* view, const TMemTable& table) {
    view->clear();
    if (!table.Active()) {
        view->setRowCount(0);
        view->setColumnCount(0);
        return;
    }
    // The revision a row was read at is the service's check, nothing to show; a user's full name
    // is the first and last name shown beside it.
    QList<int> shown;
    QStringList headers;
    for (int f = 0; f < table.FieldCount(); ++f) {
        if (table.FieldName(f) == QLatin1String("REVISION") ||
            table.FieldName(f) == QLatin1String("FULLNAME"))
            continue;
        // Maps a list column to its field. With the fields ID, REVISION, NAME it becomes {0, 2},
        // so column 1 reads field 2.
        shown << f;
        headers << HostTexts::UserFieldCaption(table.FieldName(f));
    }
    view->setColumnCount(int(headers.size()));
    view->setHorizontalHeaderLabels(headers);
    view->setRowCount(table.RecordCount());
    for (int r = 0; r < table.RecordCount(); ++r) {
        // Record numbers start at 1 and list rows at 0. RowValue wants a storage row, which
        // StorageRow gives for the record number.
        const int row = table.StorageRow(r + 1);
        for (int c = 0; c < shown.size(); ++c)
            view->setItem(r, c, new QTableWidgetItem(HostTexts::CellText(table.RowValue(row, shown.at(c)))));
    }
    view->resizeColumnsToContents();
}

// Fill has to run first: it clears the cells that the two name steps overwrite, and it writes the
// headers by which the department column is found.
void TUsersView::Refresh() {
    Fill(m_users, m_host.Users().Table);
    Fill(m_groups, m_host.UserGroups().Table);
    ShowUserGroupNames();
    ShowDepartmentNames();
}

// The users' column holds a department's id; the list shows its name, and the departments' page
// the list itself, by name, each row knowing its id.
void TUsersView::ShowDepartmentNames() {
    // The departments' page is filled before the users table is looked at, so it shows its list
    // even when that table is inactive.
    const TImageComboItems& list = m_host.DepartmentList().Items;
    m_departments->clear();
    m_departments->setColumnCount(1);
    m_departments->setHorizontalHeaderLabels({HostTexts::UserFieldCaption(QStringLiteral("DEPARTMENT"))});
    m_departments->setRowCount(int(list.Items.size()));
    for (int r = 0; r < list.Items.size(); ++r) {
        auto* item = new QTableWidgetItem(list.Items.at(r).Text);
        item->setData(Qt::UserRole, list.Items.at(r).Value);
        m_departments->setItem(r, 0, item);
    }
    const TMemTable& users = m_host.Users().Table;
    const int field = users.Active() ? users.FieldIndex(QStringLiteral("DEPARTMENT_ID")) : -1;
    if (field < 0) return;
    // Fill leaves some fields out, so a field's index need not be its column in the list. The
    // column is found by its header instead, compared with the same caption Fill gave it; with no
    // match it stays -1 and the loop below does not run.
    int column = -1;
    for (int c = 0; c < m_users->columnCount(); ++c)
        if (m_users->horizontalHeaderItem(c) &&
            m_users->horizontalHeaderItem(c)->text() == HostTexts::UserFieldCaption(users.FieldName(field)))
            column = c;
    for (int r = 0; column >= 0 && r < users.RecordCount(); ++r) {
        const Variant id = users.RowValue(users.StorageRow(r + 1), field);
        // A department the list does not have yet (another workstation's) shows by its id.
        const QString name = id.IsEmpty() ? QString() : list.TextOf(id.ToInt());
        // An id of 7 without a name in the list shows as "7", while an empty id leaves the cell
        // blank. The table widget owns its items and deletes the one replaced here.
        m_users->setItem(r, column,
                         new QTableWidgetItem(name.isEmpty() && !id.IsEmpty() ? id.ToString() : name));
    }
    m_users->resizeColumnsToContents();
}

// Id 0 means a new department, so the dialog starts with an empty name. When the dialog stores
// nothing, the lists are left as they are and nothing is fetched.
bool TUsersView::EditDepartment(qint32 id) {
    TDepartmentDialog dialog(m_host, id, id == 0 ? QString() : m_host.DepartmentList().Items.TextOf(id),
                             this);
    if (!dialog.Execute()) return false;
    m_host.FetchUsers();
    // The row is looked up by the stored id, not by its earlier position, since a new name can
    // move it and a new department had no row before.
    for (int r = 0; r < m_departments->rowCount(); ++r)
        if (m_departments->item(r, 0)->data(Qt::UserRole).toInt() == dialog.StoredId())
            m_departments->setCurrentCell(r, 0);
    return true;
}

// A user may be in several user groups: the list names them all, where the row's own column holds
// the first one's id. An account that may not read the memberships sees that first one.
void TUsersView::ShowUserGroupNames() {
    const TMemTable& users = m_host.Users().Table;
    const int column = users.Active() ? users.FieldIndex(QStringLiteral("USER_GROUP_ID")) : -1;
    const int idField = users.Active() ? users.FieldIndex(QStringLiteral("ID")) : -1;
    if (column < 0 || idField < 0) return;
    // Names by group id, built once so that each user's groups are found without searching the
    // groups table again. If that table is inactive this stays empty, and the ids are shown.
    QHash<qint64, QString> names;
    const TMemTable& groups = m_host.UserGroups().Table;
    const int groupId = groups.Active() ? groups.FieldIndex(QStringLiteral("ID")) : -1;
    const int groupName = groups.Active() ? groups.FieldIndex(QStringLiteral("NAME")) : -1;
    for (int r = 1; groupId >= 0 && groupName >= 0 && r <= groups.RecordCount(); ++r) {
        const int row = groups.StorageRow(r);
        names.insert(groups.RowValue(row, groupId).ToInt64(), groups.RowValue(row, groupName).ToString());
    }
    // Read once for all users. It stays empty when the account may not read the memberships or the
    // reading raises, and the loop below then falls back to the row's own column; a failure is
    // only logged, so the list still fills.
    std::optional<QHash<qint64, QList<qint32>>> members;
    try {
        members = TUserEditor::StoredMemberships(m_host);
    } catch (const Exception& e) {
        qCWarning(lcHost).noquote() << "user groups of the users not read:" << e.Message();
    }
    for (int r = 0; r < users.RecordCount(); ++r) {
        const int row = users.StorageRow(r + 1);
        QList<qint32> ids;
        // Once the memberships were read they alone count: a user missing from them gets an empty
        // cell, not the group in the row's own column.
        if (members)
            ids = members->value(users.RowValue(row, idField).ToInt64());
        else if (const Variant first = users.RowValue(row, column); !first.IsEmpty())
            ids = {qint32(first.ToInt64())};
        QStringList shown;
        // Groups 1 and 3, with only 1 known as "Guards", give "Guards, 3".
        for (qint32 id : ids)
            shown << names.value(id, QString::number(id));
        m_users->setItem(r, column, new QTableWidgetItem(shown.join(QStringLiteral(", "))));
    }
    m_users->resizeColumnsToContents();
}

// Takes a list row counted from 0 and hands the editor a record number counted from 1, so row 2
// opens record 3. A row of -1 would become 0, which is not the editor's -1 for a new record.
void TUsersView::OpenRow(bool userGroup, int row) {
    if (m_editor.Edit(userGroup, row + 1)) {
        m_host.FetchUsers();
        return;
    }
    // A record stored before a plug-in refused its pages stays stored; the list shows it.
    Refresh();
}

bool TUsersView::OpenUser(qint64 userId, bool newRecord) {
    m_tabs->setCurrentWidget(m_users);
    if (newRecord) {
        if (m_editor.Edit(false, -1))
            m_host.FetchUsers();
        else
            Refresh();
        // True tells that the editor was opened, not that anything was saved; the same holds for
        // an existing user below. With newRecord the userId is not used.
        return true;
    }
    // Searches the table already loaded first, and fetches at most once before giving up.
    int recNo = RecNoOf(userId);
    // A user another workstation added is not in the list yet.
    if (recNo < 1 && m_host.FetchUsers()) recNo = RecNoOf(userId);
    if (recNo < 1) return false;
    // The selection is skipped when the list has no item there; opening does not depend on it,
    // because OpenRow works from the row number.
    if (QTableWidgetItem* item = m_users->item(recNo - 1, 0)) m_users->setCurrentItem(item);
    OpenRow(false, recNo - 1);
    return true;
}

// A linear search by id. The result goes straight to the editor as a record number; the 0 for not
// found also covers an inactive table or one without an ID field.
int TUsersView::RecNoOf(qint64 userId) const {
    const TMemTable& table = m_host.Users().Table;
    const int id = table.Active() ? table.FieldIndex(QStringLiteral("ID")) : -1;
    for (int r = 1; id >= 0 && r <= table.RecordCount(); ++r)
        if (table.RowValue(table.StorageRow(r), id).ToInt64() == userId) return r;
    return 0;
}
