#include "LinkProtocol.h"

#include "Exceptions.h"

#include <QtEndian>

namespace Link {

void TObjectRecord::Write(TBufferProtocol& b) const {
    b.WriteString(ObjectType);
    b.WriteString(TypeName);
    b.WriteByte(ComponentId);
    b.WriteInt(Id);
    b.WriteString(Name);
    b.WriteBoolean(Enabled);
    b.WriteVariant(Description);
    b.WriteStream(TMemoryStream(Params));
}

TObjectRecord TObjectRecord::Read(TBufferProtocol& b) {
    TObjectRecord r;
    r.ObjectType = b.ReadString();
    r.TypeName = b.ReadString();
    r.ComponentId = b.ReadByte();
    r.Id = b.ReadInt();
    r.Name = b.ReadString();
    r.Enabled = b.ReadBoolean();
    r.Description = b.ReadVariant();
    TMemoryStream params;
    b.ReadStream(params);
    r.Params = params.Data();
    return r;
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

void WriteObjectList(TBufferProtocol& b, const QList<TObjectRecord>& records) {
    b.WriteInt(qint32(records.size()));
    for (const TObjectRecord& r : records)
        r.Write(b);
}

QList<TObjectRecord> ReadObjectList(TBufferProtocol& b) {
    const qint32 count = b.ReadInt();
    // A record takes at least 30 bytes, which bounds what a count may claim.
    if (count < 0 || qint64(count) * 30 > b.Remaining())
        throw EReadError(QStringLiteral("Invalid object count %1").arg(count));
    QList<TObjectRecord> records;
    records.reserve(count);
    for (qint32 i = 0; i < count; ++i)
        records.append(TObjectRecord::Read(b));
    return records;
}

void WriteStringList(TBufferProtocol& b, const QStringList& list) {
    b.WriteInt(qint32(list.size()));
    for (const QString& s : list)
        b.WriteString(s);
}

QStringList ReadStringList(TBufferProtocol& b) {
    const qint32 count = b.ReadInt();
    if (count < 0 || qint64(count) * 4 > b.Remaining())
        throw EReadError(QStringLiteral("Invalid list size %1").arg(count));
    QStringList list;
    list.reserve(count);
    for (qint32 i = 0; i < count; ++i)
        list.append(b.ReadString());
    return list;
}

void WriteTable(TBufferProtocol& b, const QStringList& columns, const TQueryResult& rows) {
    WriteStringList(b, columns);
    rows.Write(b);
}

TQueryResult ReadTable(TBufferProtocol& b, QStringList& columns) {
    columns = ReadStringList(b);
    TQueryResult rows = TQueryResult::Read(b);
    if (rows.Columns != columns.size())
        throw EReadError(
            QStringLiteral("Table of %1 columns names %2").arg(rows.Columns).arg(columns.size()));
    return rows;
}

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

std::optional<TFrame> TFrameReader::Next() {
    const qint64 available = m_buffer.size() - m_offset;
    if (available < 4) return std::nullopt;
    const char* head = m_buffer.constData() + m_offset;
    const quint32 length = qFromLittleEndian<quint32>(head);
    if (length > MaxFrameSize)
        throw EReadError(QStringLiteral("Frame of %1 bytes exceeds the link's limit").arg(length));
    if (length < 5) throw EReadError(QStringLiteral("Frame of %1 bytes is too short").arg(length));
    if (quint64(available) < 4 + quint64(length)) return std::nullopt;
    TFrame frame;
    frame.Body.Assign(QByteArray(head + 4, qsizetype(length)));
    m_offset += 4 + qint64(length);
    // Frames are taken from the front without moving what follows; the consumed part goes
    // once it is the larger half, so a burst of small frames costs linear time.
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    } else if (m_offset > m_buffer.size() / 2) {
        m_buffer.remove(0, qsizetype(m_offset));
        m_offset = 0;
    }
    frame.FrameKind = Kind(frame.Body.ReadByte());
    frame.RequestId = frame.Body.ReadInt();
    return frame;
}

} // namespace Link
