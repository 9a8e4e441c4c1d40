#pragma once

#include "AccessInfo.h"
#include "BufferProtocol.h"
#include "CoreExport.h"
#include "DateTime.h"
#include "PayloadFields.h"
#include "ServiceCommander.h"
#include "Variant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>

// The link between the host and the access service: length-prefixed frames over TCP.
//
// Frame: Cardinal body length (little-endian, at most MaxFrameSize), then the body.
// Body: Byte kind, Int request id (0 for broadcasts), then the kind's fields in the buffer
// protocol's encodings. Every request gets one Reply with its id; broadcasts have none.
class QIODevice;

namespace Link {

// Far above any frame a sound peer sends: the object list and the status come in chunks.
constexpr quint32 MaxFrameSize = 128 * 1024 * 1024;
constexpr quint16 DefaultPort = 1621;

enum class Kind : quint8 {
    // host -> service
    Login = 1,        // TLoginRequest
    Command = 2,      // TCommandRequest
    Query = 3,        // TQueryRequest
    LoadObjects = 4,  // nothing
    StoreObject = 5,  // TStoreObjectRequest
    LoadTable = 6,    // TLoadTableRequest
    ApplyTable = 7,   // TApplyTableRequest
    Logout = 8,       // nothing
    StoreObjects = 9, // TStoreObjectsRequest
    // service -> host
    Reply = 64,           // TReply
    ObjectChanged = 65,   // TObjectChanged
    Status = 66,          // TStatusBatch
    EventsDone = 67,      // nothing: the end of a batch of object and status events
    ServiceStatus = 68,   // TServiceStatus
    ServiceInfo = 69,     // TServiceInfoMessage
    LogEvent = 70,        // TLogEvent
    ObjectListChunk = 71, // TObjectList, with the id of the LoadObjects it answers
};

// An object as it travels: its kind, its base fields, its params blob and its revision.
struct VESKORA_CORE_EXPORT TObjectRecord {
    QString ObjectType;
    QString TypeName;
    quint8 ComponentId = 0;
    qint32 Id = 0;
    QString Name;
    bool Enabled = true;
    QByteArray Params;
    // Last, so that a record can be spelt without them.
    Variant Description = Variant();
    // Raised by the service at every stored change. A change is stored only when it carries the
    // revision the object has there: a copy read before another's change is refused as stale.
    qint32 Revision = 0;
    void Write(TBufferProtocol& b) const;
    // The same bytes with the params blob written by params(b) in the place of Params, for a
    // holder that keeps the blob as the object it decodes to.
    void Write(TBufferProtocol& b, const std::function<void(TBufferProtocol&)>& params) const;
    static TObjectRecord Read(TBufferProtocol& b);
    // Passes over a record, refusing what Read refuses.
    static void Skip(TBufferProtocol& b);

private:
    void WriteHead(TBufferProtocol& b) const;
};

// The reply to a Login.
struct VESKORA_CORE_EXPORT TLoginReply {
    quint8 AccountClass = 0;
    qint64 UserId = 0;
    TAccessInfo Access;
    void Write(TBufferProtocol& b) const;
    static TLoginReply Read(TBufferProtocol& b);
};

// Part of the answer to LoadObjects: Int count, then the records. The service sends the list in
// chunks of about ChunkBytes with the request's id, then the reply (TObjectListEnd), so that
// neither side holds the whole list in one frame.
struct VESKORA_CORE_EXPORT TObjectList {
    static constexpr Kind FrameKind = Kind::ObjectListChunk;
    static constexpr qint64 ChunkBytes = 256 * 1024;
    QList<TObjectRecord> Records;
    void Write(TBufferProtocol& b) const;
    static TObjectList Read(TBufferProtocol& b);
    // Passes over a list, refusing what Read refuses; returns its record count.
    static qint32 Check(TBufferProtocol& b);
    // Writes a chunk of records from next on, until it reaches ChunkBytes or the end of the list
    // (at least one record); returns where the next chunk starts.
    static qsizetype WriteChunk(TBufferProtocol& b, const QList<TObjectRecord>& records, qsizetype next);
    // The same for the records next() hands out until it gives none; returns how many it wrote
    // (none when next() had none left).
    static qint32 WriteChunk(TBufferProtocol& b, const std::function<const TObjectRecord*()>& next);
    // The same for writeNext, which writes the next record and says whether there was one.
    static qint32 WriteChunkFrom(TBufferProtocol& b, const std::function<bool(TBufferProtocol&)>& writeNext);
};

// The reply to LoadObjects, after its chunks: Int the number of records they held.
struct VESKORA_CORE_EXPORT TObjectListEnd {
    qint32 Count = 0;
    void Write(TBufferProtocol& b) const;
    static TObjectListEnd Read(TBufferProtocol& b);
};

// The reply to LoadTable: Int column count, the column names, then the rows as a query result.
struct VESKORA_CORE_EXPORT TTableReply {
    QStringList Columns;
    TQueryResult Rows;
    void Write(TBufferProtocol& b) const;
    static TTableReply Read(TBufferProtocol& b);
};

// ReadStringList, WriteStringList, ReadVariantList and WriteVariantList: core/PayloadFields.h.

// --- the bodies of the frames, one type per kind ------------------------------------------------
// Each Write appends the message's fields after the kind and the request id; each Read takes them
// and raises EReadError when they are not there. Bytes after the fields are left to the caller:
// a newer peer may add fields at the end.

// String user, String password.
struct VESKORA_CORE_EXPORT TLoginRequest {
    static constexpr Kind FrameKind = Kind::Login;
    QString User;
    QString Password;
    static auto Fields(auto& m) { return std::tie(m.User, m.Password); }
    void Write(TBufferProtocol& b) const { WriteFields(b, *this); }
    static TLoginRequest Read(TBufferProtocol& b) { return ReadFields<TLoginRequest>(b); }
};

// The reply of the host component's "BackupSite", which takes no payload: where the copy goes is
// the service's setting, never the host's. String the new backup's folder (its name within the
// service's backup folder), Int64 the bytes of the site's copy.
struct VESKORA_CORE_EXPORT TBackupSiteReply {
    QString Folder;
    qint64 Bytes = 0;
    friend bool operator==(const TBackupSiteReply&, const TBackupSiteReply&) = default;
    static auto Fields(auto& m) { return std::tie(m.Folder, m.Bytes); }
    void Write(TBufferProtocol& b) const { WriteFields(b, *this); }
    static TBackupSiteReply Read(TBufferProtocol& b) { return ReadFields<TBackupSiteReply>(b); }
};

// String name, nested stream payload.
struct VESKORA_CORE_EXPORT TCommandRequest {
    static constexpr Kind FrameKind = Kind::Command;
    QString Name;
    QByteArray Payload;
    static auto Fields(auto& m) { return std::tie(m.Name, m.Payload); }
    void Write(TBufferProtocol& b) const { WriteFields(b, *this); }
    static TCommandRequest Read(TBufferProtocol& b) { return ReadFields<TCommandRequest>(b); }
};

// String name, Int count, count x Variant. The reply's result is a TQueryResult (Int rows, Int
// columns, the values row by row), with no rows for a query that gives none.
struct VESKORA_CORE_EXPORT TQueryRequest {
    static constexpr Kind FrameKind = Kind::Query;
    QString Name;
    QList<Variant> Params;
    static auto Fields(auto& m) { return std::tie(m.Name, m.Params); }
    void Write(TBufferProtocol& b) const { WriteFields(b, *this); }
    static TQueryRequest Read(TBufferProtocol& b) { return ReadFields<TQueryRequest>(b); }
};

// Int action (1 changed, 4 added, 6 deleted), TObjectRecord.
struct VESKORA_CORE_EXPORT TStoreObjectRequest {
    static constexpr Kind FrameKind = Kind::StoreObject;
    qint32 Action = 0;
    TObjectRecord Record;
    static auto Fields(auto& m) { return std::tie(m.Action, m.Record); }
    void Write(TBufferProtocol& b) const { WriteFields(b, *this); }
    static TStoreObjectRequest Read(TBufferProtocol& b) { return ReadFields<TStoreObjectRequest>(b); }
};

// New objects stored together, all or none: Int count, the records. A record's id is its place
// holder, negative and its own in the request; a node's master naming an earlier record's place
// holder gets that record's stored id. The reply is a TObjectList of the records as stored, in
// the request's order, each with its id and revision.
struct VESKORA_CORE_EXPORT TStoreObjectsRequest {
    static constexpr Kind FrameKind = Kind::StoreObjects;
    // A site's whole network of one line and more: far beyond what a search adds at once.
    static constexpr qint32 MaxRecords = 20000;
    QList<TObjectRecord> Records;
    void Write(TBufferProtocol& b) const;
    // More than MaxRecords records raise EReadError.
    static TStoreObjectsRequest Read(TBufferProtocol& b);
};

// String table, Int count, count x Variant parameters.
struct VESKORA_CORE_EXPORT TLoadTableRequest {
    static constexpr Kind FrameKind = Kind::LoadTable;
    QString Table;
    QList<Variant> Params;
    static auto Fields(auto& m) { return std::tie(m.Table, m.Params); }
    void Write(TBufferProtocol& b) const { WriteFields(b, *this); }
    static TLoadTableRequest Read(TBufferProtocol& b) { return ReadFields<TLoadTableRequest>(b); }
};

// String table, nested stream change batch.
struct VESKORA_CORE_EXPORT TApplyTableRequest {
    static constexpr Kind FrameKind = Kind::ApplyTable;
    QString Table;
    QByteArray Changes;
    static auto Fields(auto& m) { return std::tie(m.Table, m.Changes); }
    void Write(TBufferProtocol& b) const { WriteFields(b, *this); }
    static TApplyTableRequest Read(TBufferProtocol& b) { return ReadFields<TApplyTableRequest>(b); }
};

// The result of an applied ApplyTable: Int count, then per added row, in the batch's order, the
// Int64 id it was stored under (the id sent when it had one).
struct VESKORA_CORE_EXPORT TApplyTableReply {
    QList<qint64> NewIds;
    void Write(TBufferProtocol& b) const;
    static TApplyTableReply Read(TBufferProtocol& b);
};

// Boolean ok; ok: nested stream result; else String error class, String message.
struct VESKORA_CORE_EXPORT TReply {
    static constexpr Kind FrameKind = Kind::Reply;
    bool Ok = true;
    QByteArray Result;
    QString ErrorClass;
    QString Message;
    static TReply Success(const QByteArray& result) { return {true, result, {}, {}}; }
    static TReply Refusal(const QString& errorClass, const QString& message) {
        return {false, {}, errorClass, message};
    }
    void Write(TBufferProtocol& b) const;
    static TReply Read(TBufferProtocol& b);
};

// Int action (1 changed, 4 added, 6 deleted), TObjectRecord.
struct VESKORA_CORE_EXPORT TObjectChanged {
    static constexpr Kind FrameKind = Kind::ObjectChanged;
    qint32 Action = 0;
    TObjectRecord Record;
    static auto Fields(auto& m) { return std::tie(m.Action, m.Record); }
    void Write(TBufferProtocol& b) const { WriteFields(b, *this); }
    static TObjectChanged Read(TBufferProtocol& b) { return ReadFields<TObjectChanged>(b); }
};

// One object's status: Int object id, Int sender version, nested stream status record.
struct VESKORA_CORE_EXPORT TStatusRecord {
    qint32 ObjectId = 0;
    qint32 Version = 0;
    QByteArray Status;
};

// Int count, then count x TStatusRecord, in the order the changes came. The service sends the
// records of one flush in frames of at most ChunkRecords, then one EventsDone.
struct VESKORA_CORE_EXPORT TStatusBatch {
    static constexpr Kind FrameKind = Kind::Status;
    static constexpr qint32 ChunkRecords = 8192;
    QList<TStatusRecord> Records;
    void Write(TBufferProtocol& b) const;
    static TStatusBatch Read(TBufferProtocol& b);

    // Writes a batch straight from the objects: Record gives the buffer to write one record's
    // status into; Finish closes the batch. No record list and no buffer per record.
    class VESKORA_CORE_EXPORT TWriter {
    public:
        explicit TWriter(TBufferProtocol& b);
        TBufferProtocol& BeginRecord(qint32 objectId, qint32 version);
        void EndRecord();
        qint32 Count() const { return m_count; }
        void Finish();

    private:
        TBufferProtocol& m_b;
        qint64 m_countAt;
        qint64 m_lengthAt = -1;
        qint32 m_count = 0;
    };

    // Reads a batch in place: each Next gives a record's id and version and a view of the body
    // that ends with the record, so a reader of the status cannot run into the next one.
    class VESKORA_CORE_EXPORT TReader {
    public:
        // Raises EReadError for a count the body cannot hold.
        explicit TReader(TBufferProtocol& b);
        // false after the last record; EReadError for a record that is cut.
        bool Next(qint32& objectId, qint32& version);
        // The current record's status, positioned at its start; valid until the next Next.
        TBufferProtocol& Status() { return m_view; }

    private:
        TBufferProtocol& m_b;
        TBufferProtocol m_view;
        qint32 m_left;
    };
};

// Boolean online, the commands on offer, the tables the account may write.
struct VESKORA_CORE_EXPORT TServiceStatus {
    static constexpr Kind FrameKind = Kind::ServiceStatus;
    bool Online = false;
    QStringList Commands;
    QStringList WritableTables;
    // The queries this account may run; last, so that a status can be spelt without them.
    QStringList Queries;
    static auto Fields(auto& m) { return std::tie(m.Online, m.Commands, m.WritableTables, m.Queries); }
    void Write(TBufferProtocol& b) const { WriteFields(b, *this); }
    static TServiceStatus Read(TBufferProtocol& b) { return ReadFields<TServiceStatus>(b); }
};

// Nested stream: the service information record, whose fields the plug-ins read.
struct VESKORA_CORE_EXPORT TServiceInfoMessage {
    static constexpr Kind FrameKind = Kind::ServiceInfo;
    QByteArray Record;
    static auto Fields(auto& m) { return std::tie(m.Record); }
    void Write(TBufferProtocol& b) const { WriteFields(b, *this); }
    static TServiceInfoMessage Read(TBufferProtocol& b) { return ReadFields<TServiceInfoMessage>(b); }
};

// One activity-log event: Int64 record id, DateTime time, Byte component, Word event code,
// Int object id, String text, Variant card number (Null when no card was presented), then what
// the hosts show of an access event: Int64 user id (0 when no card holder is concerned, -1 for a
// card no user holds), String direction text, String text template with one "%s", String its
// argument, Variant error code (Null but for a network error, then Int), String extra data of a
// network error. The text is the template filled in, so that a host that knows no template
// still shows the event.
struct VESKORA_CORE_EXPORT TLogEvent {
    static constexpr Kind FrameKind = Kind::LogEvent;
    static constexpr qint64 UnknownCardHolder = -1;
    qint64 RecordId = 0;
    TDateTime Time = 0;
    quint8 ComponentId = 0;
    quint16 EventCode = 0;
    qint32 ObjectId = 0;
    QString Text;
    Variant CardNumber;
    qint64 UserId = 0;
    QString Direction;
    QString TextTemplate;
    QString TextArgument;
    Variant ErrorCode;
    QString ExtraData;
    static auto Fields(auto& m) {
        return std::tie(m.RecordId, m.Time, m.ComponentId, m.EventCode, m.ObjectId, m.Text, m.CardNumber,
                        m.UserId, m.Direction, m.TextTemplate, m.TextArgument, m.ErrorCode, m.ExtraData);
    }
    void Write(TBufferProtocol& b) const { WriteFields(b, *this); }
    static TLogEvent Read(TBufferProtocol& b) { return ReadFields<TLogEvent>(b); }
};

// A message's fields, as EncodeFrame takes them.
template <class TMessage> QByteArray Fields(const TMessage& message) {
    TBufferProtocol b;
    message.Write(b);
    return b.Data();
}

// One frame: the kind, the request id and the rest of the body (positioned after them).
struct VESKORA_CORE_EXPORT TFrame {
    Kind FrameKind = Kind::Reply;
    qint32 RequestId = 0;
    TBufferProtocol Body;
};

// A frame with its length prefix, ready to write to the socket.
VESKORA_CORE_EXPORT QByteArray EncodeFrame(Kind kind, qint32 requestId, const QByteArray& fields);
// A message in its frame; replies carry the request's id, broadcasts 0.
template <class TMessage> QByteArray EncodeFrame(const TMessage& message, qint32 requestId = 0) {
    return EncodeFrame(TMessage::FrameKind, requestId, Fields(message));
}

// Builds frames in one buffer that is kept from frame to frame: Begin clears it and writes the
// head, the caller writes the fields into the buffer it returns, Finish sets the length. The
// frame stays valid until the next Begin.
class VESKORA_CORE_EXPORT TFrameWriter {
public:
    TBufferProtocol& Begin(Kind kind, qint32 requestId);
    // Raises EBugCheckError for a body beyond MaxFrameSize.
    const QByteArray& Finish();
    qint64 BodySize() const { return m_frame.Size() - 4; }

private:
    TBufferProtocol m_frame;
};

// Collects bytes as they arrive and hands out whole frames. A length beyond MaxFrameSize or a
// body too short for its kind and id raises EReadError: the connection is to be closed.
class VESKORA_CORE_EXPORT TFrameReader {
public:
    void Append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // Appends up to most bytes of what the device holds straight into the reader's buffer, which
    // keeps its room between bursts (up to KeptRoom): a storm's frames cost no allocation and
    // copy each on the way in. The bytes read.
    qint64 ReadFrom(QIODevice& device, qint64 most);
    std::optional<TFrame> Next();
    qint64 Buffered() const { return m_buffer.size() - m_offset; }
    // A smaller limit than MaxFrameSize, e.g. for a peer that has not shown who it is.
    void SetLimit(quint32 limit) { m_limit = std::min(limit, MaxFrameSize); }
    quint32 Limit() const { return m_limit; }
    // The request id of the frame at the front once its head has come, so that a refusal of a
    // frame that does not read can still name it.
    std::optional<qint32> FrontRequestId() const;

private:
    static constexpr qsizetype KeptRoom = 4 * 1024 * 1024;
    QByteArray m_buffer;
    qint64 m_offset = 0; // start of the first frame not yet taken
    quint32 m_limit = MaxFrameSize;
};

} // namespace Link
