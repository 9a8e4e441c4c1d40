#pragma once

#include "AccessRights.h"
#include "SiteStore.h"
#include "core/LinkProtocol.h"

#include <QObject>
#include <functional>
#include <optional>
#include <span>

class QSslSocket;
class QTcpSocket;
class QTimer;
class TLinkServer;

// One host's connection: its frames, its login and the requests it may make with it.
class TClientSession : public QObject {
    Q_OBJECT
public:
    // Wrong passwords a connection may try before it is closed.
    static constexpr int MaxFailedLogins = 5;

    // socket: a QSslSocket not yet encrypted when the server speaks TLS; the frames are read
    // from it once its handshake is done.
    TClientSession(QTcpSocket* socket, TLinkServer& server);
    ~TClientSession() override;

    bool LoggedIn() const { return m_account.has_value(); }
    // The link is encrypted, or needs no encryption on this server.
    bool Secured() const { return !m_tls || m_encrypted; }
    quint8 AccountClass() const { return m_account ? m_account->AccountClass : 0; }
    const QString& Peer() const { return m_peer; }
    // The batch the session's run of consecutive cards is stored under (TCardImports).
    qint64 CardBatch() const { return m_cardBatch; }
    // Deletes the session's run of consecutive cards when one is under review: the session goes.
    void DropCardRun();

    // A reply or the welcome: what the host asked for.
    void Send(Link::Kind kind, qint32 requestId, const QByteArray& fields);
    // A broadcast: a host whose backlog of them passes the limit is dropped.
    void SendRaw(const QByteArray& frame);
    // Hands what is waiting to the kernel now rather than on the next turn of the event loop.
    void Flush();
    // Closes the connection, telling the log why.
    void Drop(const QString& reason);
    // Bytes written for the host and not yet taken by it.
    qint64 Backlog() const { return m_backlog; }
    qint64 BroadcastBacklog() const { return m_backlog - m_replyBacklog; }

    // One row per request kind. Reading the fields comes first, so that a malformed request
    // closes the link whoever sent it; the login is then checked once for every row that needs it.
    struct TRequestRow {
        Link::Kind Kind;
        bool NeedsLogin;
        // Reads the request's fields and gives back its work.
        std::function<QByteArray()> (*Read)(TClientSession& session, TBufferProtocol& in);
    };
    static std::span<const TRequestRow> Requests();
    // The row of a kind; none for a kind that is no request.
    static const TRequestRow* RequestRow(Link::Kind kind);

private:
    template <class TRequest, QByteArray (TClientSession::*Work)(const TRequest&)>
    static std::function<QByteArray()> Bind(TClientSession& session, TBufferProtocol& in);

    void ReadFrames();
    // The first bytes decide: a TLS handshake is taken up, anything else is closed unanswered.
    void StartEncryption();
    void ScheduleTurn();
    void Handle(Link::TFrame& frame);
    void Answer(const Link::TFrame& frame, const Link::TReply& reply);
    void SendWelcome();
    void Write(const QByteArray& frame, bool requested);
    void Written(qint64 bytes);
    // Bytes the kernel has not taken yet, encrypted or not.
    qint64 Unsent() const;
    // A frame that does not read gets its refusal, then the link closes once it is sent.
    void RefuseMalformed(qint32 requestId, const QString& message);
    void CloseAfterReplies();
    void BeginLogin(qint32 requestId, const Link::TLoginRequest& request);
    void EndLogin(qint32 requestId, const QString& user, std::optional<TSiteStore::TAccount> account);

    struct TNoFields {
        static TNoFields Read(TBufferProtocol&) { return {}; }
    };
    QByteArray Login(const Link::TLoginRequest& request);
    QByteArray Command(const Link::TCommandRequest& request);
    QByteArray Query(const Link::TQueryRequest& request);
    QByteArray LoadObjects(const TNoFields&);
    QByteArray StoreObject(const Link::TStoreObjectRequest& request);
    QByteArray StoreObjects(const Link::TStoreObjectsRequest& request);
    QByteArray LoadTable(const Link::TLoadTableRequest& request);
    // "MultiCreateCards" makes the session's run anew, "MultiCreateCardsUpd" gives it as it is.
    TQueryResult LoadCardRun(const Link::TLoadTableRequest& request);
    QByteArray ApplyTable(const Link::TApplyTableRequest& request);
    QByteArray Logout(const TNoFields&);
    // Unknown tables are refused before the rights are asked.
    void RequireTable(TAccessRights::Kind kind, const QString& table) const;

    QTcpSocket* m_socket;
    // The same socket when the server speaks TLS.
    QSslSocket* m_tls = nullptr;
    bool m_encrypted = false;
    TLinkServer& m_server;
    Link::TFrameReader m_reader;
    std::optional<TSiteStore::TAccount> m_account;
    QString m_peer;
    int m_failedLogins = 0;
    bool m_closing = false;
    // A login being checked: nothing more of the link is read until it is answered.
    bool m_waiting = false;
    bool m_turnScheduled = false;
    bool m_reading = false; // inside ReadFrames

    // While the object list waits for the host to take its chunks, the socket may tell of frames
    // that came meanwhile: they wait for the list, which walks the objects they could change.
    bool m_sendingList = false;
    bool m_heldByBacklog = false;
    qint64 m_backlog = 0;
    // The part of the backlog that replies make up, at most; the rest are broadcasts.
    qint64 m_replyBacklog = 0;
    QTimer* m_loginDeadline = nullptr;
    // The id of the request being handled, for the frames that go before its reply.
    qint32 m_requestId = 0;
    qint64 m_cardBatch = 0;
    // A run of consecutive cards may be waiting under m_cardBatch.
    bool m_hasCardRun = false;
};
