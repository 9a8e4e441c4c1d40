#include "ClientSession.h"

#include "Exceptions.h"
#include "LinkServer.h"
#include "ServiceLog.h"
#include "WireNames.h"

#include <QTcpSocket>
#include <algorithm>

TClientSession::TClientSession(QTcpSocket* socket, TLinkServer& server)
    : QObject(&server), m_socket(socket), m_server(server) {
    m_socket->setParent(this);
    m_peer = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    connect(m_socket, &QTcpSocket::readyRead, this, &TClientSession::ReadFrames);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_server.SessionEnded(this);
        deleteLater();
    });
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
    SendRaw(frame);
}

void TClientSession::SendRaw(const QByteArray& frame) {
    if (m_closing) return;
    if (m_socket->bytesToWrite() + frame.size() > MaxBacklog) {
        Drop(QStringLiteral("the host reads too slowly (%1 bytes waiting)").arg(m_socket->bytesToWrite()));
        return;
    }
    m_socket->write(frame);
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
    deleteLater();
}

void TClientSession::ReadFrames() {
    if (m_closing) return;
    m_reader.Append(m_socket->readAll());
    try {
        while (!m_closing) {
            std::optional<Link::TFrame> frame = m_reader.Next();
            if (!frame) break;
            Handle(*frame);
        }
    } catch (const EReadError& e) {
        Drop(QStringLiteral("malformed frame: %1").arg(e.Message()));
    }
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
    const qint32 id = frame.RequestId;
    const TRequestRow* row = RequestRow(frame.FrameKind);
    if (!row) throw EReadError(QStringLiteral("Kind %1 is no request").arg(int(frame.FrameKind)));
    // A field that does not read is malformed input: it closes the link, logged in or not.
    const std::function<QByteArray()> work = row->Read(*this, frame.Body);

    Link::TReply reply;
    m_requestId = id;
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
    if (m_closing) return;
    Send(Link::Kind::Reply, id, Link::Fields(reply));
    const bool login = frame.FrameKind == Link::Kind::Login;
    if (login && reply.Ok) SendWelcome();
    if (login && !reply.Ok && m_failedLogins >= MaxFailedLogins) {
        m_socket->flush();
        Drop(QStringLiteral("%1 wrong passwords").arg(m_failedLogins));
    }
    if (frame.FrameKind == Link::Kind::Logout && reply.Ok) {
        qCInfo(lcLink).noquote() << QStringLiteral("%1 logged out from %2").arg(m_account->Name, m_peer);
        m_closing = true;
        m_server.SessionEnded(this);
        m_socket->disconnectFromHost();
    }
}

// --- the requests ----------------------------------------------------------------------------------

QByteArray TClientSession::Login(const Link::TLoginRequest& request) {
    if (m_account) throw EVeskoraReplyError(QStringLiteral("Already logged in as %1").arg(m_account->Name));
    m_account = m_server.Accounts().Verify(request.User, request.Password);
    if (!m_account) {
        ++m_failedLogins;
        qCInfo(lcLink).noquote()
            << QStringLiteral("login of \"%1\" from %2 refused").arg(request.User, m_peer);
        throw EVeskoraReplyError(QStringLiteral("Vale kasutajanimi või parool"));
    }
    qCInfo(lcLink).noquote() << QStringLiteral("%1 logged in from %2").arg(m_account->Name, m_peer);
    Link::TLoginReply reply;
    reply.AccountClass = m_account->AccountClass;
    reply.UserId = m_account->Id;
    reply.Access = m_server.Rights().Info();
    return Link::Fields(reply);
}

void TClientSession::SendWelcome() {
    using K = TAccessRights::Kind;
    const TAccessRights& rights = m_server.Rights();
    const quint8 accountClass = AccountClass();
    Link::TServiceStatus status;
    status.Online = true;
    for (const QString& name : TCommandHandlers::Names())
        if (rights.Allows(K::Command, SoyalComponentId, name, accountClass)) status.Commands.append(name);
    for (const QString& name : TServerTables::Names())
        if (rights.Allows(K::TableWrite, TServerTables::ComponentOf(name), name, accountClass))
            status.WritableTables.append(name);
    Send(status.FrameKind, 0, Link::Fields(status));
    const Link::TServiceInfoMessage info{m_server.Info().Encode()};
    Send(info.FrameKind, 0, Link::Fields(info));
    m_server.EncodeStatus(m_server.AllStatusIds(), [this](const QByteArray& frame) {
        SendRaw(frame);
        Flush();
    });
    Send(Link::Kind::EventsDone, 0, {});
}

QByteArray TClientSession::Command(const Link::TCommandRequest& request) {
    if (!TCommandHandlers::Names().contains(request.Name))
        throw EVeskoraReplyError(QStringLiteral("Unknown command %1").arg(request.Name));
    m_server.Rights().Require(TAccessRights::Kind::Command, SoyalComponentId, request.Name, AccountClass());
    const QString account = m_account->Name;
    return m_server.Commands().Execute(
        request.Name, request.Payload, [&](qint32 objectId, const QString& text) {
            m_server.Log(objectId, QStringLiteral("%1 (%2)").arg(text, account));
        });
}

QByteArray TClientSession::Query(const Link::TQueryRequest& request) {
    throw EVeskoraReplyError(QStringLiteral("Unknown query %1").arg(request.Name));
}

QByteArray TClientSession::LoadObjects(const TNoFields&) {
    m_server.Rights().Require(TAccessRights::Kind::TableRead, TAccessRights::HostComponent,
                              WireNames::Table::SysObjects, AccountClass());
    // In chunks before the reply: the whole list in one frame would be held several times over.
    const QList<Link::TObjectRecord> records = m_server.Objects().Records();
    Link::TFrameWriter writer;
    qint32 sent = 0;
    qsizetype next = 0;
    while (next < records.size() && !m_closing) {
        const qsizetype first = next;
        next = Link::TObjectList::WriteChunk(writer.Begin(Link::TObjectList::FrameKind, m_requestId), records,
                                             next);
        SendRaw(writer.Finish());
        Flush();
        sent += qint32(next - first);
    }
    return Link::Fields(Link::TObjectListEnd{sent});
}

QByteArray TClientSession::StoreObject(const Link::TStoreObjectRequest& request) {
    m_server.Rights().Require(TAccessRights::Kind::TableWrite, TAccessRights::HostComponent,
                              WireNames::Table::SysObjects, AccountClass());
    return m_server.StoreObject(request.Action, request.Record);
}

void TClientSession::RequireTable(TAccessRights::Kind kind, const QString& table) const {
    if (!TServerTables::Has(table)) throw EVeskoraReplyError(QStringLiteral("Unknown table %1").arg(table));
    m_server.Rights().Require(kind, TServerTables::ComponentOf(table), table, AccountClass());
}

QByteArray TClientSession::LoadTable(const Link::TLoadTableRequest& request) {
    RequireTable(TAccessRights::Kind::TableRead, request.Table);
    Link::TTableReply reply;
    try {
        reply.Rows = m_server.Tables().Load(request.Table, request.Params, reply.Columns);
    } catch (const EConvertError& e) {
        throw EVeskoraReplyError(QStringLiteral("%1: %2").arg(request.Table, e.Message()));
    }
    return Link::Fields(reply);
}

QByteArray TClientSession::ApplyTable(const Link::TApplyTableRequest& request) {
    RequireTable(TAccessRights::Kind::TableWrite, request.Table);
    TBufferProtocol batch(request.Changes);
    try {
        m_server.Tables().Apply(request.Table, batch);
    } catch (const EReadError& e) {
        // The frame was sound; only the batch inside it is not.
        throw EVeskoraReplyError(
            QStringLiteral("Malformed change batch for %1: %2").arg(request.Table, e.Message()));
    }
    return {};
}

QByteArray TClientSession::Logout(const TNoFields&) {
    return {};
}
