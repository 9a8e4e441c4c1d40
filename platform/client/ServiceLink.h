#pragma once

#include "core/ClientMemTable.h"
#include "core/LinkProtocol.h"
#include "core/ServiceCommander.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QEventLoop;
class QSslSocket;

// Whom the link talks to: the service as HOST:PORT and the fingerprint of its certificate
// (LinkTls::Fingerprint) are handed here once the handshake is done and before anything is sent;
// false refuses the service, with the reason for the operator in refusal.
using TPeerCheck = std::function<bool(const QString& server, const QString& fingerprint, QString& refusal)>;
// The service whose certificate has this fingerprint, and no other.
TPeerCheck PinnedPeer(const QString& fingerprint);

// One chunk of the object list as the service sent it: its bytes, checked as they came, and read
// into records only when its objects are made. The records of a whole site take a good part more
// than its bytes, and the host held them all at once before the first object was made.
class TObjectChunk {
public:
    TObjectChunk(TBufferProtocol body, qint32 count) : m_body(std::move(body)), m_count(count) {}
    qint32 Count() const { return m_count; }
    QList<Link::TObjectRecord> Records() const;

private:
    // Placed where the list begins.
    TBufferProtocol m_body;
    qint32 m_count;
};

// The object list chunk by chunk: a site's list is never copied into one array, and a chunk can be
// let go as soon as its objects are made.
using TObjectChunks = std::vector<TObjectChunk>;

// What the link holds for a service at most; a service that sends more loses the link, with the
// cap it went beyond as the reason. Each is far above a site twice the scale site (144,000
// objects, an object list of 80 MB on the wire, a status storm of its every object a few MB).
struct TLinkCaps {
    // One load's object list, as its chunks come before the reply.
    qint64 MaxLoadObjects = 1000000;
    qint64 MaxLoadBytes = qint64(512) * 1024 * 1024;
    // The broadcasts held while a call waits, by their bytes, each frame counted with what a
    // frame of its own costs besides.
    qint64 MaxQueuedBytes = qint64(256) * 1024 * 1024;
    // A log event's frame: its text and card number. The log keeps thousands of them.
    qint64 MaxLogEventBytes = 16 * 1024;
};

// The host's end of the link to the access service.
//
// Requests are synchronous: the caller waits in a nested event loop (user input held back) until
// its reply comes, the time-out passes or the link is lost. Broadcasts that arrive meanwhile are
// queued and handed to OnBroadcast only once no call is waiting any more, so a plug-in never sees
// an object change or a status record in the middle of its own command. The loss of the link is
// reported the same way, after the broadcasts that came before it.
class TServiceLink : public QObject, public IServiceTransport, public ITableTransport {
    Q_OBJECT
public:
    explicit TServiceLink(QObject* parent = nullptr);
    ~TServiceLink() override;

    // Connects to the service on loopback or the given host and takes up TLS; false (and the
    // reason in LastError) when it could not within the time or the peer check refused the
    // service's certificate. Nothing is sent before the check.
    bool ConnectTo(const QString& host, quint16 port, int timeoutMs = 3000);
    // Without one every service is refused.
    void SetPeerCheck(TPeerCheck check) { m_peerCheck = std::move(check); }
    // The fingerprint of the certificate the last connection met, checked or not.
    const QString& PeerFingerprint() const { return m_peerFingerprint; }
    // The link in plain text, for the measurements beside the encrypted one only: the workstation
    // has no option for it.
    void SetPlainForMeasurement(bool plain) { m_plain = plain; }
    // Drops the connection; no loss is reported for it.
    void Close();
    bool Connected() const;
    const QString& LastError() const { return m_lastError; }
    void SetCallTimeout(int ms) { m_callTimeoutMs = ms; }
    void SetCaps(const TLinkCaps& caps) { m_caps = caps; }
    const TLinkCaps& Caps() const { return m_caps; }
    // The bytes the queued broadcasts are counted at (TLinkCaps::MaxQueuedBytes).
    qint64 QueuedBytes() const { return m_queuedBytes; }

    // One request; the reply's result is returned rewound. A refusal raises EVeskoraReplyError
    // with the service's message, a lost link or a time-out EVeskoraReplyError too (and the link
    // is closed, since its state is unknown).
    TBufferProtocol Call(Link::Kind kind, const QByteArray& fields) { return Call(kind, fields, nullptr); }
    template <class TRequest> TBufferProtocol Call(const TRequest& request) {
        return Call(TRequest::FrameKind, Link::Fields(request));
    }

    Link::TLoginReply Login(const QString& user, const QString& password);
    QList<Link::TObjectRecord> LoadObjects();
    TObjectChunks LoadObjectChunks();
    // An added object's reply is the record as the service stored it, with its id.
    std::optional<Link::TObjectRecord> StoreObject(int action, const Link::TObjectRecord& record);
    // The records as stored, in order (Link::TStoreObjectsRequest).
    QList<Link::TObjectRecord> StoreObjects(const QList<Link::TObjectRecord>& records);

    // --- IServiceTransport ---
    QByteArray ExecuteCommand(const QString& name, const QByteArray& payload) override;
    QByteArray Query(const QString& name, const QList<Variant>& params) override;
    // --- ITableTransport ---
    TQueryResult LoadTable(const QString& table, const QList<Variant>& params, QStringList& columns) override;
    void ApplyTable(const QString& table, const QByteArray& changes) override;
    // Applies a change batch and gives the ids of its added rows, in the batch's order.
    QList<qint64> ApplyTableIds(const QString& table, const QByteArray& changes);

    std::function<void(Link::TFrame& frame)> OnBroadcast;
    // The connection went away (closed by the service, broken, malformed data or a time-out).
    std::function<void(const QString& reason)> OnLost;

    int CallDepth() const { return m_callDepth; }
    qsizetype QueuedBroadcasts() const { return qsizetype(m_queue.size()); }

private:
    // objects, when given, takes the object-list chunks that came before the reply.
    TBufferProtocol Call(Link::Kind kind, const QByteArray& fields, TObjectChunks* objects);
    void ReadFrames();
    bool WaitForEncrypted(int timeoutMs, bool& timedOut);
    void LinkBroken(const QString& reason);
    void ScheduleDelivery();
    void Deliver();

    QSslSocket* m_socket;
    TPeerCheck m_peerCheck;
    QString m_peerFingerprint;
    bool m_plain = false;
    Link::TFrameReader m_reader;
    qint32 m_nextId = 1;
    int m_callTimeoutMs = 15000;
    int m_callDepth = 0;
    bool m_delivering = false;
    bool m_deliveryScheduled = false;
    QHash<qint32, QEventLoop*> m_waiting;
    QHash<qint32, Link::TFrame> m_replies;
    // Object-list chunks by the id of the call they belong to, decoded as they come, and what
    // they came to so far.
    struct TLoadSoFar {
        qint64 Objects = 0;
        qint64 Bytes = 0;
    };
    QHash<qint32, TObjectChunks> m_objectChunks;
    QHash<qint32, TLoadSoFar> m_loadSoFar;
    std::deque<Link::TFrame> m_queue;
    qint64 m_queuedBytes = 0;
    TLinkCaps m_caps;
    std::optional<QString> m_lostReason;
    bool m_lossReported = true;
    QString m_lastError;
};
