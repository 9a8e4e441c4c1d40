#pragma once

#include "UiExport.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTreeWidget>
#include <cstddef>
#include <functional>
#include <vector>

class TCustomSysObject;
class TRegistry;
class TVeskoraTreeList;

// A row that stands for one object. The object keeps a pointer to its row; when the row goes,
// its unlink procedure clears that pointer, and the refresh procedure rewrites the row's cells.
class VESKORA_UI_EXPORT TLinkedTreeNode : public QTreeWidgetItem {
public:
    explicit TLinkedTreeNode(TCustomSysObject* object = nullptr);
    ~TLinkedTreeNode() override;

    TCustomSysObject* Object() const { return m_object; }
    void SetObject(TCustomSysObject* object) { m_object = object; }
    std::function<void(TLinkedTreeNode*)> RefreshProc;
    std::function<void(TLinkedTreeNode*)> UnlinkProc;

    // Rewrites the cells now, or, inside the tree's update bracket, once when it closes.
    void Refresh();
    TVeskoraTreeList* Tree() const;

private:
    friend class TVeskoraTreeList;
    TCustomSysObject* m_object;
    bool m_refreshPending = false;
    // While queued: the tree whose pending list holds this row, and its slot there (the row may
    // already be out of the tree's model when it is destroyed, e.g. inside clear()).
    TVeskoraTreeList* m_pendingTree = nullptr;
    std::size_t m_pendingIndex = 0;
};

// Items of an image combo shown in a status cell: a value and its text.
struct VESKORA_UI_EXPORT TImageComboItems {
    struct TItem {
        int Value;
        QString Text;
    };
    QString Name;
    QList<TItem> Items;
    // The text of a value; empty for a value not in the list.
    QString TextOf(int value) const;
};

// How one row shows its status cell.
struct TStatusPresentation {
    enum class Kind { Plain, ImageCombo, ProgressBar };
    Kind kind = Kind::Plain;
    const TImageComboItems* combo = nullptr;
};

// The tree list of the host: a QTreeWidget with linked rows, an update bracket that coalesces
// refreshes, a filter, incremental search, per-row status presentation, row styles, cell hints,
// and its layout kept in the registry.
class VESKORA_UI_EXPORT TVeskoraTreeList : public QTreeWidget {
    Q_OBJECT
public:
    explicit TVeskoraTreeList(QWidget* parent = nullptr);
    ~TVeskoraTreeList() override;

    // The update bracket: rows refreshed inside it are rewritten once, when the outermost
    // bracket closes, and the view repaints then. A refresh inside costs a flag and a queue slot;
    // rows deleted meanwhile are skipped. Sorting is off inside and sorts once at the end (also
    // when it was switched on inside the bracket).
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    // Removes every row inside one update bracket; unlink procedures run for each.
    void ClearRows();

    // Rows for which the filter is false are hidden, with their children; none shows all.
    void SetFilter(std::function<bool(QTreeWidgetItem*)> filter);
    void ApplyFilter();

    // Incremental search: the first row after the current one (wrapping) whose text in the search
    // column contains the text, case-insensitively, becomes current; its parents are expanded and
    // OnFoundSearchNode is called with it. Returns the row, or none.
    void SetIncSearchColumn(int column) { m_searchColumn = column; }
    int IncSearchColumn() const { return m_searchColumn; }
    QTreeWidgetItem* IncSearch(const QString& text);
    QString IncSearchText() const { return m_searchText; }
    std::function<void(QTreeWidgetItem*)> OnFoundSearchNode;

    // The column whose cells show a status through an image combo's text or a progress bar (its
    // value in per cent); the row decides which.
    void SetStatusColumn(int column) { m_statusColumn = column; }
    int StatusColumn() const { return m_statusColumn; }
    std::function<TStatusPresentation(QTreeWidgetItem*)> OnGetStatusProperties;
    // The text a user sees in a cell, the status column's presentation included.
    QString DisplayText(QTreeWidgetItem* item, int column) const;
    // The presentation of a row's status cell (plain without OnGetStatusProperties).
    TStatusPresentation StatusPresentation(QTreeWidgetItem* item) const;

    // Text colour of a whole row; an invalid colour keeps the default.
    std::function<QColor(QTreeWidgetItem*)> OnGetContentStyle;
    // A cell's hint; an empty text shows none.
    std::function<QString(QTreeWidgetItem*, int column)> OnGetCellHint;
    // What OnGetContentStyle and OnGetCellHint give for a row or cell (invalid / empty without).
    QColor ContentColor(QTreeWidgetItem* item) const;
    QString CellHint(QTreeWidgetItem* item, int column) const;

    // Whether the focused cell is outlined; a whole-row selection needs none.
    bool ShowFocusRect() const { return m_showFocusRect; }
    void SetShowFocusRect(bool show) { m_showFocusRect = show; }

    enum class HitZone { None, Row, Other };
    HitZone HitTest(const QPoint& viewportPos) const;

    void ExpandAll(QTreeWidgetItem* from = nullptr);
    void CollapseAll(QTreeWidgetItem* from = nullptr);

    // Column widths, order and visibility under <key>\<name>.
    void StoreLayout(TRegistry& registry, const QString& key, const QString& name) const;
    bool RestoreLayout(TRegistry& registry, const QString& key, const QString& name);

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TLinkedTreeNode;
    friend class TTreeListDelegate;
    void QueueRefresh(TLinkedTreeNode* node);
    void Forget(TLinkedTreeNode* node);
    bool FlushPending();
    // The search behind IncSearch; includeCurrent starts at the current row instead of after it
    // (typing one more character keeps a current row that still matches).
    QTreeWidgetItem* Search(const QString& text, bool includeCurrent);
    QTreeWidgetItem* ItemOf(const QModelIndex& index) const { return itemFromIndex(index); }

    int m_updateCount = 0;
    bool m_flushing = false;
    bool m_sortingWasEnabled = false;
    bool m_showFocusRect = true;
    bool m_searching = false;
    std::vector<TLinkedTreeNode*> m_pending;
    std::function<bool(QTreeWidgetItem*)> m_filter;
    int m_searchColumn = 0;
    QString m_searchText;
    int m_statusColumn = -1;
};
