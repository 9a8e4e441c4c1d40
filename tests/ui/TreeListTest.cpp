// The host tree list: linked rows, the update bracket, filter, incremental search, status
// presentation, styles, hints, hit test, expand / collapse and the stored layout.
#include "TreeList.h"
#include "Registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QToolTip>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {

// Counts refreshes and unlinks per row.
struct TLog {
    std::map<const TLinkedTreeNode*, int> refreshes;
    std::vector<const TLinkedTreeNode*> unlinked;
    int RefreshesOf(const TLinkedTreeNode* node) const {
        const auto it = refreshes.find(node);
        return it == refreshes.end() ? 0 : it->second;
    }
};

TLinkedTreeNode* MakeNode(TLog& log, const QString& name, QTreeWidgetItem* parent = nullptr,
                          TVeskoraTreeList* tree = nullptr) {
    auto* node = new TLinkedTreeNode();
    node->setText(0, name);
    node->RefreshProc = [&log](TLinkedTreeNode* n) { ++log.refreshes[n]; };
    node->UnlinkProc = [&log](TLinkedTreeNode* n) { log.unlinked.push_back(n); };
    if (parent)
        parent->addChild(node);
    else if (tree)
        tree->addTopLevelItem(node);
    return node;
}

bool Unlinked(const TLog& log, const TLinkedTreeNode* node) {
    return std::find(log.unlinked.begin(), log.unlinked.end(), node) != log.unlinked.end();
}

} // namespace

TEST(TreeList, RefreshOutsideBracketRunsNow) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* node = MakeNode(log, "a", nullptr, &tree);
    node->Refresh();
    EXPECT_EQ(log.RefreshesOf(node), 1);
    // A row in no tree refreshes at once as well.
    TLinkedTreeNode* loose = MakeNode(log, "loose");
    loose->Refresh();
    EXPECT_EQ(log.RefreshesOf(loose), 1);
    delete loose;
}

TEST(TreeList, BracketCoalescesRefreshes) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* a = MakeNode(log, "a", nullptr, &tree);
    TLinkedTreeNode* b = MakeNode(log, "b", nullptr, &tree);
    tree.BeginUpdate();
    EXPECT_EQ(tree.UpdateCount(), 1);
    EXPECT_FALSE(tree.updatesEnabled());
    a->Refresh();
    a->Refresh();
    a->Refresh();
    b->Refresh();
    EXPECT_EQ(log.RefreshesOf(a), 0);
    EXPECT_EQ(log.RefreshesOf(b), 0);
    tree.EndUpdate();
    EXPECT_EQ(tree.UpdateCount(), 0);
    EXPECT_TRUE(tree.updatesEnabled());
    EXPECT_EQ(log.RefreshesOf(a), 1);
    EXPECT_EQ(log.RefreshesOf(b), 1);
    // A second bracket queues the row again.
    tree.BeginUpdate();
    a->Refresh();
    tree.EndUpdate();
    EXPECT_EQ(log.RefreshesOf(a), 2);
    // An unbalanced end does nothing.
    tree.EndUpdate();
    EXPECT_EQ(tree.UpdateCount(), 0);
}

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
    EXPECT_FALSE(tree.updatesEnabled());
    a->Refresh();
    tree.EndUpdate();
    EXPECT_EQ(log.RefreshesOf(a), 1);
    EXPECT_TRUE(tree.updatesEnabled());
}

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
    const TLinkedTreeNode* gone = a;
    const TLinkedTreeNode* goneChild = child;
    delete a; // takes its child with it
    EXPECT_TRUE(Unlinked(log, gone));
    EXPECT_TRUE(Unlinked(log, goneChild));
    tree.EndUpdate();
    EXPECT_EQ(log.RefreshesOf(gone), 0);
    EXPECT_EQ(log.RefreshesOf(goneChild), 0);
    EXPECT_EQ(log.RefreshesOf(b), 1);
}

TEST(TreeList, ClearRowsInsideBracketDropsPendingRows) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* a = MakeNode(log, "a", nullptr, &tree);
    TLinkedTreeNode* child = MakeNode(log, "child", a);
    tree.BeginUpdate();
    a->Refresh();
    child->Refresh();
    tree.ClearRows(); // clear() detaches the rows from the view before deleting them
    EXPECT_EQ(tree.UpdateCount(), 1);
    EXPECT_EQ(log.unlinked.size(), 2u);
    tree.EndUpdate();
    EXPECT_TRUE(log.refreshes.empty());
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

TEST(TreeList, StatusStormIsLinear) {
    TLog log;
    TVeskoraTreeList tree;
    std::vector<TLinkedTreeNode*> nodes;
    for (int i = 0; i < 1000; ++i)
        nodes.push_back(MakeNode(log, QString::number(i), nullptr, &tree));
    QElapsedTimer timer;
    timer.start();
    tree.BeginUpdate();
    for (int k = 0; k < 100000; ++k)
        nodes[std::size_t(k * 7919) % nodes.size()]->Refresh();
    // Rows deleted in the storm are skipped; each deletion is constant work.
    for (int i = 0; i < 10; ++i) {
        delete nodes.back();
        nodes.pop_back();
    }
    tree.EndUpdate();
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(log.refreshes.size(), nodes.size());
    for (TLinkedTreeNode* node : nodes)
        EXPECT_EQ(log.RefreshesOf(node), 1);
}

TEST(TreeList, RefreshProcMayRefreshOthersDuringFinalPass) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* a = MakeNode(log, "a", nullptr, &tree);
    TLinkedTreeNode* b = MakeNode(log, "b", nullptr, &tree);
    TLinkedTreeNode* c = MakeNode(log, "c", nullptr, &tree);
    // a's refresh opens a bracket of its own and refreshes b and c there.
    a->RefreshProc = [&](TLinkedTreeNode* n) {
        ++log.refreshes[n];
        tree.BeginUpdate();
        b->Refresh();
        c->Refresh();
        tree.EndUpdate();
    };
    tree.BeginUpdate();
    a->Refresh();
    b->Refresh();
    tree.EndUpdate();
    EXPECT_EQ(log.RefreshesOf(a), 1);
    EXPECT_EQ(log.RefreshesOf(b), 1); // still queued from the outer bracket
    EXPECT_EQ(log.RefreshesOf(c), 1);
    EXPECT_EQ(tree.UpdateCount(), 0);
    EXPECT_TRUE(tree.updatesEnabled());
}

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
    EXPECT_FALSE(tree.isSortingEnabled()); // rows coming inside the bracket wait for its end
    tree.topLevelItem(0)->setText(0, "z");
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "z");
    tree.EndUpdate();
    EXPECT_TRUE(tree.isSortingEnabled());
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts << tree.topLevelItem(i)->text(0);
    QStringList sorted = texts;
    sorted.sort();
    EXPECT_EQ(texts, sorted);
    EXPECT_EQ(texts.last(), "z");
}

TEST(TreeList, RefreshedSortTextsAreSortedOnceTheBracketCloses) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* b = MakeNode(log, "b", nullptr, &tree);
    MakeNode(log, "c", nullptr, &tree);
    tree.sortByColumn(0, Qt::AscendingOrder);
    tree.setSortingEnabled(true);
    b->RefreshProc = [](TLinkedTreeNode* n) { n->setText(0, "d"); };
    tree.BeginUpdate();
    b->Refresh();
    EXPECT_EQ(tree.topLevelItem(0), b); // not yet rewritten
    tree.EndUpdate();
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "c");
    EXPECT_EQ(tree.topLevelItem(1), b);
}

TEST(TreeList, SortingSwitchedOnInsideBracketStaysOn) {
    TLog log;
    TVeskoraTreeList tree;
    tree.header()->setSortIndicator(0, Qt::AscendingOrder);
    tree.BeginUpdate();
    MakeNode(log, "b", nullptr, &tree);
    MakeNode(log, "a", nullptr, &tree);
    tree.setSortingEnabled(true);
    tree.EndUpdate();
    EXPECT_TRUE(tree.isSortingEnabled());
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "a");
}

TEST(TreeList, UnlinkOnDestructionAndClear) {
    TLog log;
    {
        TVeskoraTreeList tree;
        TLinkedTreeNode* a = MakeNode(log, "a", nullptr, &tree);
        TLinkedTreeNode* child = MakeNode(log, "child", a);
        delete child;
        EXPECT_EQ(log.unlinked, std::vector<const TLinkedTreeNode*>{child});
        MakeNode(log, "c1", a);
        MakeNode(log, "b", nullptr, &tree);
        log.unlinked.clear();
        tree.ClearRows();
        EXPECT_EQ(log.unlinked.size(), 3u);
        EXPECT_EQ(tree.topLevelItemCount(), 0);
        EXPECT_TRUE(tree.updatesEnabled());
        log.unlinked.clear();
        MakeNode(log, "d", nullptr, &tree);
        tree.BeginUpdate();
        tree.topLevelItem(0)->setText(1, "x");
        static_cast<TLinkedTreeNode*>(tree.topLevelItem(0))->Refresh(); // pending when the tree goes
    }
    // The tree's own destruction unlinks its rows (and touches no pending row afterwards).
    EXPECT_EQ(log.unlinked.size(), 1u);
    EXPECT_TRUE(log.refreshes.empty());
}

TEST(TreeList, FilterHidesRowsWithTheirChildren) {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* keep = MakeNode(log, "keep", nullptr, &tree);
    TLinkedTreeNode* keepChild = MakeNode(log, "keep child", keep);
    TLinkedTreeNode* dropChild = MakeNode(log, "drop child", keep);
    TLinkedTreeNode* drop = MakeNode(log, "drop", nullptr, &tree);
    TLinkedTreeNode* underDrop = MakeNode(log, "keep under drop", drop);
    tree.SetFilter([](QTreeWidgetItem* item) { return !item->text(0).startsWith("drop"); });
    EXPECT_FALSE(keep->isHidden());
    EXPECT_FALSE(keepChild->isHidden());
    EXPECT_TRUE(dropChild->isHidden());
    EXPECT_TRUE(drop->isHidden());
    EXPECT_TRUE(underDrop->isHidden()); // passes, but its parent does not
    // Re-evaluated on demand.
    drop->setText(0, "kept now");
    tree.ApplyFilter();
    EXPECT_FALSE(drop->isHidden());
    EXPECT_FALSE(underDrop->isHidden());
    EXPECT_TRUE(dropChild->isHidden());
    tree.SetFilter(nullptr);
    EXPECT_FALSE(dropChild->isHidden());
    EXPECT_TRUE(tree.updatesEnabled());
}

namespace {
// Two channels, each with a collapsed folder of door nodes.
struct TSearchTree {
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* channelA;
    TLinkedTreeNode* folderA;
    TLinkedTreeNode* front;
    TLinkedTreeNode* channelB;
    TLinkedTreeNode* folderB;
    TLinkedTreeNode* back;
    std::vector<QTreeWidgetItem*> found;
    TSearchTree() {
        channelA = MakeNode(log, "Kanal A", nullptr, &tree);
        folderA = MakeNode(log, "Sõlmed", channelA);
        front = MakeNode(log, "Esiuks FRONT", folderA);
        channelB = MakeNode(log, "Kanal B", nullptr, &tree);
        folderB = MakeNode(log, "Sõlmed", channelB);
        back = MakeNode(log, "Tagauks", folderB);
        tree.OnFoundSearchNode = [this](QTreeWidgetItem* item) { found.push_back(item); };
        tree.collapseAll();
    }
};

void Press(QWidget& widget, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&widget, &event);
}
} // namespace

TEST(TreeList, IncSearchPartialMatchExpandsAndReports) {
    TSearchTree t;
    EXPECT_EQ(t.tree.IncSearch("front"), t.front);
    EXPECT_EQ(t.tree.currentItem(), t.front);
    EXPECT_TRUE(t.channelA->isExpanded());
    EXPECT_TRUE(t.folderA->isExpanded());
    EXPECT_FALSE(t.channelB->isExpanded());
    ASSERT_EQ(t.found.size(), 1u);
    EXPECT_EQ(t.found[0], t.front);
    EXPECT_EQ(t.tree.IncSearchText(), "front");
    // The next match after the current row, wrapping.
    EXPECT_EQ(t.tree.IncSearch("UKS"), t.back);
    EXPECT_TRUE(t.folderB->isExpanded());
    EXPECT_EQ(t.tree.IncSearch("uks"), t.front);
    // No match: nothing changes, no callback.
    const std::size_t reports = t.found.size();
    EXPECT_EQ(t.tree.IncSearch("xyz"), nullptr);
    EXPECT_EQ(t.tree.currentItem(), t.front);
    EXPECT_EQ(t.found.size(), reports);
}

TEST(TreeList, IncSearchSkipsFilteredRowsAndUsesTheSearchColumn) {
    TSearchTree t;
    t.back->setText(2, "front door");
    t.tree.setColumnCount(3);
    t.tree.SetFilter([&](QTreeWidgetItem* item) { return item != t.front; });
    EXPECT_EQ(t.tree.IncSearch("front"), nullptr);
    t.tree.SetIncSearchColumn(2);
    EXPECT_EQ(t.tree.IncSearch("FRONT D"), t.back);
}

TEST(TreeList, TypingSearchesIncrementally) {
    TSearchTree t;
    Press(t.tree, Qt::Key_T, "t");
    EXPECT_EQ(t.tree.IncSearchText(), "t");
    EXPECT_EQ(t.tree.currentItem(), t.front); // "Esiuks FRONT" contains "t"
    Press(t.tree, Qt::Key_A, "a");
    EXPECT_EQ(t.tree.IncSearchText(), "ta");
    EXPECT_EQ(t.tree.currentItem(), t.back);
    // Another character keeps a current row that still matches.
    Press(t.tree, Qt::Key_G, "G", Qt::ShiftModifier);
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
    EXPECT_EQ(t.tree.currentItem(), t.back); // "Tagauks"
    t.tree.setCurrentItem(t.channelA);
    EXPECT_EQ(t.tree.IncSearchText(), "");
    Press(t.tree, Qt::Key_K, "k", Qt::ControlModifier);
    EXPECT_EQ(t.tree.IncSearchText(), "");
}

namespace {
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
    TLog log;
    TVeskoraTreeList tree;
    TLinkedTreeNode* channel;
    TLinkedTreeNode* loading;
    TLinkedTreeNode* folder;
    TStatusTree() {
        tree.setHeaderLabels({"Objekt", "Aadress", "Nr", "Olek", "Lisainfo"});
        tree.SetStatusColumn(3);
        channel = MakeNode(log, "Kanal", nullptr, &tree);
        channel->setData(3, Qt::DisplayRole, 3);
        loading = MakeNode(log, "Laeb", nullptr, &tree);
        loading->setData(3, Qt::DisplayRole, 42);
        folder = MakeNode(log, "Sõlmed", channel);
        folder->setText(4, "folder");
        tree.OnGetStatusProperties = [this](QTreeWidgetItem* item) {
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
    EXPECT_EQ(t.tree.DisplayText(t.loading, 3), "0 %");
    t.channel->setData(3, Qt::DisplayRole, 99);
    EXPECT_EQ(t.tree.DisplayText(t.channel, 3), ""); // not in the combo
    t.folder->setData(3, Qt::DisplayRole, 7);
    EXPECT_EQ(t.tree.DisplayText(t.folder, 3), "7");
    EXPECT_EQ(ChannelStatus.TextOf(6), "Otsimine");
    EXPECT_EQ(ChannelStatus.TextOf(-1), "");
}

TEST(TreeList, StylesAndHintsAreAskedForAndPainted) {
    TStatusTree t;
    EXPECT_FALSE(t.tree.ContentColor(t.channel).isValid());
    EXPECT_EQ(t.tree.CellHint(t.channel, 0), "");
    int styleCalls = 0;
    t.tree.OnGetContentStyle = [&](QTreeWidgetItem* item) {
        ++styleCalls;
        return item == t.channel ? QColor(Qt::red) : QColor();
    };
    t.tree.OnGetCellHint = [&](QTreeWidgetItem* item, int column) {
        return item == t.channel && column == 0 ? QStringLiteral("Sõlmel on tehase vaikeparool") : QString();
    };
    EXPECT_EQ(t.tree.ContentColor(t.channel), QColor(Qt::red));
    EXPECT_FALSE(t.tree.ContentColor(t.loading).isValid());
    EXPECT_EQ(t.tree.CellHint(t.channel, 0), "Sõlmel on tehase vaikeparool");
    EXPECT_EQ(t.tree.CellHint(t.channel, 1), "");
    EXPECT_EQ(t.tree.CellHint(nullptr, 0), "");

    // Painting asks for the style of every cell (progress bar and combo cells included).
    t.tree.resize(600, 300);
    t.tree.ExpandAll();
    styleCalls = 0;
    const QPixmap shot = t.tree.grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_GE(styleCalls, 3 * 5);
    // The styled row's text is drawn in its colour; the others keep the default.
    const QImage image = shot.toImage();
    const auto reddish = [&](QTreeWidgetItem* item) {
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
    const QRect cell = t.tree.visualItemRect(t.channel);
    QPoint pos(t.tree.columnViewportPosition(0) + 5, cell.center().y());
    QHelpEvent help(QEvent::ToolTip, pos, t.tree.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(t.tree.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), "Sõlmel on tehase vaikeparool");
    QToolTip::hideText();
}

TEST(TreeList, HitTestTellsRowsFromEmptySpace) {
    TStatusTree t;
    t.tree.resize(400, 300);
    t.tree.show();
    QApplication::processEvents();
    const QRect row = t.tree.visualItemRect(t.channel);
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(t.tree.HitTest(row.center()), TVeskoraTreeList::HitZone::Row);
    const QRect last = t.tree.visualItemRect(t.loading);
    EXPECT_EQ(t.tree.HitTest(QPoint(10, last.bottom() + 20)), TVeskoraTreeList::HitZone::None);
    EXPECT_EQ(t.tree.HitTest(QPoint(10, -5)), TVeskoraTreeList::HitZone::Other); // the header
    EXPECT_EQ(t.tree.HitTest(QPoint(10, t.tree.viewport()->height() + 5)), TVeskoraTreeList::HitZone::Other);
}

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
    EXPECT_TRUE(b1->isExpanded());
    tree.CollapseAll();
    for (TLinkedTreeNode* item : {a, a1, a11, b, b1})
        EXPECT_FALSE(item->isExpanded());
}

TEST(TreeList, LayoutRoundTripThroughTheRegistry) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("layout.ini");
    const QString key = "\\Settings\\Soyal\\Trees";
    {
        TVeskoraTreeList tree;
        tree.setHeaderLabels({"Objekt", "Aadress", "Nr", "Olek", "Lisainfo"});
        tree.setColumnWidth(0, 211);
        tree.setColumnWidth(2, 37);
        tree.setColumnHidden(1, true);
        tree.header()->moveSection(3, 0);
        TRegistry registry(ini);
        tree.StoreLayout(registry, key, "trlSoyal");
        EXPECT_EQ(registry.CurrentPath(), "");
    }
    TRegistry registry(ini);
    TVeskoraTreeList tree;
    tree.setHeaderLabels({"Objekt", "Aadress", "Nr", "Olek", "Lisainfo"});
    EXPECT_FALSE(tree.isColumnHidden(1));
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
    registry.WriteBinaryData("broken", QByteArray("not a header state"));
    registry.CloseKey();
    EXPECT_FALSE(tree.RestoreLayout(registry, key, "broken"));
    // A relative key below the key the caller has open, which stays open.
    ASSERT_TRUE(registry.OpenKey("\\Settings", false));
    tree.StoreLayout(registry, "Soyal\\Trees", "relative");
    EXPECT_EQ(registry.CurrentPath(), "Settings");
    registry.CloseKey();
    ASSERT_TRUE(registry.OpenKey(key, false));
    EXPECT_TRUE(registry.ValueExists("relative"));
}
