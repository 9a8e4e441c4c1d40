#pragma once

#include "LinkProtocol.h"
#include "SiteStore.h"

#include <QObject>
#include <optional>

class QTcpSocket;
class TLinkServer;

// One host's connection: its frames, its login and the requests it may make with it.
class TClientSession : public QObject {
    Q_OBJECT
public:
    // Wrong passwords a connection may try before it is closed.
    static constexpr int MaxFailedLogins = 5;
    // A host that stops reading is dropped before its backlog fills the service's memory.
    static constexpr qint64 MaxBacklog = 4 * qint64(Link::MaxFrameSize);

    TClientSession(QTcpSocket* socket, TLinkServer& server);
    ~TClientSession() override;

    bool LoggedIn() const { return m_account.has_value(); }
    quint8 AccountClass() const { return m_account ? m_account->AccountClass : 0; }
    const QString& Peer() const { return m_peer; }

    void Send(Link::Kind kind, qint32 requestId, const QByteArray& fields);
    void SendRaw(const QByteArray& frame);
    // Closes the connection, telling stderr why.
    void Drop(const QString& reason);

private:
    void ReadFrames();
    void Handle(Link::TFrame& frame);
    QByteArray Login(TBufferProtocol& in);
    QByteArray Execute(Link::Kind kind, TBufferProtocol& in);
    void SendWelcome();

    QTcpSocket* m_socket;
    TLinkServer& m_server;
    Link::TFrameReader m_reader;
    std::optional<TSiteStore::TAccount> m_account;
    QString m_peer;
    int m_failedLogins = 0;
    bool m_closing = false;
};
