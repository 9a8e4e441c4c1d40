// Doors on maps in the reference host, against a service of their own: drawn and linked in design
// mode, stored with the map, live at run time.
#include "ClientFixture.h"
#include "client/MapDoorList.h"
#include "client/MapList.h"
#include "client/MapPanel.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "ui/map/VeskoraFlexPanel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

namespace {

// Drives the map panel of a running host through its own calls and checks what doors look like and
// do afterwards. Two tests draw doors with the fixture's helper, link each to a node by id and
// save before leaving design mode, since a change left unsaved would raise a question. One of them
// then restarts the host and finds its door again by name; the other runs against a service
// started with an extra option and follows one door from alarm to closed. The last test draws
// nothing and uses the doors of a map already stored.
constexpr int Closed = 1;
// Compared with both the state property and FrameIndex, so a door's frame number is expected to
// equal its state number.
constexpr int Alarm = 5;

class TMapDoorE2ETest : public TClientTest {
protected:
    TMapPanel* Maps() const { return window->MapPanel(); }
    TVeskoraFlexPanel* Panel() const { return Maps()->FlexPanel(); }
    int IdOf(const QString& name) const {
        TCustomSysObject* o = host->SysObjects().FindByName(name);
        return o ? o->Id() : 0;
    }
    static int IntProp(TFlexControl* c, const char* name) {
        TFlexProp* p = c->Props().Find(QString::fromLatin1(name));
        return p ? p->Value().toInt() : -100;
    }
    qint32 MapIdNamed(const QString& name) const {
        for (const MapWire::TMapListRow& row : Maps()->List()->Rows())
            if (row.Name == name) return row.Id;
        return 0;
    }
    // Draws a door as the drawing tool does, over the rectangle of the map's pixels.
    TFlexControl* DrawDoor(const QString& name, const QRect& pixels) {
        EXPECT_TRUE(Panel()->StartDrawing(QStringLiteral("TAccessDoor")));
        TFlexControl* door = Panel()->FinishDrawing(
            QRect(pixels.topLeft() * MapFile::UnitsPerPixel, pixels.size() * MapFile::UnitsPerPixel));
        EXPECT_NE(door, nullptr);
        if (door) door->SetName(name);
        return door;
    }
    // The map goes before the window: the panel's last signals must still find its items.
    void TearDown() override {
        if (window) Panel()->ClearMap();
        TClientTest::TearDown();
    }
    void RestartHost() {
        Panel()->ClearMap();
        TClientTest::RestartHost();
    }
    // The service again, one that forces a door of the demo site open about every 1.5 s.
    void StartAlarmingService() {
        StopService();
        const QString wrapper = folder.filePath(QStringLiteral("alarming-service"));
        {
            QFile script(wrapper);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(QByteArray("#!/bin/sh\nexec '") + ACCESS_SERVICE +
                         "' \"$@\" --alarm-interval 1500\n");
            script.close();
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        qunsetenv("ACCESS_SERVICE_QUIET");
        ASSERT_TRUE(service.Start(wrapper, site)) << service.LastError().toStdString();
        qputenv("ACCESS_SERVICE_QUIET", "1");
    }
    // Closes the door and dismisses its alarm, as the operator does from its popup.
    void Dismiss(int nodeId) {
        for (quint8 code : {quint8(1), quint8(6)}) {
            TServiceCommand* c = Plugin()->Commander().StartCommand(WireNames::Command::SetDoorState);
            TSetDoorStateCommand{nodeId, code, Variant(0)}.Write(c->Payload());
            Plugin()->Commander().ExecuteCommand(c);
            Plugin()->Commander().FinishCommand(c);
        }
    }
    static int LinkOf(TFlexControl* control) {
        auto* object = qobject_cast<IFlexMapObject*>(control);
        return object ? object->LinkProp()->LinkId() : -1;
    }
    static void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(target, &release);
    }
    // Closes the notice as the operator does.
    void CloseNotice() {
        auto* close = Maps()->findChild<QAbstractButton*>(QStringLiteral("bbMapNoticeClose"));
        ASSERT_NE(close, nullptr);
        close->click();
        EXPECT_TRUE(Maps()->Notice().isEmpty());
    }
    // The names of the service's maps.
    QStringList MapNames() const {
        QStringList names;
        for (const MapWire::TMapListRow& row : Maps()->List()->Rows())
            names << row.Name;
        return names;
    }
};

TEST_F(TMapDoorE2ETest, ADoorDrawnAndLinkedIsStoredAndBackLinkedAfterARestart) {
    ConnectAs(QStringLiteral("admin"));
    ASSERT_TRUE(Maps()->CreateMap(QStringLiteral("Uste test")));
    ASSERT_TRUE(Maps()->SetDesignMode(true));
    // The door layer is there before anything is drawn, and the operator can neither delete nor
    // rename it; nothing is shown for the refusal.
    TFlexLayer* doorLayer = Panel()->FindLayer(QStringLiteral("Doors"));
    ASSERT_NE(doorLayer, nullptr);
    EXPECT_FALSE(Panel()->RenameLayer(doorLayer, QStringLiteral("Uksed")));
    EXPECT_FALSE(Panel()->DeleteLayer(doorLayer));
    EXPECT_EQ(Panel()->FindLayer(QStringLiteral("Doors")), doorLayer);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    TFlexControl* door = DrawDoor(QStringLiteral("Testuks"), QRect(100, 100, 40, 30));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->LayerProp->Get(), QStringLiteral("Doors"));
    EXPECT_EQ(door->WidthProp->Get(), door->HeightProp->Get()); // without its own picture, square
    const int nodeId = IdOf(QStringLiteral("Peauks"));
    ASSERT_GT(nodeId, 0);
    auto* mapObject = qobject_cast<IFlexMapObject*>(door);
    ASSERT_NE(mapObject, nullptr);
    QList<TFlexLinkChoice> choices;
    mapObject->GetLinkList(choices);
    QStringList offered;
    for (const TFlexLinkChoice& c : choices)
        offered << c.Name;
    EXPECT_TRUE(offered.contains(QStringLiteral("Peauks"))) << offered.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(offered.contains(QStringLiteral("Peamaja IO moodul")));
    mapObject->LinkProp()->SetLinkId(nodeId);
    ASSERT_TRUE(Maps()->SaveMap());
    ASSERT_TRUE(Maps()->SetDesignMode(false));
    const qint32 mapId = Maps()->MapId();
    ASSERT_GT(mapId, 0);

    RestartHost();
    ConnectAs(QStringLiteral("admin"));
    ASSERT_TRUE(Maps()->ReloadList());
    ASSERT_TRUE(Maps()->OpenMap(mapId));
    TFlexControl* back = Panel()->FindControl(QStringLiteral("Testuks"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ClassName(), QStringLiteral("TAccessDoor"));
    EXPECT_EQ(back->LayerProp->Get(), QStringLiteral("Doors"));
    auto* linked = qobject_cast<IFlexMapObject*>(back);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->LinkProp()->LinkId(), nodeId);
    EXPECT_EQ(linked->LinkProp()->Object(), host->SysObjects().FindById(nodeId));
    // At run time the linked door shows its node's state.
    EXPECT_TRUE(WaitFor([&] { return linked->StateProp()->Get() != 0; }));
    EXPECT_TRUE(back->ControlVisible());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TMapDoorE2ETest, AnAlarmBlinksAndComesIntoViewAndClearingStopsOnClosed) {
    // A service that forces a door open soon after it starts.
    StopService();
    const QString wrapper = folder.filePath(QStringLiteral("alarming-service"));
    {
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArray("#!/bin/sh\nexec '") + ACCESS_SERVICE + "' \"$@\" --alarm-interval 1500\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    qunsetenv("ACCESS_SERVICE_QUIET");
    ASSERT_TRUE(service.Start(wrapper, site)) << service.LastError().toStdString();
    qputenv("ACCESS_SERVICE_QUIET", "1");
    ConnectAs(QStringLiteral("admin"));

    // Every door node of the site on one map, so whichever is forced open is there.
    ASSERT_TRUE(Maps()->CreateMap(QStringLiteral("Kõik uksed")));
    ASSERT_TRUE(Maps()->SetDesignMode(true));
    const QStringList doorNodes{
        QStringLiteral("Peauks"),          QStringLiteral("Fuajee uks"),    QStringLiteral("Trepikoja uks"),
        QStringLiteral("Lao kontori uks"), QStringLiteral("Lao sisevärav"), QStringLiteral("Laadimisvärav"),
        QStringLiteral("Kontori peauks"),  QStringLiteral("Serveriruum"),   QStringLiteral("Nõupidamisruum")};
    QList<TFlexControl*> doors;
    for (int i = 0; i < doorNodes.size(); ++i) {
        TFlexControl* door = DrawDoor(doorNodes[i], QRect(60 + i * 60, 80, 36, 36));
        ASSERT_NE(door, nullptr);
        const int nodeId = IdOf(doorNodes[i]);
        ASSERT_GT(nodeId, 0) << doorNodes[i].toStdString();
        qobject_cast<IFlexMapObject*>(door)->LinkProp()->SetLinkId(nodeId);
        doors << door;
    }
    ASSERT_TRUE(Maps()->SaveMap());
    ASSERT_TRUE(Maps()->SetDesignMode(false));

    TFlexControl* alarmed = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (TFlexControl* d : doors)
                if (qobject_cast<IFlexMapObject*>(d)->StateProp()->Get() == Alarm) alarmed = d;
            return alarmed != nullptr;
        },
        20000))
        << "no door was forced open";
    EXPECT_TRUE(Panel()->Blinker().IsRegistered(alarmed));
    EXPECT_EQ(Panel()->CurrentControl(), alarmed); // brought into view
    EXPECT_GT(Panel()->FlashBeatsLeft(), 0);
    // The blinker alternates the frame between the alarm and the state beneath it.
    QSet<int> frames;
    ASSERT_TRUE(WaitFor([&] {
        frames.insert(IntProp(alarmed, "FrameIndex"));
        return frames.size() >= 2;
    }));
    EXPECT_TRUE(frames.contains(Alarm));

    // The operator closes the door and dismisses the alarm; the door stops blinking on its closed
    // frame.
    auto* door = qobject_cast<IFlexMapObject*>(alarmed);
    for (quint8 code : {quint8(1), quint8(6)}) {
        TServiceCommand* c = Plugin()->Commander().StartCommand(WireNames::Command::SetDoorState);
        TSetDoorStateCommand{door->LinkProp()->LinkId(), code, Variant(0)}.Write(c->Payload());
        Plugin()->Commander().ExecuteCommand(c);
        Plugin()->Commander().FinishCommand(c);
    }
    ASSERT_TRUE(WaitFor([&] { return door->StateProp()->Get() == Closed; }, 15000))
        << "state " << door->StateProp()->Get() << " flags "
        << static_cast<TCustomSysObject*>(door->LinkProp()->Object())->Name().toStdString();
    EXPECT_FALSE(Panel()->Blinker().IsRegistered(alarmed));
    EXPECT_EQ(IntProp(alarmed, "FrameIndex"), Closed);
}

// The engineer picks the door's node from the link box beside the map; the choice is stored
// with the map and is there after a restart.
TEST_F(TMapDoorE2ETest, ADoorLinkedThroughTheLinkBoxIsStoredAndShownLinkedAfterARestart) {
    ConnectAs(QStringLiteral("admin"));
    ASSERT_TRUE(Maps()->CreateMap(QStringLiteral("Lingitud uks")));
    QComboBox* box = Maps()->LinkBox();
    EXPECT_FALSE(box->isVisibleTo(Maps())) << "the link box is for design mode";
    ASSERT_TRUE(Maps()->SetDesignMode(true));
    EXPECT_TRUE(box->isVisibleTo(Maps()));
    TFlexControl* door = DrawDoor(QStringLiteral("Valitud uks"), QRect(200, 120, 40, 40));
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(Panel()->CurrentControl(), door);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->currentData().toInt(), -1) << "a new door is unlinked";
    // The site's door nodes are offered, not its I/O module.
    const int index = box->findText(QStringLiteral("Fuajee uks"));
    ASSERT_GE(index, 0);
    EXPECT_LT(box->findText(QStringLiteral("Peamaja IO moodul")), 0);
    const int nodeId = IdOf(QStringLiteral("Fuajee uks"));
    EXPECT_EQ(box->itemData(index).toInt(), nodeId);
    box->setCurrentIndex(index);
    emit box->activated(index);
    EXPECT_EQ(LinkOf(door), nodeId);
    EXPECT_TRUE(Panel()->Modified());
    ASSERT_TRUE(Maps()->SaveMap());
    ASSERT_TRUE(Maps()->SetDesignMode(false));
    const qint32 mapId = Maps()->MapId();

    RestartHost();
    ConnectAs(QStringLiteral("admin"));
    ASSERT_TRUE(Maps()->ReloadList());
    ASSERT_TRUE(Maps()->OpenMap(mapId));
    TFlexControl* back = Panel()->FindControl(QStringLiteral("Valitud uks"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(LinkOf(back), nodeId);
    EXPECT_EQ(qobject_cast<IFlexMapObject*>(back)->LinkProp()->Object(), host->SysObjects().FindById(nodeId));
    // Chosen again in design mode, the box shows the node it is linked to.
    ASSERT_TRUE(Maps()->SetDesignMode(true));
    Panel()->SetCurrentControl(back);
    EXPECT_EQ(Maps()->LinkBox()->currentText(), QStringLiteral("Fuajee uks"));
    EXPECT_EQ(Maps()->LinkBox()->currentData().toInt(), nodeId);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// A keyboard user meets the map's doors in the list beside it: each row and its accessible name
// give the door and its state; moving to a row brings its door into view, Enter opens its popup,
// headed by the door's name.
TEST_F(TMapDoorE2ETest, TheDoorListNamesEachDoorWithItsStateAndEnterOpensItsPopup) {
    ConnectAs(QStringLiteral("admin"));
    window->show();
    ASSERT_TRUE(Maps()->ReloadList());
    ASSERT_TRUE(Maps()->OpenMap(MapIdNamed(QStringLiteral("Peamaja"))));
    QList<TFlexControl*> doors;
    for (TFlexControl* c : Panel()->Controls())
        if (qobject_cast<IFlexMapObject*>(c)) doors << c;
    ASSERT_GE(doors.size(), 2);
    for (TFlexControl* d : doors)
        ASSERT_TRUE(WaitFor([&] { return qobject_cast<IFlexMapObject*>(d)->StateProp()->Get() != 0; }));
    TMapDoorList* list = Maps()->DoorList();
    list->Refresh();
    ASSERT_EQ(list->count(), doors.size());
    for (int i = 0; i < list->count(); ++i) {
        TFlexControl* d = list->ControlOf(i);
        ASSERT_NE(d, nullptr);
        const QString state = qobject_cast<IFlexMapObject*>(d)->StateProp()->Text();
        ASSERT_FALSE(state.isEmpty());
        const QString spoken = list->item(i)->data(Qt::AccessibleTextRole).toString();
        EXPECT_TRUE(spoken.contains(d->Name()) && spoken.contains(state)) << spoken.toStdString();
        EXPECT_EQ(list->item(i)->text(), spoken);
        // On hover the map shows the door's name too.
        EXPECT_TRUE(d->toolTip().startsWith(d->Name())) << d->toolTip().toStdString();
    }
    // Doors hidden on the map are not listed.
    TFlexLayer* layer = Panel()->FindLayer(QStringLiteral("Doors"));
    ASSERT_NE(layer, nullptr);
    layer->SetVisible(false);
    EXPECT_TRUE(WaitFor([&] { return list->count() == 0; }));
    layer->SetVisible(true);
    EXPECT_TRUE(WaitFor([&] { return list->count() == doors.size(); }));
    // A state change reaches the row by the next turn of the loop.
    const int fuajee = list->RowOf(Panel()->FindControl(QStringLiteral("Fuajee uks")));
    ASSERT_GE(fuajee, 0);
    TServiceCommand* c = Plugin()->Commander().StartCommand(WireNames::Command::SetDoorState);
    TSetDoorStateCommand{LinkOf(list->ControlOf(fuajee)), 3, Variant(0)}.Write(c->Payload()); // lock
    Plugin()->Commander().ExecuteCommand(c);
    Plugin()->Commander().FinishCommand(c);
    EXPECT_TRUE(WaitFor([&] {
        const int row = list->RowOf(Panel()->FindControl(QStringLiteral("Fuajee uks")));
        return row >= 0 && list->item(row)
                               ->data(Qt::AccessibleTextRole)
                               .toString()
                               .contains(QStringLiteral("Lukustatud"));
    })) << list->item(fuajee)->text().toStdString();

    list->setFocus();
    const int row = list->RowOf(Panel()->FindControl(QStringLiteral("Fuajee uks")));
    list->setCurrentRow(row);
    EXPECT_EQ(Panel()->CurrentControl(), list->ControlOf(row));
    auto* popup = qobject_cast<QMenu*>(host->GetObject(QStringLiteral("Menus.Popup.MapControl")));
    ASSERT_NE(popup, nullptr);
    Key(list, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    QAction* first = nullptr;
    for (QAction* a : popup->actions())
        if (!first && a->isVisible() && !a->isSeparator()) first = a;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), QStringLiteral("Fuajee uks"));
    EXPECT_FALSE(first->isEnabled()) << "a caption is no command";
    popup->hide();
    // The menu key opens it as well.
    Key(list, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    popup->hide();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// A door forced open on a map that is not open: the panel opens that map and brings the door into
// view. Further alarms on other maps do not take the map away while that door is in alarm; a
// notice names them instead. Once it is dismissed the next alarm is followed again.
TEST_F(TMapDoorE2ETest, AnAlarmOnAnotherMapOpensItAndTheFirstStaysUntilItIsDismissed) {
    StartAlarmingService();
    ConnectAs(QStringLiteral("admin"));
    ASSERT_TRUE(Maps()->CreateMap(QStringLiteral("Tühi korrus")));
    const qint32 empty = Maps()->MapId();
    ASSERT_GT(empty, 0);
    ASSERT_TRUE(Panel()->Controls().isEmpty());
    CloseNotice();

    ASSERT_TRUE(WaitFor([&] { return Maps()->MapId() != empty && Maps()->HeldAlarm(); }, 20000))
        << "no alarm opened its map";
    const qint32 opened = Maps()->MapId();
    TFlexControl* first = Maps()->HeldAlarm();
    EXPECT_TRUE(MapNames().contains(Maps()->MapName()));
    EXPECT_EQ(Panel()->CurrentControl(), first);
    EXPECT_TRUE(Panel()->Blinker().IsRegistered(first));
    EXPECT_EQ(window->Tabs()->currentWidget(), Maps());

    // Another door in alarm elsewhere: named in the notice, the map stays.
    ASSERT_TRUE(WaitFor([&] { return !Maps()->Notice().isEmpty(); }, 30000)) << "no alarm on another map";
    EXPECT_EQ(Maps()->MapId(), opened);
    EXPECT_EQ(Maps()->HeldAlarm(), first);
    const QString notice = Maps()->Notice();
    const QStringList names = MapNames();
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString& n) {
        return n != Maps()->MapName() && notice.contains(n);
    })) << notice.toStdString();

    Dismiss(LinkOf(first));
    ASSERT_TRUE(WaitFor([&] { return Maps()->HeldAlarm() != first; }, 15000));
    // The next alarm is followed again, wherever it is.
    EXPECT_TRUE(WaitFor([&] { return Maps()->HeldAlarm() != nullptr; }, 20000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// An engineer drawing: an alarm elsewhere does not throw the drawing away; the notice names the
// door and its map.
TEST_F(TMapDoorE2ETest, UnsavedDesignChangesKeepTheMapAndANoticeNamesTheDoorAndItsMap) {
    StartAlarmingService();
    ConnectAs(QStringLiteral("admin"));
    ASSERT_TRUE(Maps()->CreateMap(QStringLiteral("Pooleli joonis")));
    const qint32 drawing = Maps()->MapId();
    ASSERT_TRUE(Maps()->SetDesignMode(true));
    ASSERT_NE(DrawDoor(QStringLiteral("Uus uks"), QRect(50, 50, 30, 30)), nullptr);
    ASSERT_TRUE(Panel()->Modified());
    CloseNotice();

    ASSERT_TRUE(WaitFor([&] { return !Maps()->Notice().isEmpty(); }, 20000)) << "no alarm came";
    EXPECT_EQ(Maps()->MapId(), drawing);
    EXPECT_TRUE(Panel()->DesignMode());
    EXPECT_TRUE(Panel()->Modified());
    ASSERT_NE(Panel()->FindControl(QStringLiteral("Uus uks")), nullptr);
    const QString notice = Maps()->Notice();
    const QStringList names = MapNames();
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString& n) {
        return n != QStringLiteral("Pooleli joonis") && notice.contains(QStringLiteral("„%1“").arg(n));
    })) << notice.toStdString();
    // The door is named as its map names it.
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Uks „"))) << notice.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TMapDoorE2ETest, NewDefaultIconsRepaintEveryDoorWithoutItsOwnPicture) {
    ConnectAs(QStringLiteral("admin"));
    ASSERT_TRUE(Maps()->ReloadList());
    const qint32 mapId = MapIdNamed(QStringLiteral("Peamaja"));
    ASSERT_GT(mapId, 0);
    ASSERT_TRUE(Maps()->OpenMap(mapId));
    QList<TFlexControl*> doors;
    for (TFlexControl* c : Panel()->Controls())
        if (c->ClassName() == QStringLiteral("TAccessDoor")) doors << c;
    // The first door gets its own picture, so a second is needed or the final loop would check
    // nothing.
    ASSERT_GE(doors.size(), 2);
    // One door with a picture of its own.
    QImage own(800, 100, QImage::Format_RGB32);
    own.fill(Qt::green);
    const QString ownFile = folder.filePath(QStringLiteral("oma.png"));
    ASSERT_TRUE(own.save(ownFile));
    QFile ownBytes(ownFile);
    ASSERT_TRUE(ownBytes.open(QIODevice::ReadOnly));
    // Set before the counters are connected, so this change is not counted as a repaint.
    doors.first()->Props().Find(QStringLiteral("Picture"))->SetValue(ownBytes.readAll());
    QHash<TFlexControl*, int> repaints;
    for (TFlexControl* d : doors)
        QObject::connect(d, &TFlexControl::PropertyChanged, d, [&repaints, d](TFlexProp* p) {
            if (p->Name() == QLatin1String("Picture")) ++repaints[d];
        });

    QImage icons(800, 100, QImage::Format_RGB32);
    icons.fill(Qt::magenta);
    const QString file = folder.filePath(QStringLiteral("uksed.bmp"));
    ASSERT_TRUE(icons.save(file, "BMP"));
    TBarItem* load = nullptr;
    auto* bar = qobject_cast<QWidget*>(host->GetObject(QStringLiteral("Toolbars.PanelActions")));
    ASSERT_NE(bar, nullptr);
    for (QAction* a : bar->actions())
        if (a->objectName() == QLatin1String("bbLoadDoorIcons")) load = qobject_cast<TBarItem*>(a);
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(load->isVisible());
    // The click does not return while the dialog is open, so the answer has to come from the
    // second callback.
    WithModal([&] { load->Click(); },
              [&](QDialog* dialog) {
                  auto* files = qobject_cast<QFileDialog*>(dialog);
                  ASSERT_NE(files, nullptr);
                  // As the operator types the name: the dialog's own list fills later.
                  auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                  ASSERT_NE(name, nullptr);
                  name->setText(file);
                  // Queued, so the dialog closes from its event loop after this callback has
                  // returned.
                  QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
              });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(repaints.value(doors.first()), 0);
    // Exactly one change is expected: a door notified twice fails as much as one left out.
    for (int i = 1; i < doors.size(); ++i)
        EXPECT_EQ(repaints.value(doors[i]), 1) << doors[i]->Name().toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

} // namespace
