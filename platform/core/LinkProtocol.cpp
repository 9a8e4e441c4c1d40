/*
 * Encodes the link's messages into a byte buffer, decodes them again and packs them into
 * length-prefixed frames. A message's writer and reader handle its fields in the same order, so
 * the two have to change together. Where a count or length is known only afterwards, a zero is
 * written first and patched once the data behind it is there. List readers compare the claimed
 * count with the bytes left before they reserve room. Arriving bytes gather in TFrameReader, whose
 * Next cuts off one whole frame; the message's Read then continues in that frame's Body, behind
 * the kind and the id.
 */
#include "LinkProtocol.h"

#include "Exceptions.h"

#include <QIODevice>
#include <QtEndian>

namespace Link {

// Both Write overloads share this part, which ends before the params blob. A field added here
// shifts the bytes for Read and Skip as well, so both need the same step at the same place.
void TObjectRecord::WriteHead(TBufferProtocol& b) const {
    b.WriteString(ObjectType);
    b.WriteString(TypeName);
    b.WriteByte(ComponentId);
    b.WriteInt(Id);
    b.WriteString(Name);
    b.WriteBoolean(Enabled);
    b.WriteVariant(Description);
}

void TObjectRecord::Write(TBufferProtocol& b) const {
    WriteHead(b);
    b.WriteStream(TMemoryStream(Params));
    b.WriteInt(Revision);
}

void TObjectRecord::Write(TBufferProtocol& b, const std::function<void(TBufferProtocol&)>& params) const {
    WriteHead(b);
    // The blob's byte count goes before it, known once it is written.
    const qint64 countAt = b.Position();
    // A placeholder of eight bytes, overwritten below. With countAt at 50 and a blob of 12 bytes,
    // end is 70 and the patched count is 70 - 50 - 8 = 12.
    b.WriteInt64(0);
    params(b);
    const qint64 end = b.Position();
    b.SetPosition(countAt);
    b.WriteInt64(end - countAt - qint64(sizeof(qint64)));
    // Back to the end, or the revision would overwrite the start of the blob.
    b.SetPosition(end);
    b.WriteInt(Revision);
}

TObjectRecord TObjectRecord::Read(TBufferProtocol& b) {
    TObjectRecord r;
    r.ObjectType = b.ReadCommonString();
    r.TypeName = b.ReadCommonString();
    r.ComponentId = b.ReadByte();
    r.Id = b.ReadInt();
    r.Name = b.ReadString();
    r.Enabled = b.ReadBoolean();
    r.Description = b.ReadVariant();
    r.Params = b.ReadNested();
    r.Revision = b.ReadInt();
    return r;
}

// Steps through the fields in Read's order without building a record. It must consume exactly what
// Read does, since Check relies on it to land on the next record.
void TObjectRecord::Skip(TBufferProtocol& b) {
    b.SkipString();
    b.SkipString();
    b.ReadByte();
    b.ReadInt();
    b.SkipString();
    b.ReadBoolean();
    b.SkipVariant();
    b.SkipNested();
    b.ReadInt();
}

void TLoginReply::Write(TBufferProtocol& b) const {
    b.WriteByte(AccountClass);
    b.WriteInt64(UserId);
    Access.Write(b);
}

TLoginReply TLoginReply::Read(TBufferProtocol& b) {
    TLoginReply r;
    r.AccountClass = b.ReadByte();
    r.UserId = b.ReadInt64();
    r.Access.Read(b);
    return r;
}

void TObjectList::Write(TBufferProtocol& b) const {
    b.WriteInt(qint32(Records.size()));
    for (const TObjectRecord& r : Records)
        r.Write(b);
}

qsizetype TObjectList::WriteChunk(TBufferProtocol& b, const QList<TObjectRecord>& records, qsizetype next) {
    return next + WriteChunk(b, [&]() { return next < records.size() ? &records.at(next++) : nullptr; });
}

qint32 TObjectList::WriteChunk(TBufferProtocol& b, const std::function<const TObjectRecord*()>& next) {
    // Adapts a source of record pointers to WriteChunkFrom: a null pointer writes nothing and ends
    // the chunk. The pointer is used before next() is called again, so a source may hand out the
    // same record object refilled.
    return WriteChunkFrom(b, [&next](TBufferProtocol& out) {
        const TObjectRecord* r = next();
        if (r) r->Write(out);
        return r != nullptr;
    });
}

// When writeNext has nothing from the start, the buffer still gains a count of zero, and the
// caller learns from the returned 0 that the list is finished.
qint32 TObjectList::WriteChunkFrom(TBufferProtocol& b,
                                   const std::function<bool(TBufferProtocol&)>& writeNext) {
    const qint64 countAt = b.Position();
    b.WriteInt(0);
    qint32 count = 0;
    // The size, which includes the count's own four bytes, is tested before a record is written,
    // so the last record may carry the chunk past ChunkBytes: at 262143 bytes one more still goes
    // in, at 262144 none does.
    while (count == 0 || b.Position() - countAt < ChunkBytes) {
        if (!writeNext(b)) break;
        ++count;
    }
    const qint64 end = b.Position();
    b.SetPosition(countAt);
    b.WriteInt(count);
    b.SetPosition(end);
    return count;
}

TObjectList TObjectList::Read(TBufferProtocol& b) {
    const qint32 count = b.ReadInt();
    // A record takes at least 30 bytes, which bounds what a count may claim.
    if (count < 0 || qint64(count) * 30 > b.Remaining())
        throw EReadError(QStringLiteral("Invalid object count %1").arg(count));
    TObjectList list;
    list.Records.reserve(count);
    for (qint32 i = 0; i < count; ++i)
        list.Records.append(TObjectRecord::Read(b));
    return list;
}

qint32 TObjectList::Check(TBufferProtocol& b) {
    const qint32 count = b.ReadInt();
    // The same bound as in Read, so that a list passed here is not refused there for its count.
    // The product is taken in 64 bits because a large count times 30 overflows 32.
    if (count < 0 || qint64(count) * 30 > b.Remaining())
        throw EReadError(QStringLiteral("Invalid object count %1").arg(count));
    for (qint32 i = 0; i < count; ++i)
        TObjectRecord::Skip(b);
    return count;
}

void TStoreObjectsRequest::Write(TBufferProtocol& b) const {
    TObjectList{Records}.Write(b);
}

TStoreObjectsRequest TStoreObjectsRequest::Read(TBufferProtocol& b) {
    const qint64 start = b.Position();
    // Peeks at the count to apply the limit before any record is decoded, then rewinds so that
    // TObjectList::Read finds the count again. A negative count passes this test and is refused
    // there.
    const qint32 count = b.ReadInt();
    if (count > MaxRecords)
        throw EReadError(QStringLiteral("%1 objects in one store, at most %2").arg(count).arg(MaxRecords));
    b.SetPosition(start);
    return {TObjectList::Read(b).Records};
}

void TObjectListEnd::Write(TBufferProtocol& b) const {
    b.WriteInt(Count);
}

TObjectListEnd TObjectListEnd::Read(TBufferProtocol& b) {
    TObjectListEnd r;
    r.Count = b.ReadInt();
    if (r.Count < 0) throw EReadError(QStringLiteral("Invalid object count %1").arg(r.Count));
    return r;
}

void WriteStringList(TBufferProtocol& b, const QStringList& list) {
    b.WriteInt(qint32(list.size()));
    for (const QString& s : list)
        b.WriteString(s);
}

QStringList ReadStringList(TBufferProtocol& b) {
    const qint32 count = b.ReadInt();
    // Counts on at least four bytes a string: a claim of 1000 strings with 3999 bytes left is
    // refused before the reserve, while 4000 bytes let the reading begin.
    if (count < 0 || qint64(count) * 4 > b.Remaining())
        throw EReadError(QStringLiteral("Invalid list size %1").arg(count));
    QStringList list;
    list.reserve(count);
    for (qint32 i = 0; i < count; ++i)
        list.append(b.ReadString());
    return list;
}

void WriteVariantList(TBufferProtocol& b, const QList<Variant>& list) {
    b.WriteInt(qint32(list.size()));
    for (const Variant& v : list)
        b.WriteVariant(v);
}

QList<Variant> ReadVariantList(TBufferProtocol& b) {
    const qint32 count = b.ReadInt();
    // A variant takes at least its type byte.
    if (count < 0 || count > b.Remaining())
        throw EReadError(QStringLiteral("Invalid parameter count %1").arg(count));
    QList<Variant> list;
    list.reserve(count);
    for (qint32 i = 0; i < count; ++i)
        list.append(b.ReadVariant());
    return list;
}

void TTableReply::Write(TBufferProtocol& b) const {
    WriteStringList(b, Columns);
    Rows.Write(b);
}

TTableReply TTableReply::Read(TBufferProtocol& b) {
    TTableReply t;
    t.Columns = ReadStringList(b);
    t.Rows = TQueryResult::Read(b);
    // The names and the rows each carry their own column count. Refusing a mismatch here lets
    // users of the reply index both by the same column number.
    if (t.Rows.Columns != t.Columns.size())
        throw EReadError(
            QStringLiteral("Table of %1 columns names %2").arg(t.Rows.Columns).arg(t.Columns.size()));
    return t;
}

void TReply::Write(TBufferProtocol& b) const {
    b.WriteBoolean(Ok);
    if (Ok) {
        b.WriteNested(Result);
    } else {
        b.WriteString(ErrorClass);
        b.WriteString(Message);
    }
}

// Ok decides which fields follow, so the others keep their defaults: a refusal has an empty
// Result, a success an empty ErrorClass and Message.
TReply TReply::Read(TBufferProtocol& b) {
    TReply r;
    r.Ok = b.ReadBoolean();
    if (r.Ok) {
        r.Result = b.ReadNested();
    } else {
        r.ErrorClass = b.ReadString();
        r.Message = b.ReadString();
    }
    return r;
}

void TStatusBatch::Write(TBufferProtocol& b) const {
    TWriter writer(b);
    for (const TStatusRecord& r : Records) {
        writer.BeginRecord(r.ObjectId, r.Version).WriteBuffer(r.Status.constData(), r.Status.size());
        writer.EndRecord();
    }
    writer.Finish();
}

TStatusBatch TStatusBatch::Read(TBufferProtocol& b) {
    TReader reader(b);
    TStatusBatch batch;
    TStatusRecord r;
    while (reader.Next(r.ObjectId, r.Version)) {
        TBufferProtocol& status = reader.Status();
        const qint64 length = status.Remaining();
        // The view starts at the record's status and ends with it, so Remaining is the whole
        // status. The bytes are copied into the QByteArray because the view moves on at the next
        // Next.
        r.Status = QByteArray(reinterpret_cast<const char*>(status.ReadView(length)), qsizetype(length));
        batch.Records.append(r);
    }
    return batch;
}

// Notes where the count belongs before writing its placeholder. The count in the buffer stays 0
// until Finish patches it, so a batch left without Finish reads as empty.
TStatusBatch::TWriter::TWriter(TBufferProtocol& b) : m_b(b), m_countAt(b.Position()) {
    m_b.WriteInt(0);
}

// Returns the batch's own buffer, into which the caller appends the status. One length position is
// remembered, so EndRecord must come before the next BeginRecord.
TBufferProtocol& TStatusBatch::TWriter::BeginRecord(qint32 objectId, qint32 version) {
    m_b.WriteInt(objectId);
    m_b.WriteInt(version);
    m_lengthAt = m_b.Position();
    m_b.WriteInt64(0);
    return m_b;
}

void TStatusBatch::TWriter::EndRecord() {
    // The current position is taken as the end of the status, so the caller must leave it behind
    // the last byte written. With the length at 100 and 20 bytes of status, end is 128 and the
    // length 128 - 100 - 8 = 20.
    const qint64 end = m_b.Position();
    m_b.SetPosition(m_lengthAt);
    m_b.WriteInt64(end - m_lengthAt - 8);
    m_b.SetPosition(end);
    ++m_count;
}

void TStatusBatch::TWriter::Finish() {
    const qint64 end = m_b.Position();
    m_b.SetPosition(m_countAt);
    m_b.WriteInt(m_count);
    m_b.SetPosition(end);
}

TStatusBatch::TReader::TReader(TBufferProtocol& b) : m_b(b), m_view(b), m_left(b.ReadInt()) {
    // A record takes at least its id, its version and its stream's length.
    if (m_left < 0 || qint64(m_left) * 16 > b.Remaining())
        throw EReadError(QStringLiteral("Invalid status count %1").arg(m_left));
}

// The count is trusted no further than the constructor's minimum of 16 bytes a record (4 + 4 + 8),
// so the length of each status is checked again here against what is left.
bool TStatusBatch::TReader::Next(qint32& objectId, qint32& version) {
    if (m_left == 0) return false;
    --m_left;
    objectId = m_b.ReadInt();
    version = m_b.ReadInt();
    const qint64 length = m_b.ReadInt64();
    const qint64 start = m_b.Position();
    if (length < 0 || length > m_b.Remaining())
        throw EReadError(QStringLiteral("Status record of %1 bytes past the end of the batch").arg(length));
    // The batch's own position moves past the status at once, so the next record is found however
    // much of the view the caller reads.
    m_b.Seek(length);
    m_view.SetWindow(start, start + length);
    return true;
}

void TApplyTableReply::Write(TBufferProtocol& b) const {
    b.WriteInt(qint32(NewIds.size()));
    for (const qint64 id : NewIds)
        b.WriteInt64(id);
}

TApplyTableReply TApplyTableReply::Read(TBufferProtocol& b) {
    TApplyTableReply r;
    const qint32 count = b.ReadInt();
    // Eight bytes an id: a count the frame cannot hold is refused before anything is reserved.
    if (count < 0 || qint64(count) * 8 > b.Remaining())
        throw EReadError(QStringLiteral("Invalid id count %1").arg(count));
    r.NewIds.reserve(count);
    for (qint32 i = 0; i < count; ++i)
        r.NewIds.append(b.ReadInt64());
    return r;
}

// Four bytes are held for the length, which BodySize leaves out. The caller appends the fields
// behind the head and must leave the position at the end.
TBufferProtocol& TFrameWriter::Begin(Kind kind, qint32 requestId) {
    m_frame.Clear();
    m_frame.WriteCardinal(0);
    m_frame.WriteByte(quint8(kind));
    m_frame.WriteInt(requestId);
    return m_frame;
}

const QByteArray& TFrameWriter::Finish() {
    const qint64 body = BodySize();
    // The length field counts the body without its own four bytes, and so does the limit. The
    // check comes before the patch, so a body that is too long keeps its zero length.
    if (quint64(body) > MaxFrameSize)
        throw EBugCheckError(QStringLiteral("Frame of %1 bytes exceeds the link's limit").arg(body));
    const qint64 end = m_frame.Position();
    m_frame.SetPosition(0);
    m_frame.WriteCardinal(quint32(body));
    m_frame.SetPosition(end);
    return m_frame.Data();
}

// Ten bytes of fields make a body of 1 + 4 + 10 = 15 bytes and a frame of 19, the prefix saying
// 15.
QByteArray EncodeFrame(Kind kind, qint32 requestId, const QByteArray& fields) {
    TBufferProtocol body;
    body.WriteByte(quint8(kind));
    body.WriteInt(requestId);
    body.WriteBytes(fields);
    if (quint64(body.Size()) > MaxFrameSize)
        throw EBugCheckError(QStringLiteral("Frame of %1 bytes exceeds the link's limit").arg(body.Size()));
    QByteArray frame(4, '\0');
    qToLittleEndian(quint32(body.Size()), frame.data());
    frame.append(body.Data());
    return frame;
}

std::optional<qint32> TFrameReader::FrontRequestId() const {
    // Nine bytes are the length (4), the kind (1) and the id (4), which puts the id at offset 5.
    // Nothing is consumed, and the rest of the frame need not have arrived.
    if (m_buffer.size() - m_offset < 9) return std::nullopt;
    return qFromLittleEndian<qint32>(m_buffer.constData() + m_offset + 5);
}

qint64 TFrameReader::ReadFrom(QIODevice& device, qint64 most) {
    const qint64 take = std::min(most, device.bytesAvailable());
    if (take <= 0) return 0;
    const qsizetype had = m_buffer.size();
    // Grows the buffer for the device to read into, then trims it to what came. Next takes the
    // buffer's size as bytes received, so unfilled room must not remain; a failed read, giving -1,
    // counts as 0.
    m_buffer.resize(had + qsizetype(take));
    const qint64 got = device.read(m_buffer.data() + had, take);
    m_buffer.resize(had + qsizetype(std::max<qint64>(got, 0)));
    return std::max<qint64>(got, 0);
}

std::optional<TFrame> TFrameReader::Next() {
    const qint64 available = m_buffer.size() - m_offset;
    if (available < 4) return std::nullopt;
    const char* head = m_buffer.constData() + m_offset;
    const quint32 length = qFromLittleEndian<quint32>(head);
    // The length is judged as soon as its four bytes are in, before the body is waited for. Both
    // refusals leave m_offset where it is, so the frame stays at the front and another Next raises
    // again.
    if (length > m_limit)
        throw EReadError(QStringLiteral("Frame of %1 bytes exceeds the link's limit").arg(length));
    if (length < 5) throw EReadError(QStringLiteral("Frame of %1 bytes is too short").arg(length));
    // An incomplete frame stays untouched until more bytes come. The sum is made in 64 bits, so
    // adding the prefix cannot wrap.
    if (quint64(available) < 4 + quint64(length)) return std::nullopt;
    TFrame frame;
    // The body is copied out here, before the buffer is emptied or shifted below, which would
    // leave head pointing at other bytes.
    frame.Body.Assign(QByteArray(head + 4, qsizetype(length)));
    m_offset += 4 + qint64(length);
    // Frames are taken from the front without moving what follows; the consumed part goes
    // once it is the larger half, so a burst of small frames costs linear time.
    if (m_offset == m_buffer.size()) {
        // Emptied, its room is kept for the next burst, unless a large frame made it large.
        if (m_buffer.capacity() <= KeptRoom)
            m_buffer.resize(0);
        else
            m_buffer.clear();
        m_offset = 0;
    } else if (m_offset > m_buffer.size() / 2) {
        m_buffer.remove(0, qsizetype(m_offset));
        m_offset = 0;
    }
    // Reading the kind and id leaves Body at the first field; the minimum of five bytes checked
    // above covers both. The byte is cast as it comes, so callers must expect kinds that the enum
    // does not name.
    frame.FrameKind = Kind(frame.Body.ReadByte());
    frame.RequestId = frame.Body.ReadInt();
    return frame;
}

} // namespace Link
