// The map kit: layers and the host's say over deleting and renaming them, design and run mode,
// the blinker, drawing a registered class, the popup and the pointer, user data, bringing a
// control into view, links to system objects, and a map that goes through its file and back or,
// when it does not read, leaves the map shown as it was.
#include "core/Exceptions.h"
#include "core/MapFile.h"
#include "tests/support/TestHost.h"
#include "ui/map/VeskoraFlexPanel.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// A control class of the test's own, with every kind of property and both host interfaces.
class TTestMarker : public TFlexControl, public IFlexMapObject, public IFlexPointer {
    Q_OBJECT
    Q_INTERFACES(IFlexMapObject IFlexPointer)
public:
    using TFlexControl::TFlexControl;

    // The four property pointers stay null until CreateProperties fills them in. LinkIndex and
    // Cursor follow Link without a check, so they depend on that step having run.
    TFlexIntProp* Secret = nullptr;
    TFlexStateProp* State = nullptr;
    TFlexLinkProp* Link = nullptr;
    TPictureProp* Picture = nullptr;
    // The counters start at zero and only grow, unless a test resets them. Creating and adding a
    // control may already raise some, so tests mostly compare with a value taken just before the
    // step they check.
    int Blinks = 0;
    int Updates = 0;
    int LinkChanges = 0;
    bool Highlight = false;
    // Names are appended in the order of the notifications and are not made unique, so a test asks
    // whether a name is contained rather than comparing the whole list.
    QStringList Changed;
    // Runs after Blinks has been raised, so a handler that takes its own control off the blinker
    // still counts the beat it ran in.
    std::function<void()> OnBlink;

    // Secret is recognised by its pointer, not by its name, and the base class decides about the
    // other properties. The file test relies on this: Secret set to 99 is not written and comes
    // back as 3.
    bool PropStored(TFlexProp* prop) const override {
        return prop != Secret && TFlexControl::PropStored(prop);
    }
    void PropChanged(TFlexProp* prop) override { Changed << prop->Name(); }
    // The count goes up before the base class draws, so one repaint is one count whatever the
    // drawing does. The bracket test uses it to tell one repaint from twenty.
    void Paint(QPainter& painter, const QRectF& rect) override {
        ++Paints;
        TFlexControl::Paint(painter, rect);
    }
    int Paints = 0;
    // Lets a test call DeferToBracketEnd. True means the control is queued and BracketEnded will
    // follow when the bracket ends; false means no bracket is open and the work has to be done at
    // once.
    bool Defer() { return DeferToBracketEnd(); }
    // The call is counted before the handler runs, so the count holds even when the handler
    // changes the panel, for example by deleting another control that is still queued.
    void BracketEnded() override {
        ++BracketEnds;
        if (OnBracketEnd) OnBracketEnd();
    }
    int BracketEnds = 0;
    std::function<void()> OnBracketEnd;
    void Blink() override {
        ++Blinks;
        if (OnBlink) OnBlink();
    }

    void GetLinkList(QList<TFlexLinkChoice>& choices) override {
        choices = {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
    }
    // The result is a position in the list and not an id: with the choices of GetLinkList a link
    // id of 2 gives 1, and an id such as 17 that is not offered gives -1.
    int LinkIndex(const QList<TFlexLinkChoice>& choices) override {
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i].Id == Link->LinkId()) return i;
        return -1;
    }
    void UpdateState() override { ++Updates; }
    void LinkChanged() override { ++LinkChanges; }
    TFlexStateProp* StateProp() override { return State; }
    TFlexLinkProp* LinkProp() override { return Link; }
    void SetSecondFlag(bool) override {}
    // The region is the full rectangle, so in the pointer test a point counts as over the control
    // exactly when it lies within its document rectangle.
    QPainterPath HoverRegion(const QRectF& rect) override {
        QPainterPath path;
        path.addRect(rect);
        return path;
    }
    // Zero counts as a link and a negative id as none. In the pointer test the control with id 4
    // shows the hand and the one never linked shows the arrow.
    int Cursor() override { return Link->LinkId() >= 0 ? FlexCursor::Hand : FlexCursor::Default; }
    void SetHighlight(bool highlight) override { Highlight = highlight; }

protected:
    // The default of 3 given to Secret is what a loaded control shows, since the value is not
    // stored. State has three items, so its valid values are 0 to 2; the load test uses 7 as one
    // that is refused.
    void CreateProperties() override {
        Secret = Props().Add<TFlexIntProp>(this, QStringLiteral("Secret"), 3);
        State = Props().Add<TFlexStateProp>(
            this, QStringLiteral("State"),
            QStringList{QStringLiteral("Väljas"), QStringLiteral("Sees"), QStringLiteral("Häire")});
        Link = Props().Add<TFlexLinkProp>(this, QStringLiteral("Link"));
        // The link property reports through these two functions. Without them a status change or
        // the removal of the linked object would not reach the counters. They capture the control,
        // so they may be called only while it lives.
        Link->UpdateState = [this] { UpdateState(); };
        Link->LinkChanged = [this] { LinkChanged(); };
        Picture = Props().Add<TPictureProp>(this, QStringLiteral("Picture"));
    }
};

// Used both to register the class and as the class name in a map document built by hand, so that
// loading the document finds the class.
const QString Marker = QStringLiteral("TTestMarker");

// The host around the panel: records what it was told and refuses what the test asks it to.
struct TFakePanelHost : IFlexPanelHost {
    // Each entry is the notification's name, followed by the object's name in parentheses when an
    // object came with it. Refused notifications are recorded too.
    QStringList Notes;
    // Names of the notifications that PanelNotify answers with false. An empty set lets everything
    // through.
    QSet<QString> Refuse;
    // The active layer's name at each layer notification.
    QStringList ActiveAtNote;
    QByteArray SectionsRead;
    bool SectionsCalled = false;
    QList<TFlexControl*> Hovers;
    QStringList Freed;
    // The answer given by PanelUserDataFree. True tells the panel that the host has taken the
    // object over, so the panel must not delete it.
    bool TakeUserData = false;

    bool PanelNotify(TVeskoraFlexPanel* panel, const QString& name, QObject* data) override {
        // The cast gives null both for no object and for an object that is not a control, so the
        // line below tests data first and then falls back to the plain object name.
        const auto* control = qobject_cast<TFlexControl*>(data);
        Notes << (data ? QStringLiteral("%1(%2)").arg(name, control ? control->Name() : data->objectName())
                       : name);
        if (name.startsWith(QLatin1StringView("Layer")))
            ActiveAtNote << (panel->ActiveLayer() ? panel->ActiveLayer()->Name() : QString());
        return !Refuse.contains(name);
    }
    // Saving writes one small section. Loading keeps the bytes of the stream unparsed, so the test
    // can compare them exactly with a section it writes itself.
    void PanelMapSection(TVeskoraFlexPanel*, TMemoryStream& stream, bool saving) override {
        SectionsCalled = true;
        if (saving) {
            WriteSectionHeader(stream, 3, 2);
            stream.WriteBytes("hi");
        } else {
            SectionsRead = stream.Data();
        }
    }
    void PanelHover(TVeskoraFlexPanel*, TFlexControl* control) override { Hovers << control; }
    bool PanelUserDataFree(TVeskoraFlexPanel*, const QString& name, QObject*) override {
        Freed << name;
        return TakeUserData;
    }
};

const QByteArray Svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
                     "<rect width=\"40\" height=\"20\" fill=\"#08f\"/></svg>");

// bytes as gzip writes them, an .svgz of them.
QByteArray Gzip(const QByteArray& bytes) {
    // Zeroed allocator fields make zlib use its own memory functions. Adding 16 to the window bits
    // asks for a gzip header and trailer in place of the zlib ones: with MAX_WBITS at 15 the
    // argument is 31.
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case size for this stream, so a single call with Z_FINISH can
    // complete. With a smaller buffer deflate would stop early and not return Z_STREAM_END.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(bytes.size()))), '\0');
    // The input pointer of zlib is not const by default. deflate only reads through it, so casting
    // the const away does not change the caller's bytes.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    zs.avail_in = uInt(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case. Cut to what was written, it does not carry padding
    // zeros after the gzip trailer.
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// A picture of one solid colour: its size is what the frame tests calculate with, and its red is
// what the inline picture test reads back from the drawn plan.
QByteArray Png(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class MapPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is shared by the whole program, so the class is registered for each test
        // and taken out again in TearDown. It has to be there before AddMarker or a map load
        // creates a control by name.
        TFlexControlRegistry::Register(Marker, [](TVeskoraFlexPanel* p) { return new TTestMarker(p); });
        panel.SetHost(&fake);
    }
    void TearDown() override {
        // The host is detached first, so what the panel does while it is torn down is no longer
        // recorded in the fake.
        panel.SetHost(nullptr);
        TFlexControlRegistry::Unregister(Marker);
    }

    // Name, rectangle and layer are set before AddControl, so the panel receives a finished
    // control. The pointer returned is good until the panel deletes the control, which deleting
    // its layer, clearing the map or loading another one also does.
    TTestMarker* AddMarker(const QString& name, QRect rect = QRect(1000, 2000, 30000, 30000),
                           TFlexLayer* layer = nullptr) {
        // The registry returns the base type. The static cast holds because SetUp registered this
        // name with a factory that makes a TTestMarker.
        auto* m = static_cast<TTestMarker*>(TFlexControlRegistry::Create(Marker, &panel));
        m->SetName(name);
        m->setObjectName(name);
        m->SetDocRect(rect);
        if (layer) m->SetLayer(layer);
        panel.AddControl(m);
        return m;
    }
    // The names come in the panel's own order, so comparing with a list checks the order as well
    // as which controls are there.
    QStringList ControlNames() const {
        QStringList names;
        for (TFlexControl* c : panel.Controls())
            names << c->Name();
        return names;
    }
    QStringList LayerNames() const {
        QStringList names;
        for (int i = 0; i < panel.LayerCount(); ++i)
            names << panel.LayerAt(i)->Name();
        return names;
    }

    // Members are destroyed in reverse order, so the panel goes first while both hosts still
    // exist. Moving the panel above them would let it outlive what it refers to.
    TTestHost host;
    TFakePanelHost fake;
    TVeskoraFlexPanel panel;
};

} // namespace

TEST_F(MapPanelTest, LayersAskTheHostBeforeTheyAreDeletedOrRenamed) {
    TFlexLayer* base = panel.LayerAt(0);
    TFlexLayer* doors = panel.AddLayer(QStringLiteral("Doors"));
    // Adding a layer under a taken name is not refused: the new layer gets a number instead.
    // Renaming behaves differently, as the end of this test shows.
    EXPECT_EQ(panel.AddLayer(QStringLiteral("Doors"))->Name(), QStringLiteral("Doors 2"));
    // An empty rectangle is enough here, since only names and layers are looked at.
    AddMarker(QStringLiteral("m1"), {}, base);
    AddMarker(QStringLiteral("d1"), {}, doors);
    AddMarker(QStringLiteral("d2"), {}, doors);

    fake.Refuse = {QStringLiteral("LayerDeleting"), QStringLiteral("LayerRenaming")};
    EXPECT_FALSE(panel.DeleteLayer(doors));
    EXPECT_FALSE(panel.RenameLayer(doors, QStringLiteral("Uksed")));
    // The host was asked with the layer in question active, and nothing changed.
    EXPECT_EQ(fake.ActiveAtNote, (QStringList{QStringLiteral("Doors"), QStringLiteral("Doors")}));
    EXPECT_EQ(LayerNames(), (QStringList{base->Name(), QStringLiteral("Doors"), QStringLiteral("Doors 2")}));
    EXPECT_EQ(ControlNames(),
              (QStringList{QStringLiteral("m1"), QStringLiteral("d1"), QStringLiteral("d2")}));

    fake.Refuse.clear();
    EXPECT_TRUE(panel.RenameLayer(doors, QStringLiteral("Uksed")));
    // Controls store their layer by name, so renaming a layer has to rewrite the property in its
    // own controls and leave those of other layers alone.
    EXPECT_EQ(panel.FindControl(QStringLiteral("d1"))->LayerProp->Get(), QStringLiteral("Uksed"));
    EXPECT_EQ(panel.FindControl(QStringLiteral("m1"))->LayerProp->Get(), base->Name());
    // The host refuses nothing at this point, so the exception comes from the clash with the base
    // layer's name.
    EXPECT_THROW(panel.RenameLayer(doors, base->Name()), EDisplayError);
    EXPECT_TRUE(panel.DeleteLayer(doors));
    // Its controls went with it, the others stayed.
    EXPECT_EQ(ControlNames(), QStringList{QStringLiteral("m1")});
    EXPECT_EQ(panel.FindLayer(QStringLiteral("Uksed")), nullptr);
}

TEST_F(MapPanelTest, DesignModeRefreshesLinkedControlsAndOnlyDesignMarksTheMapChanged) {
    TTestMarker* a = AddMarker(QStringLiteral("a"));
    TTestMarker* b = AddMarker(QStringLiteral("b"));
    // Taken after both controls were added, because adding them may already have called
    // UpdateState.
    const int before = a->Updates;
    EXPECT_FALSE(panel.Modified());
    // A state change at run time is live state, not an edit of the map.
    a->State->Set(2);
    EXPECT_FALSE(panel.Modified());
    panel.SetDesignMode(true);
    EXPECT_EQ(a->Updates, before + 1);
    // Comparing b with the count taken from a works because both were created and added in the
    // same way.
    EXPECT_EQ(b->Updates, before + 1);
    // A move in design mode is an edit of the map, unlike the state set above in run mode, which
    // left the flag clear.
    a->LeftProp->Set(5000);
    EXPECT_TRUE(panel.Modified());
    panel.SetDesignMode(false);
    // Leaving design mode refreshes the controls as entering it did, so the count is now two above
    // the starting value.
    EXPECT_EQ(a->Updates, before + 2);
    // The mode was left with the changes still unsaved: the host decides what to do with them.
    EXPECT_TRUE(panel.Modified());
}

TEST_F(MapPanelTest, TheBlinkerDrivesEveryRegisteredControlOnce) {
    TTestMarker* a = AddMarker(QStringLiteral("a"));
    TTestMarker* b = AddMarker(QStringLiteral("b"));
    TTestMarker* c = AddMarker(QStringLiteral("c"));
    TFlexBlinker& blinker = panel.Blinker();
    EXPECT_FALSE(blinker.Running());
    blinker.Register(a);
    // Registering a control again adds nothing: the count below is 2, and one beat blinks a once
    // and not twice.
    blinker.Register(a);
    blinker.Register(b);
    EXPECT_TRUE(blinker.Running());
    EXPECT_EQ(blinker.Interval(), 350);
    EXPECT_EQ(blinker.Count(), 2);
    // The beat is given by hand, so the test neither waits for the timer nor depends on its
    // timing.
    blinker.Tick();
    EXPECT_EQ((std::array{a->Blinks, b->Blinks, c->Blinks}), (std::array{1, 1, 0}));

    // A control leaving in its own beat takes another with it: that one is not called any more.
    blinker.Register(c);
    // Tick has to cope with its list changing while it walks it. In the second beat a goes from 1
    // to 2 and removes itself and c; b is still reached and gets 2, while c stays at 0 although it
    // was registered when the beat began.
    a->OnBlink = [&] {
        blinker.Unregister(a);
        blinker.Unregister(c);
    };
    blinker.Tick();
    EXPECT_EQ((std::array{a->Blinks, b->Blinks, c->Blinks}), (std::array{2, 2, 0}));
    EXPECT_EQ(blinker.Count(), 1);
    // A deleted control is dropped, and with nothing left the timer stops.
    panel.DeleteControl(b);
    // Deleting a control must also take it off the blinker. Otherwise the next beat would call an
    // object that no longer exists.
    EXPECT_EQ(blinker.Count(), 0);
    EXPECT_FALSE(blinker.Running());
    blinker.Tick();
    EXPECT_EQ(a->Blinks, 2);
}

TEST_F(MapPanelTest, AMapGoesThroughItsFileAndBack) {
    panel.SetDocSize(640000, 480000);
    panel.Background().SetData(Svg);
    TFlexLayer* doors = panel.AddLayer(QStringLiteral("Doors"));
    doors->SetProp(QStringLiteral("Protected"), 1);
    doors->SetVisible(false);
    // This is the first control added, so it is Controls[0] in the saved document, which the
    // checks below rely on. It sits on the hidden layer to show that visibility after loading
    // comes from the layer.
    TTestMarker* a = AddMarker(QStringLiteral("a"), QRect(1000, 2000, 3000, 4000), doors);
    a->Secret->Set(99);
    a->State->Set(2);
    a->Link->SetLinkId(17);
    a->HintProp->Set(QStringLiteral("Peauks"));
    a->TransparencyProp->Set(20);
    a->Picture->Picture().SetData(Png(8, 2));
    AddMarker(QStringLiteral("b"));
    panel.SetScale(150);
    const TMapDocument saved = panel.SaveDocument();
    // The class kept its own property out of the file.
    EXPECT_EQ(saved.Controls[0].Find(QStringLiteral("Secret")), nullptr);
    ASSERT_NE(saved.Controls[0].Find(QStringLiteral("Link")), nullptr);

    // A separate host keeps what loading reports apart from what saving did. It is declared before
    // the panel that uses it, so it is destroyed after it.
    TFakePanelHost otherHost;
    TVeskoraFlexPanel other;
    other.SetHost(&otherHost);
    other.LoadFromBytes(saved.ToBytes());
    // The loaded map is saved again and compared as a whole, so a stored value that is lost or
    // altered on the way shows up even without a check of its own.
    EXPECT_EQ(other.SaveDocument(), saved);
    auto* back = static_cast<TTestMarker*>(other.FindControl(QStringLiteral("a")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Secret->Get(), 3);
    EXPECT_EQ(back->DocRect(), QRect(1000, 2000, 3000, 4000));
    EXPECT_FALSE(back->isVisible()) << "its layer is hidden";
    // Values read from a file are announced through PropChanged too, so a class can react to a
    // loaded picture.
    EXPECT_TRUE(back->Changed.contains(QStringLiteral("Picture")));
    EXPECT_EQ(back->Picture->Picture().Size(), QSizeF(8, 2));
    // The plug-ins' sections come back to them as they wrote them.
    TMemoryStream sections;
    WriteSectionHeader(sections, 3, 2);
    sections.WriteBytes("hi");
    EXPECT_EQ(otherHost.SectionsRead, sections.Data());
    EXPECT_FALSE(other.Modified());
    other.SetHost(nullptr);
}

// A map opens whole in its view, however it was zoomed when it was stored, also when it was
// loaded while the view was hidden; it stays whole as the view changes size until the operator
// zooms, and then keeps the operator's scale.
TEST_F(MapPanelTest, AMapOpensFittedToItsViewAndStaysFittedUntilTheOperatorZooms) {
    // The ll suffix makes the product 64 bits wide, so it cannot overflow an int.
    panel.SetDocSize(2000ll * MapFile::UnitsPerPixel, 1000ll * MapFile::UnitsPerPixel);
    panel.SetScale(100);
    const QByteArray stored = panel.SaveToBytes();

    TVeskoraFlexPanel view;
    // Lets show() run with its layout and resize handling without a window appearing on the
    // display.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(500, 300);
    // Whole: the page with no scroll bar needed and more than half of the view's width used.
    const auto whole = [&view] {
        QApplication::processEvents();
        const QRect page = view.mapFromScene(QRectF(0, 0, 2000, 1000)).boundingRect();
        return view.viewport()->rect().contains(page) && page.width() > view.viewport()->width() / 2;
    };
    // Both passes use the same view. Hiding it and giving it back its small size makes the second
    // start like the first, apart from being shown before the load.
    for (const bool shownFirst : {false, true}) {
        SCOPED_TRACE(shownFirst ? "loaded into a shown view" : "loaded into a hidden view");
        view.hide();
        view.resize(500, 300);
        if (shownFirst) view.show();
        view.LoadFromBytes(stored);
        view.show();
        EXPECT_TRUE(view.FitsView());
        EXPECT_TRUE(whole()) << "scale " << view.Scale();
        // The map was stored at 100, but a page of 2000 by 1000 fits a view of 500 by 300 only at
        // about 25, so a scale below 100 shows that the stored zoom was not used.
        EXPECT_LT(view.Scale(), 100);
        view.resize(1000, 600);
        EXPECT_TRUE(whole()) << "scale " << view.Scale();
    }
    const int fitted = view.Scale();
    view.ZoomIn();
    EXPECT_FALSE(view.FitsView());
    const int zoomed = view.Scale();
    EXPECT_GT(zoomed, fitted);
    // While the view was fitted a resize changed the scale. After ZoomIn the same kind of resize
    // must leave it alone, and ZoomToFit below is the way back to fitting.
    view.resize(600, 400);
    QApplication::processEvents();
    EXPECT_EQ(view.Scale(), zoomed);
    view.ZoomToFit();
    EXPECT_TRUE(whole());
}

// The page size comes from the map file: a floor plan is drawn finer than the page for zooming,
// but never beyond a pixel budget, and it still covers the whole page.
TEST_F(MapPanelTest, TheFloorPlanCoversThePageWithinAPixelBudget) {
    // The sizes are given in document units, so each is a pixel count times UnitsPerPixel. For the
    // first page the minimum of 4 x 640 x 480 pixels means twice as fine in each direction. For
    // the last one, an area budget of 4096 x 2048 alone would allow a side of about 2.9 billion,
    // more than an int holds; the limit on the side brings it down to 8192.
    const struct {
        const char* Case;
        qint64 Width, Height;
        double MinPixels; // at least this many pixels drawn
    } cases[] = {
        {"a page of 640 x 480", 640 * MapFile::UnitsPerPixel, 480 * MapFile::UnitsPerPixel, 4.0 * 640 * 480},
        {"a page of a billion pixels a side", qint64(1e9) * MapFile::UnitsPerPixel,
         qint64(1e9) * MapFile::UnitsPerPixel, 1e6},
        // Within the budget, but drawing it row by row took minutes.
        {"a page a pixel wide and eight million high", 1 * MapFile::UnitsPerPixel,
         qint64(8'000'000) * MapFile::UnitsPerPixel, 1},
        {"a page eight million wide and two high", qint64(8'000'000) * MapFile::UnitsPerPixel,
         2 * MapFile::UnitsPerPixel, 2},
        // So thin that the side the budget allows is beyond what an int holds.
        {"a page a trillion wide and one high", qint64(1e12) * MapFile::UnitsPerPixel,
         1 * MapFile::UnitsPerPixel, 8192},
    };
    panel.Background().SetData(Svg);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        panel.SetDocSize(c.Width, c.Height);
        QGraphicsPixmapItem* plan = nullptr;
        // The plan is looked up anew for each size, since a new page size may replace the scene
        // item. There are no controls on this map, so the pixmap item found is taken to be the
        // floor plan.
        for (QGraphicsItem* item : panel.scene()->items())
            if (auto* p = dynamic_cast<QGraphicsPixmapItem*>(item)) plan = p;
        ASSERT_NE(plan, nullptr);
        const QSize drawn = plan->pixmap().size();
        EXPECT_GE(double(drawn.width()) * drawn.height(), c.MinPixels);
        // Area and side are limited separately. 4096 by 2048 reaches the area limit, while a very
        // thin page stays far below it and is held only by the 8192 limit on its longer side.
        EXPECT_LE(double(drawn.width()) * drawn.height(), 4096.0 * 2048.0);
        EXPECT_LE(std::max(drawn.width(), drawn.height()), 8192);
        const QRectF page(0, 0, double(c.Width) / MapFile::UnitsPerPixel,
                          double(c.Height) / MapFile::UnitsPerPixel);
        // The pixmap has fewer pixels than a huge page and is stretched over it. The tolerance is
        // relative because pages range from one pixel to a trillion, where a fixed one would be
        // too loose or too strict.
        EXPECT_NEAR(plan->sceneBoundingRect().width(), page.width(), page.width() * 1e-6);
        EXPECT_NEAR(plan->sceneBoundingRect().height(), page.height(), page.height() * 1e-6);
    }
}

TEST_F(MapPanelTest, AMapThatDoesNotReadLeavesTheShownMapAsItWas) {
    AddMarker(QStringLiteral("kept"));
    panel.AddLayer(QStringLiteral("Doors"));
    panel.Background().SetData(Svg);
    // The flag is set on purpose: a failed load that cleared it would be noticed in the loop
    // below.
    panel.SetModified(true);
    const TMapDocument shown = panel.SaveDocument();

    // A small map that loads. Each case copies it and spoils one thing, so a refusal can only come
    // from that one thing.
    TMapDocument good;
    good.Width = 1000;
    good.Height = 1000;
    good.Layers = {{QStringLiteral("L"), true, {}}};
    good.Controls = {
        {Marker,
         {{QStringLiteral("Name"), QStringLiteral("x")}, {QStringLiteral("Layer"), QStringLiteral("L")}}}};
    struct TCase {
        const char* Name;
        std::function<void(TMapDocument&)> Spoil;
    };
    // Each case reaches a different check of the loader. Props[1] is the Layer entry, Left gets a
    // string where a number belongs, and 7 lies outside the three items of State. The background
    // starts with a PNG signature, so it is recognised as a picture but cannot be decoded.
    const TCase cases[] = {
        {"unknown class", [](TMapDocument& d) { d.Controls[0].ClassName = QStringLiteral("TNoSuchThing"); }},
        {"layer the map lacks", [](TMapDocument& d) { d.Controls[0].Props[1].Value = QStringLiteral("M"); }},
        {"text for a number",
         [](TMapDocument& d) {
             d.Controls[0].Props.append({QStringLiteral("Left"), QStringLiteral("10")});
         }},
        {"state out of its items",
         [](TMapDocument& d) {
             d.Controls[0].Props.append({QStringLiteral("State"), 7});
         }},
        {"picture that is none",
         [](TMapDocument& d) {
             d.Controls[0].Props.append({QStringLiteral("Picture"), QByteArray("xyz")});
         }},
        {"background that is none",
         [](TMapDocument& d) { d.Background = QByteArray("\x89PNG\r\n\x1a\nbroken", 14); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMapDocument bad = good;
        c.Spoil(bad);
        EXPECT_THROW(panel.LoadDocument(bad), EReadError);
        // Saving again and comparing with the earlier document covers layers, controls and
        // background at once. Because the cases share one panel, damage left by one would also
        // show in the next.
        EXPECT_EQ(panel.SaveDocument(), shown);
        EXPECT_TRUE(panel.Modified());
    }
    // The good one does replace it.
    panel.LoadDocument(good);
    EXPECT_EQ(ControlNames(), QStringList{QStringLiteral("x")});
}

TEST_F(MapPanelTest, DrawingCreatesTheRegisteredClassWhereTheOperatorDragged) {
    EXPECT_FALSE(panel.StartDrawing(Marker)) << "not in design mode";
    panel.SetDesignMode(true);
    EXPECT_FALSE(panel.StartDrawing(QStringLiteral("TNoSuchThing")));
    // With design mode on and the class known, the host has the last word. A refusal must leave no
    // class waiting to be drawn, or the next drag would still create a control.
    fake.Refuse = {QStringLiteral("DrawingStart")};
    EXPECT_FALSE(panel.StartDrawing(Marker));
    EXPECT_TRUE(panel.DrawingClass().isEmpty());
    fake.Refuse.clear();
    // The refused DrawingStart was recorded as well. Clearing the list lets the comparison at the
    // end begin with the first drawing that was allowed.
    fake.Notes.clear();

    ASSERT_TRUE(panel.StartDrawing(Marker));
    TFlexControl* first = panel.FinishDrawing(QRect(QPoint(1000, 2000), QPoint(9000, 8000)));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(qobject_cast<TTestMarker*>(first), nullptr);
    EXPECT_EQ(first->DocRect(), QRect(QPoint(1000, 2000), QPoint(9000, 8000)));
    EXPECT_EQ(first->Layer(), panel.ActiveLayer());
    EXPECT_EQ(panel.CurrentControl(), first);
    EXPECT_TRUE(panel.Modified());
    EXPECT_TRUE(panel.DrawingClass().isEmpty());
    // Finishing a drawing ends it, so a second call has no class to create and returns null until
    // StartDrawing is called again.
    EXPECT_EQ(panel.FinishDrawing(QRect(0, 0, 5, 5)), nullptr) << "one drawing, one control";
    ASSERT_TRUE(panel.StartDrawing(Marker));
    TFlexControl* second = panel.FinishDrawing(QRect(0, 0, 1, 1));
    // The name given is the class name without its leading T, followed by a number: TTestMarker
    // gives TestMarker1 and then TestMarker2.
    EXPECT_EQ((QStringList{first->Name(), second->Name()}),
              (QStringList{QStringLiteral("TestMarker1"), QStringLiteral("TestMarker2")}));
    EXPECT_EQ(fake.Notes,
              (QStringList{QStringLiteral("DrawingStart"), QStringLiteral("DrawingDone(TestMarker1)"),
                           QStringLiteral("DrawingStart"), QStringLiteral("DrawingDone(TestMarker2)")}));
}

TEST_F(MapPanelTest, ADragDrawsAControlAndAnotherMovesIt) {
    panel.resize(500, 400);
    panel.show();
    panel.SetScale(200);
    panel.centerOn(QPointF(50, 50));
    // View pixels of a document point: at scale 200 one document pixel is two on the screen.
    auto at = [&](QPoint doc) { return panel.mapFromScene(TFlexControl::DocToScene(doc)); };
    auto mouse = [&](QEvent::Type type, QPoint doc) {
        const QPointF pos = at(doc);
        // On release the left button is still the one that caused the event, but it is no longer
        // among those held down, which is how Qt reports a real release.
        QMouseEvent event(type, pos, panel.viewport()->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // Mouse events of a scroll area arrive at its viewport, so they are sent there and not to
        // the panel. sendEvent returns after the event has been handled, so the result can be
        // checked straight away.
        QApplication::sendEvent(panel.viewport(), &event);
    };
    panel.SetDesignMode(true);
    ASSERT_TRUE(panel.StartDrawing(Marker));
    // Dragged up and to the left: the two corners still span the control.
    mouse(QEvent::MouseButtonPress, QPoint(60000, 50000));
    mouse(QEvent::MouseMove, QPoint(40000, 45000));
    mouse(QEvent::MouseMove, QPoint(20000, 30000));
    mouse(QEvent::MouseButtonRelease, QPoint(20000, 30000));
    ASSERT_EQ(panel.Controls().size(), 1);
    TFlexControl* drawn = panel.Controls().first();
    // Pressed at 60000, 50000 and released at 20000, 30000: the smaller coordinates become the top
    // left corner, and the differences give a width of 40000 and a height of 20000.
    EXPECT_EQ(drawn->DocRect(), QRect(20000, 30000, 40000, 20000));

    // The drawing ended with the release above, so this drag takes hold of the control. It goes
    // 5000 to the right and 10000 down, which moves the corner from 20000, 30000 to 25000, 40000
    // and leaves the size as it was.
    mouse(QEvent::MouseButtonPress, QPoint(30000, 35000));
    mouse(QEvent::MouseMove, QPoint(35000, 45000));
    mouse(QEvent::MouseButtonRelease, QPoint(35000, 45000));
    EXPECT_EQ(drawn->DocRect(), QRect(25000, 40000, 40000, 20000));
    EXPECT_EQ(panel.CurrentControl(), drawn);
}

TEST_F(MapPanelTest, KeysDeleteOnlyInDesignModeAndEscapeEndsADrawing) {
    auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&panel, &event);
    };
    TTestMarker* a = AddMarker(QStringLiteral("a"));
    AddMarker(QStringLiteral("b"));
    // Delete acts on the current control, so one has to be chosen first. The same key does nothing
    // in run mode and removes the control in design mode.
    panel.SetCurrentControl(a);
    press(Qt::Key_Delete);
    EXPECT_EQ(ControlNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")})) << "run mode";
    panel.SetDesignMode(true);
    press(Qt::Key_Delete);
    EXPECT_EQ(ControlNames(), QStringList{QStringLiteral("b")});
    // The current control was the one deleted, so the panel must forget it and not keep a pointer
    // to a destroyed object.
    EXPECT_EQ(panel.CurrentControl(), nullptr);
    ASSERT_TRUE(panel.StartDrawing(Marker));
    press(Qt::Key_Escape);
    EXPECT_TRUE(panel.DrawingClass().isEmpty());
    EXPECT_EQ(panel.FinishDrawing(QRect(0, 0, 10, 10)), nullptr);
}

TEST_F(MapPanelTest, PopupAndPointerTellTheHostWhichControl) {
    TTestMarker* a = AddMarker(QStringLiteral("a"), QRect(0, 0, 10000, 10000));
    TTestMarker* b = AddMarker(QStringLiteral("b"), QRect(20000, 0, 10000, 10000));
    b->Link->SetLinkId(4);
    // PreparePopup makes the control current before the menu opens and returns the host's answer,
    // so a refusal means that no menu is to be shown.
    EXPECT_TRUE(panel.PreparePopup(b));
    EXPECT_EQ(panel.CurrentControl(), b);
    fake.Refuse = {QStringLiteral("MapControlMenuPopup")};
    EXPECT_FALSE(panel.PreparePopup(a));
    EXPECT_EQ(fake.Notes, (QStringList{QStringLiteral("MapControlMenuPopup(b)"),
                                       QStringLiteral("MapControlMenuPopup(a)")}));

    // The point lies in b, which covers 20000 to 29999 across. The next one is still in b and
    // reports nothing new, 5000 is in a, and 15000 falls in the gap between them, which the host
    // hears as null.
    panel.HoverAt(QPoint(25000, 5000));
    EXPECT_TRUE(b->Highlight);
    EXPECT_EQ(panel.viewport()->cursor().shape(), Qt::PointingHandCursor);
    panel.HoverAt(QPoint(26000, 6000));
    panel.HoverAt(QPoint(5000, 5000));
    EXPECT_FALSE(b->Highlight);
    EXPECT_TRUE(a->Highlight);
    EXPECT_EQ(panel.viewport()->cursor().shape(), Qt::ArrowCursor);
    panel.HoverAt(QPoint(15000, 5000));
    EXPECT_FALSE(a->Highlight);
    // Told once per control entered, and once for leaving them all.
    EXPECT_EQ(fake.Hovers, (QList<TFlexControl*>{b, a, nullptr}));
}

TEST_F(MapPanelTest, UserDataIsFreedUnlessTheHostTakesIt) {
    // A QPointer becomes null when its object is deleted, so the test can see whether the panel
    // freed the object without touching freed memory.
    QPointer<QObject> first = new QObject;
    QPointer<QObject> second = new QObject;
    panel.SetUserData(QStringLiteral("DOORS"), first);
    EXPECT_EQ(panel.UserData(QStringLiteral("DOORS")), first);
    // Storing a new object under the same name releases the old one. The host is asked first, and
    // since it does not take the object the panel deletes it.
    panel.SetUserData(QStringLiteral("DOORS"), second);
    EXPECT_TRUE(first.isNull());
    fake.TakeUserData = true;
    panel.SetUserData(QStringLiteral("DOORS"), nullptr);
    EXPECT_FALSE(second.isNull()) << "the host took it";
    EXPECT_EQ(panel.UserData(QStringLiteral("DOORS")), nullptr);
    // The host took this object over and the panel let go of it, so deleting it falls to the test.
    delete second;
    fake.TakeUserData = false;
    QPointer<QObject> third = new QObject;
    panel.SetUserData(QStringLiteral("DoorImages"), third);
    panel.ClearMap();
    EXPECT_TRUE(third.isNull());
    // The host is asked once for each object released: when the first is replaced, when the second
    // is removed and when ClearMap drops the third.
    EXPECT_EQ(fake.Freed,
              (QStringList{QStringLiteral("DOORS"), QStringLiteral("DOORS"), QStringLiteral("DoorImages")}));
}

TEST_F(MapPanelTest, BringingIntoViewFlashesAFewBeatsAndEndsHidden) {
    TTestMarker* a = AddMarker(QStringLiteral("a"));
    panel.ShowControl(a, false);
    EXPECT_EQ(panel.CurrentControl(), a);
    EXPECT_EQ(panel.FlashBeatsLeft(), 0);
    panel.ShowControl(a, true);
    EXPECT_EQ(panel.FlashBeatsLeft(), TVeskoraFlexPanel::FlashBeats);
    // The list starts with the state before the first beat and gains one entry per beat, so its
    // seven entries mean six beats. The outline alternates until the last beat, which hides it
    // whatever its turn would have been.
    QList<bool> shown{panel.FlashOutlineShown()};
    while (panel.FlashBeatsLeft() > 0) {
        panel.FlashBeat();
        shown << panel.FlashOutlineShown();
    }
    EXPECT_EQ(shown, (QList<bool>{true, false, true, false, true, false, false}));
}

TEST_F(MapPanelTest, ALinkFollowsItsObjectThroughStatusAndRemoval) {
    auto node = std::make_unique<TGenericSysObject>(QStringLiteral("Node"), QStringLiteral("Sõlm"), 1);
    node->SetId(17);
    // Ownership passes to the list of system objects. The raw pointer returned is kept only to
    // compare with and to remove the object later.
    TCustomSysObject* added = host.SysObjects().Add(std::move(node));
    TTestMarker* a = AddMarker(QStringLiteral("a"));
    AddMarker(QStringLiteral("b"));
    a->Link->SetLinkId(17);
    EXPECT_EQ(a->Link->Object(), added);
    EXPECT_EQ(a->LinkChanges, 1);
    EXPECT_EQ(panel.ControlsLinkedTo(17), QList<TFlexControl*>{a});
    // An id of -1 stands for no link. The control b was never linked, and asking for -1 must not
    // list it.
    EXPECT_TRUE(panel.ControlsLinkedTo(-1).isEmpty());
    const int updates = a->Updates;
    added->NotifyStatusListeners();
    EXPECT_EQ(a->Updates, updates + 1);

    // Remove hands the object back, and it is kept alive here until the test ends. The link is
    // therefore cleared because of the removal and not because the object was destroyed.
    const std::unique_ptr<TCustomSysObject> gone = host.SysObjects().Remove(added);
    EXPECT_EQ(a->Link->Object(), nullptr);
    // The id outlives the object. RelinkAll needs it to find the new object when one with the same
    // id is added.
    EXPECT_EQ(a->Link->LinkId(), 17);
    EXPECT_EQ(a->LinkChanges, 2);
    // The object comes back with the next load.
    auto again = std::make_unique<TGenericSysObject>(QStringLiteral("Node"), QStringLiteral("Sõlm"), 1);
    again->SetId(17);
    TCustomSysObject* back = host.SysObjects().Add(std::move(again));
    panel.RelinkAll();
    EXPECT_EQ(a->Link->Object(), back);
    EXPECT_EQ(a->LinkChanges, 3);
    // A class may refuse objects it cannot show.
    a->Link->Accept = [](TCustomSysObject* o) { return o->ObjectType() == QLatin1StringView("Channel"); };
    // Moving to another id first makes the following call a real change, so the object is looked
    // up again and has to pass Accept. The link keeps the id of a refused object but does not
    // point to it.
    a->Link->SetLinkId(-5);
    a->Link->SetLinkId(17);
    EXPECT_EQ(a->Link->LinkId(), 17);
    EXPECT_EQ(a->Link->Object(), nullptr);
}

// What the scene item shows follows each property that changes it, at once outside the update
// bracket; inside it the tooltip waits for the bracket's end while geometry never waits.
TEST_F(MapPanelTest, TheItemFollowsEveryPropertyThatShows) {
    TFlexLayer* hidden = panel.AddLayer(QStringLiteral("Peidetud"));
    hidden->SetVisible(false);
    // Each row compares what the scene item shows with a value worked out from the control's
    // properties. The setup runs before the earlier value is taken, and changesShown is false for
    // a row whose change must stay invisible.
    struct TCase {
        const char* what;
        std::function<void(TTestMarker*)> change;
        // What the item shows, and what it must show after the change.
        std::function<QVariant(TTestMarker*)> shown;
        std::function<QVariant(TTestMarker*)> expected;
        bool waitsInBracket;
        std::function<void(TTestMarker*)> setup = {};
        bool changesShown = true;
    };
    const auto pos = [](TTestMarker* m) { return QVariant(m->pos()); };
    // The expected position is calculated from the document rectangle, so the rows need no scene
    // coordinates of their own.
    const auto docPos = [](TTestMarker* m) {
        return QVariant(TFlexControl::DocToScene(m->DocRect().topLeft()));
    };
    const auto size = [](TTestMarker* m) { return QVariant(m->sceneBoundingRect().size()); };
    const auto docSize = [](TTestMarker* m) {
        return QVariant(QSizeF(double(m->WidthProp->Get()) / MapFile::UnitsPerPixel,
                               double(m->HeightProp->Get()) / MapFile::UnitsPerPixel));
    };
    const auto tip = [](TTestMarker* m) { return QVariant(m->toolTip()); };
    const auto visible = [](TTestMarker* m) { return QVariant(m->isVisible()); };
    // In the transparency row 40 must give an opacity of 0.6. Only rows that alter the visible
    // tooltip are marked as waiting; a hint changed while hidden shows nothing before or after, so
    // there is no wait to observe.
    const std::vector<TCase> cases{
        {"left", [](TTestMarker* m) { m->LeftProp->Set(7000); }, pos, docPos, false},
        {"top", [](TTestMarker* m) { m->TopProp->Set(9000); }, pos, docPos, false},
        {"width", [](TTestMarker* m) { m->WidthProp->Set(45000); }, size, docSize, false},
        {"height", [](TTestMarker* m) { m->HeightProp->Set(12000); }, size, docSize, false},
        {"transparency", [](TTestMarker* m) { m->TransparencyProp->Set(40); },
         [](TTestMarker* m) { return QVariant(m->opacity()); },
         [](TTestMarker* m) { return QVariant(1.0 - m->TransparencyProp->Get() / 100.0); }, false},
        {"hidden", [](TTestMarker* m) { m->SetControlVisible(false); }, visible,
         [](TTestMarker* m) { return QVariant(m->ControlVisible()); }, false},
        {"hidden layer", [&](TTestMarker* m) { m->SetLayer(hidden); }, visible,
         [](TTestMarker*) { return QVariant(false); }, false},
        {"hint shown",
         [](TTestMarker* m) {
             m->ShowHintProp->Set(true);
             m->HintProp->Set(QStringLiteral("Peauks"));
         },
         tip, [](TTestMarker* m) { return QVariant(m->HintProp->Get()); }, true},
        {"hint kept hidden",
         [](TTestMarker* m) { m->HintProp->Set(QStringLiteral("Tagauks")); },
         tip,
         [](TTestMarker*) { return QVariant(QString()); },
         false,
         {},
         false},
        {"hint hidden again", [](TTestMarker* m) { m->ShowHintProp->Set(false); }, tip,
         [](TTestMarker*) { return QVariant(QString()); }, true,
         [](TTestMarker* m) { m->ShowHintProp->Set(true); }},
    };
    for (const bool inBracket : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (inBracket ? " inside the bracket" : ""));
            // Each row gets a control of its own, so a change made by one row cannot affect the
            // next. The plus sign keeps the names of the second pass apart from those of the
            // first.
            TTestMarker* m =
                AddMarker(QString::fromLatin1(c.what) + (inBracket ? QStringLiteral("+") : QString()));
            // A hint hidden at the start: the rows showing one change what the item shows.
            m->ShowHintProp->Set(false);
            m->HintProp->Set(QStringLiteral("Vana"));
            // For the row that hides the hint again, this shows the tooltip with the text Vana
            // first, so that hiding it has something to take away.
            if (c.setup) c.setup(m);
            if (inBracket) panel.BeginUpdate();
            const QVariant before = c.shown(m);
            c.change(m);
            // A waiting row must still show the earlier value before the bracket closes. The other
            // rows must already show the new one, and the check after this block then confirms
            // that closing the bracket did not undo it.
            if (inBracket && c.waitsInBracket) {
                EXPECT_EQ(c.shown(m), before) << "the tooltip waits for the bracket's end";
                panel.EndUpdate();
            } else if (inBracket) {
                EXPECT_EQ(c.shown(m), c.expected(m));
                panel.EndUpdate();
            }
            EXPECT_EQ(c.shown(m), c.expected(m));
            if (c.changesShown) {
                EXPECT_NE(c.shown(m), before) << "the case changes nothing the item shows";
            }
        }
    }
    // Each BeginUpdate above met its EndUpdate, so the nesting count must be back at zero.
    EXPECT_EQ(panel.UpdateCount(), 0);
}

// Many changes of a control inside the bracket are one repaint at its end, even when the event
// loop runs in between; a control deleted with its repaint pending is left out.
TEST_F(MapPanelTest, ABracketRepaintsEachChangedControlOnceAtItsEnd) {
    // The three rectangles are set apart, so repainting one does not bring its neighbours along
    // and spoil their counts.
    TTestMarker* a = AddMarker(QStringLiteral("a"), QRect(0, 0, 20000, 20000));
    TTestMarker* b = AddMarker(QStringLiteral("b"), QRect(30000, 0, 20000, 20000));
    TTestMarker* c = AddMarker(QStringLiteral("c"), QRect(60000, 0, 20000, 20000));
    panel.resize(400, 300);
    panel.show();
    QApplication::processEvents();
    // The first showing paints the controls. Those paints are handled before the counts are reset,
    // so that what follows counts repaints caused by changes.
    a->Paints = b->Paints = c->Paints = 0;

    panel.BeginUpdate();
    panel.BeginUpdate();
    for (int i = 0; i < 20; ++i) {
        // The value runs through 0, 1, 2, so from the second round on each call is a real change.
        // The last one, 19 % 3, leaves 1, which makes the later Set(2) a change as well.
        a->State->Set(i % 3);
        c->State->Set(i % 3);
    }
    // This control already waits for its repaint. Deleting it must take it out of the queue, or
    // the end of the bracket would reach for a destroyed control.
    panel.DeleteControl(c);
    QApplication::processEvents();
    EXPECT_EQ(a->Paints, 0) << "inside the bracket";
    panel.EndUpdate();
    QApplication::processEvents();
    EXPECT_EQ(a->Paints, 0) << "the outer bracket is still open";
    panel.EndUpdate();
    QApplication::processEvents();
    EXPECT_EQ(a->Paints, 1);
    EXPECT_EQ(b->Paints, 0) << "unchanged";

    // Outside a bracket a change repaints by itself.
    a->State->Set(2);
    QApplication::processEvents();
    EXPECT_EQ(a->Paints, 2);
    // An end without a beginning throws and does not take the count below zero, where later
    // brackets would no longer balance.
    EXPECT_THROW(panel.EndUpdate(), EBugCheckError);

    // A control catching up at the bracket's end may delete another one still waiting.
    EXPECT_FALSE(a->Defer()) << "no bracket: the caller does its work at once";
    QPointer<TTestMarker> gone = b;
    // Both a and b are waiting when the bracket ends. While a catches up it deletes b, so the
    // panel must not go on with a pointer to b that it took earlier.
    a->OnBracketEnd = [&] { panel.DeleteControl(b); };
    const int ends = a->BracketEnds;
    panel.BeginUpdate();
    EXPECT_TRUE(a->Defer());
    // Asking twice in one bracket returns true both times, but the control is queued once and
    // BracketEnded runs once.
    EXPECT_TRUE(a->Defer());
    b->State->Set(1);
    panel.EndUpdate();
    EXPECT_EQ(a->BracketEnds, ends + 1) << "queued once";
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(ControlNames(), QStringList{QStringLiteral("a")});
}

// A batch from the host ends with its closing call or, without one, when the event loop runs;
// it neither nests nor closes a bracket opened by someone else.
TEST_F(MapPanelTest, AHostBatchEndsByItsCloseOrWhenTheEventLoopRuns) {
    TTestMarker* a = AddMarker(QStringLiteral("a"));
    // The tooltip is the value watched here because it waits for the end of a bracket, and it
    // carries the hint only while hints are shown.
    a->ShowHintProp->Set(true);
    struct TCase {
        const char* what;
        bool closedByHost;
        bool outerBracket;
    };
    for (const TCase& c : {TCase{"closed by the host", true, false}, TCase{"left open", false, false},
                           TCase{"inside another bracket", true, true}}) {
        SCOPED_TRACE(c.what);
        // The text differs from case to case, so the tooltip left by one case cannot pass for the
        // result of the next.
        const QString hint = QStringLiteral("Uks %1").arg(QString::fromLatin1(c.what));
        if (c.outerBracket) panel.BeginUpdate();
        panel.BeginBatch();
        // Opening a batch that is already open adds nothing. The count is 1 with the batch alone
        // and 2 inside another bracket, so a single close is enough.
        panel.BeginBatch();
        EXPECT_TRUE(panel.BatchOpen());
        EXPECT_EQ(panel.UpdateCount(), c.outerBracket ? 2 : 1);
        a->HintProp->Set(hint);
        EXPECT_NE(a->toolTip(), hint);
        if (c.closedByHost)
            panel.EndBatch();
        else
            QCoreApplication::processEvents();
        EXPECT_FALSE(panel.BatchOpen());
        EXPECT_EQ(panel.UpdateCount(), c.outerBracket ? 1 : 0);
        // Closing the batch lowers the count from 2 to 1, so the tooltip still waits. It follows
        // when the outer bracket ends, which the batch must not do on that bracket's behalf.
        if (c.outerBracket) {
            EXPECT_NE(a->toolTip(), hint);
            panel.EndUpdate();
        }
        EXPECT_EQ(a->toolTip(), hint);
        // A close that comes late finds nothing open and leaves the count alone.
        panel.EndBatch();
        // Letting the event loop run also shows that the automatic close does not end the batch a
        // second time.
        QCoreApplication::processEvents();
        EXPECT_EQ(panel.UpdateCount(), 0);
    }
}

TEST(FlexPicture, FramesAndRefusals) {
    TPictureProp prop(nullptr, QStringLiteral("Picture"));
    prop.Picture().SetData(Png(800, 100));
    prop.SetColumns(8);
    // With 800 pixels split into 8 columns a frame is 100 wide, so frame 5, counted from zero,
    // starts at 500.
    EXPECT_EQ(prop.GetImgRect(5), QRect(500, 0, 100, 100));
    EXPECT_EQ(prop.GetImgRect(-1), QRect(0, 0, 800, 100)) << "no frame: the whole picture";
    EXPECT_EQ(prop.GetImgRect(8), QRect(0, 0, 800, 100));
    prop.SetRows(2);
    // Frames are numbered row by row. With 8 columns, frame 9 is row 1, column 1, and two rows
    // halve the height of 100, which puts its corner at 100, 50.
    EXPECT_EQ(prop.GetImgRect(9), QRect(100, 50, 100, 50));
    // Bytes that are no picture leave the one held.
    EXPECT_THROW(prop.Picture().SetData(QByteArray("not a picture")), EDisplayError);
    // The same kind of bad bytes gives a different exception here: SetData reports EDisplayError,
    // while SetValue, which takes property values, reports EReadError.
    EXPECT_THROW(prop.SetValue(QByteArray("<svg")), EReadError);
    EXPECT_EQ(prop.Picture().Size(), QSizeF(800, 100));
    prop.Picture().SetData(Svg);
    EXPECT_TRUE(prop.Picture().IsVector());
    EXPECT_EQ(prop.Picture().Size(), QSizeF(40, 20));
    const QImage drawn = prop.Picture().ToImage(QSize(4, 2));
    // The fill #08f is short for #0088ff. The pixel lies inside the drawing, which one rectangle
    // covers entirely.
    EXPECT_EQ(QColor(drawn.pixel(1, 1)), QColor(0x00, 0x88, 0xff));
}

// A plan whose drawing runs far beyond its page would hold the host for seconds at every drawing:
// it is refused like a plan that does not read, and the one held stays. What reaches a little
// beyond the page is drawn.
TEST(FlexPicture, APlanThatDrawsFarBeyondItsPageIsRefused) {
    auto plan = [](const char* path) {
        return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="800" )"
                          R"(viewBox="0 0 1200 800"><path fill="none" stroke="#333" stroke-width="3" d=")") +
               path + R"("/></svg>)";
    };
    TFlexPicture picture;
    picture.SetData(Svg);
    // The point at 459005 lies more than 500 page heights below a page that is 800 high.
    EXPECT_THROW(picture.SetData(plan("M950 459005L5 0L1000 450")), EDisplayError);
    EXPECT_THROW(picture.SetData(plan("M-2000000 10L600 400")), EDisplayError);
    EXPECT_EQ(picture.Size(), QSizeF(40, 20));
    // This path leaves the page by 300 on the left and right and by 200 at the top and bottom, a
    // quarter of its size each way, and is accepted.
    picture.SetData(plan("M-300 -200L1500 1000L5 0"));
    EXPECT_EQ(picture.Size(), QSizeF(1200, 800));
}

// A plan is read once as a drawing before it is drawn: compressed or not, and whatever its head
// looks like, it stays within its budget and names nothing outside itself (a file of the
// workstation, or a device that would hold the window for good). Refused, it leaves the picture
// held as it was and says why.
TEST(FlexPicture, APlanBeyondItsBudgetOrReachingOutsideItselfIsRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file exists and holds a picture that reads, so a refusal comes from the reference to it
    // and not from a file that cannot be opened. The inner block closes it before a plan refers to
    // it.
    const QString local = dir.filePath(QStringLiteral("local.png"));
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Png(4, 4));
    }
    const QByteArray localUrl = QUrl::fromLocalFile(local).toEncoded();
    // The head goes in front of the svg element, so a case can put a document type there while the
    // rest of the plan stays well formed.
    auto plan = [](const QByteArray& body, const QByteArray& head = {}) {
        return head +
               R"s(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )s"
               R"s(width="100" height="50" viewBox="0 0 100 50">)s" +
               body + "</svg>";
    };
    auto repeated = [](const QByteArray& item, int times) {
        QByteArray out;
        for (int i = 0; i < times; ++i)
            out += item;
        return out;
    };
    const QByteArray farBeyond = plan(R"s(<path stroke="#333" d="M950 459005L5 0L1000 450"/>)s");
    // The inner drawing is SVG although its data address calls it a PNG, and it refers to the file
    // in turn. The stated type therefore cannot decide whether inline data needs checking.
    const QByteArray nestedDrawing =
        plan("<image width=\"10\" height=\"10\" href=\"data:image/png;base64," +
             plan("<image width=\"10\" height=\"10\" href=\"" + localUrl + "\"/>").toBase64() + "\"/>");
    // A comment of 17 MiB of spaces compresses to very little, so its size has to be checked while
    // inflating. The last case writes just 2000 stops, but five gradients that each take them over
    // add 10000 more, so the stops have to be counted as used and not as written.
    const struct {
        const char* What;
        QByteArray Bytes;
        const char* Says; // a word of the refusal
    } refused[] = {
        {"a compressed plan that draws far beyond its page", Gzip(farBeyond), "lugeda"},
        {"a plan whose head hides it, far beyond its page", QByteArray(600, ' ') + "<!-- -->" + farBeyond,
         "lugeda"},
        {"a compressed plan that inflates beyond the budget",
         Gzip(plan("<!--" + QByteArray(17 * 1024 * 1024, ' ') + "-->")), "suur"},
        {"a plan beyond the budget", plan("<!--" + QByteArray(17 * 1024 * 1024, ' ') + "-->"), "suur"},
        {"a picture from the workstation's disk",
         plan("<image width=\"10\" height=\"10\" href=\"" + localUrl + "\"/>"), "local.png"},
        {"a file by its path, through xlink",
         plan("<image width=\"10\" height=\"10\" xlink:href=\"" + local.toUtf8() + "\"/>"), "viitab"},
        {"a file by a relative path", plan(R"s(<image width="10" height="10" href="local.png"/>)s"),
         "viitab"},
        {"a picture named like an element, which is a file",
         plan(R"s(<image width="10" height="10" href="#r"/>)s"), "viitab"},
        {"a reference with a space before it", plan(R"s(<image width="10" height="10" href=" #a"/>)s"),
         "viitab"},
        {"another drawing inline, which reaches a file", nestedDrawing, "viitab"},
        {"a paint from another file", plan(R"s(<rect width="9" height="9" fill="url(other.svg#g)"/>)s"),
         "other.svg"},
        {"a paint from another file in a style",
         plan(R"s(<rect width="9" height="9" style="fill: url( 'other.svg#g' )"/>)s"), "other.svg"},
        {"a style sheet that imports", plan("<style>@import url(x.css);</style>"), "@import"},
        {"a style sheet's paint from a file", plan("<style><![CDATA[rect{fill:url(/x.svg#a)}]]></style>"),
         "/x.svg"},
        {"an entity from a file",
         plan({}, "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY e SYSTEM \"/dev/stdin\">]>"), "/dev/stdin"},
        {"more elements than the budget", plan(repeated("<g/>", 100001)), "elemente"},
        {"a gradient of more stops than the budget",
         plan("<linearGradient id=\"g\">" + repeated(R"s(<stop offset="0.5" stop-color="#123"/>)s", 10001) +
              R"s(</linearGradient><rect width="9" height="9" fill="url(#g)"/>)s"),
         "punkte"},
        {"gradients that take over the stops of one, beyond the budget",
         plan("<linearGradient id=\"g\">" + repeated(R"s(<stop offset="0.5"/>)s", 2000) +
              "</linearGradient>" + repeated(R"s(<linearGradient xlink:href="#g"/>)s", 5)),
         "punkte"},
    };
    TFlexPicture picture;
    picture.SetData(Svg);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.What);
        // The exception is caught by hand because its message is checked too: it has to name the
        // reason or the reference refused. An exception of another type is not caught here and
        // fails the test.
        try {
            picture.SetData(c.Bytes);
            ADD_FAILURE() << "taken";
        } catch (const EDisplayError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Says))) << qPrintable(e.Message());
        }
        EXPECT_EQ(picture.Size(), QSizeF(40, 20));
        // The held bytes are compared after each refusal, since the size alone would not show that
        // the data had been replaced by another drawing of the same size.
        EXPECT_EQ(picture.Data(), Svg);
    }

    // What stays within the drawing is drawn: its own gradients and shapes, a raster picture
    // inline, and a compressed plan like a plain one.
    const QByteArray own = plan(
        R"s(<defs><linearGradient id="g"><stop offset="0" stop-color="#0f0"/><stop offset="1" stop-color="#0f0"/>)s"
        R"s(</linearGradient><rect id="r" width="50" height="50"/></defs><use href="#r" fill="url(#g)"/>)s"
        R"s(<image x="50" width="50" height="50" preserveAspectRatio="none" xlink:href="data:image/png;base64,)s" +
        Png(2, 2).toBase64() + "\"/>");
    for (const QByteArray& bytes : {own, Gzip(own)}) {
        picture.SetData(bytes);
        EXPECT_TRUE(picture.IsVector());
        // Data returns the bytes that were given, so a compressed plan stays compressed when it is
        // stored again.
        EXPECT_EQ(picture.Data(), bytes) << "kept as it came";
        const QImage drawn = picture.ToImage(QSize(100, 50));
        EXPECT_EQ(QColor(drawn.pixel(25, 25)), QColor(0, 0xff, 0));
        EXPECT_EQ(QColor(drawn.pixel(75, 25)), QColor(Qt::red));
    }
}

#include "MapPanelTest.moc"
