#include "users/MergeObjects.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/NodeProperties.h"
#include "plugin/ClientObjects.h"
#include "plugin/Editors.h"
#include "plugin/SoyalAccess.h"
#include "ui/HostObjects.h"
#include "ui/map/VeskoraFlexPanel.h"
#include "users/CardSearch.h"
#include "users/CardsPage.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr const char* UsersBar = "Toolbars.UsersPluginItems";
constexpr const char* DrawingBar = "Toolbars.Drawing";
constexpr const char* ObjectMenu = "Menus.Main.Object";
constexpr const char* MapPopup = "Menus.Popup.MapControl";
constexpr const char* DrawingTools = "Toolbars.DrawingTools";
constexpr const char* PanelActions = "Toolbars.PanelActions";
// The host's action list, where its own windows find the drawing action.
constexpr const char* HostActions = "Actions";

// The door state codes of "SetDoorState" and "SetAllDoorsState".
namespace TDoorCode {
constexpr quint8 Open = 0;
constexpr quint8 Close = 1;
constexpr quint8 Unlock = 2;
constexpr quint8 Lock = 3;
constexpr quint8 Arm = 4;
constexpr quint8 Disarm = 5;
constexpr quint8 DismissAlarm = 6;
} // namespace TDoorCode

} // namespace

TMergeObjects::TMergeObjects(QWidget* parent) : TFormBase(parent) {
    setObjectName(QStringLiteral("MergeObjects"));
    setWindowTitle(QStringLiteral("UI container"));

    m_cardsPage = new TCardsPage(this);
    m_cardSearch = new TCardSearch(this);

    using M = TMergeObjects;
    using R = TBarItemRow<M>;
    using K = TBarItemKind;
    static constexpr auto atDoor = [](const M& m) { return m.DoorNode() != nullptr; };
    static constexpr auto inAlarm = [](const M& m) {
        const TClientNode* node = m.DoorNode();
        return node && (node->Flags() & NodeFlags::Alarm) != 0;
    };
    static constexpr auto withSchedules = [](const M& m) {
        return m.DoorNode() != nullptr && SoyalAccess() && SoyalAccess()->SchedulesEnabled();
    };
    // Items without a handler wait for the card import, the card search, the map and the door
    // commands to bring theirs.
    static constexpr R rows[] = {
        R{.Name = "bbUsersImport",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Kaartide lisamine"),
          .BeginGroup = true,
          .Command = WireNames::Command::ImportCards.data(),
          .Right = {TAccessInfo::Kind::TableWrite, TSoyalAccess::ComponentIdentifier, "MultiCreateCards"},
          .Bar = UsersBar,
          .Group = "grUsersToolbar"},
        // Shared with the other plug-ins, whose handlers run too: the command is checked on click.
        R{.Name = "bbUploadUser",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Lae"),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Lae valitud kasutaja kaardid"),
          .BeginGroup = true,
          .Handler = &M::bbUploadUserClick,
          .Bar = UsersBar,
          .Shared = true},
        R{.Name = "bbUploadUsersAll",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Lae kõik"),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Lae kõikide kasutajate kaardid"),
          .Handler = &M::bbUploadUsersAllClick,
          .Bar = UsersBar,
          .Shared = true},
        R{.Name = "bbDoorsVisible",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Näita/peida uksed"),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Lülita uste nähtavust kaardil"),
          .Handler = &M::bbDoorsVisibleClick,
          .Kind = K::Check,
          .Bar = DrawingBar,
          .Group = "grMainToolbar"},
        R{.Name = "bsiAllDoors",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Kõik uksed"),
          .BeginGroup = true,
          .Command = WireNames::Command::SetAllDoorsState.data(),
          .Kind = K::Submenu,
          .Bar = ObjectMenu,
          .Group = "grMainMenu"},
        R{.Name = "bsiExteriorDoors",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Välisuksed"),
          .Command = WireNames::Command::SetAllDoorsState.data(),
          .Kind = K::Submenu,
          .Bar = ObjectMenu,
          .Group = "grMainMenu"},
        // The door commands of the map popup and of the network tree's menu, on door nodes only.
        // The single-door buttons share one handler; each one's tag says what it sends.
        R{.Name = "bbDoorOpen",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Ava uks"),
          .BeginGroup = true,
          .Visible = atDoor,
          .Bar = MapPopup,
          .Group = "grMapControl",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 0},
        R{.Name = "bsiOpenPeriod",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Ava uks ..."),
          .Visible = atDoor,
          .Kind = K::Submenu,
          .Bar = MapPopup,
          .Group = "grMapControl"},
        R{.Name = "bbDoorOpen5s",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "5 sekundit"),
          .Parent = "bsiOpenPeriod",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 3,
          .OpenPeriod = 5},
        R{.Name = "bbDoorOpen15s",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "15 sekundit"),
          .Parent = "bsiOpenPeriod",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 3,
          .OpenPeriod = 15},
        R{.Name = "bbDoorOpen1min",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "1 minut"),
          .Parent = "bsiOpenPeriod",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 3,
          .OpenPeriod = 60},
        R{.Name = "bbDoorOpenOther",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Muu periood..."),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Muu perioodi määramine"),
          .Parent = "bsiOpenPeriod",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 3,
          .OpenPeriod = TBarItem::AskPeriod},
        R{.Name = "bbDoorClose",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Sulge uks"),
          .Visible = atDoor,
          .Bar = MapPopup,
          .Group = "grMapControl",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 1},
        R{.Name = "bbDoorLock",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Lukustatud"),
          .Visible = atDoor,
          .Kind = K::Check,
          .Bar = MapPopup,
          .Group = "grMapControl",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 2},
        R{.Name = "bbDoorArming",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Uks valvesse"),
          .Visible = atDoor,
          .Bar = MapPopup,
          .Group = "grMapControl",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 4},
        R{.Name = "bbDoorDismissAlarm",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Tühista häire"),
          .Visible = inAlarm,
          .Bar = MapPopup,
          .Group = "grMapControl",
          .SenderHandler = &M::bbDoorLockClick,
          .Tag = 5},
        R{.Name = "bbDoorSchedule",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Graafik..."),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Ukse graafiku muutmine"),
          .BeginGroup = true,
          .Handler = &M::bbDoorScheduleClick,
          .Visible = withSchedules,
          .Right = {TAccessInfo::Kind::TableWrite, TSoyalAccess::ComponentIdentifier, "Schedule"},
          .Bar = MapPopup,
          .Group = "grMapControl"},
        R{.Name = "bbDoorScheduleCloseToday",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Sulge tänaseks"),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Avatud ajatsooni tühistamine keskööni"),
          .Handler = &M::bbDoorScheduleCloseTodayClick,
          .Visible = withSchedules,
          .Right = {TAccessInfo::Kind::TableWrite, TSoyalAccess::ComponentIdentifier, "Schedule"},
          .Kind = K::Check,
          .Bar = MapPopup,
          .Group = "grMapControl"},
        // The network tree has its own "Ajatsoon..." for its nodes; this one is the map's.
        R{.Name = "bbDoorTimezone",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Ajatsoon..."),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Ukse avatud ajatsooni muutmine"),
          .Handler = &M::bbDoorTimezoneClick,
          .Visible = [](const M& m) { return m.m_fromMap && m.DoorNode() != nullptr; },
          .Command = WireNames::Command::SetDoorTimezone.data(),
          .Bar = MapPopup,
          .Group = "grMapControl"},
        R{.Name = "actToolDrawDoor",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Joonista uks"),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Uks (Soyal)"),
          .Handler = &M::actToolDrawDoorExecute,
          .Bar = HostActions},
        R{.Name = "bbToolNewDoor",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Joonista uks"),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Uks (Soyal)"),
          .Handler = &M::actToolDrawDoorExecute,
          .Bar = DrawingTools},
        R{.Name = "bbLoadDoorIcons",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Uste ikoonid"),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Lae uste ikoonid"),
          .BeginGroup = true,
          .Handler = &M::bbLoadDoorIconsClick,
          .Bar = PanelActions},
    };
    // The same commands for all doors and for the exterior doors, each in its submenu; the item's
    // prefix tells the two apart.
    static constexpr auto all = &M::bbDoorsSubmenuClick;
    static constexpr R doorsSubmenu[] = {
        R{.Name = "Arm",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Valvesse"),
          .SenderHandler = all,
          .Tag = TDoorCode::Arm},
        R{.Name = "Disarm",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Valvest maha"),
          .SenderHandler = all,
          .Tag = TDoorCode::Disarm},
        R{.Name = "Open",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Ava"),
          .BeginGroup = true,
          .SenderHandler = all,
          .Tag = TDoorCode::Open},
        R{.Name = "OpenPeriod", .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Ava ..."), .Kind = K::Submenu},
        R{.Name = "Open5s",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "5 sekundit"),
          .Parent = "OpenPeriod",
          .SenderHandler = all,
          .Tag = TDoorCode::Open,
          .OpenPeriod = 5},
        R{.Name = "Open15s",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "15 sekundit"),
          .Parent = "OpenPeriod",
          .SenderHandler = all,
          .Tag = TDoorCode::Open,
          .OpenPeriod = 15},
        R{.Name = "Open1min",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "1 minut"),
          .Parent = "OpenPeriod",
          .SenderHandler = all,
          .Tag = TDoorCode::Open,
          .OpenPeriod = 60},
        R{.Name = "OpenOther",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Muu periood..."),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Muu perioodi määramine"),
          .Parent = "OpenPeriod",
          .SenderHandler = all,
          .Tag = TDoorCode::Open,
          .OpenPeriod = TBarItem::AskPeriod},
        R{.Name = "Close",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Sulge"),
          .SenderHandler = all,
          .Tag = TDoorCode::Close},
        R{.Name = "Lock",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Lukusta"),
          .BeginGroup = true,
          .SenderHandler = all,
          .Tag = TDoorCode::Lock},
        R{.Name = "Unlock",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Lukust lahti"),
          .SenderHandler = all,
          .Tag = TDoorCode::Unlock},
    };
    // The quick-set menus of the timezone frames: a time's tag is its hhmm, "Kopeeri" 1 and
    // "Nulli" 0; the to-menu's names carry "bbTzTo", which is how a frame tells the columns apart.
    static constexpr R timezoneRows[] = {
        R{.Name = "bpmTimezoneFrom", .Kind = K::Submenu},
        R{.Name = "bbTzFrom0700",
          .Caption = "07:00",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom",
          .Tag = 700},
        R{.Name = "bbTzFrom0730",
          .Caption = "07:30",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom",
          .Tag = 730},
        R{.Name = "bbTzFrom0800",
          .Caption = "08:00",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom",
          .Tag = 800},
        R{.Name = "bbTzFrom0830",
          .Caption = "08:30",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom",
          .Tag = 830},
        R{.Name = "bbTzFrom0900",
          .Caption = "09:00",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom",
          .Tag = 900},
        R{.Name = "bbTzFromCopy",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Kopeeri"),
          .BeginGroup = true,
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom",
          .Tag = 1},
        R{.Name = "bbTzFromZero",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Nulli"),
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom",
          .Tag = 0},
        R{.Name = "bpmTimezoneTo", .Kind = K::Submenu},
        R{.Name = "bbTzTo1630",
          .Caption = "16:30",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo",
          .Tag = 1630},
        R{.Name = "bbTzTo1700",
          .Caption = "17:00",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo",
          .Tag = 1700},
        R{.Name = "bbTzTo1730",
          .Caption = "17:30",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo",
          .Tag = 1730},
        R{.Name = "bbTzTo2200",
          .Caption = "22:00",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo",
          .Tag = 2200},
        R{.Name = "bbTzTo2359",
          .Caption = "23:59",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo",
          .Tag = 2359},
        R{.Name = "bbTzToCopy",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Kopeeri"),
          .BeginGroup = true,
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo",
          .Tag = 1},
        R{.Name = "bbTzToZero",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Nulli"),
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo",
          .Tag = 0},
    };
    m_items.Build(std::span<const R>(rows), this, this);
    m_items.Build(std::span<const R>(timezoneRows), this, this);
    m_items.Build(std::span<const R>(doorsSubmenu), this, this, {}, QStringLiteral("bbAllDoors"),
                  QStringLiteral("bsiAllDoors"));
    m_items.Build(std::span<const R>(doorsSubmenu), this, this, {}, QStringLiteral("bbExteriorDoors"),
                  QStringLiteral("bsiExteriorDoors"));
    m_items.Item(QStringLiteral("bbDoorsVisible"))->SetDown(true);
    m_doorCommands = m_items.InGroup(QStringLiteral("grMapControl"));
    for (TBarItemGroup* group : {&m_grMapControl, &m_grMainToolbar, &m_grMainMenu, &m_grUsersToolbar})
        for (TBarItem* item : m_items.InGroup(group->Name()))
            group->Add(item);

    MergeIntoHost();
}

TMergeObjects::~TMergeObjects() = default;

QWidget* TMergeObjects::CardsPage() const {
    return m_cardsPage;
}

TDoorCombo::TDoorCombo(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("erDoor"));
}

TDoorCombo::~TDoorCombo() = default;

void TDoorCombo::Refill() {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    TSysObjectList& objects = plugin->SysObjects();
    const TSysObjectListLock lock(objects);
    const QSignalBlocker quiet(this);
    const QVariant chosen = currentData();
    setUpdatesEnabled(false);
    clear();
    objects.ForEach<TClientNode>([this](TClientNode* node) {
        if (node->IsDoorNode()) addItem(node->Name(), node->Id());
    });
    setCurrentIndex(chosen.isValid() ? findData(chosen) : -1);
    setUpdatesEnabled(true);
}

void TDoorCombo::showPopup() {
    Refill();
    QComboBox::showPopup();
}

TDoorCombo* TMergeObjects::NewDoorCombo(QWidget* parent) const {
    auto* combo = new TDoorCombo(parent);
    combo->Refill();
    return combo;
}

TBarItem* TMergeObjects::Item(const QString& name) const {
    return m_items.Item(name);
}

QAction* TMergeObjects::DrawDoorAction() const {
    return m_items.Find(QStringLiteral("actToolDrawDoor"));
}

QMenu* TMergeObjects::TimezoneMenu(bool to) const {
    auto* menu = qobject_cast<TBarSubItem*>(
        Item(to ? QStringLiteral("bpmTimezoneTo") : QStringLiteral("bpmTimezoneFrom")));
    return menu ? menu->Menu() : nullptr;
}

QList<TBarItem*> TMergeObjects::TimezoneButtons() const {
    QList<TBarItem*> buttons;
    for (TBarItem* item : m_items.Items())
        if (item->objectName().startsWith(QLatin1String("bbTz"))) buttons.append(item);
    return buttons;
}

void TMergeObjects::TakeTimezoneButtons(QObject* target, const std::function<void(TBarItem*)>& apply) {
    const QPointer<QObject> alive(target);
    for (TBarItem* button : TimezoneButtons())
        button->OnClick = [alive, apply](TBarItem* clicked) {
            if (alive) apply(clicked);
        };
}

// Until a frame takes the buttons over, their menus open nowhere; a click here is a fault.
void TMergeObjects::bbTimezoneClick() {
    throw EBugCheckError(QStringLiteral("Timezone quick-set button without a frame"));
}

// The map's door items act through the plug-in, which owns the doors.
void TMergeObjects::bbDoorsVisibleClick() {
    if (TSoyalAccess* plugin = SoyalAccess()) plugin->ApplyDoorsVisible();
}

void TMergeObjects::actToolDrawDoorExecute() {
    if (TSoyalAccess* plugin = SoyalAccess()) plugin->StartDrawingDoor();
}

void TMergeObjects::bbLoadDoorIconsClick() {
    if (TSoyalAccess* plugin = SoyalAccess()) plugin->ChooseDefaultDoorIcons();
}

TClientNode* TMergeObjects::DoorNode() const {
    // Looked up again: the node may have gone since the menu opened.
    if (m_doorNodeId == 0 || !SoyalAccess()) return nullptr;
    TClientNode* node = FindNode(m_doorNodeId);
    return node && node->IsDoorNode() ? node : nullptr;
}

void TMergeObjects::PrepareDoorCommands(TCustomSysObject* object, bool fromMap) {
    TSoyalAccess* plugin = SoyalAccess();
    auto* node = dynamic_cast<TClientNode*>(object);
    m_doorNodeId = node ? node->Id() : 0;
    m_fromMap = fromMap;
    const auto* panel = plugin ? qobject_cast<const TVeskoraFlexPanel*>(plugin->MapPanel()) : nullptr;
    const bool hidden = !object || (fromMap && (!panel || panel->DesignMode()));
    m_items.UpdateVisible();
    if (plugin && plugin->Online()) m_items.UpdateEnabled(plugin->BarAccess());
    if (hidden) m_grMapControl.SetVisible(false);
    if (!node) return;

    const quint16 flags = node->Flags();
    Item(QStringLiteral("bbDoorLock"))->SetDown((flags & NodeFlags::Locked) != 0);
    Item(QStringLiteral("bbDoorArming"))
        ->SetCaption((flags & NodeFlags::Armed) ? tr("Uks valvest maha") : tr("Uks valvesse"));
    const TNodeSchedule& schedule = node->Schedule();
    TDateTime from = 0;
    TDateTime to = 0;
    try {
        from = DateTimeUtil::FromTimeStamp(schedule.From);
        to = DateTimeUtil::FromTimeStamp(schedule.To);
    } catch (const Exception&) {
        // A stamp out of range is no closing of today.
    }
    Item(QStringLiteral("bbDoorScheduleCloseToday"))
        ->SetDown(schedule.Active && !schedule.KindBit && SoyalEditors().ClosesForToday(from, to));
}

TClientNode* TMergeObjects::FindCommandDoor(TBarItem* item) const {
    if (!item || !IsDoorCommand(item)) return nullptr;
    return DoorNode();
}

bool TMergeObjects::IsDoorCommand(const TBarItem* item) const {
    if (m_doorCommands.contains(item)) return true;
    auto* submenu = qobject_cast<TBarSubItem*>(Item(QStringLiteral("bsiOpenPeriod")));
    return submenu && submenu->Items().contains(const_cast<TBarItem*>(item));
}

void TMergeObjects::bbDoorLockClick(TBarItem* sender) {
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
        code = (flags & NodeFlags::Locked) ? TDoorCode::Unlock : TDoorCode::Lock;
        break;
    case 3:
        code = TDoorCode::Open;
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
    SoyalAccess()->SetDoorState(node->Id(), code, period);
}

bool TMergeObjects::OpenPeriodOf(const TBarItem* sender, const QString& subject, int& period) {
    if (sender->OpenPeriod() > 0) {
        period = sender->OpenPeriod();
    } else if (sender->OpenPeriod() == TBarItem::AskPeriod) {
        int chosen = m_openPeriod;
        if (!SoyalEditors().AskOpenPeriod(subject, chosen)) return false;
        m_openPeriod = chosen;
        period = chosen;
    } else {
        throw EBugCheckError(QStringLiteral("Invalid sender!"));
    }
    return true;
}

void TMergeObjects::bbDoorsSubmenuClick(TBarItem* sender) {
    const QString name = sender ? sender->objectName() : QString();
    if (name.startsWith(QLatin1String("bbExteriorDoors")))
        bbExtArmClick(sender);
    else
        bbAllDoorsOpenClick(sender);
}

void TMergeObjects::SendAllDoors(TBarItem* sender, const QString& prefix, bool exteriorOnly) {
    const QString name = sender ? sender->objectName() : QString();
    if (!name.startsWith(prefix)) throw EBugCheckError(QStringLiteral("Invalid sender!"));
    const auto code = quint8(sender->Tag());
    int period = 0;
    if (sender->OpenPeriod() != 0 && !OpenPeriodOf(sender, tr("kõik uksed"), period)) return;
    SoyalAccess()->SetAllDoorsState(code, period, exteriorOnly);
}

void TMergeObjects::bbAllDoorsOpenClick(TBarItem* sender) {
    SendAllDoors(sender, QStringLiteral("bbAllDoors"), false);
}

void TMergeObjects::bbExtArmClick(TBarItem* sender) {
    SendAllDoors(sender, QStringLiteral("bbExteriorDoors"), true);
}

void TMergeObjects::bbDoorScheduleClick() {
    TClientNode* node = FindCommandDoor(Item(QStringLiteral("bbDoorSchedule")));
    if (!node) return;
    SoyalEditors().ShowDoorSchedule(node);
}

void TMergeObjects::bbDoorScheduleCloseTodayClick() {
    TBarItem* item = Item(QStringLiteral("bbDoorScheduleCloseToday"));
    TClientNode* node = FindCommandDoor(item);
    if (!node) return;
    // The click has toggled the button already: pressed now means close.
    SoyalEditors().CloseDoorForToday(node, item->Down());
}

void TMergeObjects::bbDoorTimezoneClick() {
    TClientNode* node = FindCommandDoor(Item(QStringLiteral("bbDoorTimezone")));
    if (node && dynamic_cast<TDoorProperties*>(node->Properties())) SoyalEditors().EditDoorTimezone(node);
}

void TMergeObjects::UpdateEnabled(const TBarAccess& access) {
    m_items.UpdateEnabled(access);
}

void TMergeObjects::MergeIntoHost() {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    auto bar = [plugin](const char* name) {
        return qobject_cast<QWidget*>(plugin->Client_GetObject(QString::fromLatin1(name)));
    };

    if (auto* pages = qobject_cast<QTabWidget*>(plugin->Client_GetObject(QStringLiteral("User.Pages"))))
        pages->addTab(m_cardsPage, m_cardsPage->windowTitle());
    if (QObject* actions = plugin->Client_GetObject(QString::fromLatin1(HostActions))) {
        for (TBarItem* item : m_items.OnBar(QString::fromLatin1(HostActions))) {
            item->setParent(actions);
            if (auto* w = qobject_cast<QWidget*>(actions)) w->addAction(item);
        }
    }

    for (const char* name : {UsersBar, ObjectMenu, MapPopup, DrawingTools, PanelActions}) {
        QWidget* target = bar(name);
        if (!target) continue;
        for (TBarItem* item : m_items.OnBar(QString::fromLatin1(name))) {
            if (!m_items.IsShared(item)) {
                AddBarItem(target, item, item->BeginGroup());
                continue;
            }
            TClickHandler* saved = nullptr;
            if (item->objectName() == QLatin1String("bbUploadUser")) saved = &m_savedUploadUser;
            if (item->objectName() == QLatin1String("bbUploadUsersAll")) saved = &m_savedUploadUsersAll;
            MergeSharedItem(target, item, item->BeginGroup(), saved);
        }
        if (name == UsersBar) m_cardSearch->Merge(target, true);
    }
    // Another plug-in may have given the drawing bar its doors button already.
    if (QWidget* drawing = bar(DrawingBar);
        drawing && !FindBarItem(drawing, QStringLiteral("bbDoorsVisible")))
        AddBarItem(drawing, Item(QStringLiteral("bbDoorsVisible")), !drawing->actions().isEmpty());
}

namespace {
bool UsersDatasetHasRecords() {
    auto* users = qobject_cast<THostDataset*>(SoyalAccess()->HostObject(QStringLiteral("Data.cdUsers")));
    return users && users->Table.Active() && users->Table.RecordCount() > 0;
}
} // namespace

void TMergeObjects::bbUploadUserClick() {
    if (m_savedUploadUser) m_savedUploadUser(Item(QStringLiteral("bbUploadUser")));
    TSoyalAccess* plugin = SoyalAccess();
    if (!UsersDatasetHasRecords() || !plugin->CommandAvailable(WireNames::Command::UploadUser)) return;
    try {
        plugin->UploadSelectedUser();
    } catch (const EVeskoraReplyError& e) {
        plugin->Client()->ShowError(e.Message());
    }
}

void TMergeObjects::bbUploadUsersAllClick() {
    TSoyalAccess* plugin = SoyalAccess();
    if (!m_savedUploadUsersAll) {
        TTaskDialogParams ask;
        ask.Type = TTaskDialogType::Confirmation;
        ask.Title = tr("Lae kõik kasutajad");
        ask.Text = tr("Kõikide kaartide laadimine võib võtta kaua aega.\r\n"
                      "Laadimise ajal on kasutajate ligipääs häiritud.\r\n"
                      "Kas jätkata laadimist?");
        ask.Buttons = TaskButton::Yes | TaskButton::No;
        if (plugin->Client()->TaskDialog(ask) != TaskResult::Yes) Abort();
    } else {
        m_savedUploadUsersAll(Item(QStringLiteral("bbUploadUsersAll")));
    }
    if (!UsersDatasetHasRecords() || !plugin->CommandAvailable(WireNames::Command::UploadUsers)) return;
    try {
        plugin->UploadAllUsers();
    } catch (const EVeskoraReplyError& e) {
        plugin->Client()->ShowError(e.Message());
    }
}
