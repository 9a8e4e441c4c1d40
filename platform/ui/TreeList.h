#pragma once

#include "UiExport.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include <QTreeView>
#include <QVariant>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class Exception;
class QMenu;
class TCustomSysObject;
class TRegistry;
class TTreeListModel;
class TVeskoraTreeList;

class TLinkedTreeNode;

// What a row's object does for its row: rewrite the row's cells, and forget the row when it goes.
// Objects share one link per class (the row names its object), so a row costs no closure.
class VESKORA_UI_EXPORT TRowLink {
public:
    virtual void RefreshRow(TLinkedTreeNode* row) = 0;
    virtual void UnlinkRow(TLinkedTreeNode* row) = 0;
    // Rows a link leaves as they are (e.g. folders) are not rewritten nor announced.
    virtual bool RefreshesRow(const TLinkedTreeNode*) const { return true; }

protected:
    ~TRowLink() = default;
};

// A row that stands for one object. The object keeps a pointer to its row; when the row goes,
// its link (or unlink procedure) clears that pointer, and the refresh rewrites the row's cells.
// The cell and structure calls are named as in Qt's item classes, so code reads alike.
// A site holds tens of thousands of rows: a row keeps only the cells that were given a value, in
// one array, and knows its tree without walking up to the root.
class VESKORA_UI_EXPORT TLinkedTreeNode {
public:
    explicit TLinkedTreeNode(TCustomSysObject* object = nullptr);
    ~TLinkedTreeNode();
    TLinkedTreeNode(const TLinkedTreeNode&) = delete;
    TLinkedTreeNode& operator=(const TLinkedTreeNode&) = delete;

    TCustomSysObject* Object() const { return m_object; }
    void SetObject(TCustomSysObject* object) { m_object = object; }
    // Tells rows of one object apart (e.g. its folders) when expanded rows are remembered.
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    // The link the row's object serves it through; the row does not own it. None unlinks.
    void SetLink(TRowLink* link);
    TRowLink* Link() const { return m_ownsLink ? nullptr : m_link; }
    // Procedures instead of a link, for rows without an object of their own (the row keeps them).
    void SetRefreshProc(std::function<void(TLinkedTreeNode*)> proc);
    void SetUnlinkProc(std::function<void(TLinkedTreeNode*)> proc);
    bool HasRefresh() const { return m_link && m_link->RefreshesRow(this); }

    // Rewrites the cells now, or, inside the tree's update bracket, once when it closes.
    void Refresh();
    // The status cell is computed when painted: this only tells the view, at once or when the
    // bracket closes; the row's texts are not touched.
    void RefreshStatus();
    TVeskoraTreeList* Tree() const { return m_tree; }
    // Fetches towards the cache what RefreshStatus reads, for a caller that knows a few rows ahead.
    void PrefetchStatus() const {
        __builtin_prefetch(this);
        __builtin_prefetch(&m_tag); // just past them: their end's line, when they straddle two
    }

    // Cells. Display data of the status column is what the presentation falls back to.
    QString text(int column) const;
    void setText(int column, const QString& text);
    QVariant data(int column, int role) const;
    void setData(int column, int role, const QVariant& value);
    // Room for this many cells in all, so that a row given its cells one by one takes them in one
    // allocation; a row keeps exactly the cells it was given otherwise.
    void ReserveCells(int count);

    // Structure. A row added to a row in the tree joins the tree.
    TLinkedTreeNode* parent() const { return m_parent && !m_parent->m_isRoot ? m_parent : nullptr; }
    int childCount() const { return int(m_children.size()); }
    TLinkedTreeNode* child(int index) const;
    int indexOfChild(const TLinkedTreeNode* child) const;
    void addChild(TLinkedTreeNode* child) { insertChild(childCount(), child); }
    void insertChild(int index, TLinkedTreeNode* child);
    TLinkedTreeNode* takeChild(int index);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);

    // A check box in the tree's check column; a parent with checkable children shows their
    // common state, partly checked when they differ, and checking it checks them all (unless the
    // tree's boxes are each row's own: then partly checked is a grey box the row was given).
    bool IsCheckable() const { return m_checkable; }
    void SetCheckable(bool checkable);
    Qt::CheckState checkState() const { return Qt::CheckState(m_checkState); }
    void setCheckState(Qt::CheckState state);

private:
    friend class TVeskoraTreeList;
    friend class TTreeListModel;
    friend class TTreeRowIterator;
    class TProcLink;
    struct TCell {
        QVariant Value;
        int Role = 0;
        int Column = 0;
    };
    bool HasCheckableChildren() const;
    static void ShowChildrenStateFrom(TLinkedTreeNode* parent);
    void Renumber(int from);
    TProcLink* OwnProcs();
    void DropLink();
    // This row and every row under it now belong to the tree (none: to no tree).
    void JoinTree(TVeskoraTreeList* tree);
    TCell* FindCell(int column, int role) const;

    // First, together: what a status change reads of a row that a storm reaches cold.
    TVeskoraTreeList* m_tree = nullptr; // the tree whose root this row is under, or whose root it is
    TLinkedTreeNode* m_parent = nullptr;
    quint32 m_dirtyIndex = 0;
    int m_position = 0; // index in the parent
    quint16 m_cellCount = 0;
    bool m_isRoot : 1 = false;
    bool m_ownsLink : 1 = false;
    bool m_expanded : 1 = false;
    bool m_hidden : 1 = false;
    bool m_checkable : 1 = false;
    bool m_dirty : 1 = false;
    bool m_refreshPending : 1 = false;
    quint8 m_checkState : 2 = Qt::Unchecked;
    quint8 m_cellRoom : 7 = 0; // cells allocated past m_cellCount
    int m_tag = 0;
    TCustomSysObject* m_object;
    TRowLink* m_link = nullptr;
    std::vector<TLinkedTreeNode*> m_children;
    TCell* m_cells = nullptr; // m_cellCount of them, in the order they were first given
    // While queued: the tree whose pending list holds this row, and its slot there. A row whose
    // change the bracket's end announces has its slot in its own tree's list (m_dirty tells
    // only that it may: the list is dropped at once, without visiting the rows).
    TVeskoraTreeList* m_pendingTree = nullptr;
    quint32 m_pendingIndex = 0;
    // While the bracket's end groups the rows it announces: this row's group among their parents
    // (1 on), else 0.
    mutable quint32 m_runGroup = 0;
};

// Items of an image combo shown in a status cell: a value, its text and its image.
struct VESKORA_UI_EXPORT TImageComboItems {
    struct TItem {
        TItem(int value, QString text, QString image = {})
            : Value(value), Text(std::move(text)), Image(std::move(image)) {}
        int Value;
        QString Text;
        QString Image; // a resource path of the item's icon; empty for none
    };
    QString Name;
    QList<TItem> Items;
    // The text of a value; empty for a value not in the list.
    QString TextOf(int value) const;
    // The image of a value; a null icon for a value not in the list or without one.
    QIcon IconOf(int value) const;
};

// How one row shows its status cell, asked for when the cell is painted. Value is the status
// (a combo value or the progress in per cent); without one the row's stored cell is shown.
struct TStatusPresentation {
    enum class Kind { Plain, ImageCombo, ProgressBar };
    Kind kind = Kind::Plain;
    const TImageComboItems* combo = nullptr;
    QVariant value;
};

class QPainter;
class QStyleOptionViewItem;

// A cell drawn as a progress bar from 0 to maximum with text on it, over the cell's own background
// and selection; cell is the view's option for it, already initialised.
VESKORA_UI_EXPORT void PaintProgressCell(QPainter* painter, QStyleOptionViewItem cell, int maximum, int value,
                                         const QString& text);

// The tree list of the host: a view on a model of linked rows, an update bracket that coalesces
// refreshes, a filter, incremental search, per-row status presentation, row styles, cell hints,
// check boxes, and its layout kept in the registry.
class VESKORA_UI_EXPORT TVeskoraTreeList : public QTreeView {
    Q_OBJECT
public:
    explicit TVeskoraTreeList(QWidget* parent = nullptr);
    ~TVeskoraTreeList() override;

    // The update bracket: rows refreshed inside it are rewritten once, when the outermost
    // bracket closes; the view then hears of the changed rows as one change per run of
    // neighbouring rows, and the rows are sorted once, only when rows came or a sort key
    // changed.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    // Columns and their captions.
    void setColumnCount(int count);
    int columnCount() const { return m_columnCount; }
    void setHeaderLabels(const QStringList& labels);
    QString HeaderText(int column) const;

    // Top-level rows; the tree owns them.
    int topLevelItemCount() const;
    TLinkedTreeNode* topLevelItem(int index) const;
    void addTopLevelItem(TLinkedTreeNode* row);
    void insertTopLevelItem(int index, TLinkedTreeNode* row);
    TLinkedTreeNode* takeTopLevelItem(int index);
    int indexOfTopLevelItem(const TLinkedTreeNode* row) const;
    // Every row, depth first in view order.
    void ForEachRow(const std::function<void(TLinkedTreeNode*)>& visit) const;
    // Moves a row with its children under another parent (none: top level) at a position
    // (-1: at the end, or where the sort puts it); expansion and selection go with it.
    void MoveRow(TLinkedTreeNode* row, TLinkedTreeNode* newParent, int position = -1);

    TLinkedTreeNode* currentItem() const;
    void setCurrentItem(TLinkedTreeNode* row);
    TLinkedTreeNode* itemAt(const QPoint& viewportPos) const;
    TLinkedTreeNode* itemFromIndex(const QModelIndex& index) const;
    QModelIndex indexFromItem(const TLinkedTreeNode* row, int column = 0) const;
    void scrollToItem(const TLinkedTreeNode* row);
    QRect visualItemRect(const TLinkedTreeNode* row) const;
    void sortItems(int column, Qt::SortOrder order);

    // Removes every row; unlink procedures run for each. The rows that were expanded are
    // remembered by their object and tag, and are expanded again when such rows come back
    // (after a reconnect the tree is built anew).
    void ClearRows();
    void clear() { ClearRows(); }

    // Rows for which the filter is false are hidden, with their children; none shows all.
    // The user cancels a filter with Escape (when no search is being typed); then
    // FilterCancelled is emitted. The caption says what the filter shows: the header's hint
    // while it applies.
    void SetFilter(std::function<bool(TLinkedTreeNode*)> filter, const QString& caption = {});
    void ApplyFilter();
    bool Filtered() const { return bool(m_filter); }
    QString FilterCaption() const { return m_filterCaption; }
    void CancelFilter();

    // A row whose children are made only when it is expanded says here that it has some, so that
    // it shows the expand sign before they exist.
    std::function<bool(const TLinkedTreeNode*)> OnHasChildren;

    // Incremental search: the first row after the current one (wrapping) whose text in the search
    // column contains the text, case-insensitively, becomes current; its parents are expanded and
    // OnFoundSearchNode is called with it. Returns the row, or none.
    void SetIncSearchColumn(int column) { m_searchColumn = column; }
    int IncSearchColumn() const { return m_searchColumn; }
    TLinkedTreeNode* IncSearch(const QString& text);
    QString IncSearchText() const { return m_searchText; }
    std::function<void(TLinkedTreeNode*)> OnFoundSearchNode;

    // The column whose cells show a status through an image combo's text and image or a progress
    // bar (its value in per cent); the row decides which, when the cell is painted.
    void SetStatusColumn(int column) { m_statusColumn = column; }
    int StatusColumn() const { return m_statusColumn; }
    std::function<TStatusPresentation(TLinkedTreeNode*)> OnGetStatusProperties;
    // The text a user sees in a cell, the status column's presentation included.
    QString DisplayText(TLinkedTreeNode* item, int column) const;
    // The image of a cell (the status image combo's).
    QIcon DisplayIcon(TLinkedTreeNode* item, int column) const;
    // The presentation of a row's status cell (plain without OnGetStatusProperties).
    TStatusPresentation StatusPresentation(TLinkedTreeNode* item) const;

    // Text colour of a whole row, kept when the row is selected; invalid keeps the default.
    std::function<QColor(TLinkedTreeNode*)> OnGetContentStyle;
    // A cell's hint; an empty text shows none.
    std::function<QString(TLinkedTreeNode*, int column)> OnGetCellHint;
    QColor ContentColor(TLinkedTreeNode* item) const;
    QString CellHint(TLinkedTreeNode* item, int column) const;
    // The palette a row's cells are drawn with.
    QPalette RowPalette(TLinkedTreeNode* item, const QPalette& base) const;

    // The column whose cells hold the rows' check boxes; OnCheckChanged is told of every row a
    // user's click changed.
    void SetCheckColumn(int column) { m_checkColumn = column; }
    int CheckColumn() const { return m_checkColumn; }
    std::function<void(TLinkedTreeNode*)> OnCheckChanged;
    // Each row's box is its own: a parent neither shows its children's state nor checks them, and
    // a box given PartiallyChecked shows grey. Set before rows come.
    void SetOwnCheckBoxes(bool own) { m_ownChecks = own; }
    bool OwnCheckBoxes() const { return m_ownChecks; }

    // Cells edited in place (a double click or F2 starts the editor): OnCanEdit says
    // whether a cell may be edited or a box clicked (none: only the boxes); OnCellEdited is given
    // the new text before it is kept and raises to refuse it, and the refusal goes to
    // OnEditRefused while the cell keeps its text.
    std::function<bool(TLinkedTreeNode*, int column)> OnCanEdit;
    std::function<void(TLinkedTreeNode*, int column, const QString& text)> OnCellEdited;
    std::function<void(const Exception&)> OnEditRefused;
    bool CanEdit(TLinkedTreeNode* row, int column) const;
    // Opens the cell's editor, as a double click on it would.
    void EditCell(TLinkedTreeNode* row, int column);

    // Whether the focused cell is outlined; a whole-row selection needs none.
    bool ShowFocusRect() const { return m_showFocusRect; }
    void SetShowFocusRect(bool show) { m_showFocusRect = show; }

    enum class HitZone { None, Row, Other };
    HitZone HitTest(const QPoint& viewportPos) const;

    void ExpandAll(TLinkedTreeNode* from = nullptr);
    void CollapseAll(TLinkedTreeNode* from = nullptr);

    // Columns follow their content until the user sets a width (also one kept by a stored layout).
    bool ColumnSizedByUser(int column) const { return m_userSized.contains(column); }
    // A width kept from an earlier session, taken as the user's: the content no longer sizes it.
    void SetUserColumnWidth(int column, int width) {
        m_userSized.insert(column);
        setColumnWidth(column, width);
    }
    void FitColumns();
    // A fit once the event loop is back, however many times it is asked for before.
    void QueueFit();
    // The header's menu: a check item per column to show or hide it, and one to show all.
    QMenu* CreateHeaderMenu(QWidget* parent);

    // Column widths, order and visibility under <key>\<name>; restoring keeps the widths the user
    // set and fits the other columns again.
    void StoreLayout(TRegistry& registry, const QString& key, const QString& name) const;
    bool RestoreLayout(TRegistry& registry, const QString& key, const QString& name);

signals:
    void itemDoubleClicked(TLinkedTreeNode* row, int column);
    void currentItemChanged(TLinkedTreeNode* current);
    void FilterCancelled();

protected:
    bool viewportEvent(QEvent* event) override;
    // Rows are all one height and their editors are closed by a change: a change repaints the rows on screen;
    // it never looks the changed rows up in the layout (a search linear in the rows shown).
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TLinkedTreeNode;
    friend class TTreeListModel;
    friend class TTreeListDelegate;
    using TRowKey = quint64;
    void QueueRefresh(TLinkedTreeNode* node);
    void MarkDirty(TLinkedTreeNode* node);
    bool IsDirty(const TLinkedTreeNode* node) const;
    void Forget(TLinkedTreeNode* node);
    void ForgetDirty(TLinkedTreeNode* node);
    void DropDirty();
    bool FlushPending();
    void EmitDirtyRuns();
    bool Attached(const TLinkedTreeNode* node) const;
    void Inserting(TLinkedTreeNode* parent, int position, TLinkedTreeNode* child);
    void Inserted(TLinkedTreeNode* child);
    void Removing(TLinkedTreeNode* parent, int position);
    void Removed();
    void CellChanged(TLinkedTreeNode* node, int column);
    // The rows' expanded and hidden states, told to the view from a row down (after a reset of
    // the view, which forgets which rows it hid).
    void FitToContents(const QList<int>& columns);
    void ApplyRowStates(TLinkedTreeNode* from, bool afterReset);
    void ApplyHidden(TLinkedTreeNode* node);
    void SortNow();
    void SortChildren(TLinkedTreeNode* parent, int column, Qt::SortOrder order, bool deep);
    bool SortKeyChanged(TLinkedTreeNode* node, const QVariant& before) const;
    QVariant SortKey(TLinkedTreeNode* node) const;
    int SortColumn() const;
    void UserChecked(TLinkedTreeNode* node, Qt::CheckState state);
    bool EditedCell(TLinkedTreeNode* row, int column, const QVariant& value);
    std::optional<TRowKey> KeyOf(const TLinkedTreeNode* node) const;
    TLinkedTreeNode* Search(const QString& text, bool includeCurrent);

    TTreeListModel* m_model;
    TLinkedTreeNode* m_root;
    int m_columnCount = 1;
    QStringList m_headerLabels;
    int m_updateCount = 0;
    bool m_flushing = false;
    bool m_bulk = false;        // rows came silently after ClearRows; the bracket's end resets
    bool m_sortPending = false; // rows came or a sort key changed inside the bracket
    bool m_statusDirty = false; // a status-only change inside the bracket
    bool m_fitting = false;
    bool m_fitQueued = false;
    bool m_rowsCame = false;
    bool m_headerPressed = false;
    bool m_showFocusRect = true;
    bool m_searching = false;
    int m_quiet = 0; // cell writes that the caller announces itself
    std::vector<TLinkedTreeNode*> m_pending;
    // The rows to announce, with where each was when it was marked: a storm's rows lie all over
    // the heap, and the bracket's end reads them again only when rows moved meanwhile.
    struct TDirtyRow {
        TLinkedTreeNode* Row;
        const TLinkedTreeNode* Parent;
        int Position;
        quint32 Group; // the parent's group, while the bracket's end groups the rows
    };
    std::vector<TDirtyRow> m_dirty;
    std::vector<TDirtyRow> m_grouped; // the bracket's end's, kept for its capacity
    bool m_announcingRuns = false;    // the bracket's end is telling the view of the marked rows
    bool m_shapeChanged = false;      // rows came, went or moved since the first was marked
    std::function<bool(TLinkedTreeNode*)> m_filter;
    QString m_filterCaption;
    int m_searchColumn = 0;
    QString m_searchText;
    int m_statusColumn = -1;
    int m_checkColumn = -1;
    bool m_ownChecks = false;
    QSet<int> m_userSized;
    QSet<TRowKey> m_rememberedExpanded;
};

// Walks every row of a tree depth first, in view order, as Qt's item iterators do.
class VESKORA_UI_EXPORT TTreeRowIterator {
public:
    explicit TTreeRowIterator(const TVeskoraTreeList* tree);
    TLinkedTreeNode* operator*() const { return m_current; }
    TTreeRowIterator& operator++();

private:
    TLinkedTreeNode* m_current;
};
