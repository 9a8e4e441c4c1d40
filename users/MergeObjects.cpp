#include "users/MergeObjects.h"

#include "Exceptions.h"
#include "HostObjects.h"
#include "SysObjectList.h"
#include "WireNames.h"
#include "plugin/ClientObjects.h"
#include "plugin/SoyalAccessPlugin.h"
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

} // namespace

TMergeObjects::TMergeObjects(QWidget* parent) : TFormBase(parent) {
    setObjectName(QStringLiteral("MergeObjects"));
    setWindowTitle(QStringLiteral("UI container"));

    m_cardsPage = new TCardsPage(this);
    m_cardSearch = new TCardSearch(this);

    using M = TMergeObjects;
    using R = TBarItemRow<M>;
    using K = TBarItemKind;
    static constexpr auto atDoor = [](const M& m) { return m.m_doorNode != nullptr; };
    // Items without a handler wait for the card import, the card search, the map and the door
    // commands to bring theirs.
    static constexpr R rows[] = {
        R{.Name = "bbUsersImport",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Kaartide lisamine"),
          .BeginGroup = true,
          .Command = WireNames::Command::ImportCards.data(),
          .Right = {TAccessInfo::Kind::TableWrite, TSoyalAccessPlugin::ComponentIdentifier,
                    "MultiCreateCards"},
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
        // The door commands of the map popup and of the network tree's menu.
        R{.Name = "bbDoorOpen",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Ava uks"),
          .BeginGroup = true,
          .Visible = atDoor,
          .Bar = MapPopup,
          .Group = "grMapControl"},
        R{.Name = "bsiOpenPeriod",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Ava uks ..."),
          .Visible = atDoor,
          .Kind = K::Submenu,
          .Bar = MapPopup,
          .Group = "grMapControl"},
        R{.Name = "bbDoorOpen5s",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "5 sekundit"),
          .Parent = "bsiOpenPeriod"},
        R{.Name = "bbDoorOpen15s",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "15 sekundit"),
          .Parent = "bsiOpenPeriod"},
        R{.Name = "bbDoorOpen1min",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "1 minut"),
          .Parent = "bsiOpenPeriod"},
        R{.Name = "bbDoorOpenOther",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Muu periood..."),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Muu perioodi määramine"),
          .Parent = "bsiOpenPeriod"},
        R{.Name = "bbDoorClose",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Sulge uks"),
          .Visible = atDoor,
          .Bar = MapPopup,
          .Group = "grMapControl"},
        R{.Name = "bbDoorLock",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Lukustatud"),
          .Visible = atDoor,
          .Kind = K::Check,
          .Bar = MapPopup,
          .Group = "grMapControl"},
        R{.Name = "bbDoorArming",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Uks valvesse"),
          .Visible = atDoor,
          .Bar = MapPopup,
          .Group = "grMapControl"},
        R{.Name = "bbDoorDismissAlarm",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Tühista häire"),
          .Visible = atDoor,
          .Bar = MapPopup,
          .Group = "grMapControl"},
        R{.Name = "bbDoorSchedule",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Graafik..."),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Ukse graafiku muutmine"),
          .BeginGroup = true,
          .Visible = atDoor,
          .Bar = MapPopup,
          .Group = "grMapControl"},
        R{.Name = "bbDoorScheduleCloseToday",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Sulge tänaseks"),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Avatud ajatsooni tühistamine keskööni"),
          .Visible = atDoor,
          .Kind = K::Check,
          .Bar = MapPopup,
          .Group = "grMapControl"},
        R{.Name = "bbDoorTimezone",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Ajatsoon..."),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Ukse avatud ajatsooni muutmine"),
          .Visible = atDoor,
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
    // The same commands for all doors and for the exterior doors, each in its submenu.
    static constexpr R doorsSubmenu[] = {
        R{.Name = "Arm", .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Valvesse")},
        R{.Name = "Disarm", .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Valvest maha")},
        R{.Name = "Open", .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Ava"), .BeginGroup = true},
        R{.Name = "OpenPeriod", .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Ava ..."), .Kind = K::Submenu},
        R{.Name = "Open5s",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "5 sekundit"),
          .Parent = "OpenPeriod"},
        R{.Name = "Open15s",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "15 sekundit"),
          .Parent = "OpenPeriod"},
        R{.Name = "Open1min",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "1 minut"),
          .Parent = "OpenPeriod"},
        R{.Name = "OpenOther",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Muu periood..."),
          .Hint = QT_TRANSLATE_NOOP("TMergeObjects", "Muu perioodi määramine"),
          .Parent = "OpenPeriod"},
        R{.Name = "Close", .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Sulge")},
        R{.Name = "Lock", .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Lukusta"), .BeginGroup = true},
        R{.Name = "Unlock", .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Lukust lahti")},
    };
    // The quick-set menus of the timezone frames: a time's tag is its hhmm, "Kopeeri" 1 and
    // "Nulli" 0; the to-menu's names carry "bbTzTo", which is how a frame tells the columns apart.
    static constexpr R timezoneRows[] = {
        R{.Name = "bpmTimezoneFrom", .Kind = K::Submenu},
        R{.Name = "bbTzFrom0700",
          .Caption = "07:00",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom"},
        R{.Name = "bbTzFrom0730",
          .Caption = "07:30",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom"},
        R{.Name = "bbTzFrom0800",
          .Caption = "08:00",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom"},
        R{.Name = "bbTzFrom0830",
          .Caption = "08:30",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom"},
        R{.Name = "bbTzFrom0900",
          .Caption = "09:00",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom"},
        R{.Name = "bbTzFromCopy",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Kopeeri"),
          .BeginGroup = true,
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom"},
        R{.Name = "bbTzFromZero",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Nulli"),
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneFrom"},
        R{.Name = "bpmTimezoneTo", .Kind = K::Submenu},
        R{.Name = "bbTzTo1630",
          .Caption = "16:30",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo"},
        R{.Name = "bbTzTo1700",
          .Caption = "17:00",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo"},
        R{.Name = "bbTzTo1730",
          .Caption = "17:30",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo"},
        R{.Name = "bbTzTo2200",
          .Caption = "22:00",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo"},
        R{.Name = "bbTzTo2359",
          .Caption = "23:59",
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo"},
        R{.Name = "bbTzToCopy",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Kopeeri"),
          .BeginGroup = true,
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo"},
        R{.Name = "bbTzToZero",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Nulli"),
          .Handler = &M::bbTimezoneClick,
          .Parent = "bpmTimezoneTo"},
    };
    m_items.Build(std::span<const R>(rows), this, this);
    m_items.Build(std::span<const R>(timezoneRows), this, this);
    for (TBarItem* button : TimezoneButtons()) {
        const QString name = button->objectName();
        if (name.endsWith(QLatin1String("Copy")))
            button->SetTag(1);
        else if (name.endsWith(QLatin1String("Zero")))
            button->SetTag(0);
        else
            button->SetTag(name.right(4).toInt());
    }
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
    TSoyalAccessPlugin* plugin = SoyalPlugin();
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
    if (TSoyalAccessPlugin* plugin = SoyalPlugin()) plugin->ApplyDoorsVisible();
}

void TMergeObjects::actToolDrawDoorExecute() {
    if (TSoyalAccessPlugin* plugin = SoyalPlugin()) plugin->StartDrawingDoor();
}

void TMergeObjects::bbLoadDoorIconsClick() {
    if (TSoyalAccessPlugin* plugin = SoyalPlugin()) plugin->ChooseDefaultDoorIcons();
}

void TMergeObjects::PrepareDoorCommands(TCustomSysObject* node) {
    m_doorNode = node;
    m_items.UpdateVisible();
}

void TMergeObjects::UpdateEnabled(const TBarAccess& access) {
    m_items.UpdateEnabled(access);
}

void TMergeObjects::MergeIntoHost() {
    TSoyalAccessPlugin* plugin = SoyalPlugin();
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
    auto* users = qobject_cast<THostDataset*>(SoyalPlugin()->HostObject(QStringLiteral("Data.cdUsers")));
    return users && users->Table.Active() && users->Table.RecordCount() > 0;
}
} // namespace

void TMergeObjects::bbUploadUserClick() {
    if (m_savedUploadUser) m_savedUploadUser(Item(QStringLiteral("bbUploadUser")));
    TSoyalAccessPlugin* plugin = SoyalPlugin();
    if (!UsersDatasetHasRecords() || !plugin->CommandAvailable(WireNames::Command::UploadUser)) return;
    try {
        plugin->UploadSelectedUser();
    } catch (const EVeskoraReplyError& e) {
        plugin->Client()->ShowError(e.Message());
    }
}

void TMergeObjects::bbUploadUsersAllClick() {
    TSoyalAccessPlugin* plugin = SoyalPlugin();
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
