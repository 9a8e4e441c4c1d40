#include "network/SystemSettings.h"

#include "core/AccessInfo.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/ServiceInfo.h"
#include "model/SoyalConst.h"
#include "network/IOLinksPage.h"
#include "network/Passcode.h"
#include "network/SearchNet.h"
#include "plugin/ClientObjects.h"
#include "plugin/Editors.h"
#include "plugin/NetworkStatus.h"
#include "plugin/SoyalAccess.h"
#include "resources/SoyalStrings.h"
#include "ui/Bars.h"
#include "ui/FormKit.h"
#include "ui/GridView.h"
#include "ui/TreeList.h"
#include "ui/VeskoraClient.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using namespace NetworkColumn;

// A menu action, a key or a page switch is the end of the road for a failure: the host reports it.
bool IsFolderRow(const TLinkedTreeNode* row) {
    // A folder row is marked by a true value in the hidden GroupNode column; a null row counts as
    // no folder.
    return row && row->data(GroupNode, Qt::DisplayRole).toBool();
}

// The folder kind is kept in the Object column under a role of its own. The role is read only
// after the folder mark is confirmed, so an object row or a null row gives None.
TFolderKind FolderKindOf(const TLinkedTreeNode* row) {
    if (!IsFolderRow(row)) return TFolderKind::None;
    return TFolderKind(row->data(Object, FolderKindRole).toInt());
}

// The controllers that keep an event log and a user table of their own.
bool IsEFamilyNode(const TClientNode* node) {
    return node && IsEFamilyModel(node->NodeType());
}

QString YesNo(bool value) {
    return value ? TSystemSettings::tr("Jah") : TSystemSettings::tr("Ei");
}

// Both versions arrive as date-time values; only the date part is shown, in the short format of
// the default locale.
QString DateText(TDateTime value) {
    return QLocale().toString(DateTimeUtil::ToQDateTime(value).date(), QLocale::ShortFormat);
}

// Only 0 and 1 have names. Any other value is put into the error text, so 7 shows as "Vigane
// seade: 7!".
QString CardFormatText(quint8 format) {
    switch (format) {
    case 0:
        return QStringLiteral("Wiegand");
    case 1:
        return QStringLiteral("ABA10");
    default:
        return TSystemSettings::tr("Vigane seade: %1!").arg(format);
    }
}

// Adding, changing and deleting channels, groups and nodes stores system objects.
constexpr TBarRight WriteSysObjects{TAccessInfo::Kind::TableWrite, 0, WireNames::Table::SysObjects.data()};
// The object history shows the log, which comes as this broadcast.
constexpr TBarRight ReadLog{TAccessInfo::Kind::Broadcast, 0, WireNames::Broadcast::LogUpdate.data()};

bool Granted(const TBarRight& right) {
    TSoyalAccess* plugin = SoyalAccess();
    return plugin && plugin->Grants(right);
}

// Name serves both as the object name of the value label and as its key in infoLabels. Caption is
// the untranslated source text, translated when the page is made.
struct TInfoLabelDef {
    const char* Name;
    const char* Caption;
};

// ShowServiceInfo looks the labels up by these names. A name changed only here leaves its label at
// "...", because a failed lookup is passed over silently.
constexpr TInfoLabelDef InfoLabels[] = {
    {"lblServerVersion", QT_TRANSLATE_NOOP("TSystemSettings", "Serveri versioon:")},
    {"lblDatabaseVersion", QT_TRANSLATE_NOOP("TSystemSettings", "Andmebaasi versioon:")},
    {"lblPacketTimeout", QT_TRANSLATE_NOOP("TSystemSettings", "Paketi aegumine:")},
    {"lblCheckSettings", QT_TRANSLATE_NOOP("TSystemSettings", "Seadete kontroll:")},
    {"lblPollingInterval", QT_TRANSLATE_NOOP("TSystemSettings", "Küsitluse intervall:")},
    {"lblClockInterval", QT_TRANSLATE_NOOP("TSystemSettings", "Kella saatmise intervall:")},
    {"lblDeltaEnabled", QT_TRANSLATE_NOOP("TSystemSettings", "Automaatne kaartide laadimine:")},
    {"lblDeltaThreshold", QT_TRANSLATE_NOOP("TSystemSettings", "Kõikide kaartide laadimise piir:")},
    {"lblCardFormat", QT_TRANSLATE_NOOP("TSystemSettings", "Kaardi formaat:")},
    {"lblScheduleEnabled", QT_TRANSLATE_NOOP("TSystemSettings", "Uste graafikud lubatud:")},
};

// Makes a page with a bold title and adds it as a tab. The layout goes back through the reference
// parameter, already holding the title, so that callers append their content below it.
QWidget* NewPage(QTabWidget* pages, const QString& name, const QString& header, QVBoxLayout*& layout) {
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    layout = new QVBoxLayout(page);
    auto* title = new QLabel(header, page);
    title->setObjectName(QStringLiteral("lblHeader_") + name);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    pages->addTab(page, header);
    return page;
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct TSystemSettings::TPrivate : public QObject {
    // Gets no QObject parent, because the form's unique_ptr owns it; a parent would be a second
    // owner.
    explicit TPrivate(TSystemSettings* form) : q(form) {}

    TSystemSettings* q;
    QTabWidget* pgSettings = nullptr;
    QWidget* tsAccess = nullptr;
    QWidget* tsAccessNetwork = nullptr;
    QWidget* tsAccessIOLinks = nullptr;
    TVeskoraTreeList* trlSoyal = nullptr;
    TPopupMenu* dxBarPopupMenu1 = nullptr;
    TIOLinksPage* ioLinks = nullptr;
    // The name is the translation context that the captions in MenuRows are marked with; the two
    // have to stay the same.
    TBarTable menuItems{"TSystemSettings"};
    // Value labels by object name, filled once by CreateAccessPage and read by ShowServiceInfo.
    QHash<QString, QLabel*> infoLabels;

    // The context fixed when the menu opened; the actions work on it.
    TLinkedTreeNode* contextRow = nullptr;
    // None unless the menu was opened on a folder row. A folder has no object, so contextObject is
    // null whenever this is set by Popup.
    TFolderKind folderKind = TFolderKind::None;
    // Not owned. The object can go away while the menu is open, so ContextAlive compares this
    // pointer before an action may follow it.
    TCustomSysObject* contextObject = nullptr;
    // Copied when the menu opens, because the id can no longer be read from the object once that
    // is gone.
    int contextObjectId = 0;

    void CreateAccessPage();
    void CreateNetworkPage();
    void CreateIOLinksPage();
    void CreateMenu();
    static std::span<const TBarItemRow<TPrivate>> MenuRows();

    TCustomSysObject* ObjectOf(TLinkedTreeNode* row) const;
    TCustomSysObject* DemandObjectOf(TLinkedTreeNode* row) const;
    bool RowInTree(const TLinkedTreeNode* row) const;
    bool ContextAlive() const;
    bool NetworkContext() const { return !contextRow; }
    TClientChannel* ContextChannel() const { return dynamic_cast<TClientChannel*>(contextObject); }
    TClientGroup* ContextGroup() const { return dynamic_cast<TClientGroup*>(contextObject); }
    TClientNode* ContextNode() const { return dynamic_cast<TClientNode*>(contextObject); }
    bool FolderContext() const { return folderKind != TFolderKind::None; }
    bool BusyChannelContext() const {
        TClientChannel* channel = ContextChannel();
        return channel && NetworkStatus::ChannelShowsProgress(*channel);
    }

    TStatusPresentation StatusProperties(TLinkedTreeNode* row) const;
    QColor ContentStyle(TLinkedTreeNode* row) const;
    QString CellHint(TLinkedTreeNode* row, int column) const;
    void FoundSearchNode(TLinkedTreeNode* row);
    // The focused object row, when it can be seen: what Enter and Ctrl+Delete act on.
    TCustomSysObject* KeyTarget() const;
    void EditObject(TCustomSysObject* object);
    void DeleteObject(TCustomSysObject* object);
    bool eventFilter(QObject* watched, QEvent* event) override;

    void Popup(const QPoint& at, bool& cancel);
    // Runs a menu action on the context of the last popup, unless its row or object went away
    // while the menu was open.
    void OnClick(const std::function<void()>& action);

    void UploadSettingsClick();
    void UploadGroupsClick();
    void UploadGroupClick();
    void UploadHolidaysClick();
    void UploadAllUsersClick();
    void CancelUploadClick();
    void ClearEventsClick();
    void DoorTimezoneClick();
    void ResetSettingsClick();
    void DesfireSetupClick();
    void ChangeMasterCodeClick();
    void AddChannelClick();
    void SearchClick();
    void AddNodeClick();
    void AddGroupClick();
    void ExpandAllClick();
    void CollapseAllClick();
    void ObjectHistoryClick();

    void CloseIOLinks() { ioLinks->Close(); }
    void IOLinksShown() { ioLinks->Shown(); }
};

void TSystemSettings::TPrivate::CreateAccessPage() {
    QVBoxLayout* layout = nullptr;
    tsAccess = NewPage(pgSettings, QStringLiteral("tsAccess"), QStringLiteral("Soyal"), layout);
    auto* caption = new QLabel(TSystemSettings::tr("Serveri seaded:"), tsAccess);
    caption->setObjectName(QStringLiteral("lblServerSettings"));
    layout->addWidget(caption);
    auto* form = new QFormLayout();
    for (const TInfoLabelDef& def : InfoLabels) {
        const QString name = QString::fromLatin1(def.Name);
        // The dots stand until the first ShowServiceInfo.
        auto* label = new QLabel(QStringLiteral("..."), tsAccess);
        label->setObjectName(name);
        // The context given here must match the one in QT_TRANSLATE_NOOP, or the caption stays in
        // its source language.
        auto* title = new QLabel(QCoreApplication::translate("TSystemSettings", def.Caption), tsAccess);
        title->setObjectName(name + QStringLiteral("Caption"));
        title->setBuddy(label);
        form->addRow(title, label);
        infoLabels.insert(name, label);
    }
    layout->addLayout(form);
    layout->addStretch();
}

void TSystemSettings::TPrivate::CreateNetworkPage() {
    QVBoxLayout* layout = nullptr;
    tsAccessNetwork =
        NewPage(pgSettings, QStringLiteral("tsAccessNetwork"), TSystemSettings::tr("Soyal: võrk"), layout);
    trlSoyal = new TVeskoraTreeList(tsAccessNetwork);
    trlSoyal->setObjectName(QStringLiteral("trlSoyal"));
    // The header labels below are given in column order and must be kept in step with the
    // NetworkColumn values.
    trlSoyal->setColumnCount(Count);
    trlSoyal->setHeaderLabels({TSystemSettings::tr("Objekt"), TSystemSettings::tr("Aadress"),
                               TSystemSettings::tr("Nr"), TSystemSettings::tr("Olek"),
                               TSystemSettings::tr("Lisainfo"), QString()});
    trlSoyal->setColumnHidden(Address, true);
    // Hidden but not unused: IsFolderRow reads this column to tell folders from objects.
    trlSoyal->setColumnHidden(GroupNode, true);
    trlSoyal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trlSoyal->setSelectionMode(QAbstractItemView::SingleSelection);
    trlSoyal->setSelectionBehavior(QAbstractItemView::SelectRows);
    trlSoyal->setAllColumnsShowFocus(true);
    trlSoyal->SetShowFocusRect(false);
    // A double click opens the editor of the object, so it must not fold the row as well.
    trlSoyal->setExpandsOnDoubleClick(false);
    trlSoyal->setContextMenuPolicy(Qt::CustomContextMenu);
    // Without focus the selection is not drawn.
    QPalette palette = trlSoyal->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Inactive, QPalette::Text));
    trlSoyal->setPalette(palette);
    // Only the indicator is set here. Sorting itself is switched on at the end of BuildTree and
    // then takes up this column and order.
    trlSoyal->header()->setSortIndicator(Object, Qt::AscendingOrder);

    trlSoyal->SetIncSearchColumn(Object);
    trlSoyal->SetStatusColumn(Status);
    // These callbacks capture the private part, which is destroyed before the tree widget; the
    // destructor of the form therefore resets them.
    trlSoyal->OnGetStatusProperties = [this](TLinkedTreeNode* row) { return StatusProperties(row); };
    trlSoyal->OnGetContentStyle = [this](TLinkedTreeNode* row) { return ContentStyle(row); };
    trlSoyal->OnGetCellHint = [this](TLinkedTreeNode* row, int column) { return CellHint(row, column); };
    trlSoyal->OnFoundSearchNode = [this](TLinkedTreeNode* row) { FoundSearchNode(row); };
    trlSoyal->installEventFilter(this);
    // A double click takes the same way as Enter: the target is the current row, and a folder row
    // or a row that cannot be seen gives none.
    QObject::connect(trlSoyal, &TVeskoraTreeList::itemDoubleClicked, this, [this] {
        ReportFailures([this] {
            if (TCustomSysObject* object = KeyTarget()) EditObject(object);
        });
    });
    QObject::connect(trlSoyal, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A scroll area reports this position in viewport coordinates, hence the mapping through
        // the viewport and not the tree. Popup maps it back the same way for its hit test.
        dxBarPopupMenu1->PopupAt(trlSoyal->viewport()->mapToGlobal(pos));
    });
    layout->addWidget(trlSoyal);
    // The filter waits for the page's Show event, which builds the tree and gives it the focus.
    tsAccessNetwork->installEventFilter(this);
}

void TSystemSettings::TPrivate::CreateIOLinksPage() {
    QVBoxLayout* layout = nullptr;
    tsAccessIOLinks = NewPage(pgSettings, QStringLiteral("tsAccessIOLinks"),
                              TSystemSettings::tr("Soyal: IO lingid"), layout);
    ioLinks = new TIOLinksPage(tsAccessIOLinks);
    // Watches the grid for loss of focus, the moment at which an unfinished row is posted.
    ioLinks->Grid()->installEventFilter(this);
    tsAccessIOLinks->installEventFilter(this);
}

std::span<const TBarItemRow<TSystemSettings::TPrivate>> TSystemSettings::TPrivate::MenuRows() {
    using M = TPrivate;
    using R = TBarItemRow<M>;
    // In menu order; the door commands of the user-interface container join after these, and the
    // history item is moved after them.
    static constexpr R rows[] = {
        // Also on a group row, where it sends the group's channel and the group.
        R{.Name = "bbUploadGroups",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Lae grupid"),
          .Handler = &M::UploadGroupsClick,
          .Visible = [](const M& m) { return m.NetworkContext() || m.ContextChannel() || m.ContextGroup(); },
          .Command = WireNames::Command::UploadGroups.data()},
        R{.Name = "bbUploadGroup",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Lae see grupp"),
          .Handler = &M::UploadGroupClick,
          .Visible = [](const M& m) { return m.ContextGroup() != nullptr; },
          .Command = WireNames::Command::UploadGroups.data()},
        R{.Name = "bbUploadSettings",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Lae seaded"),
          .Handler = &M::UploadSettingsClick,
          .Visible = [](const M& m) { return m.NetworkContext() || m.ContextChannel() || m.ContextNode(); },
          .Command = WireNames::Command::UploadSettings.data()},
        R{.Name = "bbUploadHolidays",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Lae pühad"),
          .Handler = &M::UploadHolidaysClick,
          .Visible = [](const M& m) { return m.NetworkContext() || m.ContextChannel(); },
          .Command = WireNames::Command::UploadHolidays.data()},
        R{.Name = "bbUploadAllUsers",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Lae kõik kasutajad"),
          .Handler = &M::UploadAllUsersClick,
          .Visible =
              [](const M& m) {
                  return m.NetworkContext() || m.ContextChannel() || IsEFamilyNode(m.ContextNode());
              },
          .Command = WireNames::Command::UploadUsers.data()},
        R{.Name = "bbCancelUpload",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Katkesta laadimine"),
          .Handler = &M::CancelUploadClick,
          .Visible = [](const M& m) { return m.NetworkContext() || m.BusyChannelContext(); },
          .Command = WireNames::Command::UploadCancel.data()},
        R{.Name = "bbResetSettings",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Restart/seadete taastus"),
          .BeginGroup = true,
          .Handler = &M::ResetSettingsClick,
          .Visible = [](const M& m) { return m.ContextNode() != nullptr; },
          .Command = WireNames::Command::NodeUtilities.data()},
        R{.Name = "bbClearEvents",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Tühjenda logi"),
          .Handler = &M::ClearEventsClick,
          .Visible = [](const M& m) { return IsEFamilyNode(m.ContextNode()); },
          .Command = WireNames::Command::NodeUtilities.data()},
        R{.Name = "bbNodeTimezone",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Ajatsoon..."),
          .Hint = QT_TRANSLATE_NOOP("TSystemSettings", "Ukse avatud ajatsooni muutmine"),
          .Handler = &M::DoorTimezoneClick,
          .Visible = [](const M& m) { return m.ContextNode() && m.ContextNode()->IsDoorNode(); },
          .Command = WireNames::Command::SetDoorTimezone.data()},
        // The DESFire and passcode tools bring their handlers.
        R{.Name = "bbSearch",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Otsing..."),
          .BeginGroup = true,
          .Handler = &M::SearchClick,
          .Visible = [](const M& m) { return m.ContextChannel() != nullptr; },
          .Command = WireNames::Command::SearchNet.data(),
          .Right = WriteSysObjects},
        R{.Name = "bbDesfireSetup",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Desfire seadistamine..."),
          .Handler = &M::DesfireSetupClick,
          .Visible = [](const M& m) { return m.ContextChannel() != nullptr; },
          .Command = WireNames::Command::NodeUtilities.data()},
        R{.Name = "bbChangeMasterCode",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Muuda paroole..."),
          .Handler = &M::ChangeMasterCodeClick,
          .Visible = [](const M& m) { return m.NetworkContext() || m.ContextChannel(); },
          .Command = WireNames::Command::NodeUtilities.data()},
        R{.Name = "bbAddChannel",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Lisa kanal..."),
          .BeginGroup = true,
          .Handler = &M::AddChannelClick,
          .Visible = [](const M& m) { return m.NetworkContext(); },
          .Right = WriteSysObjects},
        R{.Name = "bbAddGroup",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Lisa grupp..."),
          .Handler = &M::AddGroupClick,
          .Visible = [](const M& m) { return m.folderKind == TFolderKind::Groups; },
          .Right = WriteSysObjects},
        R{.Name = "bbAddNode",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Lisa sõlm..."),
          .Handler = &M::AddNodeClick,
          .Visible =
              [](const M& m) {
                  const TClientNode* node = m.ContextNode();
                  return m.folderKind == TFolderKind::Nodes ||
                         (node && IsMasterControllerModel(node->NodeType()));
              },
          .Right = WriteSysObjects},
        R{.Name = "bbExpandAll",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Kogu puu lahti"),
          .BeginGroup = true,
          .Handler = &M::ExpandAllClick,
          .Visible =
              [](const M& m) { return m.NetworkContext() || m.ContextChannel() || m.FolderContext(); }},
        R{.Name = "bbCollapseAll",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Kogu puu kokku"),
          .Handler = &M::CollapseAllClick,
          .Visible =
              [](const M& m) { return m.NetworkContext() || m.ContextChannel() || m.FolderContext(); }},
        // Hidden, not disabled, for an account that does not get the log.
        R{.Name = "bbObjectHistory",
          .Caption = QT_TRANSLATE_NOOP("TSystemSettings", "Objekti ajalugu"),
          .BeginGroup = true,
          .Handler = &M::ObjectHistoryClick,
          .Visible = [](const M& m) { return m.contextObject && Granted(ReadLog); }},
    };
    return rows;
}

// The tree's door: the context node, when it drives a door with a door block.
void TSystemSettings::TPrivate::DoorTimezoneClick() {
    TClientNode* node = ContextNode();
    if (node && node->IsDoorNode() && dynamic_cast<TDoorProperties*>(node->Properties()))
        SoyalEditors().EditDoorTimezone(node);
}

void TSystemSettings::TPrivate::CreateMenu() {
    dxBarPopupMenu1 = new TPopupMenu(QStringLiteral("dxBarPopupMenu1"), q);
    menuItems.Build(MenuRows(), this, dxBarPopupMenu1,
                    [this](const std::function<void()>& handler) { OnClick(handler); });
    // The container's door commands serve the node rows too; the history item, which starts a
    // group of its own, stays last.
    TBarItem* history = menuItems.Item(QStringLiteral("bbObjectHistory"));
    for (TBarItem* item : menuItems.Items())
        if (item != history) dxBarPopupMenu1->AddItem(item, item->BeginGroup());
    dxBarPopupMenu1->OnPopup = [this](const QPoint& at, bool& cancel) { Popup(at, cancel); };
    if (IDoorCommands* doors = SoyalAccess() ? SoyalAccess()->DoorCommands() : nullptr)
        for (TBarItem* item : doors->DoorCommands())
            dxBarPopupMenu1->AddItem(item, item->BeginGroup());
    dxBarPopupMenu1->AddItem(history, history->BeginGroup());
}

// --- rows ------------------------------------------------------------------------------------

TCustomSysObject* TSystemSettings::TPrivate::ObjectOf(TLinkedTreeNode* row) const {
    // Null for no row, for a folder and for a row without a linked object. Callers rely on this: a
    // dynamic_cast of the null result is null too, so they need no test of their own.
    if (!row || IsFolderRow(row)) return nullptr;
    auto* linked = dynamic_cast<TLinkedTreeNode*>(row);
    return linked ? linked->Object() : nullptr;
}

// For places where a missing object means a broken tree and not a user's choice. It throws instead
// of returning null, and the failure is reported by the wrapper around the action.
TCustomSysObject* TSystemSettings::TPrivate::DemandObjectOf(TLinkedTreeNode* row) const {
    TCustomSysObject* object = ObjectOf(row);
    if (!object) throw EBugCheckError(SoyalStrings::LinkedObjectNotFound());
    return object;
}

// Compares addresses only and never follows the given pointer, so it may be asked about a row that
// has already been deleted.
bool TSystemSettings::TPrivate::RowInTree(const TLinkedTreeNode* row) const {
    bool found = false;
    trlSoyal->ForEachRow([&](TLinkedTreeNode* r) { found = found || r == row; });
    return found;
}

bool TSystemSettings::TPrivate::ContextAlive() const {
    if (contextRow && !RowInTree(contextRow)) return false;
    if (!contextObject) return true;
    TSoyalAccess* plugin = SoyalAccess();
    return plugin && plugin->SysObjects().FindById(contextObjectId) == contextObject;
}

TStatusPresentation TSystemSettings::TPrivate::StatusProperties(TLinkedTreeNode* row) const {
    using Kind = TStatusPresentation::Kind;
    TCustomSysObject* object = ObjectOf(row);
    // Asked for when the cell is painted: the status is read from the object then.
    if (auto* node = dynamic_cast<TClientNode*>(object))
        return {Kind::ImageCombo, &NetworkStatus::NodeStatusItems(), NetworkStatus::NodeStatusCode(*node)};
    // A channel has two looks: a progress bar while its value is a progress, and otherwise an icon
    // with text picked by the same value from the channel list.
    if (auto* channel = dynamic_cast<TClientChannel*>(object)) {
        const int value = NetworkStatus::ChannelStatusValue(*channel);
        if (NetworkStatus::ChannelShowsProgress(*channel)) return {Kind::ProgressBar, nullptr, value};
        return {Kind::ImageCombo, &NetworkStatus::ChannelStatusItems(), value};
    }
    if (auto* group = dynamic_cast<TClientGroup*>(object))
        return {Kind::ImageCombo, &NetworkStatus::EnabledStatusItems(), group->Enabled() ? 1 : 0};
    // Folders and rows without an object get an empty status cell.
    return {};
}

// Gives the text colour of a row. An invalid colour, returned for folders and for enabled,
// unrestricted objects, means that the row has no colour of its own.
QColor TSystemSettings::TPrivate::ContentStyle(TLinkedTreeNode* row) const {
    TCustomSysObject* object = ObjectOf(row);
    if (!object) return {};
    QColor colour;
    if (!object->Enabled()) colour = QColor(Qt::gray);
    // Tested after the enabled state on purpose: a node that is both disabled and restricted comes
    // out red, not gray.
    if (auto* node = dynamic_cast<TClientNode*>(object); node && NetworkStatus::NodeRestricted(node->Flags()))
        colour = QColor(Qt::red);
    return colour;
}

// Only the Object column of a node row has a hint, made from the node's flags; everything else
// gives an empty string.
QString TSystemSettings::TPrivate::CellHint(TLinkedTreeNode* row, int column) const {
    if (column != Object) return {};
    auto* node = dynamic_cast<TClientNode*>(ObjectOf(row));
    return node ? NetworkStatus::NodeHint(node->Flags()) : QString();
}

// Makes a row found by the incremental search reachable. It climbs from the row, itself included,
// to the nearest channel, expands that and shows both its folders again, as the found row may lie
// in a hidden one. Folder rows on the way have no object and are stepped over.
void TSystemSettings::TPrivate::FoundSearchNode(TLinkedTreeNode* row) {
    for (TLinkedTreeNode* r = row; r; r = r->parent()) {
        auto* channel = dynamic_cast<TClientChannel*>(ObjectOf(r));
        if (!channel) continue;
        r->setExpanded(true);
        for (TLinkedTreeNode* folder : {channel->GroupsFolder(), channel->NodesFolder()})
            if (folder) folder->setHidden(false);
        return;
    }
}

// The current row stays current when an ancestor is collapsed or hidden. Without the walk up the
// parents, Ctrl+Delete could reach an object the user does not see.
TCustomSysObject* TSystemSettings::TPrivate::KeyTarget() const {
    TLinkedTreeNode* row = trlSoyal->currentItem();
    TCustomSysObject* object = ObjectOf(row);
    if (!object || row->isHidden()) return nullptr;
    for (TLinkedTreeNode* p = row->parent(); p; p = p->parent())
        if (p->isHidden() || !p->isExpanded()) return nullptr;
    return object;
}

// Serves both Enter and the double click. The right is tested here because neither goes through a
// menu item that could be disabled.
void TSystemSettings::TPrivate::EditObject(TCustomSysObject* object) {
    // What the account could not store it is not offered.
    if (!Granted(WriteSysObjects)) return;
    if (auto* channel = dynamic_cast<TClientChannel*>(object))
        channel->Edit();
    else if (auto* node = dynamic_cast<TClientNode*>(object))
        node->Edit();
    else if (auto* group = dynamic_cast<TClientGroup*>(object))
        group->Edit();
}

// Asks with a question worded for the kind of object, then hands the deletion to the host. Nothing
// is removed from the tree here. An object of another kind ends the call without a question.
void TSystemSettings::TPrivate::DeleteObject(TCustomSysObject* object) {
    if (!Granted(WriteSysObjects)) return;
    QString question;
    if (dynamic_cast<TClientChannel*>(object))
        question = TSystemSettings::tr("Kustutada kanal \"%1\"?");
    else if (dynamic_cast<TClientGroup*>(object))
        question = TSystemSettings::tr("Kustutame grupi \"%1\"?");
    else if (dynamic_cast<TClientNode*>(object))
        question = TSystemSettings::tr("Kustutada sõlm \"%1\"?");
    else
        return;
    IVeskoraClient* host = HostClient();
    if (host && host->ShowConfirm(question.arg(object->Name())))
        host->StoreSysObject(object, SysObjectAction::Deleting);
}

// Watches four widgets: the tree for keys, the links grid for loss of focus, and the two pages for
// being shown. Only a key that was acted on is consumed; other events go on to their widget.
bool TSystemSettings::TPrivate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == trlSoyal && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the numeric keypad carries the keypad modifier, which would otherwise fail the
        // test for no modifiers.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool enter =
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
        const bool ctrlDelete = key->key() == Qt::Key_Delete && mods == Qt::ControlModifier;
        if (!enter && !ctrlDelete) return false;
        TCustomSysObject* object = KeyTarget();
        // With no visible object in focus, as on a folder row, the key is left to the tree.
        if (!object) return false;
        ReportFailures([&] {
            if (enter)
                EditObject(object);
            else
                DeleteObject(object);
        });
        // Consumed even if the action failed or was not granted, so the tree does not handle the
        // same key again.
        return true;
    }
    // Leaving the grid, not moving into one of its cell editors, posts the row being edited.
    if (event->type() == QEvent::FocusOut && watched == ioLinks->Grid() &&
        !ioLinks->Grid()->isAncestorOf(QApplication::focusWidget())) {
        ReportFailures([this] { ioLinks->Exit(); });
        return false;
    }
    if (event->type() == QEvent::Show) {
        if (watched == tsAccessNetwork) {
            // BuildTree leaves a filled tree alone, so coming back to the page costs nothing and
            // keeps the rows.
            ReportFailures([this] { q->BuildTree(); });
            trlSoyal->setFocus();
        } else if (watched == tsAccessIOLinks) {
            ReportFailures([this] { IOLinksShown(); });
        }
    }
    return false;
}

// --- context menu ----------------------------------------------------------------------------

void TSystemSettings::TPrivate::Popup(const QPoint& at, bool& cancel) {
    const QPoint pos = trlSoyal->viewport()->mapFromGlobal(at);
    const TVeskoraTreeList::HitZone zone = trlSoyal->HitTest(pos);
    // Header, scroll bars and frame have menus of their own or none.
    if (zone == TVeskoraTreeList::HitZone::Other) {
        cancel = true;
        return;
    }
    contextRow = nullptr;
    folderKind = TFolderKind::None;
    contextObject = nullptr;
    contextObjectId = 0;
    if (zone == TVeskoraTreeList::HitZone::Row) {
        if (TLinkedTreeNode* hit = trlSoyal->itemAt(pos); hit && hit != trlSoyal->currentItem())
            trlSoyal->setCurrentItem(hit);
        contextRow = trlSoyal->currentItem();
        folderKind = FolderKindOf(contextRow);
        contextObject = ObjectOf(contextRow);
        if (contextObject) contextObjectId = contextObject->Id();
    }

    menuItems.UpdateVisible();
    // The account may have changed since the service state did.
    if (TSoyalAccess* plugin = SoyalAccess()) menuItems.UpdateEnabled(plugin->BarAccess());
    // Outside a node there is no door to command.
    if (IDoorCommands* doors = SoyalAccess() ? SoyalAccess()->DoorCommands() : nullptr)
        doors->PrepareDoorCommands(ContextNode());

    const bool network = NetworkContext();
    TBarItem* cancelItem = menuItems.Item(QStringLiteral("bbCancelUpload"));
    if (cancelItem->isVisible()) {
        TClientChannel* channel = ContextChannel();
        cancelItem->SetCaption(channel && channel->StatusKind() == TChannelStatus::Searching
                                   ? TSystemSettings::tr("Katkesta otsing")
                                   : TSystemSettings::tr("Katkesta laadimine"));
    }
    menuItems.Item(QStringLiteral("bbExpandAll"))
        ->SetCaption(network ? TSystemSettings::tr("Kogu puu lahti") : TSystemSettings::tr("Puu lahti"));
    menuItems.Item(QStringLiteral("bbCollapseAll"))
        ->SetCaption(network ? TSystemSettings::tr("Kogu puu kokku") : TSystemSettings::tr("Puu kokku"));
}

// The menu can stay open while the network changes. An action whose row or object is gone by then
// is dropped without a message.
void TSystemSettings::TPrivate::OnClick(const std::function<void()>& action) {
    ReportFailures([&] {
        if (ContextAlive()) action();
    });
}

void TSystemSettings::TPrivate::UploadSettingsClick() {
    TSoyalAccess* plugin = SoyalAccess();
    if (NetworkContext())
        plugin->SendUploadSettings(-1, -1);
    else if (TClientChannel* channel = ContextChannel())
        plugin->SendUploadSettings(-1, channel->Id());
    else if (TClientNode* node = ContextNode())
        plugin->SendUploadSettings(node->Id(), -1);
}

void TSystemSettings::TPrivate::UploadGroupsClick() {
    TSoyalAccess* plugin = SoyalAccess();
    if (NetworkContext())
        plugin->SendUploadGroups(-1, -1);
    else if (TClientChannel* channel = ContextChannel())
        plugin->SendUploadGroups(channel->Id(), -1);
    else if (TClientGroup* group = ContextGroup())
        plugin->SendUploadGroups(group->ChannelId(), group->Id());
}

void TSystemSettings::TPrivate::UploadGroupClick() {
    if (TClientGroup* group = ContextGroup())
        SoyalAccess()->SendUploadGroups(group->ChannelId(), group->Id());
}

void TSystemSettings::TPrivate::UploadHolidaysClick() {
    if (NetworkContext())
        SoyalAccess()->SendUploadHolidays(-1);
    else if (TClientChannel* channel = ContextChannel())
        SoyalAccess()->SendUploadHolidays(channel->Id());
}

void TSystemSettings::TPrivate::UploadAllUsersClick() {
    if (NetworkContext()) {
        SoyalAccess()->UploadAllUsers(nullptr, nullptr);
    } else if (TClientChannel* channel = ContextChannel()) {
        SoyalAccess()->UploadAllUsers(channel, nullptr);
    } else if (TClientNode* node = ContextNode(); IsEFamilyNode(node)) {
        if (auto* nodeChannel = dynamic_cast<TClientChannel*>(node->Channel()))
            SoyalAccess()->UploadAllUsers(nodeChannel, node);
    }
}

void TSystemSettings::TPrivate::CancelUploadClick() {
    TClientChannel* channel = ContextChannel();
    SoyalAccess()->CancelUpload(channel ? channel->Id() : -1);
}

void TSystemSettings::TPrivate::ClearEventsClick() {
    TClientNode* node = ContextNode();
    if (!node) return;
    const int nodeId = node->Id();
    TTaskDialogParams ask;
    ask.Type = TTaskDialogType::Confirmation;
    ask.Title = TSystemSettings::tr("Seadme logi tühjendamine");
    ask.Text = TSystemSettings::tr("Jätkata?");
    ask.Buttons = TaskButton::Yes | TaskButton::No;
    ask.Destructive = true;
    if (HostClient()->TaskDialog(ask) == TaskResult::Yes)
        SoyalAccess()->SendNodeUtilities(nodeId, NodeUtility::ClearEvents);
}

void TSystemSettings::TPrivate::ResetSettingsClick() {
    TClientNode* node = ContextNode();
    if (!node) return;
    const int nodeId = node->Id();
    TTaskDialogParams ask;
    ask.Type = TTaskDialogType::Confirmation;
    ask.Title = TSystemSettings::tr("Seadme taaskäivitus");
    ask.Text = TSystemSettings::tr("Kas taastada tehase seaded?");
    ask.Buttons = TaskButton::Yes | TaskButton::No | TaskButton::Cancel;
    ask.Destructive = true;
    const int answer = HostClient()->TaskDialog(ask);
    if (answer == TaskResult::No) {
        SoyalAccess()->SendNodeUtilities(nodeId, NodeUtility::Restart);
        return;
    }
    if (answer != TaskResult::Yes) return;
    TTaskDialogParams warn;
    warn.Type = TTaskDialogType::Warning;
    warn.Title = TSystemSettings::tr("Seadme taaskäivitus");
    warn.Text = TSystemSettings::tr("Tehase seadete taastamisel pannakse sõlme aadressiks 1.\r\n\r\n"
                                    "Kas oled kindel, et soovid jätkata?");
    warn.Buttons = TaskButton::Yes | TaskButton::Cancel;
    warn.Destructive = true;
    if (HostClient()->TaskDialog(warn) == TaskResult::Yes)
        SoyalAccess()->SendNodeUtilities(nodeId, NodeUtility::FactoryReset);
}

void TSystemSettings::TPrivate::DesfireSetupClick() {
    if (TClientChannel* channel = ContextChannel()) SetupDesfire(*channel);
}

// On a channel row that channel's controllers, on empty space those of all channels; a node or a
// group row has no passwords to change.
void TSystemSettings::TPrivate::ChangeMasterCodeClick() {
    if (TClientChannel* channel = ContextChannel())
        ChangePasswords(channel);
    else if (NetworkContext())
        ChangePasswords(nullptr);
}

void TSystemSettings::TPrivate::AddChannelClick() {
    TClientChannel::AddNew();
}

// The item is shown only on the Groups folder, whose parent row is the channel; the folder itself
// has no object to ask.
void TSystemSettings::TPrivate::AddGroupClick() {
    auto* channel = dynamic_cast<TClientChannel*>(DemandObjectOf(contextRow->parent()));
    // The channel must still be the one registered under its id; otherwise no editor opens for it.
    if (channel && FindChannel(channel->Id()) == channel) TClientGroup::AddNew(channel);
}

void TSystemSettings::TPrivate::SearchClick() {
    if (TClientChannel* channel = ContextChannel(); channel && FindChannel(channel->Id()) == channel)
        TDLGSeachNet::Execute(channel);
}

void TSystemSettings::TPrivate::AddNodeClick() {
    TClientChannel* channel = nullptr;
    // Stays -1 for a node added straight to the channel; on a master controller it becomes the id
    // of that controller.
    int masterId = -1;
    if (folderKind == TFolderKind::Nodes) {
        channel = dynamic_cast<TClientChannel*>(DemandObjectOf(contextRow->parent()));
    } else if (TClientNode* node = ContextNode()) {
        // A node knows its channel by id, so no climb through the rows is needed, unlike from the
        // folder.
        channel = FindChannel(node->ChannelId());
        masterId = node->Id();
    }
    if (channel && FindChannel(channel->Id()) == channel) TClientNode::AddNew(channel, masterId);
}

// With no context row the whole tree is expanded, otherwise only the branch of the clicked row.
// CollapseAllClick splits the same way.
void TSystemSettings::TPrivate::ExpandAllClick() {
    if (contextRow)
        trlSoyal->ExpandAll(contextRow);
    else
        trlSoyal->ExpandAll();
}

void TSystemSettings::TPrivate::CollapseAllClick() {
    if (contextRow)
        trlSoyal->CollapseAll(contextRow);
    else
        trlSoyal->CollapseAll();
}

// Folders and the network have no object and so no history; the item is hidden for them as well.
void TSystemSettings::TPrivate::ObjectHistoryClick() {
    if (contextObject) HostClient()->ShowObjectHistory(contextObject->Id());
}

// ---------------------------------------------------------------------------------------------

TSystemSettings::TSystemSettings(QWidget* parent) : TFormBase(parent), d(std::make_unique<TPrivate>(this)) {
    setObjectName(QStringLiteral("SystemSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->pgSettings = new QTabWidget(this);
    d->pgSettings->setObjectName(QStringLiteral("pgSettings"));
    // The host lists the pages in its own settings window, so the tabs are not offered for
    // switching.
    d->pgSettings->tabBar()->hide();
    layout->addWidget(d->pgSettings);

    d->CreateAccessPage();
    d->CreateNetworkPage();
    d->CreateIOLinksPage();
    d->CreateMenu();
    // Connected only after the pages exist: adding the first tab already emits currentChanged. The
    // private part is the receiver, so the connection ends with it at the latest.
    connect(d->pgSettings, &QTabWidget::currentChanged, d.get(),
            [this] { ReportFailures([this] { BuildTree(); }); });

    if (IVeskoraClient* host = HostClient()) {
        const QString group = QStringLiteral("Soyal");
        // The host may move these pages out of pgSettings; for this reason NetworkPageShown does
        // not rely on the current tab alone.
        host->AddSettingsPage(group, QString(), d->tsAccess, nullptr);
        host->AddSettingsPage(group, tr("Võrk"), d->tsAccessNetwork, nullptr);
        // The I/O links table goes with its page once it exists, so the window saves its changes.
        host->AddSettingsPage(group, tr("IO lingid"), d->tsAccessIOLinks, &d->ioLinks->Table());
    }
}

TSystemSettings::~TSystemSettings() {
    // The rows go while the form and the objects they link are still whole; the tree's handlers
    // point into the private part, which goes before the widgets.
    TVeskoraTreeList* tree = d->trlSoyal;
    // Done before the callbacks are reset, while everything a row may still ask for is in place.
    tree->ClearRows();
    tree->OnGetStatusProperties = nullptr;
    tree->OnGetContentStyle = nullptr;
    tree->OnGetCellHint = nullptr;
    tree->OnFoundSearchNode = nullptr;
    tree->removeEventFilter(d.get());
    // From here on a change of the current page must not start BuildTree on a form that is being
    // taken down.
    d->pgSettings->disconnect(d.get());
}

// Empties the tree and forgets the row and object of the last popup, which may not outlive the
// rows. The empty tree is also the sign for BuildTree to fill it again at the next showing.
void TSystemSettings::Clear() {
    d->trlSoyal->ClearRows();
    d->contextRow = nullptr;
    d->contextObject = nullptr;
    d->CloseIOLinks();
}

void TSystemSettings::BuildTree() {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin || !NetworkPageShown() || d->trlSoyal->topLevelItemCount() > 0) return;
    TVeskoraTreeList* tree = d->trlSoyal;
    struct TUpdate {
        TVeskoraTreeList* tree;
        ~TUpdate() { tree->EndUpdate(); }
    };
    tree->BeginUpdate();
    TUpdate update{tree};
    tree->ClearRows();
    TSysObjectList& list = plugin->SysObjects();
    TSysObjectListLock lock(list);
    const TNetworkIndex index = TNetworkIndex::Build(list);
    for (TClientChannel* channel : index.Channels)
        channel->CreateRows(tree, &index);
    tree->setSortingEnabled(true);
}

// A null row means the current one. With demand set, a row without an object, such as a folder,
// throws; otherwise the result is null.
TCustomSysObject* TSystemSettings::ContextObjectOf(TLinkedTreeNode* row, bool demand) const {
    TLinkedTreeNode* target = row ? row : d->trlSoyal->currentItem();
    return demand ? d->DemandObjectOf(target) : d->ObjectOf(target);
}

// Writes the settings received from the service into the labels. It only touches labels, so it
// works whether or not the page is shown.
void TSystemSettings::ShowServiceInfo(const TServiceInfo& info) {
    auto show = [this](const char* name, const QString& text) {
        // An unknown name is ignored and leaves the other labels unaffected.
        if (QLabel* label = d->infoLabels.value(QString::fromLatin1(name))) label->setText(text);
    };
    // The default master code is not shown: the plug-in core keeps it.
    show("lblServerVersion", DateText(info.ServerVersion));
    show("lblDatabaseVersion", DateText(info.DatabaseVersion));
    show("lblPacketTimeout", tr("%1 ms").arg(info.PacketTimeoutMs));
    show("lblCheckSettings", YesNo(info.CheckSettings));
    show("lblPollingInterval", tr("%1 ms").arg(info.PollingIntervalMs));
    // The interval comes in milliseconds and is shown in hours: 7200000 gives 2 h.
    show("lblClockInterval", tr("%1 h").arg(info.ClockIntervalMs / 3600000u));
    show("lblDeltaEnabled", YesNo(info.AutomaticCardLoading));
    show("lblDeltaThreshold", tr("%1 muudatust").arg(info.CardLoadingThreshold));
    show("lblCardFormat", CardFormatText(info.CardFormat));
    show("lblScheduleEnabled", YesNo(info.SchedulesEnabled));
}

TVeskoraTreeList* TSystemSettings::Tree() const {
    return d->trlSoyal;
}

// Decides whether BuildTree may fill the tree, which puts the work off until somebody looks at the
// page.
bool TSystemSettings::NetworkPageShown() const {
    QWidget* page = d->tsAccessNetwork;
    if (!page) return false;
    // The host's settings window may have taken the page; then it is shown when it is visible.
    if (d->pgSettings->indexOf(page) >= 0) return d->pgSettings->currentWidget() == page;
    return page->isVisible();
}

QWidget* TSystemSettings::AccessPage() const {
    return d->tsAccess;
}
QWidget* TSystemSettings::NetworkPage() const {
    return d->tsAccessNetwork;
}
QWidget* TSystemSettings::IOLinksPage() const {
    return d->tsAccessIOLinks;
}
// The menu, the items and the pages handed out below and above stay owned by the form; callers
// must not keep them beyond its life.
TPopupMenu* TSystemSettings::PopupMenu() const {
    return d->dxBarPopupMenu1;
}
TBarItem* TSystemSettings::Item(const QString& name) const {
    return d->menuItems.Item(name);
}

const TBarTable& TSystemSettings::MenuItems() const {
    return d->menuItems;
}

// Applies changed rights to the menu at once. Popup does the same at each opening, with the rights
// the plug-in has then.
void TSystemSettings::UpdateEnabled(const TBarAccess& access) {
    d->menuItems.UpdateEnabled(access);
}
