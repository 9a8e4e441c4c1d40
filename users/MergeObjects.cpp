#include "users/MergeObjects.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "plugin/ClientObjects.h"
#include "plugin/SoyalAccess.h"
#include "ui/HostObjects.h"
#include "users/AddCardsWizard.h"
#include "users/CardSearch.h"
#include "users/CardsPage.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr const char* UsersBar = "Toolbars.UsersPluginItems";

} // namespace

TMergeObjects::TMergeObjects(QWidget* parent) : TFormBase(parent) {
    setObjectName(QStringLiteral("MergeObjects"));
    setWindowTitle(QStringLiteral("UI container"));

    m_cardsPage = new TCardsPage(this);
    m_cardSearch = new TCardSearch(this);

    using M = TMergeObjects;
    using R = TBarItemRow<M>;
    using K = TBarItemKind;
    static constexpr R rows[] = {
        R{.Name = "bbUsersImport",
          .Caption = QT_TRANSLATE_NOOP("TMergeObjects", "Kaartide lisamine"),
          .BeginGroup = true,
          .Handler = &M::bbUsersImportClick,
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
    for (TBarItem* item : m_items.InGroup(m_grUsersToolbar.Name()))
        m_grUsersToolbar.Add(item);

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

// Filling again at each opening shows doors that were added or renamed since the last one.
void TDoorCombo::showPopup() {
    Refill();
    QComboBox::showPopup();
}

// Filled at once, so a caller can select a door by its id before the list has ever been opened.
// The given parent owns the combo box.
TDoorCombo* TMergeObjects::NewDoorCombo(QWidget* parent) const {
    auto* combo = new TDoorCombo(parent);
    combo->Refill();
    return combo;
}

TBarItem* TMergeObjects::Item(const QString& name) const {
    return m_items.Item(name);
}

// Gives null if the item under that name is not a submenu, so callers need to test the result.
QMenu* TMergeObjects::TimezoneMenu(bool to) const {
    auto* menu = qobject_cast<TBarSubItem*>(
        Item(to ? QStringLiteral("bpmTimezoneTo") : QStringLiteral("bpmTimezoneFrom")));
    return menu ? menu->Menu() : nullptr;
}

// Selects by the prefix "bbTz". The two submenus are named "bpmTimezone...", so they do not match
// and only the buttons inside them are returned.
QList<TBarItem*> TMergeObjects::TimezoneButtons() const {
    QList<TBarItem*> buttons;
    for (TBarItem* item : m_items.Items())
        if (item->objectName().startsWith(QLatin1String("bbTz"))) buttons.append(item);
    return buttons;
}

// Points every quick-set button at the given target. There is one handler per button, so the
// latest caller replaces the one before. The function is copied into each handler, while the
// target is only watched: once it is destroyed, a click does nothing instead of reaching into a
// dead frame.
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

void TMergeObjects::UpdateEnabled(const TBarAccess& access) {
    m_items.UpdateEnabled(access);
}

void TMergeObjects::MergeIntoHost() {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    if (auto* pages = qobject_cast<QTabWidget*>(plugin->Client_GetObject(QStringLiteral("User.Pages"))))
        pages->addTab(m_cardsPage, m_cardsPage->windowTitle());

    auto* target = qobject_cast<QWidget*>(plugin->Client_GetObject(QString::fromLatin1(UsersBar)));
    if (!target) return;
    for (TBarItem* item : m_items.OnBar(QString::fromLatin1(UsersBar))) {
        if (!m_items.IsShared(item)) {
            AddBarItem(target, item, item->BeginGroup());
            continue;
        }
        TClickHandler* saved = nullptr;
        if (item->objectName() == QLatin1String("bbUploadUser")) saved = &m_savedUploadUser;
        if (item->objectName() == QLatin1String("bbUploadUsersAll")) saved = &m_savedUploadUsersAll;
        MergeSharedItem(target, item, item->BeginGroup(), saved);
    }
    m_cardSearch->Merge(target, true);
}

namespace {
bool UsersDatasetHasRecords() {
    auto* users = qobject_cast<THostDataset*>(SoyalAccess()->HostObject(QStringLiteral("Data.cdUsers")));
    return users && users->Table.Active() && users->Table.RecordCount() > 0;
}
} // namespace

void TMergeObjects::bbUsersImportClick() {
    TDLGAddCardsWizard wizard;
    // The users made show in the host's users at once.
    if (wizard.Execute()) SoyalAccess()->Client()->FetchUsers();
}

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
