// The map check without widgets: what the map kit would refuse of a map is found from the classes'
// descriptions alone, and pictures are decoded within bounds.
#include "core/MapSchema.h"
#include "model/MapDoorClass.h"

#include <QBuffer>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Encodes a one-colour picture of the given size in memory. Callers use it whole as a good
// picture, cut it short, or patch its header.
QByteArray Png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG whose header claims this size and whose body is a single empty chunk: no decoder gets far.
QByteArray PngHeaderOnly(quint32 w, quint32 h) {
    // Starts from a real 2 x 2 PNG and rewrites the size and checksum of its header chunk. After
    // the 8 signature bytes come the chunk's length (8 to 11), its type (12 to 15), 13 bytes of
    // data (16 to 28) and its CRC (29 to 32).
    QByteArray bytes = Png(2, 2);
    // PNG numbers are stored high byte first: 100000 is 0x000186A0 and goes in as 00 01 86 A0.
    const auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put(16, w);
    put(20, h);
    // The header chunk's CRC over its type and data, so that a reader believes the size.
    quint32 crc = 0xFFFFFFFF;
    // Covers the 4 type bytes and the 13 data bytes; the length before them is not part of the
    // sum.
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(bytes[i]);
        // The bracket 0 - (crc & 1) is all ones when the low bit is set and zero when not, so the
        // polynomial is mixed in for set bits without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // CRC-32 is stored complemented, matching the all-ones start value.
    put(29, ~crc);
    return bytes;
}

const QByteArray Svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect/></svg>";

// The good map that the cases start from. It has to pass as it stands, since a case changes one
// thing and expects the fault to come from that.
TMapDocument DoorMap() {
    TMapDocument doc;
    doc.Width = 100000;
    doc.Height = 100000;
    doc.Background = Svg;
    // "Doors" stands first because two places below take it away with removeFirst(). The door
    // names no layer itself, so it depends on its class's default.
    doc.Layers = {{QStringLiteral("Doors"), true, {}}, {QStringLiteral("Muu"), true, {}}};
    TMapControl door;
    door.ClassName = QStringLiteral("TAccessDoor");
    // Name stays the first property: the unnamed control at the end of the first test is made by
    // removing the first one.
    door.Props = {{QStringLiteral("Name"), QStringLiteral("Peauks")},
                  {QStringLiteral("Left"), 1000},
                  {QStringLiteral("Link"), 7},
                  {QStringLiteral("State"), 3},
                  {QStringLiteral("Picture"), Png(8, 4)},
                  // A later version's property is passed over, as the kit passes it over.
                  {QStringLiteral("Tomorrow"), 1.5}};
    doc.Controls = {door};
    return doc;
}

} // namespace

TEST(MapSchema, AMapTheKitReadsPassesAndEachThingTheKitRefusesIsNamed) {
    const MapSchema::TSchema& schema = MapDoorClass::SiteSchema();
    // An empty string means no fault. Were the base map at fault already, a case below could match
    // for the wrong reason.
    EXPECT_EQ(MapSchema::DocumentFault(DoorMap(), schema), QString());

    // Makes a change that overwrites the named property, or appends it when the door has none, as
    // with Layer and Visible. Name and value are captured by copy because the change runs after
    // the arguments are gone.
    const auto setProp = [](const QString& name, const QVariant& value) {
        return [=](TMapDocument& d) {
            for (TMapProperty& p : d.Controls[0].Props)
                if (p.Name == name) {
                    p.Value = value;
                    return;
                }
            d.Controls[0].Props.append({name, value});
        };
    };
    // Fault is a part of the expected message, so the rest of the wording is free to change. The
    // states count from 0, which makes StateCount itself the first value out of range; 1 << 33 is
    // 8589934592, beyond the 2147483647 an Int32 holds.
    const struct {
        const char* Case;
        std::function<void(TMapDocument&)> Change;
        const char* Fault;
    } cases[] = {
        {"an unknown class", [](TMapDocument& d) { d.Controls[0].ClassName = QStringLiteral("TWall"); },
         "unknown class \"TWall\""},
        {"the door layer missing", [](TMapDocument& d) { d.Layers.removeFirst(); },
         "layer the map does not have: \"Doors\""},
        {"a layer named that is missing", setProp(QStringLiteral("Layer"), QStringLiteral("Kuhu")),
         "\"Kuhu\""},
        {"text for an integer", setProp(QStringLiteral("Left"), QStringLiteral("10")),
         "\"Left\" is a integer"},
        {"an integer beyond Int32", setProp(QStringLiteral("Left"), qint64(1) << 33), "out of range"},
        {"a double for a boolean", setProp(QStringLiteral("Visible"), 1.0), "\"Visible\" is a boolean"},
        {"an integer for text", setProp(QStringLiteral("Name"), 5), "\"Name\" is a text"},
        {"a state beyond its items", setProp(QStringLiteral("State"), MapDoorClass::StateCount),
         "out of range"},
        {"a negative state", setProp(QStringLiteral("State"), -1), "out of range"},
        {"a link below none", setProp(QStringLiteral("Link"), -2), "out of range"},
        {"text for a picture", setProp(QStringLiteral("Picture"), QStringLiteral("x")),
         "\"Picture\" is a picture"},
        {"a door picture that is no picture",
         setProp(QStringLiteral("Picture"), QByteArray("\x00\x01\xff", 3)), "no known format"},
        {"random bytes as background", [](TMapDocument& d) { d.Background = QByteArray(300, '\x07'); },
         "the background is a picture of no known format"},
        {"a PNG cut short", [](TMapDocument& d) { d.Background = Png(64, 64).left(60); }, "does not decode"},
        {"a PNG claiming 100000 x 100000",
         [](TMapDocument& d) { d.Background = PngHeaderOnly(100000, 100000); }, "100000 x 100000 pixels"},
        {"SVG that is no XML", [](TMapDocument& d) { d.Background = "<svg><g></svg>"; },
         "no well-formed XML"},
        {"SVG with another root",
         [](TMapDocument& d) { d.Background = "<?xml version=\"1.0\"?><html><svg/></html>"; },
         "whose root is <html>"},
        {"SVG over its size",
         [](TMapDocument& d) {
             // The spaces alone fill the limit and the tags take it over. The text is still
             // well-formed with the right root, so the size is what gets it refused.
             d.Background = "<svg xmlns=\"http://www.w3.org/2000/svg\">" +
                            QByteArray(MapSchema::MaxSvgBytes, ' ') + "</svg>";
         },
         "at most"},
        {"compressed bytes that do not inflate",
         [](TMapDocument& d) { d.Background = QByteArray("\x1f\x8b\x08\x00", 4) + QByteArray(40, 'x'); },
         "the background is a compressed drawing that does not inflate"},
        {"a drawing that refers to a file",
         [](TMapDocument& d) {
             // Well-formed and with an svg root, so the earlier drawing checks have nothing to say
             // and the reference itself must be what is reported.
             d.Background =
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                 "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image xlink:href=\"/etc/passwd\"/></svg>";
         },
         "refers to \"/etc/passwd\""},
    };
    for (const auto& c : cases) {
        // A fresh map for each case keeps one change from leaking into the next.
        TMapDocument doc = DoorMap();
        c.Change(doc);
        const QString fault = MapSchema::DocumentFault(doc, schema);
        EXPECT_TRUE(fault.contains(QString::fromUtf8(c.Fault))) << c.Case << ": " << qPrintable(fault);
    }
    // The control is named by its Name where it has one, by its place where it has none.
    TMapDocument unnamed = DoorMap();
    // With its Name gone and the default layer missing, the control has a fault but nothing to be
    // called by, so the message counts it from 1.
    unnamed.Controls[0].Props.removeFirst();
    unnamed.Layers.removeFirst();
    EXPECT_TRUE(MapSchema::DocumentFault(unnamed, schema).startsWith(QStringLiteral("control 1 ")));
}

TEST(MapSchema, TheDoorClassIsTheKitsPropertiesThenTheDoorsOwn) {
    const MapSchema::TClassSpec& door = MapDoorClass::Spec();
    ASSERT_GT(door.Props.size(), MapSchema::KitProps().size());
    // The kit's properties must come first and in the same order, not merely be present.
    EXPECT_EQ(door.Props.mid(0, MapSchema::KitProps().size()), MapSchema::KitProps());
    // An assertion that stops the test, because the pointer is followed on the next line.
    ASSERT_NE(door.Find(QStringLiteral("State")), nullptr);
    EXPECT_EQ(door.Find(QStringLiteral("State"))->StateCount, MapDoorClass::StateCount);
    EXPECT_EQ(door.DefaultLayer, QStringLiteral("Doors"));
    EXPECT_EQ(door.Find(QStringLiteral("Nothing")), nullptr);
    // Pictures the kit takes pass: none, PNG, SVG.
    for (const QByteArray& good : {QByteArray(), Png(3, 3), Svg})
        EXPECT_EQ(MapSchema::PictureFault(good), QString()) << good.left(8).toHex().constData();
}
