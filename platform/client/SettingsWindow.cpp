/*
 * Ties each settings page's path, widget, dataset and tree item together in one list, which
 * lookup, display and saving all walk. AddPage fills that list and the tree; choosing a tree item,
 * by hand or through ShowPage, ends in ItemSelected, which picks the widget in the stack. Save
 * goes through the datasets in the order their pages were added. Hiding the window tells the
 * plug-ins and returns it to the empty page with nothing selected.
 */
#include "SettingsWindow.h"

#include "ClientHost.h"
#include "core/ClientMemTable.h"
#include "core/Exceptions.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int PathRole = Qt::UserRole + 1;
}

TSettingsWindow::TSettingsWindow(TClientHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), m_host(host), m_navigation(new QTreeWidget(this)),
      m_stack(new QStackedWidget(this)), m_empty(new QLabel(this)) {
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(tr("Seaded"));
    resize(1000, 640);
    m_navigation->setObjectName(QStringLiteral("tvNavigation"));
    m_navigation->setHeaderHidden(true);
    m_navigation->setMinimumWidth(180);
    // Added first, so the stack starts on it: a QStackedWidget makes its first widget current, and
    // later pages do not displace it.
    m_stack->addWidget(m_empty);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_navigation);
    splitter->addWidget(m_stack);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 800});

    auto* buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(tr("Salvesta"), QDialogButtonBox::ApplyRole);
    m_save->setObjectName(QStringLiteral("btnSave"));
    QPushButton* close = buttons->addButton(tr("Sulge"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(m_save, &QPushButton::clicked, this, [this] { Save(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(buttons);

    connect(m_navigation, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ItemSelected(item); });
}

// The pages are the window's children now; the plug-ins are gone before it (see TMainWindow).
TSettingsWindow::~TSettingsWindow() = default;

// The hash gives null for an unknown group, so the first page of a group makes its top-level item
// and later ones share it.
QTreeWidgetItem* TSettingsWindow::GroupItem(const QString& group) {
    if (QTreeWidgetItem* item = m_groups.value(group)) return item;
    auto* item = new QTreeWidgetItem(m_navigation, {group});
    item->setData(0, PathRole, group);
    m_groups.insert(group, item);
    return item;
}

// With a caption the page gets a child item: "Soyal" and "Võrk" give the path "Soyal/Võrk". With
// an empty caption it sits on the group's own item, under the path "Soyal". The page and the
// dataset may each be null.
void TSettingsWindow::AddPage(const QString& group, const QString& caption, QWidget* page,
                              TClientMemTable* dataset) {
    QTreeWidgetItem* groupItem = GroupItem(group);
    QTreeWidgetItem* item = groupItem;
    QString path = group;
    if (!caption.isEmpty()) {
        path = group + QLatin1Char('/') + caption;
        item = new QTreeWidgetItem(groupItem, {caption});
        item->setData(0, PathRole, path);
        groupItem->setExpanded(true);
    }
    if (page) m_stack->addWidget(page);
    m_pages.append({path, page, dataset, item});
}

QStringList TSettingsWindow::PagePaths() const {
    QStringList paths;
    for (const TPage& page : m_pages)
        paths << page.Path;
    return paths;
}

QWidget* TSettingsWindow::Page(const QString& path) const {
    for (const TPage& page : m_pages)
        if (page.Path == path) return page.Widget;
    return nullptr;
}

// Can name a group that has no page of its own, which PagePaths leaves out and ShowPage answers
// with false.
QString TSettingsWindow::CurrentPath() const {
    QTreeWidgetItem* item = m_navigation->currentItem();
    return item ? item->data(0, PathRole).toString() : QString();
}

bool TSettingsWindow::ShowPage(const QString& path) {
    for (const TPage& page : m_pages) {
        if (page.Path != path) continue;
        show();
        raise();
        m_navigation->setCurrentItem(page.Item);
        // Called directly as well, because the tree sends no currentItemChanged when the item is
        // already current.
        ItemSelected(page.Item);
        return true;
    }
    return false;
}

// A null item, a group without a page or a page widget already destroyed leaves the empty page
// showing.
void TSettingsWindow::ItemSelected(QTreeWidgetItem* item) {
    QWidget* shown = m_empty;
    if (item)
        for (const TPage& page : m_pages)
            if (page.Item == item && page.Widget) shown = page.Widget;
    m_stack->setCurrentWidget(shown);
}

// Stops at the first refused dataset and selects its page; datasets applied before it stay
// applied, and those after it are not tried.
bool TSettingsWindow::Save() {
    for (const TPage& page : m_pages) {
        if (!page.Dataset || !page.Dataset->Active()) continue;
        try {
            page.Dataset->ApplyUpdates();
        } catch (const Exception& e) {
            if (page.Item) m_navigation->setCurrentItem(page.Item);
            m_host.ShowException(e);
            return false;
        }
    }
    return true;
}

void TSettingsWindow::keyPressEvent(QKeyEvent* event) {
    // As a dialog does: Escape that no page took (an open cell editor keeps its own) closes it.
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TSettingsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return; // minimised, not closed
    // Closed pages hold nothing: the plug-ins build them again when they are shown.
    m_host.NotifyPlugins(QStringLiteral("SysSettingsClose"));
    m_stack->setCurrentWidget(m_empty);
    // The change signal brings ItemSelected a null item, which keeps the empty page, and the next
    // click on any item counts as a change.
    m_navigation->setCurrentItem(nullptr);
}
