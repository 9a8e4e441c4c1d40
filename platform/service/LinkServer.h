#pragma once

#include "AccessRights.h"
#include "Accounts.h"
#include "CommandHandlers.h"
#include "LinkProtocol.h"
#include "ServerTables.h"
#include "ServiceInfo.h"
#include "SimulatedControllers.h"
#include "SiteObjects.h"
#include "SiteStore.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

class QTcpServer;
class TClientSession;

// The service's end of the link: accepts hosts on a TCP port, keeps the site's objects and tables,
// and tells every logged-in host what changed.
class TLinkServer : public QObject {
    Q_OBJECT
public:
    // The status records of nodes are sent in this version of their layout.
    static constexpr qint32 StatusVersion = 23;
    // Event code of the log entries that commands leave, in the host's component 0.
    static constexpr quint16 CommandEventCode = 100;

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
    const TServiceInfo& Info() const { return m_info; }

    // Stores, checks first and tells every host; the reply is the stored record for an addition.
    QByteArray StoreObject(int action, Link::TObjectRecord record);
    // Leaves an entry in the activity log and sends it to the hosts allowed to follow the log.
    void Log(qint32 objectId, const QString& text);

    // Every channel and node, in the order a host gets their status after its login.
    QList<qint32> AllStatusIds() const;
    // The status records of the objects in frames of at most TStatusBatch::ChunkRecords, each
    // handed to send as soon as it is encoded (so that a host applies one while the next is
    // made). The frames are encoded into one buffer kept by the server: send must write or copy
    // the frame before it returns.
    void EncodeStatus(const QList<qint32>& ids, const std::function<void(const QByteArray& frame)>& send);

    void SessionEnded(TClientSession* session);

private:
    void Accept();
    void QueueStatus(qint32 id);
    void FlushStatus();
    void BroadcastObject(int action, const Link::TObjectRecord& record);
    void BroadcastFrames(const QList<QByteArray>& frames, bool withEventsDone);
    QList<TClientSession*> LoggedInSessions() const;
    // The groups that kept a door among the deleted objects, stored without it.
    QList<Link::TObjectRecord> DropDoorsFromGroups(const QSet<qint32>& doomed);

    TSiteStore& m_store;
    TSiteObjects m_objects;
    TAccounts m_accounts;
    TAccessRights m_rights;
    TSimulatedControllers m_controllers;
    TCommandHandlers m_commands;
    TServerTables m_tables;
    TServiceInfo m_info;
    QTcpServer* m_server;
    QList<QPointer<TClientSession>> m_sessions;
    QList<qint32> m_pendingStatus; // in the order the changes came
    QSet<qint32> m_pendingSet;
    bool m_flushScheduled = false;
    Link::TFrameWriter m_statusWriter;
};
