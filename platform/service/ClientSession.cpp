#include "ClientSession.h"

#include "LinkServer.h"
#include "ServiceLog.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"

#include "core/LinkTls.h"

#include <QScopedValueRollback>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {

// What the socket holds for a link before the service reads it; beyond it the peer waits.
constexpr qint64 SocketReadBuffer = 1024 * 1024;
// How long a refused link is given to take its refusal.
constexpr int RefusalDrainMs = 2000;

} // namespace

TClientSession::TClientSession(QTcpSocket* socket, TLinkServer& server)
    : QObject(&server), m_socket(socket), m_server(server) {
    m_socket->setParent(this);
    m_socket->setReadBufferSize(SocketReadBuffer);
    m_cardBatch = m_server.NextCardBatch();
    m_reader.SetLimit(m_server.Limits().FrameBeforeLogin);
    m_peer = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    if (m_server.Tls()) m_tls = qobject_cast<QSslSocket*>(socket);
    if (m_tls) {
        // The handshake runs inside the login's deadline, counted with the links not logged in.
        m_tls->setSslConfiguration(*m_server.Tls());
        connect(m_tls, &QSslSocket::encrypted, this, [this] {
            m_encrypted = true;
            ReadFrames();
        });
        // A failed handshake, and a record that does not decrypt (altered on the way), end the link.
        connect(m_tls, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError) return;
            Drop(m_encrypted ? QStringLiteral("TLS: %1").arg(m_tls->errorString())
                             : QStringLiteral("no TLS handshake: %1").arg(m_tls->errorString()));
        });
    }
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        if (m_tls && !m_encrypted)
            StartEncryption();
        else
            ReadFrames();
    });
    // The TLS socket tells of plain bytes as soon as they are encrypted; the backlog is what the
    // kernel has not taken, so an encrypted link counts what its plain socket hands on.
    if (m_tls)
        connect(m_tls, &QSslSocket::encryptedBytesWritten, this, &TClientSession::Written);
    else
        connect(m_socket, &QTcpSocket::bytesWritten, this, &TClientSession::Written);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_server.BacklogChanged(-m_backlog);
        m_backlog = m_replyBacklog = 0;
        m_server.SessionEnded(this);
        deleteLater();
    });
    m_loginDeadline = new QTimer(this);
    m_loginDeadline->setSingleShot(true);
    connect(m_loginDeadline, &QTimer::timeout, this, [this] {
        if (!m_account) Drop(QStringLiteral("no login within %1 ms").arg(m_server.Limits().LoginDeadlineMs));
    });
    m_loginDeadline->start(m_server.Limits().LoginDeadlineMs);
}

TClientSession::~TClientSession() = default;

void TClientSession::Send(Link::Kind kind, qint32 requestId, const QByteArray& fields) {
    QByteArray frame;
    try {
        frame = Link::EncodeFrame(kind, requestId, fields);
    } catch (const Exception& e) {
        // A reply too large for the link is refused like any other request, not a crash.
        if (kind != Link::Kind::Reply) {
            Drop(e.Message());
            return;
        }
        frame = Link::EncodeFrame(Link::TReply::Refusal(QStringLiteral("EVeskoraReplyError"), e.Message()),
                                  requestId);
    }
    Write(frame, true);
}

void TClientSession::SendRaw(const QByteArray& frame) {
    Write(frame, false);
}

void TClientSession::Write(const QByteArray& frame, bool requested) {
    if (m_closing) return;
    const qint64 broadcasts = m_backlog - m_replyBacklog;
    if (!requested && broadcasts + frame.size() > m_server.Limits().MaxBacklog) {
        Drop(
            QStringLiteral("the host reads too slowly (%1 bytes of broadcasts waiting and %2 more, limit %3)")
                .arg(broadcasts)
                .arg(frame.size())
                .arg(m_server.Limits().MaxBacklog));
        return;
    }
    m_socket->write(frame);
    m_backlog += frame.size();
    if (requested) m_replyBacklog += frame.size();
    m_server.BacklogChanged(frame.size());
}

void TClientSession::Written(qint64 bytes) {
    bytes = std::min(bytes, m_backlog);
    m_backlog -= bytes;
    // Which frames went is not known; the replies are taken to go last, so broadcasts are
    // never undercounted.
    m_replyBacklog = std::min(m_replyBacklog, m_backlog);
    m_server.BacklogChanged(-bytes);
    // Requests wait while their replies pile up; they are read again as the host catches up.
    if (m_heldByBacklog && m_backlog <= m_server.Limits().MaxBacklog / 2) {
        m_heldByBacklog = false;
        ScheduleTurn();
    }
}

qint64 TClientSession::Unsent() const {
    return m_socket->bytesToWrite() + (m_tls ? m_tls->encryptedBytesToWrite() : 0);
}

void TClientSession::Flush() {
    if (!m_closing) m_socket->flush();
}

void TClientSession::Drop(const QString& reason) {
    if (m_closing) return;
    m_closing = true;
    qCWarning(lcLink).noquote() << QStringLiteral("connection %1 closed: %2").arg(m_peer, reason);
    m_server.SessionEnded(this);
    m_socket->abort();
    m_server.BacklogChanged(-m_backlog);
    m_backlog = m_replyBacklog = 0;
    deleteLater();
}

void TClientSession::RefuseMalformed(qint32 requestId, const QString& message) {
    if (m_closing) return;
    qCWarning(lcLink).noquote()
        << QStringLiteral("connection %1 closed: malformed frame: %2").arg(m_peer, message);
    Send(Link::Kind::Reply, requestId,
         Link::Fields(Link::TReply::Refusal(QStringLiteral("EReadError"),
                                            QStringLiteral("Malformed frame: %1").arg(message))));
    CloseAfterReplies();
}

void TClientSession::CloseAfterReplies() {
    m_closing = true;
    m_server.SessionEnded(this);
    // The rest of what it sent is not read; the refusal goes out, then the link closes.
    disconnect(m_socket, &QTcpSocket::readyRead, this, nullptr);
    m_socket->disconnectFromHost();
    QTimer::singleShot(RefusalDrainMs, this, [this] { m_socket->abort(); });
}

void TClientSession::StartEncryption() {
    if (m_closing || m_tls->mode() != QSslSocket::UnencryptedMode) return;
    char head[LinkTls::HandshakeHeadSize] = {};
    // Peeked from the plain socket: the handshake reads them again.
    if (m_tls->bytesAvailable() < LinkTls::HandshakeHeadSize ||
        m_tls->peek(head, LinkTls::HandshakeHeadSize) != LinkTls::HandshakeHeadSize)
        return;
    if (!LinkTls::OpensHandshake(head)) {
        // No reply of any kind: a plain-text peer learns nothing of the service.
        Drop(QStringLiteral("plain text where a TLS handshake was due"));
        return;
    }
    m_tls->startServerEncryption();
}

void TClientSession::ScheduleTurn() {
    if (m_turnScheduled || m_closing) return;
    m_turnScheduled = true;
    // Queued, so that the other links' frames come in between.
    QMetaObject::invokeMethod(this, &TClientSession::ReadFrames, Qt::QueuedConnection);
}

void TClientSession::ReadFrames() {
    // A TLS socket decrypts what came whenever it is flushed, and tells of it at once: the frames
    // that come while a request is handled wait for it, as they do on a plain socket.
    if (m_reading) return;
    m_turnScheduled = false;
    if (m_closing || m_waiting || m_sendingList || !Secured()) return;
    if (m_backlog > m_server.Limits().MaxBacklog) {
        m_heldByBacklog = true;
        return;
    }
    // No more than one frame of the link's limit is held beyond what the socket holds.
    m_reader.ReadFrom(*m_socket, qint64(m_reader.Limit()) + 4 - m_reader.Buffered());
    int handled = 0;
    std::optional<qint32> requestId;
    const QScopedValueRollback reading(m_reading, true);
    try {
        while (!m_closing && !m_waiting && handled < m_server.Limits().FramesPerTurn) {
            requestId = m_reader.FrontRequestId();
            std::optional<Link::TFrame> frame = m_reader.Next();
            if (!frame) break;
            ++handled;
            requestId = frame->RequestId;
            Handle(*frame);
        }
    } catch (const EReadError& e) {
        RefuseMalformed(requestId.value_or(0), e.Message());
        return;
    }
    if (!m_waiting && (handled == m_server.Limits().FramesPerTurn || m_socket->bytesAvailable() > 0))
        ScheduleTurn();
}

// --- the dispatch table ----------------------------------------------------------------------------

template <class TRequest, QByteArray (TClientSession::*Work)(const TRequest&)>
std::function<QByteArray()> TClientSession::Bind(TClientSession& session, TBufferProtocol& in) {
    return [&session, request = TRequest::Read(in)] { return (session.*Work)(request); };
}

std::span<const TClientSession::TRequestRow> TClientSession::Requests() {
    using K = Link::Kind;
    using S = TClientSession;
    static const TRequestRow rows[] = {
        {K::Login, false, &Bind<Link::TLoginRequest, &S::Login>},
        {K::Command, true, &Bind<Link::TCommandRequest, &S::Command>},
        {K::Query, true, &Bind<Link::TQueryRequest, &S::Query>},
        {K::LoadObjects, true, &Bind<TNoFields, &S::LoadObjects>},
        {K::StoreObject, true, &Bind<Link::TStoreObjectRequest, &S::StoreObject>},
        {K::StoreObjects, true, &Bind<Link::TStoreObjectsRequest, &S::StoreObjects>},
        {K::LoadTable, true, &Bind<Link::TLoadTableRequest, &S::LoadTable>},
        {K::ApplyTable, true, &Bind<Link::TApplyTableRequest, &S::ApplyTable>},
        {K::Logout, true, &Bind<TNoFields, &S::Logout>},
    };
    return rows;
}

const TClientSession::TRequestRow* TClientSession::RequestRow(Link::Kind kind) {
    const std::span<const TRequestRow> rows = Requests();
    const auto it =
        std::find_if(rows.begin(), rows.end(), [kind](const TRequestRow& r) { return r.Kind == kind; });
    return it == rows.end() ? nullptr : &*it;
}

void TClientSession::Handle(Link::TFrame& frame) {
    const TRequestRow* row = RequestRow(frame.FrameKind);
    if (!row) throw EReadError(QStringLiteral("Kind %1 is no request").arg(int(frame.FrameKind)));
    if (frame.FrameKind == Link::Kind::Login && !m_account) {
        BeginLogin(frame.RequestId, Link::TLoginRequest::Read(frame.Body));
        return;
    }
    // A field that does not read is malformed input: it closes the link, logged in or not.
    const std::function<QByteArray()> work = row->Read(*this, frame.Body);

    Link::TReply reply;
    m_requestId = frame.RequestId;
    try {
        if (row->NeedsLogin && !m_account) throw EVeskoraReplyError(QStringLiteral("Not logged in"));
        reply = Link::TReply::Success(work());
    } catch (const EReadError&) {
        throw;
    } catch (const Exception& e) {
        reply = Link::TReply::Refusal(QString::fromLatin1(e.ClassName()), e.Message());
    } catch (const std::exception& e) {
        reply = Link::TReply::Refusal(QStringLiteral("Exception"), QString::fromLocal8Bit(e.what()));
    }
    // Taken whatever the answer, so that a refused command leaves nothing behind.
    const std::function<void()> afterReply = m_server.Commands().TakeAfterReply();
    Answer(frame, reply);
    if (afterReply && reply.Ok) afterReply();
}

void TClientSession::Answer(const Link::TFrame& frame, const Link::TReply& reply) {
    if (m_closing) return;
    Send(Link::Kind::Reply, frame.RequestId, Link::Fields(reply));
    // Out at once: the host waits for it, and the status a command changed is encoded in the
    // next turn of the loop, before the socket would be written otherwise. What the request
    // broadcast to the other hosts goes with it: a host that got its reply may send its next
    // request at once, and the broadcasts of both would count as waiting together.
    m_server.FlushSessions();
    if (frame.FrameKind == Link::Kind::Logout && reply.Ok) {
        qCInfo(lcLink).noquote() << QStringLiteral("%1 logged out from %2").arg(m_account->Name, m_peer);
        m_closing = true;
        m_server.SessionEnded(this);
        m_socket->disconnectFromHost();
    }
}

// --- the requests ----------------------------------------------------------------------------------

QByteArray TClientSession::Login(const Link::TLoginRequest&) {
    // A link that has not logged in has its login checked apart (BeginLogin).
    throw EVeskoraReplyError(QStringLiteral("Already logged in as %1").arg(m_account->Name));
}

void TClientSession::BeginLogin(qint32 requestId, const Link::TLoginRequest& request) {
    m_waiting = true;
    const QString user = request.User;
    m_server.Logins().Verify(this, m_socket->peerAddress(), user, request.Password,
                             [this, requestId, user](std::optional<TSiteStore::TAccount> account) {
                                 EndLogin(requestId, user, std::move(account));
                             });
}

void TClientSession::EndLogin(qint32 requestId, const QString& user,
                              std::optional<TSiteStore::TAccount> account) {
    m_waiting = false;
    if (m_closing) return;
    Link::TFrame frame;
    frame.FrameKind = Link::Kind::Login;
    frame.RequestId = requestId;
    if (!account) {
        ++m_failedLogins;
        // As much of the name as tells who was tried: a flood of long names fills no log.
        const QString shown = user.size() > 64 ? user.left(64) + QStringLiteral("…") : user;
        qCInfo(lcLink).noquote() << QStringLiteral("login of \"%1\" from %2 refused").arg(shown, m_peer);
        // The name as typed, never the password. The refusal goes out even if the log cannot be
        // written: this runs from the event loop, where nothing may escape.
        try {
            m_server.LogEvent(
                TLinkServer::FailedLoginEventCode, 0,
                QStringLiteral("Ebaõnnestunud sisselogimine: \"%1\" aadressilt %2").arg(shown, m_peer));
        } catch (const Exception& e) {
            qCWarning(lcLink).noquote() << QStringLiteral("failed login not logged: %1").arg(e.Message());
        }
        Answer(frame, Link::TReply::Refusal(QStringLiteral("EVeskoraReplyError"),
                                            QStringLiteral("Vale kasutajanimi või parool")));
        if (m_failedLogins >= MaxFailedLogins) {
            qCWarning(lcLink).noquote()
                << QStringLiteral("connection %1 closed: %2 wrong passwords").arg(m_peer).arg(m_failedLogins);
            CloseAfterReplies();
            return;
        }
        ScheduleTurn();
        return;
    }
    m_account = std::move(account);
    m_loginDeadline->stop();
    m_reader.SetLimit(Link::MaxFrameSize);
    qCInfo(lcLink).noquote() << QStringLiteral("%1 logged in from %2").arg(m_account->Name, m_peer);
    Link::TLoginReply reply;
    reply.AccountClass = m_account->AccountClass;
    reply.UserId = m_account->Id;
    reply.Access = m_server.Rights().Info();
    Answer(frame, Link::TReply::Success(Link::Fields(reply)));
    SendWelcome();
    ScheduleTurn();
}

void TClientSession::SendWelcome() {
    using K = TAccessRights::Kind;
    const TAccessRights& rights = m_server.Rights();
    const quint8 accountClass = AccountClass();
    Link::TServiceStatus status;
    status.Online = true;
    for (const QString& name : TCommandHandlers::Names())
        if (rights.Allows(K::Command, SoyalComponentId, name, accountClass)) status.Commands.append(name);
    for (const QString& name : TMapStore::Names())
        if (rights.Allows(K::Command, TAccessRights::HostComponent, name, accountClass))
            status.Commands.append(name);
    if (rights.Allows(K::Command, TAccessRights::HostComponent, WireNames::Command::BackupSite, accountClass))
        status.Commands.append(WireNames::Command::BackupSite);
    for (const QString& name : TServerTables::Names())
        if (rights.Allows(K::TableWrite, TServerTables::ComponentOf(name), name, accountClass))
            status.WritableTables.append(name);
    for (const QString& name : TQueryHandlers::Names())
        if (rights.Allows(K::Query, SoyalComponentId, name, accountClass)) status.Queries.append(name);
    Send(status.FrameKind, 0, Link::Fields(status));
    const Link::TServiceInfoMessage info{m_server.InfoFor(accountClass)};
    Send(info.FrameKind, 0, Link::Fields(info));
    m_server.EncodeStatus(m_server.AllStatusIds(), [this](const QByteArray& frame) {
        SendRaw(frame);
        Flush();
    });
    // The log as it stands, oldest first, so that the host's view starts where the service is;
    // the live events follow. At every login, so a host that comes back fills its gap.
    if (m_server.FollowsLog(accountClass))
        for (const Link::TLogEvent& event : m_server.Store().LatestEvents(TLinkServer::LatestEventsAtLogin))
            SendRaw(Link::EncodeFrame(event));
    Send(Link::Kind::EventsDone, 0, {});
}

QByteArray TClientSession::Command(const Link::TCommandRequest& request) {
    const TLinkServer::TEventBatch events(m_server);
    if (request.Name == WireNames::Command::BackupSite) {
        m_server.Rights().Require(TAccessRights::Kind::Command, TAccessRights::HostComponent, request.Name,
                                  AccountClass());
        // Where it goes is the service's to say: a payload could only be a path, and is refused.
        if (!request.Payload.isEmpty())
            throw EVeskoraReplyError(QStringLiteral("%1 takes no payload").arg(request.Name));
        return m_server.Backup(m_account->Name);
    }
    if (TMapStore::Has(request.Name)) {
        // The maps are the host's: their rights are of the host's component.
        m_server.Rights().Require(TAccessRights::Kind::Command, TAccessRights::HostComponent, request.Name,
                                  AccountClass());
        const QString account = m_account->Name;
        return m_server.Maps().Execute(request.Name, request.Payload, [&](const QString& text) {
            m_server.Log(0, QStringLiteral("%1 (%2)").arg(text, account));
        });
    }
    if (!TCommandHandlers::Names().contains(request.Name))
        throw EVeskoraReplyError(QStringLiteral("Unknown command %1").arg(request.Name));
    m_server.Rights().Require(TAccessRights::Kind::Command, SoyalComponentId, request.Name, AccountClass());
    const QString account = m_account->Name;
    // PINs are for the accounts that may change the cards.
    const bool seesPins = m_server.Rights().Allows(TAccessRights::Kind::Command, SoyalComponentId,
                                                   WireNames::Command::SetUserInfo, AccountClass());
    QByteArray reply = m_server.Commands().Execute(
        request.Name, request.Payload,
        [&](qint32 objectId, const QString& text) {
            m_server.Log(objectId, QStringLiteral("%1 (%2)").arg(text, account));
        },
        seesPins, m_cardBatch);
    if (request.Name == WireNames::Command::EndCardBatch) m_hasCardRun = false;
    return reply;
}

void TClientSession::DropCardRun() {
    if (!std::exchange(m_hasCardRun, false)) return;
    try {
        const TLinkServer::TEventBatch events(m_server);
        TSiteStore::TTransaction transaction(m_server.Store());
        const QString account = m_account ? m_account->Name : m_peer;
        m_server.Commands().Cards().EndBatch(m_cardBatch, false, [&](qint32 objectId, const QString& text) {
            m_server.Log(objectId, QStringLiteral("%1 (%2, ühendus katkes)").arg(text, account));
        });
        transaction.Commit();
    } catch (const Exception& e) {
        // The start of the service deletes what is left.
        qCWarning(lcLink).noquote() << QStringLiteral(
                                           "connection %1: its consecutive cards stay until a restart: %2")
                                           .arg(m_peer, e.Message());
    }
}

QByteArray TClientSession::Query(const Link::TQueryRequest& request) {
    if (!TQueryHandlers::Names().contains(request.Name))
        throw EVeskoraReplyError(QStringLiteral("Unknown query %1").arg(request.Name));
    m_server.Rights().Require(TAccessRights::Kind::Query, SoyalComponentId, request.Name, AccountClass());
    TBufferProtocol reply;
    m_server.Queries().Execute(request.Name, request.Params).Write(reply);
    return reply.Data();
}

QByteArray TClientSession::LoadObjects(const TNoFields&) {
    m_server.Rights().Require(TAccessRights::Kind::TableRead, TAccessRights::HostComponent,
                              WireNames::Table::SysObjects, AccountClass());
    // In chunks before the reply, written from the objects themselves: the whole list in one frame,
    // or a copy of it, would be held beside them. Nothing changes the objects while this runs.
    const auto next = m_server.Objects().RecordWriter(m_server.SeesSecrets(AccountClass()));
    Link::TFrameWriter writer;
    qint32 sent = 0;
    // A host reads a chunk while the next is written; chunks waiting beyond a few would be a copy
    // of the list held here. A host that takes longer than a moment is not waited for again.
    constexpr qint64 MostWaiting = 2 * 1024 * 1024;
    bool waitForHost = true;
    while (!m_closing) {
        TBufferProtocol& frame = writer.Begin(Link::TObjectList::FrameKind, m_requestId);
        const qint32 count = Link::TObjectList::WriteChunkFrom(frame, next);
        if (count == 0) break;
        // Asked for by the host, so the chunks count as a reply, not against its broadcast backlog.
        Write(writer.Finish(), true);
        Flush();
        sent += count;
        if (waitForHost && !m_closing && Unsent() > MostWaiting) {
            m_sendingList = true;
            while (waitForHost && !m_closing && Unsent() > MostWaiting)
                waitForHost = m_socket->waitForBytesWritten(100);
            m_sendingList = false;
        }
    }
    return Link::Fields(Link::TObjectListEnd{sent});
}

QByteArray TClientSession::StoreObject(const Link::TStoreObjectRequest& request) {
    m_server.Rights().Require(TAccessRights::Kind::TableWrite, TAccessRights::HostComponent,
                              WireNames::Table::SysObjects, AccountClass());
    return m_server.StoreObject(request.Action, request.Record);
}

QByteArray TClientSession::StoreObjects(const Link::TStoreObjectsRequest& request) {
    m_server.Rights().Require(TAccessRights::Kind::TableWrite, TAccessRights::HostComponent,
                              WireNames::Table::SysObjects, AccountClass());
    return m_server.StoreObjects(request.Records);
}

void TClientSession::RequireTable(TAccessRights::Kind kind, const QString& table) const {
    if (!TServerTables::Has(table)) throw EVeskoraReplyError(QStringLiteral("Unknown table %1").arg(table));
    m_server.Rights().Require(kind, TServerTables::ComponentOf(table), table, AccountClass());
}

QByteArray TClientSession::LoadTable(const Link::TLoadTableRequest& request) {
    RequireTable(TAccessRights::Kind::TableRead, request.Table);
    Link::TTableReply reply;
    try {
        if (TServerTables::IsCardRun(request.Table)) {
            reply.Rows = LoadCardRun(request);
            for (const char* column : TMultiCreateCardsLoad::Columns)
                reply.Columns.append(QString::fromLatin1(column));
            return Link::Fields(reply);
        }
        reply.Rows = m_server.Tables().Load(request.Table, request.Params, reply.Columns);
    } catch (const EConvertError& e) {
        throw EVeskoraReplyError(QStringLiteral("%1: %2").arg(request.Table, e.Message()));
    }
    return Link::Fields(reply);
}

QByteArray TClientSession::ApplyTable(const Link::TApplyTableRequest& request) {
    RequireTable(TAccessRights::Kind::TableWrite, request.Table);
    TBufferProtocol batch(request.Changes);
    Link::TApplyTableReply reply;
    try {
        // Either name edits the session's run: the host writes its changes under the second.
        if (TServerTables::IsCardRun(request.Table)) {
            m_server.Commands().Cards().EditBatch(m_cardBatch, batch, m_server.Commands().CardFormat());
            return Link::Fields(reply);
        }
        reply.NewIds = m_server.Tables().Apply(request.Table, batch, m_account->Id);
    } catch (const EReadError& e) {
        // The frame was sound; only the batch inside it is not.
        throw EVeskoraReplyError(
            QStringLiteral("Malformed change batch for %1: %2").arg(request.Table, e.Message()));
    }
    if (request.Table == WireNames::Table::Schedule) m_server.ScheduleChanged();
    return Link::Fields(reply);
}

TQueryResult TClientSession::LoadCardRun(const Link::TLoadTableRequest& request) {
    TCardImports& cards = m_server.Commands().Cards();
    // Loaded under the second name, the run is the one made; under the first it is made anew.
    if (request.Table == WireNames::Table::MultiCreateCardsUpd) return cards.BatchRows(m_cardBatch);
    const TMultiCreateCardsLoad load = TMultiCreateCardsLoad::FromParams(request.Params);
    const TLinkServer::TEventBatch events(m_server);
    const QString account = m_account->Name;
    TQueryResult rows = cards.CreateRun(
        m_cardBatch, load, m_server.Commands().CardFormat(), [&](qint32 objectId, const QString& text) {
            m_server.Log(objectId, QStringLiteral("%1 (%2)").arg(text, account));
        });
    m_hasCardRun = true;
    return rows;
}

QByteArray TClientSession::Logout(const TNoFields&) {
    return {};
}
