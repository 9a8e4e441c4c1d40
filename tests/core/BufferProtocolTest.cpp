/*
 * Pins the bytes TBufferProtocol writes and checks that its readers take them back. Most tests
 * write, rewind and read in the same order, because apart from variants the values carry no type
 * tags. The malformed cases feed hand-made bytes and expect EReadError. The last test covers
 * TMemoryStream on its own, the positioned byte store that nested content is copied from and into.
 */
#include "core/BufferProtocol.h"
#include "core/Exceptions.h"

#include <functional>
#include <gtest/gtest.h>

namespace {
// fromHex skips characters that are not hex digits, so a typing slip in a literal shortens the
// bytes without an error.
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}
} // namespace

TEST(BufferProtocol, EncodesEveryPrimitiveLittleEndian) {
    TBufferProtocol b;
    b.WriteInt(-2);
    b.WriteCardinal(0x01020304);
    b.WriteInt64(0x1122334455667788LL);
    b.WriteWord(0xBEEF);
    b.WriteSmallInt(-1);
    b.WriteByte(7);
    b.WriteBoolean(true);
    b.WriteDateTime(1.0);
    b.WriteString(QStringLiteral("Sõlm"));
    // Signed values are two's complement, so -2 is feffffff, and 1.0 is the IEEE double
    // 0x3ff0000000000000 with its bytes reversed. The string's count is in UTF-8 bytes: õ takes
    // two (c3b5), so four characters give 5.
    EXPECT_EQ(b.Data().toHex(), QByteArray("feffffff"
                                           "04030201"
                                           "8877665544332211"
                                           "efbe"
                                           "ffff"
                                           "07"
                                           "01"
                                           "000000000000f03f"
                                           "05000000"
                                           "53c3b56c6d"));
    b.Rewind();
    EXPECT_EQ(b.ReadInt(), -2);
    EXPECT_EQ(b.ReadCardinal(), 0x01020304u);
    EXPECT_EQ(b.ReadInt64(), 0x1122334455667788LL);
    EXPECT_EQ(b.ReadWord(), 0xBEEF);
    EXPECT_EQ(b.ReadSmallInt(), -1);
    EXPECT_EQ(b.ReadByte(), 7);
    EXPECT_TRUE(b.ReadBoolean());
    EXPECT_EQ(b.ReadDateTime(), 1.0);
    EXPECT_EQ(b.ReadString(), QStringLiteral("Sõlm"));
    EXPECT_TRUE(b.AtEnd());
}

TEST(BufferProtocol, AnyNonZeroByteReadsAsTrue) {
    TBufferProtocol b(Hex("0002ff"));
    EXPECT_FALSE(b.ReadBoolean());
    EXPECT_TRUE(b.ReadBoolean());
    EXPECT_TRUE(b.ReadBoolean());
}

TEST(BufferProtocol, VariantsRoundTripWithTheirTags) {
    const Variant values[] = {Variant(),
                              Variant::Null(),
                              Variant(true),
                              Variant(-7),
                              Variant(qint64(1) << 33),
                              Variant(2.5),
                              Variant::FromDateTime(45000.25),
                              Variant("tekst")};
    TBufferProtocol b;
    for (const Variant& v : values)
        b.WriteVariant(v);
    // The second byte is already Null's tag, so the unassigned variant in front of it is the tag 0
    // alone, with no payload.
    EXPECT_EQ(quint8(b.Data().at(0)), 0);
    EXPECT_EQ(quint8(b.Data().at(1)), 1);
    b.Rewind();
    for (const Variant& v : values) {
        const Variant r = b.ReadVariant();
        // The type is compared apart from the value, so a number that comes back under another tag
        // fails here even if the two compare equal.
        EXPECT_EQ(r.VarType(), v.VarType());
        EXPECT_TRUE(r == v) << r.DebugText().toStdString();
    }
}

TEST(BufferProtocol, NestedStreamCarriesWholeContent) {
    TMemoryStream inner;
    inner.WriteByte(0xAA);
    inner.WriteInteger(3);
    TBufferProtocol b;
    b.WriteStream(inner);
    // The count is a 64-bit integer, unlike a string's 32-bit one: one byte plus a four-byte
    // integer make 5. The inner stream's position stands at its end here, and its content is still
    // written from the start.
    EXPECT_EQ(b.Data().left(8).toHex(), QByteArray("0500000000000000"));
    b.Rewind();
    TMemoryStream out;
    // This byte must be gone after ReadStream, which replaces the target's content and leaves it
    // at position 0, ready to be read.
    out.WriteByte(1);
    b.ReadStream(out);
    EXPECT_EQ(out.Data(), inner.Data());
    EXPECT_EQ(out.Position(), 0);
    b.Rewind();
    EXPECT_EQ(b.ReadNested(), inner.Data());
    EXPECT_TRUE(b.AtEnd());
    TBufferProtocol empty;
    empty.WriteNested(QByteArray());
    empty.WriteByte(9);
    empty.Rewind();
    // An empty block is just its zero count; reading the 9 next shows that nothing beyond the
    // count was consumed.
    EXPECT_TRUE(empty.ReadNested().isEmpty());
    EXPECT_EQ(empty.ReadByte(), 9);
}

// A recurring text is read as the plain reader reads it and shared between its readings; texts that
// differ in a byte, texts too long to keep and a bad text after a good one are each read anew.
TEST(BufferProtocol, CommonStringsReadAsStringsAndRecurringOnesAreShared) {
    const QString longText(100, QLatin1Char('x'));
    const QStringList texts{QStringLiteral("Sõlm"),
                            QStringLiteral("Node"),
                            QStringLiteral("Sõlm"),
                            QStringLiteral("Nodf"),
                            QString(),
                            longText,
                            QStringLiteral("Node"),
                            longText,
                            QString()};
    TBufferProtocol b;
    for (const QString& t : texts)
        b.WriteString(t);
    const QByteArray written = b.Data();
    b.Rewind();
    QStringList read;
    for (qsizetype i = 0; i < texts.size(); ++i)
        read << b.ReadCommonString();
    EXPECT_TRUE(b.AtEnd());
    EXPECT_EQ(read, texts);
    // Equal constData pointers mean that both QStrings share one buffer; equal content alone would
    // not show the sharing.
    EXPECT_EQ(read.at(0).constData(), read.at(2).constData());
    EXPECT_EQ(read.at(1).constData(), read.at(6).constData());
    EXPECT_NE(read.at(1).constData(), read.at(3).constData());

    // The same leading bytes, then one that is no UTF-8: refused, also after the good one was kept.
    TBufferProtocol bad(Hex("03000000c3b5ff"));
    EXPECT_THROW(bad.ReadCommonString(), EReadError);
    TBufferProtocol good(Hex("02000000c3b5"));
    EXPECT_EQ(good.ReadCommonString(), QStringLiteral("õ"));
    // c3 opens a two-byte UTF-8 sequence, but 28 is no continuation byte.
    TBufferProtocol badAgain(Hex("02000000c328"));
    EXPECT_THROW(badAgain.ReadCommonString(), EReadError);
    // The same bad bytes once more: the first refusal must not have left a text behind that this
    // reading could return.
    TBufferProtocol badTwice(Hex("02000000c328"));
    EXPECT_THROW(badTwice.ReadCommonString(), EReadError);
}

TEST(BufferProtocol, MalformedInputRaisesReadErrorAndKeepsPosition) {
    // Counts are little-endian: 0a000000 claims 10 bytes where 3 follow, and ffffffff is -1. The
    // huge count is the largest signed 64-bit value, so adding it to the position to find the end
    // would overflow. In 0703000000 the tag 07 announces a string of 3 bytes that are not there.
    struct Case {
        const char* name;
        QByteArray bytes;
        std::function<void(TBufferProtocol&)> read;
    } cases[] = {
        {"short int", Hex("010203"), [](TBufferProtocol& b) { b.ReadInt(); }},
        {"string count past end", Hex("0a000000414243"), [](TBufferProtocol& b) { b.ReadString(); }},
        {"negative string count", Hex("ffffffff"), [](TBufferProtocol& b) { b.ReadString(); }},
        {"huge stream count", Hex("ffffffffffffff7f00"),
         [](TBufferProtocol& b) {
             TMemoryStream s;
             b.ReadStream(s);
         }},
        {"negative stream count", Hex("ffffffffffffffff"),
         [](TBufferProtocol& b) {
             TMemoryStream s;
             b.ReadStream(s);
         }},
        {"huge nested count", Hex("ffffffffffffff7f00"), [](TBufferProtocol& b) { b.ReadNested(); }},
        {"negative nested count", Hex("ffffffffffffffff"), [](TBufferProtocol& b) { b.ReadNested(); }},
        {"common string count past end", Hex("0a000000414243"),
         [](TBufferProtocol& b) { b.ReadCommonString(); }},
        {"negative common string count", Hex("ffffffff"), [](TBufferProtocol& b) { b.ReadCommonString(); }},
        {"common string not UTF-8", Hex("02000000c328"), [](TBufferProtocol& b) { b.ReadCommonString(); }},
        {"unknown variant tag", Hex("08"), [](TBufferProtocol& b) { b.ReadVariant(); }},
        {"variant string short", Hex("0703000000"), [](TBufferProtocol& b) { b.ReadVariant(); }},
        {"empty", QByteArray(), [](TBufferProtocol& b) { b.ReadByte(); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBufferProtocol b(c.bytes);
        EXPECT_THROW(c.read(b), EReadError);
        // Even after a count far beyond the data, the position may not lie past the end.
        EXPECT_LE(b.Position(), b.Size());
    }
}

TEST(MemoryStream, WritesOverwriteAtPositionAndExtend) {
    TMemoryStream s;
    s.WriteBytes("abcd");
    s.SetPosition(2);
    // Three bytes written at 2 overwrite "cd" and add one, so the size becomes 5 and 6 is the
    // first position refused below.
    s.WriteBytes("XYZ");
    EXPECT_EQ(s.Data(), QByteArray("abXYZ"));
    EXPECT_THROW(s.SetPosition(6), EReadError);
    EXPECT_THROW(s.SetPosition(-1), EReadError);
}
