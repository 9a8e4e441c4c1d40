#include "ServiceLink.h"

#include "HostTexts.h"
#include "core/Exceptions.h"
#include "core/LinkTls.h"
#include "core/SysObject.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QSslSocket>
#include <QTimer>
#include <limits>

Q_LOGGING_CATEGORY(lcServiceLink, "veskora.link")

namespace {

QString NotConnected() {
    return HostTexts::NotConnected();
}

// What a queued frame costs besides its body: the frame, the deque's slot and the body's block.
constexpr qint64 FrameOverhead = 64;

qint64 QueuedCost(const Link::TFrame& frame) {
    return frame.Body.Size() + FrameOverhead;
}

} // namespace

TPeerCheck PinnedPeer(const QString& fingerprint) {
    return [expected = LinkTls::NormalFingerprint(fingerprint)](const QString& server,
                                                                const QString& presented, QString& refusal) {
        if (!expected.isEmpty() && presented == expected) return true;
        refusal = expected.isEmpty() ? HostTexts::NoFingerprintToCheck(server)
                                     : HostTexts::UnexpectedCertificate(server, expected, presented);
        return false;
    };
}

TServiceLink::TServiceLink(QObject* parent) : QObject(parent), m_socket(new QSslSocket(this)) {
    connect(m_socket, &QTcpSocket::readyRead, this, &TServiceLink::ReadFrames);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { LinkBroken(HostTexts::ServiceClosed()); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() != QAbstractSocket::ConnectingState)
            LinkBroken(HostTexts::SocketError(m_socket->error()));
    });
}

TServiceLink::~TServiceLink() {
    OnBroadcast = nullptr;
    OnLost = nullptr;
    m_socket->disconnect(this);
    m_socket->abort();
}

bool TServiceLink::ConnectTo(const QString& host, quint16 port, int timeoutMs) {
    m_socket->abort();
    m_reader = Link::TFrameReader();
    m_queue.clear();
    m_queuedBytes = 0;
    m_replies.clear();
    m_objectChunks.clear();
    m_loadSoFar.clear();
    m_lostReason.reset();
    // A failed attempt is no loss: only a link that was up is reported as lost.
    m_lossReported = true;
    m_peerFingerprint.clear();
    const QString server = QStringLiteral("%1:%2").arg(host).arg(port);
    const auto fail = [&](const QString& reason) {
        m_lastError = reason;
        m_lostReason = m_lastError;
        m_socket->abort();
        return false;
    };
    if (m_plain) {
        m_socket->connectToHost(host, port);
        if (!m_socket->waitForConnected(timeoutMs)) return fail(HostTexts::SocketError(m_socket->error()));
    } else {
        m_socket->setSslConfiguration(LinkTls::ClientConfiguration());
        m_socket->connectToHostEncrypted(host, port);
        // In the event loop rather than blocked on the socket: a service in this process (a test's
        // or a measurement's) takes its part of the handshake meanwhile.
        bool timedOut = false;
        if (!WaitForEncrypted(timeoutMs, timedOut)) {
            const QAbstractSocket::SocketError error =
                timedOut ? QAbstractSocket::SocketTimeoutError : m_socket->error();
            if (error != QAbstractSocket::SslHandshakeFailedError &&
                error != QAbstractSocket::SslInternalError && error != QAbstractSocket::RemoteHostClosedError)
                return fail(HostTexts::SocketError(error));
            // A plain-text service reads the greeting as a frame too long and answers with a
            // plain refusal, which the handshake takes for a record of no TLS version.
            const QString detail = m_socket->errorString();
            if (detail.contains(QLatin1String("wrong version number")) ||
                detail.contains(QLatin1String("packet length too long")) ||
                detail.contains(QLatin1String("record layer failure")))
                return fail(HostTexts::PlainTextService(server));
            return fail(HostTexts::HandshakeFailed(server, detail));
        }
        m_peerFingerprint = LinkTls::Fingerprint(m_socket->peerCertificate());
        QString refusal;
        if (m_socket->peerCertificate().isNull() || !m_peerCheck ||
            !m_peerCheck(server, m_peerFingerprint, refusal))
            return fail(refusal.isEmpty() ? HostTexts::NoFingerprintToCheck(server) : refusal);
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_lostReason.reset();
    m_lossReported = false;
    m_lastError.clear();
    return true;
}

bool TServiceLink::WaitForEncrypted(int timeoutMs, bool& timedOut) {
    timedOut = false;
    if (m_socket->isEncrypted()) return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(m_socket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    // The socket keeps the error of a connection before; only one of this attempt ends the wait.
    bool failed = false;
    connect(m_socket, &QSslSocket::errorOccurred, &loop, [&] {
        failed = true;
        loop.quit();
    });
    connect(m_socket, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    while (!m_socket->isEncrypted() && timer.isActive() &&
           m_socket->state() != QAbstractSocket::UnconnectedState && !failed)
        if (loop.exec(QEventLoop::ExcludeUserInputEvents) < 0) break;
    timedOut = !m_socket->isEncrypted() && !timer.isActive();
    return m_socket->isEncrypted();
}

void TServiceLink::Close() {
    m_lossReported = true;
    if (!m_lostReason) m_lostReason = NotConnected();
    m_socket->abort();
    m_queue.clear();
    m_queuedBytes = 0;
    for (QEventLoop* loop : std::as_const(m_waiting))
        loop->quit();
}

bool TServiceLink::Connected() const {
    return !m_lostReason && m_socket->state() == QAbstractSocket::ConnectedState;
}

TBufferProtocol TServiceLink::Call(Link::Kind kind, const QByteArray& fields, TObjectChunks* objects) {
    if (!Connected()) throw EVeskoraReplyError(NotConnected());
    const qint32 id = m_nextId;
    m_nextId = m_nextId == std::numeric_limits<qint32>::max() ? 1 : m_nextId + 1;
    m_socket->write(Link::EncodeFrame(kind, id, fields));
    // Out at once: otherwise the request waits for the loop below to reach the socket, behind
    // what is queued before it (such as a repaint of a tree), while the service sits idle.
    m_socket->flush();

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    m_waiting.insert(id, &loop);
    ++m_callDepth;
    timer.start(m_callTimeoutMs);
    // Replies come one by one: an inner call's loop may end ours before our reply is here.
    while (!m_replies.contains(id) && !m_lostReason && !timedOut)
        // Once the application is quitting, every loop returns at once without reading the socket
        // or running the timer: the reply can no longer come, and waiting for it would spin.
        if (loop.exec(QEventLoop::ExcludeUserInputEvents) < 0) break;
    --m_callDepth;
    m_waiting.remove(id);
    TObjectChunks chunks = m_objectChunks.take(id);
    m_loadSoFar.remove(id);
    if (objects) *objects = std::move(chunks);
    // What came during the call goes out once the caller is done with its reply.
    ScheduleDelivery();

    auto it = m_replies.find(id);
    if (it == m_replies.end()) {
        if (timedOut) LinkBroken(HostTexts::NoAnswer(m_callTimeoutMs));
        throw EVeskoraReplyError(m_lostReason.value_or(NotConnected()));
    }
    Link::TFrame frame = std::move(it.value());
    m_replies.erase(it);
    const Link::TReply reply = Link::TReply::Read(frame.Body);
    // Every refusal is a reply error here, whatever the class of the service's error.
    if (!reply.Ok) throw EVeskoraReplyError(reply.Message);
    return TBufferProtocol(reply.Result);
}

void TServiceLink::ReadFrames() {
    // In slices, each slice's frames taken before the next is read: the reader's buffer keeps its
    // room from slice to slice instead of growing to all that the socket holds (megabytes while
    // the object list comes), and the bytes are still in the cache when they are decoded.
    constexpr qint64 Slice = 1024 * 1024;
    try {
        for (;;) {
            const qint64 got = m_reader.ReadFrom(*m_socket, Slice);
            while (std::optional<Link::TFrame> frame = m_reader.Next()) {
                if (frame->FrameKind == Link::Kind::Reply) {
                    // A reply nobody waits for any more belongs to a call that timed out.
                    if (QEventLoop* loop = m_waiting.value(frame->RequestId)) {
                        const qint32 id = frame->RequestId;
                        m_replies.insert(id, std::move(*frame));
                        loop->quit();
                    }
                } else if (frame->FrameKind == Link::TObjectList::FrameKind) {
                    // Read at once, so that a malformed chunk ends the link like any malformed frame.
                    const qint64 bytes = frame->Body.Size();
                    const qint64 start = frame->Body.Position();
                    const qint32 count = Link::TObjectList::Check(frame->Body);
                    if (m_waiting.contains(frame->RequestId)) {
                        TLoadSoFar& load = m_loadSoFar[frame->RequestId];
                        load.Objects += count;
                        load.Bytes += bytes;
                        if (load.Objects > m_caps.MaxLoadObjects || load.Bytes > m_caps.MaxLoadBytes) {
                            const TLoadSoFar over = load;
                            m_objectChunks.remove(frame->RequestId);
                            LinkBroken(HostTexts::LoadBeyondCap(over.Objects, over.Bytes,
                                                                m_caps.MaxLoadObjects, m_caps.MaxLoadBytes));
                            return;
                        }
                        frame->Body.SetPosition(start);
                        m_objectChunks[frame->RequestId].emplace_back(std::move(frame->Body), count);
                    }
                } else {
                    if (frame->FrameKind == Link::Kind::LogEvent &&
                        frame->Body.Size() > m_caps.MaxLogEventBytes) {
                        LinkBroken(HostTexts::LogEventBeyondCap(frame->Body.Size(), m_caps.MaxLogEventBytes));
                        return;
                    }
                    m_queuedBytes += QueuedCost(*frame);
                    if (m_queuedBytes > m_caps.MaxQueuedBytes) {
                        // The link goes, and with it what it would have delivered: the host loads
                        // anew from a service that behaves.
                        const qint64 queued = m_queuedBytes;
                        m_queue.clear();
                        m_queuedBytes = 0;
                        LinkBroken(HostTexts::BroadcastsBeyondCap(queued, m_caps.MaxQueuedBytes));
                        return;
                    }
                    m_queue.push_back(std::move(*frame));
                    ScheduleDelivery();
                }
            }
            if (got <= 0 || m_socket->bytesAvailable() <= 0) break;
        }
    } catch (const Exception& e) {
        LinkBroken(HostTexts::MalformedData(e.Message()));
    }
}

void TServiceLink::LinkBroken(const QString& reason) {
    if (m_lostReason) return;
    m_lostReason = reason;
    m_lastError = reason;
    m_socket->abort();
    for (QEventLoop* loop : std::as_const(m_waiting))
        loop->quit();
    ScheduleDelivery();
}

void TServiceLink::ScheduleDelivery() {
    if (m_deliveryScheduled) return;
    m_deliveryScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_deliveryScheduled = false;
        Deliver();
    });
}

void TServiceLink::Deliver() {
    if (m_callDepth > 0 || m_delivering) return;
    m_delivering = true;
    while (!m_queue.empty() && m_callDepth == 0) {
        Link::TFrame frame = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= QueuedCost(frame);
        try {
            if (OnBroadcast) OnBroadcast(frame);
        } catch (const std::exception& e) {
            qCWarning(lcServiceLink, "broadcast of kind %d dropped: %s", int(frame.FrameKind), e.what());
        }
    }
    m_delivering = false;
    if (m_queue.empty() && m_lostReason && !m_lossReported) {
        m_lossReported = true;
        if (OnLost) OnLost(*m_lostReason);
    }
}

QList<Link::TObjectRecord> TObjectChunk::Records() const {
    TBufferProtocol body = m_body;
    return Link::TObjectList::Read(body).Records;
}

// --- requests ----------------------------------------------------------------------------------

Link::TLoginReply TServiceLink::Login(const QString& user, const QString& password) {
    TBufferProtocol result = Call(Link::TLoginRequest{user, password});
    return Link::TLoginReply::Read(result);
}

TObjectChunks TServiceLink::LoadObjectChunks() {
    TObjectChunks chunks;
    TBufferProtocol result = Call(Link::Kind::LoadObjects, QByteArray(), &chunks);
    const Link::TObjectListEnd end = Link::TObjectListEnd::Read(result);
    qint64 received = 0;
    for (const TObjectChunk& chunk : chunks)
        received += chunk.Count();
    if (end.Count != received)
        throw EVeskoraReplyError(HostTexts::MalformedData(
            QStringLiteral("%1 objects announced, %2 received").arg(end.Count).arg(received)));
    return chunks;
}

QList<Link::TObjectRecord> TServiceLink::LoadObjects() {
    TObjectChunks chunks = LoadObjectChunks();
    QList<Link::TObjectRecord> records;
    qsizetype count = 0;
    for (const TObjectChunk& chunk : chunks)
        count += chunk.Count();
    records.reserve(count);
    for (TObjectChunk& chunk : chunks) {
        for (Link::TObjectRecord& record : chunk.Records())
            records.append(std::move(record));
        chunk = TObjectChunk(TBufferProtocol(), 0);
    }
    return records;
}

std::optional<Link::TObjectRecord> TServiceLink::StoreObject(int action, const Link::TObjectRecord& record) {
    TBufferProtocol reply = Call(Link::TStoreObjectRequest{action, record});
    if (action != SysObjectAction::Added || reply.Size() == 0) return std::nullopt;
    return Link::TObjectRecord::Read(reply);
}

QList<Link::TObjectRecord> TServiceLink::StoreObjects(const QList<Link::TObjectRecord>& records) {
    TBufferProtocol reply = Call(Link::TStoreObjectsRequest{records});
    QList<Link::TObjectRecord> stored = Link::TObjectList::Read(reply).Records;
    if (stored.size() != records.size())
        throw EReadError(QStringLiteral("%1 objects stored of %2").arg(stored.size()).arg(records.size()));
    return stored;
}

QByteArray TServiceLink::ExecuteCommand(const QString& name, const QByteArray& payload) {
    return Call(Link::TCommandRequest{name, payload}).Data();
}

QByteArray TServiceLink::Query(const QString& name, const QList<Variant>& params) {
    return Call(Link::TQueryRequest{name, params}).Data();
}

TQueryResult TServiceLink::LoadTable(const QString& table, const QList<Variant>& params,
                                     QStringList& columns) {
    TBufferProtocol result = Call(Link::TLoadTableRequest{table, params});
    Link::TTableReply reply = Link::TTableReply::Read(result);
    columns = std::move(reply.Columns);
    return std::move(reply.Rows);
}

void TServiceLink::ApplyTable(const QString& table, const QByteArray& changes) {
    ApplyTableIds(table, changes);
}

QList<qint64> TServiceLink::ApplyTableIds(const QString& table, const QByteArray& changes) {
    TBufferProtocol result = Call(Link::TApplyTableRequest{table, changes});
    return Link::TApplyTableReply::Read(result).NewIds;
}
