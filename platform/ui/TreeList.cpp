#include "TreeList.h"

#include "Registry.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidgetItemIterator>
#include <algorithm>

// ---------------------------------------------------------------------------------------------
// TLinkedTreeNode

TLinkedTreeNode::TLinkedTreeNode(TCustomSysObject* object) : QTreeWidgetItem(UserType), m_object(object) {}

TLinkedTreeNode::~TLinkedTreeNode() {
    if (UnlinkProc) UnlinkProc(this);
    // The tree that queued the row, not treeWidget(): inside clear() the row is already detached
    // from its view when it is destroyed.
    if (m_pendingTree) m_pendingTree->Forget(this);
}

TVeskoraTreeList* TLinkedTreeNode::Tree() const {
    return qobject_cast<TVeskoraTreeList*>(treeWidget());
}

void TLinkedTreeNode::Refresh() {
    if (m_refreshPending) return; // queued already: the bracket's end rewrites it once
    TVeskoraTreeList* tree = Tree();
    if (tree && tree->m_updateCount > 0) {
        if (!m_refreshPending) tree->QueueRefresh(this);
        return;
    }
    if (RefreshProc) RefreshProc(this);
}

// ---------------------------------------------------------------------------------------------
// TImageComboItems

QString TImageComboItems::TextOf(int value) const {
    for (const TItem& item : Items)
        if (item.Value == value) return item.Text;
    return {};
}

// ---------------------------------------------------------------------------------------------
// The delegate: status column presentation and row styles, computed at paint time.

class TTreeListDelegate : public QStyledItemDelegate {
public:
    explicit TTreeListDelegate(TVeskoraTreeList* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QTreeWidgetItem* item = m_tree->ItemOf(index);
        if (item && index.column() == m_tree->StatusColumn() &&
            m_tree->StatusPresentation(item).kind == TStatusPresentation::Kind::ProgressBar) {
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            const QString text = opt.text;
            opt.text.clear();
            opt.icon = QIcon();
            const QWidget* widget = opt.widget;
            QStyle* style = widget ? widget->style() : QApplication::style();
            // Background and selection of the cell, then the bar inside it.
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            QStyleOptionProgressBar bar;
            bar.state = opt.state | QStyle::State_Horizontal;
            bar.direction = opt.direction;
            bar.palette = opt.palette;
            bar.fontMetrics = opt.fontMetrics;
            bar.rect = opt.rect.adjusted(1, 1, -1, -1);
            bar.minimum = 0;
            bar.maximum = 100;
            bar.progress = std::clamp(index.data(Qt::DisplayRole).toInt(), 0, 100);
            bar.text = text;
            bar.textVisible = true;
            bar.textAlignment = Qt::AlignCenter;
            style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!m_tree->ShowFocusRect()) option->state &= ~QStyle::State_HasFocus;
        QTreeWidgetItem* item = m_tree->ItemOf(index);
        if (!item) return;
        const QColor colour = m_tree->ContentColor(item);
        if (colour.isValid()) option->palette.setColor(QPalette::Text, colour);
        if (index.column() == m_tree->StatusColumn()) {
            option->text = m_tree->DisplayText(item, index.column());
            if (!option->text.isEmpty()) option->features |= QStyleOptionViewItem::HasDisplay;
        }
    }

private:
    TVeskoraTreeList* m_tree;
};

// ---------------------------------------------------------------------------------------------
// TVeskoraTreeList

TVeskoraTreeList::TVeskoraTreeList(QWidget* parent) : QTreeWidget(parent) {
    setItemDelegate(new TTreeListDelegate(this));
    // Rows added inside a bracket are not sorted one by one: sorting is off until it closes.
    connect(model(), &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        if (m_updateCount > 0 && isSortingEnabled()) {
            m_sortingWasEnabled = true;
            setSortingEnabled(false);
        }
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_searching) m_searchText.clear();
    });
}

TVeskoraTreeList::~TVeskoraTreeList() {
    // Queued rows forget this tree; then the rows go while the tree is still whole.
    for (TLinkedTreeNode* node : m_pending)
        if (node) {
            node->m_refreshPending = false;
            node->m_pendingTree = nullptr;
        }
    m_pending.clear();
    m_updateCount = 0;
    clear();
}

void TVeskoraTreeList::QueueRefresh(TLinkedTreeNode* node) {
    node->m_refreshPending = true;
    node->m_pendingTree = this;
    node->m_pendingIndex = m_pending.size();
    m_pending.push_back(node);
}

void TVeskoraTreeList::Forget(TLinkedTreeNode* node) {
    if (node->m_pendingTree == this && node->m_pendingIndex < m_pending.size() &&
        m_pending[node->m_pendingIndex] == node)
        m_pending[node->m_pendingIndex] = nullptr;
    node->m_refreshPending = false;
    node->m_pendingTree = nullptr;
}

void TVeskoraTreeList::BeginUpdate() {
    if (m_updateCount++ == 0 && !m_flushing) setUpdatesEnabled(false);
}

void TVeskoraTreeList::EndUpdate() {
    if (m_updateCount == 0) return;
    if (--m_updateCount > 0 || m_flushing) return; // a bracket opened by a refresh procedure
    const bool sortTextChanged = FlushPending();
    // One sort for the whole bracket: sorting was switched off when its first rows came, and
    // rewritten sort texts are sorted here, since the rows were rewritten without signals.
    if (m_sortingWasEnabled)
        setSortingEnabled(true);
    else if (sortTextChanged && isSortingEnabled())
        sortItems(header()->sortIndicatorSection(), header()->sortIndicatorOrder());
    m_sortingWasEnabled = false;
    setUpdatesEnabled(true);
    viewport()->update();
}

bool TVeskoraTreeList::FlushPending() {
    m_flushing = true;
    const int sortColumn = isSortingEnabled() ? header()->sortIndicatorSection() : -1;
    bool sortTextChanged = false;
    // The view hears of the rewritten rows as one repaint when the bracket closes, not row by
    // row: per-row change signals cost more than the refreshes themselves.
    const bool blocked = model()->blockSignals(true);
    // By index: a refresh procedure may queue more rows (inside a bracket of its own) or delete
    // rows, which clears their slots.
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        TLinkedTreeNode* node = m_pending[i];
        if (!node) continue;
        m_pending[i] = nullptr;
        node->m_refreshPending = false;
        node->m_pendingTree = nullptr;
        if (!node->RefreshProc) continue;
        if (sortColumn < 0 || sortTextChanged) {
            node->RefreshProc(node);
            continue;
        }
        const QString before = node->text(sortColumn);
        node->RefreshProc(node);
        sortTextChanged = node->text(sortColumn) != before;
    }
    model()->blockSignals(blocked);
    m_pending.clear();
    m_flushing = false;
    return sortTextChanged;
}

void TVeskoraTreeList::ClearRows() {
    BeginUpdate();
    clear();
    EndUpdate();
}

// ---- filter ----

namespace {
void FilterRow(QTreeWidgetItem* item, bool parentHidden,
               const std::function<bool(QTreeWidgetItem*)>& filter) {
    const bool hidden = parentHidden || (filter && !filter(item));
    item->setHidden(hidden);
    for (int i = 0; i < item->childCount(); ++i)
        FilterRow(item->child(i), hidden, filter);
}

// Hidden itself or under a hidden row.
bool Concealed(const QTreeWidgetItem* item) {
    for (; item; item = item->parent())
        if (item->isHidden()) return true;
    return false;
}
} // namespace

void TVeskoraTreeList::SetFilter(std::function<bool(QTreeWidgetItem*)> filter) {
    m_filter = std::move(filter);
    ApplyFilter();
}

void TVeskoraTreeList::ApplyFilter() {
    BeginUpdate();
    for (int i = 0; i < topLevelItemCount(); ++i)
        FilterRow(topLevelItem(i), false, m_filter);
    EndUpdate();
}

// ---- incremental search ----

QTreeWidgetItem* TVeskoraTreeList::IncSearch(const QString& text) {
    m_searchText = text;
    return Search(text, false);
}

QTreeWidgetItem* TVeskoraTreeList::Search(const QString& text, bool includeCurrent) {
    if (text.isEmpty()) return nullptr;
    std::vector<QTreeWidgetItem*> rows;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        rows.push_back(*it);
    if (rows.empty()) return nullptr;
    const std::size_t n = rows.size();
    std::size_t start = 0;
    if (QTreeWidgetItem* current = currentItem()) {
        const auto pos = std::find(rows.begin(), rows.end(), current);
        if (pos != rows.end()) start = std::size_t(pos - rows.begin()) + (includeCurrent ? 0 : 1);
    }
    QTreeWidgetItem* found = nullptr;
    for (std::size_t k = 0; k < n && !found; ++k) {
        QTreeWidgetItem* row = rows[(start + k) % n];
        if (Concealed(row)) continue;
        if (DisplayText(row, m_searchColumn).contains(text, Qt::CaseInsensitive)) found = row;
    }
    if (!found) return nullptr;
    for (QTreeWidgetItem* p = found->parent(); p; p = p->parent())
        p->setExpanded(true);
    m_searching = true;
    setCurrentItem(found);
    m_searching = false;
    scrollToItem(found);
    if (OnFoundSearchNode) OnFoundSearchNode(found);
    return found;
}

void TVeskoraTreeList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape && !m_searchText.isEmpty()) {
        m_searchText.clear();
        event->accept();
        return;
    }
    if (key == Qt::Key_Backspace && !m_searchText.isEmpty()) {
        m_searchText.chop(1);
        if (!m_searchText.isEmpty()) Search(m_searchText, true);
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const QString text = event->text();
    const bool printable =
        !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    // A space starts no search (it keeps its item view meaning), but can continue one.
    if (mods == Qt::NoModifier && printable && !(text.trimmed().isEmpty() && m_searchText.isEmpty())) {
        m_searchText += text;
        Search(m_searchText, true);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// ---- status column, styles, hints ----

TStatusPresentation TVeskoraTreeList::StatusPresentation(QTreeWidgetItem* item) const {
    if (!item || !OnGetStatusProperties) return {};
    return OnGetStatusProperties(item);
}

QString TVeskoraTreeList::DisplayText(QTreeWidgetItem* item, int column) const {
    if (!item || column < 0) return {};
    if (column == m_statusColumn) {
        const QVariant value = item->data(column, Qt::DisplayRole);
        const TStatusPresentation p = StatusPresentation(item);
        switch (p.kind) {
        case TStatusPresentation::Kind::ImageCombo:
            if (!value.isValid() || value.isNull()) return {};
            return p.combo ? p.combo->TextOf(value.toInt()) : QString();
        case TStatusPresentation::Kind::ProgressBar:
            if (!value.isValid() || value.isNull()) return {};
            //: Progress in per cent; %1 is the number
            return tr("%1 %").arg(std::clamp(value.toInt(), 0, 100));
        case TStatusPresentation::Kind::Plain:
            break;
        }
    }
    return item->text(column);
}

QColor TVeskoraTreeList::ContentColor(QTreeWidgetItem* item) const {
    if (!item || !OnGetContentStyle) return {};
    return OnGetContentStyle(item);
}

QString TVeskoraTreeList::CellHint(QTreeWidgetItem* item, int column) const {
    if (!item || column < 0 || !OnGetCellHint) return {};
    return OnGetCellHint(item, column);
}

bool TVeskoraTreeList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && OnGetCellHint) {
        auto* help = static_cast<QHelpEvent*>(event);
        QTreeWidgetItem* item = itemAt(help->pos());
        const int column = columnAt(help->pos().x());
        const QString hint = CellHint(item, column);
        if (hint.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), hint, viewport(), visualRect(indexFromItem(item, column)));
        }
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

// ---- hit test, expand / collapse ----

TVeskoraTreeList::HitZone TVeskoraTreeList::HitTest(const QPoint& viewportPos) const {
    if (!viewport()->rect().contains(viewportPos)) return HitZone::Other; // header, scroll bars, frame
    return itemAt(viewportPos) ? HitZone::Row : HitZone::None;
}

namespace {
void SetExpandedBelow(QTreeWidgetItem* item, bool expanded) {
    item->setExpanded(expanded);
    for (int i = 0; i < item->childCount(); ++i)
        SetExpandedBelow(item->child(i), expanded);
}
} // namespace

void TVeskoraTreeList::ExpandAll(QTreeWidgetItem* from) {
    if (!from) {
        expandAll();
        return;
    }
    SetExpandedBelow(from, true);
}

void TVeskoraTreeList::CollapseAll(QTreeWidgetItem* from) {
    if (!from) {
        collapseAll();
        return;
    }
    SetExpandedBelow(from, false);
}

// ---- layout ----

namespace {
// Back to the key the caller had open (the layout key is opened relative to it).
void ReopenKey(TRegistry& registry, const QString& previous) {
    if (previous.isEmpty())
        registry.CloseKey();
    else
        registry.OpenKey(QLatin1Char('\\') + previous, false);
}
} // namespace

void TVeskoraTreeList::StoreLayout(TRegistry& registry, const QString& key, const QString& name) const {
    const QString previous = registry.CurrentPath();
    if (registry.OpenKey(key, true)) registry.WriteBinaryData(name, header()->saveState());
    registry.Sync();
    ReopenKey(registry, previous);
}

bool TVeskoraTreeList::RestoreLayout(TRegistry& registry, const QString& key, const QString& name) {
    const QString previous = registry.CurrentPath();
    QByteArray state;
    bool found = false;
    if (registry.OpenKey(key, false) && registry.ValueExists(name)) {
        state = registry.ReadBinaryData(name);
        found = true;
    }
    ReopenKey(registry, previous);
    return found && !state.isEmpty() && header()->restoreState(state);
}
