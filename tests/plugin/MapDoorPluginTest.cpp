#include "PluginFixture.h"
#include "core/Exceptions.h"
#include "core/MapFile.h"
#include "core/MapSchema.h"
#include "core/Registry.h"
#include "mapdoors/AccessDoor.h"
#include "mapdoors/DoorImages.h"
#include "mapdoors/DoorState.h"
#include "mapdoors/MapDoorHooks.h"
#include "plugin/DoorCommands.h"
#include "ui/map/VeskoraFlexPanel.h"

#include <QBuffer>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace {

namespace S = DoorStates;

// One solid colour, and PNG loses nothing, so a test can compare a painted pixel exactly whatever
// frame or scale the door was drawn with.
QByteArray Png(const QSize& size, const QColor& colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The plug-in with a map panel as the host shows it, a channel and a door node on it.
class TMapDoorTest : public TPluginTest {
protected:
    // The panel must be known to the plug-in before the map is made and announced. The layer tests
    // count on the "Doors" layer being there once this is done.
    void SetUp() override {
        TPluginTest::SetUp();
        plugin->SetMapPanel(&panel);
        panel.NewMap(500000, 400000);
        plugin->DoMapChanged(&panel);
    }
    // The panel is a member of this class and is destroyed before the base's members, so the
    // plug-in has to drop its pointer here, after the map has been emptied.
    void TearDown() override {
        panel.ClearMap();
        plugin->SetMapPanel(nullptr);
    }
    void LoadSite(bool channelEnabled = true) {
        GoOnline({});
        TObjectRecord channel = Channel(1, QStringLiteral("K1"));
        channel.Enabled = channelEnabled;
        host.LoadObjects(
            QList<TObjectRecord>{channel, Node(10, QStringLiteral("Uks 1"), 1, QStringLiteral("AR725E"), 1)});
    }
    // The status counts as delivered once EventsDone has followed it, so the helper does both and
    // a test can look at the door straight away.
    void ChannelWorking(bool working) {
        host.DeliverStatus(1, ChannelStatus(working ? 3 : 1), 23);
        host.EventsDone();
    }
    // The flags replace the earlier ones and are not added to them. In these tests 0x0003 gives a
    // closed door; 0x0004 on top of it raises the alarm, 0x0010 opens the door and 0x0040 locks
    // it.
    void NodeFlags(quint16 flags) {
        host.DeliverStatus(10, NodeStatus(flags), 23);
        host.EventsDone();
    }
    TAccessDoor* NewDoor(const QString& name, int linkId = -1) {
        // Made by class name through the registry instead of with new, so the tests also cover the
        // door's registration.
        auto* door = qobject_cast<TAccessDoor*>(
            TFlexControlRegistry::Create(QString::fromLatin1(TAccessDoor::ClassNameText), &panel));
        EXPECT_NE(door, nullptr);
        door->SetName(name);
        panel.AddControl(door);
        door->SetDocRect(QRect(10000, 10000, 32000, 32000));
        // The link is set after the door is on the panel, so it can find its node at once. The
        // default of -1 leaves the door unlinked.
        door->LinkProp()->SetLinkId(linkId);
        return door;
    }
    // Counts over the whole log of the test, so a second request shows as 2 and not as 1.
    int Shown() const { return host.Calls().filter(QStringLiteral("ShowMapObject")).size(); }

    TVeskoraFlexPanel panel;
};

// Takes one door through a whole alarm: raised, blinking, changed underneath, cleared and raised
// again. Blinking is driven by calling Tick, so no timer has to run.
TEST_F(TMapDoorTest, AlarmBlinksComesIntoViewOnceAndClearingStopsOnClosed) {
    LoadSite();
    ChannelWorking(true);
    TAccessDoor* door = NewDoor(QStringLiteral("D1"), 10);
    // The object name is what the log line checked below carries; SetName alone sets the door's
    // own name.
    door->setObjectName(QStringLiteral("D1"));
    // The starting point is a quiet closed door, so that the blinking and the request that follow
    // can only come from the alarm.
    NodeFlags(0x0003);
    ASSERT_EQ(door->State(), S::Closed);
    EXPECT_FALSE(panel.Blinker().IsRegistered(door));

    NodeFlags(0x0007);
    EXPECT_EQ(door->State(), S::Alarm);
    EXPECT_TRUE(panel.Blinker().IsRegistered(door));
    // The door brings itself into view; the node, seeing a door listen, does not ask again.
    EXPECT_EQ(host.Calls().filter(QStringLiteral("ShowMapObject(D1, flashing)")).size(), 1);
    // The total is one as well, so nothing else asked under another name.
    EXPECT_EQ(Shown(), 1);
    // A blink shows the state beneath the alarm, the next one the alarm again.
    QList<int> frames;
    for (int i = 0; i < 4; ++i) {
        panel.Blinker().Tick();
        frames << door->FrameIndex();
    }
    EXPECT_EQ(frames, (QList<int>{S::Closed, S::Alarm, S::Closed, S::Alarm}));

    NodeFlags(0x0017); // still in alarm, now open as well: no second request
    EXPECT_EQ(door->State(), S::Alarm);
    EXPECT_EQ(Shown(), 1);
    panel.Blinker().Tick();
    // The flags 0x0017 hold both alarm and open, so the picture beneath the alarm is now the open
    // one. The choice by the last frame keeps the check right in either phase of the blink.
    EXPECT_EQ(door->FrameIndex(), frames.last() == S::Alarm ? S::Open : S::Alarm);

    NodeFlags(0x0003);
    EXPECT_EQ(door->State(), S::Closed);
    EXPECT_FALSE(panel.Blinker().IsRegistered(door));
    EXPECT_EQ(door->FrameIndex(), S::Closed);
    // One more tick after the alarm has gone must not bring its picture back.
    panel.Blinker().Tick();
    EXPECT_EQ(door->FrameIndex(), S::Closed);

    NodeFlags(0x0007); // a new alarm asks again
    EXPECT_EQ(Shown(), 2);
}

// The channel is looked at before the node: a disabled channel wins over one that is not working,
// and both win over any node flags. The last case has both faults at once and must show Disabled.
TEST_F(TMapDoorTest, ChannelNotActiveOrDisabledDecidesOverNodeFlags) {
    struct TCase {
        bool ChannelEnabled;
        bool ChannelWorking;
        quint16 Flags;
        int Expected;
    } cases[] = {
        {true, true, 0x0007, S::Alarm},
        {true, false, 0x0007, S::NoCommunication},
        {true, false, 0x0013, S::NoCommunication},
        {false, true, 0x0007, S::Disabled},
        {false, false, 0x0043, S::Disabled},
    };
    for (const TCase& c : cases) {
        // Loaded anew for each case, because the enabled flag is part of the channel's record.
        LoadSite(c.ChannelEnabled);
        ChannelWorking(c.ChannelWorking);
        TAccessDoor* door = NewDoor(QStringLiteral("D1"), 10);
        NodeFlags(c.Flags);
        EXPECT_EQ(door->State(), c.Expected)
            << c.ChannelEnabled << c.ChannelWorking << " 0x" << std::hex << c.Flags;
        // Directly after the status the frame equals the state even in alarm; the picture beneath
        // appears with the first blink.
        EXPECT_EQ(door->FrameIndex(), c.Expected);
        // Otherwise the next case would find a second door listening to node 10.
        panel.DeleteControl(door);
    }
}

// An upload's progress is a record per step: the door stays as it was through them, and the
// channel's going down and coming back reach it at once, however many records came between.
TEST_F(TMapDoorTest, AChannelsProgressLeavesItsDoorsAndItsGoingDownReachesThem) {
    LoadSite();
    ChannelWorking(true);
    TAccessDoor* door = NewDoor(QStringLiteral("D1"), 10);
    NodeFlags(0x0003);
    ASSERT_EQ(door->State(), S::Closed);
    const struct {
        quint8 status;
        int expected;
    } steps[] = {{5, S::Closed}, {4, S::Closed},          {2, S::NoCommunication},
                 {5, S::Closed}, {0, S::NoCommunication}, {3, S::Closed}};
    for (const auto& step : steps) {
        SCOPED_TRACE(int(step.status));
        for (int p = 1; p <= 20; ++p)
            host.DeliverStatus(1, ChannelStatus(step.status, p, 20), 23);
        host.EventsDone();
        EXPECT_EQ(door->State(), step.expected);
        EXPECT_EQ(door->FrameIndex(), step.expected);
    }
}

TEST_F(TMapDoorTest, UnlinkedDoorShowsOnlyInDesignMode) {
    LoadSite();
    TAccessDoor* unlinked = NewDoor(QStringLiteral("D1"));
    TAccessDoor* linked = NewDoor(QStringLiteral("D2"), 10);
    // At run time a door without a link has no state to show, so it stays hidden until someone
    // edits the map.
    EXPECT_FALSE(unlinked->ControlVisible());
    EXPECT_TRUE(linked->ControlVisible());
    panel.SetDesignMode(true);
    EXPECT_TRUE(unlinked->ControlVisible());
    EXPECT_TRUE(linked->ControlVisible());
    // Linking in design mode shows the door closed, whatever its node says.
    NodeFlags(0x0007);
    TAccessDoor* drawn = NewDoor(QStringLiteral("D3"), 10);
    EXPECT_EQ(drawn->State(), S::Closed);
    // Leaving design mode works the states out again. The node's flags say alarm, but the channel
    // decides first.
    panel.SetDesignMode(false);
    EXPECT_FALSE(unlinked->ControlVisible());
    // The channel is enabled but has reported nothing yet: not active.
    EXPECT_EQ(drawn->State(), S::NoCommunication);
}

// Setting either side moves the other one along, whichever is set. Once the door has its own
// picture, a width of 60000 leaves the height at 25000.
TEST_F(TMapDoorTest, DoorWithoutOwnPictureStaysSquare) {
    TAccessDoor* door = NewDoor(QStringLiteral("D1"));
    door->WidthProp->Set(40000);
    EXPECT_EQ(door->HeightProp->Get(), 40000);
    door->HeightProp->Set(25000);
    EXPECT_EQ(door->WidthProp->Get(), 25000);
    // With its own picture the sides are free, and the picture is read as eight frames.
    door->PictureProp()->SetValue(Png(QSize(800, 100), Qt::green));
    EXPECT_EQ(door->PictureProp()->Columns(), 8);
    door->WidthProp->Set(60000);
    EXPECT_EQ(door->HeightProp->Get(), 25000);
    door->PictureProp()->ClearNotify();
    // Without its own picture the property goes back to a single column; the default icons are not
    // counted here.
    EXPECT_EQ(door->PictureProp()->Columns(), 1);
}

TEST_F(TMapDoorTest, HintNamesTheDoorAndItsState) {
    LoadSite();
    ChannelWorking(true);
    TAccessDoor* door = NewDoor(QStringLiteral("D1"), 10);
    NodeFlags(0x0043);
    EXPECT_EQ(door->HintProp->Get(), QStringLiteral("D1 (Lukustatud)"));
    door->SetName(QStringLiteral("Peauks"));
    EXPECT_EQ(door->HintProp->Get(), QStringLiteral("Peauks (Lukustatud)"));
    NodeFlags(0x0013);
    EXPECT_EQ(door->HintProp->Get(), QStringLiteral("Peauks (Avatud)"));
    EXPECT_EQ(door->toolTip(), door->HintProp->Get());
    // Inside the host's batch the hint and its tooltip wait for the batch's end, then show the
    // last state.
    host.DeliverStatus(10, NodeStatus(0x0043), 23);
    host.DeliverStatus(10, NodeStatus(0x0003), 23);
    host.DeliverStatus(10, NodeStatus(0x0043), 23);
    EXPECT_EQ(door->State(), DoorStates::Locked);
    EXPECT_EQ(door->HintProp->Get(), QStringLiteral("Peauks (Avatud)"));
    EXPECT_EQ(door->toolTip(), QStringLiteral("Peauks (Avatud)"));
    host.EventsDone();
    EXPECT_EQ(door->HintProp->Get(), QStringLiteral("Peauks (Lukustatud)"));
    EXPECT_EQ(door->toolTip(), door->HintProp->Get());
    // A state the door showed before under another name is named anew.
    door->SetName(QStringLiteral("Tagauks"));
    NodeFlags(0x0013);
    EXPECT_EQ(door->HintProp->Get(), QStringLiteral("Tagauks (Avatud)"));
    EXPECT_EQ(door->toolTip(), door->HintProp->Get());
}

// Saves while a door is blinking and checks which properties are written. FrameIndex follows from
// the state, and the layer is left out when it is "Doors", the one a door gets on loading without
// it.
TEST_F(TMapDoorTest, StoredPropertiesLeaveOutFrameAndTheDoorLayer) {
    LoadSite();
    ChannelWorking(true);
    NewDoor(QStringLiteral("D1"), 10);
    TAccessDoor* other = NewDoor(QStringLiteral("D2"), 10);
    panel.AddLayer(QStringLiteral("Muu"));
    other->LayerProp->Set(QStringLiteral("Muu"));
    NodeFlags(0x0007);
    // Half-way through a blink the frame differs from the state, which is when a stored FrameIndex
    // would do harm.
    panel.Blinker().Tick();

    const TMapDocument doc = panel.SaveDocument();
    ASSERT_EQ(doc.Controls.size(), 2);
    for (const TMapControl& c : doc.Controls) {
        EXPECT_EQ(c.ClassName, QStringLiteral("TAccessDoor"));
        EXPECT_EQ(c.Find(QStringLiteral("FrameIndex")), nullptr);
        EXPECT_EQ(c.Find(QStringLiteral("Reference")), nullptr);
        // Fatal, since the next line reads through the pointer.
        ASSERT_NE(c.Find(QStringLiteral("Link")), nullptr);
        EXPECT_EQ(c.Find(QStringLiteral("Link"))->toInt(), 10);
        EXPECT_NE(c.Find(QStringLiteral("State")), nullptr);
    }
    EXPECT_EQ(doc.Controls[0].Find(QStringLiteral("Layer")), nullptr);
    ASSERT_NE(doc.Controls[1].Find(QStringLiteral("Layer")), nullptr);
    EXPECT_EQ(doc.Controls[1].Find(QStringLiteral("Layer"))->toString(), QStringLiteral("Muu"));

    // Read back, the doors are on their layers and linked again.
    panel.LoadDocument(doc);
    ASSERT_EQ(panel.Controls().size(), 2);
    // Loading makes new controls, so the doors are fetched from the panel again and the earlier
    // pointers are not used any more.
    auto* d1 = qobject_cast<TAccessDoor*>(panel.Controls()[0]);
    auto* d2 = qobject_cast<TAccessDoor*>(panel.Controls()[1]);
    ASSERT_TRUE(d1 && d2);
    EXPECT_EQ(d1->LayerProp->Get(), QStringLiteral("Doors"));
    EXPECT_EQ(d2->LayerProp->Get(), QStringLiteral("Muu"));
    // The link was stored as an id, so this shows that it was resolved to the node again.
    EXPECT_EQ(d1->Node(), NodeById(10));
    EXPECT_EQ(d1->State(), S::Alarm);
}

TEST_F(TMapDoorTest, PointerAndLinkPointsOfADoor) {
    LoadSite();
    TAccessDoor* door = NewDoor(QStringLiteral("D1"));
    // 5001 - 1000 = 4001, and half of that, 2000.5, becomes 2000: an odd size brings the rounding
    // out. The points go clockwise from the top left corner, with the centre last.
    door->SetDocRect(QRect(0, 0, 5001, 5001));
    // Nine points of the rectangle (0, 0)..(width - 1000, height - 1000), middles rounded down.
    ASSERT_EQ(door->DefaultLinkPointCount(), 9);
    const QList<QPoint> expected{{0, 0},       {2000, 0}, {4001, 0}, {4001, 2000}, {4001, 4001},
                                 {2000, 4001}, {0, 4001}, {0, 2000}, {2000, 2000}};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(door->DefaultLinkPoint(i), expected[i]) << "point " << i;

    // The hand only over a linked door at run time.
    EXPECT_EQ(door->Cursor(), FlexCursor::Default);
    door->LinkProp()->SetLinkId(10);
    EXPECT_EQ(door->Cursor(), FlexCursor::Hand);
    panel.SetDesignMode(true);
    EXPECT_EQ(door->Cursor(), FlexCursor::Default);
    panel.SetDesignMode(false);

    // The highlight changes the transparency by 20 each way, once per change.
    const int before = door->TransparencyProp->Get();
    door->SetHighlight(true);
    // A repeated call with the same value must not add another 20.
    door->SetHighlight(true);
    EXPECT_EQ(door->TransparencyProp->Get(), before + 20);
    door->SetHighlight(false);
    EXPECT_EQ(door->TransparencyProp->Get(), before);

    // Freeing the door pictures of a map is the plug-in's for that name only.
    auto* raster = new TFlexPicture();
    raster->SetData(Png(QSize(8, 1), Qt::red));
    // QPointer turns null when its object is destroyed, which makes the deletion inside
    // HandleUserDataFree visible.
    QPointer<TFlexPicture> alive(raster);
    EXPECT_TRUE(plugin->HandleUserDataFree(QStringLiteral("DoorImages"), raster));
    EXPECT_TRUE(alive.isNull());
    // This picture lives on the stack, so for a name that is not its own the plug-in must return
    // false and leave the object alone.
    TFlexPicture other;
    EXPECT_FALSE(plugin->HandleUserDataFree(QStringLiteral("DOORS"), &other));
}

// --- the map section -------------------------------------------------------------------------

TMemoryStream Section(quint8 sectionByte, const QByteArray& body) {
    TMemoryStream stream;
    WriteSectionHeader(stream, 99, 3); // another plug-in's section first
    stream.WriteBytes("abc");
    WriteSectionHeader(stream, sectionByte, body.size());
    stream.WriteBytes(body);
    stream.Rewind();
    return stream;
}
QByteArray Body(quint8 version, const QByteArray& picture) {
    TMemoryStream body;
    body.WriteByte(version);
    // Null and empty differ here: QByteArray() writes the version byte alone, while QByteArray("")
    // also writes a picture of no length.
    if (!picture.isNull()) InjectPicture(body, picture);
    return body.Data();
}

// The steps build on one another: version 1 puts the icons in, the next steps must leave them, and
// the empty picture takes them out again. The order cannot be changed freely.
TEST_F(TMapDoorTest, MapSectionVersions) {
    const QByteArray icons = Png(QSize(160, 20), Qt::blue);
    const quint8 section = plugin->MapSection();
    // Looks the picture up on each call, because reading a section may replace or remove it.
    auto doors = [&] { return qobject_cast<TFlexPicture*>(panel.UserData(QStringLiteral("DOORS"))); };

    // Version 1 creates the map's icons.
    TMemoryStream v1 = Section(section, Body(1, icons));
    plugin->HandleMapSection(&panel, v1, false);
    ASSERT_NE(doors(), nullptr);
    EXPECT_EQ(doors()->Data(), icons);

    // Version 0 has no pictures and leaves those held as they were.
    TMemoryStream v0 = Section(section, Body(0, QByteArray()));
    plugin->HandleMapSection(&panel, v0, false);
    ASSERT_NE(doors(), nullptr);
    EXPECT_EQ(doors()->Data(), icons);

    // Any other version is refused, and the pictures held stay.
    for (quint8 version : {quint8(2), quint8(255)}) {
        // The body carries a red picture, so a reader that went on after the version byte would be
        // caught by the comparison below.
        TMemoryStream bad = Section(section, Body(version, Png(QSize(8, 1), Qt::red)));
        // Caught by hand, as the message is checked too and must name the version found.
        try {
            plugin->HandleMapSection(&panel, bad, false);
            ADD_FAILURE() << "version " << int(version) << " was read";
        } catch (const EBugCheckError& e) {
            EXPECT_EQ(
                e.Message(),
                QStringLiteral("Map section version does not match! Expected 1, found %1").arg(version));
        }
        ASSERT_NE(doors(), nullptr);
        EXPECT_EQ(doors()->Data(), icons);
    }

    // Saving writes the section that reads back the same.
    TMemoryStream saved;
    plugin->HandleMapSection(&panel, saved, true);
    saved.Rewind();
    // One version byte, four bytes that go with the picture, then the picture itself. The seek
    // also leaves the stream at the start of the body, so the next byte read is the version.
    ASSERT_EQ(MapSectionSeek(saved, section), 1 + 4 + icons.size());
    EXPECT_EQ(saved.ReadByte(), 1);

    // An empty picture removes the map's icons, so the next save writes nothing.
    TMemoryStream empty = Section(section, Body(1, QByteArray("")));
    plugin->HandleMapSection(&panel, empty, false);
    EXPECT_EQ(doors(), nullptr);
    TMemoryStream none;
    plugin->HandleMapSection(&panel, none, true);
    // Not even a section header may be written.
    EXPECT_EQ(none.Size(), 0);

    // A map without the plug-in's section changes nothing.
    TMemoryStream absent = Section(quint8(section + 1), Body(1, icons));
    plugin->HandleMapSection(&panel, absent, false);
    EXPECT_EQ(doors(), nullptr);
}

// The door has no picture of its own, so it falls back first to the default and then, once the
// section is read, to the map's icons. Each of their eight 20 by 20 frames is blue, so the state
// does not matter.
TEST_F(TMapDoorTest, DoorsDrawFromTheMapsOwnIconsOverTheDefault) {
    TAccessDoor* door = NewDoor(QStringLiteral("D1"));
    auto render = [&] {
        QImage out(32, 32, QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        door->Paint(p, QRectF(0, 0, 32, 32));
        return out;
    };
    const QImage byDefault = render();
    TMemoryStream v1 = Section(plugin->MapSection(), Body(1, Png(QSize(160, 20), Qt::blue)));
    plugin->HandleMapSection(&panel, v1, false);
    const QImage byMap = render();
    EXPECT_NE(byDefault, byMap);
    EXPECT_EQ(byMap.pixelColor(16, 16), QColor(Qt::blue));
}

// --- the door layer --------------------------------------------------------------------------

TEST_F(TMapDoorTest, DoorLayerIsKeptAndProtected) {
    TFlexLayer* doors = panel.FindLayer(QStringLiteral("Doors"));
    ASSERT_NE(doors, nullptr);
    EXPECT_EQ(doors->Prop(QStringLiteral("Printable")), 1);
    TFlexLayer* other = panel.AddLayer(QStringLiteral("Korrus"));
    // The plug-in forbids both by throwing EAbort, judging by the layer that is active at that
    // moment. With another layer active the same notification must pass.
    for (const char* notification : {"LayerDeleting", "LayerRenaming"}) {
        panel.SetActiveLayer(doors);
        EXPECT_THROW(plugin->Notify(QString::fromLatin1(notification), &panel), EAbort) << notification;
        panel.SetActiveLayer(other);
        EXPECT_NO_THROW(plugin->Notify(QString::fromLatin1(notification), &panel)) << notification;
    }
    // A map without the layer gets it when drawing starts.
    panel.NewMap(1000, 1000);
    // NewMap starts without the old layers, and nobody has announced this map to the plug-in yet.
    // The earlier pointer to the layer is not used after this.
    ASSERT_EQ(panel.FindLayer(QStringLiteral("Doors")), nullptr);
    plugin->Notify(QStringLiteral("DrawingStart"), &panel);
    EXPECT_NE(panel.FindLayer(QStringLiteral("Doors")), nullptr);
}

TEST_F(TMapDoorTest, DoorsVisibleFollowsTheButtonAtRunTimeOnly) {
    TFlexLayer* doors = panel.FindLayer(QStringLiteral("Doors"));
    TBarItem* button = MapDoorHooks()->Item(QStringLiteral("bbDoorsVisible"));
    button->SetDown(false);
    MapDoorHooks()->ApplyDoorsVisible();
    EXPECT_FALSE(doors->Visible());
    button->SetDown(true);
    MapDoorHooks()->ApplyDoorsVisible();
    EXPECT_TRUE(doors->Visible());
    panel.SetDesignMode(true);
    button->SetDown(false);
    MapDoorHooks()->ApplyDoorsVisible();
    EXPECT_TRUE(doors->Visible());
}

TEST_F(TMapDoorTest, DoorChoiceListAndPopupLookup) {
    GoOnline({});
    host.LoadObjects(QList<TObjectRecord>{
        Channel(1, QStringLiteral("K1")), Node(10, QStringLiteral("Uks 1"), 1, QStringLiteral("AR725E"), 1),
        Node(11, QStringLiteral("Moodul"), 1, QStringLiteral("AR401DI"), 2)});
    host.SetAvailable(true);
    plugin->Notify(QStringLiteral("DrawingStart"), &panel);
    QList<TFlexLinkChoice> choices;
    TAccessDoor* door = NewDoor(QStringLiteral("D1"), 10);
    door->GetLinkList(choices);
    EXPECT_EQ(choices, (QList<TFlexLinkChoice>{{QStringLiteral("Uks 1"), 10}}));
    EXPECT_EQ(door->LinkIndex(choices), 0);

    panel.SetCurrentControl(door);
    EXPECT_EQ(MapDoorHooks()->DoorUnderPopup(), NodeById(10));
    door->LinkProp()->SetLinkId(-1);
    EXPECT_EQ(MapDoorHooks()->DoorUnderPopup(), nullptr);
}

// The map's popup is headed by the door's name, a caption row that needs no handler; over a door
// in design mode, over an unlinked door and in the network tree there is none.
TEST_F(TMapDoorTest, TheDoorsPopupIsHeadedByItsNameOnlyOverALinkedDoorAtRunTime) {
    LoadSite();
    TAccessDoor* door = NewDoor(QStringLiteral("Fuajee uks"), 10);
    TAccessDoor* unlinked = NewDoor(QStringLiteral("Sidumata"));
    auto* commands = dynamic_cast<TDoorCommands*>(SoyalAccess()->DoorCommands());
    ASSERT_NE(commands, nullptr);
    TBarItem* caption = commands->Item(QStringLiteral("bbDoorCaption"));
    EXPECT_TRUE(caption->IsCaption());
    EXPECT_FALSE(caption->OnClick);
    const auto popupOver = [&](TFlexControl* control) {
        panel.SetCurrentControl(control);
        plugin->Notify(QStringLiteral("MapControlMenuPopup"), control);
    };
    popupOver(door);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->Caption(), QStringLiteral("Fuajee uks"));
    EXPECT_FALSE(caption->isEnabled());
    // The host's popup shows it first.
    auto* popup = qobject_cast<QWidget*>(host.GetObject(QStringLiteral("Menus.Popup.MapControl")));
    ASSERT_NE(popup, nullptr);
    QAction* first = nullptr;
    for (QAction* a : popup->actions())
        if (!first && a->isVisible() && !a->isSeparator()) first = a;
    EXPECT_EQ(first, caption);

    popupOver(unlinked);
    EXPECT_FALSE(caption->isVisible());
    panel.SetDesignMode(true);
    popupOver(door);
    EXPECT_FALSE(caption->isVisible());
    panel.SetDesignMode(false);
    commands->PrepareDoorCommands(NodeById(10));
    EXPECT_FALSE(caption->isVisible()) << "the tree's row names the node already";
}

// The choices name the node; a name that repeats shows its channel, and the linked node is found
// by its id whatever its name.
TEST_F(TMapDoorTest, RepeatedDoorNamesShowTheirChannelAndTheLinkIsFoundById) {
    GoOnline({});
    host.LoadObjects(
        QList<TObjectRecord>{Channel(1, QStringLiteral("Peamaja")), Channel(2, QStringLiteral("Ladu")),
                             Node(10, QStringLiteral("Välisuks"), 1, QStringLiteral("AR725E"), 1),
                             Node(11, QStringLiteral("Kontor"), 1, QStringLiteral("AR725E"), 2),
                             Node(20, QStringLiteral("Välisuks"), 2, QStringLiteral("AR725E"), 1)});
    host.SetAvailable(true);
    plugin->Notify(QStringLiteral("DrawingStart"), &panel);
    TAccessDoor* door = NewDoor(QStringLiteral("D1"), 20);
    QList<TFlexLinkChoice> choices;
    door->GetLinkList(choices);
    EXPECT_EQ(choices, (QList<TFlexLinkChoice>{{QStringLiteral("Välisuks (Peamaja)"), 10},
                                               {QStringLiteral("Kontor"), 11},
                                               {QStringLiteral("Välisuks (Ladu)"), 20}}));
    EXPECT_EQ(door->LinkIndex(choices), 2);
    door->LinkProp()->SetLinkId(11);
    EXPECT_EQ(door->LinkIndex(choices), 1);
    door->LinkProp()->SetLinkId(-1);
    EXPECT_EQ(door->LinkIndex(choices), -1);
    // A node that is not offered (no door) is not found by its id's text either.
    door->LinkProp()->SetLinkId(99);
    EXPECT_EQ(door->LinkIndex(choices), -1);
}

// --- default icons ---------------------------------------------------------------------------

TEST_F(TMapDoorTest, NewDefaultIconsRepaintEveryDoorWithoutItsOwnPicture) {
    TAccessDoor* plain1 = NewDoor(QStringLiteral("D1"));
    TAccessDoor* plain2 = NewDoor(QStringLiteral("D2"));
    TAccessDoor* own = NewDoor(QStringLiteral("D3"));
    own->PictureProp()->SetValue(Png(QSize(800, 100), Qt::green));
    QHash<TFlexControl*, int> repaints;
    for (TAccessDoor* d : {plain1, plain2, own})
        QObject::connect(d, &TFlexControl::PropertyChanged, d, [&repaints, d](TFlexProp* prop) {
            if (prop->Name() == QLatin1String("Picture")) ++repaints[d];
        });

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("uksed.bmp"));
    QImage strip(800, 100, QImage::Format_RGB32);
    strip.fill(Qt::magenta);
    ASSERT_TRUE(strip.save(file, "BMP"));
    host.ExpectOpenFile(QStringLiteral("Uste ikoonid"), file);
    MapDoorHooks()->Item(QStringLiteral("bbLoadDoorIcons"))->Click();
    EXPECT_EQ(repaints.value(plain1), 1);
    EXPECT_EQ(repaints.value(plain2), 1);
    EXPECT_EQ(repaints.value(own), 0);
    EXPECT_TRUE(DefaultDoorPictureReplaced());
    QImage out(16, 16, QImage::Format_RGB32);
    QPainter p(&out);
    plain1->Paint(p, QRectF(0, 0, 16, 16));
    p.end();
    EXPECT_EQ(out.pixelColor(8, 8), QColor(Qt::magenta));

    // The replaced default outlives a restart through the settings, and a file that is no
    // picture leaves it.
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    {
        TRegistry registry(ini);
        plugin->HandleSettings(registry, QString(), true);
    }
    SetDefaultDoorIcons({});
    EXPECT_FALSE(DefaultDoorPictureReplaced());
    {
        TRegistry registry(ini);
        plugin->HandleSettings(registry, QString(), false);
    }
    EXPECT_TRUE(DefaultDoorPictureReplaced());
    QFile bad(dir.filePath(QStringLiteral("vale.bmp")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no picture");
    bad.close();
    EXPECT_THROW(LoadDefaultDoorIcons(bad.fileName()), EDisplayError);
    EXPECT_EQ(ReplacedDefaultDoorIcons().size() > 0, true);
    SetDefaultDoorIcons({});
}

// --- the alarm's map-object check --------------------------------------------------------------

TEST_F(TMapDoorTest, AlarmOfANodeWithoutDoorShowsOnlyAMapObject) {
    LoadSite();
    host.SetMapAvailable(true);
    QObject plain;
    host.SetMapObject(10, &plain);
    NodeFlags(0x0007);
    EXPECT_EQ(Shown(), 0);
    // The alarm has to be cleared in between, because flags that stay in alarm do not ask a second
    // time.
    NodeFlags(0x0003);
    // A door linked elsewhere is a map object the host may find for the node.
    TAccessDoor* door = NewDoor(QStringLiteral("D9"));
    door->setObjectName(QStringLiteral("D9"));
    host.SetMapObject(10, door);
    NodeFlags(0x0007);
    EXPECT_EQ(host.Calls().filter(QStringLiteral("ShowMapObject(D9, flashing)")).size(), 1);
}

} // namespace

TEST_F(TMapDoorTest, EveryRegisteredControlClassIsTheClassTheServiceChecksMapsAgainst) {
    // The plug-in registered its classes when it started; the service knows them without widgets.
    const QStringList registered = TFlexControlRegistry::ClassNames();
    ASSERT_TRUE(registered.contains(QString::fromLatin1(TAccessDoor::ClassNameText)));
    const MapSchema::TSchema& schema = MapDoorClass::SiteSchema();
    for (const QString& name : registered) {
        const auto spec = std::find_if(schema.begin(), schema.end(),
                                       [&](const MapSchema::TClassSpec& s) { return s.ClassName == name; });
        ASSERT_NE(spec, schema.end()) << qPrintable(name) << " is registered but unknown to the service";
        EXPECT_EQ(TFlexControlRegistry::Describe(name, &panel), *spec) << qPrintable(name);
    }
    // And what the service passes, the kit reads: a door map the check passes loads.
    TMapDocument doc = panel.SaveDocument();
    doc.Layers = {{QString::fromLatin1(TAccessDoor::LayerName), true, {}}};
    TMapControl door;
    door.ClassName = QString::fromLatin1(TAccessDoor::ClassNameText);
    door.Props = {{QStringLiteral("Name"), QStringLiteral("Uks")}, {QStringLiteral("State"), 7}};
    doc.Controls = {door};
    ASSERT_EQ(MapSchema::DocumentFault(doc, schema), QString());
    EXPECT_NO_THROW(panel.LoadDocument(doc));
    // A state beyond the door's items the check refuses, and so does the kit.
    doc.Controls[0].Props[1].Value = MapDoorClass::StateCount;
    EXPECT_FALSE(MapSchema::DocumentFault(doc, schema).isEmpty());
    EXPECT_THROW(panel.LoadDocument(doc), EReadError);
}
