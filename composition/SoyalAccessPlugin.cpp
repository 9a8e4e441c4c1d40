/*
 * Joins the access plug-in to its host: describes it, creates it and passes the host's callbacks
 * on to four parts held in process-wide pointers, the map door hooks, door commands, merge objects
 * and system settings. The constructor creates these and the destructor frees them, so the
 * handlers between use them without a null test. Object events keep the network tree in step with
 * the object list, inside an update bracket that a later notification closes. Requests to the
 * service go through SendCommand, which pairs the start of a command with its finish.
 */
#include "composition/SoyalAccessPlugin.h"

#include "composition/FeatureEditors.h"
#include "composition/TimezoneFramePlugs.h"
#include "core/Exceptions.h"
#include "core/Registry.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "mapdoors/MapDoorHooks.h"
#include "model/AccessEventTexts.h"
#include "model/ServiceInfo.h"
#include "model/SoyalConst.h"
#include "model/SoyalDefaults.h"
#include "network/SystemSettings.h"
#include "plugin/ClientObjects.h"
#include "plugin/DoorCommands.h"
#include "plugin/Editors.h"
#include "plugin/ReplyErrors.h"
#include "resources/SoyalStrings.h"
#include "ui/ActivityLog.h"
#include "ui/Bars.h"
#include "ui/GridView.h"
#include "ui/HostObjects.h"
#include "ui/ScriptRegistry.h"
#include "ui/TreeList.h"
#include "users/CardsPage.h"
#include "users/MergeObjects.h"

#include <QToolBar>

namespace {

// These pointers own the parts and are set and cleared by the plug-in's constructor and
// destructor. While no plug-in is alive they are null, and so is what the accessors below return.
TSoyalAccessPlugin* g_plugin = nullptr;
TDoorCommands* g_doorCommands = nullptr;
TMergeObjects* g_mergeObjects = nullptr;
TMapDoorHooks* g_mapDoors = nullptr;
TSystemSettings* g_systemSettings = nullptr;

// The same key must be used to register the action and to take it back, so both calls read it from
// here.
const QString HolidayActionKey = QStringLiteral("Soyal.UploadHolidays");

// The build's date-time, as the host turns it into the version text.
constexpr TDateTime BuildDateTime = 46084.5736605208;

TVeskoraClientServicePlugin* CreatePlugin(TVeskoraClientPluginInfo* info, IVeskoraClient* client) {
    // Its parts reach the plug-in, and one another, through the core's process-wide pointers: a
    // second one would take them from the first, and the first's end would free the second's. So
    // one host of a process holds it at a time, and another is refused until that one lets it go.
    if (g_plugin)
        throw EBugCheckError(QStringLiteral("the plug-in serves one host of a process at a time, and another "
                                            "host of this process holds it"));
    // The constructor sets g_plugin itself, so the test above holds for the next call without
    // anything being stored here.
    return new TSoyalAccessPlugin(info, client);
}

} // namespace

TSoyalAccessPlugin* SoyalPlugin() {
    return g_plugin;
}
TDoorCommands* DoorCommands() {
    return g_doorCommands;
}
TMergeObjects* MergeObjects() {
    return g_mergeObjects;
}
TMapDoorHooks* MapDoorHooks() {
    return g_mapDoors;
}
TSystemSettings* SystemSettings() {
    return g_systemSettings;
}

// Only describes the plug-in: nothing is created until the host calls PluginClass. A null info is
// ignored.
void GetPluginInfo(TVeskoraClientPluginInfo* info) {
    if (!info) return;
    info->Kind = 1;
    info->ComponentId = TSoyalAccessPlugin::ComponentIdentifier;
    info->Flags = 1;
    info->Name = QStringLiteral("Soyal");
    info->Version = DateTimeUtil::DateToVersion(BuildDateTime);
    info->Language = SoyalStrings::PluginLanguage();
    info->Title = SoyalStrings::PluginTitle();
    info->Description = SoyalStrings::PluginDescription();
    info->PluginClass = &CreatePlugin;
    info->Options = 1;
}

// The order of the steps matters. The process-wide pointers come first, then the host's objects
// and the editors, then the four parts, and UpdateCommands last, because it uses all four parts.
TSoyalAccessPlugin::TSoyalAccessPlugin(TVeskoraClientPluginInfo* info, IVeskoraClient* client)
    : TSoyalAccess(info, client, client ? client->ServiceTransport() : nullptr, 1, 2) {
    // The forms created below reach the plug-in through the core.
    g_plugin = this;
    SetSoyalAccess(this);
    m_cardFormat = 0;
    for (const char* name :
         {"User.Pages", "Data.cdUsers", "Data.cdUserGroups", "User.EditingUserGroup", "icDepartment",
          "tvLog.colLOG_TEXT", "tvLog.colDIRECTION", "Views.ActivityLog", "User.UserGroupsSelectionChanged",
          "User.UserGroupsSelectionList", "Menus.Popup.MapControl"}) {
        // Each object is looked up once and kept under its own name, which is the name HostObject
        // must be asked for. One of them is asked from the client directly, the others through
        // Client_GetObject.
        const QString key = QString::fromLatin1(name);
        m_hostObjects.insert(key, key == QLatin1String("User.EditingUserGroup") ? Client()->GetObject(key)
                                                                                : Client_GetObject(key));
    }
    RegisterFeatureEditors();
    PlugTimezoneFrames();
    g_mapDoors = new TMapDoorHooks();
    g_doorCommands = new TDoorCommands();
    g_mergeObjects = new TMergeObjects();
    g_systemSettings = new TSystemSettings();
    // The filter covers 201 to 218 and 229, 19 codes in all. That is wider than the set
    // HandleActivityLogText writes texts for.
    QList<quint16> codes;
    for (quint16 code = 201; code <= 218; ++code)
        codes << code;
    codes << 229;
    RegisterEventLogFilter(tr("Läbipääsu sündmused"), tr("Soyal läbipääsu sündmused"),
                           QStringLiteral("colEVENT_CODE"), codes);
    UpdateCommands();
}

// --- the activity log --------------------------------------------------------------------------

bool TSoyalAccessPlugin::HandleActivityLogText(QObject* event, int recordIndex, QObject* dataController) {
    const auto* logEvent = qobject_cast<const TActivityLogEvent*>(event);
    auto* grid = qobject_cast<TActivityLogGrid*>(dataController);
    if (!logEvent || !grid) return false;
    const Link::TLogEvent& e = logEvent->Event();
    // Codes 213 to 216, 218 and 229 are in the log filter but not here, so their rows keep the
    // host's text.
    const bool texted = (e.EventCode >= 201 && e.EventCode <= 212) || e.EventCode == 217;
    // Without an argument the host's own text (the template filled in by the service) stays.
    if (e.ComponentId != ComponentIdentifier || e.TextArgument.isEmpty() || !texted) return false;
    // The service stores its Estonian template; the operator reads it in the interface's language.
    QString text = AccessEventTexts::Translated(e.TextTemplate);
    // Only the first %s is filled in, and the argument is not searched again: "A %s B" with "Door
    // 1" gives "A Door 1 B". A template without %s is shown as it is.
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0) text.replace(at, 2, e.TextArgument);
    QString textColumn = QStringLiteral("colLOG_TEXT");
    QString directionColumn = QStringLiteral("colDIRECTION");
    // The host's own log view names its columns as the host registered them.
    if (dataController == HostObject(QStringLiteral("Views.ActivityLog"))) {
        // If the host registered no such column, the default name set above stays.
        if (const QObject* column = HostObject(QStringLiteral("tvLog.colLOG_TEXT")))
            textColumn = column->objectName();
        if (const QObject* column = HostObject(QStringLiteral("tvLog.colDIRECTION")))
            directionColumn = column->objectName();
    }
    grid->SetValue(recordIndex, textColumn, text);
    grid->SetValue(recordIndex, directionColumn, AccessEventTexts::Translated(e.Direction));
    // False on every path: the texts reach the grid through SetValue, not through the result.
    return false;
}

// The first matching test wins, so their order is part of the rule. Code 206 from an unknown card
// holder offers a new card if the rights allow it, and otherwise ends at None, since the last test
// wants a known holder. Code 206 from a known holder can only reach the event analysis. Codes 223,
// 224 and 266 are decided without a look at the rights or the component.
TLogClickAction LogClickAction(const TLogClickRow& row, const TLogClickRights& rights) {
    if (row.UserId == Link::TLogEvent::UnknownCardHolder && row.EventCode == 206 &&
        rights.SetUserInfoOffered && rights.ReadsUsers)
        return TLogClickAction::NewCardFromLog;
    if (row.EventCode == 223 || row.EventCode == 224) return TLogClickAction::HostLogRecord;
    if (row.EventCode == 266) return TLogClickAction::NetworkError;
    const bool cardEvent =
        row.EventCode == 202 || row.EventCode == 203 || row.EventCode == 204 || row.EventCode == 206;
    if (row.UserId != Link::TLogEvent::UnknownCardHolder &&
        row.ComponentId == TSoyalAccess::ComponentIdentifier &&
        rights.AccountClass >= TLogClickRights::AnalysisClass && cardEvent)
        return TLogClickAction::AccessEventInfo;
    return TLogClickAction::None;
}

void TSoyalAccessPlugin::DoActivityLogClicked(QObject* view) {
    TSoyalAccess::DoActivityLogClicked(view);
    const auto* grid = qobject_cast<const TActivityLogGrid*>(view);
    if (!grid) return;
    const int record = grid->FocusedRecord();
    // A negative index means that no row has the focus.
    if (record < 0) return;
    // A grid may lack some of the columns; the row is read only when all four are there, as the
    // decision needs every value.
    for (const char* column : {"colUSER_ID", "colEVENT_CODE", "colID", "colCOMPONENT_ID"})
        if (!grid->HasColumn(QString::fromLatin1(column))) return;
    const TLogClickRow row{grid->Value(record, QStringLiteral("colUSER_ID")).toLongLong(),
                           grid->Value(record, QStringLiteral("colEVENT_CODE")).toInt(),
                           grid->Value(record, QStringLiteral("colCOMPONENT_ID")).toInt()};
    const qint64 recordId = grid->Value(record, QStringLiteral("colID")).toLongLong();
    const quint8 accountClass = Client()->CurrentUser().AccountClass;
    // The rights are gathered into plain values here, so that LogClickAction decides from its
    // arguments alone and needs neither client nor grid.
    const TLogClickRights rights{
        CommandAvailable(QString(WireNames::Command::SetUserInfo)),
        AccessInfo().Allows(TAccessInfo::Kind::TableRead, 0, QStringLiteral("Users"), accountClass),
        accountClass};
    const TSoyalEditors& editors = SoyalEditors();
    switch (LogClickAction(row, rights)) {
    case TLogClickAction::NewCardFromLog:
        // An editor that is not registered leaves the click without effect; the same holds for the
        // two other editors below.
        if (editors.NewCardFromLog) editors.NewCardFromLog(recordId);
        break;
    case TLogClickAction::HostLogRecord:
        Client()->ShowLogRecord(recordId);
        break;
    case TLogClickAction::NetworkError:
        if (editors.ShowNetworkError) editors.ShowNetworkError(recordId);
        break;
    case TLogClickAction::AccessEventInfo:
        if (editors.ShowAccessEventInfo) editors.ShowAccessEventInfo(recordId);
        break;
    case TLogClickAction::None:
        break;
    }
}

// Frees the parts in the reverse order of their creation. The core's pointer and g_plugin are
// cleared after that, so a part can still reach the plug-in while it is being deleted. Once
// g_plugin is null, CreatePlugin accepts another host.
TSoyalAccessPlugin::~TSoyalAccessPlugin() {
    delete g_systemSettings;
    g_systemSettings = nullptr;
    delete g_mergeObjects;
    g_mergeObjects = nullptr;
    delete g_doorCommands;
    g_doorCommands = nullptr;
    delete g_mapDoors;
    g_mapDoors = nullptr;
    if (SoyalAccess() == this) SetSoyalAccess(nullptr);
    if (g_plugin == this) g_plugin = nullptr;
}

IDoorCommands* TSoyalAccessPlugin::DoorCommands() const {
    return g_doorCommands;
}

ITimezoneMenus* TSoyalAccessPlugin::TimezoneMenus() const {
    return g_mergeObjects;
}

// Gives null for a name the constructor did not look up, as well as for one the host did not have,
// so callers test the result.
QObject* TSoyalAccessPlugin::HostObject(const QString& name) const {
    return m_hostObjects.value(name);
}

// The host's department list (its edit-repository item), as the host last filled it.
TImageComboItems TSoyalAccessPlugin::Departments() const {
    // If the constructor found no list, the host is asked again. Failing that too, the caller gets
    // an empty list under the same name.
    QObject* object = HostObject(QStringLiteral("icDepartment"));
    if (!object) object = Client_GetObject(QStringLiteral("icDepartment"));
    if (auto* list = qobject_cast<THostComboItems*>(object)) return list->Items;
    return {QStringLiteral("icDepartment"), {}};
}

// --- connection and service state ------------------------------------------------------------

void TSoyalAccessPlugin::DoConnected() {
    TVeskoraClientServicePlugin::DoConnected();
    // The flag keeps a repeated connect from registering the action twice. A service that does not
    // offer the command gets no action.
    if (m_holidayActionRegistered || !CommandAvailable(WireNames::Command::UploadHolidays)) return;
    Client()->RegisterHolidayAction(tr("Lae pühad Soyali sõlmedesse"), 1, HolidayActionKey,
                                    [this] { UploadAllHolidays(); });
    m_holidayActionRegistered = true;
}

void TSoyalAccessPlugin::DoDisconnected() {
    TVeskoraClientServicePlugin::DoDisconnected();
    g_systemSettings->Clear();
    if (m_holidayActionRegistered) {
        // Registered again under the same key with an empty title, and the flag is cleared, so
        // that the next DoConnected can offer the action anew if the service still allows it.
        Client()->RegisterHolidayAction(QString(), 1, HolidayActionKey, [this] { UploadAllHolidays(); });
        m_holidayActionRegistered = false;
    }
}

void TSoyalAccessPlugin::SetPluginOnline(bool online) {
    // A repeated call with the same state must not clear or rebuild the tree.
    if (online == Online()) return;
    // The tree is emptied before the base class goes offline and built only after it has gone
    // online, so that its rows exist only within the online state.
    if (!online) g_systemSettings->Clear();
    TVeskoraClientServicePlugin::SetPluginOnline(online);
    if (online) g_systemSettings->BuildTree();
}

// Works from the outside in: first the groups, then, when online, the items inside them, then the
// settings pages and the cards page. ServiceStatusChanged comes last, when all of them have their
// new state.
void TSoyalAccessPlugin::UpdateCommands() {
    const bool online = Online();
    // The map's toolbar follows Available(), unlike the other groups, which follow Online().
    g_mapDoors->grMainToolbar().SetEnabled(Available());
    g_doorCommands->grMapControl().SetEnabled(online);
    g_doorCommands->grMainMenu().SetEnabled(online);
    g_mergeObjects->grUsersToolbar().SetEnabled(online);
    // Offline the items keep their last state; their groups are off.
    if (online) {
        g_doorCommands->UpdateEnabled(BarAccess());
        g_mergeObjects->UpdateEnabled(BarAccess());
        g_mapDoors->UpdateEnabled(BarAccess());
        // Narrows what was set above: the door menu of the map needs the SetDoorState command
        // besides a connection.
        g_doorCommands->grMapControl().SetEnabled(CommandAvailable(WireNames::Command::SetDoorState));
    }
    g_systemSettings->UpdateEnabled(BarAccess());
    for (QWidget* page :
         {g_systemSettings->AccessPage(), g_systemSettings->NetworkPage(), g_systemSettings->IOLinksPage()})
        if (page) page->setEnabled(online);
    // The cards page needs more than the connection: without GetUserInfo it stays disabled.
    g_mergeObjects->CardsPage()->setEnabled(online && CommandAvailable(WireNames::Command::GetUserInfo));
    ServiceStatusChanged();
}

void TSoyalAccessPlugin::HandleServiceInfo() {
    TBufferProtocol& buffer = ServiceInfo();
    // With no data from the service, the values of an earlier call, or the starting ones, stay in
    // force.
    if (buffer.Size() == 0) return;
    // The buffer is kept by the base class and may have been read before, so reading starts from
    // its beginning each time.
    buffer.Rewind();
    const TServiceInfo info = TServiceInfo::Read(buffer);
    g_systemSettings->ShowServiceInfo(info);
    SetDefaultMasterCode(info.MasterCode);
    // CheckCardNumber judges numbers by this format; until the first service info arrives it is
    // the 0 set in the constructor.
    m_cardFormat = info.CardFormat;
    m_schedulesEnabled = info.SchedulesEnabled;
}

// --- notifications ---------------------------------------------------------------------------

void TSoyalAccessPlugin::OpenTreeBracket() {
    // Opens the bracket only if none is open, so the count does not rise above one here however
    // many objects change, and the single EndUpdate in Notify closes it.
    if (TVeskoraTreeList* tree = g_systemSettings->Tree(); tree && tree->UpdateCount() == 0)
        tree->BeginUpdate();
}

// The base class sees every notification. A name handled here is not passed on to the map doors,
// which get only the names left over, so a name they also need has to be forwarded in its own
// branch.
void TSoyalAccessPlugin::Notify(const QString& name, QObject* data) {
    TVeskoraClientServicePlugin::Notify(name, data);
    TVeskoraTreeList* tree = g_systemSettings->Tree();
    TCardsPage* cards = g_mergeObjects->Cards();
    if (name == QLatin1String("EventsDone") || name == QLatin1String("SysObjectsEndClearing")) {
        // A batch that touched none of the plug-in's objects has opened no bracket, hence the test
        // of the count before closing.
        if (tree && tree->UpdateCount() > 0) tree->EndUpdate();
        cards->EndTreeUpdates();
        g_mapDoors->EndMapBatch();
    } else if (name == QLatin1String("SysObjectsBeginClearing")) {
        // Opens the brackets before the first change comes, for the tree and the cards page alike;
        // both closing names above end them.
        OpenTreeBracket();
        cards->BeginTreeUpdates();
    } else if (name == QLatin1String("EditUserRecord")) {
        cards->StartCardsEditing();
    } else if (name == QLatin1String("PostUserRecord")) {
        cards->PostCards();
    } else if (name == QLatin1String("CancelUserRecord")) {
        cards->DiscardCards();
    } else if (name == QLatin1String("SysSettingsClose")) {
        g_systemSettings->Clear();
    } else if (name == QLatin1String("ReportScriptInit")) {
        if (auto* scripts = qobject_cast<TScriptRegistry*>(data)) {
            scripts->AddClass(QStringLiteral("TClientNode"), QStringLiteral("TCustomSysObject"));
            scripts->AddMethod(QStringLiteral("TClientNode"), QStringLiteral("function IsDoor: Boolean"),
                               [](void* instance, const QString& method, const QList<Variant>&) -> Variant {
                                   // The pointer arrives untyped, so the cast is right only for
                                   // instances of the class registered above. The method name is
                                   // compared in capitals, though it is declared as IsDoor. A null
                                   // instance or another name gives an empty value.
                                   auto* node = static_cast<TClientNode*>(instance);
                                   if (method == QLatin1String("ISDOOR") && node) return node->IsDoorNode();
                                   return {};
                               });
        }
    } else if (name == QLatin1String("DepartmentChanging")) {
        // Forgets the for-all answer HandleObjectSelection keeps, so that the questions are asked
        // again.
        m_rememberedAnswer = 0;
    } else {
        g_mapDoors->Notify(name, data);
    }
}

// --- map doors -------------------------------------------------------------------------------

void TSoyalAccessPlugin::DoMapChanged(QObject* panel) {
    TVeskoraClientServicePlugin::DoMapChanged(panel);
    g_mapDoors->DoMapChanged(panel);
}

void TSoyalAccessPlugin::HandleMapSection(QObject* panel, TMemoryStream& stream, bool saving) {
    g_mapDoors->HandleMapSection(panel, stream, saving);
}

bool TSoyalAccessPlugin::HandleUserDataFree(const QString& name, QObject* object) {
    return g_mapDoors->HandleUserDataFree(name, object);
}

// --- settings --------------------------------------------------------------------------------

void TSoyalAccessPlugin::HandleSettings(TRegistry& registry, const QString& basePath, bool saving) {
    // Serves both directions, with saving choosing between them. The value names, the "Trees" and
    // "Grids" subkeys and the layout names must be the same in both branches, or what is stored is
    // not found again.
    m_settingsBasePath = basePath;
    const QString key = basePath + QStringLiteral("\\Settings\\Soyal");
    if (registry.OpenKey(key, true)) {
        // The map doors read and write in the key just opened, so this must come before the key is
        // closed.
        g_mapDoors->HandleSettings(registry, saving);
        TVeskoraTreeList* tree = g_systemSettings->Tree();
        TGridView* cards = g_mergeObjects->Cards()->tvUserCards();
        if (saving) {
            registry.WriteBool(QStringLiteral("Groups expanded"), m_groupsExpanded);
            registry.WriteInteger(QStringLiteral("Group column width"), m_groupColumnWidth);
            registry.WriteInteger(QStringLiteral("Description column width"), m_descriptionColumnWidth);
            registry.WriteFloat(QStringLiteral("Override doors relative size"), m_overrideDoorsRelativeSize);
            registry.WriteInteger(QStringLiteral("Default card code"), m_defaultCardCode);
            if (tree) tree->StoreLayout(registry, key + QStringLiteral("\\Trees"), QStringLiteral("Network"));
            cards->StoreLayout(registry, key + QStringLiteral("\\Grids"), QStringLiteral("UserCards"));
            StoreGridLayouts(registry, key + QStringLiteral("\\Grids"));
        } else {
            // A flag that was never stored gets its fallback. The widths and the relative size
            // below are handled differently: without a stored value they keep what the members
            // already hold.
            auto readBool = [&](const char* name, bool fallback) {
                const QString n = QString::fromLatin1(name);
                return registry.ValueExists(n) ? registry.ReadBool(n) : fallback;
            };
            m_groupsExpanded = readBool("Groups expanded", true);
            if (registry.ValueExists(QStringLiteral("Group column width")))
                m_groupColumnWidth = registry.ReadInteger(QStringLiteral("Group column width"));
            if (registry.ValueExists(QStringLiteral("Description column width")))
                m_descriptionColumnWidth = registry.ReadInteger(QStringLiteral("Description column width"));
            if (registry.ValueExists(QStringLiteral("Override doors relative size")))
                m_overrideDoorsRelativeSize =
                    registry.ReadFloat(QStringLiteral("Override doors relative size"));
            // A card code has four digits; anything else leaves the factory's.
            m_defaultCardCode = FactoryCardCode;
            if (registry.ValueExists(QStringLiteral("Default card code"))) {
                // A value that cannot be read as a number throws, and the factory code set just
                // before stays. A number such as 12345 is read, but the range test leaves it out.
                try {
                    const int code = registry.ReadInteger(QStringLiteral("Default card code"));
                    if (code >= 0 && code <= 9999) m_defaultCardCode = code;
                } catch (const EConvertError&) {
                }
            }
            // The subkey is looked for below the open key. If it is missing, the tree keeps the
            // layout it was built with.
            if (tree && registry.KeyExists(QStringLiteral("Trees")))
                tree->RestoreLayout(registry, key + QStringLiteral("\\Trees"), QStringLiteral("Network"));
            if (registry.KeyExists(QStringLiteral("Grids")))
                cards->RestoreLayout(registry, key + QStringLiteral("\\Grids"), QStringLiteral("UserCards"));
            RestoreGridLayouts(registry, key + QStringLiteral("\\Grids"));
        }
        registry.CloseKey();
    }
    // Stands outside the key's block, so the icon size is followed when saving too, and when the
    // key could not be opened. A main toolbar with 24 pixel icons gives small ones, one with 32
    // gives large.
    if (auto* mainBar = qobject_cast<QToolBar*>(Client_GetObject(QStringLiteral("Toolbars.Main"))))
        g_mergeObjects->SetLargeIcons(mainBar->iconSize().width() >= 32);
}

// The dialogs' grids keep their layouts here while they are closed; the settings hold them beside
// the cards page's.
void TSoyalAccessPlugin::StoreGridLayouts(TRegistry& registry, const QString& key) {
    // Moving to the subkey changes the registry's current key, and the caller still works in its
    // own, so the path is kept here and opened again at the end.
    const QString previous = registry.CurrentPath();
    // An empty layout is skipped, so it does not overwrite one stored earlier.
    if (registry.OpenKey(key, true))
        for (auto it = m_gridLayouts.cbegin(); it != m_gridLayouts.cend(); ++it)
            if (!it.value().isEmpty()) registry.WriteString(it.key(), it.value());
    // The leading backslash makes the path start at the root; without it the path would be looked
    // for below the key that is open now.
    registry.OpenKey(QStringLiteral("\\") + previous, false);
}

void TSoyalAccessPlugin::RestoreGridLayouts(TRegistry& registry, const QString& key) {
    const QString previous = registry.CurrentPath();
    if (registry.OpenKey(key, false)) {
        // Storing walks the whole map, but reading back goes by this list: a dialog whose grid is
        // to keep its layout between runs must be named here.
        for (const char* name : {"CardsWizard"}) {
            const QString n = QString::fromLatin1(name);
            // Caught inside the loop, so that an unreadable value costs only its own grid the
            // layout.
            try {
                if (registry.ValueExists(n)) m_gridLayouts.insert(n, registry.ReadString(n));
            } catch (const EConvertError&) {
            }
        }
    }
    registry.OpenKey(QStringLiteral("\\") + previous, false);
}

void TSoyalAccessPlugin::HandleReplyError(const QString& className, const QString& message, QString& text) {
    // A temporary exception supplies the class name to compare with. Only errors of that class, or
    // without a class name, are translated; for the others the text is left as it came.
    if (!className.isEmpty() && className != QLatin1String(EVeskoraReplyError(QString()).ClassName())) return;
    TranslateReplyError(message, text);
}

// --- objects ---------------------------------------------------------------------------------

std::unique_ptr<TCustomSysObject> TSoyalAccessPlugin::HandleObjectCreate(TCustomSysObject* object) {
    // The base class's result stands for objects of other components and for type names not known
    // here. For the plug-in's own three types it is replaced by a new client object, chosen by
    // comparing the type name with the resource strings.
    std::unique_ptr<TCustomSysObject> result = TVeskoraClientServicePlugin::HandleObjectCreate(object);
    if (!object || object->ComponentId() != ComponentIdentifier) return result;
    const QString& typeName = object->ObjectTypeName();
    if (typeName == SoyalStrings::Node()) return std::make_unique<TClientNode>();
    if (typeName == SoyalStrings::Channel()) return std::make_unique<TClientChannel>();
    if (typeName == SoyalStrings::Group()) return std::make_unique<TClientGroup>();
    return result;
}

void TSoyalAccessPlugin::HandleObjectStatusBeforeChange(TCustomSysObject* object) {
    TVeskoraClientServicePlugin::HandleObjectStatusBeforeChange(object);
    // Called for every record of a storm, whose first record opened the bracket already: the
    // class is only asked when a bracket would be opened.
    if (TVeskoraTreeList* tree = g_systemSettings->Tree();
        tree && tree->UpdateCount() == 0 && dynamic_cast<TSoyalObject*>(object))
        tree->BeginUpdate();
}

void TSoyalAccessPlugin::HandleObjectStatusAfterChange(TCustomSysObject* object) {
    // The tree's bracket is not closed here: it stays open over the whole batch, until Notify gets
    // EventsDone or SysObjectsEndClearing.
    TVeskoraClientServicePlugin::HandleObjectStatusAfterChange(object);
}

void TSoyalAccessPlugin::HandleObjectChanged(TCustomSysObject* object, int action) {
    TVeskoraClientServicePlugin::HandleObjectChanged(object, action);
    // Objects of other components have no row in the network tree and must not open its bracket.
    if (!dynamic_cast<TSoyalObject*>(object)) return;
    // Rows are added one by one only while the network page is shown, since only then is there a
    // built tree to add them to.
    if (action == SysObjectAction::Added && g_systemSettings->NetworkPageShown()) {
        if (auto* channel = dynamic_cast<TClientChannel*>(object)) {
            channel->CreateRows(g_systemSettings->Tree());
        } else if (auto* group = dynamic_cast<TClientGroup*>(object)) {
            // A group's row hangs below the groups folder of its channel; if the channel is not
            // found, the group gets no row.
            if (TClientChannel* owner = FindChannel(group->ChannelId()))
                group->CreateRow(owner->GroupsFolder());
        } else if (auto* node = dynamic_cast<TClientNode*>(object)) {
            node->PlaceRow();
        }
    } else if (action == SysObjectAction::Changed && g_systemSettings->NetworkPageShown()) {
        // A node given another master or channel moves its row there.
        if (auto* node = dynamic_cast<TClientNode*>(object)) node->PlaceRow();
    }
    // Reached for any action on the plug-in's objects, also when no row was touched above. The
    // host's next closing notification ends the bracket.
    OpenTreeBracket();
}

void TSoyalAccessPlugin::LinkLoadedObjects() {
    // Runs when the whole list is loaded, because a node's master or channel may stand after it in
    // the list.
    TSysObjectList& list = SysObjects();
    // One walk over the site: nodes and groups are given their owners as they come.
    TSysObjectFilter<TClientNode> asNode;
    TSysObjectFilter<TClientGroup> asGroup;
    for (int i = 0; i < list.Count(); ++i) {
        TCustomSysObject* object = list.Item(i);
        if (TClientNode* node = asNode(object)) {
            // Nodes without a master are left alone here and only get their channel below.
            if (!node->MasterId().IsNull() && node->HasMasterId()) {
                bool ok = true;
                int masterId = 0;
                // The master's id is a variant and may hold something that is not a number. Such a
                // node gets a null master, and the walk goes on with the next object.
                try {
                    masterId = node->MasterId().ToInt();
                } catch (const EConvertError&) {
                    ok = false;
                }
                node->SetMaster(ok ? FindNode(masterId) : nullptr);
            }
            node->LinkChannel(FindChannel(node->ChannelId()));
        } else if (TClientGroup* group = asGroup(object)) {
            group->SetChannel(FindChannel(group->ChannelId()));
        }
    }
}

void TSoyalAccessPlugin::DoSysObjectsLoaded() {
    TVeskoraClientServicePlugin::DoSysObjectsLoaded();
    // Linking goes before RemoveOrphans, so that the removal sees the owners already set.
    LinkLoadedObjects();
    RemoveOrphans(SysObjects());
}

void TSoyalAccessPlugin::EnumObjectClasses(const TObjectClassCallback& callback) {
    callback(tr("Uksed"), QStringLiteral("TClientNode"));
    callback(tr("Kanalid"), QStringLiteral("TClientChannel"));
    callback(tr("Ukse grupid"), QStringLiteral("TClientGroup"));
}

// Extends a selection to related objects through the host's two callbacks. When an object is
// added, its owners (channel, master) go in without a question, while what lies below it is taken
// only if the operator agrees. When it is removed, what lies below it goes too, without a
// question.
void TSoyalAccessPlugin::HandleObjectSelection(TCustomSysObject* object, bool severalObjects,
                                               const TObjectCallback& remove, const TObjectCallback& add,
                                               int action) {
    if (!object || object->LoadPending()) return;
    TSysObjectList& list = SysObjects();
    // Whether to take related objects along; the remembered answer stands for the for-all buttons.
    auto askYes = [&](const QString& question) {
        int answer = 0;
        // Zero means that no answer is remembered. A single object is always asked about, even if
        // a for-all answer is held from an earlier selection.
        if (severalObjects && m_rememberedAnswer != 0) {
            answer = m_rememberedAnswer;
        } else {
            TTaskDialogParams ask;
            ask.Type = TTaskDialogType::Confirmation;
            ask.Title = question;
            ask.Text = object->Name();
            ask.Buttons = severalObjects ? TaskButton::Yes | TaskButton::No | TaskButton::Cancel |
                                               TaskButton::NoToAll | TaskButton::YesToAll
                                         : TaskButton::Yes | TaskButton::No;
            answer = Client()->TaskDialog(ask);
            // Only the two for-all answers are kept; a plain Yes or No holds for this object
            // alone.
            if (severalObjects && (answer == TaskResult::NoToAll || answer == TaskResult::YesToAll))
                m_rememberedAnswer = answer;
        }
        // Cancel is kept apart from No: it goes to Abort, while No merely leaves the related
        // objects out.
        if (answer == TaskResult::Cancel) Abort();
        return answer == TaskResult::Yes || answer == TaskResult::YesToAll;
    };

    if (action == SysObjectAction::Added) {
        if (auto* node = dynamic_cast<TClientNode*>(object)) {
            if (node->Channel()) add(node->Channel());
            if (node->Master()) add(node->Master());
            // The model is tested first, so the question comes up only for controllers of the E
            // family.
            if (IsEFamilyModel(node->NodeType()) &&
                askYes(tr("Kas soovid lisada ka kõik selle kontrolleri alamsõlmed?")))
                list.ForEach<TClientNode>([&](TClientNode* n) {
                    if (IsSubNodeOf(n, node)) add(n);
                });
        } else if (auto* channel = dynamic_cast<TClientChannel*>(object)) {
            if (askYes(tr("Kas soovid lisada ka kõik selle kanali grupid ja sõlmed?")))
                list.ForEach<TSoyalObject>([&](TSoyalObject* o) {
                    if (BelongsToChannel(o, channel)) add(o);
                });
        } else if (auto* group = dynamic_cast<TClientGroup*>(object)) {
            if (group->Channel()) add(group->Channel());
        }
        // Ends the adding part: whatever other action comes is treated as a removal below.
        return;
    }
    if (auto* node = dynamic_cast<TClientNode*>(object)) {
        // Sub-nodes do not stay selected without their controller. A group has nothing below it,
        // so there is no branch for one.
        if (IsEFamilyModel(node->NodeType()))
            list.ForEach<TClientNode>([&](TClientNode* n) {
                if (IsSubNodeOf(n, node)) remove(n);
            });
    } else if (auto* channel = dynamic_cast<TClientChannel*>(object)) {
        list.ForEach<TSoyalObject>([&](TSoyalObject* o) {
            if (BelongsToChannel(o, channel)) remove(o);
        });
    }
}

// --- rights ----------------------------------------------------------------------------------

bool TSoyalAccessPlugin::Grants(const TBarRight& right) const {
    // A right that asks for nothing is granted before any name or component is looked at.
    if (!right.Needed()) return true;
    const QString name = QString::fromLatin1(right.Name);
    // Commands and table writes of this plug-in's component go through its own availability tests.
    // All else, such as reading a table or a right of another component, is decided by the access
    // info and the account class of the current user.
    if (right.Kind == TAccessInfo::Kind::Command && right.Component == ComponentId())
        return CommandAvailable(name);
    if (right.Kind == TAccessInfo::Kind::TableWrite && right.Component == ComponentId())
        return TableWriteAvailable(name);
    return AccessInfo().Allows(right.Kind, right.Component, name, Client()->CurrentUser().AccountClass);
}

TBarAccess TSoyalAccessPlugin::BarAccess() const {
    // Both functions hold this and work out their answer when called, so they give the state of
    // that moment and must not be kept beyond the plug-in's life. The command test also requires
    // the connection; the rights test does not.
    return {[this](const QString& command) { return Online() && CommandAvailable(command); },
            [this](const TBarRight& right) { return Grants(right); }};
}

// --- the command layer -----------------------------------------------------------------------

void TSoyalAccessPlugin::SendUploadSettings(int nodeId, int channelId) {
    SendCommand(WireNames::Command::UploadSettings, [&](TBufferProtocol& p) {
        TUploadSettingsCommand{nodeId, channelId}.Write(p);
    });
}

void TSoyalAccessPlugin::SendUploadGroups(int channelId, int groupId) {
    SendCommand(WireNames::Command::UploadGroups, [&](TBufferProtocol& p) {
        TUploadGroupsCommand{channelId, groupId}.Write(p);
    });
}

void TSoyalAccessPlugin::SendUploadHolidays(int channelId) {
    SendCommand(WireNames::Command::UploadHolidays,
                [&](TBufferProtocol& p) { TChannelCommand{channelId}.Write(p); });
}

void TSoyalAccessPlugin::SendNodeUtilities(int objectId, quint8 subCommand) {
    SendCommand(WireNames::Command::NodeUtilities, [&](TBufferProtocol& p) {
        TNodeUtilitiesCommand{objectId, subCommand}.Write(p);
    });
}

void TSoyalAccessPlugin::SendCommand(const QString& name,
                                     const std::function<void(TBufferProtocol&)>& writePayload,
                                     const std::function<void(TBufferProtocol&)>& readReply) {
    // Started outside the try block: if this throws, there is no command to finish.
    TServiceCommand* command = Commander().StartCommand(name);
    try {
        // Either function may be empty, as in GeneratePin, which has no payload. What the caller
        // wants from the reply must be taken inside readReply, because the command is finished
        // right after it.
        if (writePayload) writePayload(command->Payload());
        TBufferProtocol& reply = Commander().ExecuteCommand(command);
        if (readReply) readReply(reply);
    } catch (...) {
        // Finishes the command when the sending or one of the caller's functions throws, then lets
        // the error go on, so that each started command is finished exactly once.
        Commander().FinishCommand(command);
        throw;
    }
    Commander().FinishCommand(command);
}

QString TSoyalAccessPlugin::CheckCardNumber(const QString& text) const {
    // The leading colons choose the free function, which takes the format too, over this method of
    // the same name.
    return ::CheckCardNumber(text, m_cardFormat);
}

bool TSoyalAccessPlugin::AskRetryUpload(const QString& serviceText) {
    TTaskDialogParams ask;
    ask.Type = TTaskDialogType::Warning;
    ask.Title = tr("Esineb vea olekuid");
    ask.Text = serviceText + tr("\r\nKas jätkata laadimist?");
    ask.Buttons = TaskButton::Yes | TaskButton::No;
    return Client()->TaskDialog(ask) == TaskResult::Yes;
}

void TSoyalAccessPlugin::UploadSelectedUser() {
    auto* users = qobject_cast<THostDataset*>(HostObject(QStringLiteral("Data.cdUsers")));
    // Does nothing, without a message, when there is no open user table, no record in it or no
    // right to the command.
    if (!users || !users->Table.Active() || users->Table.RecordCount() == 0 ||
        !CommandAvailable(WireNames::Command::UploadUser))
        return;
    // Called once without force and at most once more with it. The second call passes null for
    // both results, so each is tested before it is written.
    auto send = [&](bool force, bool* ok, QString* text) {
        const qint64 userId = users->Table.FieldByName(QStringLiteral("ID")).ToInt64();
        SendCommand(
            WireNames::Command::UploadUser,
            [&](TBufferProtocol& p) {
                TUploadUserCommand{userId, force}.Write(p);
            },
            [&](TBufferProtocol& r) {
                const TUploadUserReply reply = TUploadUserReply::Read(r);
                if (ok) *ok = !reply.Refused();
                if (reply.HasText && text) *text = reply.Text;
            });
    };
    bool ok = true;
    QString text;
    send(false, &ok, &text);
    // The service's refusal is put to the operator, and a Yes repeats the upload with force. The
    // outcome of the forced one is not asked about, so there is no loop.
    if (!ok && AskRetryUpload(text)) send(true, nullptr, nullptr);
}

void TSoyalAccessPlugin::UploadAllUsers(TClientChannel* channel, TClientNode* node) {
    // Without a channel -1 is sent and without a node 0, so a call with neither sends -1 and 0.
    // The two defaults differ and cannot be swapped.
    const qint32 channelId = channel ? channel->Id() : -1;
    const qint32 nodeId = node ? node->Id() : 0;
    auto send = [&](bool force, bool* ok, QString* text) {
        SendCommand(
            WireNames::Command::UploadUsers,
            [&](TBufferProtocol& p) {
                TUploadUsersCommand{channelId, force, nodeId}.Write(p);
            },
            [&](TBufferProtocol& r) {
                // The forced second call passes null here, and its reply is then left unread.
                if (!ok) return;
                const TUploadUsersReply reply = TUploadUsersReply::Read(r);
                *ok = reply.Loaded;
                if (!*ok && text) *text = reply.Text;
            });
    };
    bool ok = true;
    QString text;
    send(false, &ok, &text);
    if (!ok && AskRetryUpload(text)) send(true, nullptr, nullptr);
}

void TSoyalAccessPlugin::CancelUpload(int channelId) {
    SendCommand(WireNames::Command::UploadCancel,
                [&](TBufferProtocol& p) { TChannelCommand{channelId}.Write(p); });
}

void TSoyalAccessPlugin::StartSearchNet(int channelId, quint8 first, quint8 last) {
    // The same command starts a search and asks for its results; the flag tells them apart. Here
    // it is true and the range counts, while FetchSearchNet sends false with 0 and 0.
    SendCommand(
        WireNames::Command::SearchNet,
        [&](TBufferProtocol& p) {
            TSearchNetCommand{channelId, true, first, last}.Write(p);
        },
        [](TBufferProtocol& r) { TSearchNetReply::Read(r); });
}

TSearchNetReply TSoyalAccessPlugin::FetchSearchNet(int channelId) {
    // Copied out inside the reply function, so that the result outlives the command.
    TSearchNetReply reply;
    SendCommand(
        WireNames::Command::SearchNet,
        [&](TBufferProtocol& p) {
            TSearchNetCommand{channelId, false, 0, 0}.Write(p);
        },
        [&](TBufferProtocol& r) { reply = TSearchNetReply::Read(r); });
    return reply;
}

void TSoyalAccessPlugin::UploadAllHolidays() {
    // The -1 names no single channel, as in UploadAllUsers when it is called without one.
    SendUploadHolidays(-1);
}

QString TSoyalAccessPlugin::GeneratePin() {
    qint16 pin = 0;
    SendCommand(WireNames::Command::GeneratePin, {},
                [&](TBufferProtocol& r) { pin = TGeneratePinReply::Read(r).Pin; });
    // Pads with zeros to four digits: 42 becomes "0042".
    return QString::asprintf("%.4d", int(pin));
}

void TSoyalAccessPlugin::SetDoorState(int nodeId, quint8 state, int openPeriod) {
    SendCommand(WireNames::Command::SetDoorState, [&](TBufferProtocol& p) {
        // The period is always sent as a number, so 0 arrives as zero and not as a null value;
        // SetAllDoorsState does the same.
        TSetDoorStateCommand{nodeId, state, Variant(openPeriod)}.Write(p);
    });
}

void TSoyalAccessPlugin::SetAllDoorsState(quint8 state, int openPeriod, bool exteriorOnly) {
    SendCommand(WireNames::Command::SetAllDoorsState, [&](TBufferProtocol& p) {
        TSetAllDoorsStateCommand{state, Variant(openPeriod), exteriorOnly}.Write(p);
    });
}
