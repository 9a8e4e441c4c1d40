#pragma once

#include "AccessInfo.h"
#include "BufferProtocol.h"
#include "CoreExport.h"
#include "ServiceCommander.h"
#include "Variant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The link between the host and the access service: length-prefixed frames over TCP.
//
// Frame: Cardinal body length (little-endian, at most MaxFrameSize), then the body.
// Body: Byte kind, Int request id (0 for broadcasts), then the kind's fields in the buffer
// protocol's encodings. Every request gets one Reply with its id; broadcasts have none.
namespace Link {

// Large enough for the object list of a site of some 150,000 objects in one reply.
constexpr quint32 MaxFrameSize = 128 * 1024 * 1024;
constexpr quint16 DefaultPort = 1621;

enum class Kind : quint8 {
    // host -> service
    Login = 1,       // String user, String password
    Command = 2,     // String name, nested stream payload
    Query = 3,       // String name, Int count, count x Variant
    LoadObjects = 4, // nothing
    StoreObject = 5, // Int action (1 changed, 4 added, 6 deleted), TObjectRecord
    LoadTable = 6,   // String table, Int count, count x Variant parameters
    ApplyTable = 7,  // String table, nested stream change batch
    Logout = 8,      // nothing
    // service -> host
    Reply = 64,         // Boolean ok; ok: nested stream result; else String error class, String message
    ObjectChanged = 65, // Int action (1 changed, 4 added, 6 deleted), TObjectRecord
    Status = 66,        // Int object id, Int sender version, nested stream status record
    EventsDone = 67,    // nothing: the end of a batch of object and status events
    ServiceStatus = 68, // Boolean online, Int n, n x String commands, Int m, m x String writable tables
    ServiceInfo = 69,   // nested stream: the service information record
    LogEvent = 70,      // Int64 record id, DateTime time, Byte component, Word event code, Int object id,
                        // String text, Variant card number
};

// An object as it travels: its kind, its base fields and its params blob.
struct VESKORA_CORE_EXPORT TObjectRecord {
    QString ObjectType;
    QString TypeName;
    quint8 ComponentId = 0;
    qint32 Id = 0;
    QString Name;
    bool Enabled = true;
    Variant Description;
    QByteArray Params;
    void Write(TBufferProtocol& b) const;
    static TObjectRecord Read(TBufferProtocol& b);
};

// The reply to a Login.
struct VESKORA_CORE_EXPORT TLoginReply {
    quint8 AccountClass = 0;
    qint64 UserId = 0;
    TAccessInfo Access;
    void Write(TBufferProtocol& b) const;
    static TLoginReply Read(TBufferProtocol& b);
};

// The reply to LoadObjects: Int count, then the records.
VESKORA_CORE_EXPORT void WriteObjectList(TBufferProtocol& b, const QList<TObjectRecord>& records);
VESKORA_CORE_EXPORT QList<TObjectRecord> ReadObjectList(TBufferProtocol& b);

// The reply to LoadTable: Int column count, the column names, then the rows as a query result.
VESKORA_CORE_EXPORT void WriteTable(TBufferProtocol& b, const QStringList& columns, const TQueryResult& rows);
VESKORA_CORE_EXPORT TQueryResult ReadTable(TBufferProtocol& b, QStringList& columns);

VESKORA_CORE_EXPORT QStringList ReadStringList(TBufferProtocol& b);
VESKORA_CORE_EXPORT void WriteStringList(TBufferProtocol& b, const QStringList& list);

// One frame: the kind, the request id and the rest of the body (positioned after them).
struct VESKORA_CORE_EXPORT TFrame {
    Kind FrameKind = Kind::Reply;
    qint32 RequestId = 0;
    TBufferProtocol Body;
};

// A frame with its length prefix, ready to write to the socket.
VESKORA_CORE_EXPORT QByteArray EncodeFrame(Kind kind, qint32 requestId, const QByteArray& fields);

// Collects bytes as they arrive and hands out whole frames. A length beyond MaxFrameSize or a
// body too short for its kind and id raises EReadError: the connection is to be closed.
class VESKORA_CORE_EXPORT TFrameReader {
public:
    void Append(const QByteArray& bytes) { m_buffer.append(bytes); }
    std::optional<TFrame> Next();
    qint64 Buffered() const { return m_buffer.size() - m_offset; }

private:
    QByteArray m_buffer;
    qint64 m_offset = 0; // start of the first frame not yet taken
};

} // namespace Link
