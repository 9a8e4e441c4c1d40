/*
 * Encodes and decodes texts, variants and nested byte blocks on the stream it derives from. A text
 * or block is its byte count followed by its bytes, with 32 bits for the count of a text and 64
 * for that of a block; a variant is a type byte followed by a value written by the matching typed
 * method. The read, skip and write sides must agree on each layout, because the stream holds no
 * markers from which a reader out of step could find its place again.
 */
#include "BufferProtocol.h"

#include "Exceptions.h"

#include <QHash>
#include <QStringDecoder>

TBufferProtocol::~TBufferProtocol() = default;

QString TBufferProtocol::ReadString() {
    const qint32 count = ReadInt();
    CheckRead(count);
    const qint64 start = Position();
    // The position passes the text before decoding, so it already stands behind the text when the
    // decoder refuses it.
    Seek(count);
    const char* bytes = RawData() + start;
    qint32 ascii = 0;
    while (ascii < count && static_cast<unsigned char>(bytes[ascii]) < 0x80)
        ++ascii;
    // Pure ASCII needs no UTF-8 check, as Latin-1 and UTF-8 agree below 0x80; an empty text also
    // leaves here.
    if (ascii == count) return QString::fromLatin1(bytes, count);
    // A text of another encoding is refused: replacing its bytes would store something nobody sent.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // With ConvertInitialBom a leading byte order mark stays in the text as a character; by
    // default the decoder would drop it, and the text would differ from the one written.
    QString text = decoder.decode(QByteArrayView(bytes, count));
    if (decoder.hasError()) throw EReadError(QStringLiteral("A text of %1 bytes is not UTF-8").arg(count));
    return text;
}

void TBufferProtocol::SkipString() {
    const qint32 count = ReadInt();
    CheckRead(count);
    const char* bytes = RawData() + Position();
    qint32 ascii = 0;
    while (ascii < count && static_cast<unsigned char>(bytes[ascii]) < 0x80)
        ++ascii;
    if (ascii == count) {
        Seek(count);
        return;
    }
    // Back over the four bytes of the count, which ReadString reads again itself.
    Seek(-4);
    ReadString();
}

QString TBufferProtocol::ReadCommonString() {
    // Bounded, so that texts nobody repeats cannot make it grow without end.
    constexpr qsizetype MaxCommon = 256;
    constexpr qint32 MaxLength = 64;
    // By the bytes as they came: a text seen before is found without decoding it or allocating.
    // Equal bytes decode to equal texts, and only bytes that decoded are kept.
    thread_local QHash<QByteArray, QString> common;
    const qint64 start = Position();
    const qint32 count = ReadInt();
    CheckRead(count);
    // Longer texts bypass the table, which bounds its memory together with MaxCommon: at most 256
    // keys of 64 bytes per thread.
    if (count > MaxLength) {
        SetPosition(start);
        return ReadString();
    }
    const char* bytes = RawData() + Position();
    // The key only borrows the buffer's bytes for the lookup; the insert below makes a real copy,
    // since the table outlives this buffer.
    if (const auto it = common.constFind(QByteArray::fromRawData(bytes, count)); it != common.cend()) {
        Seek(count);
        return *it;
    }
    SetPosition(start);
    QString text = ReadString();
    // Nothing is evicted: once 256 texts are kept, a new one is still read correctly but no longer
    // shared.
    if (common.size() < MaxCommon) common.insert(QByteArray(bytes, count), text);
    return text;
}

void TBufferProtocol::WriteString(const QString& v) {
    // Most texts on the wire (types, addresses, names) are ASCII, whose UTF-8 is one byte per
    // character: written straight, without the temporary a conversion allocates.
    const qsizetype n = v.size();
    const QChar* chars = v.constData();
    qsizetype i = 0;
    while (i < n && chars[i].unicode() < 0x80)
        ++i;
    // The limit is the size of the stack array; an ASCII text of 257 characters takes the path
    // below and gets the same encoding.
    if (i == n && n <= 256) {
        char ascii[256];
        for (qsizetype k = 0; k < n; ++k)
            ascii[k] = char(chars[k].unicode());
        WriteInt(qint32(n));
        WriteBuffer(ascii, n);
        return;
    }
    const QByteArray utf8 = v.toUtf8();
    // The count is in bytes, not characters: a single é is written as count 2 and two bytes.
    WriteInt(qint32(utf8.size()));
    WriteBytes(utf8);
}

Variant TBufferProtocol::ReadVariant() {
    const quint8 tag = ReadByte();
    // No default case: a tag outside the enumeration falls through to the exception after the
    // switch.
    switch (Variant::Type(tag)) {
    case Variant::Type::Unassigned:
        return {};
    case Variant::Type::Null:
        return Variant::Null();
    case Variant::Type::Boolean:
        return Variant(ReadBoolean());
    case Variant::Type::Int:
        return Variant(int(ReadInt()));
    case Variant::Type::Int64:
        return Variant(qint64(ReadInt64()));
    case Variant::Type::Double:
        return Variant(ReadLE<double>());
    case Variant::Type::DateTime:
        return Variant::FromDateTime(ReadDateTime());
    case Variant::Type::String:
        return Variant(ReadString());
    }
    throw EReadError(QStringLiteral("Unknown variant type tag %1").arg(tag));
}

void TBufferProtocol::SkipVariant() {
    const quint8 tag = ReadByte();
    switch (Variant::Type(tag)) {
    case Variant::Type::Unassigned:
    case Variant::Type::Null:
        return;
    // Read rather than passed over by size, so that a check made by the reader applies here too;
    // the same holds for DateTime.
    case Variant::Type::Boolean:
        ReadBoolean();
        return;
    case Variant::Type::Int:
        Seek(4);
        return;
    case Variant::Type::Int64:
    case Variant::Type::Double:
        Seek(8);
        return;
    case Variant::Type::DateTime:
        ReadDateTime();
        return;
    case Variant::Type::String:
        SkipString();
        return;
    }
    throw EReadError(QStringLiteral("Unknown variant type tag %1").arg(tag));
}

void TBufferProtocol::WriteVariant(const Variant& v) {
    WriteByte(quint8(v.VarType()));
    switch (v.VarType()) {
    // The tag says it all, so these two take a single byte, yet stay distinct when read back.
    case Variant::Type::Unassigned:
    case Variant::Type::Null:
        break;
    case Variant::Type::Boolean:
        WriteBoolean(v.ToBool());
        break;
    case Variant::Type::Int:
        WriteInt(v.ToInt());
        break;
    case Variant::Type::Int64:
        WriteInt64(v.ToInt64());
        break;
    case Variant::Type::Double:
        WriteLE<double>(v.ToDouble());
        break;
    case Variant::Type::DateTime:
        WriteDateTime(v.ToDateTime());
        break;
    case Variant::Type::String:
        WriteString(v.ToString());
        break;
    }
}

void TBufferProtocol::ReadStream(TMemoryStream& dest) {
    const qint64 count = ReadInt64();
    // Checked before dest is cleared, so a refused count leaves the old content of dest in place.
    CheckRead(count);
    dest.Clear();
    dest.WriteBuffer(RawData() + Position(), count);
    dest.Rewind();
    Seek(count);
}

void TBufferProtocol::WriteStream(const TMemoryStream& src) {
    WriteNested(src.Data());
}

void TBufferProtocol::WriteNested(const QByteArray& bytes) {
    // The count takes eight bytes, so a block of 5 bytes occupies 13 and an empty one 8.
    WriteInt64(bytes.size());
    WriteBytes(bytes);
}

void TBufferProtocol::SkipNested() {
    const qint64 count = ReadInt64();
    CheckRead(count);
    Seek(count);
}

QByteArray TBufferProtocol::ReadNested() {
    const qint64 count = ReadInt64();
    CheckRead(count);
    if (count == 0) return QByteArray();
    // Straight into a buffer of its size: a site's load reads one per object.
    QByteArray bytes(RawData() + Position(), qsizetype(count));
    Seek(count);
    return bytes;
}
