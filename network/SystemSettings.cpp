#include "network/SystemSettings.h"

#include "AccessInfo.h"
#include "Bars.h"
#include "plugin/ClientObjects.h"
#include "DateTime.h"
#include "Exceptions.h"
#include "GridView.h"
#include "network/IOLinksPage.h"
#include "users/MergeObjects.h"
#include "network/NetworkStatus.h"
#include "plugin/SoyalAccessPlugin.h"
#include "resources/SoyalStrings.h"
#include "ServiceInfo.h"
#include "SoyalConst.h"
#include "SysObjectList.h"
#include "TreeList.h"
#include "VeskoraClient.h"
#include "WireNames.h"

#include <QApplication>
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
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

using namespace NetworkColumn;

// A menu action, a key or a page switch is the end of the road for a failure: the host reports it.
template <typename F> void Guarded(F&& action) {
    try {
        action();
    } catch (const Exception& e) {
        IVeskoraClient* host = HostClient();
        if (!host) throw;
        host->ShowException(e);
    }
}

bool IsFolderRow(const QTreeWidgetItem* row) {
    return row && row->data(GroupNode, Qt::DisplayRole).toBool();
}

TFolderKind FolderKindOf(const QTreeWidgetItem* row) {
    if (!IsFolderRow(row)) return TFolderKind::None;
    return TFolderKind(row->data(Object, FolderKindRole).toInt());
}

// The controllers that keep an event log and a user table of their own.
bool IsEFamilyNode(const TClientNode* node) {
    return node && IsEFamilyModel(node->NodeType());
}

QString YesNo(bool value) {
    return value ? QStringLiteral("Jah") : QStringLiteral("Ei");
}

QString DateText(TDateTime value) {
    return QLocale().toString(DateTimeUtil::ToQDateTime(value).date(), QLocale::ShortFormat);
}

QString CardFormatText(quint8 format) {
    switch (format) {
    case 0:
        return QStringLiteral("Wiegand");
    case 1:
        return QStringLiteral("ABA10");
    default:
        return QStringLiteral("Vigane seade: %1!").arg(format);
    }
}

void SendNodeUtility(int objectId, quint8 subCommand) {
    SoyalPlugin()->SendCommand(WireNames::Command::NodeUtilities, [&](TBufferProtocol& p) {
        p.WriteInt(objectId);
        p.WriteByte(subCommand);
    });
}

void SendTwoIds(const QString& command, int first, int second) {
    SoyalPlugin()->SendCommand(command, [&](TBufferProtocol& p) {
        p.WriteInt(first);
        p.WriteInt(second);
    });
}

struct TMenuItemDef {
    const char* Name;
    const char* Caption;
    bool BeginGroup;
};

// In menu order; the door commands of the user-interface container join after these.
constexpr TMenuItemDef MenuItems[] = {
    {"bbUploadGroups", "Lae grupid", false},
    {"bbUploadGroup", "Lae see grupp", false},
    {"bbUploadSettings", "Lae seaded", false},
    {"bbUploadHolidays", "Lae pühad", false},
    {"bbUploadAllUsers", "Lae kõik kasutajad", false},
    {"bbCancelUpload", "Katkesta laadimine", false},
    {"bbResetSettings", "Restart/seadete taastus", true},
    {"bbClearEvents", "Tühjenda logi", false},
    {"bbSearch", "Otsing...", true},
    {"bbDesfireSetup", "Desfire seadistamine...", false},
    {"bbChangeMasterCode", "Muuda paroole...", false},
    {"bbAddChannel", "Lisa kanal...", true},
    {"bbAddGroup", "Lisa grupp...", false},
    {"bbAddNode", "Lisa sõlm...", false},
    {"bbExpandAll", "Kogu puu lahti", true},
    {"bbCollapseAll", "Kogu puu kokku", false},
    {"bbObjectHistory", "Objekti ajalugu", true},
};

struct TInfoLabelDef {
    const char* Name;
    const char* Caption;
};

constexpr TInfoLabelDef InfoLabels[] = {
    {"lblServerVersion", "Serveri versioon:"},
    {"lblDatabaseVersion", "Andmebaasi versioon:"},
    {"lblPacketTimeout", "Paketi aegumine:"},
    {"lblCheckSettings", "Seadete kontroll:"},
    {"lblPollingInterval", "Küsitluse intervall:"},
    {"lblClockInterval", "Kella saatmise intervall:"},
    {"lblDeltaEnabled", "Automaatne kaartide laadimine:"},
    {"lblDeltaThreshold", "Kõikide kaartide laadimise piir:"},
    {"lblCardFormat", "Kaardi formaat:"},
    {"lblScheduleEnabled", "Uste graafikud lubatud:"},
};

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
    explicit TPrivate(TSystemSettings* form) : q(form) {}

    TSystemSettings* q;
    QTabWidget* pgSettings = nullptr;
    QWidget* tsAccess = nullptr;
    QWidget* tsAccessNetwork = nullptr;
    QWidget* tsAccessIOLinks = nullptr;
    TVeskoraTreeList* trlSoyal = nullptr;
    TPopupMenu* dxBarPopupMenu1 = nullptr;
    TIOLinksPage* ioLinks = nullptr;
    QHash<QString, TBarItem*> items;
    QHash<QString, QLabel*> infoLabels;

    // The context fixed when the menu opened; the actions work on it.
    QTreeWidgetItem* contextRow = nullptr;
    TFolderKind folderKind = TFolderKind::None;
    TCustomSysObject* contextObject = nullptr;
    int contextObjectId = 0;

    void CreateAccessPage();
    void CreateNetworkPage();
    void CreateIOLinksPage();
    void CreateMenu();
    TBarItem* AddItem(const TMenuItemDef& def);

    TCustomSysObject* ObjectOf(QTreeWidgetItem* row) const;
    TCustomSysObject* DemandObjectOf(QTreeWidgetItem* row) const;
    bool RowInTree(const QTreeWidgetItem* row) const;
    bool ContextAlive() const;
    bool NetworkContext() const { return !contextRow; }
    TClientChannel* ContextChannel() const { return dynamic_cast<TClientChannel*>(contextObject); }
    TClientGroup* ContextGroup() const { return dynamic_cast<TClientGroup*>(contextObject); }
    TClientNode* ContextNode() const { return dynamic_cast<TClientNode*>(contextObject); }

    TStatusPresentation StatusProperties(QTreeWidgetItem* row) const;
    QColor ContentStyle(QTreeWidgetItem* row) const;
    QString CellHint(QTreeWidgetItem* row, int column) const;
    void FoundSearchNode(QTreeWidgetItem* row);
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
    void ResetSettingsClick();
    void AddGroupClick();
    void AddNodeClick();
    void ExpandAllClick();
    void CollapseAllClick();
    void ObjectHistoryClick();

    void CloseIOLinks() { ioLinks->Close(); }
    void IOLinksShown() { ioLinks->Shown(); }
};

void TSystemSettings::TPrivate::CreateAccessPage() {
    QVBoxLayout* layout = nullptr;
    tsAccess = NewPage(pgSettings, QStringLiteral("tsAccess"), QStringLiteral("Soyal"), layout);
    auto* caption = new QLabel(QStringLiteral("Serveri seaded:"), tsAccess);
    caption->setObjectName(QStringLiteral("lblServerSettings"));
    layout->addWidget(caption);
    auto* form = new QFormLayout();
    for (const TInfoLabelDef& def : InfoLabels) {
        const QString name = QString::fromLatin1(def.Name);
        auto* label = new QLabel(QStringLiteral("..."), tsAccess);
        label->setObjectName(name);
        auto* title = new QLabel(QString::fromUtf8(def.Caption), tsAccess);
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
        NewPage(pgSettings, QStringLiteral("tsAccessNetwork"), QStringLiteral("Soyal: võrk"), layout);
    trlSoyal = new TVeskoraTreeList(tsAccessNetwork);
    trlSoyal->setObjectName(QStringLiteral("trlSoyal"));
    trlSoyal->setColumnCount(Count);
    trlSoyal->setHeaderLabels({QStringLiteral("Objekt"), QStringLiteral("Aadress"), QStringLiteral("Nr"),
                               QStringLiteral("Olek"), QStringLiteral("Lisainfo"), QString()});
    trlSoyal->setColumnHidden(Address, true);
    trlSoyal->setColumnHidden(GroupNode, true);
    trlSoyal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trlSoyal->setSelectionMode(QAbstractItemView::SingleSelection);
    trlSoyal->setSelectionBehavior(QAbstractItemView::SelectRows);
    trlSoyal->setAllColumnsShowFocus(true);
    trlSoyal->SetShowFocusRect(false);
    trlSoyal->setExpandsOnDoubleClick(false);
    trlSoyal->setContextMenuPolicy(Qt::CustomContextMenu);
    // Without focus the selection is not drawn.
    QPalette palette = trlSoyal->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Inactive, QPalette::Text));
    trlSoyal->setPalette(palette);
    trlSoyal->header()->setSortIndicator(Object, Qt::AscendingOrder);

    trlSoyal->SetIncSearchColumn(Object);
    trlSoyal->SetStatusColumn(Status);
    trlSoyal->OnGetStatusProperties = [this](QTreeWidgetItem* row) { return StatusProperties(row); };
    trlSoyal->OnGetContentStyle = [this](QTreeWidgetItem* row) { return ContentStyle(row); };
    trlSoyal->OnGetCellHint = [this](QTreeWidgetItem* row, int column) { return CellHint(row, column); };
    trlSoyal->OnFoundSearchNode = [this](QTreeWidgetItem* row) { FoundSearchNode(row); };
    trlSoyal->installEventFilter(this);
    QObject::connect(trlSoyal, &QTreeWidget::itemDoubleClicked, this, [this] {
        Guarded([this] {
            if (TCustomSysObject* object = KeyTarget()) EditObject(object);
        });
    });
    QObject::connect(trlSoyal, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        dxBarPopupMenu1->PopupAt(trlSoyal->viewport()->mapToGlobal(pos));
    });
    layout->addWidget(trlSoyal);
    tsAccessNetwork->installEventFilter(this);
}

void TSystemSettings::TPrivate::CreateIOLinksPage() {
    QVBoxLayout* layout = nullptr;
    tsAccessIOLinks =
        NewPage(pgSettings, QStringLiteral("tsAccessIOLinks"), QStringLiteral("Soyal: IO lingid"), layout);
    ioLinks = new TIOLinksPage(tsAccessIOLinks);
    ioLinks->Grid()->installEventFilter(this);
    tsAccessIOLinks->installEventFilter(this);
}

TBarItem* TSystemSettings::TPrivate::AddItem(const TMenuItemDef& def) {
    const QString name = QString::fromLatin1(def.Name);
    auto* item = new TBarItem(name, QString::fromUtf8(def.Caption), dxBarPopupMenu1);
    dxBarPopupMenu1->AddItem(item, def.BeginGroup);
    items.insert(name, item);
    return item;
}

void TSystemSettings::TPrivate::CreateMenu() {
    dxBarPopupMenu1 = new TPopupMenu(QStringLiteral("dxBarPopupMenu1"), q);
    for (const TMenuItemDef& def : MenuItems)
        AddItem(def);
    dxBarPopupMenu1->OnPopup = [this](const QPoint& at, bool& cancel) { Popup(at, cancel); };
    // The container's door commands serve the node rows too; the history item stays last.
    if (TMergeObjects* container = MergeObjects())
        for (TBarItem* item : container->DoorCommands())
            dxBarPopupMenu1->AddItem(item, item->BeginGroup());
    TBarItem* history = items.value(QStringLiteral("bbObjectHistory"));
    dxBarPopupMenu1->removeAction(history);
    dxBarPopupMenu1->AddItem(history);

    const std::pair<const char*, void (TPrivate::*)()> handlers[] = {
        {"bbUploadSettings", &TPrivate::UploadSettingsClick},
        {"bbUploadGroups", &TPrivate::UploadGroupsClick},
        {"bbUploadGroup", &TPrivate::UploadGroupClick},
        {"bbUploadHolidays", &TPrivate::UploadHolidaysClick},
        {"bbUploadAllUsers", &TPrivate::UploadAllUsersClick},
        {"bbCancelUpload", &TPrivate::CancelUploadClick},
        {"bbClearEvents", &TPrivate::ClearEventsClick},
        {"bbResetSettings", &TPrivate::ResetSettingsClick},
        {"bbAddGroup", &TPrivate::AddGroupClick},
        {"bbAddNode", &TPrivate::AddNodeClick},
        {"bbExpandAll", &TPrivate::ExpandAllClick},
        {"bbCollapseAll", &TPrivate::CollapseAllClick},
        {"bbObjectHistory", &TPrivate::ObjectHistoryClick},
    };
    for (const auto& entry : handlers) {
        void (TPrivate::*handler)() = entry.second;
        items.value(QString::fromLatin1(entry.first))->OnClick = [this, handler](TBarItem*) {
            OnClick([this, handler] { (this->*handler)(); });
        };
    }
    // A new channel belongs to no context, so a vanished row does not stop it.
    items.value(QStringLiteral("bbAddChannel"))->OnClick = [](TBarItem*) {
        Guarded([] { TClientChannel::AddNew(); });
    };
    // bbSearch, bbDesfireSetup and bbChangeMasterCode open the network search wizard and the
    // DESFire and passcode tools, which get their handlers with those dialogs.
}

// --- rows ------------------------------------------------------------------------------------

TCustomSysObject* TSystemSettings::TPrivate::ObjectOf(QTreeWidgetItem* row) const {
    if (!row || IsFolderRow(row)) return nullptr;
    auto* linked = dynamic_cast<TLinkedTreeNode*>(row);
    return linked ? linked->Object() : nullptr;
}

TCustomSysObject* TSystemSettings::TPrivate::DemandObjectOf(QTreeWidgetItem* row) const {
    TCustomSysObject* object = ObjectOf(row);
    if (!object) throw EBugCheckError(SoyalStrings::LinkedObjectNotFound());
    return object;
}

bool TSystemSettings::TPrivate::RowInTree(const QTreeWidgetItem* row) const {
    for (QTreeWidgetItemIterator it(trlSoyal); *it; ++it)
        if (*it == row) return true;
    return false;
}

bool TSystemSettings::TPrivate::ContextAlive() const {
    if (contextRow && !RowInTree(contextRow)) return false;
    if (!contextObject) return true;
    TSoyalAccessPlugin* plugin = SoyalPlugin();
    return plugin && plugin->SysObjects().FindById(contextObjectId) == contextObject;
}

TStatusPresentation TSystemSettings::TPrivate::StatusProperties(QTreeWidgetItem* row) const {
    using Kind = TStatusPresentation::Kind;
    TCustomSysObject* object = ObjectOf(row);
    if (dynamic_cast<TClientNode*>(object)) return {Kind::ImageCombo, &NetworkStatus::NodeStatusItems()};
    if (auto* channel = dynamic_cast<TClientChannel*>(object)) {
        if (NetworkStatus::ChannelShowsProgress(*channel)) return {Kind::ProgressBar, nullptr};
        return {Kind::ImageCombo, &NetworkStatus::ChannelStatusItems()};
    }
    if (dynamic_cast<TClientGroup*>(object)) return {Kind::ImageCombo, &NetworkStatus::EnabledStatusItems()};
    return {};
}

QColor TSystemSettings::TPrivate::ContentStyle(QTreeWidgetItem* row) const {
    TCustomSysObject* object = ObjectOf(row);
    if (!object) return {};
    QColor colour;
    if (!object->Enabled()) colour = QColor(Qt::gray);
    if (auto* node = dynamic_cast<TClientNode*>(object); node && NetworkStatus::NodeRestricted(node->Flags()))
        colour = QColor(Qt::red);
    return colour;
}

QString TSystemSettings::TPrivate::CellHint(QTreeWidgetItem* row, int column) const {
    if (column != Object) return {};
    auto* node = dynamic_cast<TClientNode*>(ObjectOf(row));
    return node ? NetworkStatus::NodeHint(node->Flags()) : QString();
}

void TSystemSettings::TPrivate::FoundSearchNode(QTreeWidgetItem* row) {
    for (QTreeWidgetItem* r = row; r; r = r->parent()) {
        auto* channel = dynamic_cast<TClientChannel*>(ObjectOf(r));
        if (!channel) continue;
        r->setExpanded(true);
        for (TLinkedTreeNode* folder : {channel->GroupsFolder(), channel->NodesFolder()})
            if (folder) folder->setHidden(false);
        return;
    }
}

TCustomSysObject* TSystemSettings::TPrivate::KeyTarget() const {
    QTreeWidgetItem* row = trlSoyal->currentItem();
    TCustomSysObject* object = ObjectOf(row);
    if (!object || row->isHidden()) return nullptr;
    for (QTreeWidgetItem* p = row->parent(); p; p = p->parent())
        if (p->isHidden() || !p->isExpanded()) return nullptr;
    return object;
}

void TSystemSettings::TPrivate::EditObject(TCustomSysObject* object) {
    if (auto* channel = dynamic_cast<TClientChannel*>(object))
        channel->Edit();
    else if (auto* node = dynamic_cast<TClientNode*>(object))
        node->Edit();
    // Groups open the group editor, which comes with the group pages.
}

void TSystemSettings::TPrivate::DeleteObject(TCustomSysObject* object) {
    QString question;
    if (dynamic_cast<TClientChannel*>(object))
        question = QStringLiteral("Kustutada kanal \"%1\"?");
    else if (dynamic_cast<TClientGroup*>(object))
        question = QStringLiteral("Kustutame grupi \"%1\"?");
    else if (dynamic_cast<TClientNode*>(object))
        question = QStringLiteral("Kustutada sõlm \"%1\"?");
    else
        return;
    IVeskoraClient* host = HostClient();
    if (host && host->ShowConfirm(question.arg(object->Name())))
        host->StoreSysObject(object, SysObjectAction::Deleting);
}

bool TSystemSettings::TPrivate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == trlSoyal && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool enter =
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
        const bool ctrlDelete = key->key() == Qt::Key_Delete && mods == Qt::ControlModifier;
        if (!enter && !ctrlDelete) return false;
        TCustomSysObject* object = KeyTarget();
        if (!object) return false;
        Guarded([&] {
            if (enter)
                EditObject(object);
            else
                DeleteObject(object);
        });
        return true;
    }
    // Leaving the grid, not moving into one of its cell editors, posts the row being edited.
    if (event->type() == QEvent::FocusOut && watched == ioLinks->Grid() &&
        !ioLinks->Grid()->isAncestorOf(QApplication::focusWidget())) {
        Guarded([this] { ioLinks->Exit(); });
        return false;
    }
    if (event->type() == QEvent::Show) {
        if (watched == tsAccessNetwork) {
            Guarded([this] { q->BuildTree(); });
            trlSoyal->setFocus();
        } else if (watched == tsAccessIOLinks) {
            Guarded([this] { IOLinksShown(); });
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
        if (QTreeWidgetItem* hit = trlSoyal->itemAt(pos); hit && hit != trlSoyal->currentItem())
            trlSoyal->setCurrentItem(hit);
        contextRow = trlSoyal->currentItem();
        folderKind = FolderKindOf(contextRow);
        contextObject = ObjectOf(contextRow);
        if (contextObject) contextObjectId = contextObject->Id();
    }

    const bool network = NetworkContext();
    TClientChannel* channel = ContextChannel();
    TClientGroup* group = ContextGroup();
    TClientNode* node = ContextNode();
    const bool folder = folderKind != TFolderKind::None;
    const bool busyChannel = channel && (channel->Status() == 5 || channel->Status() == 6);

    bool history = false;
    if (contextObject) {
        TSoyalAccessPlugin* plugin = SoyalPlugin();
        IVeskoraClient* host = HostClient();
        history = plugin && host &&
                  int(host->CurrentUser().AccountClass) >=
                      plugin->AccessInfo().BroadcastClass(0, QStringLiteral("LogUpdate"));
    }

    const std::pair<const char*, bool> visibility[] = {
        // Also on a group row, where it sends the group's channel and the group.
        {"bbUploadGroups", network || channel || group},
        {"bbUploadGroup", group != nullptr},
        {"bbUploadSettings", network || channel || node},
        {"bbUploadHolidays", network || channel},
        {"bbUploadAllUsers", network || channel || IsEFamilyNode(node)},
        {"bbCancelUpload", network || busyChannel},
        {"bbResetSettings", node != nullptr},
        {"bbClearEvents", IsEFamilyNode(node)},
        {"bbSearch", channel != nullptr},
        {"bbDesfireSetup", channel != nullptr},
        {"bbChangeMasterCode", network || channel},
        {"bbAddChannel", network},
        {"bbAddGroup", folderKind == TFolderKind::Groups},
        {"bbAddNode",
         folderKind == TFolderKind::Nodes || (node && IsMasterControllerModel(node->NodeType()))},
        {"bbExpandAll", network || channel || folder},
        {"bbCollapseAll", network || channel || folder},
        {"bbObjectHistory", history},
    };
    for (const auto& [name, visible] : visibility)
        items.value(QString::fromLatin1(name))->setVisible(visible);
    // Outside a node there is no door to command.
    if (TMergeObjects* container = MergeObjects())
        for (TBarItem* item : container->DoorCommands())
            item->setVisible(node != nullptr);

    TBarItem* cancelItem = items.value(QStringLiteral("bbCancelUpload"));
    if (cancelItem->isVisible())
        cancelItem->SetCaption(channel && channel->Status() == 6 ? QStringLiteral("Katkesta otsing")
                                                                 : QStringLiteral("Katkesta laadimine"));
    items.value(QStringLiteral("bbExpandAll"))
        ->SetCaption(network ? QStringLiteral("Kogu puu lahti") : QStringLiteral("Puu lahti"));
    items.value(QStringLiteral("bbCollapseAll"))
        ->SetCaption(network ? QStringLiteral("Kogu puu kokku") : QStringLiteral("Puu kokku"));
}

void TSystemSettings::TPrivate::OnClick(const std::function<void()>& action) {
    Guarded([&] {
        if (ContextAlive()) action();
    });
}

void TSystemSettings::TPrivate::UploadSettingsClick() {
    const QString command = WireNames::Command::UploadSettings;
    if (NetworkContext())
        SendTwoIds(command, -1, -1);
    else if (TClientChannel* channel = ContextChannel())
        SendTwoIds(command, -1, channel->Id());
    else if (TClientNode* node = ContextNode())
        SendTwoIds(command, node->Id(), -1);
}

void TSystemSettings::TPrivate::UploadGroupsClick() {
    const QString command = WireNames::Command::UploadGroups;
    if (NetworkContext())
        SendTwoIds(command, -1, -1);
    else if (TClientChannel* channel = ContextChannel())
        SendTwoIds(command, channel->Id(), -1);
    else if (TClientGroup* group = ContextGroup())
        SendTwoIds(command, group->ChannelId(), group->Id());
}

void TSystemSettings::TPrivate::UploadGroupClick() {
    if (TClientGroup* group = ContextGroup())
        SendTwoIds(WireNames::Command::UploadGroups, group->ChannelId(), group->Id());
}

void TSystemSettings::TPrivate::UploadHolidaysClick() {
    int channelId = -1;
    if (TClientChannel* channel = ContextChannel())
        channelId = channel->Id();
    else if (!NetworkContext())
        return;
    SoyalPlugin()->SendCommand(WireNames::Command::UploadHolidays,
                               [&](TBufferProtocol& p) { p.WriteInt(channelId); });
}

void TSystemSettings::TPrivate::UploadAllUsersClick() {
    if (NetworkContext()) {
        SoyalPlugin()->UploadAllUsers(nullptr, nullptr);
    } else if (TClientChannel* channel = ContextChannel()) {
        SoyalPlugin()->UploadAllUsers(channel, nullptr);
    } else if (TClientNode* node = ContextNode(); IsEFamilyNode(node)) {
        if (auto* nodeChannel = dynamic_cast<TClientChannel*>(node->Channel()))
            SoyalPlugin()->UploadAllUsers(nodeChannel, node);
    }
}

void TSystemSettings::TPrivate::CancelUploadClick() {
    TClientChannel* channel = ContextChannel();
    SoyalPlugin()->CancelUpload(channel ? channel->Id() : -1);
}

void TSystemSettings::TPrivate::ClearEventsClick() {
    TClientNode* node = ContextNode();
    if (!node) return;
    const int nodeId = node->Id();
    TTaskDialogParams ask;
    ask.Type = TTaskDialogType::Confirmation;
    ask.Title = QStringLiteral("Seadme logi tühjendamine");
    ask.Text = QStringLiteral("Jätkata?");
    ask.Buttons = TaskButton::Yes | TaskButton::No;
    if (HostClient()->TaskDialog(ask) == TaskResult::Yes) SendNodeUtility(nodeId, 0);
}

void TSystemSettings::TPrivate::ResetSettingsClick() {
    TClientNode* node = ContextNode();
    if (!node) return;
    const int nodeId = node->Id();
    TTaskDialogParams ask;
    ask.Type = TTaskDialogType::Confirmation;
    ask.Title = QStringLiteral("Seadme taaskäivitus");
    ask.Text = QStringLiteral("Kas taastada tehase seaded?");
    ask.Buttons = TaskButton::Yes | TaskButton::No | TaskButton::Cancel;
    const int answer = HostClient()->TaskDialog(ask);
    if (answer == TaskResult::No) {
        SendNodeUtility(nodeId, 1);
        return;
    }
    if (answer != TaskResult::Yes) return;
    TTaskDialogParams warn;
    warn.Type = TTaskDialogType::Warning;
    warn.Title = QStringLiteral("Seadme taaskäivitus");
    warn.Text = QStringLiteral("Tehase seadete taastamisel pannakse sõlme aadressiks 1.\r\n\r\n"
                               "Kas oled kindel, et soovid jätkata?");
    warn.Buttons = TaskButton::Yes | TaskButton::Cancel;
    if (HostClient()->TaskDialog(warn) == TaskResult::Yes) SendNodeUtility(nodeId, 2);
}

void TSystemSettings::TPrivate::AddGroupClick() {
    if (folderKind != TFolderKind::Groups) return;
    auto* channel = dynamic_cast<TClientChannel*>(DemandObjectOf(contextRow->parent()));
    if (!channel || FindChannel(channel->Id()) != channel) return;
    // The group editor of the channel opens here; it comes with the group pages.
}

void TSystemSettings::TPrivate::AddNodeClick() {
    TClientChannel* channel = nullptr;
    int masterId = -1;
    if (folderKind == TFolderKind::Nodes) {
        channel = dynamic_cast<TClientChannel*>(DemandObjectOf(contextRow->parent()));
    } else if (TClientNode* node = ContextNode()) {
        channel = FindChannel(node->ChannelId());
        masterId = node->Id();
    }
    if (channel && FindChannel(channel->Id()) == channel) TClientNode::AddNew(channel, masterId);
}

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
    d->pgSettings->tabBar()->hide();
    layout->addWidget(d->pgSettings);

    d->CreateAccessPage();
    d->CreateNetworkPage();
    d->CreateIOLinksPage();
    d->CreateMenu();
    connect(d->pgSettings, &QTabWidget::currentChanged, d.get(),
            [this] { Guarded([this] { BuildTree(); }); });

    if (IVeskoraClient* host = HostClient()) {
        const QString group = QStringLiteral("Soyal");
        host->AddSettingsPage(group, QString(), d->tsAccess, nullptr);
        host->AddSettingsPage(group, QStringLiteral("Võrk"), d->tsAccessNetwork, nullptr);
        // The I/O links table goes with its page once it exists, so the window saves its changes.
        host->AddSettingsPage(group, QStringLiteral("IO lingid"), d->tsAccessIOLinks, &d->ioLinks->Table());
    }
}

TSystemSettings::~TSystemSettings() {
    // The rows go while the form and the objects they link are still whole; the tree's handlers
    // point into the private part, which goes before the widgets.
    TVeskoraTreeList* tree = d->trlSoyal;
    tree->ClearRows();
    tree->OnGetStatusProperties = nullptr;
    tree->OnGetContentStyle = nullptr;
    tree->OnGetCellHint = nullptr;
    tree->OnFoundSearchNode = nullptr;
    tree->removeEventFilter(d.get());
    d->pgSettings->disconnect(d.get());
}

void TSystemSettings::Clear() {
    d->trlSoyal->ClearRows();
    d->contextRow = nullptr;
    d->contextObject = nullptr;
    d->CloseIOLinks();
}

void TSystemSettings::BuildTree() {
    TSoyalAccessPlugin* plugin = SoyalPlugin();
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
    list.ForEach<TClientChannel>([&](TClientChannel* channel) { channel->CreateRows(tree, &index); });
    tree->setSortingEnabled(true);
}

TCustomSysObject* TSystemSettings::ContextObjectOf(QTreeWidgetItem* row, bool demand) const {
    QTreeWidgetItem* target = row ? row : d->trlSoyal->currentItem();
    return demand ? d->DemandObjectOf(target) : d->ObjectOf(target);
}

void TSystemSettings::ShowServiceInfo(const TServiceInfo& info) {
    auto show = [this](const char* name, const QString& text) {
        if (QLabel* label = d->infoLabels.value(QString::fromLatin1(name))) label->setText(text);
    };
    // The default master code is not shown: the plug-in core keeps it.
    show("lblServerVersion", DateText(info.ServerVersion));
    show("lblDatabaseVersion", DateText(info.DatabaseVersion));
    show("lblPacketTimeout", QStringLiteral("%1 ms").arg(info.PacketTimeoutMs));
    show("lblCheckSettings", YesNo(info.CheckSettings));
    show("lblPollingInterval", QStringLiteral("%1 ms").arg(info.PollingIntervalMs));
    show("lblClockInterval", QStringLiteral("%1 h").arg(info.ClockIntervalMs / 3600000u));
    show("lblDeltaEnabled", YesNo(info.AutomaticCardLoading));
    show("lblDeltaThreshold", QStringLiteral("%1 muudatust").arg(info.CardLoadingThreshold));
    show("lblCardFormat", CardFormatText(info.CardFormat));
    show("lblScheduleEnabled", YesNo(info.SchedulesEnabled));
}

TVeskoraTreeList* TSystemSettings::Tree() const {
    return d->trlSoyal;
}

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
TPopupMenu* TSystemSettings::PopupMenu() const {
    return d->dxBarPopupMenu1;
}
TBarItem* TSystemSettings::Item(const QString& name) const {
    return d->items.value(name);
}
