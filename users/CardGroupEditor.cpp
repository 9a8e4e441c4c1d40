/*
 * Edits a set of access privileges in two panes: a tree of groups, shown loose or under their
 * channels, and a grid of doors set one by one. Both panes draw from one TCardPrivileges object
 * and write to it, so rows can be thrown away and rebuilt without losing an edit. The constructor
 * loads the section and makes the grid; the tree, its menu and its rows come with the first show,
 * and calls made earlier are remembered until then. The state listens to the system objects its
 * rows point at, drops the rows when one is deleted and rebuilds them later.
 */
#include "users/CardGroupEditor.h"

#include "core/BufferProtocol.h"
#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/AccessQueries.h"
#include "model/SoyalConst.h"
#include "plugin/ClientObjects.h"
#include "plugin/SoyalAccess.h"
#include "ui/Bars.h"
#include "ui/FormKit.h"
#include "ui/GridView.h"
#include "ui/TreeList.h"
#include "users/CardPrivilegeDisplay.h"
#include "users/CardPrivileges.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>
#include <map>

namespace {

// The order matters: BuildTree hides the run from colOriginalChecked to colOriginalByGroup, and
// ShowGroup sets the font on the run from colGroup to colCardCount. A new column has to be placed
// with both runs in mind.
enum TColumn {
    colGroup,
    colChannel,
    colDescription,
    colCardCount,
    colOriginalChecked,
    colByGroup,
    colInGroup,
    colOriginalByGroup,
    ColumnCount
};

// What a row of the tree stands for.
enum TRowKind { ChannelRow = 1, GroupRow = 2, DoorRow = 3 };

// An empty description gives an empty string without going through the Variant's text conversion.
QString DescriptionOf(const TCustomSysObject* object) {
    return object->Description().IsEmpty() ? QString() : object->Description().ToString();
}

// A caption as text: "&&" is an ampersand, a single "&" marks the accelerator.
QString WithoutAccelerators(const QString& caption) {
    // On an ampersand the index moves on and the character after it is copied whatever it is, so
    // "A && B" gives "A & B" and "&Save" gives "Save". An ampersand that ends the caption has
    // nothing after it and is dropped.
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            if (++i == caption.size()) break;
        }
        out.append(caption.at(i));
    }
    return out;
}

} // namespace

// Holds everything behind the frame: the privileges, the widgets and the listening to system
// objects. The widgets belong to the frame through Qt's parent chain, so the pointers here do not
// own them.
struct TDLGCardGroupEditor::TState : ISysObjectListener {
    TState(TDLGCardGroupEditor* frame, bool newRecord, bool userGroupMode)
        : q(frame), data(newRecord, userGroupMode), items("TDLGCardGroupEditor") {}
    // The system objects keep a pointer to this listener, so it has to be taken off them before it
    // goes.
    ~TState() override { Unlisten(); }

    TDLGCardGroupEditor* q;
    // The grid works on this object's override table by pointer, so the grid must be gone before
    // this is destroyed.
    TCardPrivileges data;
    QString caption;
    // Brackets opened before the tree existed.
    int pendingBrackets = 0;
    // Set while the code itself writes check marks. CheckChanged returns at once then, so a row
    // being redrawn is not recorded as a click by the operator.
    bool busy = false;
    // Set while the code itself sets column widths, so that ColumnResized does not store them as
    // the operator's choice.
    bool widthGuard = false;
    // RestoreViewState was called before the tree existed; Build calls it again once there is
    // something to restore.
    bool viewStateWanted = false;

    QLabel* lblCaption = nullptr;
    QSplitter* splitter = nullptr;
    TVeskoraTreeList* htlUserPrivileges = nullptr;
    TGridView* tvOverrides = nullptr;
    TPopupMenu* bpmGroups = nullptr;
    TBarTable items;
    // Channel rows by channel id, filled only while the groups are shown by channel. The tree owns
    // the rows, so this is cleared whenever they are.
    QHash<qint32, TLinkedTreeNode*> channelRows;
    // Cards per channel id. The counts are queried for all channels when this is empty, then kept
    // across rebuilds and renewed one channel at a time by SysObjectNotify.
    QHash<qint32, int> cardCounts;
    // One entry for each AddListener call. A door that belongs to two expanded groups has two rows
    // and stands here twice, and Unlisten takes it off twice.
    std::vector<TCustomSysObject*> listened;
    // Door rows are made when their group is first expanded, or all of them once a search is typed.
    bool allDoors = false;
    // The grid's door list holds every door once it has been dropped down, else the records' doors.
    bool fullDoorList = false;

    // The tree pointer serves as the flag. BuildTree sets it first of all, so the restoring calls
    // that Build makes near its end already find the frame built.
    bool Built() const { return htlUserPrivileges != nullptr; }
    // The caption and the grid, made with the frame: the page gives the grid its menu at once.
    void BuildFrame();
    // The tree, made when the frame is first shown.
    void Build();
    void BuildTree();
    void BuildGrid();
    void CreateMenu();
    void BuildRows();
    TLinkedTreeNode* ChannelRowOf(TClientChannel* channel);
    TLinkedTreeNode* GroupRowOf(TClientGroup* group, const QString& channelName, bool withDoors);
    void AddDoorRows(TLinkedTreeNode* row);
    void EnsureAllDoorRows();
    void ShowChannel(TLinkedTreeNode* row);
    void ShowGroup(TLinkedTreeNode* row);
    void ShowAllGroups();
    void CheckChanged(TLinkedTreeNode* row);
    void GroupClicked(TLinkedTreeNode* row, bool shift);
    void SetAllChecked(bool value);
    void SetGroupByChannel(bool on);
    void ApplyShowOnlySelected();
    void FitTextColumns();
    void ColumnResized(int column, int width);
    void SplitterMoved();
    void ApplyRatio();
    void FillDoorList(TImageComboItems& items) const;
    void FillRecordDoors(TImageComboItems& items);
    void GridRefused(const Exception& e);
    void RefreshGrid();
    void GridLeft();
    // Keeps GridLeft from running inside itself if the focus moves again while it posts the row or
    // reports a failure.
    bool leavingGrid = false;
    // The connection to the application's focus signal. It is cut by hand in the frame's
    // destructor, because its handler uses the grid and this state.
    QMetaObject::Connection focusWatch;
    void Unlisten();
    void SysObjectNotify(TCustomSysObject* sender, int action) override;
    // An object a row shows is going away (mostly the whole list, at a reload): the rows go at
    // once, and are made again from the objects there are once the removal is over.
    void DropRows();
    void RebuildIfStale();
    // The rows were dropped and have not been made again. Cleared by RebuildIfStale, or by
    // showEvent when the frame was hidden at the time.
    bool stale = false;

    // bpmGroups
    void SelectAllClick() { SetAllChecked(true); }
    void SelectNoneClick() { SetAllChecked(false); }
    void ExpandAllClick();
    void CollapseAllClick();
    void GroupByChannelClick();
    void ShowAllClick();
    void ShowOnlySelectedClick();
    TBarItem* Item(const char* name) const { return items.Item(QString::fromLatin1(name)); }
};

TDLGCardGroupEditor::TDLGCardGroupEditor(QWidget* parent, const QString& caption, bool userGroupMode,
                                         bool newRecord, TBufferProtocol* section)
    : TFrameBase(parent), m(std::make_unique<TState>(this, newRecord, userGroupMode)) {
    setObjectName(QStringLiteral("DLGCardGroupEditor"));
    m->caption = caption;
    setWindowTitle(caption);
    // Only the section is read now, and the grid made; the tree is made when the frame is first
    // shown.
    if (section) m->data.Load(TPrivilegeSection::Read(*section), TCardPrivileges::TLoad::All);
    // Comes after the load because BuildGrid names the doors of the override records that are
    // present at that moment.
    m->BuildFrame();
}

TDLGCardGroupEditor::~TDLGCardGroupEditor() {
    // The focus moves while the widgets go, and the state goes before the frame's own QObject.
    disconnect(m->focusWatch);
    // The tree's rows and the grid go before the data they show.
    if (m->htlUserPrivileges) m->htlUserPrivileges->OnCheckChanged = nullptr;
    // The tree and the grid are children of the splitter and are deleted with it. The pointer is
    // cleared before the delete begins, so nothing that runs during it finds a half-destroyed
    // splitter there.
    delete std::exchange(m->splitter, nullptr);
    m->htlUserPrivileges = nullptr;
    m->tvOverrides = nullptr;
}

bool TDLGCardGroupEditor::Built() const {
    return m->Built();
}

TVeskoraTreeList* TDLGCardGroupEditor::PrivilegesTree() const {
    return m->htlUserPrivileges;
}

// The menu is made together with the tree, so before the first show the answer is null. Asking for
// an item does not cause the build.
TBarItem* TDLGCardGroupEditor::GroupsItem(const QString& name) const {
    return m->Built() ? m->items.Find(name) : nullptr;
}

TCardPrivileges& TDLGCardGroupEditor::Privileges() const {
    return m->data;
}

void TDLGCardGroupEditor::EnsureBuilt() {
    if (!m->Built()) m->Build();
}

bool TDLGCardGroupEditor::eventFilter(QObject* watched, QEvent* event) {
    if (m->htlUserPrivileges && watched == m->htlUserPrivileges && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // The filter runs before the tree handles the key, so the door rows are in place when the
        // search starts. Arrow keys carry no text and Enter carries a control character, so
        // neither makes the rows; a space counts as printable and does.
        if (!text.isEmpty() && text.at(0).isPrint()) m->EnsureAllDoorRows();
    }
    return TFrameBase::eventFilter(watched, event);
}

void TDLGCardGroupEditor::showEvent(QShowEvent* event) {
    EnsureBuilt();
    // Rows dropped while the frame was hidden were not rebuilt, since RebuildIfStale waits for a
    // visible frame. If the host has an update bracket open the work is left to EndTreeUpdate.
    if (m->stale && m->htlUserPrivileges->UpdateCount() == 0) {
        m->stale = false;
        m->BuildRows();
    }
    TFrameBase::showEvent(event);
}

void TDLGCardGroupEditor::resizeEvent(QResizeEvent* event) {
    TFrameBase::resizeEvent(event);
    // The grid's share of the width is applied again at each resize, so both panes grow and shrink
    // in proportion.
    if (m->Built()) m->ApplyRatio();
}

// --- the section -----------------------------------------------------------------------------

bool TDLGCardGroupEditor::HasChanges() const {
    // A value still being typed in a cell is not in the table yet, so it is posted before the
    // comparison. This and PrivilegeChanges can therefore change the override table although they
    // are const.
    if (m->tvOverrides) m->tvOverrides->PostEditor();
    return m->data.HasChanges();
}

TPrivilegeChanges TDLGCardGroupEditor::PrivilegeChanges() const {
    if (m->tvOverrides) m->tvOverrides->PostEditor();
    return m->data.Changes();
}

void TDLGCardGroupEditor::ReapplyUserGroupPrivileges(TBufferProtocol* section) {
    // Read whole first, so that a section that does not read changes nothing.
    std::optional<TPrivilegeSection> read;
    if (section) read = TPrivilegeSection::Read(*section);
    TVeskoraTreeList* tree = m->htlUserPrivileges;
    if (tree) {
        tree->BeginUpdate();
        m->busy = true;
    }
    try {
        m->data.ReapplyUserGroupPrivileges(read ? &*read : nullptr);
    } catch (...) {
        // Without this a failed reapply would leave the tree frozen in its update bracket and deaf
        // to clicks, because busy would stay set.
        if (tree) {
            m->busy = false;
            tree->EndUpdate();
        }
        throw;
    }
    if (tree) {
        // Redraws the checks from the new data while busy is still set, so none of them is taken
        // for a click.
        m->ShowAllGroups();
        // A group the filter had hidden may be checked now, and the reverse. All rows are shown
        // first and the filter, if it is on, then judges them by their new checks.
        tree->ForEachRow([](TLinkedTreeNode* row) { row->setHidden(false); });
        m->busy = false;
        if (m->Item("bbShowOnlySelected")->Down()) m->ApplyShowOnlySelected();
        tree->EndUpdate();
    }
    m->RefreshGrid();
}

// --- overrides -------------------------------------------------------------------------------

void TDLGCardGroupEditor::DeleteFocusedOverride() {
    // The data works on the table's current record, while the operator sees the grid's focused
    // row. The table is moved there first, or another record would be marked;
    // CanRestoreFocusedOverride and RestoreFocusedOverride do the same.
    if (m->tvOverrides) m->tvOverrides->PlaceTableOnFocusedRow();
    m->data.DeleteFocusedOverride();
    m->RefreshGrid();
}

bool TDLGCardGroupEditor::CanRestoreFocusedOverride() const {
    if (m->tvOverrides) m->tvOverrides->PlaceTableOnFocusedRow();
    return m->data.CanRestoreFocusedOverride();
}

void TDLGCardGroupEditor::RestoreFocusedOverride() {
    if (m->tvOverrides) m->tvOverrides->PlaceTableOnFocusedRow();
    m->data.RestoreFocusedOverride();
    m->RefreshGrid();
}

void TDLGCardGroupEditor::AppendOverride() {
    if (m->tvOverrides) {
        m->tvOverrides->AppendRecord();
        return;
    }
    TMemTable& t = m->data.Overrides();
    t.Append();
    t.Post();
}

QWidget* TDLGCardGroupEditor::OverridesGrid() const {
    return m->tvOverrides;
}

// --- brackets --------------------------------------------------------------------------------

void TDLGCardGroupEditor::BeginTreeUpdate() {
    // Before the tree exists the brackets are only counted. If the host opens two and the frame is
    // then shown, Build opens two on the new tree, and the host's two EndTreeUpdate calls close
    // them.
    if (m->htlUserPrivileges)
        m->htlUserPrivileges->BeginUpdate();
    else
        ++m->pendingBrackets;
}

void TDLGCardGroupEditor::EndTreeUpdate() {
    if (m->htlUserPrivileges) {
        // An end without a matching begin is ignored, here and in the counting branch. Once the
        // last bracket closes, rows dropped inside it are made again by the call below.
        if (m->htlUserPrivileges->UpdateCount() > 0) m->htlUserPrivileges->EndUpdate();
        m->RebuildIfStale();
    } else if (m->pendingBrackets > 0) {
        --m->pendingBrackets;
    }
}

int TDLGCardGroupEditor::TreeUpdateCount() const {
    return m->htlUserPrivileges ? m->htlUserPrivileges->UpdateCount() : m->pendingBrackets;
}

// --- view settings ---------------------------------------------------------------------------

void TDLGCardGroupEditor::RestoreColumnWidths() {
    TVeskoraTreeList* tree = m->htlUserPrivileges;
    TSoyalAccess* plugin = SoyalAccess();
    if (!tree || !plugin) return;
    m->widthGuard = true;
    // A stored width of 0 means none was chosen, and the width fitted to the texts stays.
    if (plugin->GroupColumnWidth() != 0) tree->SetUserColumnWidth(colGroup, plugin->GroupColumnWidth());
    if (plugin->DescriptionColumnWidth() != 0)
        tree->SetUserColumnWidth(colDescription, plugin->DescriptionColumnWidth());
    m->widthGuard = false;
}

void TDLGCardGroupEditor::RestoreViewState() {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    // A frame not built yet takes the settings as they are when it is built.
    if (!m->Built()) {
        m->viewStateWanted = true;
        return;
    }
    // The menu items' own handlers do the work, so the pressed state and the tree change together.
    // The setting is written back with the value just read.
    if (plugin->GroupsExpanded())
        m->Item("bbExpandAll")->Click();
    else
        m->Item("bbCollapseAll")->Click();
    if (plugin->ShowOnlySelected())
        m->Item("bbShowOnlySelected")->Click();
    else
        m->Item("bbShowAll")->Click();
}

// --- building --------------------------------------------------------------------------------

void TDLGCardGroupEditor::TState::BuildFrame() {
    auto* layout = new QVBoxLayout(q);
    layout->setContentsMargins(0, 0, 0, 0);
    lblCaption = Named<QLabel>(q, "lblCaption", caption);
    layout->addWidget(lblCaption);
    splitter = Named<QSplitter>(q, "splSplitter", Qt::Horizontal);
    // The stretch factor gives the splitter all the height the caption does not need.
    layout->addWidget(splitter, 1);
    BuildGrid();
}

void TDLGCardGroupEditor::TState::Build() {
    BuildTree();
    CreateMenu();
    BuildRows();
    FitTextColumns();
    // The host's earlier brackets are opened only now, after the rows are in, and are left open
    // for EndTreeUpdate to close.
    for (int i = 0; i < pendingBrackets; ++i)
        htlUserPrivileges->BeginUpdate();
    pendingBrackets = 0;
    // Has to follow FitTextColumns, since the operator's stored widths replace the fitted ones.
    q->RestoreColumnWidths();
    if (viewStateWanted) {
        viewStateWanted = false;
        q->RestoreViewState();
    }
    // Forces the pending layout so that the splitter has its real size; ApplyRatio measures it on
    // the next line.
    q->layout()->activate();
    ApplyRatio();
}

void TDLGCardGroupEditor::TState::BuildTree() {
    htlUserPrivileges = Named<TVeskoraTreeList>(splitter, "htlUserPrivileges");
    TVeskoraTreeList* tree = htlUserPrivileges;
    // The grid is already in the splitter, so the tree is put in at index 0 to stand to its left.
    splitter->insertWidget(0, tree);
    tree->setToolTip(TDLGCardGroupEditor::tr("Grupid"));
    tree->setColumnCount(ColumnCount);
    tree->setHeaderLabels({TDLGCardGroupEditor::tr("Grupp"), TDLGCardGroupEditor::tr("Kanal"),
                           TDLGCardGroupEditor::tr("Kirjeldus"), TDLGCardGroupEditor::tr("Kaartide arv"),
                           QStringLiteral("OriginalChecked"), QStringLiteral("ByGroup"),
                           QStringLiteral("InGroup"), QStringLiteral("OriginalByGroup")});
    // These columns carry the group's state as ShowGroup writes it, under untranslated names, and
    // are not meant for the operator.
    for (int c = colOriginalChecked; c <= colOriginalByGroup; ++c)
        tree->setColumnHidden(c, true);
    tree->SetCheckColumn(colGroup);
    tree->SetIncSearchColumn(colGroup);
    tree->setItemDelegateForColumn(colCardCount, new TCardCountDelegate(tree));
    // Gives a group its expander from the door count alone, because its door rows do not exist
    // until the group is opened or a search is typed.
    tree->OnHasChildren = [](const TLinkedTreeNode* row) {
        const auto* group =
            row->Tag() == GroupRow ? dynamic_cast<const TCustomGroup*>(row->Object()) : nullptr;
        return group && group->DoorCount() > 0;
    };
    // Expanding the same group again costs nothing: AddDoorRows returns when the row already has
    // children.
    connect(tree, &QTreeView::expanded, q, [this](const QModelIndex& index) {
        TLinkedTreeNode* row = htlUserPrivileges->itemFromIndex(index);
        if (row && row->Tag() == GroupRow) AddDoorRows(row);
    });
    // A search may look for a door: every door row is there before the first letter is typed.
    tree->installEventFilter(q);
    // An invalid QColor leaves the normal text colour in place.
    tree->OnGetContentStyle = [](TLinkedTreeNode* row) {
        const TCustomSysObject* object = row->Object();
        return object && !object->Enabled() ? QColor(Qt::gray) : QColor();
    };
    // Failures are caught here because an exception must not travel out through Qt's event
    // handling.
    tree->OnCheckChanged = [this](TLinkedTreeNode* row) { ReportFailures([&] { CheckChanged(row); }); };
    connect(tree, &TVeskoraTreeList::FilterCancelled, q,
            [this] { Item("bbShowOnlySelected")->SetDown(false); });
    connect(tree->header(), &QHeaderView::sectionResized, q,
            [this](int column, int, int width) { ColumnResized(column, width); });
    // For a scroll area the requested position is in the viewport's coordinates, so the viewport
    // maps it to the screen. Mapping it through the tree itself would miss by the height of the
    // header.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, q,
            [this](const QPoint& at) { bpmGroups->PopupAt(htlUserPrivileges->viewport()->mapToGlobal(at)); });
}

void TDLGCardGroupEditor::TState::BuildGrid() {
    tvOverrides = Named<TGridView>(splitter, "tvOverrides");
    splitter->addWidget(tvOverrides);
    tvOverrides->setToolTip(TDLGCardGroupEditor::tr("Grupivälised uksed"));
    TMemTable& table = data.Overrides();
    table.SetFieldLabel(QString::fromLatin1(TCardPrivileges::DoorId), TDLGCardGroupEditor::tr("Uks"));
    table.SetFieldLabel(QString::fromLatin1(TCardPrivileges::Mode), TDLGCardGroupEditor::tr("Reziim"));
    tvOverrides->SetTable(&table);
    // A loaded override is only marked, so that the save writes its removal.
    tvOverrides->SetNoDeleting([this] { q->DeleteFocusedOverride(); });
    for (const char* hidden : {TCardPrivileges::Change, TCardPrivileges::OldMode, TCardPrivileges::OldDoorId,
                               TCardPrivileges::ByGroup, TCardPrivileges::OnUser, TCardPrivileges::InGroup})
        tvOverrides->SetColumnVisible(QString::fromLatin1(hidden), false);
    TGridColumn& door = tvOverrides->Column(QString::fromLatin1(TCardPrivileges::DoorId));
    door.Editor = TGridEditor::Combo;
    // Each drop-down fills the list anew from the system objects. From the first one on,
    // fullDoorList keeps RefreshGrid from cutting it back to the doors of the records.
    door.OnInitPopup = [this](TImageComboItems& list) {
        FillDoorList(list);
        fullDoorList = true;
    };
    // The whole door list waits for the first drop-down; until then the records' doors name them.
    FillRecordDoors(door.Combo);
    TGridColumn& mode = tvOverrides->Column(QString::fromLatin1(TCardPrivileges::Mode));
    mode.Editor = TGridEditor::Combo;
    // A user group's overrides only allow.
    if (!data.UserGroupMode())
        mode.Combo.Items.append({TPrivilegeOverride::Deny, TDLGCardGroupEditor::tr("Keela"),
                                 QStringLiteral(":/icons/privileges/deny.svg")});
    mode.Combo.Items.append({TPrivilegeOverride::Allow, TDLGCardGroupEditor::tr("Luba"),
                             QStringLiteral(":/icons/privileges/allow.svg")});
    tvOverrides->Model()->OnError = [this](const Exception& e) { GridRefused(e); };
    // The colours and fonts are asked for by row when the view paints, so a change in the data
    // shows at the next refresh without being copied into the grid.
    tvOverrides->Model()->OnRowStyle = [this](int row, int role) {
        return PrivilegeStyleRole(data.OverrideStyle(row), role);
    };
    connect(splitter, &QSplitter::splitterMoved, q, [this] { SplitterMoved(); });
    // The focus leaves the grid when it goes to a widget that is not the grid, its editors or
    // their drop-downs (windows of their own, under the editor that opened them).
    focusWatch = connect(qApp, &QApplication::focusChanged, q, [this](QWidget* old, QWidget* now) {
        const auto inGrid = [this](const QWidget* w) {
            for (; w; w = w->parentWidget())
                if (w == tvOverrides) return true;
            return false;
        };
        // The new widget is null when the whole application loses the focus. That does not count
        // as leaving the grid, so a half-filled row survives a switch to another program and back.
        if (now && inGrid(old) && !inGrid(now)) GridLeft();
    });
    tvOverrides->Refresh();
}

// A record appended and left without a door is an insert that never happened.
void TDLGCardGroupEditor::TState::GridLeft() {
    if (leavingGrid) return;
    leavingGrid = true;
    const auto done = qScopeGuard([this] { leavingGrid = false; });
    ReportFailures([&] {
        // Posting comes first: a door just picked but still in the editor has to reach its record
        // before the records without a door are dropped.
        tvOverrides->PostEditor();
        if (data.DropDoorlessOverrides()) RefreshGrid();
    });
}

void TDLGCardGroupEditor::TState::CreateMenu() {
    using S = TState;
    using R = TBarItemRow<S>;
    using K = TBarItemKind;
    // The names are used as keys elsewhere, by Item here and by GroupsItem for callers, so
    // renaming one means changing those strings too. The captions and hints are only marked for
    // translation, since a constexpr table cannot hold translated text.
    static constexpr R rows[] = {
        R{.Name = "bbSelectAll",
          .Caption = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Vali kõik"),
          .Hint = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Määra kaardile kõik grupid"),
          .Handler = &S::SelectAllClick},
        R{.Name = "bbSelectNone",
          .Caption = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Valik tühjaks"),
          .Hint = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Eemalda kaardilt kõik grupid"),
          .Handler = &S::SelectNoneClick},
        R{.Name = "bbExpandAll",
          .Caption = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Kogu puu lahti"),
          .Hint = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Kogu puu lahti tegemine"),
          .BeginGroup = true,
          .Handler = &S::ExpandAllClick,
          .Kind = K::Check},
        R{.Name = "bbCollapseAll",
          .Caption = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Kogu puu kokku"),
          .Hint = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Kogu puu kinni panemine"),
          .Handler = &S::CollapseAllClick,
          .Kind = K::Check},
        R{.Name = "bbGroupByChannel",
          .Caption = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Grupeeri kanali kaupa"),
          .Hint = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Kanail kaupa grupeerimine"),
          .BeginGroup = true,
          .Handler = &S::GroupByChannelClick,
          .Kind = K::Check},
        R{.Name = "bbShowAll",
          .Caption = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Näita kõiki"),
          .Hint = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Näita kõiki gruppe"),
          .BeginGroup = true,
          .Handler = &S::ShowAllClick},
        R{.Name = "bbShowOnlySelected",
          .Caption = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Näita ainult valituid"),
          .Hint = QT_TRANSLATE_NOOP("TDLGCardGroupEditor", "Peida kõik valimata grupid"),
          .Handler = &S::ShowOnlySelectedClick,
          .Kind = K::Check},
    };
    bpmGroups = new TPopupMenu(QStringLiteral("bpmGroups"), q);
    items.Build(std::span<const R>(rows), this, bpmGroups);
    for (TBarItem* item : items.Items())
        bpmGroups->AddItem(item, item->BeginGroup());
    // An action group is exclusive by default, so pressing one of the two releases the other.
    auto* expansion = new QActionGroup(bpmGroups);
    expansion->addAction(Item("bbExpandAll"));
    expansion->addAction(Item("bbCollapseAll"));
    // Read from the data, which already holds the grouping when the menu is made.
    Item("bbGroupByChannel")->SetDown(data.GroupedByChannel());
}

// Unlike GroupRowOf, this does not start listening to the object; BuildRows does that for
// channels.
TLinkedTreeNode* TDLGCardGroupEditor::TState::ChannelRowOf(TClientChannel* channel) {
    auto* row = new TLinkedTreeNode(channel);
    row->SetTag(ChannelRow);
    row->SetCheckable(true);
    ShowChannel(row);
    return row;
}

void TDLGCardGroupEditor::TState::ShowChannel(TLinkedTreeNode* row) {
    const TCustomSysObject* channel = row->Object();
    if (!channel) return;
    row->setText(colGroup, channel->Name());
    row->setText(colChannel, channel->Name());
    row->setText(colDescription, DescriptionOf(channel));
    // A channel without an entry shows 0, which is also what all of them show when the count query
    // failed.
    row->setData(colCardCount, Qt::DisplayRole, cardCounts.value(channel->Id()));
}

TLinkedTreeNode* TDLGCardGroupEditor::TState::GroupRowOf(TClientGroup* group, const QString& channelName,
                                                         bool withDoors) {
    auto* row = new TLinkedTreeNode(group);
    row->SetTag(GroupRow);
    row->SetCheckable(true);
    row->setText(colGroup, group->Name());
    row->setText(colChannel, channelName);
    row->setText(colDescription, DescriptionOf(group));
    // The row keeps a bare pointer to the group, so the state must hear of its deletion in order
    // to drop the row.
    group->AddListener(this);
    listened.push_back(group);
    // The channel text has to be on the row by now, because AddDoorRows copies it from there.
    if (withDoors) AddDoorRows(row);
    ShowGroup(row);
    return row;
}

void TDLGCardGroupEditor::TState::AddDoorRows(TLinkedTreeNode* row) {
    auto* group = dynamic_cast<TCustomGroup*>(row->Object());
    // A row that already has children is left alone, which lets expansion, search and rebuild all
    // call this without making doors twice.
    if (!group || row->childCount() > 0 || !SoyalAccess()) return;
    const QString channelName = row->text(colChannel);
    TSysObjectList& list = SoyalAccess()->SysObjects();
    for (int i = 0; i < group->DoorCount(); ++i) {
        TCustomSysObject* door = list.FindById(group->Door(i).DoorId);
        // A door id with no object in the list gets no row.
        if (!door) continue;
        door->AddListener(this);
        listened.push_back(door);
        auto* doorRow = new TLinkedTreeNode(door);
        // Door rows get no check box; whether they are shown under the filter depends on the group
        // above them.
        doorRow->SetTag(DoorRow);
        doorRow->setText(colGroup, door->Name());
        doorRow->setText(colChannel, channelName);
        doorRow->setText(colDescription, DescriptionOf(door));
        row->addChild(doorRow);
    }
}

void TDLGCardGroupEditor::TState::EnsureAllDoorRows() {
    if (allDoors) return;
    allDoors = true;
    TVeskoraTreeList* tree = htlUserPrivileges;
    tree->BeginUpdate();
    // The groups are collected first and filled afterwards, so that no child is added to the tree
    // while ForEachRow is still walking it. The flag set above makes later rebuilds create the
    // doors straight away.
    QList<TLinkedTreeNode*> groups;
    tree->ForEachRow([&](TLinkedTreeNode* row) {
        if (row->Tag() == GroupRow) groups.append(row);
    });
    for (TLinkedTreeNode* row : groups)
        AddDoorRows(row);
    tree->EndUpdate();
}

void TDLGCardGroupEditor::TState::ShowGroup(TLinkedTreeNode* row) {
    const TCustomSysObject* group = row->Object();
    if (!group) return;
    const TCardGroupState s = data.Group(group->Id());
    const Qt::CheckState check = s.Checked ? Qt::Checked : Qt::Unchecked;
    // Written only when it differs, to spare a change notice. Every caller has busy set, so a
    // notice that does come is not handled as a click.
    if (row->checkState() != check) row->setCheckState(check);
    row->setData(colOriginalChecked, Qt::DisplayRole, s.OriginalChecked);
    row->setData(colByGroup, Qt::DisplayRole, s.ByGroup);
    row->setData(colInGroup, Qt::DisplayRole, s.InGroup);
    row->setData(colOriginalByGroup, Qt::DisplayRole, s.OriginalByGroup);
    // The card's own choice, where the user groups would decide otherwise, stands out in bold; the
    // grey of a disabled group comes with the row's colour.
    const QVariant font = PrivilegeStyleRole(TCardPrivileges::GroupStyle(group->Enabled(), s), Qt::FontRole);
    // Most rows have no special font and are skipped. A row that was bold before must be written
    // too, with a default font, or it would stay bold after its state changed back.
    if (font.isValid() || row->data(colGroup, Qt::FontRole).isValid())
        for (int c = colGroup; c <= colCardCount; ++c)
            row->setData(c, Qt::FontRole, font.isValid() ? font : QVariant(QFont()));
}

void TDLGCardGroupEditor::TState::ShowAllGroups() {
    htlUserPrivileges->ForEachRow([this](TLinkedTreeNode* row) {
        if (row->Tag() == GroupRow) ShowGroup(row);
    });
}

void TDLGCardGroupEditor::TState::BuildRows() {
    TVeskoraTreeList* tree = htlUserPrivileges;
    TSoyalAccess* plugin = SoyalAccess();
    // The rows are about to be deleted, so the current one is remembered by its object and kind.
    // The object pointer is only compared afterwards, not followed.
    const TLinkedTreeNode* current = tree->currentItem();
    const TCustomSysObject* currentObject = current ? current->Object() : nullptr;
    const int currentTag = current ? current->Tag() : 0;

    // Groups whose doors were looked at get them again at once.
    QSet<qint32> expandedGroups;
    tree->ForEachRow([&](TLinkedTreeNode* row) {
        if (row->Tag() == GroupRow && row->isExpanded() && row->Object())
            expandedGroups.insert(row->Object()->Id());
    });
    tree->BeginUpdate();
    busy = true;
    // Listening starts afresh with the new rows. Without this, objects that stay would be
    // registered once more at each rebuild.
    Unlisten();
    channelRows.clear();
    tree->ClearRows();
    const bool grouped = data.GroupedByChannel();
    if (plugin) {
        TSysObjectList& list = plugin->SysObjects();
        // Held until all rows are made, so that the list does not change between finding an object
        // and listening to it.
        TSysObjectListLock lock(list);
        if (grouped) {
            // Without the counts the rows still come: the failure is reported once.
            if (cardCounts.isEmpty())
                ReportFailures(
                    [&] { cardCounts = QueryChannelCardCounts(TChannelCardCountsQuery{}.Params()); });
            // Taken from the stored setting, not from the old rows, so a rebuild returns the
            // channels to the last expand-all or collapse-all choice.
            const bool expanded = plugin->GroupsExpanded();
            for (TClientChannel* channel : TCardPrivileges::Channels()) {
                TLinkedTreeNode* row = ChannelRowOf(channel);
                channelRows.insert(channel->Id(), row);
                tree->addTopLevelItem(row);
                // Expanded while the rows come: the view lays them out once.
                row->setExpanded(expanded);
                channel->AddListener(this);
                listened.push_back(channel);
            }
        }
        int loose = 0; // groups of no listed channel come before the channel rows
        for (qint32 id : data.TreeOrder()) {
            TClientGroup* group = TCardPrivileges::AsGroup(list.FindById(id));
            // An id that is no longer a group, or a group without a channel, gets no row.
            if (!group || !group->Channel()) continue;
            // Null when the grouping is off or the channel is not among the listed ones, and the
            // group then goes to the top level. Its place there is counted up from 0: with channel
            // rows A and B present, two such groups land at 0 and 1 and push A and B to 2 and 3,
            // keeping their own order.
            TLinkedTreeNode* parent = grouped ? channelRows.value(group->Channel()->Id()) : nullptr;
            TLinkedTreeNode* row =
                GroupRowOf(group, group->Channel()->Name(), allDoors || expandedGroups.contains(id));
            if (parent)
                parent->addChild(row);
            else
                tree->insertTopLevelItem(loose++, row);
        }
        // A channel row shows the common check of its groups.
        for (TLinkedTreeNode* row : std::as_const(channelRows))
            if (row->childCount() > 0) {
                // The value written is the one the row already has, so the group itself does not
                // change; the write is there to bring the channel row's check up to date. One
                // child for each channel is enough, after all its groups are in.
                TLinkedTreeNode* last = row->child(row->childCount() - 1);
                last->setCheckState(last->checkState());
            }
    }
    // When the groups stand under channel rows, the channel column would only repeat the parent's
    // name. The expanders at the top level are likewise needed only then.
    tree->setColumnHidden(colChannel, grouped);
    tree->setRootIsDecorated(grouped);
    busy = false;
    tree->EndUpdate();
    if (currentObject)
        tree->ForEachRow([&](TLinkedTreeNode* row) {
            if (row->Object() == currentObject && row->Tag() == currentTag) tree->setCurrentItem(row);
        });
}

// --- the tree's behaviour --------------------------------------------------------------------

void TDLGCardGroupEditor::TState::CheckChanged(TLinkedTreeNode* row) {
    // Setting checks below raises further change notices, and those end here.
    if (busy) return;
    // Read once, so that all groups of a clicked channel are treated alike. The data decides what
    // Shift means.
    const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    htlUserPrivileges->BeginUpdate();
    busy = true;
    if (row->Tag() == GroupRow) {
        GroupClicked(row, shift);
    } else if (row->Tag() == ChannelRow) {
        // The channel's check went to each of its groups, and each takes it as its own click.
        for (int i = 0; i < row->childCount(); ++i)
            if (row->child(i)->Tag() == GroupRow) GroupClicked(row->child(i), shift);
    }
    busy = false;
    htlUserPrivileges->EndUpdate();
}

void TDLGCardGroupEditor::TState::GroupClicked(TLinkedTreeNode* row, bool shift) {
    const TCustomSysObject* group = row->Object();
    if (!group) return;
    // The click is given to the data and the row is then redrawn from it, so the tree shows what
    // the data made of the click and not simply the mark that was clicked.
    data.CheckChanged(group->Id(), row->checkState() == Qt::Checked, shift);
    ShowGroup(row);
}

void TDLGCardGroupEditor::TState::SetAllChecked(bool value) {
    TVeskoraTreeList* tree = htlUserPrivileges;
    tree->BeginUpdate();
    busy = true;
    // Sets the visible marks from the top level down. The loop after it brings the data into line,
    // which CheckChanged does not do while busy is set.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setCheckState(value ? Qt::Checked : Qt::Unchecked);
    // Only the checks change; whether a group follows the user groups stays.
    tree->ForEachRow([&](TLinkedTreeNode* row) {
        if (row->Tag() != GroupRow || !row->Object()) return;
        // The whole state is read, one field is changed and it is written back. With three groups
        // of which one is already checked, selecting all writes only the other two.
        TCardGroupState s = data.Group(row->Object()->Id());
        if (s.Checked == value) return;
        s.Checked = value;
        data.SetGroup(row->Object()->Id(), s);
        ShowGroup(row);
    });
    busy = false;
    tree->EndUpdate();
}

void TDLGCardGroupEditor::TState::SetGroupByChannel(bool on) {
    if (on == data.GroupedByChannel()) return;
    data.SetGroupByChannel(on);
    // The rows are made again in the new order; what they show lives in the data.
    BuildRows();
    // BuildRows has already opened the channel rows in this case; the call also presses the
    // matching menu item, which may not be down yet.
    if (on && SoyalAccess() && SoyalAccess()->GroupsExpanded()) ExpandAllClick();
}

void TDLGCardGroupEditor::TState::ExpandAllClick() {
    TVeskoraTreeList* tree = htlUserPrivileges;
    tree->BeginUpdate();
    // Only channel rows are opened. Opening the groups as well would create every door row, which
    // is put off until someone needs them.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (TLinkedTreeNode* row = tree->topLevelItem(i); row->Tag() == ChannelRow && !row->isExpanded())
            row->setExpanded(true);
    tree->EndUpdate();
    Item("bbExpandAll")->SetDown(true);
    if (TSoyalAccess* plugin = SoyalAccess()) plugin->SetGroupsExpanded(true);
}

void TDLGCardGroupEditor::TState::CollapseAllClick() {
    htlUserPrivileges->CollapseAll();
    Item("bbCollapseAll")->SetDown(true);
    if (TSoyalAccess* plugin = SoyalAccess()) plugin->SetGroupsExpanded(false);
}

void TDLGCardGroupEditor::TState::GroupByChannelClick() {
    SetGroupByChannel(Item("bbGroupByChannel")->Down());
}

void TDLGCardGroupEditor::TState::ApplyShowOnlySelected() {
    // A door row goes with its group.
    htlUserPrivileges->SetFilter(
        [](TLinkedTreeNode* row) {
            // A door has no check of its own and is judged by its group.
            const TLinkedTreeNode* checked = row->Tag() == DoorRow && row->parent() ? row->parent() : row;
            // A partly checked channel passes as well, so the chosen groups under it keep their
            // parent in view.
            return checked->checkState() != Qt::Unchecked;
        },
        WithoutAccelerators(Item("bbShowOnlySelected")->Caption()));
}

void TDLGCardGroupEditor::TState::ShowOnlySelectedClick() {
    ApplyShowOnlySelected();
    Item("bbShowOnlySelected")->SetDown(true);
    if (TSoyalAccess* plugin = SoyalAccess()) plugin->SetShowOnlySelected(true);
    // The filter may have hidden the current row, and then there is nothing to scroll to.
    if (TLinkedTreeNode* current = htlUserPrivileges->currentItem())
        if (!current->isHidden()) htlUserPrivileges->scrollToItem(current);
}

void TDLGCardGroupEditor::TState::ShowAllClick() {
    // The filter is taken off only when there is one, which spares the tree a pass over its rows.
    if (htlUserPrivileges->Filtered()) htlUserPrivileges->SetFilter(nullptr);
    Item("bbShowOnlySelected")->SetDown(false);
    if (TSoyalAccess* plugin = SoyalAccess()) plugin->SetShowOnlySelected(false);
    if (TLinkedTreeNode* current = htlUserPrivileges->currentItem()) htlUserPrivileges->scrollToItem(current);
}

// The view's own fitting asks every row's size hint through the model; the names' advance in the
// tree's font is all a text column needs, and costs a fraction of building the rows.
void TDLGCardGroupEditor::TState::FitTextColumns() {
    TVeskoraTreeList* tree = htlUserPrivileges;
    const QFontMetrics plain(tree->font());
    QFont boldFont = tree->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    const int check = tree->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                      tree->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    // One long name must not push the other columns out of sight. A viewport of 600 caps a text at
    // 300, and one of 300 still allows 220.
    const int cap = std::max(220, tree->viewport()->width() / 2);
    // Shaping tens of thousands of names costs more than building their rows: only the longest
    // few of each column and depth are measured, since a width follows the character count
    // closely enough to pick them.
    struct TLongest {
        qsizetype Length = 0;
        QStringList Texts;
    };
    // Depth counts only for the group column, where each level is indented further and a shorter
    // name deeper down can need more room. The other columns are kept under depth 0.
    std::map<std::pair<int, int>, TLongest> longest; // (column, depth)
    const std::function<void(TLinkedTreeNode*, int)> visit = [&](TLinkedTreeNode* row, int depth) {
        for (int column : {colGroup, colChannel, colDescription}) {
            const QString text = row->text(column);
            if (text.isEmpty()) continue;
            TLongest& l = longest[{column, column == colGroup ? depth : 0}];
            // Names up to four characters shorter than the longest are kept as candidates, since
            // wide letters can make them the wider ones. With a longest of 20, a name of 16 stays
            // and one of 15 is passed over.
            if (text.size() + 4 < l.Length) continue;
            if (text.size() > l.Length) {
                l.Length = text.size();
                l.Texts.removeIf([&](const QString& t) { return t.size() + 4 < l.Length; });
            }
            if (l.Texts.size() < 32) l.Texts << text;
        }
        for (int i = 0; i < row->childCount(); ++i)
            visit(row->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        visit(tree->topLevelItem(i), 0);
    int widths[ColumnCount] = {};
    for (const auto& [key, l] : longest)
        for (const QString& text : l.Texts) {
            const auto [column, depth] = key;
            // Measured in bold even for plain rows, because a group can turn bold on a click and
            // should still fit.
            int w = bold.horizontalAdvance(text);
            // A group under a channel has depth 1: with an indentation of 20 it needs 40 more,
            // plus the check box and its gap.
            if (column == colGroup) w += (depth + 1) * tree->indentation() + check;
            widths[column] = std::max(widths[column], std::min(w, cap));
        }
    // With an average character of 7 pixels this adds 22 to each text.
    const int padding = 2 * plain.averageCharWidth() + 8;
    widthGuard = true;
    // An empty column is as wide as its caption, which stays readable.
    for (int column : {colGroup, colChannel, colDescription})
        tree->SetUserColumnWidth(column, std::max({widths[column] + padding, 8 * plain.averageCharWidth(),
                                                   tree->header()->sectionSizeHint(column)}));
    // The number column is fitted to its caption and not to its content, with 110 as the least.
    tree->SetUserColumnWidth(colCardCount,
                             std::max({110, plain.horizontalAdvance(tree->HeaderText(colCardCount)) + padding,
                                       tree->header()->sectionSizeHint(colCardCount)}));
    widthGuard = false;
}

void TDLGCardGroupEditor::TState::ColumnResized(int column, int width) {
    TSoyalAccess* plugin = SoyalAccess();
    TVeskoraTreeList* tree = htlUserPrivileges;
    // Only the operator's own resizing is kept, not the columns following their content.
    if (widthGuard || !plugin || !tree->ColumnSizedByUser(column)) return;
    // The channel and card count columns keep no stored width.
    if (column != colGroup && column != colDescription) return;
    // The other text column is stored as what is left. In a viewport of 500, dragging the group
    // column to 200 beside a channel column of 80 stores a description width of 220.
    int rest = tree->viewport()->width() - width;
    if (!tree->isColumnHidden(colChannel)) rest -= tree->columnWidth(colChannel);
    if (column == colGroup) {
        plugin->SetGroupColumnWidth(width);
        plugin->SetDescriptionColumnWidth(rest);
    } else {
        plugin->SetDescriptionColumnWidth(width);
        plugin->SetGroupColumnWidth(rest);
    }
}

void TDLGCardGroupEditor::TState::SplitterMoved() {
    TSoyalAccess* plugin = SoyalAccess();
    // A grid of zero width would store the share 0, which ApplyRatio reads as no split chosen yet,
    // and a frame of zero width would mean dividing by zero.
    if (!plugin || tvOverrides->width() == 0 || q->width() == 0) return;
    plugin->SetOverrideDoorsRelativeSize(double(tvOverrides->width()) / q->width());
}

void TDLGCardGroupEditor::TState::ApplyRatio() {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    if (plugin->OverrideDoorsRelativeSize() == 0) {
        // No split chosen yet: the groups take what their columns need, up to two thirds.
        TVeskoraTreeList* tree = htlUserPrivileges;
        // Starts from what surrounds the columns, the frame on both sides and a vertical scroll
        // bar, so that the visible columns added next fit without scrolling sideways.
        int needed = 2 * tree->frameWidth() + tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        for (int c = 0; c < ColumnCount; ++c)
            if (!tree->isColumnHidden(c)) needed += tree->columnWidth(c);
        const int available = q->width() - splitter->handleWidth();
        const int wanted = std::min(needed, available * 2 / 3);
        // Only widens the tree. With 900 available the limit is 600: columns needing 450 get 450,
        // and columns needing 800 get 600.
        if (available > 0 && splitter->sizes().value(0) < wanted)
            splitter->setSizes({wanted, available - wanted});
        // Setting the sizes in code does not raise splitterMoved, so the share is stored by hand
        // and later resizes keep to it.
        SplitterMoved();
    }
    const double ratio = plugin->OverrideDoorsRelativeSize();
    // Still 0 when nothing could be stored above, for instance before the grid has a width; the
    // sizes are then left as they are.
    if (ratio == 0) return;
    // Halves round to even, as the nearest-integer rounding of the default mode does.
    const int grid = int(std::nearbyint(ratio * q->width()));
    // With a width of 1000, a share of 0.25 and a handle of 5, the grid gets 250 and the tree 745.
    // The lower bound of 0 covers a frame too narrow for the grid and the handle together.
    splitter->setSizes({std::max(0, q->width() - grid - splitter->handleWidth()), grid});
}

// --- the grid --------------------------------------------------------------------------------

void TDLGCardGroupEditor::TState::FillDoorList(TImageComboItems& list) const {
    list.Items.clear();
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    TSysObjectList& objects = plugin->SysObjects();
    // Keeps the list from changing while it is walked.
    TSysObjectListLock lock(objects);
    objects.ForEach<TCustomNode>([&](TCustomNode* node) {
        if (!IsNonDoorNodeModel(node->NodeType())) list.Items.append({node->Id(), node->Name()});
    });
}

void TDLGCardGroupEditor::TState::FillRecordDoors(TImageComboItems& list) {
    list.Items.clear();
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    // Only the doors that the records name are looked up, which is far less work than walking
    // every object and is enough to show the names in the cells.
    const TMemTable& t = data.Overrides();
    const int field = t.FieldIndex(QString::fromLatin1(TCardPrivileges::DoorId));
    QSet<qint32> seen;
    for (int row = 0; row < t.StoredCount(); ++row) {
        const Variant id = t.RowValue(row, field);
        // Skips a record that has no door yet, and lists a door once even if several records name
        // it.
        if (id.IsEmpty() || seen.contains(id.ToInt())) continue;
        seen.insert(id.ToInt());
        const auto* node = dynamic_cast<const TCustomNode*>(plugin->SysObjects().FindById(id.ToInt()));
        if (node && !IsNonDoorNodeModel(node->NodeType())) list.Items.append({node->Id(), node->Name()});
    }
}

void TDLGCardGroupEditor::TState::GridRefused(const Exception& e) {
    // The data has already moved the table to the record that should take the focus. RecNo counts
    // from 1 and the model's rows from 0, hence the subtraction.
    if (data.TakeRefusalFocus()) {
        // The other record of the door takes the focus.
        const int row = data.Overrides().RecNo() - 1;
        const QModelIndex at = tvOverrides->Model()->index(
            row, tvOverrides->Model()->FieldColumn(QString::fromLatin1(TCardPrivileges::DoorId)));
        tvOverrides->setCurrentIndex(at);
        return;
    }
    // An EAbort stops the action silently, so no message is shown for it.
    if (dynamic_cast<const EAbort*>(&e)) return;
    // The exception arrives here as an argument and not as a throw, so its text is thrown anew for
    // ReportFailures to catch and show.
    const QString message = e.Message();
    ReportFailures([&] { throw EDisplayError(message); });
}

void TDLGCardGroupEditor::TState::RefreshGrid() {
    if (!tvOverrides) return;
    // The records may now name doors that the short list lacks, so it is made again. Once the full
    // list is loaded it is left alone.
    if (!fullDoorList)
        FillRecordDoors(tvOverrides->Column(QString::fromLatin1(TCardPrivileges::DoorId)).Combo);
    tvOverrides->Refresh();
}

// --- channels --------------------------------------------------------------------------------

void TDLGCardGroupEditor::TState::Unlisten() {
    for (TCustomSysObject* object : listened)
        object->RemoveListener(this);
    listened.clear();
}

void TDLGCardGroupEditor::TState::DropRows() {
    // When a whole list is removed the first deletion does all the work, and further notices end
    // here.
    if (stale) return;
    stale = true;
    Unlisten();
    channelRows.clear();
    // The stored order belongs to the objects that are going, so the next BuildRows has to ask for
    // a new one.
    data.ForgetTreeOrder();
    htlUserPrivileges->ClearRows();
    // Queued, so that it runs only after the removal has returned to the event loop. If the frame
    // is hidden or inside a bracket by then, the rebuild is left to showEvent or EndTreeUpdate.
    // The call is dropped if the frame is destroyed first.
    QMetaObject::invokeMethod(
        q, [this] { RebuildIfStale(); }, Qt::QueuedConnection);
}

void TDLGCardGroupEditor::TState::RebuildIfStale() {
    // Inside the host's bracket the objects are still coming; its end builds the rows.
    if (!stale || htlUserPrivileges->UpdateCount() > 0 || !q->isVisible()) return;
    stale = false;
    BuildRows();
}

void TDLGCardGroupEditor::TState::SysObjectNotify(TCustomSysObject* sender, int action) {
    // Groups and doors report here too, but only a channel's id finds a row, and none does while
    // the grouping is off. Deletion is handled before that test because it concerns all three
    // kinds.
    TLinkedTreeNode* row = channelRows.value(sender->Id());
    if (action == SysObjectAction::Deleting) {
        DropRows();
        return;
    }
    if (!row) return;
    ReportFailures([&] {
        // Asks for this one channel only. If the answer does not contain it, the count becomes 0.
        const QHash<qint32, int> counts =
            QueryChannelCardCounts(TChannelCardCountsQuery{sender->Id()}.Params());
        cardCounts.insert(sender->Id(), counts.value(sender->Id()));
        ShowChannel(row);
    });
}
