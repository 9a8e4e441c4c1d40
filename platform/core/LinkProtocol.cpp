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
    if (m_buffer.size() < 4) return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(m_buffer.constData());
    if (length > MaxFrameSize)
        throw EReadError(QStringLiteral("Frame of %1 bytes exceeds the link's limit").arg(length));
    if (length < 5) throw EReadError(QStringLiteral("Frame of %1 bytes is too short").arg(length));
    if (quint64(m_buffer.size()) < 4 + quint64(length)) return std::nullopt;
    TFrame frame;
    frame.Body.Assign(m_buffer.mid(4, length));
    m_buffer.remove(0, 4 + qsizetype(length));
    frame.FrameKind = Kind(frame.Body.ReadByte());
    frame.RequestId = frame.Body.ReadInt();
    return frame;
}

} // namespace Link
