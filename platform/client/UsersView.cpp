#include "UsersView.h"

#include "ClientHost.h"
#include "HostLog.h"
#include "HostTexts.h"
#include "UserEditor.h"

#include "core/Exceptions.h"
#include "core/MemTable.h"

#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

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

TUsersView::TUsersView(TClientHost& host, TUserEditor& editor, QWidget* parent)
    : QWidget(parent), m_host(host), m_editor(editor), m_tabs(new QTabWidget(this)),
      m_users(NewTable(QStringLiteral("tvUsers"), m_tabs)),
      m_groups(NewTable(QStringLiteral("tvUserGroups"), m_tabs)), m_toolbar(new QToolBar(this)) {
    setObjectName(QStringLiteral("UsersView"));
    // The plug-ins merge their users' items (uploads, the card search) into this bar.
    m_toolbar->setObjectName(QStringLiteral("Toolbars.UsersPluginItems"));
    m_toolbar->setWindowTitle(tr("Kasutajad"));
    host.RegisterObject(m_toolbar->objectName(), m_toolbar);
    m_tabs->addTab(m_users, tr("Kasutajad"));
    m_tabs->addTab(m_groups, tr("Kasutajagrupid"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_tabs);
    connect(m_users, &QTableWidget::cellDoubleClicked, this, [this](int row) { OpenRow(false, row); });
    connect(m_groups, &QTableWidget::cellDoubleClicked, this, [this](int row) { OpenRow(true, row); });
    connect(&host, &TClientHost::DatasetsLoaded, this, &TUsersView::Refresh);
}

TUsersView::~TUsersView() = default;

void TUsersView::Fill(QTableWidget* view, const TMemTable& table) {
    view->clear();
    if (!table.Active()) {
        view->setRowCount(0);
        view->setColumnCount(0);
        return;
    }
    // The revision a row was read at is the service's check, nothing to show.
    QList<int> shown;
    QStringList headers;
    for (int f = 0; f < table.FieldCount(); ++f) {
        if (table.FieldName(f) == QLatin1String("REVISION")) continue;
        shown << f;
        headers << HostTexts::UserFieldCaption(table.FieldName(f));
    }
    view->setColumnCount(int(headers.size()));
    view->setHorizontalHeaderLabels(headers);
    view->setRowCount(table.RecordCount());
    for (int r = 0; r < table.RecordCount(); ++r) {
        const int row = table.StorageRow(r + 1);
        for (int c = 0; c < shown.size(); ++c)
            view->setItem(r, c, new QTableWidgetItem(HostTexts::CellText(table.RowValue(row, shown.at(c)))));
    }
    view->resizeColumnsToContents();
}

void TUsersView::Refresh() {
    Fill(m_users, m_host.Users().Table);
    Fill(m_groups, m_host.UserGroups().Table);
    ShowUserGroupNames();
}

// A user may be in several user groups: the list names them all, where the row's own column holds
// the first one's id. An account that may not read the memberships sees that first one.
void TUsersView::ShowUserGroupNames() {
    const TMemTable& users = m_host.Users().Table;
    const int column = users.Active() ? users.FieldIndex(QStringLiteral("USER_GROUP_ID")) : -1;
    const int idField = users.Active() ? users.FieldIndex(QStringLiteral("ID")) : -1;
    if (column < 0 || idField < 0) return;
    QHash<qint64, QString> names;
    const TMemTable& groups = m_host.UserGroups().Table;
    const int groupId = groups.Active() ? groups.FieldIndex(QStringLiteral("ID")) : -1;
    const int groupName = groups.Active() ? groups.FieldIndex(QStringLiteral("NAME")) : -1;
    for (int r = 1; groupId >= 0 && groupName >= 0 && r <= groups.RecordCount(); ++r) {
        const int row = groups.StorageRow(r);
        names.insert(groups.RowValue(row, groupId).ToInt64(), groups.RowValue(row, groupName).ToString());
    }
    std::optional<QHash<qint64, QList<qint32>>> members;
    try {
        members = TUserEditor::StoredMemberships(m_host);
    } catch (const Exception& e) {
        qCWarning(lcHost).noquote() << "user groups of the users not read:" << e.Message();
    }
    for (int r = 0; r < users.RecordCount(); ++r) {
        const int row = users.StorageRow(r + 1);
        QList<qint32> ids;
        if (members)
            ids = members->value(users.RowValue(row, idField).ToInt64());
        else if (const Variant first = users.RowValue(row, column); !first.IsEmpty())
            ids = {qint32(first.ToInt64())};
        QStringList shown;
        for (qint32 id : ids)
            shown << names.value(id, QString::number(id));
        m_users->setItem(r, column, new QTableWidgetItem(shown.join(QStringLiteral(", "))));
    }
    m_users->resizeColumnsToContents();
}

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
        return true;
    }
    int recNo = RecNoOf(userId);
    // A user another workstation added is not in the list yet.
    if (recNo < 1 && m_host.FetchUsers()) recNo = RecNoOf(userId);
    if (recNo < 1) return false;
    if (QTableWidgetItem* item = m_users->item(recNo - 1, 0)) m_users->setCurrentItem(item);
    OpenRow(false, recNo - 1);
    return true;
}

int TUsersView::RecNoOf(qint64 userId) const {
    const TMemTable& table = m_host.Users().Table;
    const int id = table.Active() ? table.FieldIndex(QStringLiteral("ID")) : -1;
    for (int r = 1; id >= 0 && r <= table.RecordCount(); ++r)
        if (table.RowValue(table.StorageRow(r), id).ToInt64() == userId) return r;
    return 0;
}
