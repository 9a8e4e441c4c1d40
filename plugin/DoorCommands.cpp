/*
 * Builds the door buttons from two constant tables, adds them to the host's main menu and map
 * popup, and turns clicks into door state commands or editor calls. PrepareDoorCommands has to run
 * for an object before its menu is used: it stores the node's id and refreshes captions, check
 * marks and visibility. The single-door handlers then find the node again through that id and do
 * nothing when it no longer leads to a door. The all-doors and exterior-doors buttons need no node
 * and send their tag straight on as the state code. Both paths share OpenPeriodOf, and with it the
 * last period the user chose.
 */
#include "plugin/DoorCommands.h"

#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/NodeProperties.h"
#include "plugin/ClientObjects.h"
#include "plugin/Editors.h"
#include "ui/map/VeskoraFlexPanel.h"

namespace {

constexpr const char* ObjectMenu = "Menus.Main.Object";
constexpr const char* MapPopup = "Menus.Popup.MapControl";

// The door state codes of "SetDoorState" and "SetAllDoorsState".
namespace TDoorCode {
// These values go unchanged to the plug-in's door calls. They are not the tags of the single-door
// buttons: tag 2 there toggles the lock and tag 3 is a timed opening, while code 2 is Unlock and
// code 3 is Lock.
constexpr quint8 Open = 0;
constexpr quint8 Close = 1;
constexpr quint8 Unlock = 2;
constexpr quint8 Lock = 3;
constexpr quint8 Arm = 4;
constexpr quint8 Disarm = 5;
constexpr quint8 DismissAlarm = 6;
} // namespace TDoorCode

} // namespace

TDoorCommands::TDoorCommands(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DoorCommands"));

    using M = TDoorCommands;
    using R = TBarItemRow<M>;
    using K = TBarItemKind;
    // The conditions capture nothing and get the owner as an argument, so they can sit in a static
    // constexpr table. They read the state PrepareDoorCommands stored, so their answer changes
    // with each menu.
    static constexpr auto atDoor = [](const M& m) { return m.DoorNode() != nullptr; };
    static constexpr auto inAlarm = [](const M& m) {
        const TClientNode* node = m.DoorNode();
        return node && (node->Flags() & NodeFlags::Alarm) != 0;
    };
    static constexpr auto withSchedules = [](const M& m) {
        return m.DoorNode() != nullptr && SoyalAccess() && SoyalAccess()->SchedulesEnabled();
    };
    // Rows with a Parent name no Group of their own, so the period buttons are not in
    // "grMapControl"; IsDoorCommand has to look for them inside their submenu. The caption row is
    // outside the group too, and is hidden through its empty text instead.
    static constexpr R rows[] = {
        // The door's name heads the map's popup; the network tree's row names the node already.
        R{.Name = "bbDoorCaption",
          .Visible = [](const M& m) { return !m.m_caption.isEmpty(); },
          .Kind = K::Caption,
          .Bar = MapPopup},
        R{.Name = "bsiAllDoors",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Kõik uksed"),
          .BeginGroup = true,
          .Command = WireNames::Command::SetAllDoorsState.data(),
          .Kind = K::Submenu,
          .Bar = ObjectMenu,
          .Group = "grMainMenu"},
        R{.Name = "bsiExteriorDoors",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Välisuksed"),
          .Command = WireNames::Command::SetAllDoorsState.data(),
          .Kind = K::Submenu,
          .Bar = ObjectMenu,
          .Group = "grMainMenu"},
        // The door commands of the map popup and of the network tree's menu, on door nodes only.
        // The single-door buttons share one handler; each one's tag says what it sends.
        R{.Name = "bbDoorOpen",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Ava uks"),
          .BeginGroup = true,
          .Visible = atDoor,
          .Bar = MapPopup,
          .Group = "grMapControl",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 0},
        R{.Name = "bsiOpenPeriod",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Ava uks ..."),
          .Visible = atDoor,
          .Kind = K::Submenu,
          .Bar = MapPopup,
          .Group = "grMapControl"},
        R{.Name = "bbDoorOpen5s",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "5 sekundit"),
          .Parent = "bsiOpenPeriod",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 3,
          .OpenPeriod = 5},
        R{.Name = "bbDoorOpen15s",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "15 sekundit"),
          .Parent = "bsiOpenPeriod",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 3,
          .OpenPeriod = 15},
        R{.Name = "bbDoorOpen1min",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "1 minut"),
          .Parent = "bsiOpenPeriod",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 3,
          .OpenPeriod = 60},
        R{.Name = "bbDoorOpenOther",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Muu periood..."),
          .Hint = QT_TRANSLATE_NOOP("TDoorCommands", "Muu perioodi määramine"),
          .Parent = "bsiOpenPeriod",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 3,
          .OpenPeriod = TBarItem::AskPeriod},
        R{.Name = "bbDoorClose",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Sulge uks"),
          .Visible = atDoor,
          .Bar = MapPopup,
          .Group = "grMapControl",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 1},
        R{.Name = "bbDoorLock",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Lukustatud"),
          .Visible = atDoor,
          .Kind = K::Check,
          .Bar = MapPopup,
          .Group = "grMapControl",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 2},
        R{.Name = "bbDoorArming",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Uks valvesse"),
          .Visible = atDoor,
          .Bar = MapPopup,
          .Group = "grMapControl",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 4},
        R{.Name = "bbDoorDismissAlarm",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Tühista häire"),
          .Visible = inAlarm,
          .Bar = MapPopup,
          .Group = "grMapControl",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 5},
        R{.Name = "bbDoorSchedule",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Graafik..."),
          .Hint = QT_TRANSLATE_NOOP("TDoorCommands", "Ukse graafiku muutmine"),
          .BeginGroup = true,
          .Handler = &M::bbDoorScheduleClick,
          .Visible = withSchedules,
          .Right = {TAccessInfo::Kind::TableWrite, TSoyalAccess::ComponentIdentifier, "Schedule"},
          .Bar = MapPopup,
          .Group = "grMapControl"},
        R{.Name = "bbDoorScheduleCloseToday",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Sulge tänaseks"),
          .Hint = QT_TRANSLATE_NOOP("TDoorCommands", "Avatud ajatsooni tühistamine keskööni"),
          .Handler = &M::bbDoorScheduleCloseTodayClick,
          .Visible = withSchedules,
          .Right = {TAccessInfo::Kind::TableWrite, TSoyalAccess::ComponentIdentifier, "Schedule"},
          .Kind = K::Check,
          .Bar = MapPopup,
          .Group = "grMapControl"},
        // The network tree has its own "Ajatsoon..." for its nodes; this one is the map's.
        R{.Name = "bbDoorTimezone",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Ajatsoon..."),
          .Hint = QT_TRANSLATE_NOOP("TDoorCommands", "Ukse avatud ajatsooni muutmine"),
          .Handler = &M::bbDoorTimezoneClick,
          .Visible = [](const M& m) { return m.m_fromMap && m.DoorNode() != nullptr; },
          .Command = WireNames::Command::SetDoorTimezone.data(),
          .Bar = MapPopup,
          .Group = "grMapControl"},
    };
    // The same commands for all doors and for the exterior doors, each in its submenu; the item's
    // prefix tells the two apart.
    static constexpr auto all = &M::bbDoorsSubmenuClick;
    // The names here are only endings: with the prefix given to Build, "Open5s" becomes
    // "bbAllDoorsOpen5s" or "bbExteriorDoorsOpen5s". Unlike in the table above, Tag is the door
    // code itself.
    static constexpr R doorsSubmenu[] = {
        R{.Name = "Arm",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Valvesse"),
          .SenderHandler = all,
          .Tag = TDoorCode::Arm},
        R{.Name = "Disarm",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Valvest maha"),
          .SenderHandler = all,
          .Tag = TDoorCode::Disarm},
        R{.Name = "Open",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Ava"),
          .BeginGroup = true,
          .SenderHandler = all,
          .Tag = TDoorCode::Open},
        R{.Name = "OpenPeriod", .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Ava ..."), .Kind = K::Submenu},
        R{.Name = "Open5s",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "5 sekundit"),
          .Parent = "OpenPeriod",
          .SenderHandler = all,
          .Tag = TDoorCode::Open,
          .OpenPeriod = 5},
        R{.Name = "Open15s",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "15 sekundit"),
          .Parent = "OpenPeriod",
          .SenderHandler = all,
          .Tag = TDoorCode::Open,
          .OpenPeriod = 15},
        R{.Name = "Open1min",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "1 minut"),
          .Parent = "OpenPeriod",
          .SenderHandler = all,
          .Tag = TDoorCode::Open,
          .OpenPeriod = 60},
        R{.Name = "OpenOther",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Muu periood..."),
          .Hint = QT_TRANSLATE_NOOP("TDoorCommands", "Muu perioodi määramine"),
          .Parent = "OpenPeriod",
          .SenderHandler = all,
          .Tag = TDoorCode::Open,
          .OpenPeriod = TBarItem::AskPeriod},
        R{.Name = "Close",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Sulge"),
          .SenderHandler = all,
          .Tag = TDoorCode::Close},
        R{.Name = "Lock",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Lukusta"),
          .BeginGroup = true,
          .SenderHandler = all,
          .Tag = TDoorCode::Lock},
        R{.Name = "Unlock",
          .Caption = QT_TRANSLATE_NOOP("TDoorCommands", "Lukust lahti"),
          .SenderHandler = all,
          .Tag = TDoorCode::Unlock},
    };
    // This table comes first because it holds "bsiAllDoors" and "bsiExteriorDoors", the submenus
    // the next two builds hang their items under.
    m_items.Build(std::span<const R>(rows), this, this);
    m_items.Build(std::span<const R>(doorsSubmenu), this, this, {}, QStringLiteral("bbAllDoors"),
                  QStringLiteral("bsiAllDoors"));
    m_items.Build(std::span<const R>(doorsSubmenu), this, this, {}, QStringLiteral("bbExteriorDoors"),
                  QStringLiteral("bsiExteriorDoors"));
    m_doorCommands = m_items.InGroup(QStringLiteral("grMapControl"));
    // Each group collects the items whose Group text equals its own name, so a renamed group must
    // be renamed in the table as well. PrepareDoorCommands relies on this to hide the map commands
    // together.
    for (TBarItemGroup* group : {&m_grMapControl, &m_grMainMenu})
        for (TBarItem* item : m_items.InGroup(group->Name()))
            group->Add(item);

    // Comes last, since it hands over items that the builds above must have created.
    MergeIntoHost();
}

TDoorCommands::~TDoorCommands() = default;

// Names are the only link between the table and the handlers. PrepareDoorCommands uses the result
// without a check, so a row renamed in the table must be renamed there too.
TBarItem* TDoorCommands::Item(const QString& name) const {
    return m_items.Item(name);
}

// Gives null whenever a door command has no target: no id stored, no plug-in, an id that finds no
// node, or a node that is not a door. The visibility conditions and the click handlers both rest
// on this.
TClientNode* TDoorCommands::DoorNode() const {
    // Looked up again: the node may have gone since the menu opened.
    if (m_doorNodeId == 0 || !SoyalAccess()) return nullptr;
    TClientNode* node = FindNode(m_doorNodeId);
    return node && node->IsDoorNode() ? node : nullptr;
}

// The order matters: DoorNode() reads m_doorNodeId, the timezone button's condition reads
// m_fromMap and the caption row's condition reads m_caption, so all three are set before
// UpdateVisible.
void TDoorCommands::PrepareDoorCommands(TCustomSysObject* object, bool fromMap, const QString& caption) {
    TSoyalAccess* plugin = SoyalAccess();
    auto* node = dynamic_cast<TClientNode*>(object);
    m_doorNodeId = node ? node->Id() : 0;
    m_fromMap = fromMap;
    const auto* panel = plugin ? qobject_cast<const TVeskoraFlexPanel*>(plugin->MapPanel()) : nullptr;
    // Without an object the commands are hidden wherever the menu opened. From the map they also
    // need a flex panel that is not in design mode; from the network tree the panel does not
    // matter.
    const bool hidden = !object || (fromMap && (!panel || panel->DesignMode()));
    m_caption = fromMap && !hidden && DoorNode() ? caption : QString();
    Item(QStringLiteral("bbDoorCaption"))->SetCaption(m_caption);
    m_items.UpdateVisible();
    // While offline the items keep the enabled state they last had.
    if (plugin && plugin->Online()) m_items.UpdateEnabled(plugin->BarAccess());
    // Must follow UpdateVisible, which judges items by their own conditions and could show them
    // again, for example over a door while the map is in design mode.
    if (hidden) m_grMapControl.SetVisible(false);
    // For an object that is not a node the states below can stay stale, because each door item's
    // condition already fails on a null DoorNode().
    if (!node) return;

    const quint16 flags = node->Flags();
    Item(QStringLiteral("bbDoorLock"))->SetDown((flags & NodeFlags::Locked) != 0);
    // The text names what the click will do, not the present state: an armed door offers
    // disarming, matching case 4 of bbDoorLockClick.
    Item(QStringLiteral("bbDoorArming"))
        ->SetCaption((flags & NodeFlags::Armed) ? tr("Uks valvest maha") : tr("Uks valvesse"));
    const TNodeSchedule& schedule = node->Schedule();
    // The zeros give defined values if a conversion throws. When only To fails, From keeps its
    // converted time and To stays 0.
    TDateTime from = 0;
    TDateTime to = 0;
    try {
        from = DateTimeUtil::FromTimeStamp(schedule.From);
        to = DateTimeUtil::FromTimeStamp(schedule.To);
    } catch (const Exception&) {
        // A stamp out of range is no closing of today.
    }
    // All three conditions must hold: an active schedule with KindBit set leaves the button up
    // whatever its times are.
    Item(QStringLiteral("bbDoorScheduleCloseToday"))
        ->SetDown(schedule.Active && !schedule.KindBit && SoyalEditors().ClosesForToday(from, to));
}

// The item only decides whether the command is allowed; the door comes from the stored id. Null
// makes the callers return without sending anything.
TClientNode* TDoorCommands::FindCommandDoor(TBarItem* item) const {
    if (!item || !IsDoorCommand(item)) return nullptr;
    return DoorNode();
}

// "bbDoorOpen" is found in the group list, "bbDoorOpen15s" only among the items of
// "bsiOpenPeriod", and "bbAllDoorsOpen" in neither.
bool TDoorCommands::IsDoorCommand(const TBarItem* item) const {
    if (m_doorCommands.contains(item)) return true;
    auto* submenu = qobject_cast<TBarSubItem*>(Item(QStringLiteral("bsiOpenPeriod")));
    // The cast only lets the pointer be compared with the list's non-const entries; the item is
    // not changed.
    return submenu && submenu->Items().contains(const_cast<TBarItem*>(item));
}

// Translates the button's tag into a door code, using the node's flags for the two toggles. For
// example, "bbDoorOpen15s" has tag 3 and sends code 0 with period 15, while "bbDoorLock" has tag 2
// and sends 2 (Unlock) on a locked door, else 3 (Lock).
void TDoorCommands::bbDoorLockClick(TBarItem* sender) {
    TClientNode* node = FindCommandDoor(sender);
    if (!node) return;
    const quint16 flags = node->Flags();
    quint8 code = 0;
    int period = 0;
    switch (sender->Tag()) {
    case 0:
        code = TDoorCode::Open;
        break;
    case 1:
        code = TDoorCode::Close;
        break;
    case 2:
        // The flag is read at the click, so the command follows the node's present state even if
        // the button was drawn for an earlier one.
        code = (flags & NodeFlags::Locked) ? TDoorCode::Unlock : TDoorCode::Lock;
        break;
    case 3:
        code = TDoorCode::Open;
        // A cancelled question ends the click with nothing sent.
        if (!OpenPeriodOf(sender, QStringLiteral("\"%1\"").arg(node->Name()), period)) return;
        break;
    case 4:
        code = (flags & NodeFlags::Armed) ? TDoorCode::Disarm : TDoorCode::Arm;
        break;
    case 5:
        code = TDoorCode::DismissAlarm;
        break;
    default:
        throw EBugCheckError(QStringLiteral("Invalid sender!"));
    }
    // The period stays 0 for everything but a timed opening.
    SoyalAccess()->SetDoorState(node->Id(), code, period);
}

// Fills the period in seconds, from the item or from the user, and returns false only on cancel.
// AskPeriod has to be negative: a positive value would be taken as seconds, and SendAllDoors reads
// 0 as no period.
bool TDoorCommands::OpenPeriodOf(const TBarItem* sender, const QString& subject, int& period) {
    if (sender->OpenPeriod() > 0) {
        period = sender->OpenPeriod();
    } else if (sender->OpenPeriod() == TBarItem::AskPeriod) {
        // The question works on a copy, so cancelling changes neither the remembered period nor
        // the caller's. After 40 is accepted for one door, the next question gets 40 as well, also
        // when it is for all doors.
        int chosen = m_openPeriod;
        if (!SoyalEditors().AskOpenPeriod(subject, chosen)) return false;
        m_openPeriod = chosen;
        period = chosen;
    } else {
        throw EBugCheckError(QStringLiteral("Invalid sender!"));
    }
    return true;
}

// A null sender or an unknown name falls to the all-doors branch, where the prefix check throws.
void TDoorCommands::bbDoorsSubmenuClick(TBarItem* sender) {
    const QString name = sender ? sender->objectName() : QString();
    if (name.startsWith(QLatin1String("bbExteriorDoors")))
        bbExtArmClick(sender);
    else
        bbAllDoorsOpenClick(sender);
}

// Sends the tag as the code: "bbExteriorDoorsOpen1min" gives code 0, period 60 and exterior doors
// only, while "bbAllDoorsLock" gives code 3 and period 0.
void TDoorCommands::SendAllDoors(TBarItem* sender, const QString& prefix, bool exteriorOnly) {
    const QString name = sender ? sender->objectName() : QString();
    // Also catches a null sender, whose empty name has no prefix, before the sender is
    // dereferenced below.
    if (!name.startsWith(prefix)) throw EBugCheckError(QStringLiteral("Invalid sender!"));
    const auto code = quint8(sender->Tag());
    int period = 0;
    // Items without a period skip OpenPeriodOf, which throws on 0.
    if (sender->OpenPeriod() != 0 && !OpenPeriodOf(sender, tr("kõik uksed"), period)) return;
    SoyalAccess()->SetAllDoorsState(code, period, exteriorOnly);
}

// Serves the whole all-doors submenu, not only its opening items.
void TDoorCommands::bbAllDoorsOpenClick(TBarItem* sender) {
    SendAllDoors(sender, QStringLiteral("bbAllDoors"), false);
}

// Serves the whole exterior-doors submenu, not only arming.
void TDoorCommands::bbExtArmClick(TBarItem* sender) {
    SendAllDoors(sender, QStringLiteral("bbExteriorDoors"), true);
}

// Gets no sender, so it looks up its own item by name to pass the same check as the other door
// commands.
void TDoorCommands::bbDoorScheduleClick() {
    TClientNode* node = FindCommandDoor(Item(QStringLiteral("bbDoorSchedule")));
    if (!node) return;
    SoyalEditors().ShowDoorSchedule(node);
}

void TDoorCommands::bbDoorScheduleCloseTodayClick() {
    TBarItem* item = Item(QStringLiteral("bbDoorScheduleCloseToday"));
    // Refuses a null item as well, so item->Down() below is reached only with an item.
    TClientNode* node = FindCommandDoor(item);
    if (!node) return;
    // The click has toggled the button already: pressed now means close.
    SoyalEditors().CloseDoorForToday(node, item->Down());
}

void TDoorCommands::bbDoorTimezoneClick() {
    TClientNode* node = FindCommandDoor(Item(QStringLiteral("bbDoorTimezone")));
    // A door node whose properties are of another kind opens no editor.
    if (node && dynamic_cast<TDoorProperties*>(node->Properties())) SoyalEditors().EditDoorTimezone(node);
}

// Applies access rights given by the caller; PrepareDoorCommands does the same with the plug-in's
// own while online.
void TDoorCommands::UpdateEnabled(const TBarAccess& access) {
    m_items.UpdateEnabled(access);
}

// Without a plug-in the items exist but are on no host menu. A bar the host does not give as a
// widget is skipped, and the other one is still filled.
void TDoorCommands::MergeIntoHost() {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    for (const char* name : {ObjectMenu, MapPopup}) {
        auto* target = qobject_cast<QWidget*>(plugin->Client_GetObject(QString::fromLatin1(name)));
        if (!target) continue;
        for (TBarItem* item : m_items.OnBar(QString::fromLatin1(name)))
            AddBarItem(target, item, item->BeginGroup());
    }
}
