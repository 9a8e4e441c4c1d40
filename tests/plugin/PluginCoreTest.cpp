/*
 * Runs the plugin against the fixture's host: a test loads object records, sets the service state
 * or delivers status bytes, then checks what the plugin changed in its objects, its commands and
 * the host. Host, plugin and the objects behind the free functions, such as MergeObjects() and
 * DoorCommands(), are shared within a test, and NodeById() or ChannelById() finds an object after
 * its record has been loaded. The registration record, the translation of reply errors and the bar
 * tables are tested without the fixture. For bar tables the order matters: Build() creates the
 * items, and later changes in the owner or in the rights show after UpdateVisible() or
 * UpdateEnabled().
 */
#include "PluginFixture.h"

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Registry.h"
#include "core/SysObjectList.h"
#include "mapdoors/MapDoorHooks.h"
#include "model/ServiceInfo.h"
#include "model/SoyalDefaults.h"
#include "network/SystemSettings.h"
#include "plugin/DoorCommands.h"
#include "plugin/ReplyErrors.h"
#include "ui/ScriptRegistry.h"
#include "ui/TreeList.h"
#include "ui/map/VeskoraFlexPanel.h"
#include "users/MergeObjects.h"

#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>

// Nothing but an empty record is handed over, so the host can read these fields before it creates
// a plugin.
TEST(PluginInfo, FillsTheRegistrationRecord) {
    TVeskoraClientPluginInfo info;
    GetPluginInfo(&info);
    EXPECT_EQ(info.Kind, 1);
    EXPECT_EQ(info.ComponentId, 1);
    EXPECT_EQ(info.Flags, 1);
    EXPECT_EQ(info.Options, 1);
    EXPECT_EQ(info.Name, QStringLiteral("Soyal"));
    // The build's date, 3 March 2026 at 13:46, as the host writes a version.
    EXPECT_EQ(info.Version, QStringLiteral("2026.03.03.1346"));
    EXPECT_EQ(info.Language, QStringLiteral("Eesti"));
    EXPECT_EQ(info.Title, QStringLiteral("Soyal"));
    EXPECT_EQ(info.Description, QStringLiteral("Soyal läbipääsu teenuse moodul kliendile"));
    EXPECT_NE(info.PluginClass, nullptr);
}

// Creating the plugin is enough to place its items: the test neither connects nor loads anything
// before it looks for them in the host's toolbars, menus and user pages.
TEST_F(TPluginTest, CreationMergesTheContainerIntoTheHost) {
    EXPECT_EQ(SoyalPlugin(), plugin);
    ASSERT_NE(MergeObjects(), nullptr);
    EXPECT_EQ(plugin->Tag1(), 1);
    EXPECT_EQ(plugin->Tag2(), 2);
    QToolBar* users = host.ToolBar(QStringLiteral("Toolbars.UsersPluginItems"));
    ASSERT_NE(users, nullptr);
    QStringList names;
    // Separators are skipped so that the list compares the commands and their order alone.
    for (QAction* a : users->actions())
        if (!a->isSeparator()) names << a->objectName();
    EXPECT_EQ(names, (QStringList{"bbUsersImport", "bbUploadUser", "bbUploadUsersAll", "edCardSearch"}));
    EXPECT_NE(FindBarItem(host.ToolBar(QStringLiteral("Toolbars.Drawing")), QStringLiteral("bbDoorsVisible")),
              nullptr);
    EXPECT_NE(FindBarItem(host.Menu(QStringLiteral("Menus.Main.Object")), QStringLiteral("bsiAllDoors")),
              nullptr);
    EXPECT_NE(
        FindBarItem(host.Menu(QStringLiteral("Menus.Popup.MapControl")), QStringLiteral("bbDoorTimezone")),
        nullptr);
    // indexOf() gives -1 for a page that was not added, hence the comparison with 0.
    EXPECT_GE(host.UserPages()->indexOf(MergeObjects()->CardsPage()), 0);

    ASSERT_EQ(plugin->EventLogFilters().size(), 1);
    const auto& filter = plugin->EventLogFilters().first();
    EXPECT_EQ(filter.Caption, QStringLiteral("Soyal läbipääsu sündmused"));
    // The set of event codes is pinned by its size and its last code; adding or reordering codes
    // means changing these two numbers.
    EXPECT_EQ(filter.EventCodes.size(), 19);
    EXPECT_EQ(filter.EventCodes.last(), 229);
}

TEST_F(TPluginTest, HolidayActionIsRegisteredOnceAndSendsForAllChannels) {
    host.Connect();
    GoOnline({QStringLiteral("UploadHolidays")});
    // Told once more without a disconnect between.
    plugin->DoConnected();
    // The second DoConnected() must not register the action again, or the operator would see the
    // same command twice.
    ASSERT_EQ(host.HolidayActions().size(), 1);
    const auto action = host.HolidayActions().begin().value();
    EXPECT_EQ(action.Caption, QStringLiteral("Lae pühad Soyali sõlmedesse"));
    EXPECT_EQ(action.Flags, 1);
    action.Handler();
    ASSERT_EQ(host.Service().Count(QStringLiteral("UploadHolidays")), 1);
    // The payload is four bytes of ff, which is -1 as a signed 32-bit number. It takes the place
    // of a single channel's id.
    EXPECT_EQ(host.Service().Calls().last().Payload.toHex(), QByteArray("ffffffff"));
    host.Disconnect();
    // Disconnecting has to withdraw the action on both sides: the plugin forgets that it
    // registered one, so the next connection can add it again, and the host drops its entry.
    EXPECT_FALSE(plugin->HolidayActionRegistered());
    EXPECT_TRUE(host.HolidayActions().isEmpty());
}

// An item works only if its group is on and its own condition holds. isEnabled() gives the
// combined state, ItemEnabled() the item's own, so the two can differ while the service is away.
TEST_F(TPluginTest, CommandsFollowTheServiceState) {
    TMergeObjects* ui = MergeObjects();
    TDoorCommands* doors = DoorCommands();
    TBarItem* import = ui->Item(QStringLiteral("bbUsersImport"));
    TBarItem* allDoors = doors->Item(QStringLiteral("bsiAllDoors"));
    EXPECT_FALSE(doors->grMapControl().Enabled());
    EXPECT_FALSE(import->isEnabled());

    // The service offers these names, and commands that need one of them come on. A command whose
    // name is not listed stays off even though the service is online.
    GoOnline({QStringLiteral("ImportCards"), QStringLiteral("SetDoorState")},
             {QStringLiteral("MultiCreateCards")});
    EXPECT_TRUE(doors->grMapControl().Enabled());
    // Shown with its handler, the add-cards wizard.
    EXPECT_TRUE(import->isVisible());
    EXPECT_TRUE(import->ItemEnabled());
    EXPECT_FALSE(allDoors->ItemEnabled()); // "SetAllDoorsState" is not offered
    EXPECT_FALSE(ui->CardsPage()->isEnabled());

    host.SetServiceStatus(false);
    EXPECT_FALSE(doors->grMapControl().Enabled());
    EXPECT_FALSE(import->isEnabled());  // its group is off ...
    EXPECT_TRUE(import->ItemEnabled()); // ... but it keeps its own state
    EXPECT_FALSE(MapDoorHooks()->grMainToolbar().Enabled());
    // The main toolbar's group depends on another state than the service status, which is still
    // false here. UpdateCommands() is called by hand after the change, so that the groups are
    // worked out again.
    host.SetAvailable(true);
    plugin->UpdateCommands();
    EXPECT_TRUE(MapDoorHooks()->grMainToolbar().Enabled());
}

// The record is passed in its encoded form, so a field that Encode() and the plugin's decoding
// treat differently would fail here.
TEST_F(TPluginTest, ServiceInformationSetsCardFormatSchedulesAndMasterCode) {
    TServiceInfo info;
    info.ServerVersion = 46000;
    info.DatabaseVersion = 46001;
    info.MasterCode = 654321;
    info.CardFormat = 1;
    info.SchedulesEnabled = true;
    host.SetServiceInfo(info.Encode());
    EXPECT_EQ(plugin->CardFormat(), 1);
    EXPECT_TRUE(plugin->SchedulesEnabled());
    EXPECT_EQ(DefaultMasterCode(), 654321u);
    // The colon is dropped and a 0 stands where the space was: "98:76 54" becomes 9876054.
    EXPECT_EQ(plugin->CheckCardNumber(QStringLiteral("98:76 54")),
              QStringLiteral("9876054")); // ABA10: no range check
    // The master code is reached through free functions and not through the plugin, so it is
    // cleared here to keep it from leaking into later tests.
    ClearDefaultMasterCode();
}

// A message may hold several constraint names, and then the order in which they are tried decides.
// POS wins over NUMBER in the second row, and EX_SOYAL_5 wins over the duplicate name in the
// fifth. UNQ_SYS_OBJECTS_NAME says nothing by itself: it needs the name of a view beside it to
// tell which kind of object is meant.
TEST(ReplyErrors, ConstraintNamesBecomeTheOperatorsWords) {
    struct Case {
        const char* message;
        const char* expected;
    } cases[] = {
        {"violation of UNQ_ACCESS_NODES_1 on table", "Sõlme indeks on juba kasutusel"},
        {"UNQ_ACCESS_CARDS_NUMBER and UNQ_ACCESS_CARDS_POS", "Antud kaardi indeks on juba määratud!"},
        {"UNQ_SYS_OBJECTS_NAME in VW_ACCESS_CHANNELS", "Kanal sama nimega on juba olemas!"},
        {"UNQ_SYS_OBJECTS_NAME somewhere else", "as passed"},
        {"UNQ_SYS_OBJECTS_NAME VW_ACCESS_NODES EX_SOYAL_5",
         "Sobilik kaardi indeks on vahemikus 1 kuni 15000!"},
        {"unq_access_nodes_1", "as passed"}, // names are matched case-sensitively
        {"UNQ_ACCESS_CHANNELS_1", "Sama aadressiga kanal on juba olemas!"},
        // The rows an import refuses, as the service words them.
        {"UNQ_ACCESS_CARDS_NUMBER: kaart 101001 on juba olemas", "Antud kaardi number on juba määratud!"},
        {"CHK_ACCESS_CARDS_NUMBER: \"12x\" ei ole vastuvõetav kaardi number!", "Vigane kaardi number!"},
        {"UNQ_ACCESS_CARDS_SYNC_ID: kaart 201001 töötajale E1 on juba imporditud",
         "Imporditud kaard on juba olemas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The text is both input and output. Starting from a known value shows that a message
        // without a match leaves it untouched.
        QString text = QStringLiteral("as passed");
        TranslateReplyError(QString::fromUtf8(c.message), text);
        EXPECT_EQ(text, QString::fromUtf8(c.expected));
    }
}

// A reply that names its exception class as EDisplayError keeps its text, even if the message
// holds a known constraint name. An empty class name does not stop the translation.
TEST_F(TPluginTest, ReplyErrorsOfOtherClassesAreLeftAlone) {
    QString text = QStringLiteral("x");
    plugin->HandleReplyError(QStringLiteral("EDisplayError"), QStringLiteral("UNQ_ACCESS_NODES_1"), text);
    EXPECT_EQ(text, QStringLiteral("x"));
    plugin->HandleReplyError(QString(), QStringLiteral("UNQ_ACCESS_NODES_1"), text);
    EXPECT_EQ(text, QStringLiteral("Sõlme indeks on juba kasutusel"));
}

// Group 3 hangs on a missing parent 99 and is removed. Node 12 has a valid channel 1, but its
// master 77 does not exist, and that alone removes it as well. Object 50 is of a class the plugin
// does not know and is kept as a generic object.
TEST_F(TPluginTest, LoadedObjectsAreLinkedAndOrphansRemoved) {
    host.LoadObjects(
        QList<TObjectRecord>{Channel(1, QStringLiteral("K1")),
                             Group(2, QStringLiteral("G1"), 1),
                             Group(3, QStringLiteral("Lost"), 99),
                             Node(10, QStringLiteral("Master"), 1, QStringLiteral("AR716E"), 1),
                             Node(11, QStringLiteral("Sub"), 1, QStringLiteral("AR721H"), 1, 10),
                             Node(12, QStringLiteral("SubOfMissing"), 1, QStringLiteral("AR721H"), 2, 77),
                             {QStringLiteral("Other"), QStringLiteral("Muu"), 0, 50,
                              QStringLiteral("Foreign"), true, QByteArray("x")}});
    EXPECT_EQ(host.SysObjects().FindById(3), nullptr);
    EXPECT_EQ(host.SysObjects().FindById(12), nullptr);
    ASSERT_NE(NodeById(11), nullptr);
    // Records refer to each other by id; after loading, the objects hold direct pointers to their
    // master and channel.
    EXPECT_EQ(NodeById(11)->Master(), NodeById(10));
    EXPECT_EQ(NodeById(11)->Channel(), ChannelById(1));
    EXPECT_EQ(NodeById(11)->Properties()->Kind(), TPropertiesKind::Door);
    EXPECT_NE(dynamic_cast<TClientGroup*>(host.SysObjects().FindById(2)), nullptr);
    EXPECT_NE(dynamic_cast<TGenericSysObject*>(host.SysObjects().FindById(50)), nullptr);

    QStringList kinds;
    plugin->EnumObjectClasses(
        [&](const QString& caption, const QString& cls) { kinds << caption + "=" + cls; });
    // The order is part of the check: doors come first, then channels, then door groups.
    EXPECT_EQ(kinds,
              (QStringList{"Uksed=TClientNode", "Kanalid=TClientChannel", "Ukse grupid=TClientGroup"}));
}

TEST_F(TPluginTest, NodesFollowTheirChannel) {
    host.LoadObjects(QList<TObjectRecord>{Channel(1, QStringLiteral("K1")),
                                          Node(10, QStringLiteral("Uks"), 1, QStringLiteral("AR725E"), 1)});
    TClientChannel* channel = ChannelById(1);
    TClientNode* node = NodeById(10);
    // In this test a status of 3 makes the channel active, while 2 leaves it inactive.
    host.DeliverStatus(1, ChannelStatus(3), 23);
    host.EventsDone();
    EXPECT_TRUE(channel->Active());
    int statusCalls = 0;
    struct TCounter : ISysObjectListener {
        int* calls;
        void SysObjectNotify(TCustomSysObject*, int) override { ++*calls; }
    } counter;
    // The counter is registered after the first delivery, so it counts the second one alone. Its
    // pointer has to be set before it is registered, because a notification writes through it.
    counter.calls = &statusCalls;
    node->AddStatusListener(&counter);
    host.DeliverStatus(1, ChannelStatus(2), 23);
    host.EventsDone();
    EXPECT_FALSE(channel->Active());
    EXPECT_EQ(statusCalls, 1); // the channel's change reached the node's dependants

    host.DeliverStatus(10, NodeStatus(0x0013), 23);
    // The flags are read without a call to EventsDone(): they are stored as soon as the status is
    // delivered.
    EXPECT_EQ(node->Flags(), 0x0013);
    channel->Notify(plugin, TSoyalAccessPlugin::ResetStatusCode);
    node->Notify(plugin, TSoyalAccessPlugin::ResetStatusCode);
    EXPECT_EQ(node->Flags(), 0);
    // The counter lives on the stack and the node outlives this function, so leaving it registered
    // would give the node a dangling pointer.
    node->RemoveStatusListener(&counter);
}

// Setting an id looks the object up at once. Null and an id that is not loaded, such as master
// 12345 or channel 2, both give a null pointer instead of an error, and setting a valid id
// afterwards restores the link.
TEST_F(TPluginTest, ClientNodeReferencesFollowTheirIds) {
    host.LoadObjects(QList<TObjectRecord>{Channel(1, QStringLiteral("K1")),
                                          Node(10, QStringLiteral("M"), 1, QStringLiteral("AR716E"), 1),
                                          Node(11, QStringLiteral("S"), 1, QStringLiteral("AR721H"), 1, 10)});
    TClientNode* sub = NodeById(11);
    sub->SetMasterId(Variant::Null());
    EXPECT_EQ(sub->Master(), nullptr);
    sub->SetMasterId(12345);
    EXPECT_EQ(sub->Master(), nullptr);
    sub->SetMasterId(10);
    EXPECT_EQ(sub->Master(), NodeById(10));
    sub->SetChannelId(2);
    EXPECT_EQ(sub->Channel(), nullptr);
    sub->SetChannelId(1);
    EXPECT_EQ(sub->Channel(), ChannelById(1));
    // Removing the channel unlinks its nodes before it goes.
    host.RemoveObject(1);
    EXPECT_EQ(sub->Channel(), nullptr);
}

// Channel 1 holds indices 1, 2 and 4 at its top level, so the lowest gap, 3, is offered. The
// sixteen sub-nodes of node 10 are on the same channel and use 1 to 16, but they do not count
// there: each master numbers its own sub-nodes.
TEST_F(TPluginTest, NextFreeNodeIndexAndItsLimits) {
    QList<TObjectRecord> records{Channel(1, QStringLiteral("K1")),
                                 Node(10, QStringLiteral("A"), 1, QStringLiteral("AR716E"), 1),
                                 Node(11, QStringLiteral("B"), 1, QStringLiteral("AR716E"), 2),
                                 Node(12, QStringLiteral("C"), 1, QStringLiteral("AR716E"), 4)};
    for (int i = 1; i <= 16; ++i)
        records << Node(100 + i, QStringLiteral("S%1").arg(i), 1, QStringLiteral("AR721H"), quint8(i), 10);
    host.LoadObjects(records);
    EXPECT_EQ(NextFreeNodeIndex(ChannelById(1), -1), 3);
    // Node 11 has no sub-nodes yet, so its numbering starts at 1.
    EXPECT_EQ(NextFreeNodeIndex(ChannelById(1), 11), 1);
    try {
        // All 16 places under node 10 are taken. This is reported as an exception with text for
        // the operator, so a caller gets no index to test.
        NextFreeNodeIndex(ChannelById(1), 10);
        ADD_FAILURE() << "a full master was accepted";
    } catch (const EDisplayError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Rohkem alam-sõlmi lisada ei ole võimalik!"));
    }
}

// Bit 0x0004 is what matters: 0x0007 and 0x0017 both contain it, 0x0003 does not. The map is shown
// when the bit appears, not while it stays set. The change from 0x0007 to 0x0017 therefore shows
// nothing new, and the bit must go away before it can bring up the map again.
TEST_F(TPluginTest, AlarmBringsTheNodeOnTheMapOncePerRaise) {
    GoOnline({});
    // The host finds a map object for the node (here a door linked to nothing, so it does not
    // listen to the node itself).
    TVeskoraFlexPanel panel;
    TFlexControl* mapObject = TFlexControlRegistry::Create(QStringLiteral("TAccessDoor"), &panel);
    ASSERT_NE(mapObject, nullptr);
    panel.AddControl(mapObject);
    host.SetMapAvailable(true);
    host.SetMapObject(10, mapObject);
    host.LoadObjects(QList<TObjectRecord>{Channel(1, QStringLiteral("K1")),
                                          Node(10, QStringLiteral("Uks"), 1, QStringLiteral("AR725E"), 1)});
    // Counts in the host's whole call log on each use, so the number adds up: 1 after the first
    // alarm, 2 after the second.
    auto shown = [&] { return host.Calls().filter(QStringLiteral("ShowMapObject")).size(); };
    host.DeliverStatus(10, NodeStatus(0x0007), 23);
    host.DeliverStatus(10, NodeStatus(0x0017), 23); // still in alarm
    EXPECT_EQ(shown(), 1);
    host.DeliverStatus(10, NodeStatus(0x0003), 23);
    host.DeliverStatus(10, NodeStatus(0x0007), 23);
    EXPECT_EQ(shown(), 2);
    host.EventsDone();
}

// Adding an object pulls in what it depends on, such as its channel and master, and may ask
// whether to take what hangs below it. Removing works downwards: a channel takes its groups and
// nodes along. The plugin changes no list itself but reports each related object through one of
// the two callbacks.
TEST_F(TPluginTest, SelectionTakesRelatedObjectsAlong) {
    host.LoadObjects(
        QList<TObjectRecord>{Channel(1, QStringLiteral("K1")), Group(2, QStringLiteral("G"), 1),
                             Node(10, QStringLiteral("M1"), 1, QStringLiteral("AR716E"), 1),
                             Node(11, QStringLiteral("S1"), 1, QStringLiteral("AR721H"), 1, 10),
                             Node(12, QStringLiteral("M2"), 1, QStringLiteral("AR716E"), 2),
                             Node(13, QStringLiteral("S2"), 1, QStringLiteral("AR721H"), 1, 12)});
    QList<int> added, removed;
    // The callbacks note ids in the order they are called, and the expected lists depend on that
    // order.
    auto add = [&](TCustomSysObject* o) { added << o->Id(); };
    auto remove = [&](TCustomSysObject* o) { removed << o->Id(); };

    plugin->HandleObjectSelection(NodeById(11), false, remove, add, SysObjectAction::Added);
    EXPECT_EQ(added, (QList<int>{1, 10})); // a sub-node model asks nothing
    added.clear();
    plugin->HandleObjectSelection(host.SysObjects().FindById(2), false, remove, add, SysObjectAction::Added);
    EXPECT_EQ(added, (QList<int>{1}));
    added.clear();

    // One answer is registered for two calls: Yes to all given for node 10 also settles node 12.
    host.ExpectTaskDialog(QStringLiteral("alamsõlmed"), TaskResult::YesToAll);
    plugin->HandleObjectSelection(NodeById(10), true, remove, add, SysObjectAction::Added);
    plugin->HandleObjectSelection(NodeById(12), true, remove, add, SysObjectAction::Added); // remembered
    // Channel 1 is reported once for each master. The plugin does not filter out repeats, so the
    // receiver of the callback has to cope with an object it already has.
    EXPECT_EQ(added, (QList<int>{1, 11, 1, 13}));
    host.Notify(QStringLiteral("DepartmentChanging"));
    // The remembered answer lasts until the department changes; 0 means that none is held, and the
    // next question is asked again.
    EXPECT_EQ(plugin->RememberedAnswer(), 0);

    host.ExpectTaskDialog(QStringLiteral("kanali grupid"), TaskResult::Cancel);
    // Cancel leaves the selection through an exception, so code that calls this must let EAbort
    // pass or handle it.
    EXPECT_THROW(plugin->HandleObjectSelection(ChannelById(1), true, remove, add, SysObjectAction::Added),
                 EAbort);

    // An action of 0 is the removal case here: ids now arrive through the remove callback. Master
    // 10 takes its own sub-node 11 along, but not 13, which belongs to the other master.
    plugin->HandleObjectSelection(NodeById(10), false, remove, add, 0);
    EXPECT_EQ(removed, (QList<int>{11}));
    removed.clear();
    plugin->HandleObjectSelection(NodeById(11), false, remove, add, 0);
    EXPECT_TRUE(removed.isEmpty()); // not an E-family model
    plugin->HandleObjectSelection(ChannelById(1), false, remove, add, 0);
    EXPECT_EQ(removed, (QList<int>{2, 10, 11, 12, 13}));
}

// The plugin adds its class and method to the script registry when it gets the notification, with
// the registry passed as the argument. The method is called by its name in capitals. A node of
// model AR829E counts as a door, one of model AR401DI does not.
TEST_F(TPluginTest, ReportScriptGetsTheDoorTest) {
    host.LoadObjects(QList<TObjectRecord>{Channel(1, QStringLiteral("K1")),
                                          Node(10, QStringLiteral("Uks"), 1, QStringLiteral("AR829E"), 1),
                                          Node(11, QStringLiteral("IO"), 1, QStringLiteral("AR401DI"), 2)});
    TScriptRegistry scripts;
    host.Notify(QStringLiteral("ReportScriptInit"), &scripts);
    EXPECT_EQ(scripts.ParentClass(QStringLiteral("TClientNode")), QStringLiteral("TCustomSysObject"));
    EXPECT_TRUE(scripts.Call(QStringLiteral("TClientNode"), QStringLiteral("ISDOOR"), NodeById(10)).ToBool());
    EXPECT_FALSE(
        scripts.Call(QStringLiteral("TClientNode"), QStringLiteral("ISDOOR"), NodeById(11)).ToBool());
}

// The last argument of HandleSettings() picks the direction: false loads, true saves. Before each
// load the button is set to the opposite of the expected value, so a load that did nothing would
// be noticed.
TEST_F(TPluginTest, SettingsAreSavedAndLoadedUnderTheBasePath) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        // The block ends this registry's life before the same file is opened again below, so the
        // second one has to read what was saved and cannot share any state with the first.
        TRegistry empty(file);
        MapDoorHooks()->Item(QStringLiteral("bbDoorsVisible"))->SetDown(false);
        plugin->HandleSettings(empty, QStringLiteral("\\Klient"), false);
        EXPECT_TRUE(MapDoorHooks()->Item(QStringLiteral("bbDoorsVisible"))->Down()); // absent: doors shown
        EXPECT_TRUE(plugin->GroupsExpanded());
        EXPECT_EQ(plugin->GroupColumnWidth(), 0);
        EXPECT_EQ(plugin->SettingsBasePath(), QStringLiteral("\\Klient"));
        MapDoorHooks()->Item(QStringLiteral("bbDoorsVisible"))->SetDown(false);
        plugin->HandleSettings(empty, QStringLiteral("\\Klient"), true);
    }
    TRegistry saved(file);
    // The plugin adds its own "\Settings\Soyal" to the base path it was given. Opening without
    // creating the key makes this fail if nothing was saved there.
    ASSERT_TRUE(saved.OpenKey(QStringLiteral("\\Klient\\Settings\\Soyal"), false));
    EXPECT_FALSE(saved.ReadBool(QStringLiteral("Show doors")));
    EXPECT_TRUE(saved.ReadBool(QStringLiteral("Groups expanded")));
    EXPECT_TRUE(saved.KeyExists(QStringLiteral("Trees")));
    // The key opened for the checks is closed so that HandleSettings() starts from the same
    // position as in the first block.
    saved.CloseKey();
    MapDoorHooks()->Item(QStringLiteral("bbDoorsVisible"))->SetDown(true);
    plugin->HandleSettings(saved, QStringLiteral("\\Klient"), false);
    EXPECT_FALSE(MapDoorHooks()->Item(QStringLiteral("bbDoorsVisible"))->Down());
}

TEST_F(TPluginTest, GoingOfflineClearsTheTreeAndTheSameStateDoesNothing) {
    host.LoadObjects(QList<TObjectRecord>{Channel(1, QStringLiteral("K1"))});
    TSystemSettings* settings = SystemSettings();
    // The tab with the tree is made current before the plugin goes online.
    settings->findChild<QTabWidget*>(QStringLiteral("pgSettings"))->setCurrentWidget(settings->NetworkPage());
    GoOnline({});
    ASSERT_EQ(settings->Tree()->topLevelItemCount(), 1);
    TLinkedTreeNode* row = settings->Tree()->topLevelItem(0);
    plugin->SetPluginOnline(true); // unchanged: the tree is not rebuilt
    // The same row pointer means the item survived. A rebuild would delete the rows, and with them
    // the operator's selection.
    EXPECT_EQ(settings->Tree()->topLevelItem(0), row);
    host.SetServiceStatus(false);
    EXPECT_EQ(settings->Tree()->topLevelItemCount(), 0);
    // The channel keeps a pointer to its row, so clearing the tree must reset it too, or it would
    // point to a deleted item.
    EXPECT_EQ(ChannelById(1)->Row(), nullptr);
}

namespace {

// An owner of a bar table, as a form would be.
struct TBarOwner {
    int clicks = 0;
    // Read by the Visible rules of the rows; setting it has no effect on the items until
    // UpdateVisible() runs.
    bool shown = true;
    void Click() { ++clicks; }
    QList<std::pair<int, int>> sent; // tag, open period of each clicked item
    // Takes the clicked item as its argument, so one method can serve many rows and tell them
    // apart by tag and open period.
    void Send(TBarItem* sender) { sent.append({sender->Tag(), sender->OpenPeriod()}); }
};

} // namespace

// A shared handler is told the tag and the open period of its row, in each prefixed copy of the
// rows, whatever the items are called.
TEST(BarTable, ARowsTagAndOpenPeriodReachItsItemsInEveryCopy) {
    using R = TBarItemRow<TBarOwner>;
    static constexpr R rows[] = {
        R{.Name = "Plain", .SenderHandler = &TBarOwner::Send},
        R{.Name = "Tagged", .SenderHandler = &TBarOwner::Send, .Tag = 4},
        R{.Name = "Timed", .SenderHandler = &TBarOwner::Send, .Tag = 3, .OpenPeriod = 15},
        R{.Name = "Asking", .SenderHandler = &TBarOwner::Send, .Tag = 3, .OpenPeriod = TBarItem::AskPeriod},
    };
    TBarOwner owner;
    QObject parent;
    TBarTable table("Test");
    // The prefix goes in front of each row's name, giving bbOnePlain here and bbTwoPlain in the
    // next call. Without it the second copy would repeat the names of the first, which Build()
    // refuses.
    table.Build(std::span<const R>(rows), &owner, &parent, {}, QStringLiteral("bbOne"));
    table.Build(std::span<const R>(rows), &owner, &parent, {}, QStringLiteral("bbTwo"));
    // Clicks run against the order of building, in copies as well as in rows, so a tag taken from
    // the wrong position or from the last row built would show up.
    for (const char* prefix : {"bbTwo", "bbOne"})
        for (const char* name : {"Asking", "Timed", "Tagged", "Plain"})
            table.Item(QString::fromLatin1(prefix) + QString::fromLatin1(name))->Click();
    // A row that leaves out Tag or OpenPeriod delivers 0 for it, as in {4, 0} and {0, 0}.
    // AskPeriod is handed on unchanged; the table itself does not ask for a period. The list is
    // expected twice, once for each prefix.
    const QList<std::pair<int, int>> once{{3, TBarItem::AskPeriod}, {3, 15}, {4, 0}, {0, 0}};
    EXPECT_EQ(owner.sent, once + once);
}

// A caption heads a menu without a handler and is shown by its rule alone; it never becomes a
// command, and it does not make a submenu worth showing. Every other kind without a handler stays
// hidden.
TEST(BarTable, ACaptionShowsWithoutAHandlerAndEveryOtherKindDoesNot) {
    using R = TBarItemRow<TBarOwner>;
    using K = TBarItemKind;
    static constexpr R rows[] = {
        R{.Name = "bbCaption", .Caption = "Pealkiri", .Kind = K::Caption},
        R{.Name = "bbRuledCaption",
          .Caption = "Reegliga",
          .Visible = [](const TBarOwner& o) { return o.shown; },
          .Kind = K::Caption},
        R{.Name = "bbButton", .Caption = "Nupp", .Kind = K::Button},
        R{.Name = "bbCheck", .Caption = "Linnuke", .Kind = K::Check},
        R{.Name = "bsiOnlyCaption", .Caption = "Menüü", .Kind = K::Submenu},
        R{.Name = "bbInside", .Caption = "Sees", .Parent = "bsiOnlyCaption", .Kind = K::Caption},
    };
    TBarOwner owner;
    QObject parent;
    TBarTable table("Test");
    table.Build(std::span<const R>(rows), &owner, &parent);
    auto item = [&](const char* name) { return table.Item(QString::fromLatin1(name)); };
    EXPECT_TRUE(item("bbCaption")->isVisible());
    EXPECT_TRUE(item("bbRuledCaption")->isVisible());
    // Visible although the submenu around it is hidden: isVisible() gives the item's own state and
    // not that of its parent.
    EXPECT_TRUE(item("bbInside")->isVisible());
    for (const char* name : {"bbButton", "bbCheck", "bsiOnlyCaption"})
        EXPECT_FALSE(item(name)->isVisible()) << name;
    // Changing the owner is not noticed by itself; the rule is evaluated again in UpdateVisible().
    // The caption without a rule is unaffected.
    owner.shown = false;
    table.UpdateVisible();
    EXPECT_FALSE(item("bbRuledCaption")->isVisible());
    EXPECT_TRUE(item("bbCaption")->isVisible());

    // Whatever the account may do, a caption is text, not a choice.
    table.UpdateEnabled({[](const QString&) { return true; }, [](const TBarRight&) { return true; }});
    EXPECT_TRUE(item("bbCaption")->IsCaption());
    EXPECT_FALSE(item("bbCaption")->isEnabled());
    EXPECT_FALSE(item("bbButton")->IsCaption());
    EXPECT_TRUE(item("bbCaption")->font().bold());
    int triggered = 0;
    // A caption has no handler to count clicks with, so the test listens to the action's own
    // signal. A disabled action does not emit it, which is why the count stays 0.
    QObject::connect(item("bbCaption"), &QAction::triggered, [&] { ++triggered; });
    item("bbCaption")->Click();
    EXPECT_EQ(triggered, 0);
}

TEST(BarTable, RowsDecideShowingAndEnablingAndNamesAreChecked) {
    using R = TBarItemRow<TBarOwner>;
    using K = TBarItemKind;
    // The order of the rows matters to the end of the test: the last two, from index 4 on, form a
    // complete menu with one command and are built a second time.
    static constexpr R rows[] = {
        R{.Name = "bbRule",
          .Caption = "Reegel",
          .Handler = &TBarOwner::Click,
          .Visible = [](const TBarOwner& o) { return o.shown; }},
        R{.Name = "bbNoHandler", .Caption = "Tühi"},
        R{.Name = "bsiEmpty", .Caption = "Tühi menüü", .Kind = K::Submenu},
        R{.Name = "bbInEmpty", .Caption = "Ilma", .Parent = "bsiEmpty"},
        R{.Name = "bsiFull", .Caption = "Menüü", .Kind = K::Submenu},
        R{.Name = "bbInFull",
          .Caption = "Sees",
          .Handler = &TBarOwner::Click,
          .Command = "Cmd",
          .Right = {TAccessInfo::Kind::TableWrite, 0, "SysObjects"},
          .Parent = "bsiFull"},
    };
    TBarOwner owner;
    QObject parent;
    TBarTable table("Test");
    int runs = 0;
    // The fourth argument wraps each handler: the table calls this function with the handler and
    // leaves it to run it. Counting here proves that a click takes this way and does not call the
    // owner directly.
    table.Build(std::span<const R>(rows), &owner, &parent, [&](const std::function<void()>& handler) {
        ++runs;
        handler();
    });
    auto visible = [&](const char* name) { return table.Item(QString::fromLatin1(name))->isVisible(); };
    EXPECT_TRUE(visible("bbRule"));
    EXPECT_FALSE(visible("bbNoHandler"));
    // Its one item has no handler and is hidden, so the submenu has nothing to offer and hides as
    // well. The submenu bsiFull shows because bbInFull has a handler.
    EXPECT_FALSE(visible("bsiEmpty"));
    EXPECT_TRUE(visible("bsiFull"));
    owner.shown = false;
    table.UpdateVisible();
    EXPECT_FALSE(visible("bbRule"));

    // A row that names both a command and a right needs the two together; lacking either one
    // disables it.
    const struct {
        bool command, granted, enabled;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        // The callbacks compare the names, so the test also fails if a row's Command or Right
        // arrives under another name.
        table.UpdateEnabled(
            {[&](const QString& name) { return c.command && name == QLatin1String("Cmd"); },
             [&](const TBarRight& right) { return c.granted && right.Name == QLatin1String("SysObjects"); }});
        EXPECT_EQ(table.Item(QStringLiteral("bbInFull"))->ItemEnabled(), c.enabled);
        EXPECT_TRUE(table.Item(QStringLiteral("bbRule"))->ItemEnabled()); // needs nothing
    }
    // The last case left bbInFull disabled, and a click on a disabled item would do nothing, so
    // everything is granted again first.
    table.UpdateEnabled({[](const QString&) { return true; }, [](const TBarRight&) { return true; }});
    table.Item(QStringLiteral("bbInFull"))->Click();
    EXPECT_EQ(owner.clicks, 1);
    EXPECT_EQ(runs, 1);

    // Item() is for names that must exist and throws for an unknown one; Find() returns null and
    // suits names that may be missing.
    EXPECT_THROW(table.Item(QStringLiteral("bbMistyped")), EBugCheckError);
    EXPECT_EQ(table.Find(QStringLiteral("bbMistyped")), nullptr);
    EXPECT_THROW(table.Build(std::span<const R>(rows), &owner, &parent), EBugCheckError); // names twice
    // A prefix names a second copy, its Parent too.
    table.Build(std::span<const R>(rows).subspan(4), &owner, &parent, {}, QStringLiteral("x"));
    auto* copy = qobject_cast<TBarSubItem*>(table.Find(QStringLiteral("xbsiFull")));
    ASSERT_NE(copy, nullptr);
    // The Parent name gets the prefix too. Otherwise xbbInFull would end up in the first bsiFull
    // and the copied menu would stay empty.
    EXPECT_EQ(copy->Items(), QList<QAction*>{table.Find(QStringLiteral("xbbInFull"))});
}
