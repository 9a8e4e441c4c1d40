#include "users/MergeObjects.h"

#include "Exceptions.h"
#include "HostObjects.h"
#include "plugin/SoyalAccessPlugin.h"
#include "WireNames.h"

#include <QTabWidget>
#include <QVBoxLayout>

TMergeObjects::TMergeObjects(QWidget* parent) : TFormBase(parent) {
    setObjectName(QStringLiteral("MergeObjects"));
    setWindowTitle(QStringLiteral("UI container"));

    m_tsAccess = new QWidget(this);
    m_tsAccess->setObjectName(QStringLiteral("tsAccess"));
    m_tsAccess->setWindowTitle(QStringLiteral("Soyal"));
    new QVBoxLayout(m_tsAccess);

    Add(new TBarItem(QStringLiteral("bbUploadUser"), {}, this), QStringLiteral("Lae"),
        QStringLiteral("Lae valitud kasutaja kaardid"))
        ->OnClick = [this](TBarItem*) { bbUploadUserClick(); };
    Add(new TBarItem(QStringLiteral("bbUploadUsersAll"), {}, this), QStringLiteral("Lae kõik"),
        QStringLiteral("Lae kõikide kasutajate kaardid"))
        ->OnClick = [this](TBarItem*) { bbUploadUsersAllClick(); };
    m_grUsersToolbar.Add(
        Add(new TBarItem(QStringLiteral("bbUsersImport"), {}, this), QStringLiteral("Kaartide lisamine")));
    Add(new TBarItem(QStringLiteral("edCardSearch"), {}, this), QStringLiteral("Kaardi otsing:"),
        QStringLiteral("Kasutaja otsimine kaardi numbri järgi"));

    TBarItem* doorsVisible =
        Add(new TBarItem(QStringLiteral("bbDoorsVisible"), {}, this), QStringLiteral("Näita/peida uksed"),
            QStringLiteral("Lülita uste nähtavust kaardil"));
    doorsVisible->SetDown(true);
    m_grMainToolbar.Add(doorsVisible);

    TBarSubItem* allDoors = AddSub(QStringLiteral("bsiAllDoors"), QStringLiteral("Kõik uksed"));
    FillDoorsSubmenu(allDoors, QStringLiteral("bbAllDoors"));
    TBarSubItem* exteriorDoors = AddSub(QStringLiteral("bsiExteriorDoors"), QStringLiteral("Välisuksed"));
    FillDoorsSubmenu(exteriorDoors, QStringLiteral("bbExteriorDoors"));
    m_grMainMenu.Add(allDoors);
    m_grMainMenu.Add(exteriorDoors);

    // The door commands of the map popup and of the network tree's menu.
    auto door = [this](TBarItem* item, const QString& caption, const QString& hint = QString()) {
        Add(item, caption, hint);
        m_doorCommands.append(item);
        m_grMapControl.Add(item);
        return item;
    };
    door(new TBarItem(QStringLiteral("bbDoorOpen"), {}, this), QStringLiteral("Ava uks"))
        ->SetBeginGroup(true);
    auto* openPeriod = new TBarSubItem(QStringLiteral("bsiOpenPeriod"), {}, this);
    door(openPeriod, QStringLiteral("Ava uks ..."));
    for (const auto& [name, caption] :
         {std::pair{"bbDoorOpen5s", "5 sekundit"}, std::pair{"bbDoorOpen15s", "15 sekundit"},
          std::pair{"bbDoorOpen1min", "1 minut"}})
        openPeriod->AddItem(
            Add(new TBarItem(QString::fromLatin1(name), {}, this), QString::fromUtf8(caption)));
    openPeriod->AddItem(Add(new TBarItem(QStringLiteral("bbDoorOpenOther"), {}, this),
                            QStringLiteral("Muu periood..."), QStringLiteral("Muu perioodi määramine")));
    door(new TBarItem(QStringLiteral("bbDoorClose"), {}, this), QStringLiteral("Sulge uks"));
    door(new TBarItem(QStringLiteral("bbDoorLock"), {}, this), QStringLiteral("Lukustatud"))->SetDown(false);
    door(new TBarItem(QStringLiteral("bbDoorArming"), {}, this), QStringLiteral("Uks valvesse"));
    door(new TBarItem(QStringLiteral("bbDoorDismissAlarm"), {}, this), QStringLiteral("Tühista häire"));
    door(new TBarItem(QStringLiteral("bbDoorSchedule"), {}, this), QStringLiteral("Graafik..."),
         QStringLiteral("Ukse graafiku muutmine"))
        ->SetBeginGroup(true);
    door(new TBarItem(QStringLiteral("bbDoorScheduleCloseToday"), {}, this), QStringLiteral("Sulge tänaseks"),
         QStringLiteral("Avatud ajatsooni tühistamine keskööni"))
        ->SetDown(false);
    door(new TBarItem(QStringLiteral("bbDoorTimezone"), {}, this), QStringLiteral("Ajatsoon..."),
         QStringLiteral("Ukse avatud ajatsooni muutmine"));

    auto* drawDoor = new QAction(QStringLiteral("Joonista uks"), this);
    drawDoor->setObjectName(QStringLiteral("actToolDrawDoor"));
    drawDoor->setToolTip(QStringLiteral("Uks (Soyal)"));
    m_actToolDrawDoor = drawDoor;
    Add(new TBarItem(QStringLiteral("bbToolNewDoor"), {}, this), drawDoor->text(), drawDoor->toolTip());
    Add(new TBarItem(QStringLiteral("bbLoadDoorIcons"), {}, this), QStringLiteral("Uste ikoonid"),
        QStringLiteral("Lae uste ikoonid"));

    MergeIntoHost();
}

TMergeObjects::~TMergeObjects() = default;

TBarItem* TMergeObjects::Item(const QString& name) const {
    return m_items.value(name);
}

TBarItem* TMergeObjects::Add(TBarItem* item, const QString& caption, const QString& hint) {
    item->SetCaption(caption);
    if (!hint.isEmpty()) item->SetHint(hint);
    m_items.insert(item->objectName(), item);
    return item;
}

TBarSubItem* TMergeObjects::AddSub(const QString& name, const QString& caption) {
    auto* sub = new TBarSubItem(name, caption, this);
    Add(sub, caption);
    return sub;
}

void TMergeObjects::FillDoorsSubmenu(TBarSubItem* menu, const QString& prefix) {
    auto item = [&](const QString& suffix, const QString& caption, const QString& hint = QString()) {
        return Add(new TBarItem(prefix + suffix, {}, this), caption, hint);
    };
    menu->AddItem(item(QStringLiteral("Arm"), QStringLiteral("Valvesse")));
    menu->AddItem(item(QStringLiteral("Disarm"), QStringLiteral("Valvest maha")));
    menu->AddItem(item(QStringLiteral("Open"), QStringLiteral("Ava")), true);
    auto* period = new TBarSubItem(prefix + QStringLiteral("OpenPeriod"), {}, this);
    Add(period, QStringLiteral("Ava ..."));
    period->AddItem(item(QStringLiteral("Open5s"), QStringLiteral("5 sekundit")));
    period->AddItem(item(QStringLiteral("Open15s"), QStringLiteral("15 sekundit")));
    period->AddItem(item(QStringLiteral("Open1min"), QStringLiteral("1 minut")));
    period->AddItem(item(QStringLiteral("OpenOther"), QStringLiteral("Muu periood..."),
                         QStringLiteral("Muu perioodi määramine")));
    menu->AddItem(period);
    menu->AddItem(item(QStringLiteral("Close"), QStringLiteral("Sulge")));
    menu->AddItem(item(QStringLiteral("Lock"), QStringLiteral("Lukusta")), true);
    menu->AddItem(item(QStringLiteral("Unlock"), QStringLiteral("Lukust lahti")));
}

void TMergeObjects::MergeIntoHost() {
    TSoyalAccessPlugin* plugin = SoyalPlugin();
    if (!plugin) return;
    auto bar = [plugin](const char* name) {
        return qobject_cast<QWidget*>(plugin->Client_GetObject(QString::fromLatin1(name)));
    };

    if (auto* pages = qobject_cast<QTabWidget*>(plugin->Client_GetObject(QStringLiteral("User.Pages"))))
        pages->addTab(m_tsAccess, m_tsAccess->windowTitle());
    // The host's action list takes the drawing action; its own windows find it there.
    if (QObject* actions = plugin->Client_GetObject(QStringLiteral("Actions"))) {
        m_actToolDrawDoor->setParent(actions);
        if (auto* w = qobject_cast<QWidget*>(actions)) w->addAction(m_actToolDrawDoor);
    }

    if (QWidget* users = bar("Toolbars.UsersPluginItems")) {
        AddBarItem(users, Item(QStringLiteral("bbUsersImport")), true);
        MergeSharedItem(users, Item(QStringLiteral("bbUploadUser")), true, &m_savedUploadUser);
        MergeSharedItem(users, Item(QStringLiteral("bbUploadUsersAll")), false, &m_savedUploadUsersAll);
        MergeSharedItem(users, Item(QStringLiteral("edCardSearch")), true);
    }
    if (QWidget* drawing = bar("Toolbars.Drawing");
        drawing && !FindBarItem(drawing, QStringLiteral("bbDoorsVisible")))
        AddBarItem(drawing, Item(QStringLiteral("bbDoorsVisible")), !drawing->actions().isEmpty());
    if (QWidget* objectMenu = bar("Menus.Main.Object")) {
        AddBarItem(objectMenu, Item(QStringLiteral("bsiAllDoors")), true);
        AddBarItem(objectMenu, Item(QStringLiteral("bsiExteriorDoors")));
    }
    if (QWidget* mapPopup = bar("Menus.Popup.MapControl"))
        for (TBarItem* item : m_doorCommands)
            AddBarItem(mapPopup, item, item->BeginGroup());
    if (QWidget* tools = bar("Toolbars.DrawingTools"))
        AddBarItem(tools, Item(QStringLiteral("bbToolNewDoor")));
    if (QWidget* panel = bar("Toolbars.PanelActions"))
        AddBarItem(panel, Item(QStringLiteral("bbLoadDoorIcons")), true);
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
        ask.Title = QStringLiteral("Lae kõik kasutajad");
        ask.Text = QStringLiteral("Kõikide kaartide laadimine võib võtta kaua aega.\r\n"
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
