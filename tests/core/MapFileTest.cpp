// The map file as one writer and one reader: a map written reads back whole, and a file cut short
// or with a lying field is refused with EReadError before anything of it is used. The plug-ins'
// sections are framed so each plug-in finds its own and passes over the others.
#include "core/MapFile.h"
#include "core/Exceptions.h"

#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

// PluginSections and SampleMap build one known map, and the MapFile tests write it, damage its
// bytes and read it again. The damage is aimed at offsets counted from the file's layout or found
// by searching for a name from the samples, so changing a sample can mean working those offsets
// out again. The MapSections tests use the frame and picture functions directly on a
// TMemoryStream, where a seek returns the size of a plug-in's body and leaves the stream at its
// start. The MapWire tests cover command payloads and the links taken from a document's controls.
QByteArray PluginSections() {
    TMemoryStream s;
    // Plug-in 3 writes a version byte and a picture, plug-in 7 three bytes of its own.
    TMemoryStream body;
    body.WriteByte(1);
    InjectPicture(body, QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
    // The size stands before the body, so the body is built in a stream of its own first: a
    // version byte, a four-byte count and 18 picture bytes make 23.
    WriteSectionHeader(s, 3, body.Size());
    s.WriteBytes(body.Data());
    WriteSectionHeader(s, 7, 3);
    s.WriteBytes("abc");
    return s.Data();
}

TMapDocument SampleMap() {
    TMapDocument doc;
    doc.Width = 1200000;
    doc.Height = 800000;
    doc.UnitsName = QStringLiteral("mm");
    doc.Scale = 150;
    doc.Background = QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>");
    doc.Layers = {
        {QStringLiteral("Põhi"), true, {{QStringLiteral("Selectable"), 1}, {QStringLiteral("Protected"), 0}}},
        {QStringLiteral("Doors"), false, {{QStringLiteral("Moveable"), -5}}}};
    TMapControl door;
    door.ClassName = QStringLiteral("TAccessDoor");
    // Text, Int, Int64, boolean, double and bytes each occur, with an empty byte array beside a
    // filled one. The malformation cases search for Left and Picture by name to reach the bytes
    // behind them.
    door.Props = {{QStringLiteral("Name"), QStringLiteral("Peauks")},
                  {QStringLiteral("Left"), 12000},
                  {QStringLiteral("Big"), qint64(1) << 40},
                  {QStringLiteral("Visible"), false},
                  {QStringLiteral("Ratio"), 0.25},
                  {QStringLiteral("Picture"), QByteArray("\x00\x01\xff", 3)},
                  {QStringLiteral("Empty"), QByteArray()}};
    TMapControl plain;
    plain.ClassName = QStringLiteral("TFlexControl");
    doc.Controls = {door, plain};
    doc.PluginSections = PluginSections();
    return doc;
}

// Offsets inside SampleMap's bytes a malformation is written at.
qint64 IndexOf(const QByteArray& bytes, const QByteArray& what) {
    // Gives the first match, so a text looked for must not occur earlier in the sample's bytes.
    return bytes.indexOf(what);
}

void PutInt64(QByteArray& bytes, qint64 at, qint64 value) {
    const qint64 le = qToLittleEndian(value);
    // data() detaches the array from bytes it shares, so the good file stays as it was. memcpy is
    // used because the offset need not be aligned for a 64-bit value.
    std::memcpy(bytes.data() + at, &le, sizeof le);
}

void PutInt32(QByteArray& bytes, qint64 at, qint32 value) {
    const qint32 le = qToLittleEndian(value);
    std::memcpy(bytes.data() + at, &le, sizeof le);
}

} // namespace

TEST(MapFile, WrittenMapReadsBackWhole) {
    const TMapDocument doc = SampleMap();
    const TMapDocument back = TMapDocument::FromBytes(doc.ToBytes());
    EXPECT_EQ(back, doc);
    // The kinds survive, not only the values: an Int64 stays 64-bit, a bool stays a bool.
    EXPECT_EQ(back.Controls[0].Find(QStringLiteral("Big"))->typeId(), QMetaType::LongLong);
    // QVariant compares an int and a qlonglong by value, so equality of the documents need not
    // show that the kinds are the same.
    EXPECT_EQ(back.Controls[0].Find(QStringLiteral("Visible"))->typeId(), QMetaType::Bool);
    EXPECT_EQ(back.Controls[0].Find(QStringLiteral("Picture"))->typeId(), QMetaType::QByteArray);
    EXPECT_EQ(back.Controls[0].Find(QStringLiteral("Nothing")), nullptr);
    // A map without a background or plug-in sections reads back without them.
    TMapDocument bare;
    bare.Width = 10;
    EXPECT_EQ(TMapDocument::FromBytes(bare.ToBytes()), bare);
}

TEST(MapFile, EveryTruncationIsRefused) {
    const QByteArray bytes = SampleMap().ToBytes();
    // The file closes with an end section of nine bytes, a tag and an Int64 size. The last nine
    // cuts therefore leave the content sections whole and must still be refused for the incomplete
    // end.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_THROW(TMapDocument::FromBytes(bytes.left(n)), EReadError);
    }
}

TEST(MapFile, MalformedFilesAreRefusedWithTheirReason) {
    const QByteArray good = SampleMap().ToBytes();
    // The document section's size field sits right after the 6 header bytes and its tag.
    const qint64 docSize = 7;
    struct TCase {
        const char* Name;
        std::function<void(QByteArray&)> Spoil;
        // Part of the expected message, so a case fails when the file is refused for some other
        // reason than the planted one.
        const char* Reason;
    };
    // The document section's content starts at docSize + 8, which is 15: the width at 15, the
    // height at 23, the byte count of the units name at 31, its two letters at 35 and the scale at
    // 37. A size of b.size() lies past the end because 15 bytes already precede the content.
    const TCase cases[] = {
        {"signature", [](QByteArray& b) { b[0] = 'X'; }, "not a map"},
        {"version", [](QByteArray& b) { b[4] = 9; }, "version 9"},
        {"negative section size", [&](QByteArray& b) { PutInt64(b, docSize, -1); }, "of -1 bytes"},
        {"section past the end", [&](QByteArray& b) { PutInt64(b, docSize, b.size()); }, "left"},
        {"section shorter than its content", [&](QByteArray& b) { PutInt64(b, docSize, 8); }, ""},
        {"section longer than its content",
         [&](QByteArray& b) {
             // The document section claims the background's tag too.
             PutInt64(b, docSize, qFromLittleEndian<qint64>(b.constData() + docSize) + 1);
         },
         "left over"},
        {"scale 0",
         [&](QByteArray& b) {
             // Width, height, units "mm" (Int32 count + 2 bytes): the scale follows.
             PutInt32(b, docSize + 8 + 8 + 8 + 4 + 2, 0);
         },
         "scale 0"},
        {"negative width", [&](QByteArray& b) { PutInt64(b, docSize + 8, -3); }, "document size"},
        {"bytes after the end", [](QByteArray& b) { b.append('\0'); }, "after the end"},
        {"boolean not 0 or 1",
         [](QByteArray& b) {
             // The visible flag of layer "Doors" follows its name.
             const qint64 at = IndexOf(b, "Doors") + 5;
             b[at] = 2;
         },
         "boolean value 2"},
        {"layer count beyond the section",
         [](QByteArray& b) {
             // The layer count is the first field of the layers section, before the first name's count.
             const qint64 name = IndexOf(b, QByteArray("P\xc3\xb5hi"));
             // Stepping back four bytes from the name reaches its byte count, and four more the
             // layer count, which was 2.
             PutInt32(b, name - 4 - 4, 900);
         },
         "beyond the end"},
        {"layer twice",
         [](QByteArray& b) {
             const qint64 at = IndexOf(b, "Doors");
             // Both names are five bytes long in UTF-8, so the name's count and the section's size
             // stay right and the repeated name is the one thing wrong.
             b.replace(at, 5, QByteArray("P\xc3\xb5hi").left(5));
         },
         "twice"},
        {"unknown value kind",
         [](QByteArray& b) {
             // Property "Left" is followed by its kind byte.
             const qint64 at = IndexOf(b, "Left") + 4;
             b[at] = 42;
         },
         "unknown value kind 42"},
        {"picture value longer than the section",
         [](QByteArray& b) {
             const qint64 at = IndexOf(b, "Picture") + 7 + 1;
             PutInt64(b, at, 1 << 20);
         },
         "a picture of"},
        {"plug-in frame past its section",
         [](QByteArray& b) {
             const qint64 at = IndexOf(b, "abc") - 8;
             // The frame of plug-in 7 is the last one and has three bytes, so a size of 4 reaches
             // one byte past the section.
             PutInt64(b, at, 4);
         },
         "plug-in section"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray bytes = good;
        c.Spoil(bytes);
        ASSERT_NE(bytes, good);
        try {
            TMapDocument::FromBytes(bytes);
            ADD_FAILURE() << "read without an error";
        } catch (const EReadError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1StringView(c.Reason))) << e.Message().toStdString();
        }
    }
}

TEST(MapFile, NoDocumentSectionIsRefused) {
    TBufferProtocol b;
    // Four bytes of signature and two of version, then an end section of size 0: the framing is
    // right, and what is refused is the lack of a document section.
    b.WriteCardinal(MapFile::Magic);
    b.WriteWord(MapFile::Version);
    b.WriteByte(quint8(MapFile::TSectionTag::End));
    b.WriteInt64(0);
    EXPECT_THROW(TMapDocument::FromBytes(b.Data()), EReadError);
}

TEST(MapFile, SectionOfALaterWriterIsPassedOver) {
    QByteArray bytes = SampleMap().ToBytes();
    // Insert an unknown section 0x40 right before the end section.
    TMemoryStream extra;
    extra.WriteByte(0x40);
    const qint64 size = qToLittleEndian<qint64>(2);
    extra.WriteBuffer(&size, sizeof size);
    extra.WriteBytes("zz");
    // The end section is the last nine bytes, so the new one goes in just ahead of it. The result
    // must equal the sample, which means the reader drops an unknown section instead of keeping it
    // for a later write.
    bytes.insert(bytes.size() - 9, extra.Data());
    EXPECT_EQ(TMapDocument::FromBytes(bytes), SampleMap());
}

TEST(MapSections, SeekFindsEachSectionAndPassesOverTheOthers) {
    const QByteArray sections = PluginSections();
    TMemoryStream s(sections);
    // Plug-in 7's body first, though it was written second: the seek starts from the beginning.
    ASSERT_EQ(MapSectionSeek(s, 7), 3);
    EXPECT_EQ(s.ReadBytes(3), QByteArray("abc"));
    // Plug-in 3 stands earlier in the stream than the bytes just read, so this also shows that a
    // seek doesn't depend on where the last one ended.
    const qint64 size = MapSectionSeek(s, 3);
    ASSERT_GT(size, 1);
    EXPECT_EQ(s.ReadByte(), 1);
    EXPECT_EQ(ExtractPicture(s, size - 1), QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
    EXPECT_EQ(MapSectionSeek(s, 5), -1);
    TMemoryStream empty;
    // A stream without frames is no error: a missing section gives -1, which differs from the 0 of
    // a section that is there but empty.
    EXPECT_EQ(MapSectionSeek(empty, 3), -1);
}

TEST(MapSections, VersionsAndEmptyBodiesAsAReaderSeesThem) {
    // A reader takes the version byte that follows its frame; a zero-size section has none.
    struct TCase {
        const char* Name;
        QByteArray Body;
        qint64 Size;
        int Version; // -1: no version byte to read
    };
    const TCase cases[] = {
        {"empty section", {}, 0, -1},
        {"version 0", QByteArray(1, '\0'), 1, 0},
        {"version 1 with a picture", QByteArray("\x01\x00\x00\x00\x00", 5), 5, 1},
        {"version 2", QByteArray("\x02", 1), 1, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream s;
        WriteSectionHeader(s, 9, c.Body.size());
        s.WriteBytes(c.Body);
        ASSERT_EQ(MapSectionSeek(s, 9), c.Size);
        if (c.Version < 0) {
            EXPECT_TRUE(s.AtEnd());
            continue;
        }
        EXPECT_EQ(s.ReadByte(), c.Version);
        if (c.Version == 1) {
            EXPECT_EQ(ExtractPicture(s, c.Size - 1), QByteArray());
        }
    }
}

TEST(MapSections, FramesAndPicturesThatLieAreRefused) {
    struct TCase {
        const char* Name;
        std::function<void(TMemoryStream&)> Write;
        std::function<void(TMemoryStream&)> Read;
    };
    const TCase cases[] = {
        {"frame past the end",
         [](TMemoryStream& s) {
             // Ten bytes are promised and three follow. The seek below looks for plug-in 2, so the
             // frame has to be checked even when it is just passed over.
             WriteSectionHeader(s, 1, 10);
             s.WriteBytes("abc");
         },
         [](TMemoryStream& s) { MapSectionSeek(s, 2); }},
        {"negative frame", [](TMemoryStream& s) { WriteSectionHeader(s, 1, -4); },
         [](TMemoryStream& s) { MapSectionSeek(s, 1); }},
        {"half a frame header",
         [](TMemoryStream& s) {
             s.WriteByte(1);
             s.WriteByte(0);
         },
         [](TMemoryStream& s) { MapSectionSeek(s, 1); }},
        {"picture count beyond its size", [](TMemoryStream& s) { InjectPicture(s, "abcdef"); },
         [](TMemoryStream& s) {
             // Unlike MapSectionSeek, ExtractPicture reads from where the stream stands, and the
             // writing has left it at the end.
             s.Rewind();
             // The picture takes ten bytes, four of count and six of content. A size of 7 leaves
             // room for three, less than the count says.
             ExtractPicture(s, 7);
         }},
        {"picture count short of its size",
         [](TMemoryStream& s) {
             InjectPicture(s, "abcdef");
             s.WriteByte(0);
         },
         [](TMemoryStream& s) {
             s.Rewind();
             // One byte more than the picture's ten: the size must match exactly, so a byte left
             // over is refused too.
             ExtractPicture(s, 11);
         }},
        {"picture size past the stream", [](TMemoryStream& s) { InjectPicture(s, "ab"); },
         [](TMemoryStream& s) {
             s.Rewind();
             ExtractPicture(s, 100);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream s;
        c.Write(s);
        EXPECT_THROW(c.Read(s), EReadError);
    }
}

TEST(MapWire, PayloadsReadBackAndRefuseShortBodies) {
    using namespace MapWire;
    struct TCase {
        const char* Name;
        std::function<QByteArray()> Write;
        std::function<bool(TBufferProtocol&)> ReadEqual;
    };
    const TMapListReply list{{{4, QStringLiteral("Peamaja 1. korrus")}, {9, QStringLiteral("Ladu")}}};
    const TMapStoreRequest store{4, 3, QStringLiteral("Uus"), SampleMap().ToBytes()};
    const TMapRenameRequest rename{4, QStringLiteral("Peamaja")};
    const TMapLoadReply load{SampleMap().ToBytes(), 6};
    const TMapStoreReply stored{4, 7};
    auto bytesOf = [](const auto& message) {
        TBufferProtocol b;
        message.Write(b);
        return b.Data();
    };
    const TCase cases[] = {
        {"list", [&] { return bytesOf(list); },
         [&](TBufferProtocol& b) { return TMapListReply::Read(b) == list; }},
        {"store", [&] { return bytesOf(store); },
         [&](TBufferProtocol& b) { return TMapStoreRequest::Read(b) == store; }},
        {"rename", [&] { return bytesOf(rename); },
         [&](TBufferProtocol& b) { return TMapRenameRequest::Read(b) == rename; }},
        {"load", [&] { return bytesOf(load); },
         [&](TBufferProtocol& b) { return TMapLoadReply::Read(b) == load; }},
        {"store reply", [&] { return bytesOf(stored); },
         [&](TBufferProtocol& b) { return TMapStoreReply::Read(b) == stored; }},
        {"id", [&] { return bytesOf(TMapIdRequest{77}); },
         [&](TBufferProtocol& b) { return TMapIdRequest::Read(b).Id == 77; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray bytes = c.Write();
        TBufferProtocol whole(bytes);
        EXPECT_TRUE(c.ReadEqual(whole));
        EXPECT_TRUE(whole.AtEnd());
        TBufferProtocol cut(bytes.left(bytes.size() - 1));
        EXPECT_THROW(c.ReadEqual(cut), EReadError);
    }
    TBufferProtocol lying;
    lying.WriteInt(1000000);
    // Writing leaves the position at the end; without going back the read would fail for want of
    // the count itself and not because a million entries can't follow.
    lying.Rewind();
    EXPECT_THROW(TMapListReply::Read(lying), EReadError);
}

TEST(MapFile, PictureKindsAreToldByTheirFirstBytes) {
    const struct {
        // An SVG is found behind an XML declaration or leading blanks too. The gzip bytes need
        // their length given, since a C string would end before the zero.
        QByteArray Bytes;
        const char* Format;
    } cases[] = {
        {QByteArray("\x89PNG\r\n\x1a\n....", 12), "png"},
        {QByteArray("\xff\xd8\xff\xe0", 4), "jpg"},
        {"<?xml version=\"1.0\"?><svg/>", "svg"},
        {"  <svg width=\"1\"/>", "svg"},
        {"BM....", "bmp"},
        {QByteArray("\x1f\x8b\x08\x00", 4), "svgz"},
        {"GIF89a", ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureFormat(c.Bytes), QLatin1StringView(c.Format)) << c.Bytes.constData();
}

TEST(MapWire, LinksOfAMapAreTheControlsLinkedToAnObjectInTheirOrder) {
    TMapDocument doc;
    const auto control = [](QList<TMapProperty> props) {
        return TMapControl{QStringLiteral("TAccessDoor"), props};
    };
    // A link of -1, a missing link, the text 7 and 1 << 40 give no entry. The qint64 9 fits 32
    // bits and does give one, with an empty name because that control has none.
    doc.Controls = {
        control({{QStringLiteral("Name"), QStringLiteral("A")}, {QStringLiteral("Link"), 7}}),
        control({{QStringLiteral("Name"), QStringLiteral("unlinked")}, {QStringLiteral("Link"), -1}}),
        control({{QStringLiteral("Name"), QStringLiteral("no link")}}),
        control({{QStringLiteral("Name"), QStringLiteral("text")},
                 {QStringLiteral("Link"), QStringLiteral("7")}}),
        control({{QStringLiteral("Link"), qint64(9)}}),
        control(
            {{QStringLiteral("Name"), QStringLiteral("too big")}, {QStringLiteral("Link"), qint64(1) << 40}}),
        control({{QStringLiteral("Name"), QStringLiteral("B")}, {QStringLiteral("Link"), 7}}),
    };
    // Object 7 stands twice because two controls link to it: the list follows the controls and
    // neither merges nor sorts.
    const QList<QPair<qint32, QString>> expected = {
        {7, QStringLiteral("A")}, {9, QString()}, {7, QStringLiteral("B")}};
    EXPECT_EQ(MapWire::LinksOf(doc), expected);
}
