#pragma once

#include "AccessRights.h"
#include "Accounts.h"
#include "CommandHandlers.h"
#include "MapStore.h"
#include "QueryHandlers.h"
#include "ServerTables.h"
#include "SimulatedControllers.h"
#include "SiteBackup.h"
#include "SiteObjects.h"
#include "SiteStore.h"
#include "core/LinkProtocol.h"
#include "model/ServiceInfo.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTcpServer;
class TClientSession;

// What one connection, and all of them together, may cost the service. A link that has not
// logged in gets little: small frames, a deadline and a slowed answer to a wrong password.
// Logged-in links have no idle limit: the link has no heartbeat and a host may rightly be quiet.
struct TLinkLimits {
    quint32 FrameBeforeLogin = 64 * 1024;
    int LoginDeadlineMs = 10000;
    int MaxConnections = 256;
    // Links that have not logged in, at most: a new one beyond them drops the oldest of them, so
    // that idle links hold the places of no workstation for long.
    int MaxUnauthenticated = 64;
    // Descriptors kept from the links: the site file, its log and its journals, SQLite's
    // temporary files, the listening socket, the event loop's, the standard streams and the lock.
    static constexpr int ReservedDescriptors = 24;
    // The caps as the process's limit of open descriptors (RLIMIT_NOFILE) allows them: every link
    // is one, the reserved ones aside, and the links that have not logged in get a quarter of them.
    TLinkLimits WithinDescriptors() const;
    // How long the service stops accepting when it is out of descriptors after all.
    int AcceptPauseMs = 200;
    // Bytes of broadcasts waiting for one host, and for all hosts together, before the slowest
    // reader is dropped. A host's own replies are not counted against it: it is not read
    // while they wait.
    qint64 MaxBacklog = 64 * 1024 * 1024;
    qint64 MaxTotalBacklog = 256 * 1024 * 1024;
    // Frames of one link handled before the others get their turn.
    int FramesPerTurn = 8;
    TLoginThrottle::TSettings Throttle;
    int LoginWorkers = 2;
};

// The service's end of the link: accepts hosts on a TCP port, keeps the site's objects and tables,
// and tells every logged-in host what changed.
class TLinkServer : public QObject {
    Q_OBJECT
public:
    // The status records of nodes are sent in this version of their layout.
    static constexpr qint32 StatusVersion = 23;
    // Event code of the log entries that commands leave, in the host's component 0.
    static constexpr quint16 CommandEventCode = 100;

    // Event code of the log entries of refused logins.
    static constexpr quint16 FailedLoginEventCode = 101;

    TLinkServer(TSiteStore& store, double speed, QObject* parent = nullptr);
    ~TLinkServer() override;

    // false (and the reason) when the address cannot be bound.
    bool Listen(const QHostAddress& address, quint16 port, QString& error);
    quint16 Port() const;

    TSiteStore& Store() { return m_store; }
    TSiteObjects& Objects() { return m_objects; }
    TAccounts& Accounts() { return m_accounts; }
    const TAccessRights& Rights() const { return m_rights; }
    TCommandHandlers& Commands() { return m_commands; }
    TServerTables& Tables() { return m_tables; }
    TQueryHandlers& Queries() { return m_queries; }
    TMapStore& Maps() { return m_maps; }
    TSimulatedControllers& Controllers() { return m_controllers; }
    const TServiceInfo& Info() const { return m_info; }

    // The controllers' codes go only to the accounts that may edit the nodes; others get them as 0.
    bool SeesSecrets(quint8 accountClass) const;
    // The service information record as the account may read it.
    QByteArray InfoFor(quint8 accountClass) const;
    // The service information record again to every host, each as its account may see it.
    void BroadcastInfo();

    // Stores, checks first and tells every host; the reply is the stored record for an addition.
    // A change must carry the revision the object has here, else it is refused as stale.
    QByteArray StoreObject(int action, Link::TObjectRecord record);
    // New objects in one transaction (Link::TStoreObjectsRequest); the reply lists them as stored.
    QByteArray StoreObjects(QList<Link::TObjectRecord> records);
    // Leaves an entry in the activity log and sends it to the hosts allowed to follow the log.
    void Log(qint32 objectId, const QString& text);
    void LogEvent(quint16 eventCode, qint32 objectId, const QString& text);
    // An event of another component than the host's, such as the doors' own.
    void LogEvent(quint8 component, quint16 eventCode, qint32 objectId, const QString& text);
    // Any event with all its fields; its record id and time are the log's. facts: those of a card
    // event (TSiteStore::AddEvent). The record id.
    qint64 LogEvent(Link::TLogEvent event, const QList<Variant>& facts = {});
    // The account follows the log: it gets its events, live and at its login.
    bool FollowsLog(quint8 accountClass) const;
    // A card read at the door: judged by the site as it stands now, logged with what decided it.
    TPresentCardReply PresentCard(TTypedNode& door, const QString& card, quint8 direction);
    // A line or a controller that answered wrongly: code and extra data as the driver tells them.
    qint64 LogNetworkError(qint32 objectId, const QString& name, qint32 errorCode, const QString& extraData);
    // While one lives, the events logged wait and go to the hosts together when it goes, all
    // with the time of the first: a command to every channel leaves an event per channel, and
    // they are stored in its one commit, which comes before they are sent.
    class TEventBatch {
    public:
        explicit TEventBatch(TLinkServer& server);
        ~TEventBatch();
        TEventBatch(const TEventBatch&) = delete;
        TEventBatch& operator=(const TEventBatch&) = delete;

    private:
        TLinkServer& m_server;
        bool m_outermost;
    };
    // The events a host gets at its login, the latest first cut off here.
    static constexpr int LatestEventsAtLogin = 1000;

    // Every link is encrypted with this configuration (LinkTls::ServerConfiguration); set before
    // Listen, which refuses to listen without it unless AllowPlainLink was called.
    void SetTls(const QSslConfiguration& configuration);
    const QSslConfiguration* Tls() const { return m_tls ? &*m_tls : nullptr; }
    // Links in plain text: only for the measurements beside the encrypted link and for tests in
    // process. The shipped service has no way to call it.
    void AllowPlainLink() { m_plainAllowed = true; }

    // Where the online backups go: the service's setting, never a host's. Without one a backup is
    // refused.
    void SetBackupFolder(const QString& folder);
    // A backup of the site now, for the account named; the encoded TBackupSiteReply.
    QByteArray Backup(const QString& account);

    // Set before Listen.
    void SetLimits(const TLinkLimits& limits);
    const TLinkLimits& Limits() const { return m_limits; }
    TLoginGate& Logins() { return *m_logins; }
    // Every session tells the bytes it adds to and takes from its backlog; over the total the
    // slowest reader goes.
    void BacklogChanged(qint64 delta);
    qint64 TotalBacklog() const { return m_totalBacklog; }

    // Every channel and node, in the order a host gets their status after its login.
    QList<qint32> AllStatusIds() const;
    // The status records of the objects in frames of at most TStatusBatch::ChunkRecords, each
    // handed to send as soon as it is encoded (so that a host applies one while the next is
    // made). The frames are encoded into one buffer kept by the server: send must write or copy
    // the frame before it returns.
    // firstChunk: the records of the first frame; the frames after grow to twice the one before.
    void EncodeStatus(const QList<qint32>& ids, const std::function<void(const QByteArray& frame)>& send,
                      qint32 firstChunk = FirstStatusChunk);
    static constexpr qint32 FirstStatusChunk = 1024;

    void SessionEnded(TClientSession* session);
    // A batch number for a new session's consecutive cards, unique while the service runs (the
    // start deletes every batch left from before).
    qint64 NextCardBatch() { return ++m_lastCardBatch; }
    // Hands what every session has waiting to the kernel now.
    void FlushSessions();
    // The schedule table changed: the controllers take its periods again.
    void ScheduleChanged();

private:
    // The site's objects from the store, with their models.
    void LoadObjects();
    void Accept();
    void Take(qintptr descriptor);
    void AcceptFailed();
    void QueueStatus(qint32 id);
    void FlushStatus();
    // The status changed so far goes out now, without EventsDone: the flush that follows closes
    // it with the rest.
    void StreamStatus();
    void SendStatus(const QList<qint32>& ids, qint32 firstChunk);
    QList<qint32> TakePendingStatus();
    void BroadcastObject(int action, const Link::TObjectRecord& record);
    void BroadcastFrames(const QList<QByteArray>& frames, bool withEventsDone);
    QList<TClientSession*> LoggedInSessions() const;
    // Encoded events to every host that follows the log.
    void SendEvents(const QByteArray& frames);
    // The groups that kept a door among the deleted objects, stored without it.
    QList<Link::TObjectRecord> DropDoorsFromGroups(const QSet<qint32>& doomed);
    // A group as it is to be stored: a new one with index 0 takes the next free index of its
    // channel. The host sends every entry as new (-1), so entries are known by their door: the
    // params are rewritten from the decoded group, with one entry per door.
    void NumberGroup(int action, Link::TObjectRecord& record, TCustomGroup& group) const;

    TSiteStore& m_store;
    TSiteObjects m_objects;
    TAccounts m_accounts;
    TAccessRights m_rights;
    TSimulatedControllers m_controllers;
    TCommandHandlers m_commands;
    TServerTables m_tables;
    TQueryHandlers m_queries;
    TMapStore m_maps;
    TServiceInfo m_info;
    QTcpServer* m_server;
    // Connections are taken here rather than by the server, which spins on a full descriptor table.
    QSocketNotifier* m_accepting = nullptr;
    QList<QPointer<TClientSession>> m_sessions;
    qint64 m_lastCardBatch = 0;
    // The events of the batch that lives (TEventBatch), encoded one after the other.
    bool m_batching = false;
    QByteArray m_batchFrames;
    TDateTime m_batchTime = 0;
    QList<qint32> m_pendingStatus; // in the order the changes came
    // Which ids are in it: by index for the ids the service gives, else in the set.
    std::vector<bool> m_pendingDense;
    QSet<qint32> m_pendingSet;
    bool m_flushScheduled = false;
    bool m_streamed = false; // status went out since the last EventsDone
    TLinkLimits m_limits;
    std::optional<QSslConfiguration> m_tls;
    std::optional<TSiteBackup> m_backup;
    bool m_plainAllowed = false;
    std::unique_ptr<TLoginGate> m_logins;
    qint64 m_totalBacklog = 0;
    bool m_trimming = false;
    qint64 m_refused = 0; // connections refused at the cap since the last word in the log
    QElapsedTimer m_refusedLogged;
    Link::TFrameWriter m_statusWriter;
};
