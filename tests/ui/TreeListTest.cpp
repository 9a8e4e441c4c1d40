// The host tree list: linked rows, the update bracket, filter, incremental search, status
// presentation, styles, hints, hit test, expand / collapse and the stored layout.
#include "ui/TreeList.h"
#include "core/Exceptions.h"
#include "core/Registry.h"
#include "core/SysObject.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Counts refreshes and unlinks per row, by the row's address (kept after a row is gone).
struct TLog {
    // Keyed by the address as a number, so a count can be looked up after the row is deleted
    // without touching its memory. A row whose refresh never ran has no entry here.
    std::map<quintptr, int> refreshes;
    // One entry for each call of the unlink hook, in call order. A row unlinked twice would stand
    // here twice, which is why tests compare the size as well as look for a row.
    std::vector<quintptr> unlinked;
    // Looks up with find() because operator[] would insert a zero entry. Tests check
    // refreshes.empty() and refreshes.size(), so asking about a row must not add one.
    int RefreshesOf(quintptr node) const {
        const auto it = refreshes.find(node);
        return it == refreshes.end() ? 0 : it->second;
    }
    int RefreshesOf(const TLinkedTreeNode* node) const { return RefreshesOf(quintptr(node)); }
};

// The hooks keep a reference to the log, so the log has to outlive the row. Tests therefore
// declare the log before the tree: locals die in reverse order, and the tree's rows can still
// report their unlinking. A parent wins over a tree when both are given; with neither, the row is
// loose and the caller has to delete it or place it.
TLinkedTreeNode* MakeNode(TLog& log, const QString& name, TLinkedTreeNode* parent = nullptr,
                          TVeskoraTreeList* tree = nullptr) {
    auto* node = new TLinkedTreeNode();
    node->setText(0, name);
    // Counts calls of the hook, not calls of Refresh(). The difference between the two is what the
    // bracket tests measure.
    node->SetRefreshProc([&log](TLinkedTreeNode* n) { ++log.refreshes[quintptr(n)]; });
    node->SetUnlinkProc([&log](TLinkedTreeNode* n) { log.unlinked.push_back(quintptr(n)); });
    if (parent)
        parent->addChild(node);
    else if (tree)
        tree->addTopLevelItem(node);
    return node;
}

// Takes an address saved before the deletion, so callers need not use a pointer to a row that no
// longer exists.
bool Unlinked(const TLog& log, quintptr node) {
    return std::find(log.unlinked.begin(), log.unlinked.end(), node) != log.unlinked.end();
}

} // namespace

// With no bracket open there is nothing to wait for, so the hook has run by the time Refresh()
// returns.
TEST(TreeList, RefreshOutsideBracketRunsNow) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* node = MakeNode(log, "a", nullptr, &tree);
    node->Refresh();
    EXPECT_EQ(log.RefreshesOf(node), 1);
    // A row in no tree refreshes at once as well.
    TLinkedTreeNode* loose = MakeNode(log, "loose");
    // A loose row has no tree whose bracket could be asked, and Refresh() must cope with that. The
    // count is read before the delete below, while the pointer is still good.
    loose->Refresh();
    EXPECT_EQ(log.RefreshesOf(loose), 1);
    delete loose;
}

// Inside a bracket Refresh() just marks the row. Three calls on one row and one call on another
// give no hook call until EndUpdate(), and then one hook call per row.
TEST(TreeList, BracketCoalescesRefreshes) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* a = MakeNode(log, "a", nullptr, &tree);
    TLinkedTreeNode* b = MakeNode(log, "b", nullptr, &tree);
    tree.BeginUpdate();
    EXPECT_EQ(tree.UpdateCount(), 1);
    // Painting of the viewport is held back for as long as the bracket is open, so half-made
    // changes are not drawn.
    EXPECT_FALSE(tree.viewport()->updatesEnabled());
    a->Refresh();
    a->Refresh();
    a->Refresh();
    b->Refresh();
    EXPECT_EQ(log.RefreshesOf(a), 0);
    EXPECT_EQ(log.RefreshesOf(b), 0);
    tree.EndUpdate();
    EXPECT_EQ(tree.UpdateCount(), 0);
    EXPECT_TRUE(tree.viewport()->updatesEnabled());
    EXPECT_EQ(log.RefreshesOf(a), 1);
    EXPECT_EQ(log.RefreshesOf(b), 1);
    // A second bracket queues the row again.
    tree.BeginUpdate();
    // The first end must have taken the pending mark off the row. If the mark stayed, this refresh
    // would count as queued already and the total would stay at 1.
    a->Refresh();
    tree.EndUpdate();
    EXPECT_EQ(log.RefreshesOf(a), 2);
    // An unbalanced end does nothing.
    tree.EndUpdate();
    // The count stops at zero. At -1 the next BeginUpdate() would bring it just to 0, and that
    // bracket would hold nothing back.
    EXPECT_EQ(tree.UpdateCount(), 0);
}

// Brackets are counted, so helpers that open their own can be called inside a larger one. The
// inner end lowers the count from 2 to 1 and does nothing else; refreshes and painting wait for
// the outer end.
TEST(TreeList, NestedBracketsRefreshAtOutermostEnd) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* a = MakeNode(log, "a", nullptr, &tree);
    tree.BeginUpdate();
    tree.BeginUpdate();
    EXPECT_EQ(tree.UpdateCount(), 2);
    a->Refresh();
    tree.EndUpdate();
    EXPECT_EQ(tree.UpdateCount(), 1);
    EXPECT_EQ(log.RefreshesOf(a), 0);
    EXPECT_FALSE(tree.viewport()->updatesEnabled());
    // The row is already queued from before the inner end. Asking again must not queue it twice,
    // so the count after the outer end is 1, not 2.
    a->Refresh();
    tree.EndUpdate();
    EXPECT_EQ(log.RefreshesOf(a), 1);
    EXPECT_TRUE(tree.viewport()->updatesEnabled());
}

// The queue of pending rows must forget a row that is deleted before the bracket closes. Otherwise
// EndUpdate() would call the hook through freed memory.
TEST(TreeList, RowDeletedWhilePendingIsNotTouched) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* a = MakeNode(log, "a", nullptr, &tree);
    TLinkedTreeNode* b = MakeNode(log, "b", nullptr, &tree);
    TLinkedTreeNode* child = MakeNode(log, "child", a);
    tree.BeginUpdate();
    a->Refresh();
    child->Refresh();
    b->Refresh();
    // The addresses are saved as numbers while both rows exist, because the pointers may not be
    // used after the delete.
    const quintptr gone = quintptr(a);
    const quintptr goneChild = quintptr(child);
    delete a; // takes its child with it
    EXPECT_TRUE(Unlinked(log, gone));
    EXPECT_TRUE(Unlinked(log, goneChild));
    tree.EndUpdate();
    // Neither the deleted row nor the child deleted with it is refreshed, while the row that
    // survived still gets its one refresh.
    EXPECT_EQ(log.RefreshesOf(gone), 0);
    EXPECT_EQ(log.RefreshesOf(goneChild), 0);
    EXPECT_EQ(log.RefreshesOf(b), 1);
}

// Clearing is a different way out than deleting a row: the rows have already left the view when
// they are destroyed, so a pending row cannot count on finding its tree through the view at that
// moment.
TEST(TreeList, ClearRowsInsideBracketDropsPendingRows) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* a = MakeNode(log, "a", nullptr, &tree);
    TLinkedTreeNode* child = MakeNode(log, "child", a);
    tree.BeginUpdate();
    a->Refresh();
    child->Refresh();
    tree.ClearRows(); // clear() detaches the rows from the view before deleting them
    // ClearRows() leaves the caller's bracket open; had it closed the bracket, the EndUpdate()
    // below would be one too many.
    EXPECT_EQ(tree.UpdateCount(), 1);
    // Parent and child are each unlinked once, although one call removed both.
    EXPECT_EQ(log.unlinked.size(), 2u);
    tree.EndUpdate();
    EXPECT_TRUE(log.refreshes.empty());
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

// Checks the bracket under load: 100000 requests for 1000 rows, then ten deletions among the
// pending rows, and still one refresh for each row that is left.
TEST(TreeList, AStormRefreshesEachRowOnceAtTheBracketsEnd) {
    TLog log;
    TVeskoraTreeList tree;
    std::vector<TLinkedTreeNode*> nodes;
    for (int i = 0; i < 1000; ++i)
        nodes.push_back(MakeNode(log, QString::number(i), nullptr, &tree));
    tree.BeginUpdate();
    // 7919 leaves 919 when divided by 1000, and 919 shares no factor with 1000, so any 1000
    // consecutive values of k hit every row once. The 100000 rounds thus ask for each row 100
    // times, in a scattered order. The largest product, 99999 * 7919, is about 792 million and
    // fits an int.
    for (int k = 0; k < 100000; ++k)
        nodes[std::size_t(k * 7919) % nodes.size()]->Refresh();
    // Rows deleted in the storm are skipped; each deletion is constant work.
    for (int i = 0; i < 10; ++i) {
        // Takes the rows 999 down to 990, all of them pending, and drops their pointers from the
        // vector too, so that the checks below see just the 990 living rows.
        delete nodes.back();
        nodes.pop_back();
    }
    tree.EndUpdate();
    // The number of map entries equals the number of living rows, so no deleted row was refreshed.
    // The loop that follows then rules out a second refresh of any of them.
    EXPECT_EQ(log.refreshes.size(), nodes.size());
    for (TLinkedTreeNode* node : nodes)
        EXPECT_EQ(log.RefreshesOf(node), 1);
}

// A refresh hook is free to use the tree, even to open and close a bracket while the outer one is
// carrying out its final pass. Such a nested end must not refresh a row twice, lose one, or leave
// the count or the painting in the wrong state.
TEST(TreeList, RefreshProcMayRefreshOthersDuringFinalPass) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* a = MakeNode(log, "a", nullptr, &tree);
    TLinkedTreeNode* b = MakeNode(log, "b", nullptr, &tree);
    TLinkedTreeNode* c = MakeNode(log, "c", nullptr, &tree);
    // a's refresh opens a bracket of its own and refreshes b and c there.
    a->SetRefreshProc([&](TLinkedTreeNode* n) {
        // SetRefreshProc() replaces the hook that MakeNode() gave the row, so this one has to do
        // the counting itself.
        ++log.refreshes[quintptr(n)];
        tree.BeginUpdate();
        b->Refresh();
        c->Refresh();
        tree.EndUpdate();
    });
    tree.BeginUpdate();
    a->Refresh();
    b->Refresh();
    tree.EndUpdate();
    EXPECT_EQ(log.RefreshesOf(a), 1);
    EXPECT_EQ(log.RefreshesOf(b), 1); // still queued from the outer bracket
    // c was not queued by the outer bracket at all; it is asked for by a's hook during the final
    // pass and must still get its refresh.
    EXPECT_EQ(log.RefreshesOf(c), 1);
    EXPECT_EQ(tree.UpdateCount(), 0);
    EXPECT_TRUE(tree.viewport()->updatesEnabled());
}

// Follows the order of the rows through a bracket with sorting on. It starts as a, b; "0" is added
// and stays last; the first row becomes "z" and stays first, giving z, b, 0. The end sorts once
// more and leaves 0, b, z.
TEST(TreeList, BracketDefersSorting) {
    TLog log;
    TVeskoraTreeList tree;
    MakeNode(log, "b", nullptr, &tree);
    MakeNode(log, "a", nullptr, &tree);
    tree.sortByColumn(0, Qt::AscendingOrder);
    tree.setSortingEnabled(true);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "a");
    tree.BeginUpdate();
    MakeNode(log, "0", nullptr, &tree);
    EXPECT_EQ(tree.topLevelItem(2)->text(0), "0"); // rows coming inside the bracket wait for its end
    tree.topLevelItem(0)->setText(0, "z");
    // A changed sort text does not move the row while the bracket is open, so the positions a
    // caller works with stay put until the end.
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "z");
    tree.EndUpdate();
    // Whatever the bracket does to hold sorting back, the view must report sorting as enabled
    // again afterwards.
    EXPECT_TRUE(tree.isSortingEnabled());
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts << tree.topLevelItem(i)->text(0);
    QStringList sorted = texts;
    sorted.sort();
    EXPECT_EQ(texts, sorted);
    EXPECT_EQ(texts.last(), "z");
}

// The end of a bracket has two duties, and their order matters: the pending hooks run first and
// the sort follows. Sorting first would use the old texts and leave the row that turns into "d" in
// front of "c".
TEST(TreeList, RefreshedSortTextsAreSortedOnceTheBracketCloses) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* b = MakeNode(log, "b", nullptr, &tree);
    MakeNode(log, "c", nullptr, &tree);
    tree.sortByColumn(0, Qt::AscendingOrder);
    tree.setSortingEnabled(true);
    // This hook rewrites the text the tree is sorted by, in place of the counting hook from
    // MakeNode().
    b->SetRefreshProc([](TLinkedTreeNode* n) { n->setText(0, "d"); });
    tree.BeginUpdate();
    b->Refresh();
    EXPECT_EQ(tree.topLevelItem(0), b); // not yet rewritten
    tree.EndUpdate();
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "c");
    EXPECT_EQ(tree.topLevelItem(1), b);
}

// Sorting is off when the bracket opens and is switched on inside it. The end must keep that newer
// wish, not return to the state from before BeginUpdate().
TEST(TreeList, SortingSwitchedOnInsideBracketStaysOn) {
    TLog log;
    TVeskoraTreeList tree;
    // Names the column and the order beforehand; setSortingEnabled(true) takes both from the
    // header's indicator.
    tree.header()->setSortIndicator(0, Qt::AscendingOrder);
    tree.BeginUpdate();
    MakeNode(log, "b", nullptr, &tree);
    MakeNode(log, "a", nullptr, &tree);
    tree.setSortingEnabled(true);
    tree.EndUpdate();
    EXPECT_TRUE(tree.isSortingEnabled());
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "a");
}

// A row must announce its end once, whichever way it goes: deleted by itself, removed by
// ClearRows(), or destroyed together with the tree.
TEST(TreeList, UnlinkOnDestructionAndClear) {
    TLog log;
    {
        // The tree lives in an inner scope so that the log, declared outside, can be read after
        // the tree's destructor has run.
        TVeskoraTreeList tree;
        TLinkedTreeNode* a = MakeNode(log, "a", nullptr, &tree);
        TLinkedTreeNode* child = MakeNode(log, "child", a);
        const quintptr gone = quintptr(child);
        delete child;
        EXPECT_EQ(log.unlinked, std::vector<quintptr>{gone});
        MakeNode(log, "c1", a);
        MakeNode(log, "b", nullptr, &tree);
        // Starts the count anew, since the deleted child is already logged. What remains for
        // ClearRows() is a, c1 and b, hence the three below.
        log.unlinked.clear();
        tree.ClearRows();
        EXPECT_EQ(log.unlinked.size(), 3u);
        EXPECT_EQ(tree.topLevelItemCount(), 0);
        EXPECT_TRUE(tree.viewport()->updatesEnabled());
        log.unlinked.clear();
        MakeNode(log, "d", nullptr, &tree);
        // This bracket is never closed. The tree goes out of scope with a row still pending, and
        // its destructor has to deal with that.
        tree.BeginUpdate();
        tree.topLevelItem(0)->setText(1, "x");
        static_cast<TLinkedTreeNode*>(tree.topLevelItem(0))->Refresh(); // pending when the tree goes
    }
    // The tree's own destruction unlinks its rows (and touches no pending row afterwards).
    EXPECT_EQ(log.unlinked.size(), 1u);
    // The pending refresh is dropped, not carried out. It was the one refresh asked for in this
    // test, so the map must be empty.
    EXPECT_TRUE(log.refreshes.empty());
}

// A row is shown when it passes the filter and the rows above it do too. Rows are hidden, not
// removed, so the same row objects come back when the filter changes.
TEST(TreeList, FilterHidesRowsWithTheirChildren) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* keep = MakeNode(log, "keep", nullptr, &tree);
    TLinkedTreeNode* keepChild = MakeNode(log, "keep child", keep);
    TLinkedTreeNode* dropChild = MakeNode(log, "drop child", keep);
    TLinkedTreeNode* drop = MakeNode(log, "drop", nullptr, &tree);
    TLinkedTreeNode* underDrop = MakeNode(log, "keep under drop", drop);
    // The predicate answers true for a row to keep. Here the texts starting with "drop" fail,
    // which leaves "keep under drop" passing on its own account.
    tree.SetFilter([](TLinkedTreeNode* item) { return !item->text(0).startsWith("drop"); });
    EXPECT_FALSE(keep->isHidden());
    EXPECT_FALSE(keepChild->isHidden());
    EXPECT_TRUE(dropChild->isHidden());
    EXPECT_TRUE(drop->isHidden());
    EXPECT_TRUE(underDrop->isHidden()); // passes, but its parent does not
    // Re-evaluated on demand.
    drop->setText(0, "kept now");
    // Runs the stored predicate over the present texts. "kept now" passes, which also brings back
    // the row under it, while "drop child" still fails.
    tree.ApplyFilter();
    EXPECT_FALSE(drop->isHidden());
    EXPECT_FALSE(underDrop->isHidden());
    EXPECT_TRUE(dropChild->isHidden());
    // A null filter means no filter, and the rows it had hidden are shown again.
    tree.SetFilter(nullptr);
    EXPECT_FALSE(dropChild->isHidden());
    // Applying a filter must leave painting switched on for a caller that has no bracket open.
    EXPECT_TRUE(tree.viewport()->updatesEnabled());
}

namespace {
// Two channels, each with a collapsed folder of door nodes.
struct TSearchTree {
    // Declared before the tree, because members are destroyed in reverse order: the rows' unlink
    // hooks still write to the log while the tree is going down.
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* channelA;
    TLinkedTreeNode* folderA;
    TLinkedTreeNode* front;
    TLinkedTreeNode* channelB;
    TLinkedTreeNode* folderB;
    TLinkedTreeNode* back;
    // The rows handed to OnFoundSearchNode, in order, so a test can tell both which row was
    // reported and whether a report came at all.
    std::vector<TLinkedTreeNode*> found;
    // "uks" occurs in both door names and "front" in the first one alone, so the tests can tell a
    // repeated search from a unique one. The callback captures this, so the object has to stay
    // where it was built.
    TSearchTree() {
        channelA = MakeNode(log, "Kanal A", nullptr, &tree);
        folderA = MakeNode(log, "Sõlmed", channelA);
        front = MakeNode(log, "Esiuks FRONT", folderA);
        channelB = MakeNode(log, "Kanal B", nullptr, &tree);
        folderB = MakeNode(log, "Sõlmed", channelB);
        back = MakeNode(log, "Tagauks", folderB);
        tree.OnFoundSearchNode = [this](TLinkedTreeNode* item) { found.push_back(item); };
        // Everything starts closed, so a branch found open later was opened by the search.
        tree.collapseAll();
    }
};

// Delivers the key straight to the widget, without a shown window or keyboard focus. The call
// returns after the key is handled, so the result can be checked on the next line. The text stays
// empty for keys that type nothing, such as Backspace.
void Press(QWidget& widget, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&widget, &event);
}
} // namespace

// A search looks for the text anywhere in a cell, whatever its case, and makes the row it finds
// the current one. The rows above the match are opened; branches without the match are left alone.
TEST(TreeList, IncSearchPartialMatchExpandsAndReports) {
    TSearchTree t;
    EXPECT_EQ(t.tree.IncSearch("front"), t.front);
    EXPECT_EQ(t.tree.currentItem(), t.front);
    EXPECT_TRUE(t.channelA->isExpanded());
    EXPECT_TRUE(t.folderA->isExpanded());
    EXPECT_FALSE(t.channelB->isExpanded());
    ASSERT_EQ(t.found.size(), 1u);
    EXPECT_EQ(t.found[0], t.front);
    // The text is kept as it was passed in, so the typed search can go on from it.
    EXPECT_EQ(t.tree.IncSearchText(), "front");
    // The next match after the current row, wrapping.
    EXPECT_EQ(t.tree.IncSearch("UKS"), t.back);
    EXPECT_TRUE(t.folderB->isExpanded());
    // The current row is now the last door, so the search passes the end of the tree and starts
    // over from the top, where "Esiuks FRONT" matches.
    EXPECT_EQ(t.tree.IncSearch("uks"), t.front);
    // No match: nothing changes, no callback.
    const std::size_t reports = t.found.size();
    // A miss returns null and must leave the user where he was: same current row and no report.
    EXPECT_EQ(t.tree.IncSearch("xyz"), nullptr);
    EXPECT_EQ(t.tree.currentItem(), t.front);
    EXPECT_EQ(t.found.size(), reports);
}

// The search looks in one column at a time and leaves out rows hidden by the filter, so it cannot
// make an invisible row current.
TEST(TreeList, IncSearchSkipsFilteredRowsAndUsesTheSearchColumn) {
    TSearchTree t;
    // The row takes a text for column 2 before the tree has such a column; rows keep their cells
    // independently of the column count.
    t.back->setText(2, "front door");
    t.tree.setColumnCount(3);
    t.tree.SetFilter([&](TLinkedTreeNode* item) { return item != t.front; });
    // The row with "FRONT" in its name is hidden, and the text in column 2 does not count yet
    // because the search still looks in the first column.
    EXPECT_EQ(t.tree.IncSearch("front"), nullptr);
    t.tree.SetIncSearchColumn(2);
    EXPECT_EQ(t.tree.IncSearch("FRONT D"), t.back);
}

// Each typed character lengthens the search text and searches from the current row, which stays
// current for as long as it matches. Backspace shortens the text, Escape empties it, and a move of
// the current row that did not come from the search ends it.
TEST(TreeList, TypingSearchesIncrementally) {
    TSearchTree t;
    Press(t.tree, Qt::Key_T, "t");
    EXPECT_EQ(t.tree.IncSearchText(), "t");
    EXPECT_EQ(t.tree.currentItem(), t.front); // "Esiuks FRONT" contains "t"
    Press(t.tree, Qt::Key_A, "a");
    EXPECT_EQ(t.tree.IncSearchText(), "ta");
    // "ta" no longer fits "Esiuks FRONT", so the search goes on to "Tagauks".
    EXPECT_EQ(t.tree.currentItem(), t.back);
    // Another character keeps a current row that still matches.
    Press(t.tree, Qt::Key_G, "G", Qt::ShiftModifier);
    // The search text keeps the capital as typed, while the comparison ignores case: "taG" still
    // matches "Tagauks".
    EXPECT_EQ(t.tree.IncSearchText(), "taG");
    EXPECT_EQ(t.tree.currentItem(), t.back);
    Press(t.tree, Qt::Key_Backspace);
    EXPECT_EQ(t.tree.IncSearchText(), "ta");
    EXPECT_EQ(t.tree.currentItem(), t.back);
    Press(t.tree, Qt::Key_Escape);
    EXPECT_EQ(t.tree.IncSearchText(), "");
    // A control key is the tree's: moving the current row resets the search text.
    Press(t.tree, Qt::Key_K, "k");
    EXPECT_EQ(t.tree.IncSearchText(), "k");
    // The first row, "Kanal A", contains a "k" too, but the current row matches and is therefore
    // kept.
    EXPECT_EQ(t.tree.currentItem(), t.back); // "Tagauks"
    // The move comes from outside the search, so the text typed so far must not be continued by
    // the next key.
    t.tree.setCurrentItem(t.channelA);
    EXPECT_EQ(t.tree.IncSearchText(), "");
    // The event carries the text "k" as well, so the modifier has to be looked at; otherwise a
    // shortcut would start a search.
    Press(t.tree, Qt::Key_K, "k", Qt::ControlModifier);
    EXPECT_EQ(t.tree.IncSearchText(), "");
}

namespace {
// Maps the number stored in a status cell to the text shown for it. It lives at namespace scope
// because the presentation holds a pointer to it, which has to stay good for as long as a tree may
// ask.
const TImageComboItems ChannelStatus{"icbChannelStatus",
                                     {{0, "Tundmatu"},
                                      {1, "Keelatud"},
                                      {2, "Ei vasta"},
                                      {3, "Töötab"},
                                      {4, "Probleem"},
                                      {5, "Laadimine"},
                                      {6, "Otsimine"}}};

// The network tree's columns, with the status column's presentation as in the settings window.
struct TStatusTree {
    // Declared first so that it is destroyed last, after the tree whose rows write to it.
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* channel;
    TLinkedTreeNode* loading;
    TLinkedTreeNode* folder;
    TStatusTree() {
        tree.setHeaderLabels({"Objekt", "Aadress", "Nr", "Olek", "Lisainfo"});
        tree.SetStatusColumn(3);
        channel = MakeNode(log, "Kanal", nullptr, &tree);
        // The cell holds the bare number. What the user reads, "Töötab" for 3, is worked out when
        // the text is asked for.
        channel->setData(3, Qt::DisplayRole, 3);
        loading = MakeNode(log, "Laeb", nullptr, &tree);
        // The same kind of number under the progress bar presentation is a percentage, so 42 reads
        // "42 %".
        loading->setData(3, Qt::DisplayRole, 42);
        folder = MakeNode(log, "Sõlmed", channel);
        folder->setText(4, "folder");
        // Decides by row, not by value: the same column shows a combo text, a progress bar or
        // plain text. The folder row gets the default presentation, which shows the cell's own
        // value.
        tree.OnGetStatusProperties = [this](TLinkedTreeNode* item) {
            TStatusPresentation p;
            if (item == loading) {
                p.kind = TStatusPresentation::Kind::ProgressBar;
            } else if (item == channel) {
                p.kind = TStatusPresentation::Kind::ImageCombo;
                p.combo = &ChannelStatus;
            }
            return p;
        };
    }
};
} // namespace

// DisplayText() gives what the cell shows, not what it stores. It asks the row's presentation for
// the status column and takes the other columns' texts as they are.
TEST(TreeList, DisplayTextFollowsThePresentation) {
    TStatusTree t;
    EXPECT_EQ(t.tree.DisplayText(t.channel, 3), "Töötab");
    EXPECT_EQ(t.tree.DisplayText(t.loading, 3), "42 %");
    EXPECT_EQ(t.tree.DisplayText(t.folder, 3), ""); // plain, null
    EXPECT_EQ(t.tree.DisplayText(t.channel, 0), "Kanal");
    EXPECT_EQ(t.tree.DisplayText(t.folder, 4), "folder");
    EXPECT_EQ(t.tree.DisplayText(nullptr, 0), "");
    // The row decides, at the time asked.
    t.loading->setData(3, Qt::DisplayRole, 0);
    // Zero is a value like any other and must read "0 %"; treating it as an empty cell would hide
    // a load that has just begun.
    EXPECT_EQ(t.tree.DisplayText(t.loading, 3), "0 %");
    t.channel->setData(3, Qt::DisplayRole, 99);
    EXPECT_EQ(t.tree.DisplayText(t.channel, 3), ""); // not in the combo
    t.folder->setData(3, Qt::DisplayRole, 7);
    // The folder has no presentation of its own, so the number 7 is shown as plain text and is not
    // looked up in the combo.
    EXPECT_EQ(t.tree.DisplayText(t.folder, 3), "7");
    EXPECT_EQ(ChannelStatus.TextOf(6), "Otsimine");
    // A value that is not in the list gives an empty text, without an error.
    EXPECT_EQ(ChannelStatus.TextOf(-1), "");
}

// Colour and hint come from optional callbacks. The test goes from no callback, through direct
// questions, to what painting and a tool-tip event make of the answers.
TEST(TreeList, StylesAndHintsAreAskedForAndPainted) {
    TStatusTree t;
    // With no callbacks set, an invalid colour and an empty hint stand for "nothing special about
    // this row".
    EXPECT_FALSE(t.tree.ContentColor(t.channel).isValid());
    EXPECT_EQ(t.tree.CellHint(t.channel, 0), "");
    int styleCalls = 0;
    t.tree.OnGetContentStyle = [&](TLinkedTreeNode* item) {
        ++styleCalls;
        // An invalid QColor tells the tree to keep the default text colour.
        return item == t.channel ? QColor(Qt::red) : QColor();
    };
    t.tree.OnGetCellHint = [&](TLinkedTreeNode* item, int column) {
        return item == t.channel && column == 0 ? QStringLiteral("Sõlmel on tehase vaikeparool") : QString();
    };
    EXPECT_EQ(t.tree.ContentColor(t.channel), QColor(Qt::red));
    EXPECT_FALSE(t.tree.ContentColor(t.loading).isValid());
    EXPECT_EQ(t.tree.CellHint(t.channel, 0), "Sõlmel on tehase vaikeparool");
    EXPECT_EQ(t.tree.CellHint(t.channel, 1), "");
    EXPECT_EQ(t.tree.CellHint(nullptr, 0), "");

    // Painting asks for the style of every cell (progress bar and combo cells included).
    t.tree.resize(600, 300);
    // Opens the channel so that the folder row is on screen too: three rows are needed for the
    // count of calls and for the comparison of colours.
    t.tree.ExpandAll();
    // The direct questions above have raised the counter; from here on it counts what painting
    // asks.
    styleCalls = 0;
    const QPixmap shot = t.tree.grab();
    EXPECT_FALSE(shot.isNull());
    // Three visible rows of five cells make 15. More calls are allowed, since a delegate may ask
    // more than once per cell.
    EXPECT_GE(styleCalls, 3 * 5);
    // The styled row's text is drawn in its colour; the others keep the default.
    const QImage image = shot.toImage();
    // Counts the pixels in a row's area that are clearly red. The limits leave room for smoothed
    // letter edges, which mix the red with the background and need not count.
    const auto reddish = [&](TLinkedTreeNode* item) {
        // The row's rectangle is relative to the viewport, while the picture covers the whole
        // widget with its header, so the rectangle is shifted by the viewport's position.
        QRect rect = t.tree.visualItemRect(item).translated(t.tree.viewport()->pos());
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++count;
            }
        return count;
    };
    EXPECT_GT(reddish(t.channel), 0);
    EXPECT_EQ(reddish(t.folder), 0);

    // The hint through a tool-tip event on the viewport.
    t.tree.show();
    QApplication::processEvents();
    // Taken after the window is shown and its events are handled, because the layout may have
    // changed the rows' places by then.
    const QRect cell = t.tree.visualItemRect(t.channel);
    QPoint pos(t.tree.columnViewportPosition(0) + 5, cell.center().y());
    // The event needs the point twice: relative to the viewport, to find the cell, and in screen
    // coordinates, to place the tip.
    QHelpEvent help(QEvent::ToolTip, pos, t.tree.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(t.tree.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), "Sõlmel on tehase vaikeparool");
    // The tool tip is shared by the whole application, so it is hidden here to keep it out of
    // later tests.
    QToolTip::hideText();
}

// Positions are in viewport coordinates. Inside the viewport the answer is Row or None, depending
// on whether a row lies there; a point beyond its edges is Other.
TEST(TreeList, HitTestTellsRowsFromEmptySpace) {
    TStatusTree t;
    t.tree.resize(400, 300);
    t.tree.show();
    QApplication::processEvents();
    const QRect row = t.tree.visualItemRect(t.channel);
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(t.tree.HitTest(row.center()), TVeskoraTreeList::HitZone::Row);
    // The channel is collapsed, so the loading row is the last one on screen and the space below
    // it is empty.
    const QRect last = t.tree.visualItemRect(t.loading);
    EXPECT_EQ(t.tree.HitTest(QPoint(10, last.bottom() + 20)), TVeskoraTreeList::HitZone::None);
    // The header sits above the viewport, which makes its positions negative.
    EXPECT_EQ(t.tree.HitTest(QPoint(10, -5)), TVeskoraTreeList::HitZone::Other); // the header
    EXPECT_EQ(t.tree.HitTest(QPoint(10, t.tree.viewport()->height() + 5)), TVeskoraTreeList::HitZone::Other);
}

// Given a row, both calls work on that row and the ones below it and leave its parents and
// neighbours alone. Given none, they work on the whole tree.
TEST(TreeList, ExpandAndCollapseFromARowOrAll) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* a = MakeNode(log, "a", nullptr, &tree);
    TLinkedTreeNode* a1 = MakeNode(log, "a1", a);
    TLinkedTreeNode* a11 = MakeNode(log, "a11", a1);
    MakeNode(log, "a111", a11);
    TLinkedTreeNode* b = MakeNode(log, "b", nullptr, &tree);
    TLinkedTreeNode* b1 = MakeNode(log, "b1", b);
    MakeNode(log, "b11", b1);
    tree.ExpandAll(a1);
    // The parent stays closed although the branch below it is now open, so the opened rows are not
    // visible yet.
    EXPECT_FALSE(a->isExpanded());
    EXPECT_TRUE(a1->isExpanded());
    EXPECT_TRUE(a11->isExpanded());
    EXPECT_FALSE(b->isExpanded());
    tree.ExpandAll();
    for (TLinkedTreeNode* item : {a, a1, a11, b, b1})
        EXPECT_TRUE(item->isExpanded());
    tree.CollapseAll(a1);
    EXPECT_TRUE(a->isExpanded());
    EXPECT_FALSE(a1->isExpanded());
    EXPECT_FALSE(a11->isExpanded());
    // b1 was opened by the call for the whole tree, and a collapse in the other branch must not
    // close it.
    EXPECT_TRUE(b1->isExpanded());
    tree.CollapseAll();
    for (TLinkedTreeNode* item : {a, a1, a11, b, b1})
        EXPECT_FALSE(item->isExpanded());
}

// Stores widths, a hidden column and the order of columns, then reads them back into a new tree
// from a registry opened anew on the same file. Failed restores are tried as well, and so is a key
// relative to the one the caller has open.
TEST(TreeList, LayoutRoundTripThroughTheRegistry) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("layout.ini");
    const QString key = "\\Settings\\Soyal\\Trees";
    {
        TVeskoraTreeList tree;
        tree.setHeaderLabels({"Objekt", "Aadress", "Nr", "Olek", "Lisainfo"});
        tree.SetUserColumnWidth(0, 211);
        tree.SetUserColumnWidth(2, 37);
        tree.setColumnHidden(1, true);
        // Puts the fourth column in front on the screen. Its logical number stays 3, so the check
        // after the restore asks for the visual place of column 3.
        tree.header()->moveSection(3, 0);
        TRegistry registry(ini);
        tree.StoreLayout(registry, key, "trlSoyal");
        // StoreLayout() opens the key for itself and must close it again, leaving the registry
        // with no key open, as it was given.
        EXPECT_EQ(registry.CurrentPath(), "");
    }
    TRegistry registry(ini);
    TVeskoraTreeList tree;
    tree.setHeaderLabels({"Objekt", "Aadress", "Nr", "Olek", "Lisainfo"});
    EXPECT_FALSE(tree.isColumnHidden(1));
    // A missing value or a missing key gives false and no exception; a first start without a
    // stored layout takes this way.
    EXPECT_FALSE(tree.RestoreLayout(registry, key, "other"));
    EXPECT_FALSE(tree.RestoreLayout(registry, "\\No\\Such\\Key", "trlSoyal"));
    ASSERT_TRUE(tree.RestoreLayout(registry, key, "trlSoyal"));
    EXPECT_EQ(tree.columnWidth(0), 211);
    EXPECT_EQ(tree.columnWidth(2), 37);
    EXPECT_TRUE(tree.isColumnHidden(1));
    EXPECT_FALSE(tree.isColumnHidden(3));
    EXPECT_EQ(tree.header()->visualIndex(3), 0);
    // A value that is no header state.
    ASSERT_TRUE(registry.OpenKey(key, false));
    // The value exists but cannot be read as a header state, so the restore has to notice that and
    // return false instead of claiming success.
    registry.WriteBinaryData("broken", QByteArray("not a header state"));
    registry.CloseKey();
    EXPECT_FALSE(tree.RestoreLayout(registry, key, "broken"));
    // A relative key below the key the caller has open, which stays open.
    ASSERT_TRUE(registry.OpenKey("\\Settings", false));
    tree.StoreLayout(registry, "Soyal\\Trees", "relative");
    // The caller's own key is open again, or still open, after the call, so code that goes on
    // writing below "Settings" writes to the right place.
    EXPECT_EQ(registry.CurrentPath(), "Settings");
    registry.CloseKey();
    ASSERT_TRUE(registry.OpenKey(key, false));
    // "Soyal\\Trees" below the open "Settings" is the same key as the absolute path, and that is
    // where the value must have landed.
    EXPECT_TRUE(registry.ValueExists("relative"));
}

// ---------------------------------------------------------------------------------------------
// The model under the view.

namespace {

// The smallest object a row can be bound to: an id and a type name. CreateInstance() starts the
// new object at id 0.
struct TThing : TCustomSysObject {
    explicit TThing(int id) { SetId(id); }
    std::unique_ptr<TCustomSysObject> CreateInstance() const override { return std::make_unique<TThing>(0); }
    QString ClassObjectType() const override { return QStringLiteral("Thing"); }
};

// The top-level rows' first cells, in view order.
QStringList TopTexts(const TVeskoraTreeList& tree) {
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts << tree.topLevelItem(i)->text(0);
    return texts;
}

// A tree of rows "r0".."r5" and "r3" with children "c0".."c2", status in column 1 from `status`.
struct TStatusFixture {
    // Has to come before the tree, whose rows still log their unlinking while they are destroyed.
    TLog log;
    TVeskoraTreeList tree;
    // Stands in for the state of the real objects. A test changes a number here without telling
    // the tree, and a row that is not in the map reads as 0.
    std::map<const TLinkedTreeNode*, int> status;
    // Counts the questions for a presentation, so a test can see that painting really asks.
    int asked = 0;
    std::vector<TLinkedTreeNode*> rows, children;
    // A row outside the tree has no other owner, so it is kept here. It is declared after the log
    // and the tree and is thus deleted while both still exist.
    std::unique_ptr<TLinkedTreeNode> taken; // a row a test took out of the tree
    TImageComboItems combo{QStringLiteral("icb"), {{0, "Ei vasta"}, {1, "Töötab"}}};
    TStatusFixture() {
        tree.setColumnCount(3);
        tree.SetStatusColumn(1);
        tree.OnGetStatusProperties = [this](TLinkedTreeNode* n) {
            ++asked;
            // Hands the value over in the presentation itself, so the status cells of these rows
            // need no stored data.
            return TStatusPresentation{TStatusPresentation::Kind::ImageCombo, &combo, status[n]};
        };
        for (int i = 0; i < 6; ++i)
            rows.push_back(MakeNode(log, QStringLiteral("r%1").arg(i), nullptr, &tree));
        for (int i = 0; i < 3; ++i)
            children.push_back(MakeNode(log, QStringLiteral("c%1").arg(i), rows[3]));
    }
    QAbstractItemModel* model() const { return tree.model(); }
};

} // namespace

// Drives the model through building, moving, sorting, clearing and deleting while Qt's own tester
// listens to its signals.
TEST(TreeListModel, PassesQtsModelTesterThroughBuildsMovesSortsAndClears) {
    TStatusFixture t;
    // In Fatal mode the tester stops the run at the first signal that contradicts the model's
    // contents, so the steps below need few checks of their own.
    QAbstractItemModelTester tester(t.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    t.tree.header()->setSortIndicator(0, Qt::DescendingOrder);
    t.tree.setSortingEnabled(true);
    t.tree.MoveRow(t.children[1], t.rows[0]);
    t.tree.BeginUpdate();
    t.tree.ClearRows();
    MakeNode(t.log, "x", nullptr, &t.tree);
    // The inner call runs first and puts "z" into the tree; "y" is then added below it, so a child
    // is added to a row that came in the same bracket.
    MakeNode(t.log, "y", MakeNode(t.log, "z", nullptr, &t.tree));
    t.tree.EndUpdate();
    EXPECT_EQ(TopTexts(t.tree), QStringList({"z", "x"}));
    // Deleting a top-level row takes its child along, and the model has to announce this removal
    // outside a bracket.
    delete t.tree.topLevelItem(0);
    EXPECT_EQ(t.tree.topLevelItemCount(), 1);
}

// Instead of one signal per row, the end of a bracket joins neighbouring marked rows of the same
// parent into a range. The marks are set out of order and r1 is marked twice, so the joining
// cannot lean on the order of the calls.
TEST(TreeListModel, BracketEndAnnouncesOneChangePerRunOfNeighbouringRows) {
    TStatusFixture t;
    QSignalSpy changed(t.model(), &QAbstractItemModel::dataChanged);
    t.tree.BeginUpdate();
    for (TLinkedTreeNode* n :
         {t.rows[0], t.rows[2], t.rows[1], t.rows[5], t.rows[1], t.children[0], t.children[1]})
        n->RefreshStatus();
    t.rows[4]->Refresh(); // a full refresh joins the runs as well
    EXPECT_EQ(changed.count(), 0);
    t.tree.EndUpdate();
    // r0..r2, r4..r5, c0..c1: three runs.
    ASSERT_EQ(changed.count(), 3);
    // A set, because the order in which the ranges are announced is left open.
    std::set<std::tuple<QString, QString, int>> runs;
    for (const QList<QVariant>& args : changed) {
        const QModelIndex from = args.at(0).toModelIndex(), to = args.at(1).toModelIndex();
        // A range of the model cannot reach over two parents, and it covers all the columns, from
        // the first to the last.
        EXPECT_EQ(from.parent(), to.parent());
        EXPECT_EQ(to.column(), t.tree.columnCount() - 1);
        runs.insert({t.tree.itemFromIndex(from)->text(0), t.tree.itemFromIndex(to)->text(0), from.column()});
    }
    EXPECT_EQ(runs, (std::set<std::tuple<QString, QString, int>>{
                        {"r0", "r2", 0}, {"r4", "r5", 0}, {"c0", "c1", 0}}));
    // A status refresh rewrites no text.
    EXPECT_EQ(t.log.RefreshesOf(t.rows[0]), 0);
    // r4 was asked for a full refresh, so its hook ran, though the change is announced together
    // with r5, which had its status refreshed only.
    EXPECT_EQ(t.log.RefreshesOf(t.rows[4]), 1);
    // Outside a bracket a status refresh tells of the status cell only.
    changed.clear();
    // With no bracket open the signal is sent at once, and both of its ends are the cell in column
    // 1.
    t.rows[2]->RefreshStatus();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), t.tree.indexFromItem(t.rows[2], 1));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), t.tree.indexFromItem(t.rows[2], 1));
}

// Rows marked inside a bracket that then move, get a row before them, or leave, are announced
// where they are when the bracket closes, and only while they are in the tree.
// The tree fits its columns itself: the header is not told of every changed cell (a storm's
// changes each cost it a walk of its sections).
TEST(TreeListModel, TheHeaderIsNotToldOfChangedCells) {
    // disconnect() serves as a probe here: it returns true when it has removed such a connection
    // and false when there was none. It really does cut the connection, so the tree is not used
    // for anything else afterwards. The same signal text is tried against the view below, which
    // shows that the text itself is right.
    TVeskoraTreeList tree;
    EXPECT_FALSE(QObject::disconnect(tree.model(), SIGNAL(dataChanged(QModelIndex, QModelIndex, QList<int>)),
                                     tree.header(), SLOT(dataChanged(QModelIndex, QModelIndex, QList<int>))));
    // The view itself still is.
    EXPECT_TRUE(QObject::disconnect(tree.model(), SIGNAL(dataChanged(QModelIndex, QModelIndex, QList<int>)),
                                    &tree, SLOT(dataChanged(QModelIndex, QModelIndex, QList<int>))));
}

// A batch of status changes repaints the rows, not the header and scroll bars around them.
TEST(TreeListModel, ABracketsEndRepaintsTheRowsOnly) {
    // Counts the paint events of the watched widgets. It is declared before the tree and therefore
    // outlives the widgets it is installed on.
    struct TPaints : QObject {
        std::map<QObject*, int> count;
        bool eventFilter(QObject* watched, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++count[watched];
            // False lets the event go on to its widget, so watching does not prevent the painting.
            return false;
        }
    } paints;
    TLog log;
    TVeskoraTreeList tree;
    tree.setColumnCount(2);
    tree.setHeaderLabels({"Objekt", "Olek"});
    std::vector<TLinkedTreeNode*> rows;
    // 200 rows are far more than 300 pixels can show, so the vertical scroll bar has to appear;
    // without it the last check would prove nothing.
    for (int i = 0; i < 200; ++i)
        rows.push_back(MakeNode(log, QStringLiteral("r%1").arg(i), nullptr, &tree));
    tree.resize(400, 300);
    tree.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(tree.verticalScrollBar()->isVisible());
    // The filter is installed after the first events are handled, so the paints of the first
    // showing are not counted.
    for (QObject* o : {static_cast<QObject*>(tree.viewport()), static_cast<QObject*>(tree.header()),
                       static_cast<QObject*>(tree.verticalScrollBar())})
        o->installEventFilter(&paints);
    tree.BeginUpdate();
    for (TLinkedTreeNode* row : rows)
        row->RefreshStatus();
    tree.EndUpdate();
    // Repaints are posted, not done at once. The single paint of the viewport happens here, for
    // all 200 changed rows together.
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count[tree.viewport()], 1);
    EXPECT_EQ(paints.count[tree.header()], 0);
    EXPECT_EQ(paints.count[tree.verticalScrollBar()], 0);
}

// Marks three rows, changes the tree in the middle of the bracket and compares what the end
// reports. Positions remembered at the time of marking would be wrong in most of these cases, so
// the rows themselves have to be asked where they are.
TEST(TreeListModel, BracketEndAnnouncesRowsWhereTheyAreWhenItCloses) {
    struct TCase {
        const char* what;
        std::function<void(TStatusFixture&)> change;
        std::set<QString> announced; // the rows whose change the bracket's end reports
    };
    // In the second case, for example, r1 and r2 stand at places 2 and 3 when the bracket closes,
    // and in the fourth at 0 and 1. In the third, r2 has gone below r0, away from r1, and is still
    // reported under its new parent.
    const std::vector<TCase> cases = {
        {"nothing moves", [](TStatusFixture&) {}, {"r1", "r2", "c2"}},
        {"a row comes before them",
         [](TStatusFixture& t) { t.tree.insertTopLevelItem(0, MakeNode(t.log, "new")); },
         {"r1", "r2", "c2"}},
        {"a marked row moves under another parent",
         [](TStatusFixture& t) { t.tree.MoveRow(t.rows[2], t.rows[0]); },
         {"r1", "r2", "c2"}},
        {"a row before them goes", [](TStatusFixture& t) { delete t.rows[0]; }, {"r1", "r2", "c2"}},
        {"a marked row is taken out",
         [](TStatusFixture& t) {
             // Taking a row out hands it to the caller, so the fixture keeps it until the end. The
             // row still exists but is in no tree, and must not be reported.
             t.taken.reset(t.tree.takeTopLevelItem(t.tree.indexOfTopLevelItem(t.rows[1])));
         },
         {"r2", "c2"}},
        {"a marked row's parent is deleted", [](TStatusFixture& t) { delete t.rows[3]; }, {"r1", "r2"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TStatusFixture t;
        QSignalSpy changed(t.model(), &QAbstractItemModel::dataChanged);
        t.tree.BeginUpdate();
        for (TLinkedTreeNode* n : {t.rows[1], t.rows[2], t.children[2]})
            n->RefreshStatus();
        c.change(t);
        // Drops what the change itself may have announced, so that the reports of EndUpdate()
        // alone are looked at.
        changed.clear();
        t.tree.EndUpdate();
        std::set<QString> announced;
        for (const QList<QVariant>& args : changed) {
            const QModelIndex from = args.at(0).toModelIndex(), to = args.at(1).toModelIndex();
            ASSERT_TRUE(from.isValid() && to.isValid());
            ASSERT_EQ(from.parent(), to.parent());
            // A report may cover several rows, so each range is taken apart and the rows' names
            // are collected.
            for (int row = from.row(); row <= to.row(); ++row) {
                // The index names the row that is there now.
                TLinkedTreeNode* item = t.tree.itemFromIndex(t.model()->index(row, 0, from.parent()));
                ASSERT_NE(item, nullptr);
                announced.insert(item->text(0));
            }
            EXPECT_EQ(t.tree.itemFromIndex(from),
                      t.tree.itemFromIndex(t.model()->index(from.row(), 0, from.parent())));
        }
        EXPECT_EQ(announced, c.announced);
    }
}

// Sorting is skipped when no sort key could have changed. What counts is whether the value in the
// sort column is different, not whether it was written: "r1" written over "r1" sorts nothing.
TEST(TreeListModel, SortsOnlyWhenASortKeyChanged) {
    struct TCase {
        const char* what;
        int sortColumn;
        bool statusOnly;
        // Null leaves the counting hook in place, so the refresh writes no text.
        const char* newText; // what the refresh writes into the row "r1"
        bool resorted;
    };
    const TCase cases[] = {
        {"status only, sorted by name", 0, true, nullptr, false},
        {"same name written again", 0, false, "r1", false},
        {"name changed", 0, false, "r9", true},
        {"status only, sorted by status", 1, true, nullptr, true},
        {"other column changed", 2, false, "r9", false},
    };
    for (const TCase& c : cases) {
        TStatusFixture t;
        t.tree.header()->setSortIndicator(c.sortColumn, Qt::AscendingOrder);
        t.tree.setSortingEnabled(true);
        // Set up after sorting was switched on, so that the sort caused by that is not counted.
        QSignalSpy sorted(t.model(), &QAbstractItemModel::layoutChanged);
        if (c.newText) t.rows[1]->SetRefreshProc([&c](TLinkedTreeNode* n) { n->setText(0, c.newText); });
        t.status[t.rows[1]] = 1; // would move r1 last when sorted by status
        t.tree.BeginUpdate();
        // Three requests in one bracket must still end in one sort at most.
        for (int i = 0; i < 3; ++i)
            c.statusOnly ? t.rows[1]->RefreshStatus() : t.rows[1]->Refresh();
        t.tree.EndUpdate();
        EXPECT_EQ(sorted.count(), c.resorted ? 1 : 0) << c.what;
        if (c.resorted) {
            // Both ways lead to the last of six places: "r9" comes after "r5", and a status of 1
            // comes after the zeros of the other five rows.
            EXPECT_EQ(t.tree.topLevelItem(5), t.rows[1]) << c.what; // "r9", or the only one working
        }
    }
}

// Filling a tree inside a bracket is announced to the view as one new model. The rows are brought
// into order before that, so the view sees neither single insertions nor a change of layout.
TEST(TreeListModel, ABuiltTreeIsSortedOnce) {
    TLog log;
    TVeskoraTreeList tree;
    tree.header()->setSortIndicator(0, Qt::AscendingOrder);
    QSignalSpy sorted(tree.model(), &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(tree.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(tree.model(), &QAbstractItemModel::rowsInserted);
    tree.BeginUpdate();
    tree.ClearRows();
    // Each name gets a child as well, so a row with something under it must not cause an insertion
    // signal either.
    for (const char* name : {"c", "a", "b"})
        MakeNode(log, "x", MakeNode(log, name, nullptr, &tree));
    tree.setSortingEnabled(true);
    tree.EndUpdate();
    EXPECT_EQ(TopTexts(tree), QStringList({"a", "b", "c"}));
    EXPECT_EQ(sorted.count(), 0); // sorted before the view took the rows
    EXPECT_EQ(inserted.count(), 0);
    // The clear counts as a reset even though the tree was empty.
    EXPECT_EQ(reset.count(), 2); // the clear, and the rows as one new model
}

namespace {
// A shown tree of two columns, wide enough for long names.
void ShowWithNameAndStatus(TVeskoraTreeList& tree) {
    tree.setColumnCount(2);
    tree.setHeaderLabels({"Objekt", "Olek"});
    tree.resize(900, 300);
    tree.show();
}
} // namespace

// Numbers by value, texts by their characters, rows without a key first; a parent whose rows are
// in order already is left as it is.
TEST(TreeListModel, SortKeysCompareNumbersByValueAndTextsByCharacters) {
    // Each case writes its keys into column 1 and sorts by it. The names in column 0 carry the
    // first places, so the expected list shows where each key went.
    struct TCase {
        Qt::SortOrder order;
        QList<QVariant> keys;
        QStringList sorted; // the rows' names, "k" and the key's place in keys
    };
    // Comparing numbers as text would put 100 before 9; by value the order is 9, 9.5, 10, 100,
    // with whole and broken numbers mixed. Texts go by character: "Sõlm 10" comes before "Sõlm 9",
    // and the small "s" after the capital. The two equal keys "b" keep their order, k0 before k3,
    // in both directions.
    const TCase cases[] = {
        {Qt::AscendingOrder, {10, 9, 100, 9.5}, {"k1", "k3", "k0", "k2"}},
        {Qt::DescendingOrder, {10, 9, 100, 9.5}, {"k2", "k0", "k3", "k1"}},
        {Qt::AscendingOrder, {"Sõlm 10", "Sõlm 9", "Sõlm 1", "sõlm 2"}, {"k2", "k0", "k1", "k3"}},
        {Qt::AscendingOrder, {"b", QVariant(), "a", "b"}, {"k1", "k2", "k0", "k3"}},
        {Qt::DescendingOrder, {"b", QVariant(), "a", "b"}, {"k0", "k3", "k2", "k1"}},
        {Qt::AscendingOrder, {1, 2, 3, 4}, {"k0", "k1", "k2", "k3"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sorted.join(' ').toStdString());
        TLog log;
        TVeskoraTreeList tree;
        tree.setColumnCount(2);
        tree.header()->setSortIndicator(1, c.order);
        QSignalSpy moved(tree.model(), &QAbstractItemModel::layoutChanged);
        for (int i = 0; i < c.keys.size(); ++i)
            MakeNode(log, QStringLiteral("k%1").arg(i), nullptr, &tree)
                ->setData(1, Qt::DisplayRole, c.keys[i]);
        tree.setSortingEnabled(true);
        EXPECT_EQ(TopTexts(tree), c.sorted);
        // Asking for a row's position must give the place it has after the sort, not the one where
        // it was added.
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            EXPECT_EQ(tree.indexOfTopLevelItem(tree.topLevelItem(i)), i);
    }
}

// The fit measures the widest texts of every row shown, however many rows there are, and leaves
// out the rows the user does not see.
TEST(TreeListModel, ColumnsFitTheWidestShownTextOfAnyRow) {
    TLog log;
    TVeskoraTreeList tree;
    ShowWithNameAndStatus(tree);
    const QFontMetrics metrics(tree.font());
    const QString wide = QStringLiteral("Peamaja kolmanda korruse idatiiva varuväljapääs");
    // Begins with the shorter text and goes on, so it is certain to be wider. It is given to rows
    // that are not shown, and the column must stay narrower than it.
    const QString wider = wide + QStringLiteral(" ja veel pikem nimi, mida ei näidata");
    tree.BeginUpdate();
    TLinkedTreeNode* collapsed = nullptr;
    for (int i = 0; i < 3000; ++i) {
        TLinkedTreeNode* row = MakeNode(log, QStringLiteral("Kanal %1").arg(i), nullptr, &tree);
        // The widest shown text sits at row 2500 of 3000, so a fit that sampled the first rows or
        // just those on screen would miss it.
        if (i == 2500) row->setText(0, wide);
        if (i == 2600) MakeNode(log, wider, row); // under a collapsed row
        if (i == 2700) MakeNode(log, wider, row)->setHidden(true);
        if (i == 2800) collapsed = row;
    }
    TLinkedTreeNode* hidden = MakeNode(log, wider, nullptr, &tree);
    hidden->setHidden(true);
    tree.EndUpdate();
    // Nobody called FitColumns() yet; the end of the bracket has fitted the column.
    const int fitted = tree.columnWidth(0);
    EXPECT_GE(fitted, metrics.horizontalAdvance(wide));
    EXPECT_LT(fitted, metrics.horizontalAdvance(wider));
    // A row shown deeper down takes its indentation along.
    TLinkedTreeNode* deep = MakeNode(log, wide, collapsed);
    tree.BeginUpdate();
    // Brings the row with the wide text on screen one level down, where it starts further to the
    // right.
    collapsed->setExpanded(true);
    tree.EndUpdate();
    tree.FitColumns();
    // Two steps of indentation are added to the text: one for the top level and one for the level
    // below it.
    EXPECT_GE(tree.columnWidth(0), metrics.horizontalAdvance(deep->text(0)) + tree.indentation() * 2);
    EXPECT_GT(tree.columnWidth(0), fitted);
}

// The model does not store the text or the image of a status cell. Both are derived from the row's
// presentation at the moment they are asked for, so a changed object needs no refresh to be read
// correctly.
TEST(TreeListModel, StatusCellsAreComputedFromTheObjectWhenPainted) {
    TStatusFixture t;
    QTemporaryDir dir;
    QPixmap green(16, 16);
    green.fill(Qt::green);
    const QString image = dir.filePath("working.png");
    ASSERT_TRUE(green.save(image));
    // Gives an image to value 1 alone; value 0 has none, and its cell must offer an empty icon.
    t.combo.Items[1].Image = image;
    // The index stays usable for the whole test, because no row is added, moved or removed.
    const QModelIndex cell = t.tree.indexFromItem(t.rows[0], 1);
    EXPECT_EQ(cell.data().toString(), "Ei vasta");
    EXPECT_TRUE(cell.data(Qt::DecorationRole).value<QIcon>().isNull());
    t.status[t.rows[0]] = 1; // no refresh at all: the next paint asks
    EXPECT_EQ(cell.data().toString(), "Töötab");
    const QImage drawn = cell.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.pixelColor(8, 8), QColor(Qt::green));
    // Painting the view asks the rows' presentation.
    t.tree.resize(400, 300);
    t.tree.show();
    const int before = t.asked;
    QImage canvas(t.tree.viewport()->size(), QImage::Format_ARGB32);
    t.tree.viewport()->render(&canvas);
    // r3 is closed, so six rows are on screen, and each has to be asked at least once.
    EXPECT_GE(t.asked - before, 6);
}

// In this mode a parent's box is derived from its children: all checked, none checked, or partly
// checked. Setting the parent sets the children instead.
TEST(TreeListModel, CheckBoxesOfParentsShowTheirChildrenAndSetThem) {
    TStatusFixture t;
    t.tree.SetCheckColumn(0);
    std::vector<TLinkedTreeNode*> told;
    t.tree.OnCheckChanged = [&](TLinkedTreeNode* n) { told.push_back(n); };
    TLinkedTreeNode* parent = t.rows[3];
    parent->SetCheckable(true);
    for (TLinkedTreeNode* c : t.children)
        c->SetCheckable(true);
    // Goes through the model as a click in the view does. The flag is checked first, because a box
    // the user cannot click should not be changed this way.
    auto click = [&](TLinkedTreeNode* n, Qt::CheckState s) {
        const QModelIndex index = t.tree.indexFromItem(n, 0);
        ASSERT_TRUE(index.flags() & Qt::ItemIsUserCheckable);
        ASSERT_TRUE(t.model()->setData(index, int(s), Qt::CheckStateRole));
    };
    auto shown = [&](TLinkedTreeNode* n) {
        return Qt::CheckState(t.tree.indexFromItem(n, 0).data(Qt::CheckStateRole).toInt());
    };
    click(t.children[0], Qt::Checked);
    EXPECT_EQ(shown(parent), Qt::PartiallyChecked);
    click(t.children[1], Qt::Checked);
    click(t.children[2], Qt::Checked);
    EXPECT_EQ(shown(parent), Qt::Checked);
    click(t.children[1], Qt::Unchecked);
    EXPECT_EQ(shown(parent), Qt::PartiallyChecked);
    // A click on a partly checked parent checks it and everything under it; the next clears all.
    click(parent, Qt::Checked);
    for (TLinkedTreeNode* c : t.children)
        EXPECT_EQ(shown(c), Qt::Checked);
    click(parent, Qt::Unchecked);
    for (TLinkedTreeNode* c : t.children)
        EXPECT_EQ(shown(c), Qt::Unchecked);
    // One call for each click, six in all: four on children and two on the parent. The children
    // set through their parent are not reported one by one.
    EXPECT_EQ(told.size(), 6u);
    // A row that is not checkable shows no box.
    EXPECT_FALSE(t.tree.indexFromItem(t.rows[0], 0).data(Qt::CheckStateRole).isValid());
    // Moving a checked child away leaves the parent with what remains.
    click(t.children[0], Qt::Checked);
    // The moved child was the only one checked. The parent's state has to be worked out again from
    // the two that stay, which are both clear.
    t.tree.MoveRow(t.children[0], t.rows[0]);
    EXPECT_EQ(shown(parent), Qt::Unchecked);
}

// With own check boxes nothing passes between parent and children in either direction, and the
// partly checked state can be stored in a row without children.
TEST(TreeListModel, OwnCheckBoxesAreEachRowsAndAGreyOneStaysUntilClicked) {
    TStatusFixture t;
    t.tree.SetCheckColumn(0);
    t.tree.SetOwnCheckBoxes(true);
    TLinkedTreeNode* parent = t.rows[3];
    parent->SetCheckable(true);
    for (TLinkedTreeNode* c : t.children)
        c->SetCheckable(true);
    const auto shown = [&](TLinkedTreeNode* n) {
        return Qt::CheckState(t.tree.indexFromItem(n, 0).data(Qt::CheckStateRole).toInt());
    };
    parent->setCheckState(Qt::Checked);
    for (TLinkedTreeNode* c : t.children)
        EXPECT_EQ(shown(c), Qt::Unchecked) << "a parent's box is its own";
    t.children[0]->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(shown(t.children[0]), Qt::PartiallyChecked);
    EXPECT_EQ(shown(parent), Qt::Checked) << "a child's box is its own";
    // A box the rule keeps from the user cannot be clicked.
    t.tree.OnCanEdit = [&](TLinkedTreeNode* row, int) { return row != t.children[0]; };
    const QModelIndex grey = t.tree.indexFromItem(t.children[0], 0);
    // The flag and setData() must agree: the view is told that the box cannot be clicked, and a
    // write that comes all the same is turned down without changing the state.
    EXPECT_FALSE(grey.flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(t.model()->setData(grey, int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(shown(t.children[0]), Qt::PartiallyChecked);
    // The rule speaks for one row; its neighbour can still be clicked.
    ASSERT_TRUE(
        t.model()->setData(t.tree.indexFromItem(t.children[1], 0), int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(shown(t.children[1]), Qt::Checked);
}

// An edit passes two gates: OnCanEdit decides whether a cell may be edited, and OnCellEdited may
// turn a new text down by throwing. A refusal ends inside setData(), which reports it through
// OnEditRefused and returns false.
TEST(TreeListModel, ACellEditIsKeptOnlyWhereAllowedAndWhenTheRuleTakesIt) {
    TStatusFixture t;
    TLinkedTreeNode* row = t.rows[1];
    row->setText(2, QStringLiteral("vana"));
    const QModelIndex cell = t.tree.indexFromItem(row, 2);
    EXPECT_FALSE(cell.flags() & Qt::ItemIsEditable) << "no rule: nothing is edited";
    t.tree.OnCanEdit = [](TLinkedTreeNode*, int column) { return column == 2; };
    QStringList refused;
    t.tree.OnCellEdited = [](TLinkedTreeNode*, int, const QString& text) {
        // The exception carries the message for the user; it must not leave the model, since Qt
        // calls setData() from its event handling.
        if (text.isEmpty()) throw EDisplayError(QStringLiteral("tühi"));
    };
    t.tree.OnEditRefused = [&](const Exception& e) { refused.append(e.Message()); };
    EXPECT_TRUE(cell.flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(t.tree.indexFromItem(row, 0).flags() & Qt::ItemIsEditable);
    EXPECT_EQ(cell.data(Qt::EditRole).toString(), QStringLiteral("vana"));
    EXPECT_FALSE(t.model()->setData(cell, QString(), Qt::EditRole));
    // The old text is still there, so the callback has its say before the cell is written.
    EXPECT_EQ(row->text(2), QStringLiteral("vana"));
    EXPECT_EQ(refused, QStringList{QStringLiteral("tühi")});
    EXPECT_TRUE(t.model()->setData(cell, QStringLiteral("uus"), Qt::EditRole));
    // The callback stores nothing, so it is the tree that writes the accepted text into the row.
    EXPECT_EQ(row->text(2), QStringLiteral("uus"));
    EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), QStringLiteral("uus"));
}

// A move is one step for the view, not a removal and an insertion; those would lose the expanded
// rows, the current row and persistent indexes.
TEST(TreeListModel, MovingARowTakesItsChildrenExpansionAndSelection) {
    TStatusFixture t;
    QAbstractItemModelTester tester(t.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    TLinkedTreeNode* moved = t.rows[3];
    TLinkedTreeNode* grandchild = MakeNode(t.log, "g", t.children[0]);
    moved->setExpanded(true);
    t.children[0]->setExpanded(true);
    t.tree.setCurrentItem(grandchild);
    // A persistent index is kept up to date by the model. It must lead to the same row after its
    // branch has moved two levels away.
    const QPersistentModelIndex kept(t.tree.indexFromItem(grandchild));
    t.tree.MoveRow(moved, t.rows[5], 0);
    EXPECT_EQ(moved->parent(), t.rows[5]);
    EXPECT_EQ(t.rows[5]->child(0), moved);
    // The moved row left the top level, so five of the six are still there.
    EXPECT_EQ(t.tree.topLevelItemCount(), 5);
    EXPECT_EQ(moved->childCount(), 3);
    EXPECT_TRUE(moved->isExpanded());
    EXPECT_TRUE(t.children[0]->isExpanded());
    EXPECT_EQ(t.tree.currentItem(), grandchild);
    EXPECT_EQ(t.tree.itemFromIndex(kept), grandchild);
    // Among siblings, to a later place, and back to the top level.
    t.tree.MoveRow(t.children[0], moved, 3);
    // The place is counted with the row still in its old position: 3 means behind all three
    // children, and once the row has left place 0 it ends up at 2.
    EXPECT_EQ(moved->child(2), t.children[0]);
    // A null parent stands for the top level.
    t.tree.MoveRow(moved, nullptr, 1);
    EXPECT_EQ(t.tree.topLevelItem(1), moved);
    EXPECT_EQ(moved->parent(), nullptr);
    // Never under itself.
    t.tree.MoveRow(moved, grandchild);
    // The grandchild lies below the moved row, so the move would cut the branch off from the tree
    // in a circle. The call is ignored.
    EXPECT_EQ(moved->parent(), nullptr);
    // With sorting on, a moved row takes its sorted place.
    t.tree.header()->setSortIndicator(0, Qt::AscendingOrder);
    t.tree.setSortingEnabled(true);
    // Moved in the order c1, c2, c0 and with no place given; the sort puts them at c0, c1, c2.
    t.tree.MoveRow(t.children[1], t.rows[0]);
    t.tree.MoveRow(t.children[2], t.rows[0]);
    t.tree.MoveRow(t.children[0], t.rows[0]);
    EXPECT_EQ(t.rows[0]->child(0), t.children[0]);
    EXPECT_EQ(t.rows[0]->child(2), t.children[2]);
}

// Escape has two meanings, and the search being typed comes first. A user who clears a mistyped
// search must not lose the filter along with it.
TEST(TreeListModel, TheUserCancelsAFilterWithEscape) {
    TStatusFixture t;
    t.tree.resize(400, 300);
    t.tree.show();
    QSignalSpy cancelled(&t.tree, &TVeskoraTreeList::FilterCancelled);
    t.tree.SetFilter([](TLinkedTreeNode* n) { return n->text(0) != "r3" && n->text(0) != "r4"; });
    EXPECT_TRUE(t.tree.Filtered());
    // Checked both in the view and on the row, because the two have to agree on what is hidden.
    EXPECT_TRUE(t.tree.isRowHidden(3, {}));
    EXPECT_TRUE(t.rows[4]->isHidden());
    // Rows that come under a filter are filtered too.
    TLinkedTreeNode* late = MakeNode(t.log, "r4", nullptr, &t.tree);
    EXPECT_TRUE(late->isHidden());
    // Escape first ends a search being typed, then cancels the filter.
    QKeyEvent typeR(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, "r");
    QApplication::sendEvent(&t.tree, &typeR);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // There is a typed "r" to clear, so this first Escape is used up by the search, and the filter
    // stays.
    QApplication::sendEvent(&t.tree, &escape);
    EXPECT_TRUE(t.tree.Filtered());
    EXPECT_EQ(cancelled.count(), 0);
    // Nothing is being typed any more, so the same key now ends the filter and emits the signal
    // once.
    QApplication::sendEvent(&t.tree, &escape);
    EXPECT_FALSE(t.tree.Filtered());
    EXPECT_EQ(cancelled.count(), 1);
    for (int i = 0; i < t.tree.topLevelItemCount(); ++i) {
        EXPECT_FALSE(t.tree.topLevelItem(i)->isHidden()) << i;
        EXPECT_FALSE(t.tree.isRowHidden(i, {})) << i;
    }
    // Children hidden through their parent have to come back as well, not just the rows of the top
    // level.
    EXPECT_FALSE(t.children[0]->isHidden());
}

// Expanding row after row (a whole tree) asks for one fit, made when the event loop is back; what
// the expanded rows show is in it.
TEST(TreeListModel, ExpandingRowsFitsTheColumnsOnceTheEventLoopIsBack) {
    TLog log;
    TVeskoraTreeList tree;
    ShowWithNameAndStatus(tree);
    const QString longName = QStringLiteral("Peamaja kolmanda korruse idatiiva varuväljapääs");
    tree.BeginUpdate();
    QList<TLinkedTreeNode*> parents;
    for (int i = 0; i < 3; ++i) {
        parents << MakeNode(log, QStringLiteral("kanal %1").arg(i), nullptr, &tree);
        MakeNode(log, longName + QString::number(i), parents.last());
    }
    tree.EndUpdate();
    // The parents are closed, so this width comes from the short names alone.
    const int collapsed = tree.columnWidth(0);
    tree.ExpandAll();
    // The fit is posted by the expansion; without a turn of the event loop the width would still
    // be the old one.
    QCoreApplication::processEvents();
    EXPECT_GT(tree.columnWidth(0), collapsed);
    EXPECT_GE(tree.columnWidth(0), QFontMetrics(tree.font()).horizontalAdvance(longName + "0"));
}

// A column follows its content until the user sets its width, and from then on it keeps that
// width. The stored layout remembers which of the two applies to a column, not just the number of
// pixels.
TEST(TreeListModel, ColumnsFollowTheirContentUntilTheUserSetsAWidth) {
    TLog log;
    TVeskoraTreeList tree;
    tree.setColumnCount(3);
    tree.setHeaderLabels({"Objekt", "Aadress", "Olek"});
    tree.resize(900, 300);
    tree.show();
    const QFontMetrics metrics(tree.font());
    const QString longName = QStringLiteral("Peamaja kolmanda korruse idatiiva varuväljapääs");
    tree.BeginUpdate();
    TLinkedTreeNode* row = MakeNode(log, "a", nullptr, &tree);
    row->setText(1, "1");
    tree.EndUpdate();
    const int narrow = tree.columnWidth(0);
    // Writes the long name into a row that is already in the tree; the row added next is longer
    // still and sets the least width.
    row->setText(0, longName);
    MakeNode(log, longName + " 2", nullptr, &tree); // outside a bracket: fitted at once
    EXPECT_GE(tree.columnWidth(0), metrics.horizontalAdvance(longName + " 2"));
    EXPECT_GT(tree.columnWidth(0), narrow);
    EXPECT_FALSE(tree.ColumnSizedByUser(0));
    // The user drags the border: that width stays.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(tree.header()->viewport(), &press);
    // The section is resized while the button is down on the header, and that is how the tree
    // tells the user's drag from a resize made by code.
    tree.header()->resizeSection(0, 120);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tree.header()->viewport(), &release);
    EXPECT_TRUE(tree.ColumnSizedByUser(0));
    tree.BeginUpdate();
    MakeNode(log, longName + " ja veel pikem nimi", nullptr, &tree);
    tree.EndUpdate();
    // The even longer name added above would have widened a column that follows its content.
    EXPECT_EQ(tree.columnWidth(0), 120);
    EXPECT_FALSE(tree.ColumnSizedByUser(1));
    // A stored layout keeps the widths the user set; a column that only followed its content
    // follows the content of the next session (another language, other rows).
    QTemporaryDir dir;
    TRegistry registry(dir.filePath("layout.ini"));
    tree.SetUserColumnWidth(1, 77);
    // No mouse button is down here, so this width does not count as the user's.
    tree.header()->resizeSection(2, 20);
    EXPECT_FALSE(tree.ColumnSizedByUser(2));
    tree.StoreLayout(registry, "\\Trees", "t");
    TVeskoraTreeList other;
    other.setColumnCount(3);
    ASSERT_TRUE(other.RestoreLayout(registry, "\\Trees", "t"));
    EXPECT_TRUE(other.ColumnSizedByUser(0));
    EXPECT_TRUE(other.ColumnSizedByUser(1));
    EXPECT_FALSE(other.ColumnSizedByUser(2));
    TLinkedTreeNode* wide = MakeNode(log, longName, nullptr, &other);
    wide->setText(1, longName);
    wide->setText(2, longName);
    other.FitColumns();
    // Columns 0 and 1 come back with the user's 120 and 77 and are left out of the fit. Column 2
    // was stored at 20, but it follows the new content.
    EXPECT_EQ(other.columnWidth(0), 120);
    EXPECT_EQ(other.columnWidth(1), 77);
    EXPECT_GE(other.columnWidth(2), metrics.horizontalAdvance(longName));
}

// The menu is built from the tree's present state each time it is asked for, with one checkable
// item for each column that has a caption.
TEST(TreeListModel, TheHeaderMenuShowsAndHidesColumns) {
    TVeskoraTreeList tree;
    tree.setColumnCount(4);
    tree.setHeaderLabels({"Objekt", "Aadress", "Olek", QString()});
    tree.setColumnHidden(1, true);
    tree.setColumnHidden(3, true);
    // The menu gets no parent, so the pointer here has to delete it.
    std::unique_ptr<QMenu> menu(tree.CreateHeaderMenu(nullptr));
    QStringList captions;
    // Taking checkable items alone leaves out the command that shows all the columns, which the
    // test triggers further down.
    for (QAction* a : menu->actions())
        if (a->isCheckable()) captions << a->text();
    EXPECT_EQ(captions, QStringList({"Objekt", "Aadress", "Olek"})); // no caption, no item
    // Items are found by their object name, which carries the logical column number, so the search
    // does not depend on captions or order.
    auto* object = menu->findChild<QAction*>("actColumn0");
    auto* address = menu->findChild<QAction*>("actColumn1");
    auto* status = menu->findChild<QAction*>("actColumn2");
    ASSERT_TRUE(object && address && status);
    // The item of the first column is disabled, so the user cannot hide the column that holds the
    // tree itself.
    EXPECT_FALSE(object->isEnabled());
    EXPECT_FALSE(address->isChecked());
    EXPECT_TRUE(status->isChecked());
    address->trigger();
    EXPECT_FALSE(tree.isColumnHidden(1));
    status->trigger();
    EXPECT_TRUE(tree.isColumnHidden(2));
    // A new menu is needed to see the changes as its check marks; it must show what the two
    // triggers did.
    std::unique_ptr<QMenu> again(tree.CreateHeaderMenu(nullptr));
    EXPECT_TRUE(again->findChild<QAction*>("actColumn1")->isChecked());
    EXPECT_FALSE(again->findChild<QAction*>("actColumn2")->isChecked());
    again->findChild<QAction*>("actAllColumns")->trigger();
    EXPECT_FALSE(tree.isColumnHidden(2));
    // Showing all columns means those with a caption. The one without has no item in the menu, so
    // the user could not hide it again.
    EXPECT_TRUE(tree.isColumnHidden(3));
    // The header offers it on a right click.
    EXPECT_EQ(tree.header()->contextMenuPolicy(), Qt::CustomContextMenu);
}

// A rebuild makes new row objects, so the expansion cannot be remembered by row. It is remembered
// by what the row stands for: its object together with its tag.
TEST(TreeListModel, ExpandedRowsAreExpandedAgainWhenTheTreeIsBuiltAnew) {
    TLog log;
    TVeskoraTreeList tree;
    std::vector<std::unique_ptr<TThing>> things;
    for (int id = 1; id <= 4; ++id)
        things.push_back(std::make_unique<TThing>(id));
    // Object 1 with two folders told apart by their tag; object 2 with a child of object 3.
    auto build = [&] {
        tree.BeginUpdate();
        tree.ClearRows();
        TLinkedTreeNode* one = MakeNode(log, "one", nullptr, &tree);
        one->SetObject(things[0].get());
        for (int tag : {1, 2}) {
            TLinkedTreeNode* folder = MakeNode(log, QStringLiteral("folder %1").arg(tag), one);
            // Both folders carry the same object as the row above them, so the tag alone keeps
            // "one", "folder 1" and "folder 2" apart.
            folder->SetObject(things[0].get());
            folder->SetTag(tag);
            MakeNode(log, "leaf", folder);
        }
        TLinkedTreeNode* two = MakeNode(log, "two", nullptr, &tree);
        two->SetObject(things[1].get());
        TLinkedTreeNode* three = MakeNode(log, "three", two);
        three->SetObject(things[2].get());
        MakeNode(log, "leaf", three);
        tree.EndUpdate();
    };
    // Walks all the rows, also those below closed ones, and lists the open ones from top to
    // bottom.
    auto expanded = [&] {
        QStringList names;
        for (TTreeRowIterator it(&tree); *it; ++it)
            if ((*it)->isExpanded()) names << (*it)->text(0);
        return names;
    };
    build();
    EXPECT_TRUE(expanded().isEmpty());
    tree.topLevelItem(0)->setExpanded(true);
    tree.topLevelItem(0)->child(1)->setExpanded(true);
    // Opens "three" while "two" above it stays closed, so the test covers an open row that is not
    // visible.
    tree.topLevelItem(1)->child(0)->setExpanded(true);
    const QStringList before = expanded();
    EXPECT_EQ(before, QStringList({"one", "folder 2", "three"}));
    // Offline: cleared; online: built again, twice even.
    tree.ClearRows();
    EXPECT_TRUE(expanded().isEmpty());
    build();
    // The clear in between emptied the tree, so the memory has to outlast a time with no rows at
    // all.
    EXPECT_EQ(expanded(), before);
    // What the user collapses stays collapsed through the next build.
    tree.topLevelItem(0)->setExpanded(false);
    build();
    // "folder 2" is still open inside the closed "one": closing a row does not make the tree
    // forget the rows below it.
    EXPECT_EQ(expanded(), QStringList({"folder 2", "three"}));
}

// A selected row is normally drawn in the highlight's text colour, which would hide what the row's
// own colour says. RowPalette() puts that colour in place of it and adjusts the background.
TEST(TreeListModel, AColouredRowKeepsItsColourWhenSelected) {
    TVeskoraTreeList tree;
    TLinkedTreeNode plain, grey;
    tree.OnGetContentStyle = [&](TLinkedTreeNode* n) { return n == &grey ? QColor(Qt::gray) : QColor(); };
    QPalette base = tree.palette();
    // Makes the highlight of an inactive window equal to the plain background, a palette in which
    // a selection could hardly be seen, so both colour groups are worth checking.
    base.setColor(QPalette::Inactive, QPalette::Highlight, base.color(QPalette::Inactive, QPalette::Base));
    const QPalette p = tree.RowPalette(&grey, base);
    // Qt::gray has a grey value of 160, so the highlight has to be above 200 in both groups for
    // the text to stand out.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_EQ(p.color(g, QPalette::HighlightedText), QColor(Qt::gray)) << g;
        EXPECT_EQ(p.color(g, QPalette::Text), QColor(Qt::gray)) << g;
        // The selection stays light enough for the grey to read on it.
        EXPECT_GT(qGray(p.color(g, QPalette::Highlight).rgb()), qGray(QColor(Qt::gray).rgb()) + 40) << g;
    }
    // A row without a colour gets the palette back unchanged.
    EXPECT_EQ(tree.RowPalette(&plain, base), base);
}

// A row knows its tree without walking up: the tree has to follow it through every way a row,
// or a whole branch above it, joins or leaves.
TEST(TreeList, ARowAndTheRowsUnderItKnowTheirTreeWhereverTheyGo) {
    // Tree() has to be right for the whole branch, so a change at the top of it must reach the
    // rows below. The cases cover joining from above and below, leaving alone or with a parent,
    // and moving within a tree or to another one.
    struct TCase {
        const char* name;
        // Builds in 'tree' (and 'other'), returns the row to look at; the branch under it is
        // 'row' -> 'child' -> 'grandchild'.
        std::function<TLinkedTreeNode*(TVeskoraTreeList& tree, TVeskoraTreeList& other, TLinkedTreeNode* row)>
            place;
        bool inTree, inOther;
    };
    const std::vector<TCase> cases = {
        {"built apart, then added at the top",
         [](TVeskoraTreeList& tree, TVeskoraTreeList&, TLinkedTreeNode* row) {
             tree.addTopLevelItem(row);
             return row;
         },
         true, false},
        {"built apart, then added under a row in the tree",
         [](TVeskoraTreeList& tree, TVeskoraTreeList&, TLinkedTreeNode* row) {
             auto* top = new TLinkedTreeNode();
             tree.addTopLevelItem(top);
             top->addChild(row);
             return row;
         },
         true, false},
        {"under a row that joins the tree later",
         [](TVeskoraTreeList& tree, TVeskoraTreeList&, TLinkedTreeNode* row) {
             auto* top = new TLinkedTreeNode();
             top->addChild(row);
             // The row was added while its parent was in no tree. It learns its tree here, when
             // the parent joins, together with everything under it.
             tree.addTopLevelItem(top);
             return row;
         },
         true, false},
        {"taken out of the tree",
         [](TVeskoraTreeList& tree, TVeskoraTreeList&, TLinkedTreeNode* row) {
             tree.addTopLevelItem(row);
             return tree.takeTopLevelItem(tree.indexOfTopLevelItem(row));
         },
         false, false},
        {"its parent taken out of the tree",
         [](TVeskoraTreeList& tree, TVeskoraTreeList&, TLinkedTreeNode* row) {
             auto* top = new TLinkedTreeNode();
             tree.addTopLevelItem(top);
             top->addChild(row);
             // The row stays below its parent, and just the parent is taken out. The parent's
             // pointer is not kept, because it can be reached from the row.
             tree.takeTopLevelItem(0);
             return row;
         },
         false, false},
        {"moved under another row of the tree",
         [](TVeskoraTreeList& tree, TVeskoraTreeList&, TLinkedTreeNode* row) {
             auto* a = new TLinkedTreeNode();
             auto* b = new TLinkedTreeNode();
             tree.addTopLevelItem(a);
             tree.addTopLevelItem(b);
             a->addChild(row);
             tree.MoveRow(row, b);
             return row;
         },
         true, false},
        {"moved from one tree to another",
         [](TVeskoraTreeList& tree, TVeskoraTreeList& other, TLinkedTreeNode* row) {
             tree.addTopLevelItem(row);
             // The row is still in the first tree here. Adding it to the second one must take it
             // out of the first, or two trees would own it.
             other.addTopLevelItem(row);
             return row;
         },
         false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TVeskoraTreeList tree, other;
        auto* row = new TLinkedTreeNode();
        auto* child = new TLinkedTreeNode();
        auto* grandchild = new TLinkedTreeNode();
        // The branch is put together from the bottom before any tree is involved, so the two lower
        // rows never join by a call of their own.
        child->addChild(grandchild);
        row->addChild(child);
        TLinkedTreeNode* placed = c.place(tree, other, row);
        ASSERT_EQ(placed, row);
        TVeskoraTreeList* expected = c.inTree ? &tree : c.inOther ? &other : nullptr;
        for (TLinkedTreeNode* r : {row, child, grandchild}) {
            EXPECT_EQ(r->Tree(), expected);
            // Only a row of the tree can become its current row.
            tree.setCurrentItem(r);
            // A row of no tree or of another tree must be ignored here. Accepting it would leave
            // the view with a current row that its model does not have.
            EXPECT_EQ(tree.currentItem() == r, c.inTree);
            tree.setCurrentItem(nullptr);
        }
        // A row outside every tree is its builder's to delete, with the rows above it.
        if (!expected) {
            TLinkedTreeNode* top = row;
            // In the case where the parent was taken out, the row is not the top of its branch.
            // Deleting from the top frees the parent as well and avoids leaving it behind.
            while (top->parent())
                top = top->parent();
            delete top;
        }
    }
}

// A row keeps only the cells it was given: each column and role apart, the edit role the same
// cell as the display role, and an empty value given to a cell it never had stores nothing.
namespace {
// Writes a series of values and reads the whole table back after each one, so a write that lands
// in or disturbs another cell is noticed at once, not at the end.
void ExpectCellsKeepEachColumnAndRoleApart(TVeskoraTreeList& tree, TLinkedTreeNode* row) {
    struct TWrite {
        int column, role;
        QVariant value;
    };
    // The series holds the special cases on purpose: a write through the edit role, an empty value
    // for a cell that has none, a second value for the same cell, another role in a column already
    // used, and the emptying of a filled cell.
    const std::vector<TWrite> writes = {
        {0, Qt::DisplayRole, QStringLiteral("Kanal")},
        {5, Qt::DisplayRole, true},
        {0, Qt::UserRole + 1, 2},
        {7, Qt::EditRole, 42},
        {3, Qt::DisplayRole, QVariant()},
        {0, Qt::DisplayRole, QStringLiteral("Kanal B")},
        {7, Qt::UserRole + 1, QStringLiteral("x")},
        {5, Qt::DisplayRole, QVariant()},
    };
    // What each (column, role) must read after each write: the last value written to it.
    std::map<std::pair<int, int>, QVariant> expected;
    for (const TWrite& w : writes) {
        row->setData(w.column, w.role, w.value);
        // The edit role is filed under the display role, as the row is expected to do. The 42
        // written to column 7 for editing must therefore read as 42 under both roles.
        expected[{w.column, w.role == Qt::EditRole ? int(Qt::DisplayRole) : w.role}] = w.value;
        for (int column = 0; column < 8; ++column)
            for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::UserRole + 1)}) {
                const int key = role == Qt::EditRole ? int(Qt::DisplayRole) : role;
                const auto it = expected.find({column, key});
                const QVariant want = it == expected.end() ? QVariant() : it->second;
                EXPECT_EQ(row->data(column, role), want) << column << " " << role;
            }
    }
    EXPECT_EQ(row->text(0), QStringLiteral("Kanal B"));
    // The stored value is the number 42; text() turns it into characters.
    EXPECT_EQ(row->text(7), QStringLiteral("42"));
    EXPECT_FALSE(row->data(5, Qt::DisplayRole).toBool());
    // A column below zero is answered with an empty value and must not be used as a position in
    // the row's cells.
    EXPECT_FALSE(row->data(-1, Qt::DisplayRole).isValid());
    // The view reads the same cells through the model.
    EXPECT_EQ(tree.model()->data(tree.indexFromItem(row, 0)), QVariant(QStringLiteral("Kanal B")));
    EXPECT_EQ(tree.model()->data(tree.indexFromItem(row, 7), Qt::UserRole + 1),
              QVariant(QStringLiteral("x")));
}
} // namespace

TEST(TreeList, CellsKeepEachColumnAndRoleApart) {
    // Without room reserved, with less room than the cells written, and with more.
    for (int room : {0, 2, 8}) {
        SCOPED_TRACE(room);
        TVeskoraTreeList tree;
        tree.setColumnCount(8);
        auto* row = new TLinkedTreeNode();
        // The room is a hint about storage and must not show in the results. The series fills five
        // different cells at its fullest, so 0 and 2 make the storage grow on the way, and 8
        // leaves some of it unused.
        row->ReserveCells(room);
        tree.addTopLevelItem(row);
        ExpectCellsKeepEachColumnAndRoleApart(tree, row);
    }
}
