/*
 * Turns a map document into bytes and back, and defines the messages that carry such bytes between
 * service and workstation. Write puts out a signature, a version and a run of framed sections;
 * Read walks the same frames, gives each section its own buffer and throws EReadError at the first
 * thing that does not fit. Plug-in sections travel as one opaque block with smaller frames of
 * their own, written by WriteSectionHeader and found by MapSectionSeek. The MapWire types read
 * their fields in exactly the order they write them, so the two halves of a pair must change
 * together.
 */
#include "MapFile.h"

#include "Exceptions.h"

#include <QSet>
#include <limits>

using namespace MapFile;

namespace {

// Kinds of a property value on disk.
enum class TValueKind : quint8 { Int = 1, Int64 = 2, Boolean = 3, Double = 4, String = 5, Bytes = 6 };

// Since this never returns, callers can use it as the last statement of a function with a result,
// as ReadValue does.
[[noreturn]] void Malformed(const QString& what) {
    throw EReadError(QStringLiteral("Malformed map file: %1").arg(what));
}

// Reads an entry count and refuses it when negative, above cap or larger than the remaining bytes
// can hold. leastBytesEach must be a true minimum, as too high a figure would refuse good files.
// The product is taken in 64 bits so that it cannot overflow.
qint32 ReadCount(TBufferProtocol& in, int cap, qint64 leastBytesEach, const char* what) {
    const qint32 count = in.ReadInt();
    if (count < 0 || count > cap)
        Malformed(QStringLiteral("%1 count %2 out of range").arg(QLatin1StringView(what)).arg(count));
    // Each entry takes at least this many bytes, so a count larger than the rest is refused before
    // anything is allocated for it.
    if (qint64(count) * leastBytesEach > in.Remaining())
        Malformed(QStringLiteral("%1 count %2 beyond the end").arg(QLatin1StringView(what)).arg(count));
    return count;
}

// The length is checked against both the cap and the bytes left before anything is read.
QByteArray ReadBlob(TBufferProtocol& in, qint64 cap) {
    const qint64 count = in.ReadInt64();
    if (count < 0 || count > cap || count > in.Remaining())
        Malformed(QStringLiteral("a picture of %1 bytes").arg(count));
    return in.ReadBytes(count);
}

// The variant's type decides the kind byte that ReadValue switches on. Any type without a case of
// its own is stored as text, so an unsigned 5 comes back as the string "5".
void WriteValue(TBufferProtocol& out, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
        out.WriteByte(quint8(TValueKind::Int));
        out.WriteInt(v.toInt());
        return;
    case QMetaType::LongLong:
        out.WriteByte(quint8(TValueKind::Int64));
        out.WriteInt64(v.toLongLong());
        return;
    case QMetaType::Bool:
        out.WriteByte(quint8(TValueKind::Boolean));
        out.WriteBoolean(v.toBool());
        return;
    case QMetaType::Double:
        out.WriteByte(quint8(TValueKind::Double));
        // Doubles go through the date-time call here and in ReadValue; the two must stay paired.
        out.WriteDateTime(v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        out.WriteByte(quint8(TValueKind::Bytes));
        out.WriteInt64(bytes.size());
        out.WriteBytes(bytes);
        return;
    }
    default:
        out.WriteByte(quint8(TValueKind::String));
        out.WriteString(v.toString());
        return;
    }
}

QVariant ReadValue(TBufferProtocol& in) {
    const quint8 kind = in.ReadByte();
    switch (TValueKind(kind)) {
    case TValueKind::Int:
        return in.ReadInt();
    case TValueKind::Int64:
        return qint64(in.ReadInt64());
    case TValueKind::Boolean: {
        // Taken as a raw byte so that a value other than 0 or 1 can be refused.
        const quint8 b = in.ReadByte();
        if (b > 1) Malformed(QStringLiteral("boolean value %1").arg(b));
        return b == 1;
    }
    case TValueKind::Double:
        return double(in.ReadDateTime());
    case TValueKind::String:
        return in.ReadString();
    case TValueKind::Bytes:
        return ReadBlob(in, MaxPictureBytes);
    }
    // Reached only for a kind without a case. Values carry no size of their own, so unlike an
    // unknown section an unknown value cannot be skipped.
    Malformed(QStringLiteral("unknown value kind %1").arg(kind));
}

// Writes a section: its tag, its body's size, the body.
template <typename F> void WriteSection(TBufferProtocol& out, TSectionTag tag, F&& body) {
    out.WriteByte(quint8(tag));
    const qint64 sizeAt = out.Position();
    // Holds the place of the size, which is known only after the body is written. In a fresh
    // buffer the first tag is at 6, the size at 7 and the body at 15; a body ending at 33 puts 18
    // here. The body must therefore only append.
    out.WriteInt64(0);
    const qint64 start = out.Position();
    body();
    const qint64 end = out.Position();
    out.SetPosition(sizeAt);
    out.WriteInt64(end - start);
    // Back to the end, or the next section would overwrite this body.
    out.SetPosition(end);
}

// Checks the frames only and leaves the contents to the plug-ins. Read calls it so that a broken
// frame is refused with the file and not met later in MapSectionSeek.
void WalkPluginSections(const QByteArray& bytes) {
    TMemoryStream s(bytes);
    while (!s.AtEnd()) {
        s.ReadByte();
        qint64 size;
        s.ReadBuffer(&size, sizeof size);
        size = qFromLittleEndian(size);
        if (size < 0 || size > s.Remaining())
            Malformed(QStringLiteral("a plug-in section of %1 bytes").arg(size));
        // Seek counts from the current position, which is the start of the body here.
        s.Seek(size);
    }
}

} // namespace

// The first property of that name wins. The pointer leads into Props and holds only while the
// control lives and its list is unchanged.
const QVariant* TMapControl::Find(const QString& name) const {
    for (const TMapProperty& p : Props)
        if (p.Name == name) return &p.Value;
    return nullptr;
}

void TMapDocument::Write(TBufferProtocol& out) const {
    out.WriteCardinal(Magic);
    out.WriteWord(Version);
    WriteSection(out, TSectionTag::Document, [&] {
        out.WriteInt64(Width);
        out.WriteInt64(Height);
        out.WriteString(UnitsName);
        out.WriteInt(Scale);
    });
    // An empty background gets no section; Read then leaves the field empty, so the document still
    // compares equal after a round trip.
    if (!Background.isEmpty())
        WriteSection(out, TSectionTag::Background, [&] { out.WriteBytes(Background); });
    WriteSection(out, TSectionTag::Layers, [&] {
        out.WriteInt(qint32(Layers.size()));
        for (const TMapLayer& l : Layers) {
            out.WriteString(l.Name);
            out.WriteBoolean(l.Visible);
            out.WriteInt(qint32(l.Props.size()));
            for (const auto& [name, value] : l.Props) {
                out.WriteString(name);
                out.WriteInt(value);
            }
        }
    });
    WriteSection(out, TSectionTag::Controls, [&] {
        out.WriteInt(qint32(Controls.size()));
        for (const TMapControl& c : Controls) {
            out.WriteString(c.ClassName);
            out.WriteInt(qint32(c.Props.size()));
            for (const TMapProperty& p : c.Props) {
                out.WriteString(p.Name);
                WriteValue(out, p.Value);
            }
        }
    });
    if (!PluginSections.isEmpty())
        WriteSection(out, TSectionTag::PluginSections, [&] { out.WriteBytes(PluginSections); });
    // The end section is an ordinary frame with an empty body. Read takes a file that stops
    // without it as truncated.
    out.WriteByte(quint8(TSectionTag::End));
    out.WriteInt64(0);
}

QByteArray TMapDocument::ToBytes() const {
    TBufferProtocol out;
    Write(out);
    return out.Data();
}

// Everything is gathered in a local document that is returned only after the last check, so a
// caller never gets half a map. Sections may come in any order before the end section, but each
// tag only once.
TMapDocument TMapDocument::Read(TBufferProtocol& in) {
    // Four bytes of signature and two of version.
    if (in.Remaining() < 6) Malformed(QStringLiteral("%1 bytes are no map").arg(in.Remaining()));
    const quint32 magic = in.ReadCardinal();
    if (magic != Magic)
        Malformed(QStringLiteral("not a map (signature %1)").arg(magic, 8, 16, QLatin1Char('0')));
    const quint16 version = in.ReadWord();
    if (version != Version)
        Malformed(QStringLiteral("version %1, this program reads %2").arg(version).arg(Version));

    TMapDocument doc;
    QSet<quint8> seen;
    bool ended = false;
    while (!ended) {
        if (in.AtEnd()) Malformed(QStringLiteral("truncated: no end section"));
        const quint8 tag = in.ReadByte();
        const qint64 size = in.ReadInt64();
        if (size < 0 || size > in.Remaining())
            Malformed(
                QStringLiteral("section %1 of %2 bytes, %3 left").arg(tag).arg(size).arg(in.Remaining()));
        // Layers and controls are appended to their lists, so a repeated section would mix two
        // lists into one. Unknown tags are held to the same rule.
        if (seen.contains(tag)) Malformed(QStringLiteral("section %1 twice").arg(tag));
        seen.insert(tag);
        const qint64 start = in.Position();
        const qint64 end = start + size;
        // Each section is read inside its own bounds: a count that overruns it cannot read on into
        // the next one.
        TBufferProtocol body;
        // This also moves the outer stream to the next frame, whatever the body's reader does.
        body.Assign(in.ReadBytes(size));
        switch (TSectionTag(tag)) {
        case TSectionTag::Document:
            doc.Width = body.ReadInt64();
            doc.Height = body.ReadInt64();
            doc.UnitsName = body.ReadString();
            doc.Scale = body.ReadInt();
            if (doc.Width < 0 || doc.Height < 0)
                Malformed(QStringLiteral("document size %1 x %2").arg(doc.Width).arg(doc.Height));
            if (doc.Scale < 1 || doc.Scale > 10000) Malformed(QStringLiteral("scale %1").arg(doc.Scale));
            break;
        case TSectionTag::Background:
            if (size > MaxPictureBytes) Malformed(QStringLiteral("a background of %1 bytes").arg(size));
            doc.Background = body.ReadBytes(size);
            break;
        case TSectionTag::Layers: {
            // The least a layer takes is a name length, the visible byte and a property count,
            // nine bytes: with 900 bytes left, 101 layers are refused.
            const qint32 count = ReadCount(body, MaxLayers, 4 + 1 + 4, "layer");
            QSet<QString> names;
            for (qint32 i = 0; i < count; ++i) {
                TMapLayer l;
                l.Name = body.ReadString();
                if (l.Name.isEmpty()) Malformed(QStringLiteral("a layer without a name"));
                if (names.contains(l.Name)) Malformed(QStringLiteral("layer \"%1\" twice").arg(l.Name));
                names.insert(l.Name);
                const quint8 visible = body.ReadByte();
                if (visible > 1) Malformed(QStringLiteral("boolean value %1").arg(visible));
                l.Visible = visible == 1;
                const qint32 props = ReadCount(body, MaxProperties, 4 + 4, "layer property");
                for (qint32 j = 0; j < props; ++j) {
                    QString name = body.ReadString();
                    l.Props.append({name, body.ReadInt()});
                }
                doc.Layers.append(std::move(l));
            }
            break;
        }
        case TSectionTag::Controls: {
            const qint32 count = ReadCount(body, MaxControls, 4 + 4, "control");
            // ReadCount has bounded the count by the bytes present, so a forged number cannot
            // reserve a huge list.
            doc.Controls.reserve(count);
            for (qint32 i = 0; i < count; ++i) {
                TMapControl c;
                c.ClassName = body.ReadString();
                if (c.ClassName.isEmpty()) Malformed(QStringLiteral("a control without a class"));
                // A property takes at least its name's length and the kind byte of its value.
                const qint32 props = ReadCount(body, MaxProperties, 4 + 1, "property");
                for (qint32 j = 0; j < props; ++j) {
                    QString name = body.ReadString();
                    if (name.isEmpty()) Malformed(QStringLiteral("a property without a name"));
                    c.Props.append({name, ReadValue(body)});
                }
                doc.Controls.append(std::move(c));
            }
            break;
        }
        case TSectionTag::PluginSections:
            doc.PluginSections = body.ReadBytes(size);
            WalkPluginSections(doc.PluginSections);
            break;
        case TSectionTag::End:
            if (size != 0) Malformed(QStringLiteral("end section of %1 bytes").arg(size));
            ended = true;
            break;
        default:
            // A section of a later writer: its frame says how far to skip.
            body.SetPosition(size);
            break;
        }
        // A section must be used up exactly. A field added to a known section would be refused
        // here by readers that do not know it, so it needs a new tag or a new Version.
        if (!body.AtEnd())
            Malformed(QStringLiteral("section %1 has %2 bytes left over").arg(tag).arg(body.Remaining()));
        Q_UNUSED(end);
    }
    // Only the document section is required; without the others their fields keep their defaults.
    if (!seen.contains(quint8(TSectionTag::Document))) Malformed(QStringLiteral("no document section"));
    // The stream must hold one map and nothing more, so a map inside a message has to be taken out
    // of it first.
    if (!in.AtEnd()) Malformed(QStringLiteral("%1 bytes after the end").arg(in.Remaining()));
    return doc;
}

TMapDocument TMapDocument::FromBytes(const QByteArray& bytes) {
    TBufferProtocol in(bytes);
    return Read(in);
}

// Writes nine bytes, the size in little-endian as both walkers expect. The caller must then write
// exactly size bytes, or the next frame is looked for in the wrong place.
void WriteSectionHeader(TMemoryStream& stream, quint8 section, qint64 size) {
    stream.WriteByte(section);
    const qint64 le = qToLittleEndian(size);
    stream.WriteBuffer(&le, sizeof le);
}

// Rewinding first makes lookups independent of each other and of their order. With section 1 of 10
// bytes and section 2 of 4, a search for 2 skips from 9 to 19, reads the header there and returns
// 4 at position 28. An empty section gives 0, a missing one -1, and of two with the same byte the
// first is found.
qint64 MapSectionSeek(TMemoryStream& stream, quint8 section) {
    stream.Rewind();
    while (!stream.AtEnd()) {
        const quint8 tag = stream.ReadByte();
        qint64 size;
        stream.ReadBuffer(&size, sizeof size);
        size = qFromLittleEndian(size);
        if (size < 0 || size > stream.Remaining())
            throw EReadError(QStringLiteral("Map section %1 of %2 bytes, %3 left")
                                 .arg(tag)
                                 .arg(size)
                                 .arg(stream.Remaining()));
        if (tag == section) return size;
        stream.Seek(size);
    }
    return -1;
}

// The count takes four bytes, so the section's header must announce the picture's size plus 4.
void InjectPicture(TMemoryStream& stream, const QByteArray& picture) {
    stream.WriteInteger(qint32(picture.size()));
    stream.WriteBytes(picture);
}

// Takes the size as MapSectionSeek gives it, so -1 for a missing section yields an empty picture
// as well.
QByteArray ExtractPicture(TMemoryStream& stream, qint64 size) {
    if (size <= 0) return {};
    if (size < 4 || size > stream.Remaining())
        throw EReadError(
            QStringLiteral("A picture section of %1 bytes, %2 left").arg(size).arg(stream.Remaining()));
    const qint32 count = stream.ReadInteger();
    // The picture must fill the section exactly: a section of 104 bytes holds a picture of 100.
    if (count < 0 || count != size - 4)
        throw EReadError(QStringLiteral("A picture of %1 bytes in %2").arg(count).arg(size - 4));
    return stream.ReadBytes(count);
}

QString PictureFormat(const QByteArray& picture) {
    if (picture.startsWith("\x89PNG\r\n\x1a\n")) return QStringLiteral("png");
    if (picture.startsWith("\xff\xd8\xff")) return QStringLiteral("jpg");
    // Only the first 512 bytes are searched, which finds the svg element behind a leading comment
    // without scanning a large file. Text that opens with an XML declaration counts as svg without
    // that search.
    const QByteArray head = picture.left(512).trimmed();
    if (head.startsWith("<?xml") || head.startsWith("<svg") || head.contains("<svg"))
        return QStringLiteral("svg");
    if (picture.startsWith("BM")) return QStringLiteral("bmp");
    if (picture.startsWith("\x1f\x8b")) return QStringLiteral("svgz");
    return {};
}

namespace MapWire {

void TMapListReply::Write(TBufferProtocol& out) const {
    out.WriteInt(qint32(Rows.size()));
    for (const TMapListRow& r : Rows) {
        out.WriteInt(r.Id);
        out.WriteString(r.Name);
    }
}

TMapListReply TMapListReply::Read(TBufferProtocol& in) {
    const qint32 count = in.ReadInt();
    // A row takes at least 8 bytes, an id and a name length; testing this first keeps the reserve
    // below in proportion to the message.
    if (count < 0 || qint64(count) * 8 > in.Remaining())
        throw EReadError(QStringLiteral("Invalid map count %1").arg(count));
    TMapListReply r;
    r.Rows.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        TMapListRow row;
        row.Id = in.ReadInt();
        row.Name = in.ReadString();
        r.Rows.append(std::move(row));
    }
    return r;
}

void TMapIdRequest::Write(TBufferProtocol& out) const {
    out.WriteInt(Id);
}

TMapIdRequest TMapIdRequest::Read(TBufferProtocol& in) {
    return {in.ReadInt()};
}

void TMapLoadReply::Write(TBufferProtocol& out) const {
    out.WriteNested(Bytes);
    out.WriteInt(Revision);
}

// The map's bytes are handed on unparsed; whether they form a valid map shows only in
// TMapDocument::FromBytes.
TMapLoadReply TMapLoadReply::Read(TBufferProtocol& in) {
    TMapLoadReply r;
    r.Bytes = in.ReadNested();
    r.Revision = in.ReadInt();
    return r;
}

void TMapStoreRequest::Write(TBufferProtocol& out) const {
    out.WriteInt(Id);
    out.WriteInt(Revision);
    out.WriteString(Name);
    out.WriteNested(Bytes);
}

// As in TMapLoadReply, the map inside is not parsed here.
TMapStoreRequest TMapStoreRequest::Read(TBufferProtocol& in) {
    TMapStoreRequest r;
    r.Id = in.ReadInt();
    r.Revision = in.ReadInt();
    r.Name = in.ReadString();
    r.Bytes = in.ReadNested();
    return r;
}

void TMapStoreReply::Write(TBufferProtocol& out) const {
    out.WriteInt(Id);
    out.WriteInt(Revision);
}

TMapStoreReply TMapStoreReply::Read(TBufferProtocol& in) {
    TMapStoreReply r;
    r.Id = in.ReadInt();
    r.Revision = in.ReadInt();
    return r;
}

void TMapRenameRequest::Write(TBufferProtocol& out) const {
    out.WriteInt(Id);
    out.WriteString(Name);
}

TMapRenameRequest TMapRenameRequest::Read(TBufferProtocol& in) {
    TMapRenameRequest r;
    r.Id = in.ReadInt();
    r.Name = in.ReadString();
    return r;
}

void TMapLinksRequest::Write(TBufferProtocol& out) const {
    out.WriteInt(qint32(ObjectIds.size()));
    for (qint32 id : ObjectIds)
        out.WriteInt(id);
}

TMapLinksRequest TMapLinksRequest::Read(TBufferProtocol& in) {
    const qint32 count = in.ReadInt();
    // Four bytes for each id: a count of 5 with 16 bytes left is refused, as it needs 20.
    if (count < 0 || qint64(count) * 4 > in.Remaining())
        throw EReadError(QStringLiteral("Invalid object count %1").arg(count));
    TMapLinksRequest r;
    r.ObjectIds.reserve(count);
    for (qint32 i = 0; i < count; ++i)
        r.ObjectIds.append(in.ReadInt());
    return r;
}

void TMapLinksReply::Write(TBufferProtocol& out) const {
    out.WriteInt(qint32(Rows.size()));
    for (const TMapLinkRow& r : Rows) {
        out.WriteInt(r.ObjectId);
        out.WriteInt(r.MapId);
        out.WriteString(r.ControlName);
    }
}

TMapLinksReply TMapLinksReply::Read(TBufferProtocol& in) {
    const qint32 count = in.ReadInt();
    // A row takes at least 12 bytes: two ids and the length of the control's name.
    if (count < 0 || qint64(count) * 12 > in.Remaining())
        throw EReadError(QStringLiteral("Invalid link count %1").arg(count));
    TMapLinksReply r;
    r.Rows.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        TMapLinkRow row;
        row.ObjectId = in.ReadInt();
        row.MapId = in.ReadInt();
        row.ControlName = in.ReadString();
        r.Rows.append(std::move(row));
    }
    return r;
}

// Gives one pair for each linked control, so an object linked by two controls appears twice.
QList<QPair<qint32, QString>> LinksOf(const TMapDocument& doc) {
    QList<QPair<qint32, QString>> links;
    const QString linkName = QStringLiteral("Link");
    const QString nameName = QStringLiteral("Name");
    for (const TMapControl& c : doc.Controls) {
        const QVariant* link = c.Find(linkName);
        // The type is tested first because toLongLong would also turn a string such as "12" into a
        // number. Both integer kinds are accepted, as ReadValue can return either.
        if (!link || (link->typeId() != QMetaType::Int && link->typeId() != QMetaType::LongLong)) continue;
        const qint64 id = link->toLongLong();
        // Checked before the value is narrowed: 4294967297 would otherwise turn into object 1.
        // Zero passes.
        if (id < 0 || id > std::numeric_limits<qint32>::max()) continue;
        const QVariant* name = c.Find(nameName);
        // A control without a name is still reported, with an empty one.
        links.append({qint32(id), name ? name->toString() : QString()});
    }
    return links;
}

} // namespace MapWire
