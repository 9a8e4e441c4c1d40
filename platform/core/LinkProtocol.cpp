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
    b.WriteInt(Revision);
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
    r.Revision = b.ReadInt();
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

void TObjectList::Write(TBufferProtocol& b) const {
    b.WriteInt(qint32(Records.size()));
    for (const TObjectRecord& r : Records)
        r.Write(b);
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
    if (t.Rows.Columns != t.Columns.size())
        throw EReadError(
            QStringLiteral("Table of %1 columns names %2").arg(t.Rows.Columns).arg(t.Columns.size()));
    return t;
}

namespace {

QByteArray ReadNested(TBufferProtocol& b) {
    TMemoryStream nested;
    b.ReadStream(nested);
    return nested.Data();
}

void WriteNested(TBufferProtocol& b, const QByteArray& bytes) {
    b.WriteStream(TMemoryStream(bytes));
}

} // namespace

void TLoginRequest::Write(TBufferProtocol& b) const {
    b.WriteString(User);
    b.WriteString(Password);
}

TLoginRequest TLoginRequest::Read(TBufferProtocol& b) {
    TLoginRequest r;
    r.User = b.ReadString();
    r.Password = b.ReadString();
    return r;
}

void TCommandRequest::Write(TBufferProtocol& b) const {
    b.WriteString(Name);
    WriteNested(b, Payload);
}

TCommandRequest TCommandRequest::Read(TBufferProtocol& b) {
    TCommandRequest r;
    r.Name = b.ReadString();
    r.Payload = ReadNested(b);
    return r;
}

void TQueryRequest::Write(TBufferProtocol& b) const {
    b.WriteString(Name);
    WriteVariantList(b, Params);
}

TQueryRequest TQueryRequest::Read(TBufferProtocol& b) {
    TQueryRequest r;
    r.Name = b.ReadString();
    r.Params = ReadVariantList(b);
    return r;
}

void TStoreObjectRequest::Write(TBufferProtocol& b) const {
    b.WriteInt(Action);
    Record.Write(b);
}

TStoreObjectRequest TStoreObjectRequest::Read(TBufferProtocol& b) {
    TStoreObjectRequest r;
    r.Action = b.ReadInt();
    r.Record = TObjectRecord::Read(b);
    return r;
}

void TLoadTableRequest::Write(TBufferProtocol& b) const {
    b.WriteString(Table);
    WriteVariantList(b, Params);
}

TLoadTableRequest TLoadTableRequest::Read(TBufferProtocol& b) {
    TLoadTableRequest r;
    r.Table = b.ReadString();
    r.Params = ReadVariantList(b);
    return r;
}

void TApplyTableRequest::Write(TBufferProtocol& b) const {
    b.WriteString(Table);
    WriteNested(b, Changes);
}

TApplyTableRequest TApplyTableRequest::Read(TBufferProtocol& b) {
    TApplyTableRequest r;
    r.Table = b.ReadString();
    r.Changes = ReadNested(b);
    return r;
}

void TReply::Write(TBufferProtocol& b) const {
    b.WriteBoolean(Ok);
    if (Ok) {
        WriteNested(b, Result);
    } else {
        b.WriteString(ErrorClass);
        b.WriteString(Message);
    }
}

TReply TReply::Read(TBufferProtocol& b) {
    TReply r;
    r.Ok = b.ReadBoolean();
    if (r.Ok) {
        r.Result = ReadNested(b);
    } else {
        r.ErrorClass = b.ReadString();
        r.Message = b.ReadString();
    }
    return r;
}

void TObjectChanged::Write(TBufferProtocol& b) const {
    b.WriteInt(Action);
    Record.Write(b);
}

TObjectChanged TObjectChanged::Read(TBufferProtocol& b) {
    TObjectChanged r;
    r.Action = b.ReadInt();
    r.Record = TObjectRecord::Read(b);
    return r;
}

void TStatusBatch::Write(TBufferProtocol& b) const {
    b.WriteInt(qint32(Records.size()));
    for (const TStatusRecord& r : Records) {
        b.WriteInt(r.ObjectId);
        b.WriteInt(r.Version);
        WriteNested(b, r.Status);
    }
}

TStatusBatch TStatusBatch::Read(TBufferProtocol& b) {
    const qint32 count = b.ReadInt();
    // A record takes at least its id, its version and its stream's length.
    if (count < 0 || qint64(count) * 12 > b.Remaining())
        throw EReadError(QStringLiteral("Invalid status count %1").arg(count));
    TStatusBatch batch;
    batch.Records.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        TStatusRecord r;
        r.ObjectId = b.ReadInt();
        r.Version = b.ReadInt();
        r.Status = ReadNested(b);
        batch.Records.append(std::move(r));
    }
    return batch;
}

void TServiceStatus::Write(TBufferProtocol& b) const {
    b.WriteBoolean(Online);
    WriteStringList(b, Commands);
    WriteStringList(b, WritableTables);
}

TServiceStatus TServiceStatus::Read(TBufferProtocol& b) {
    TServiceStatus r;
    r.Online = b.ReadBoolean();
    r.Commands = ReadStringList(b);
    r.WritableTables = ReadStringList(b);
    return r;
}

void TServiceInfoMessage::Write(TBufferProtocol& b) const {
    WriteNested(b, Record);
}

TServiceInfoMessage TServiceInfoMessage::Read(TBufferProtocol& b) {
    TServiceInfoMessage r;
    r.Record = ReadNested(b);
    return r;
}

void TLogEvent::Write(TBufferProtocol& b) const {
    b.WriteInt64(RecordId);
    b.WriteDateTime(Time);
    b.WriteByte(ComponentId);
    b.WriteWord(EventCode);
    b.WriteInt(ObjectId);
    b.WriteString(Text);
    b.WriteVariant(CardNumber);
}

TLogEvent TLogEvent::Read(TBufferProtocol& b) {
    TLogEvent e;
    e.RecordId = b.ReadInt64();
    e.Time = b.ReadDateTime();
    e.ComponentId = b.ReadByte();
    e.EventCode = b.ReadWord();
    e.ObjectId = b.ReadInt();
    e.Text = b.ReadString();
    e.CardNumber = b.ReadVariant();
    return e;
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

std::optional<qint32> TFrameReader::FrontRequestId() const {
    if (m_buffer.size() - m_offset < 9) return std::nullopt;
    return qFromLittleEndian<qint32>(m_buffer.constData() + m_offset + 5);
}

std::optional<TFrame> TFrameReader::Next() {
    const qint64 available = m_buffer.size() - m_offset;
    if (available < 4) return std::nullopt;
    const char* head = m_buffer.constData() + m_offset;
    const quint32 length = qFromLittleEndian<quint32>(head);
    if (length > m_limit)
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
