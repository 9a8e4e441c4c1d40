/*
 * Checks which state a map door takes and that the picture drawn for a state is the right one. The
 * first tests pass flag words and link or channel booleans to plain functions and compare state
 * numbers. The later ones paint a strip of eight colours in memory, draw it through the code under
 * test and count pixels by colour, so a wrong scale or offset shows up as a foreign colour or bare
 * white. State and picture meet in the last test, where the state number serves as the frame
 * index.
 */
#include "mapdoors/DoorState.h"
#include "model/AccessCommon.h"

#include <gtest/gtest.h>

namespace {

using namespace NodeFlags;
namespace S = DoorStates;

struct TFlagCase {
    quint16 Flags;
    bool AlarmAllowed;
    int Expected;
};

// Each row differs from a neighbour by the one flag that decides, so a rule checked out of order
// shows in one of them.
const TFlagCase FlagCases[] = {
    {0, true, S::Disabled},
    {Online | Alarm | Open | Locked, true, S::Disabled},
    {Enabled, true, S::NoCommunication},
    {Enabled | Alarm | Open, true, S::NoCommunication},
    {Enabled | Online, true, S::Closed},
    {Enabled | Online | Alarm, true, S::Alarm},
    {Enabled | Online | Alarm, false, S::Closed},
    {Enabled | Online | Alarm | Open | Locked | OpenByTimezone | Unlocked, true, S::Alarm},
    {Enabled | Online | Alarm | Open | Locked | OpenByTimezone | Unlocked, false, S::Open},
    {Enabled | Online | Locked | OpenByTimezone | Unlocked, true, S::Locked},
    {Enabled | Online | OpenByTimezone | Unlocked, true, S::OpenByTimezone},
    {Enabled | Online | Unlocked, true, S::Unlocked},
    {Enabled | Online | Alarm | Unlocked, false, S::Unlocked},
    // Flags that say nothing about the door leave it closed.
    {Enabled | Online | Armed | WrongDeviceType | FactoryPassword, true, S::Closed},
};

// The rows fix this order: not Enabled, not Online, Alarm when allowed, Open, Locked,
// OpenByTimezone, Unlocked, else Closed. With Enabled, Online, Alarm and Unlocked set but the
// alarm not allowed, the alarm rule is passed over and Unlocked decides.
TEST(DoorStateTest, FirstRuleThatHoldsDecides) {
    for (const TFlagCase& c : FlagCases)
        EXPECT_EQ(DoorState(c.Flags, c.AlarmAllowed), c.Expected)
            << "flags 0x" << std::hex << c.Flags << " alarm allowed " << c.AlarmAllowed;
}

TEST(DoorStateTest, RunTimeStateFollowsPluginLinkAndChannel) {
    // These flags alone give Alarm, so any other result must come from the booleans in front of
    // them. The row with the channel both disabled and inactive expects Disabled, so the enabled
    // check has to come before the active one.
    const quint16 alarm = Enabled | Online | Alarm;
    struct TCase {
        TDoorStateInputs In;
        int Expected;
    } cases[] = {
        {{true, true, true, true, true, alarm}, S::Alarm},
        // The channel not active hides whatever the node says.
        {{true, true, true, true, false, alarm}, S::NoCommunication},
        {{true, true, true, true, false, Enabled | Online}, S::NoCommunication},
        // A disabled channel, a missing one, no node or the plug-in offline: disabled.
        {{true, true, true, false, true, alarm}, S::Disabled},
        {{true, true, true, false, false, alarm}, S::Disabled},
        {{true, true, false, true, true, alarm}, S::Disabled},
        {{true, false, true, true, true, alarm}, S::Disabled},
        {{false, true, true, true, true, alarm}, S::Disabled},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RunTimeDoorState(c.In), c.Expected)
            << c.In.PluginOnline << c.In.Linked << c.In.ChannelExists << c.In.ChannelEnabled
            << c.In.ChannelActive;
}

} // namespace

#include "mapdoors/DoorImages.h"
#include "ui/map/FlexPicture.h"

#include <QBuffer>
#include <QPainter>

namespace {

// A strip of frames each filled with its own colour, as PNG bytes.
QColor FrameColour(int i) {
    // Hue moves by 45 degrees and brightness by 20 per frame: frame 0 is hue 0 at 100, frame 7 is
    // hue 315 at 240. The index must stay below 8, as 8 would ask for a brightness of 260, above
    // the limit of 255.
    return QColor::fromHsv(i * 360 / 8, 255, 100 + i * 20);
}
QByteArray StripPng(int width, int height, int frames) {
    QImage strip(width, height, QImage::Format_RGB32);
    QPainter p(&strip);
    // Integer division: a width that is not a multiple of the frame count would leave unpainted
    // columns at the right edge. The callers use 800 / 8 = 100 and 80 / 8 = 10.
    const int w = width / frames;
    for (int i = 0; i < frames; ++i)
        p.fillRect(i * w, 0, w, height, FrameColour(i));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    strip.save(&buffer, "PNG");
    return bytes;
}
// How many pixels of the image have each frame's colour, and how many none.
QList<int> ColourCounts(const QImage& image, int frames) {
    // The extra last slot collects pixels that match no frame. Matching is exact, so a pixel
    // blended from two neighbouring frames lands there as well.
    QList<int> counts(frames + 1, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            int found = frames;
            for (int i = 0; i < frames; ++i)
                if (px == FrameColour(i).rgb()) found = i;
            ++counts[found];
        }
    return counts;
}

TEST(DoorFrameTest, FrameTargetScalesStripSoFrameFillsRectangle) {
    // Frame 5 of 800 × 100 into 50 × 50: scaled by one half, shifted left by 250.
    const QRect d = FrameDrawTarget(QRect(0, 0, 50, 50), 800, QRect(500, 0, 100, 100));
    // The result places the whole strip, not the frame: 800 × 0.5 = 400 wide, starting at 0 - 500
    // × 0.5 = -250, which puts frame 5 at 0 to 50.
    EXPECT_EQ(d, QRect(-250, 0, 400, 50));
    // Away from the origin the shift is relative to the rectangle.
    EXPECT_EQ(FrameDrawTarget(QRect(30, 40, 50, 50), 800, QRect(500, 0, 100, 100)), QRect(-220, 40, 400, 50));
}

TEST(DoorFrameTest, EachFrameOfStripShowsOnlyItsIcon) {
    TFlexPicture strip;
    strip.SetData(StripPng(800, 100, 8));
    const auto frameOf = [&](int i) { return StripFrameRect(strip.Size().toSize(), i); };
    for (int frame = 0; frame < 8; ++frame) {
        QImage out(50, 50, QImage::Format_RGB32);
        // White is none of the frame colours, so a pixel left undrawn is missing from the count of
        // 2500 expected below.
        out.fill(Qt::white);
        QPainter p(&out);
        DrawFrame(p, strip, out.rect(), 8, 1, frame, false, frameOf);
        p.end();
        const QList<int> counts = ColourCounts(out, 8);
        EXPECT_EQ(counts[frame], 50 * 50) << "frame " << frame << " counts " << counts.size();
    }
}

TEST(DoorFrameTest, SingleFramePictureIsDrawnWholeWhateverTheIndex) {
    TFlexPicture strip;
    strip.SetData(StripPng(80, 10, 8));
    const auto frameOf = [&](int i) { return StripFrameRect(strip.Size().toSize(), i); };
    // With a frame count of 1 the index must have no effect, even at -1. Had frameOf been used,
    // one colour would fill the image instead of 100 pixels of each.
    for (int frame : {-1, 0, 5, 7}) {
        QImage out(80, 10, QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        DrawFrame(p, strip, out.rect(), 1, 1, frame, false, frameOf);
        p.end();
        const QList<int> counts = ColourCounts(out, 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(counts[i], 10 * 10) << "frame index " << frame << " colour " << i;
    }
    // A 1 × 1 picture fills the rectangle.
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(FrameColour(3));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    one.save(&buffer, "PNG");
    TFlexPicture dot;
    dot.SetData(bytes);
    QImage out(20, 20, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    DrawFrame(p, dot, QRect(5, 5, 10, 10), 1, 1, 5, false, frameOf);
    p.end();
    EXPECT_EQ(ColourCounts(out, 8)[3], 100);
}

TEST(DoorFrameTest, FrameBitmapHoldsOnlyThatFrame) {
    TFlexPicture strip;
    strip.SetData(StripPng(800, 100, 8));
    const QImage frame = FrameBitmap(strip, StripFrameRect(strip.Size().toSize(), 6));
    ASSERT_EQ(frame.size(), QSize(100, 100));
    // RGB32 makes every pixel opaque, which the exact comparison in ColourCounts needs because it
    // includes alpha.
    EXPECT_EQ(ColourCounts(frame.convertToFormat(QImage::Format_RGB32), 8)[6], 100 * 100);
    EXPECT_TRUE(FrameBitmap(TFlexPicture(), QRect(0, 0, 10, 10)).isNull());
}

TEST(DoorFrameTest, DefaultIconsAreEightSquareFramesThatDiffer) {
    const TFlexPicture& icons = DefaultDoorPicture();
    ASSERT_FALSE(icons.IsEmpty());
    EXPECT_TRUE(icons.IsVector());
    const QSize size = icons.Size().toSize();
    ASSERT_EQ(size.width() % 8, 0);
    EXPECT_EQ(size.width() / 8, size.height());
    const auto frameOf = [&](int i) { return StripFrameRect(size, i); };
    // Drawn at the smallest size a door takes, no two frames come out alike.
    QList<QImage> frames;
    for (int i = 0; i < 8; ++i) {
        QImage out(16, 16, QImage::Format_ARGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        DrawFrame(p, icons, out.rect(), 8, 1, i, false, frameOf);
        p.end();
        for (const QImage& before : frames)
            EXPECT_NE(out, before) << "frame " << i;
        frames.append(out);
    }
    // The alarm frame is mostly red; no other frame is.
    for (int i = 0; i < 8; ++i) {
        int red = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QColor c = frames[i].pixelColor(x, y);
                if (c.red() > 180 && c.green() < 80 && c.blue() < 80) ++red;
            }
        // The state number picks the frame here, so renumbering the states without reordering the
        // icons fails. The limits are 256 / 3 = 85 and 256 / 10 = 25 red pixels.
        if (i == DoorStates::Alarm)
            EXPECT_GT(red, 16 * 16 / 3);
        else
            EXPECT_LT(red, 16 * 16 / 10) << "frame " << i;
    }
}

} // namespace
