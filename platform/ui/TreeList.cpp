/*
 * Shows TLinkedTreeNode rows in a tree view; the rows are the data, and the model wraps pointers
 * to them in indexes. A changed cell is announced at once or, between BeginUpdate and EndUpdate,
 * marked, and the closing call settles refreshes, sorting, signals and column widths together.
 * While m_quiet is above zero cells change silently, and while m_bulk is set rows join silently
 * until one model reset. Indexes come from a row's stored parent and position, so changing a child
 * list means renumbering it. Rows keep their expanded and hidden states too, for a reset makes the
 * view forget them.
 */
#include "TreeList.h"

#include "core/Exceptions.h"

#include "core/Registry.h"
#include "core/SysObject.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <utility>

bool TreeListLess(const QVariant& a, const QVariant& b);

// ---------------------------------------------------------------------------------------------
// The model: the rows themselves, indexes point at them.

class TTreeListModel : public QAbstractItemModel {
public:
    // The begin and end calls are made public below because the rows and the tree change the child
    // lists themselves and have to bracket those changes for the view.
    explicit TTreeListModel(TVeskoraTreeList* tree) : QAbstractItemModel(tree), m_tree(tree) {}

    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginMoveRows;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::changePersistentIndexList;
    using QAbstractItemModel::createIndex;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endMoveRows;
    using QAbstractItemModel::endRemoveRows;
    using QAbstractItemModel::endResetModel;
    using QAbstractItemModel::persistentIndexList;

    // A valid index carries the row itself, so a plain index must not be used once its row is
    // deleted.
    static TLinkedTreeNode* NodeOf(const QModelIndex& index) {
        return static_cast<TLinkedTreeNode*>(index.internalPointer());
    }
    // An invalid parent stands for the hidden root, whose children are the top-level rows. The
    // root itself never gets an index.
    TLinkedTreeNode* ParentNode(const QModelIndex& parent) const {
        return parent.isValid() ? NodeOf(parent) : m_tree->m_root;
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        const TLinkedTreeNode* p = ParentNode(parent);
        if (row < 0 || row >= p->childCount() || column < 0 || column >= m_tree->m_columnCount) return {};
        return createIndex(row, column, p->m_children[std::size_t(row)]);
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid()) return {};
        TLinkedTreeNode* p = NodeOf(child)->m_parent;
        // A top-level row has the root as parent and answers with an invalid index. Other parents
        // are given in column 0, because rowCount lets only that column have children.
        if (!p || p == m_tree->m_root) return {};
        return createIndex(p->m_position, 0, p);
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.column() > 0) return 0;
        return ParentNode(parent)->childCount();
    }
    int columnCount(const QModelIndex& = {}) const override { return m_tree->m_columnCount; }
    bool hasChildren(const QModelIndex& parent = {}) const override {
        if (rowCount(parent) > 0) return true;
        // The callback lets a row without rows claim to have some, so that the view offers to
        // expand it before they exist.
        return parent.isValid() && parent.column() == 0 && m_tree->OnHasChildren &&
               m_tree->OnHasChildren(NodeOf(parent));
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        TLinkedTreeNode* node = NodeOf(index);
        const int column = index.column();
        switch (role) {
        case Qt::DisplayRole:
            // The status column shows a text worked out from the row's presentation when asked;
            // the other columns show the stored cell.
            if (column == m_tree->m_statusColumn) return m_tree->DisplayText(node, column);
            return node->data(column, role);
        case Qt::DecorationRole:
            if (column == m_tree->m_statusColumn) {
                // A computed status icon wins over a stored one; without it the cell's own
                // decoration is used.
                const QIcon icon = m_tree->DisplayIcon(node, column);
                if (!icon.isNull()) return icon;
            }
            return node->data(column, role);
        case Qt::ToolTipRole:
            return m_tree->CellHint(node, column);
        case Qt::CheckStateRole:
            if (column == m_tree->m_checkColumn && node->m_checkable) return int(node->checkState());
            return {};
        case Qt::EditRole:
            // An editor starts with the stored value, even in the status column, where the text
            // shown may be a computed one.
            return node->data(column, Qt::DisplayRole);
        default:
            return node->data(column, role);
        }
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        // Texts are settled by EditedCell, which asks the callbacks. What remains below is a click
        // on a check box, and only in the check column.
        if (index.isValid() && role == Qt::EditRole)
            return m_tree->EditedCell(NodeOf(index), index.column(), value);
        if (!index.isValid() || role != Qt::CheckStateRole || index.column() != m_tree->m_checkColumn)
            return false;
        TLinkedTreeNode* node = NodeOf(index);
        if (!node->m_checkable || !m_tree->CanEdit(node, index.column())) return false;
        m_tree->UserChecked(node, Qt::CheckState(value.toInt()));
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        TLinkedTreeNode* node = NodeOf(index);
        // The check column takes clicks but no text editor. Other columns get an editor only when
        // OnCanEdit is set and agrees.
        if (index.column() == m_tree->m_checkColumn) {
            if (node->m_checkable && m_tree->CanEdit(node, index.column())) f |= Qt::ItemIsUserCheckable;
        } else if (m_tree->OnCanEdit && m_tree->CanEdit(node, index.column())) {
            f |= Qt::ItemIsEditable;
        }
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal) return {};
        if (role == Qt::ToolTipRole && !m_tree->m_filterCaption.isEmpty()) return m_tree->m_filterCaption;
        if (role != Qt::DisplayRole) return {};
        return m_tree->HeaderText(section);
    }
    void sort(int column, Qt::SortOrder order) override {
        // A header without a sort section reports column -1, and the rows then stay in the order
        // they have.
        if (column < 0 || column >= m_tree->m_columnCount) return;
        if (m_tree->m_updateCount > 0) {
            m_tree->m_sortPending = true; // once, when the bracket closes
            return;
        }
        // The view asks before it counts as sorting (when sorting is switched on): the column
        // and order come from the call.
        m_tree->SortChildren(m_tree->m_root, column, order, true);
    }

private:
    TVeskoraTreeList* m_tree;
};

// ---------------------------------------------------------------------------------------------
// TLinkedTreeNode

// Procedures of a row that has no object link: the row owns them.
class TLinkedTreeNode::TProcLink final : public TRowLink {
public:
    void RefreshRow(TLinkedTreeNode* row) override {
        if (Refresh) Refresh(row);
    }
    void UnlinkRow(TLinkedTreeNode* row) override {
        if (Unlink) Unlink(row);
    }
    bool RefreshesRow(const TLinkedTreeNode*) const override { return bool(Refresh); }
    std::function<void(TLinkedTreeNode*)> Refresh;
    std::function<void(TLinkedTreeNode*)> Unlink;
};

TLinkedTreeNode::TLinkedTreeNode(TCustomSysObject* object) : m_object(object) {}

TLinkedTreeNode::~TLinkedTreeNode() {
    // The link is told first, while the row still has its cells, parent and tree. Next the refresh
    // queue and the list of marked rows drop their pointers to it, and takeChild brings it out of
    // the model. Children and cells go last, when nothing can ask for them through an index.
    if (m_link) m_link->UnlinkRow(this);
    DropLink();
    if (m_pendingTree) m_pendingTree->Forget(this);
    if (m_tree) m_tree->ForgetDirty(this);
    if (m_parent) m_parent->takeChild(m_position);
    // The children are out of the model with this row: they go without telling it.
    for (TLinkedTreeNode* child : m_children) {
        child->m_parent = nullptr;
        child->m_tree = nullptr;
        delete child;
    }
    delete[] m_cells;
}

void TLinkedTreeNode::DropLink() {
    // Only a TProcLink made by the row itself is deleted. A link set from outside belongs to
    // whoever set it and is merely forgotten.
    if (m_ownsLink) delete static_cast<TProcLink*>(m_link);
    m_link = nullptr;
    m_ownsLink = false;
}

void TLinkedTreeNode::SetLink(TRowLink* link) {
    // Setting the same link again keeps it. A different one replaces the old without calling
    // UnlinkRow on it, and procedures the row owned are deleted.
    if (link == m_link) return;
    DropLink();
    m_link = link;
}

TLinkedTreeNode::TProcLink* TLinkedTreeNode::OwnProcs() {
    // The first procedure set on a row replaces a link from outside by a TProcLink of its own. The
    // second finds m_ownsLink set and is stored in the same object, so both can be used together.
    if (!m_ownsLink) {
        DropLink();
        m_link = new TProcLink;
        m_ownsLink = true;
    }
    return static_cast<TProcLink*>(m_link);
}

void TLinkedTreeNode::SetRefreshProc(std::function<void(TLinkedTreeNode*)> proc) {
    OwnProcs()->Refresh = std::move(proc);
}

void TLinkedTreeNode::SetUnlinkProc(std::function<void(TLinkedTreeNode*)> proc) {
    OwnProcs()->Unlink = std::move(proc);
}

void TLinkedTreeNode::JoinTree(TVeskoraTreeList* tree) {
    if (m_tree == tree) return; // a row's rows are always in its tree
    // A row that leaves has nothing to announce there any more.
    if (m_tree) m_tree->ForgetDirty(this);
    // Null when the row was taken out. The whole branch has to follow, because Attached judges a
    // row by this field alone and signals are sent for attached rows.
    m_tree = tree;
    for (TLinkedTreeNode* child : m_children)
        child->JoinTree(tree);
}

TLinkedTreeNode* TLinkedTreeNode::child(int index) const {
    return index >= 0 && index < childCount() ? m_children[std::size_t(index)] : nullptr;
}

int TLinkedTreeNode::indexOfChild(const TLinkedTreeNode* child) const {
    return child && child->m_parent == this ? child->m_position : -1;
}

void TLinkedTreeNode::Renumber(int from) {
    // Tells EmitDirtyRuns that positions noted by MarkDirty may be out of date. Rows before the
    // first changed place keep their numbers: after an insertion at 2 the rows from 2 on are
    // renumbered.
    if (m_tree) m_tree->m_shapeChanged = true;
    for (std::size_t i = std::size_t(std::max(from, 0)); i < m_children.size(); ++i)
        m_children[i]->m_position = int(i);
}

void TLinkedTreeNode::Refresh() {
    if (m_refreshPending) return; // queued already: the bracket's end rewrites it once
    TVeskoraTreeList* tree = Tree();
    // Inside a bracket the procedure is not run now. However often the row is refreshed there, it
    // is queued once and rewritten when the bracket closes.
    if (tree && tree->m_updateCount > 0) {
        tree->QueueRefresh(this);
        return;
    }
    if (!HasRefresh()) return;
    // A row outside the tree is just rewritten; there is no view to tell and no order to keep.
    if (!tree || !tree->Attached(this)) {
        m_link->RefreshRow(this);
        return;
    }
    // The key is read before the rewrite, which may overwrite the sorted cell. With m_quiet raised
    // the cells written by the procedure send nothing, so a row with ten new cells makes one
    // signal for its whole width and at most one sort.
    const QVariant before = tree->SortKey(this);
    ++tree->m_quiet;
    m_link->RefreshRow(this);
    --tree->m_quiet;
    emit tree->m_model->dataChanged(tree->indexFromItem(this, 0),
                                    tree->indexFromItem(this, tree->m_columnCount - 1));
    if (tree->SortKeyChanged(this, before)) tree->SortNow();
}

void TLinkedTreeNode::RefreshStatus() {
    TVeskoraTreeList* tree = Tree();
    if (!tree) return;
    if (tree->m_updateCount > 0) {
        // A computed status has no old value to compare with, so the bracket only notes that one
        // changed. EndUpdate sorts for it if the status column is the sorted one.
        tree->m_statusDirty = true;
        tree->MarkDirty(this);
        return;
    }
    if (!tree->Attached(this)) return;
    const int column = tree->m_statusColumn;
    // Without a status column the status may still show in the row's colour or hints, so the whole
    // row is announced.
    if (column < 0) {
        emit tree->m_model->dataChanged(tree->indexFromItem(this, 0),
                                        tree->indexFromItem(this, tree->m_columnCount - 1));
        return;
    }
    const QModelIndex index = tree->indexFromItem(this, column);
    emit tree->m_model->dataChanged(index, index);
    if (tree->SortColumn() == column) tree->SortNow();
}

QString TLinkedTreeNode::text(int column) const {
    return data(column, Qt::DisplayRole).toString();
}

void TLinkedTreeNode::setText(int column, const QString& text) {
    setData(column, Qt::DisplayRole, text);
}

TLinkedTreeNode::TCell* TLinkedTreeNode::FindCell(int column, int role) const {
    // At most one cell exists per column and role, because setData looks here before it adds one.
    // The cells lie in the order in which they were first set.
    for (quint16 i = 0; i < m_cellCount; ++i)
        if (m_cells[i].Column == column && m_cells[i].Role == role) return &m_cells[i];
    return nullptr;
}

QVariant TLinkedTreeNode::data(int column, int role) const {
    if (column < 0) return {};
    // Display and edit role share one cell, here and in setData, so a text written under either is
    // read back under both.
    if (role == Qt::EditRole) role = Qt::DisplayRole;
    const TCell* cell = FindCell(column, role);
    return cell ? cell->Value : QVariant();
}

void TLinkedTreeNode::setData(int column, int role, const QVariant& value) {
    if (column < 0) return;
    // A check state is no cell. Setting it makes the row checkable and goes through setCheckState,
    // which also brings the rows above and below into line.
    if (role == Qt::CheckStateRole) {
        SetCheckable(true);
        setCheckState(Qt::CheckState(value.toInt()));
        return;
    }
    if (role == Qt::EditRole) role = Qt::DisplayRole;
    // An invalid value empties a cell that exists but does not create one, so clearing a column
    // that was never set takes no memory.
    if (TCell* cell = FindCell(column, role)) {
        cell->Value = value;
    } else if (value.isValid()) {
        // Rows take their cells once, when first refreshed: the array grows by one each time,
        // unless room was reserved.
        if (m_cellRoom == 0) ReserveCells(m_cellCount + 1);
        m_cells[m_cellCount] = {value, role, column};
        ++m_cellCount;
        --m_cellRoom;
    }
    if (m_tree) m_tree->CellChanged(this, column);
}

void TLinkedTreeNode::ReserveCells(int count) {
    // The room counts the free cells behind the used ones and is kept to 127. With 3 cells in use
    // a call for 10 allocates 10, moves the 3 and leaves a room of 7. A call for no more than
    // there already is returns early, so the array does not shrink here.
    constexpr int MostRoom = (1 << 7) - 1;
    count = std::min(count, m_cellCount + MostRoom);
    if (count <= m_cellCount + m_cellRoom) return;
    auto* cells = new TCell[std::size_t(count)];
    std::move(m_cells, m_cells + m_cellCount, cells);
    delete[] m_cells;
    m_cells = cells;
    m_cellRoom = quint8(count - m_cellCount);
}

void TLinkedTreeNode::insertChild(int index, TLinkedTreeNode* child) {
    if (!child || child == this) return;
    // A row has one parent, so it leaves the old one first. The index is clamped after that,
    // because under the same parent there is now one row less: moving the first of three rows to
    // index 3 ends at 2.
    if (child->m_parent) child->m_parent->takeChild(child->m_position);
    index = std::clamp(index, 0, childCount());
    TVeskoraTreeList* tree = Tree();
    if (tree) tree->Inserting(this, index, child);
    // Only a row added at the end is placed by the sort; an index before the end is taken as the
    // caller's wish.
    if (tree && tree->SortColumn() >= 0 && index == childCount() && tree->m_updateCount == 0) {
        // Outside a bracket a row takes its sorted place at once.
        const Qt::SortOrder order = tree->header()->sortIndicatorOrder();
        const QVariant key = tree->SortKey(child);
        // The rows already there must be in order for this binary search. The new row goes behind
        // equal keys: 20 added to 10, 20, 20, 30 gets index 3.
        const auto at = std::upper_bound(
            m_children.begin(), m_children.end(), key, [&](const QVariant& k, TLinkedTreeNode* n) {
                return order == Qt::AscendingOrder ? TreeListLess(k, tree->SortKey(n))
                                                   : TreeListLess(tree->SortKey(n), k);
            });
        index = int(at - m_children.begin());
    }
    // Nothing is announced for a branch outside the tree, nor in bulk mode, where the closing
    // reset shows the view all rows at once.
    const bool announce = tree && tree->Attached(this) && !tree->m_bulk;
    if (announce) tree->m_model->beginInsertRows(tree->indexFromItem(this), index, index);
    // List, parent, tree and positions have to be complete before endInsertRows, since the view
    // may ask for the new row's index right then.
    m_children.insert(m_children.begin() + index, child);
    child->m_parent = this;
    child->JoinTree(m_tree);
    Renumber(index);
    if (announce) tree->m_model->endInsertRows();
    if (tree) tree->Inserted(child);
}

TLinkedTreeNode* TLinkedTreeNode::takeChild(int index) {
    TLinkedTreeNode* child = this->child(index);
    if (!child) return nullptr;
    TVeskoraTreeList* tree = Tree();
    const bool announce = tree && tree->Attached(this) && !tree->m_bulk;
    if (announce) {
        // The view forgets the state together with the index, so it is saved in the row for the
        // case that it is inserted again.
        child->m_expanded = child->isExpanded();
        tree->m_model->beginRemoveRows(tree->indexFromItem(this), index, index);
    }
    m_children.erase(m_children.begin() + index);
    child->m_parent = nullptr;
    child->JoinTree(nullptr);
    Renumber(index);
    if (announce) tree->m_model->endRemoveRows();
    // The row comes back without parent and tree, and the caller owns it from here.
    return child;
}

bool TLinkedTreeNode::isExpanded() const {
    TVeskoraTreeList* tree = Tree();
    // While the view knows the row, its answer counts. In bulk mode, or without a parent, there is
    // no usable index and the stored field answers.
    if (tree && !tree->m_bulk && m_parent) return tree->QTreeView::isExpanded(tree->indexFromItem(this));
    return m_expanded;
}

void TLinkedTreeNode::setExpanded(bool expanded) {
    m_expanded = expanded;
    TVeskoraTreeList* tree = Tree();
    if (!tree || !m_parent) return;
    // Otherwise ApplyRowStates could open the row again from the set remembered at the last clear.
    if (!expanded)
        if (const auto key = tree->KeyOf(this)) tree->m_rememberedExpanded.remove(*key);
    if (!tree->m_bulk) tree->QTreeView::setExpanded(tree->indexFromItem(this), expanded);
}

void TLinkedTreeNode::setHidden(bool hidden) {
    // In bulk mode or outside a tree only the field is set; ApplyRowStates gives it to the view
    // when the rows get there.
    m_hidden = hidden;
    TVeskoraTreeList* tree = Tree();
    if (tree && m_parent && !tree->m_bulk) tree->ApplyHidden(this);
}

bool TLinkedTreeNode::HasCheckableChildren() const {
    return std::any_of(m_children.begin(), m_children.end(),
                       [](const TLinkedTreeNode* c) { return c->m_checkable; });
}

void TLinkedTreeNode::SetCheckable(bool checkable) {
    m_checkable = checkable;
}

namespace {
// The state a parent shows for its checkable children.
Qt::CheckState CommonState(const std::vector<TLinkedTreeNode*>& children, Qt::CheckState own) {
    // Two checked children give Checked, while one checked and one unchecked, or a single partly
    // checked one, give PartiallyChecked. Children without a check box do not count, and if none
    // counts the parent keeps its own state.
    bool any = false, checked = false, unchecked = false;
    for (const TLinkedTreeNode* c : children) {
        if (!c->IsCheckable()) continue;
        any = true;
        const Qt::CheckState s = c->checkState();
        if (s == Qt::PartiallyChecked) return Qt::PartiallyChecked;
        (s == Qt::Checked ? checked : unchecked) = true;
    }
    if (!any) return own;
    if (checked && unchecked) return Qt::PartiallyChecked;
    return checked ? Qt::Checked : Qt::Unchecked;
}

} // namespace

void TLinkedTreeNode::setCheckState(Qt::CheckState state) {
    TVeskoraTreeList* tree = Tree();
    const int column = tree ? tree->m_checkColumn : -1;
    auto changed = [&](TLinkedTreeNode* n) {
        if (tree && column >= 0) tree->CellChanged(n, column);
    };
    // With m_ownChecks set a row's state is its own affair and goes neither down nor up.
    const bool own = tree && tree->m_ownChecks;
    // A parent's own choice goes down to every checkable row under it.
    if (!own && state != Qt::PartiallyChecked && HasCheckableChildren()) {
        // The states are written straight into the fields: calling setCheckState on a child would
        // walk up to the parents again for each. A row without a check box ends the descent, so
        // checkable rows beneath it keep their states.
        std::function<void(TLinkedTreeNode*)> down = [&](TLinkedTreeNode* n) {
            for (TLinkedTreeNode* c : n->m_children) {
                if (!c->m_checkable) continue;
                if (c->checkState() != state) {
                    c->m_checkState = state;
                    changed(c);
                }
                down(c);
            }
        };
        down(this);
    }
    if (checkState() != state) {
        m_checkState = state;
        changed(this);
    }
    // Comes last, since the parents work out their state from the fields written above.
    if (!own) ShowChildrenStateFrom(parent());
}

void TLinkedTreeNode::ShowChildrenStateFrom(TLinkedTreeNode* parent) {
    // Every parent shows what its children hold.
    TVeskoraTreeList* tree = parent ? parent->Tree() : nullptr;
    if (tree && tree->m_ownChecks) return;
    for (TLinkedTreeNode* p = parent; p && p->m_checkable; p = p->parent()) {
        const Qt::CheckState common = CommonState(p->m_children, p->checkState());
        // A parent that already shows the right state ends the climb: the parents above it depend
        // on its state, which did not change.
        if (common == p->checkState()) break;
        p->m_checkState = common;
        if (tree && tree->m_checkColumn >= 0) tree->CellChanged(p, tree->m_checkColumn);
    }
}

// ---------------------------------------------------------------------------------------------
// TImageComboItems

QString TImageComboItems::TextOf(int value) const {
    // The first item with the value wins, and an unknown value gives an empty text.
    for (const TItem& item : Items)
        if (item.Value == value) return item.Text;
    return {};
}

QIcon TImageComboItems::IconOf(int value) const {
    // One icon per image for the life of the program: painting asks for it per cell.
    static QHash<QString, QIcon> icons;
    for (const TItem& item : Items) {
        if (item.Value != value) continue;
        if (item.Image.isEmpty()) return {};
        auto it = icons.find(item.Image);
        if (it == icons.end()) it = icons.insert(item.Image, QIcon(item.Image));
        return *it;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// The delegate: progress bars in the status column and row styles, computed at paint time.

class TTreeListDelegate : public QStyledItemDelegate {
public:
    explicit TTreeListDelegate(TVeskoraTreeList* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        TLinkedTreeNode* item = m_tree->itemFromIndex(index);
        if (item && index.column() == m_tree->StatusColumn()) {
            // Asked for the status column alone, so painting the other cells does not call the
            // status callback from here.
            const TStatusPresentation p = m_tree->StatusPresentation(item);
            if (p.kind == TStatusPresentation::Kind::ProgressBar) {
                PaintProgress(painter, option, index, p);
                return;
            }
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // PaintProgress calls this as well, so focus and row colours follow the same rules in
        // progress cells as in ordinary ones.
        if (!m_tree->ShowFocusRect()) option->state &= ~QStyle::State_HasFocus;
        if (TLinkedTreeNode* item = m_tree->itemFromIndex(index))
            option->palette = m_tree->RowPalette(item, option->palette);
    }

private:
    void PaintProgress(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                       const TStatusPresentation& p) const {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The text comes from the model, for example "42 %", and is drawn on the bar. The bar's
        // length uses the presentation's value or, without one, the stored cell.
        const QString text = opt.text;
        const QVariant value =
            p.value.isValid() ? p.value : m_tree->itemFromIndex(index)->data(index.column(), Qt::DisplayRole);
        PaintProgressCell(painter, opt, 100, value.toInt(), text);
    }

    TVeskoraTreeList* m_tree;
};

void PaintProgressCell(QPainter* painter, QStyleOptionViewItem cell, int maximum, int value,
                       const QString& text) {
    // Text and icon are removed so that the item drawing below leaves only background and
    // selection, with nothing showing behind the bar.
    cell.text.clear();
    cell.icon = QIcon();
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Background and selection of the cell, then the bar inside it.
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    QStyleOptionProgressBar bar;
    bar.state = cell.state | QStyle::State_Horizontal;
    bar.direction = cell.direction;
    bar.palette = cell.palette;
    bar.fontMetrics = cell.fontMetrics;
    bar.rect = cell.rect.adjusted(1, 1, -1, -1);
    bar.minimum = 0;
    bar.maximum = maximum;
    // Values outside the range fill or empty the bar: with a maximum of 100, 130 is drawn as 100
    // and -5 as 0.
    bar.progress = std::clamp(value, 0, maximum);
    bar.text = text;
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

// ---------------------------------------------------------------------------------------------
// Sorting: numbers by value, texts by their characters.

bool TreeListLess(const QVariant& a, const QVariant& b) {
    auto numeric = [](const QVariant& v) {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Bool:
            return true;
        default:
            return false;
        }
    };
    // Names, by far the most common keys, are compared where they lie: a sort of tens of
    // thousands of rows would otherwise copy two strings per comparison.
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return *static_cast<const QString*>(a.constData()) < *static_cast<const QString*>(b.constData());
    // Values count as numbers only if both are. The integers 9 and 10 sort in that order, but when
    // one of the two is a text they are compared as texts, and "10" comes before "9". An absent
    // value reads as an empty text.
    if (numeric(a) && numeric(b)) return a.toDouble() < b.toDouble();
    return a.toString() < b.toString();
}

// ---------------------------------------------------------------------------------------------
// TVeskoraTreeList

TVeskoraTreeList::TVeskoraTreeList(QWidget* parent)
    : QTreeView(parent), m_model(new TTreeListModel(this)), m_root(new TLinkedTreeNode()) {
    m_root->m_isRoot = true;
    // Set by hand, because the root joins no parent. Top-level rows take their tree from it in
    // insertChild, and Attached holds for the root too, so changes right under it are announced.
    m_root->m_tree = this;
    setModel(m_model);
    // The header hears of changed cells only to resize sections sized to their content. The tree
    // fits its columns itself, and each of a storm's tens of thousands of changes would cost a
    // walk of the header's sections.
    disconnect(m_model, SIGNAL(dataChanged(QModelIndex, QModelIndex, QList<int>)), header(),
               SLOT(dataChanged(QModelIndex, QModelIndex, QList<int>)));
    setItemDelegate(new TTreeListDelegate(this));
    // The dataChanged override relies on this: with equal heights a changed cell cannot move other
    // rows, and a repaint is enough.
    setUniformRowHeights(true);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // Moving the current row by hand ends a search begun by typing. Search sets m_searching
        // while it moves the row itself, or the typed text would be lost after its first hit.
        if (!m_searching) m_searchText.clear();
        emit currentItemChanged(itemFromIndex(current));
    });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        emit itemDoubleClicked(itemFromIndex(index), index.column());
    });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        // The field follows what the user opens in the view, as ApplyRowStates and the column fit
        // read the field and not the view.
        if (TLinkedTreeNode* node = itemFromIndex(index)) node->m_expanded = true;
        if (m_updateCount == 0) QueueFit();
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        TLinkedTreeNode* node = itemFromIndex(index);
        if (!node) return;
        node->m_expanded = false;
        if (const auto key = KeyOf(node)) m_rememberedExpanded.remove(*key);
    });
    // A width the user drags is kept; until then the columns follow their content.
    header()->viewport()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionResized, this, [this](int column) {
        // Sections are also resized by fits and by code. Only a resize with the mouse down on the
        // header, and outside a fit, marks the column as sized by the user.
        if (!m_fitting && m_headerPressed) m_userSized.insert(column);
    });
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = CreateHeaderMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(header()->viewport()->mapToGlobal(pos));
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
    DropDirty();
    m_updateCount = 0;
    m_model->beginResetModel();
    for (TLinkedTreeNode* child : m_root->m_children) {
        // Parent and tree are cut before the delete, so the row's destructor does not call
        // takeChild on the list being walked here.
        child->m_parent = nullptr;
        child->m_tree = nullptr;
        delete child;
    }
    m_root->m_children.clear();
    m_model->endResetModel();
    // The root goes last and while the tree still works, because its destructor calls ForgetDirty
    // on this tree.
    delete m_root;
}

bool TVeskoraTreeList::eventFilter(QObject* watched, QEvent* event) {
    // The header's mouse button is only noted here; the event goes on to the base, so dragging and
    // clicking work as usual.
    if (watched == header()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) m_headerPressed = true;
        if (event->type() == QEvent::MouseButtonRelease) m_headerPressed = false;
    }
    return QTreeView::eventFilter(watched, event);
}

// ---- columns and rows ----

void TVeskoraTreeList::setColumnCount(int count) {
    if (count == m_columnCount || count < 1) return;
    // A reset makes the view drop expanded and hidden rows, so ApplyRowStates gives both back from
    // the fields afterwards.
    m_model->beginResetModel();
    m_columnCount = count;
    m_model->endResetModel();
    ApplyRowStates(m_root, true);
}

void TVeskoraTreeList::setHeaderLabels(const QStringList& labels) {
    // More labels than columns add columns; fewer leave the count alone, and the remaining
    // captions are empty.
    if (labels.size() > m_columnCount) setColumnCount(int(labels.size()));
    m_headerLabels = labels;
    emit m_model->headerDataChanged(Qt::Horizontal, 0, m_columnCount - 1);
}

QString TVeskoraTreeList::HeaderText(int column) const {
    return column >= 0 && column < m_headerLabels.size() ? m_headerLabels.at(column) : QString();
}

int TVeskoraTreeList::topLevelItemCount() const {
    return m_root->childCount();
}
TLinkedTreeNode* TVeskoraTreeList::topLevelItem(int index) const {
    return m_root->child(index);
}
void TVeskoraTreeList::addTopLevelItem(TLinkedTreeNode* row) {
    m_root->addChild(row);
}
void TVeskoraTreeList::insertTopLevelItem(int index, TLinkedTreeNode* row) {
    m_root->insertChild(index, row);
}
TLinkedTreeNode* TVeskoraTreeList::takeTopLevelItem(int index) {
    return m_root->takeChild(index);
}
int TVeskoraTreeList::indexOfTopLevelItem(const TLinkedTreeNode* row) const {
    return m_root->indexOfChild(row);
}

namespace {
void Visit(TLinkedTreeNode* node, const std::function<void(TLinkedTreeNode*)>& visit) {
    // A row comes before the rows below it, whether they are expanded or hidden or not. The
    // visitor must not delete the row it is given, because that row's children are walked next.
    for (int i = 0; i < node->childCount(); ++i) {
        TLinkedTreeNode* c = node->child(i);
        visit(c);
        Visit(c, visit);
    }
}
} // namespace

void TVeskoraTreeList::ForEachRow(const std::function<void(TLinkedTreeNode*)>& visit) const {
    Visit(m_root, visit);
}

bool TVeskoraTreeList::Attached(const TLinkedTreeNode* node) const {
    return node && node->m_tree == this;
}

TLinkedTreeNode* TVeskoraTreeList::itemFromIndex(const QModelIndex& index) const {
    return index.isValid() && index.model() == m_model ? TTreeListModel::NodeOf(index) : nullptr;
}

QModelIndex TVeskoraTreeList::indexFromItem(const TLinkedTreeNode* row, int column) const {
    // The root gives an invalid index, which the model reads as the top level. The parent of a
    // top-level row can therefore be passed here without a special case.
    if (!row || row == m_root || !row->m_parent || column < 0 || column >= m_columnCount) return {};
    return m_model->createIndex(row->m_position, column, const_cast<TLinkedTreeNode*>(row));
}

TLinkedTreeNode* TVeskoraTreeList::currentItem() const {
    return itemFromIndex(currentIndex());
}

void TVeskoraTreeList::setCurrentItem(TLinkedTreeNode* row) {
    // A null row, or one from another tree, leaves the view without a current row.
    setCurrentIndex(Attached(row) ? indexFromItem(row) : QModelIndex());
}

TLinkedTreeNode* TVeskoraTreeList::itemAt(const QPoint& viewportPos) const {
    return itemFromIndex(indexAt(viewportPos));
}

void TVeskoraTreeList::scrollToItem(const TLinkedTreeNode* row) {
    if (Attached(row)) scrollTo(indexFromItem(row));
}

QRect TVeskoraTreeList::visualItemRect(const TLinkedTreeNode* row) const {
    if (!Attached(row)) return {};
    QRect rect = visualRect(indexFromItem(row, 0));
    for (int c = 1; c < m_columnCount; ++c)
        rect |= visualRect(indexFromItem(row, c));
    return rect;
}

void TVeskoraTreeList::sortItems(int column, Qt::SortOrder order) {
    header()->setSortIndicator(column, order);
    if (m_updateCount > 0)
        m_sortPending = true;
    else
        SortChildren(m_root, column, order, true);
}

void TVeskoraTreeList::MoveRow(TLinkedTreeNode* row, TLinkedTreeNode* newParent, int position) {
    TLinkedTreeNode* target = newParent ? newParent : m_root;
    if (!row || !Attached(row) || !Attached(target)) return;
    // Climbs from the target to the root. Meeting the row on the way means the target lies in its
    // own branch, and the move would cut that branch off from the tree.
    for (TLinkedTreeNode* p = target; p; p = p->m_parent)
        if (p == row) return; // not under itself
    TLinkedTreeNode* source = row->m_parent;
    const int from = row->m_position;
    // A negative position, or one past the end, means the end, until the sort below says otherwise
    // for a negative one.
    int to = position < 0 || position > target->childCount() ? target->childCount() : position;
    if (position < 0 && SortColumn() >= 0 && m_updateCount == 0) {
        const Qt::SortOrder order = header()->sortIndicatorOrder();
        const QVariant key = SortKey(row);
        to = 0;
        // Counts the rows that belong before the moved one, with equal keys among them, and leaves
        // the row itself out of the count.
        for (TLinkedTreeNode* c : target->m_children) {
            if (c == row) continue;
            const bool before =
                order == Qt::AscendingOrder ? !TreeListLess(key, SortKey(c)) : !TreeListLess(SortKey(c), key);
            if (!before) break;
            ++to;
        }
        // The count left the row out, but beginMoveRows wants a place in the list that still holds
        // it. Moving A behind C in A, B, C, D counts 2 and becomes 3, the place of D.
        if (source == target && to >= from) ++to;
    } else if (position < 0 && m_updateCount > 0) {
        m_sortPending = true;
    }
    // The place names the row to go before, so both from and from + 1 mean staying put, and
    // beginMoveRows would refuse such a move.
    if (source == target && (to == from || to == from + 1)) return;
    if (!m_bulk && !m_model->beginMoveRows(indexFromItem(source), from, from, indexFromItem(target), to))
        return;
    source->m_children.erase(source->m_children.begin() + from);
    // With the row erased, later places have moved up by one: the 3 of the example becomes 2, and
    // the list reads B, C, A, D.
    if (source == target && to > from) --to;
    target->m_children.insert(target->m_children.begin() + to, row);
    row->m_parent = target;
    source->Renumber(0);
    if (target != source) target->Renumber(0);
    if (!m_bulk) m_model->endMoveRows();
    if (row->m_checkable) {
        // The old parents show what remains, the new ones what came.
        TLinkedTreeNode::ShowChildrenStateFrom(source == m_root ? nullptr : source);
        TLinkedTreeNode::ShowChildrenStateFrom(row->parent());
    }
    // The new parents may be hidden, or no longer be, so the filter judges the rows again.
    if (m_filter) ApplyFilter();
}

// ---- the update bracket ----

void TVeskoraTreeList::QueueRefresh(TLinkedTreeNode* node) {
    node->m_refreshPending = true;
    node->m_pendingTree = this;
    // The slot number lets Forget find a deleted row without searching the queue.
    node->m_pendingIndex = m_pending.size();
    m_pending.push_back(node);
}

void TVeskoraTreeList::Forget(TLinkedTreeNode* node) {
    // The slot is emptied and not erased, because the other queued rows know their slots by number
    // and FlushPending may be walking the list.
    if (node->m_pendingTree == this && node->m_pendingIndex < m_pending.size() &&
        m_pending[node->m_pendingIndex] == node)
        m_pending[node->m_pendingIndex] = nullptr;
    node->m_refreshPending = false;
    node->m_pendingTree = nullptr;
}

bool TVeskoraTreeList::IsDirty(const TLinkedTreeNode* node) const {
    // The flag alone proves nothing: DropDirty and EmitDirtyRuns empty the list without visiting
    // the rows. A row counts as marked only if its slot exists and points back at it.
    return node->m_dirty && node->m_dirtyIndex < m_dirty.size() && m_dirty[node->m_dirtyIndex].Row == node;
}

void TVeskoraTreeList::MarkDirty(TLinkedTreeNode* node) {
    if (IsDirty(node)) return;
    // The first mark starts a new list whose parents and positions are taken now, so earlier moves
    // no longer matter to it.
    if (m_dirty.empty()) m_shapeChanged = false;
    node->m_dirty = true;
    node->m_dirtyIndex = quint32(m_dirty.size());
    m_dirty.push_back({node, node->m_parent, node->m_position, 0});
}

void TVeskoraTreeList::ForgetDirty(TLinkedTreeNode* node) {
    if (IsDirty(node)) m_dirty[node->m_dirtyIndex].Row = nullptr;
    node->m_dirty = false;
}

void TVeskoraTreeList::DropDirty() {
    m_dirty.clear();
}

// Brackets nest, and only the outermost one stops and resumes painting. A BeginUpdate without its
// EndUpdate leaves the rows' area unpainted and the refreshes queued.
void TVeskoraTreeList::BeginUpdate() {
    // Only the rows' area waits for the bracket's end: re-enabling the whole view would repaint
    // its header and scroll bars as well, at every batch of status records. They repaint
    // themselves when what they show changes.
    if (m_updateCount++ == 0 && !m_flushing) viewport()->setUpdatesEnabled(false);
}

void TVeskoraTreeList::EndUpdate() {
    // A call too many is ignored, so the count cannot fall below zero.
    if (m_updateCount == 0) return;
    if (--m_updateCount > 0 || m_flushing) return; // a bracket opened by a refresh procedure
    // The queued refreshes run first, because they write the cells on which the sort and the
    // signals below depend.
    if (FlushPending()) m_sortPending = true;
    if (m_statusDirty && m_statusColumn >= 0 && SortColumn() == m_statusColumn) m_sortPending = true;
    if (m_bulk) {
        // The rows came after a clear: the view takes them as one new model.
        DropDirty();
        // Sorted while m_bulk is still set, so SortChildren sends no layout signals for rows the
        // view has not seen yet.
        if (m_sortPending) SortNow();
        m_model->beginResetModel();
        // Cleared inside the reset, so that when it ends the rows already count as known to the
        // view.
        m_bulk = false;
        m_model->endResetModel();
        ApplyRowStates(m_root, true);
    } else {
        EmitDirtyRuns();
        if (m_sortPending) SortNow();
    }
    m_sortPending = false;
    m_statusDirty = false;
    // Columns are fitted for new rows, not for changed texts, and after the sort and the row
    // states are in place.
    if (m_rowsCame) FitColumns();
    m_rowsCame = false;
    viewport()->setUpdatesEnabled(true);
    viewport()->update();
}

bool TVeskoraTreeList::FlushPending() {
    // Brackets opened by refresh procedures return early from EndUpdate while this is set, so this
    // loop is not started a second time from within.
    m_flushing = true;
    const bool sorting = SortColumn() >= 0;
    bool sortKeyChanged = false;
    ++m_quiet; // the rewritten rows are announced with the bracket's runs
    // By index: a refresh procedure may queue more rows (inside a bracket of its own) or delete
    // rows, which clears their slots.
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        TLinkedTreeNode* node = m_pending[i];
        if (!node) continue;
        // Slot and flag are cleared before the procedure runs. If it queues the row again, the row
        // gets a new slot at the end, which this loop still reaches.
        m_pending[i] = nullptr;
        node->m_refreshPending = false;
        node->m_pendingTree = nullptr;
        if (!node->HasRefresh()) continue;
        // One changed key is enough to require a sort, so after the first the keys are no longer
        // compared.
        if (!sorting || sortKeyChanged) {
            node->m_link->RefreshRow(node);
        } else {
            const QVariant before = SortKey(node);
            node->m_link->RefreshRow(node);
            sortKeyChanged = SortKeyChanged(node, before);
        }
        // The cell writes above were silent; this mark is what brings the row into the announced
        // runs.
        if (Attached(node)) MarkDirty(node);
    }
    --m_quiet;
    m_pending.clear();
    m_flushing = false;
    return sortKeyChanged;
}

void TVeskoraTreeList::EmitDirtyRuns() {
    // The marked rows are not visited again unless rows moved since: the grouping and the runs
    // work on the keys taken when they were marked.
    std::vector<TDirtyRow>& rows = m_dirty;
    if (m_shapeChanged) {
        // Rows moved after they were marked, so parent and position are read again. Rows that now
        // belong elsewhere are dropped.
        for (TDirtyRow& d : rows)
            if (d.Row && d.Row->m_tree == this) {
                d.Parent = d.Row->m_parent;
                d.Position = d.Row->m_position;
            } else {
                d.Row = nullptr;
            }
        m_shapeChanged = false;
    }
    rows.erase(
        std::remove_if(rows.begin(), rows.end(), [](const TDirtyRow& d) { return !d.Row || !d.Parent; }),
        rows.end());
    // Grouped by parent in one pass, each parent numbering its group in a field of its own (a
    // storm marks tens of thousands of rows; a sort of them cost more than the rest of the end).
    std::vector<const TLinkedTreeNode*> parents;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The parents lie all over the heap too: each is asked for some rows ahead.
        if (i + 16 < rows.size()) __builtin_prefetch(&rows[i + 16].Parent->m_runGroup);
        TDirtyRow& d = rows[i];
        // Group numbers are stored from 1, as 0 means the parent has none yet. They must be back
        // at 0 before the next call, which the loop after the grouping sees to.
        if (d.Parent->m_runGroup == 0) {
            parents.push_back(d.Parent);
            starts.push_back(0);
            d.Parent->m_runGroup = quint32(parents.size());
        }
        // Kept with the row: the parents are not visited again to place it.
        d.Group = d.Parent->m_runGroup - 1;
        ++starts[d.Group];
    }
    // Turns the group sizes into start places: sizes 3, 2, 4 become 0, 3, 5. Placing the rows then
    // advances each start to its group's end, here 3, 5, 9, and the loop over the groups uses
    // these as limits.
    std::size_t at = 0;
    for (std::size_t& start : starts)
        at += std::exchange(start, at);
    // Swapped out while in use: a handler of the changes may close a bracket of its own.
    std::vector<TDirtyRow> grouped;
    grouped.swap(m_grouped);
    grouped.resize(rows.size());
    for (const TDirtyRow& d : rows)
        grouped[starts[d.Group]++] = d;
    for (const TLinkedTreeNode* parent : parents)
        parent->m_runGroup = 0;
    rows.clear();
    // One change per run of neighbouring rows under one parent; the rows of a parent mostly come
    // in order already.
    const int lastColumn = m_columnCount - 1;
    // The bracket's end repaints the viewport once when they are out.
    const QScopedValueRollback announcing(m_announcingRuns, true);
    const auto byPosition = [](const TDirtyRow& a, const TDirtyRow& b) { return a.Position < b.Position; };
    for (std::size_t from = 0, g = 0; g < starts.size(); from = starts[g++]) {
        const auto begin = grouped.begin() + std::ptrdiff_t(from),
                   end = grouped.begin() + std::ptrdiff_t(starts[g]);
        if (!std::is_sorted(begin, end, byPosition)) std::sort(begin, end, byPosition);
        // Rows at positions 2, 3, 4 and 7 give two signals, one for 2 to 4 and one for 7. A gap
        // ends a run, since the row in it did not change.
        for (auto i = begin; i != end;) {
            auto j = i;
            while (j + 1 != end && (j + 1)->Position == j->Position + 1)
                ++j;
            emit m_model->dataChanged(m_model->createIndex(i->Position, 0, i->Row),
                                      m_model->createIndex(j->Position, lastColumn, j->Row));
            i = j + 1;
        }
    }
    grouped.clear();
    if (m_grouped.empty()) m_grouped.swap(grouped);
}

void TVeskoraTreeList::CellChanged(TLinkedTreeNode* node, int column) {
    // During a refresh procedure the caller announces the row; in bulk mode the reset does; a row
    // outside the tree has nobody to tell.
    if (m_quiet > 0 || m_bulk || !Attached(node)) return;
    const bool sortKey = column == SortColumn();
    if (m_updateCount > 0) {
        MarkDirty(node);
        // Sorting waits for the bracket's end, so that many changed keys cost one sort.
        if (sortKey) m_sortPending = true;
        return;
    }
    // Outside a bracket the cell is announced before the sort, while the index still names the
    // place where the view has the row.
    const QModelIndex index = indexFromItem(node, column);
    emit m_model->dataChanged(index, index);
    if (sortKey) SortNow();
}

void TVeskoraTreeList::Inserting(TLinkedTreeNode*, int, TLinkedTreeNode*) {
    // Called before the row is in the list. It only notes what the bracket's end has to do;
    // outside a bracket insertChild sorts the row in and Inserted fits the columns.
    if (m_updateCount > 0) {
        m_rowsCame = true;
        if (SortColumn() >= 0) m_sortPending = true;
    }
}

void TVeskoraTreeList::Inserted(TLinkedTreeNode* child) {
    if (!Attached(child)) return;
    if (m_filter) {
        // A new row under a hidden one is hidden whatever the filter says of it, and the walk
        // below carries that on to its children.
        bool concealed = false;
        for (TLinkedTreeNode* p = child->parent(); p; p = p->parent())
            concealed = concealed || p->m_hidden;
        std::function<void(TLinkedTreeNode*, bool)> filter = [&](TLinkedTreeNode* n, bool hiddenAbove) {
            n->m_hidden = hiddenAbove || !m_filter(n);
            for (TLinkedTreeNode* c : n->m_children)
                filter(c, n->m_hidden);
        };
        filter(child, concealed);
    }
    // The fields are set by now; in bulk mode the view gets them from ApplyRowStates after the
    // reset.
    if (m_bulk) return;
    ApplyRowStates(child, false);
    if (m_updateCount == 0) FitColumns();
}

std::optional<TVeskoraTreeList::TRowKey> TVeskoraTreeList::KeyOf(const TLinkedTreeNode* node) const {
    if (!node || !node->m_object) return std::nullopt;
    // The object's id fills the upper 32 bits and the row's tag the lower: id 5 with tag 2 gives
    // 21474836482. Two rows of one object need different tags to be remembered apart, and a row
    // without an object is not remembered at all.
    return (TRowKey(quint32(node->m_object->Id())) << 32) | quint32(node->m_tag);
}

void TVeskoraTreeList::ApplyRowStates(TLinkedTreeNode* from, bool afterReset) {
    const bool remembered = !m_rememberedExpanded.isEmpty();
    auto apply = [&](TLinkedTreeNode* n) {
        // A row built anew takes up the open state its key had at the last clear.
        if (!n->m_expanded && remembered)
            if (const auto key = KeyOf(n); key && m_rememberedExpanded.contains(*key)) n->m_expanded = true;
        if (n->m_expanded && !n->m_children.empty()) QTreeView::setExpanded(indexFromItem(n), true);
        // A view just reset hides no row: only the rows hidden here need telling it.
        if (n->m_hidden || (!afterReset && isRowHidden(n->m_position, indexFromItem(n->m_parent))))
            setRowHidden(n->m_position, indexFromItem(n->m_parent), n->m_hidden);
    };
    // One walk for both, without a call through a function object per row: a built tree has
    // tens of thousands of rows.
    const auto walk = [&](const auto& self, TLinkedTreeNode* n) -> void {
        for (TLinkedTreeNode* c : n->m_children) {
            apply(c);
            if (!c->m_children.empty()) self(self, c);
        }
    };
    // The root has no index and cannot be opened or hidden, so only its rows are handled.
    if (from != m_root) apply(from);
    walk(walk, from);
}

void TVeskoraTreeList::ApplyHidden(TLinkedTreeNode* from) {
    auto apply = [this](TLinkedTreeNode* n) {
        // Rows that are shown and not hidden in the view need no call. The second test is for rows
        // the view still hides although their field says shown.
        if (n->m_hidden || isRowHidden(n->m_position, indexFromItem(n->m_parent)))
            setRowHidden(n->m_position, indexFromItem(n->m_parent), n->m_hidden);
    };
    if (from != m_root) apply(from);
    Visit(from, apply);
}

void TVeskoraTreeList::ClearRows() {
    // An empty tree keeps what was remembered, so clearing twice before the rows come again does
    // not lose it.
    if (m_root->childCount() > 0) {
        // Remembered until such rows come again, e.g. when the tree is built after a reconnect.
        m_rememberedExpanded.clear();
        ForEachRow([this](TLinkedTreeNode* n) {
            if (n->isExpanded())
                if (const auto key = KeyOf(n)) m_rememberedExpanded.insert(*key);
        });
    }
    // Marks point at rows that are about to be deleted.
    DropDirty();
    m_model->beginResetModel();
    const bool wasBulk = m_bulk;
    // Unlink procedures run while the rows die; in bulk mode, whatever they change sends no
    // signals in the midst of the reset.
    m_bulk = true;
    std::vector<TLinkedTreeNode*> rows;
    // The list is emptied before the first delete, so code run by a destructor finds a tree
    // without rows and not one half gone.
    rows.swap(m_root->m_children);
    for (TLinkedTreeNode* child : rows) {
        child->m_parent = nullptr;
        child->m_tree = nullptr;
        delete child;
    }
    m_bulk = wasBulk;
    m_model->endResetModel();
    // Rows that come inside the bracket join silently; its end resets the view once.
    if (m_updateCount > 0) m_bulk = true;
}

// ---- sorting ----

int TVeskoraTreeList::SortColumn() const {
    // With sorting off the result is -1, which the callers take to mean that rows keep the order
    // in which they were inserted.
    return isSortingEnabled() ? header()->sortIndicatorSection() : -1;
}

QVariant TVeskoraTreeList::SortKey(TLinkedTreeNode* node) const {
    const int column = SortColumn();
    if (column < 0 || !node) return {};
    // The status column sorts by the computed value if there is one, not by the text shown, so 9
    // per cent comes before 10.
    if (column == m_statusColumn) {
        const TStatusPresentation p = StatusPresentation(node);
        if (p.value.isValid()) return p.value;
    }
    return node->data(column, Qt::DisplayRole);
}

bool TVeskoraTreeList::SortKeyChanged(TLinkedTreeNode* node, const QVariant& before) const {
    return SortColumn() >= 0 && SortKey(node) != before;
}

void TVeskoraTreeList::SortNow() {
    const int column = SortColumn();
    if (column < 0) return;
    SortChildren(m_root, column, header()->sortIndicatorOrder(), true);
}

void TVeskoraTreeList::SortChildren(TLinkedTreeNode* parent, int column, Qt::SortOrder order, bool deep) {
    const bool announce = !m_bulk;
    QModelIndexList before;
    std::vector<std::pair<TLinkedTreeNode*, int>> persistent;
    if (announce) {
        // Persistent indexes, among them the selection and the current row, name positions. They
        // are noted as rows and columns here and pointed at the rows' new places after the sort,
        // or the selection would stay at the old place on another row.
        emit m_model->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        before = m_model->persistentIndexList();
        persistent.reserve(std::size_t(before.size()));
        for (const QModelIndex& i : before)
            persistent.emplace_back(itemFromIndex(i), i.column());
    }
    // The keys are the rows' own cells where they have one; only computed keys (the status
    // column's) are held here, in a list that does not move them while a parent is sorted.
    struct TKeyed {
        const QVariant* Key;
        TLinkedTreeNode* Row;
    };
    std::vector<TKeyed> keyed;
    std::vector<QVariant> computed;
    const QVariant none;
    const auto less = [order](const TKeyed& a, const TKeyed& b) {
        return order == Qt::AscendingOrder ? TreeListLess(*a.Key, *b.Key) : TreeListLess(*b.Key, *a.Key);
    };
    std::function<void(TLinkedTreeNode*)> sortBelow = [&](TLinkedTreeNode* p) {
        if (p->m_children.size() > 1) {
            keyed.clear();
            keyed.reserve(p->m_children.size());
            computed.clear();
            // The keys are held by pointer, so the list must not reallocate while it fills.
            // Reserving one place per child ensures that.
            if (column == m_statusColumn) computed.reserve(p->m_children.size());
            for (TLinkedTreeNode* c : p->m_children) {
                const QVariant* key = nullptr;
                if (column == m_statusColumn) {
                    QVariant value = StatusPresentation(c).value;
                    if (value.isValid()) key = &computed.emplace_back(std::move(value));
                }
                if (!key) {
                    const TLinkedTreeNode::TCell* cell = c->FindCell(column, Qt::DisplayRole);
                    // A row without a cell in this column uses the empty value, which stands
                    // before other texts in ascending order.
                    key = cell ? &cell->Value : &none;
                }
                keyed.push_back({key, c});
            }
            // Rows that come in order (a rebuilt tree, a refresh that kept its keys) stay as
            // they are without a sort.
            if (!std::is_sorted(keyed.begin(), keyed.end(), less)) {
                // Stable, so rows with equal keys keep their order from sort to sort and do not
                // jump about when statuses change.
                std::stable_sort(keyed.begin(), keyed.end(), less);
                for (std::size_t i = 0; i < keyed.size(); ++i)
                    p->m_children[i] = keyed[i].Row;
                p->Renumber(0);
            }
        }
        // The shared lists can be used again for the children, because this parent's order is
        // final by now.
        if (deep)
            for (TLinkedTreeNode* c : p->m_children)
                if (!c->m_children.empty()) sortBelow(c);
    };
    sortBelow(parent);
    if (announce) {
        QModelIndexList after;
        after.reserve(before.size());
        // A persistent index that held no row stays invalid.
        for (const auto& [node, col] : persistent)
            after << (node ? indexFromItem(node, col) : QModelIndex());
        m_model->changePersistentIndexList(before, after);
        emit m_model->layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
}

// ---- check boxes ----

void TVeskoraTreeList::UserChecked(TLinkedTreeNode* node, Qt::CheckState state) {
    if (state == Qt::PartiallyChecked) state = Qt::Checked; // a click never chooses "partly"
    node->setCheckState(state);
    // Called once for the clicked row, even when its state went on to rows above or below. States
    // set by code do not come through here.
    if (OnCheckChanged) OnCheckChanged(node);
}

// ---- editing ----

bool TVeskoraTreeList::CanEdit(TLinkedTreeNode* row, int column) const {
    if (!row) return false;
    // Without a callback only the check boxes can be changed. With one, it decides about the check
    // column as well.
    if (!OnCanEdit) return column == m_checkColumn;
    return OnCanEdit(row, column);
}

void TVeskoraTreeList::EditCell(TLinkedTreeNode* row, int column) {
    const QModelIndex index = indexFromItem(row, column);
    // A null row or a column that does not exist gives an invalid index, and no editor opens.
    if (!index.isValid()) return;
    scrollTo(index);
    setCurrentIndex(index);
    edit(index);
}

bool TVeskoraTreeList::EditedCell(TLinkedTreeNode* row, int column, const QVariant& value) {
    if (!CanEdit(row, column)) return false;
    const QString text = value.toString();
    // Closing an editor without a change must not look like an edit to the callback.
    if (text == row->text(column)) return false;
    if (OnCellEdited) {
        try {
            // The callback sees the new text before the cell has it and refuses by throwing. The
            // cell then keeps its old text, and OnEditRefused gets the error; if that is not set,
            // the exception goes on to the caller.
            OnCellEdited(row, column, text);
        } catch (const Exception& e) {
            if (!OnEditRefused) throw;
            OnEditRefused(e);
            return false;
        }
    }
    row->setText(column, text);
    return true;
}

// ---- filter ----

namespace {
void FilterRow(TLinkedTreeNode* item, bool parentHidden,
               const std::function<bool(TLinkedTreeNode*)>& filter) {
    // A hidden row hides its whole branch, so a match under a parent that does not match stays
    // hidden. An empty filter hides nothing and so brings the rows back.
    const bool hidden = parentHidden || (filter && !filter(item));
    if (item->isHidden() != hidden) item->setHidden(hidden);
    for (int i = 0; i < item->childCount(); ++i)
        FilterRow(item->child(i), hidden, filter);
}

// Hidden itself or under a hidden row.
bool Concealed(const TLinkedTreeNode* item) {
    for (; item; item = item->parent())
        if (item->isHidden()) return true;
    return false;
}
} // namespace

void TVeskoraTreeList::SetFilter(std::function<bool(TLinkedTreeNode*)> filter, const QString& caption) {
    m_filter = std::move(filter);
    // The caption serves as the header's tooltip and goes away together with the filter.
    const QString shown = m_filter ? caption : QString();
    if (shown != m_filterCaption) {
        m_filterCaption = shown;
        if (m_columnCount > 0) emit m_model->headerDataChanged(Qt::Horizontal, 0, m_columnCount - 1);
    }
    ApplyFilter();
}

void TVeskoraTreeList::ApplyFilter() {
    // The bracket keeps the rows' area from being painted while row after row is hidden or shown.
    BeginUpdate();
    for (int i = 0; i < topLevelItemCount(); ++i)
        FilterRow(topLevelItem(i), false, m_filter);
    EndUpdate();
}

void TVeskoraTreeList::CancelFilter() {
    if (!m_filter) return;
    SetFilter(nullptr);
    // With the rows back, the current one may lie far from where it was on screen.
    if (TLinkedTreeNode* current = currentItem()) scrollToItem(current);
    emit FilterCancelled();
}

// ---- incremental search ----

TLinkedTreeNode* TVeskoraTreeList::IncSearch(const QString& text) {
    m_searchText = text;
    // Starts behind the current row, so calling this again with the same text moves on to the next
    // match.
    return Search(text, false);
}

TLinkedTreeNode* TVeskoraTreeList::Search(const QString& text, bool includeCurrent) {
    if (text.isEmpty()) return nullptr;
    std::vector<TLinkedTreeNode*> rows;
    ForEachRow([&](TLinkedTreeNode* n) { rows.push_back(n); });
    if (rows.empty()) return nullptr;
    const std::size_t n = rows.size();
    std::size_t start = 0;
    if (TLinkedTreeNode* current = currentItem()) {
        const auto pos = std::find(rows.begin(), rows.end(), current);
        // While typing, the current row is tried first, so that it stays current as long as it
        // still matches the longer text. A current row that is last gives a start past the end,
        // which the remainder below turns into the first row.
        if (pos != rows.end()) start = std::size_t(pos - rows.begin()) + (includeCurrent ? 0 : 1);
    }
    TLinkedTreeNode* found = nullptr;
    for (std::size_t k = 0; k < n && !found; ++k) {
        // Wraps round at the end: of 5 rows with a start of 4 the order is 4, 0, 1, 2, 3. Each row
        // is tried once at most.
        TLinkedTreeNode* row = rows[(start + k) % n];
        if (Concealed(row)) continue;
        if (DisplayText(row, m_searchColumn).contains(text, Qt::CaseInsensitive)) found = row;
    }
    if (!found) return nullptr;
    // Matches in closed branches count, so the rows above the hit are opened before it is made
    // current.
    for (TLinkedTreeNode* p = found->parent(); p; p = p->parent())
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
    // Escape undoes one thing at a time: first the typed text, then the filter, and without either
    // it goes to the view.
    if (key == Qt::Key_Escape && !m_searchText.isEmpty()) {
        m_searchText.clear();
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape && m_filter) {
        CancelFilter();
        event->accept();
        return;
    }
    if (key == Qt::Key_Backspace && !m_searchText.isEmpty()) {
        m_searchText.chop(1);
        // After the last character is gone the current row simply stays.
        if (!m_searchText.isEmpty()) Search(m_searchText, true);
        event->accept();
        return;
    }
    // Shift and the keypad only choose the character. With Ctrl or Alt the key is left to
    // shortcuts and to the view.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const QString text = event->text();
    const bool printable =
        !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    // A space starts no search (it keeps its item view meaning), but can continue one.
    if (mods == Qt::NoModifier && printable && !(text.trimmed().isEmpty() && m_searchText.isEmpty())) {
        // The character is kept even if nothing matches; the current row then stays, and Backspace
        // takes the character back.
        m_searchText += text;
        Search(m_searchText, true);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// ---- status column, styles, hints ----

TStatusPresentation TVeskoraTreeList::StatusPresentation(TLinkedTreeNode* item) const {
    // Nothing is cached, so the callback runs for texts, icons, sort keys and column fits. It
    // should be quick and must not change the rows.
    if (!item || !OnGetStatusProperties) return {};
    return OnGetStatusProperties(item);
}

QString TVeskoraTreeList::DisplayText(TLinkedTreeNode* item, int column) const {
    if (!item || column < 0) return {};
    if (column == m_statusColumn) {
        const TStatusPresentation p = StatusPresentation(item);
        // Without a value in the presentation the stored cell supplies it, here and in
        // DisplayIcon, so text and icon belong to the same value.
        const QVariant value = p.value.isValid() ? p.value : item->data(column, Qt::DisplayRole);
        switch (p.kind) {
        case TStatusPresentation::Kind::ImageCombo:
            // No value shows an empty cell; converting it would give 0, which could be a value of
            // the list.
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

QIcon TVeskoraTreeList::DisplayIcon(TLinkedTreeNode* item, int column) const {
    if (!item || column != m_statusColumn) return {};
    const TStatusPresentation p = StatusPresentation(item);
    if (p.kind != TStatusPresentation::Kind::ImageCombo || !p.combo) return {};
    const QVariant value = p.value.isValid() ? p.value : item->data(column, Qt::DisplayRole);
    if (!value.isValid() || value.isNull()) return {};
    return p.combo->IconOf(value.toInt());
}

QColor TVeskoraTreeList::ContentColor(TLinkedTreeNode* item) const {
    if (!item || !OnGetContentStyle) return {};
    return OnGetContentStyle(item);
}

QString TVeskoraTreeList::CellHint(TLinkedTreeNode* item, int column) const {
    if (!item || column < 0 || !OnGetCellHint) return {};
    return OnGetCellHint(item, column);
}

QPalette TVeskoraTreeList::RowPalette(TLinkedTreeNode* item, const QPalette& base) const {
    const QColor colour = ContentColor(item);
    if (!colour.isValid()) return base;
    QPalette palette = base;
    // A grey or red row stays grey or red when selected, with or without the focus: the
    // selection is drawn light enough for the colour to read on it.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, colour);
        palette.setColor(group, QPalette::HighlightedText, colour);
        // Mixes one part highlight with three parts base: a highlight of 0, 120, 215 on white
        // becomes 191, 221, 245.
        const QColor h = base.color(group, QPalette::Highlight);
        const QColor b = base.color(group, QPalette::Base);
        palette.setColor(group, QPalette::Highlight,
                         QColor((h.red() + 3 * b.red()) / 4, (h.green() + 3 * b.green()) / 4,
                                (h.blue() + 3 * b.blue()) / 4));
    }
    return palette;
}

bool TVeskoraTreeList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && OnGetCellHint) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // Off the rows the index is invalid with column -1, and CellHint answers with an empty
        // text, which hides a tooltip still on show.
        const QString hint = CellHint(itemFromIndex(index), index.column());
        if (hint.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), hint, viewport(), visualRect(index));
        }
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void TVeskoraTreeList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) {
    // With rows of differing heights a change can move the rows below, so the base has to lay them
    // out.
    if (!uniformRowHeights()) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // The rows hold no editors; whatever of them is on screen is painted anew, once.
    if (!m_announcingRuns && isVisible()) viewport()->update();
}

// ---- hit test, expand / collapse ----

TVeskoraTreeList::HitZone TVeskoraTreeList::HitTest(const QPoint& viewportPos) const {
    if (!viewport()->rect().contains(viewportPos)) return HitZone::Other; // header, scroll bars, frame
    return itemAt(viewportPos) ? HitZone::Row : HitZone::None;
}

void TVeskoraTreeList::ExpandAll(TLinkedTreeNode* from) {
    // The given row is switched even without children; below it only rows that have some are.
    if (from) from->setExpanded(true);
    Visit(from ? from : m_root, [](TLinkedTreeNode* n) {
        if (n->childCount() > 0) n->setExpanded(true);
    });
}

void TVeskoraTreeList::CollapseAll(TLinkedTreeNode* from) {
    if (from) from->setExpanded(false);
    Visit(from ? from : m_root, [](TLinkedTreeNode* n) {
        if (n->childCount() > 0) n->setExpanded(false);
    });
}

// ---- columns: content widths and the header menu ----

// Expanding a whole tree expands row after row; fitting after each would measure the tree once
// per row, so the fit waits until the event loop is back.
void TVeskoraTreeList::QueueFit() {
    if (m_fitQueued) return;
    m_fitQueued = true;
    // Queued with the tree as context, so the call is dropped if the tree is destroyed before it
    // runs. The flag keeps later requests from queueing a second one.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fitQueued = false;
            FitColumns();
        },
        Qt::QueuedConnection);
}

void TVeskoraTreeList::FitColumns() {
    if (m_fitting) return;
    QList<int> columns;
    for (int c = 0; c < m_columnCount; ++c)
        if (!isColumnHidden(c) && !m_userSized.contains(c)) columns << c;
    FitToContents(columns);
}

// The view's own fitting lays every row out and shapes the text of up to a thousand of them per
// column. A width follows the number of characters closely enough to pick the few widest
// candidates among all the rows shown, and only those are measured, as the view measures them.
void TVeskoraTreeList::FitToContents(const QList<int>& columns) {
    if (columns.isEmpty() || m_fitting) return;
    // Resizing a section below emits sectionResized; with this set the new width is not mistaken
    // for one the user dragged, and no fit starts within a fit.
    QScopedValueRollback fitting(m_fitting, true);
    const int treeColumn = treePosition() >= 0 ? treePosition() : header()->logicalIndex(0);
    // Depth widens the tree column, so it is counted in characters: an indentation of 20 pixels
    // with characters of 7 adds 2 per level.
    const int indentChars = indentation() / std::max(1, fontMetrics().averageCharWidth());
    struct TCandidate {
        TLinkedTreeNode* Row;
        int Depth;
        qsizetype Score;
    };
    struct TColumn {
        int Column;
        qsizetype Best = 0;
        std::vector<TCandidate> Candidates;
    };
    std::vector<TColumn> fits;
    for (int c : columns)
        fits.push_back({c, 0, {}});
    constexpr qsizetype Slack = 4; // characters a narrower text may lack and still be wider
    constexpr std::size_t MostMeasured = 32;
    auto length = [this](TLinkedTreeNode* row, int column) -> qsizetype {
        if (column == m_statusColumn) return DisplayText(row, column).size();
        const TLinkedTreeNode::TCell* cell = row->FindCell(column, Qt::DisplayRole);
        if (!cell) return 0;
        if (cell->Value.typeId() == QMetaType::QString)
            return static_cast<const QString*>(cell->Value.constData())->size();
        return cell->Value.toString().size();
    };
    auto consider = [&](TLinkedTreeNode* row, int depth) {
        for (TColumn& f : fits) {
            const qsizetype score =
                length(row, f.Column) + (f.Column == treeColumn ? depth * indentChars : 0);
            // With a best score of 20, rows from 16 up stay candidates and 15 is dropped. Letters
            // differ in width, so a text somewhat shorter than the longest can still be the
            // widest.
            if (score + Slack < f.Best) continue;
            if (score > f.Best) {
                f.Best = score;
                std::erase_if(f.Candidates, [&](const TCandidate& k) { return k.Score + Slack < f.Best; });
            }
            if (f.Candidates.size() < MostMeasured) f.Candidates.push_back({row, depth, score});
        }
    };
    const auto walk = [&](const auto& self, TLinkedTreeNode* parent, int depth) -> void {
        for (TLinkedTreeNode* row : parent->m_children) {
            // Hidden rows and closed branches take no part, so the widths fit what can be scrolled
            // to.
            if (row->m_hidden) continue;
            consider(row, depth);
            if (row->m_expanded && !row->m_children.empty()) self(self, row, depth + 1);
        }
    };
    walk(walk, m_root, 0);

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int rootLevel = rootIsDecorated() ? 1 : 0;
    for (const TColumn& f : fits) {
        int contents = 0;
        for (const TCandidate& k : f.Candidates) {
            const QModelIndex index = indexFromItem(k.Row, f.Column);
            int width = itemDelegateForIndex(index)->sizeHint(option, index).width();
            // The delegate measures the cell without its indentation. At depth 2 with decorated
            // roots and 20 pixels per level, 60 are added.
            if (f.Column == treeColumn) width += (k.Depth + rootLevel) * indentation();
            contents = std::max(contents, width);
        }
        // The caption sets the least width, so a column of short texts still shows its heading.
        const int caption = header()->isHidden() ? 0 : header()->sectionSizeHint(f.Column);
        header()->resizeSection(f.Column, std::max(contents, caption));
    }
}

QMenu* TVeskoraTreeList::CreateHeaderMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("mnuColumns"));
    for (int c = 0; c < m_columnCount; ++c) {
        const QString caption = HeaderText(c);
        if (caption.isEmpty()) continue; // a column without a caption is no column for the user
        QAction* action = menu->addAction(caption);
        action->setObjectName(QStringLiteral("actColumn%1").arg(c));
        action->setCheckable(true);
        // The state is set before toggled is connected, so building the menu does not show or hide
        // a column.
        action->setChecked(!isColumnHidden(c));
        action->setEnabled(c != 0); // the tree's own column stays
        connect(action, &QAction::toggled, this, [this, c](bool shown) {
            setColumnHidden(c, !shown);
            // A column just shown was left out of earlier fits and gets its width now, unless the
            // user has set one.
            if (shown && !m_userSized.contains(c)) FitToContents({c});
        });
    }
    menu->addSeparator();
    QAction* all = menu->addAction(tr("Näita kõiki veerge"));
    all->setObjectName(QStringLiteral("actAllColumns"));
    connect(all, &QAction::triggered, this, [this] {
        // Columns without a caption are not in the menu, so they are not brought up by this entry
        // either.
        for (int c = 0; c < m_columnCount; ++c)
            if (!HeaderText(c).isEmpty()) setColumnHidden(c, false);
        FitColumns();
    });
    return menu;
}

// ---- iteration ----

TTreeRowIterator::TTreeRowIterator(const TVeskoraTreeList* tree)
    : m_current(tree ? tree->topLevelItem(0) : nullptr) {}

TTreeRowIterator& TTreeRowIterator::operator++() {
    if (!m_current) return *this;
    // Goes down before it goes on, so rows come in the same order as in ForEachRow, hidden and
    // closed ones included.
    if (m_current->childCount() > 0) {
        m_current = m_current->child(0);
        return *this;
    }
    // With no children left, climbs until a parent has a next child. The current row's parent and
    // position are read for this, so the row must still exist and be in its place when the
    // iterator moves on.
    for (TLinkedTreeNode* n = m_current; n;) {
        TLinkedTreeNode* up = n->m_parent;
        if (!up) break;
        if (n->m_position + 1 < up->childCount()) {
            m_current = up->child(n->m_position + 1);
            return *this;
        }
        // The root's last row is done, so the walk ends with a null current row.
        if (up->m_isRoot) break;
        n = up;
    }
    m_current = nullptr;
    return *this;
}

// ---- layout ----

namespace {
// Beside a stored layout: the columns whose width the user set, as "0,3".
constexpr const char* SizedSuffix = " sized by user";

QString SizedColumnsText(const QSet<int>& columns) {
    // A set has no order; sorting gives the same text for the same columns.
    QList<int> sorted(columns.begin(), columns.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList texts;
    for (int c : sorted)
        texts << QString::number(c);
    return texts.join(QLatin1Char(','));
}

// Back to the key the caller had open (the layout key is opened relative to it).
void ReopenKey(TRegistry& registry, const QString& previous) {
    if (previous.isEmpty())
        registry.CloseKey();
    else
        registry.OpenKey(QLatin1Char('\\') + previous, false);
}
} // namespace

void TVeskoraTreeList::StoreLayout(TRegistry& registry, const QString& key, const QString& name) const {
    // Two values are written under the key: the header's whole state, and beside it the list of
    // user-sized columns, which the state does not hold.
    const QString previous = registry.CurrentPath();
    if (registry.OpenKey(key, true)) {
        registry.WriteBinaryData(name, header()->saveState());
        registry.WriteString(name + QLatin1String(SizedSuffix), SizedColumnsText(m_userSized));
    }
    registry.Sync();
    ReopenKey(registry, previous);
}

bool TVeskoraTreeList::RestoreLayout(TRegistry& registry, const QString& key, const QString& name) {
    const QString previous = registry.CurrentPath();
    QByteArray state;
    QString sized;
    bool found = false;
    // Opened without creating the key, so looking for a layout leaves no empty key behind.
    if (registry.OpenKey(key, false) && registry.ValueExists(name)) {
        state = registry.ReadBinaryData(name);
        if (registry.ValueExists(name + QLatin1String(SizedSuffix)))
            sized = registry.ReadString(name + QLatin1String(SizedSuffix));
        found = true;
    }
    ReopenKey(registry, previous);
    // Nothing stored leaves the header as it is, and the caller learns from false that it has to
    // choose a layout itself.
    if (!found || state.isEmpty()) return false;
    m_fitting = true; // the stored widths stand until the fit below
    const bool restored = header()->restoreState(state);
    m_fitting = false;
    if (!restored) return false;
    // Only the widths the user set are kept; the others were a fit to the rows and the
    // language of an earlier session, and fit the rows there are now.
    for (const QString& column : sized.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int c = column.toInt(&ok);
        // Entries that are no number or name a missing column are skipped: with 4 columns, "0,x,9"
        // keeps only 0.
        if (ok && c >= 0 && c < m_columnCount) m_userSized.insert(c);
    }
    // Must follow the loop, as it leaves out the columns found there, and needs m_fitting cleared,
    // or it would return at once.
    FitColumns();
    return true;
}
