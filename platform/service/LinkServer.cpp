/*
 * Serves the hosts of a site: it accepts their connections, keeps the site's objects in memory
 * beside the store, and tells the logged-in hosts about changes, status and log events. An edit is
 * checked against the objects in memory, written to the store, applied in memory and broadcast.
 * Status changes are gathered by id and sent in batches from the event loop, or in parts during a
 * command. Log events go out one by one, or together at the end of a batch. Limits on connections
 * and on waiting bytes hold back a flood of hosts and drop slow readers.
 */
#include "LinkServer.h"

#include "SimulatedBus.h"

#include "AccessEvents.h"

#include <algorithm>
#include <utility>

#include "ClientSession.h"
#include "ServiceLog.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"

#include <QScopeGuard>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

TLinkServer::TLinkServer(TSiteStore& store, double speed, QObject* parent)
    : QObject(parent), m_store(store), m_accounts(store), m_controllers(m_objects, speed),
      m_commands(store, m_objects, m_controllers), m_tables(store, m_objects), m_queries(store, &m_objects),
      m_maps(store), m_server(new QTcpServer(this)) {
    try {
        LoadObjects();
    } catch (...) {
        // What a damaged file does to the reading is told as its damage.
        store.AwaitCheck();
        throw;
    }
    store.AwaitCheck();
    for (const QString& fault : m_maps.Unreadable())
        qCWarning(lcSite).noquote() << fault;
    m_info.ServerVersion = DateTimeUtil::EncodeDate(2025, 3, 3);
    m_info.DatabaseVersion = store.Created();
    if (const std::optional<quint32> code = store.DefaultMasterCode()) m_info.MasterCode = *code;
    m_commands.SetCardFormat(m_info.CardFormat);
    m_queries.SetCardFormat(m_info.CardFormat);
    // No session is left to end the runs of consecutive cards that were under review.
    if (const qint32 stale = m_commands.Cards().DropStaleBatches(); stale > 0)
        qCInfo(lcSite).noquote() << stale << "users of unfinished runs of consecutive cards deleted";
    // The first status of every object goes to each host at its login: what the controllers tell
    // while they come up is for no one, and is not queued.
    m_controllers.InitAll();
    if (store.IsDemo())
        m_controllers.SetUnconfiguredDevices(
            [](const QString& channelName) { return DemoUnconfiguredDevices(channelName); });
    ScheduleChanged();
    m_controllers.SetStatusSink([this](qint32 id) { QueueStatus(id); });
    m_commands.SetStatusStream([this] { StreamStatus(); });
    // A command's edit takes the same way as a host's: revision check, store, memory, broadcast.
    // The record must carry the current revision, or it is refused as stale.
    m_commands.SetStoreChanged(
        [this](const Link::TObjectRecord& record) { StoreObject(SysObjectAction::Changed, record); });
    m_commands.SetMasterCodeChanged([this](quint32 code) {
        m_store.SetDefaultMasterCode(code);
        m_info.MasterCode = code;
        BroadcastInfo();
    });
    m_commands.SetCardPresented([this](TTypedNode& door, const QString& card, quint8 direction) {
        return PresentCard(door, card, direction);
    });
    SetLimits(m_limits);
}

void TLinkServer::LoadObjects() {
    // In parts of the id range, read side by side, each part's rows moved into the objects: a
    // part holds few enough rows that the first parts are added while the last are read, and
    // the site's whole list is never held beside its decoded objects.
    if (const auto ids = m_store.ObjectIds()) {
        constexpr qint64 PartObjects = 3000;
        const qint64 span = qint64(ids->second) - ids->first + 1;
        // For 10000 ids this gives 3 parts with a step of 3334, rounded up so that the parts
        // together reach the last id; the third part is cut off there. Below 6000 ids there is one
        // part. From 192000 on the number stays at 64 and the parts grow instead.
        const int parts = int(std::clamp<qint64>(span / PartObjects, 1, 64));
        const qint64 step = (span + parts - 1) / parts;
        m_objects.Load(parts, [this, ids, step](int part, const TSiteObjects::TRecordSink& each,
                                                const TSiteObjects::TNoteSink& note) {
            const qint64 from = ids->first + part * step;
            m_store.ReadObjectRange(from, std::min<qint64>(from + step - 1, ids->second), each, note);
        });
    } else {
        m_objects.Clear();
    }
}

void TLinkServer::ScheduleChanged() {
    m_controllers.SetSchedule(m_tables.SchedulePeriods());
}

// Cuts the wished limits down to the descriptors this process may open. With room for 400, at most
// 400 connections are allowed and at most 100 of them before their login; with hardly any room
// left it is still 2 and 1. MaxUnauthenticated has to be at least 1, since std::clamp needs its
// bounds in order.
TLinkLimits TLinkLimits::WithinDescriptors() const {
    TLinkLimits within = *this;
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur == RLIM_INFINITY) return within;
    const qint64 room = std::max<qint64>(qint64(descriptors.rlim_cur) - ReservedDescriptors, 2);
    within.MaxConnections = int(std::min<qint64>(MaxConnections, room));
    within.MaxUnauthenticated = int(std::clamp<qint64>(room / 4, 1, MaxUnauthenticated));
    return within;
}

void TLinkServer::SetLimits(const TLinkLimits& limits) {
    m_limits = limits.WithinDescriptors();
    m_logins = std::make_unique<TLoginGate>(m_accounts, m_limits.Throttle, m_limits.LoginWorkers);
}

TLinkServer::~TLinkServer() = default;

void TLinkServer::SetBackupFolder(const QString& folder) {
    m_backup.emplace(m_store, folder);
}

// Returns the encoded reply. An EVeskoraReplyError is worded for the host already and passes
// unchanged, while another exception is written to the service log and wrapped in a text for the
// operator.
QByteArray TLinkServer::Backup(const QString& account) {
    if (!m_backup) throw EVeskoraReplyError(QStringLiteral("Teenusele pole varukoopiate kausta antud"));
    Link::TBackupSiteReply reply;
    try {
        reply = m_backup->Make();
    } catch (const EVeskoraReplyError&) {
        throw;
    } catch (const Exception& e) {
        qCWarning(lcSite).noquote() << QStringLiteral("backup refused: %1").arg(e.Message());
        throw EVeskoraReplyError(QStringLiteral("Varukoopiat ei tehtud: %1").arg(e.Message()));
    }
    qCInfo(lcSite).noquote() << QStringLiteral("backup %1 of %2 bytes in %3 for %4")
                                    .arg(reply.Folder)
                                    .arg(reply.Bytes)
                                    .arg(m_backup->Folder(), account);
    Log(0, QStringLiteral("Sait varundati: %1 (%2)").arg(reply.Folder, account));
    TBufferProtocol out;
    reply.Write(out);
    return out.Data();
}

void TLinkServer::SetTls(const QSslConfiguration& configuration) {
    m_tls = configuration;
}

// Without a certificate it refuses to start unless plain links were allowed. A Qt without a TLS
// backend is found out here and not at the first connection. On false, error holds the reason.
bool TLinkServer::Listen(const QHostAddress& address, quint16 port, QString& error) {
    if (!m_tls && !m_plainAllowed) {
        error = QStringLiteral("no certificate for the link's encryption");
        return false;
    }
    if (m_tls && !QSslSocket::supportsSsl()) {
        error = QStringLiteral("no TLS backend: %1").arg(QSslSocket::activeBackend());
        return false;
    }
    if (!m_server->listen(address, port)) {
        error = m_server->errorString();
        return false;
    }
    // The server only listens; its own accepting stays paused.
    m_server->pauseAccepting();
    // Wakes Accept when a connection waits on the listening socket. With a notifier of its own the
    // server can stop accepting for a while, as AcceptFailed does.
    m_accepting = new QSocketNotifier(m_server->socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, &TLinkServer::Accept);
    qCInfo(lcLink).noquote() << QStringLiteral("at most %1 connections, %2 of them before their login")
                                    .arg(m_limits.MaxConnections)
                                    .arg(m_limits.MaxUnauthenticated);
    return true;
}

quint16 TLinkServer::Port() const {
    return m_server->serverPort();
}

// Empties the kernel's queue in one go, taking connections until accept4 reports that none is
// waiting. This relies on a non-blocking listening socket, or the last call would hold up the
// event loop.
void TLinkServer::Accept() {
    for (;;) {
        const int descriptor =
            ::accept4(int(m_server->socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            Take(descriptor);
            continue;
        }
        // A signal, or a client that hung up while it was queued, says nothing about the next
        // connection, so the loop goes on.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) AcceptFailed();
        return;
    }
}

// Owns the descriptor from here on: once setSocketDescriptor succeeds the socket closes it, and if
// it fails it has to be closed by hand. The connection becomes a session, or is refused when the
// limit is reached.
void TLinkServer::Take(qintptr descriptor) {
    QTcpSocket* socket = m_tls ? new QSslSocket : new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        qCWarning(lcLink).noquote() << QStringLiteral("connection not taken: %1").arg(socket->errorString());
        delete socket;
        ::close(int(descriptor));
        return;
    }
    m_sessions.removeAll(nullptr);
    // A new link beyond the cap of those that have not logged in takes the oldest one's place.
    qsizetype waiting = 0;
    // New sessions are appended at the end, so the first one not logged in is the oldest.
    // ++waiting == 1 holds for that one alone, while the count goes on over the rest.
    TClientSession* oldest = nullptr;
    for (const QPointer<TClientSession>& session : std::as_const(m_sessions))
        if (session && !session->LoggedIn() && ++waiting == 1) oldest = session;
    if (oldest && waiting >= m_limits.MaxUnauthenticated)
        oldest->Drop(
            QStringLiteral("the oldest of %1 connections not logged in, for a new one").arg(waiting));
    if (m_sessions.size() >= m_limits.MaxConnections) {
        // Taken and closed at once, so that the queue empties and the descriptors stay free.
        ++m_refused;
        // About one line a second at most: the first refusal is logged at once, and those of the
        // next second are counted and told by the first refusal after it.
        if (!m_refusedLogged.isValid() || m_refusedLogged.elapsed() > 1000) {
            qCWarning(lcLink).noquote() << QStringLiteral("%1 connection(s) refused: %2 are open already")
                                               .arg(m_refused)
                                               .arg(m_sessions.size());
            m_refused = 0;
            m_refusedLogged.start();
        }
        socket->abort();
        delete socket;
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_sessions.append(new TClientSession(socket, *this));
}

void TLinkServer::AcceptFailed() {
    // Copied at once, since the calls for the log line may overwrite errno.
    const int error = errno;
    // Out of descriptors, say: the connection stays queued and would wake the loop at once again.
    // Accepting stops for a moment instead of spinning on a connection that cannot be taken.
    qCWarning(lcLink).noquote() << QStringLiteral("cannot accept connections for %1 ms: %2")
                                       .arg(m_limits.AcceptPauseMs)
                                       .arg(QString::fromLocal8Bit(std::strerror(error)));
    m_accepting->setEnabled(false);
    QTimer::singleShot(m_limits.AcceptPauseMs, m_accepting,
                       [notifier = m_accepting] { notifier->setEnabled(true); });
}

// Keeps the sum of the bytes waiting for the hosts. Above the limit it drops the sessions with the
// most broadcasts waiting, one after another, until the sum fits.
void TLinkServer::BacklogChanged(qint64 delta) {
    m_totalBacklog += delta;
    if (m_trimming || m_totalBacklog <= m_limits.MaxTotalBacklog) return;
    // A dropped session may report its shrinking backlog through this same method; the flag keeps
    // that call from starting a second trimming, while the sum is still updated.
    m_trimming = true;
    while (m_totalBacklog > m_limits.MaxTotalBacklog) {
        TClientSession* slowest = nullptr;
        // The host with the most broadcasts waiting; what a host asked for is not held against it.
        for (const QPointer<TClientSession>& session : std::as_const(m_sessions))
            if (session && (!slowest || session->BroadcastBacklog() > slowest->BroadcastBacklog()))
                slowest = session;
        // From here on a drop would hit hosts that wait for their own answers, so the sum may stay
        // above the limit.
        if (!slowest || slowest->BroadcastBacklog() == 0) break;
        slowest->Drop(QStringLiteral("the slowest reader while the hosts' backlog is %1 bytes (limit %2)")
                          .arg(m_totalBacklog)
                          .arg(m_limits.MaxTotalBacklog));
    }
    m_trimming = false;
}

void TLinkServer::SessionEnded(TClientSession* session) {
    m_sessions.removeAll(session);
    session->DropCardRun();
}

QList<qint32> TLinkServer::AllStatusIds() const {
    QList<qint32> ids;
    for (const TCustomChannel* c : m_objects.Channels())
        ids.append(c->Id());
    for (const TTypedNode* n : m_objects.Nodes())
        ids.append(n->Id());
    return ids;
}

namespace {
constexpr qsizetype StatusStep = 8;
} // namespace

// Cuts the ids into frames and hands each to send as soon as it is filled. With firstChunk 32 the
// frames hold 32, 64, 128 records and so on, up to ChunkRecords. An id whose object has been
// removed since it was queued is skipped and does not count towards the frame.
void TLinkServer::EncodeStatus(const QList<qint32>& ids,
                               const std::function<void(const QByteArray& frame)>& send, qint32 firstChunk) {
    qsizetype next = 0;
    // The first chunk is small, and each next one twice the last up to the full size: the hosts
    // start on the first at once, and each is encoded while they apply the one before.
    qint32 chunk = std::clamp(firstChunk, 1, Link::TStatusBatch::ChunkRecords);
    while (next < ids.size()) {
        TBufferProtocol& body = m_statusWriter.Begin(Link::TStatusBatch::FrameKind, 0);
        Link::TStatusBatch::TWriter batch(body);
        for (; next < ids.size() && batch.Count() < chunk; ++next) {
            // The entries and objects of a storm lie all over the heap: each is asked for in steps
            // some records ahead, every step once the one before is at hand: the entry, the
            // object's first line, then the few lines its status is in.
            if (next + 3 * StatusStep < ids.size())
                if (const TSiteObjects::TEntry* entry = m_objects.FindHeld(ids.at(next + 3 * StatusStep)))
                    __builtin_prefetch(&entry->Object);
            // At record 0 the entry of record 24 is asked for, the object of record 16 and the
            // status lines of record 8, so a record has had its three steps when the loop reaches
            // it. Near the end the bounds checks leave the steps out.
            if (next + 2 * StatusStep < ids.size())
                if (const TSiteObjects::TEntry* entry = m_objects.FindHeld(ids.at(next + 2 * StatusStep)))
                    __builtin_prefetch(entry->Object.get());
            if (next + StatusStep < ids.size())
                if (const TSiteObjects::TEntry* entry = m_objects.FindHeld(ids.at(next + StatusStep)))
                    if (entry->Object) entry->Object->PrefetchStatusFields();
            const TSiteObjects::TEntry* entry = m_objects.FindHeld(ids.at(next));
            if (!entry || !entry->Object) continue;
            entry->Object->WriteStatus(batch.BeginRecord(ids.at(next), StatusVersion));
            batch.EndRecord();
        }
        batch.Finish();
        // A count of 0 means that none of the ids left over had an object any more; no empty frame
        // goes out.
        if (batch.Count() > 0) send(m_statusWriter.Finish());
        chunk = std::min(Link::TStatusBatch::ChunkRecords, 2 * chunk);
    }
}

QList<TClientSession*> TLinkServer::LoggedInSessions() const {
    QList<TClientSession*> sessions;
    for (const QPointer<TClientSession>& session : m_sessions)
        if (session && session->LoggedIn()) sessions.append(session.data());
    return sessions;
}

// Notes an id once, however often its status changes before the flush; the status is read when the
// frame is encoded, so the latest one goes out. Ids from 0 to 4194303 are marked in a table that
// grows to the highest id seen, the others in a set, so that a stray large id does not blow up the
// table.
void TLinkServer::QueueStatus(qint32 id) {
    constexpr qint32 DenseIds = 1 << 22;
    if (id >= 0 && id < DenseIds) {
        if (std::size_t(id) >= m_pendingDense.size()) m_pendingDense.resize(std::size_t(id) + 1);
        if (!m_pendingDense[std::size_t(id)]) {
            m_pendingDense[std::size_t(id)] = true;
            m_pendingStatus.append(id);
        }
    } else if (!m_pendingSet.contains(id)) {
        m_pendingSet.insert(id);
        m_pendingStatus.append(id);
    }
    if (m_flushScheduled) return;
    m_flushScheduled = true;
    // Changes made by one command or one timer go out together, closed by one EventsDone.
    QTimer::singleShot(0, this, &TLinkServer::FlushStatus);
}

// Empties the queue in the order the ids came. The flags are cleared one by one, so the cost
// follows the number of changes and not the size of the table.
QList<qint32> TLinkServer::TakePendingStatus() {
    const QList<qint32> ids = std::exchange(m_pendingStatus, {});
    for (qint32 id : ids)
        if (id >= 0 && std::size_t(id) < m_pendingDense.size()) m_pendingDense[std::size_t(id)] = false;
    m_pendingSet.clear();
    return ids;
}

void TLinkServer::FlushStatus() {
    // Cleared before sending, so that a change queued from here on schedules a flush of its own.
    m_flushScheduled = false;
    SendStatus(TakePendingStatus(), FirstStatusChunk);
    // m_streamed tells that a frame went out since the last flush, here or through StreamStatus;
    // without one there is nothing to close with EventsDone.
    if (std::exchange(m_streamed, false)) BroadcastFrames({}, true);
}

// Sends what has gathered so far without waiting for the event loop. The flush that QueueStatus
// scheduled still runs afterwards and closes the parts with EventsDone, which is why
// m_flushScheduled is left alone.
void TLinkServer::StreamStatus() {
    // A part is sent whole: its hosts have applied the parts before it.
    SendStatus(TakePendingStatus(), Link::TStatusBatch::ChunkRecords);
}

// The ids are off the queue already: with no host logged in they are let go, since a host gets the
// first status of the objects at its login.
void TLinkServer::SendStatus(const QList<qint32>& ids, qint32 firstChunk) {
    const QList<TClientSession*> sessions = LoggedInSessions();
    if (sessions.isEmpty()) return;
    // Each chunk goes out to the kernel at once: the hosts apply it while the next is encoded.
    EncodeStatus(
        ids,
        [&](const QByteArray& frame) {
            m_streamed = true;
            // A session dropped on the way is deleted later, and takes no more frames.
            for (TClientSession* session : sessions) {
                session->SendRaw(frame);
                session->Flush();
            }
        },
        firstChunk);
}

// Walks a copy of the list, as the broadcasts below do: sending may end a session, and
// SessionEnded would then change m_sessions in the middle of the loop. The QPointer in the copy
// turns null if the session is deleted meanwhile.
void TLinkServer::FlushSessions() {
    for (const QPointer<TClientSession>& session : QList(m_sessions))
        if (session) session->Flush();
}

void TLinkServer::BroadcastFrames(const QList<QByteArray>& frames, bool withEventsDone) {
    const QByteArray done = withEventsDone ? Link::EncodeFrame(Link::Kind::EventsDone, 0, {}) : QByteArray();
    for (const QPointer<TClientSession>& session : QList(m_sessions)) {
        if (!session || !session->LoggedIn()) continue;
        for (const QByteArray& frame : frames)
            session->SendRaw(frame);
        if (withEventsDone) session->SendRaw(done);
    }
}

// Who may write the objects table may see the codes in it; InfoFor uses the same right for the
// master code.
bool TLinkServer::SeesSecrets(quint8 accountClass) const {
    return m_rights.Allows(TAccessRights::Kind::TableWrite, TAccessRights::HostComponent,
                           WireNames::Table::SysObjects, accountClass);
}

QByteArray TLinkServer::InfoFor(quint8 accountClass) const {
    if (SeesSecrets(accountClass)) return m_info.Encode();
    TServiceInfo info = m_info;
    info.MasterCode = 0;
    return info.Encode();
}

void TLinkServer::BroadcastInfo() {
    for (const QPointer<TClientSession>& session : QList(m_sessions)) {
        if (!session || !session->LoggedIn()) continue;
        session->SendRaw(Link::EncodeFrame(Link::TServiceInfoMessage{InfoFor(session->AccountClass())}));
    }
}

void TLinkServer::BroadcastObject(int action, const Link::TObjectRecord& record) {
    const QByteArray full = Link::EncodeFrame(Link::TObjectChanged{action, record});
    QByteArray stripped; // made for the first account that may not see the codes
    for (const QPointer<TClientSession>& session : QList(m_sessions)) {
        if (!session || !session->LoggedIn()) continue;
        if (SeesSecrets(session->AccountClass())) {
            session->SendRaw(full);
            continue;
        }
        if (stripped.isNull())
            stripped = Link::EncodeFrame(Link::TObjectChanged{action, TSiteObjects::WithoutSecrets(record)});
        session->SendRaw(stripped);
    }
}

// Adds, changes or deletes one object. Action, presence, type and revision are checked first; then
// the store is written, and memory and hosts follow if that worked. Adding returns the record with
// its new id and revision, the other actions an empty array.
QByteArray TLinkServer::StoreObject(int action, Link::TObjectRecord record) {
    if (action != SysObjectAction::Changed && action != SysObjectAction::Added &&
        action != SysObjectAction::Deleting)
        throw EVeskoraReplyError(QStringLiteral("Unknown store action %1").arg(action));
    const TSiteObjects::TEntry* existing =
        action == SysObjectAction::Added ? nullptr : m_objects.FindHeld(record.Id);
    if (action != SysObjectAction::Added && !existing)
        throw EVeskoraReplyError(QStringLiteral("No object with id %1").arg(record.Id));
    if (existing && existing->Record.ObjectType != record.ObjectType)
        throw EVeskoraReplyError(QStringLiteral("Object %1 is a %2, not a %3")
                                     .arg(record.Id)
                                     .arg(existing->Record.ObjectType, record.ObjectType));
    // Before the checks: their texts would speak of a state the operator has not seen. A delete
    // is of the object as the operator saw it too.
    if (existing && existing->Record.Revision != record.Revision)
        throw EVeskoraReplyError(TSiteStore::StaleText(record));

    if (action == SysObjectAction::Deleting) {
        QList<qint32> doomed = m_objects.Dependents(record.Id);
        doomed.append(record.Id);
        // Copied now, because the entries are gone from m_objects by the time the hosts are told.
        QList<Link::TObjectRecord> removed;
        for (qint32 id : doomed)
            removed.append(m_objects.Find(id)->Record);
        // A failure before the commit leaves the store as it was, and memory too, since nothing in
        // m_objects is touched until then.
        TSiteStore::TTransaction transaction(m_store);
        for (qint32 id : doomed) {
            m_store.DeleteObject(id);
            // Links of a deleted controller go with it; links to a deleted door stay and lose
            // their door.
            m_store.Exec(QStringLiteral("DELETE FROM io_links WHERE controller_id = ?"), {id});
            m_store.Exec(QStringLiteral("UPDATE io_links SET door_id = NULL WHERE door_id = ?"), {id});
        }
        const QList<Link::TObjectRecord> regrouped =
            DropDoorsFromGroups(QSet<qint32>(doomed.cbegin(), doomed.cend()));
        transaction.Commit();
        for (const Link::TObjectRecord& r : removed) {
            m_controllers.Forget(r.Id);
            m_objects.Remove(r.Id);
            BroadcastObject(SysObjectAction::Deleting, r);
        }
        for (const Link::TObjectRecord& r : regrouped) {
            m_objects.Put(r, TSiteObjects::Decode(r));
            BroadcastObject(SysObjectAction::Changed, r);
        }
        BroadcastFrames({}, true);
        return {};
    }

    if (action == SysObjectAction::Added) record.Id = 0;
    std::unique_ptr<TCustomSysObject> decoded = TSiteObjects::Decode(record);
    if (auto* group = dynamic_cast<TCustomGroup*>(decoded.get())) NumberGroup(action, record, *group);
    m_objects.Check(action, record, decoded.get());
    if (action == SysObjectAction::Added) {
        record.Id = m_store.InsertObject(record);
        // A host must send the current revision with its next edit, or the edit is refused as
        // stale.
        record.Revision = 1;
    } else {
        record.Revision = m_store.UpdateObject(record);
    }
    if (decoded) decoded->SetId(record.Id);
    m_objects.Put(record, std::move(decoded));
    BroadcastObject(action, record);
    m_controllers.InitStatus(record.Id);
    if (action != SysObjectAction::Added) return {};
    TBufferProtocol reply;
    record.Write(reply);
    return reply.Data();
}

// Adds a batch of new objects as a whole or not at all. Each record comes with a negative place
// holder for its id, and a node may name an earlier one as its master: with a controller sent as
// -1 and stored as 57, a door with master -1 gets master 57. The reply lists the records in the
// order sent, with their real ids.
QByteArray TLinkServer::StoreObjects(QList<Link::TObjectRecord> records) {
    QHash<qint32, qint32> stored; // place holder -> id
    QList<qint32> put;
    TSiteStore::TTransaction transaction(m_store);
    // What a refusal leaves behind is taken out again: the transaction is rolled back.
    auto undo = qScopeGuard([&] {
        // The guard is declared after the transaction and so destroyed before it: memory loses the
        // new objects first, then the store rolls back.
        for (qint32 id : put)
            m_objects.Remove(id);
    });
    for (qsizetype i = 0; i < records.size(); ++i) {
        Link::TObjectRecord& record = records[i];
        const qint32 placeHolder = record.Id;
        if (placeHolder >= 0 || stored.contains(placeHolder))
            throw EVeskoraReplyError(
                QStringLiteral("Object %1 of the batch has no place holder of its own (%2)")
                    .arg(i + 1)
                    .arg(placeHolder));
        record.Id = 0;
        std::unique_ptr<TCustomSysObject> decoded = TSiteObjects::Decode(record);
        if (auto* node = dynamic_cast<TCustomNode*>(decoded.get());
            node && node->HasMasterId() && node->MasterId().ToInt() < 0) {
            const auto master = stored.constFind(node->MasterId().ToInt());
            if (master == stored.cend())
                throw EVeskoraReplyError(
                    QStringLiteral("The master of \"%1\" is no earlier object of the batch")
                        .arg(record.Name));
            node->SetMasterId(*master);
            // The blob is written again, since the store and the hosts get record.Params and not
            // the decoded node.
            TBufferProtocol params;
            node->WriteParams(params);
            record.Params = params.Data();
        }
        if (auto* group = dynamic_cast<TCustomGroup*>(decoded.get()))
            NumberGroup(SysObjectAction::Added, record, *group);
        m_objects.Check(SysObjectAction::Added, record, decoded.get());
        record.Id = m_store.InsertObject(record);
        record.Revision = 1;
        if (decoded) decoded->SetId(record.Id);
        stored.insert(placeHolder, record.Id);
        // Put in before the commit, so that later records of the batch are checked and numbered
        // against this one.
        m_objects.Put(record, std::move(decoded));
        put.append(record.Id);
    }
    // The guard is dismissed after the commit, so a commit that throws still clears memory. The
    // hosts are told later still, so nothing of a refused batch reaches them.
    transaction.Commit();
    undo.dismiss();
    for (const Link::TObjectRecord& record : records) {
        BroadcastObject(SysObjectAction::Added, record);
        m_controllers.InitStatus(record.Id);
    }
    TBufferProtocol reply;
    Link::TObjectList{records}.Write(reply);
    return reply.Data();
}

// Gives an added group without an index the lowest free one of its channel: with 1, 2 and 4 in use
// it gets 3. A changed group keeps the index it came with. The record's blob is rewritten in both
// cases.
void TLinkServer::NumberGroup(int action, Link::TObjectRecord& record, TCustomGroup& group) const {
    if (action == SysObjectAction::Added && group.Index() == 0) {
        QSet<int> used;
        for (const TCustomGroup* other : m_objects.Groups())
            if (other->ChannelId() == group.ChannelId()) used.insert(other->Index());
        int index = 1;
        while (used.contains(index))
            ++index;
        // With every index taken the group keeps 0, and the check names the constraint.
        if (index <= 255) group.SetIndex(quint8(index));
    }
    // The blob as the group reads: one entry per door, the later record of a door sent twice
    // winning, every entry as the host numbers it (-1).
    TBufferProtocol params;
    group.WriteParams(params);
    record.Params = params.Data();
}

// Rewrites the groups that hold a deleted door and returns their new records. It reads from
// m_objects, so it has to run before the doomed objects are removed there. It changes the store
// alone: the caller puts the records into memory once the transaction is committed.
QList<Link::TObjectRecord> TLinkServer::DropDoorsFromGroups(const QSet<qint32>& doomed) {
    QList<Link::TObjectRecord> changed;
    for (const TCustomGroup* group : m_objects.Groups()) {
        bool touched = false;
        TCustomGroup copy;
        copy.SetChannelId(group->ChannelId());
        copy.SetIndex(group->Index());
        copy.SetIsDefault(group->IsDefault());
        for (int i = 0; i < group->DoorCount(); ++i) {
            if (doomed.contains(group->Door(i).DoorId))
                touched = true;
            else
                copy.UpdateDoor(group->Door(i));
        }
        // A group that is deleted itself has no row left to update.
        if (!touched || doomed.contains(group->Id())) continue;
        Link::TObjectRecord record = m_objects.Find(group->Id())->Record;
        TBufferProtocol params;
        copy.WriteParams(params);
        record.Params = params.Data();
        record.Revision = m_store.UpdateObject(record);
        changed.append(record);
    }
    return changed;
}

void TLinkServer::Log(qint32 objectId, const QString& text) {
    LogEvent(CommandEventCode, objectId, text);
}

void TLinkServer::LogEvent(quint16 eventCode, qint32 objectId, const QString& text) {
    LogEvent(TAccessRights::HostComponent, eventCode, objectId, text);
}

void TLinkServer::LogEvent(quint8 component, quint16 eventCode, qint32 objectId, const QString& text) {
    Link::TLogEvent event;
    event.ComponentId = component;
    event.EventCode = eventCode;
    event.ObjectId = objectId;
    event.Text = text;
    LogEvent(event);
}

// The other log methods end up here: the event gets a time, is stored, and is then sent or kept
// for the end of the batch. Within a batch the events without a time of their own share the one
// read for the first of them.
qint64 TLinkServer::LogEvent(Link::TLogEvent event, const QList<Variant>& facts) {
    if (event.Time == 0) {
        // The clock is read through the local time zone, which costs a look at the zone's file.
        if (m_batching && m_batchTime == 0) m_batchTime = DateTimeUtil::Now();
        event.Time = m_batching ? m_batchTime : DateTimeUtil::Now();
    }
    if (event.CardNumber.IsUnassigned()) event.CardNumber = Variant::Null();
    if (event.ErrorCode.IsUnassigned()) event.ErrorCode = Variant::Null();
    // Stored before it is encoded, so that the frame carries the record id.
    event.RecordId = m_store.AddEvent(event, facts);
    if (m_batching)
        m_batchFrames += Link::EncodeFrame(event);
    else
        SendEvents(Link::EncodeFrame(event));
    return event.RecordId;
}

void TLinkServer::SendEvents(const QByteArray& frames) {
    for (const QPointer<TClientSession>& session : QList(m_sessions))
        if (session && session->LoggedIn() && FollowsLog(session->AccountClass())) session->SendRaw(frames);
}

// Collects the events logged during its lifetime into one send. Batches may nest: an inner one
// finds m_batching set and does nothing at its end, so the frames wait for the outermost.
TLinkServer::TEventBatch::TEventBatch(TLinkServer& server)
    : m_server(server), m_outermost(!server.m_batching) {
    m_server.m_batching = true;
}

TLinkServer::TEventBatch::~TEventBatch() {
    if (!m_outermost) return;
    // Batching ends before the send, and the frames are moved out first, so an event logged
    // meanwhile goes out by itself.
    m_server.m_batching = false;
    m_server.m_batchTime = 0;
    const QByteArray frames = std::exchange(m_server.m_batchFrames, {});
    if (!frames.isEmpty()) m_server.SendEvents(frames);
}

bool TLinkServer::FollowsLog(quint8 accountClass) const {
    return m_rights.Allows(TAccessRights::Kind::Broadcast, TAccessRights::HostComponent,
                           WireNames::Broadcast::LogUpdate, accountClass);
}

TPresentCardReply TLinkServer::PresentCard(TTypedNode& door, const QString& card, quint8 direction) {
    // Read once, so that the situation, the decision and the logged event speak of the same
    // moment.
    const TDateTime now = DateTimeUtil::Now();
    const TCardSituation site = AccessEvents::ReadSituation(m_store, m_objects, door.Id(), card, now);
    const TCardDecision decision = TSimulatedControllers::DecideCard(site, now);
    Link::TLogEvent event = AccessEvents::Event(decision.EventCode, door.Id(), card);
    event.Time = now;
    event.CardNumber = Variant(card);
    event.UserId = site.CardFound ? site.UserId : Link::TLogEvent::UnknownCardHolder;
    event.Direction = AccessEvents::DirectionText(direction);
    return {LogEvent(event, decision.Facts.Row()), decision.EventCode};
}

qint64 TLinkServer::LogNetworkError(qint32 objectId, const QString& name, qint32 errorCode,
                                    const QString& extraData) {
    Link::TLogEvent event = AccessEvents::Event(AccessEvents::NetworkError, objectId, name);
    event.ErrorCode = Variant(errorCode);
    event.ExtraData = extraData;
    return LogEvent(event);
}
