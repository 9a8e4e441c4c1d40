#include "ClientSession.h"

#include "Exceptions.h"
#include "LinkServer.h"

#include <QTcpSocket>
#include <cstdio>

namespace {

// A request's fields were read but its work failed: the reply says why, the link stays.
struct TRefusal {
    QString ErrorClass;
    QString Message;
};

QList<Variant> ReadParams(TBufferProtocol& in) {
    const qint32 count = in.ReadInt();
    if (count < 0 || count > in.Remaining())
        throw EReadError(QStringLiteral("Invalid parameter count %1").arg(count));
    QList<Variant> params;
    for (qint32 i = 0; i < count; ++i)
        params.append(in.ReadVariant());
    return params;
}

} // namespace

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
        TBufferProtocol refusal;
        refusal.WriteBoolean(false);
        refusal.WriteString(QStringLiteral("EVeskoraReplyError"));
        refusal.WriteString(e.Message());
        frame = Link::EncodeFrame(kind, requestId, refusal.Data());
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

void TClientSession::Drop(const QString& reason) {
    if (m_closing) return;
    m_closing = true;
    std::fprintf(stderr, "access-service: connection %s closed: %s\n", qPrintable(m_peer),
                 qPrintable(reason));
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

void TClientSession::Handle(Link::TFrame& frame) {
    const qint32 id = frame.RequestId;
    QByteArray result;
    std::optional<TRefusal> refusal;
    // Everything but the request's own work reads fields: a failure there is malformed input.
    try {
        if (frame.FrameKind == Link::Kind::Login)
            result = Login(frame.Body);
        else
            result = Execute(frame.FrameKind, frame.Body);
    } catch (const EReadError&) {
        throw;
    } catch (const Exception& e) {
        refusal = TRefusal{QString::fromLatin1(e.ClassName()), e.Message()};
    } catch (const std::exception& e) {
        refusal = TRefusal{QStringLiteral("Exception"), QString::fromLocal8Bit(e.what())};
    }
    if (m_closing) return;
    TBufferProtocol reply;
    reply.WriteBoolean(!refusal);
    if (refusal) {
        reply.WriteString(refusal->ErrorClass);
        reply.WriteString(refusal->Message);
    } else {
        reply.WriteStream(TMemoryStream(result));
    }
    Send(Link::Kind::Reply, id, reply.Data());
    if (frame.FrameKind == Link::Kind::Login && !refusal) SendWelcome();
    if (frame.FrameKind == Link::Kind::Login && refusal && m_failedLogins >= MaxFailedLogins) {
        m_socket->flush();
        Drop(QStringLiteral("%1 wrong passwords").arg(m_failedLogins));
    }
    if (frame.FrameKind == Link::Kind::Logout && !refusal) {
        m_closing = true;
        m_server.SessionEnded(this);
        m_socket->disconnectFromHost();
    }
}

QByteArray TClientSession::Login(TBufferProtocol& in) {
    const QString user = in.ReadString();
    const QString password = in.ReadString();
    if (m_account) throw EVeskoraReplyError(QStringLiteral("Already logged in as %1").arg(m_account->Name));
    m_account = m_server.Accounts().Verify(user, password);
    if (!m_account) {
        ++m_failedLogins;
        throw EVeskoraReplyError(QStringLiteral("Vale kasutajanimi või parool"));
    }
    Link::TLoginReply reply;
    reply.AccountClass = m_account->AccountClass;
    reply.UserId = m_account->Id;
    reply.Access = m_server.Rights().Info();
    TBufferProtocol b;
    reply.Write(b);
    return b.Data();
}

void TClientSession::SendWelcome() {
    using K = TAccessRights::Kind;
    const TAccessRights& rights = m_server.Rights();
    const quint8 accountClass = AccountClass();
    TBufferProtocol status;
    status.WriteBoolean(true);
    QStringList commands;
    for (const QString& name : TCommandHandlers::Names())
        if (rights.Allows(K::Command, SoyalComponentId, name, accountClass)) commands.append(name);
    Link::WriteStringList(status, commands);
    QStringList tables;
    for (const QString& name : TServerTables::Names())
        if (rights.Allows(K::TableWrite, TServerTables::ComponentOf(name), name, accountClass))
            tables.append(name);
    Link::WriteStringList(status, tables);
    Send(Link::Kind::ServiceStatus, 0, status.Data());

    TBufferProtocol info;
    info.WriteStream(TMemoryStream(m_server.Info().Encode()));
    Send(Link::Kind::ServiceInfo, 0, info.Data());
    for (const QByteArray& frame : m_server.AllStatusFrames())
        SendRaw(frame);
    Send(Link::Kind::EventsDone, 0, {});
}

QByteArray TClientSession::Execute(Link::Kind kind, TBufferProtocol& in) {
    using K = TAccessRights::Kind;
    const TAccessRights& rights = m_server.Rights();
    const quint8 accountClass = AccountClass();
    switch (kind) {
    case Link::Kind::Command:
    case Link::Kind::Query:
    case Link::Kind::LoadObjects:
    case Link::Kind::StoreObject:
    case Link::Kind::LoadTable:
    case Link::Kind::ApplyTable:
    case Link::Kind::Logout:
        break;
    default:
        throw EReadError(QStringLiteral("Kind %1 is no request").arg(int(kind)));
    }

    switch (kind) {
    case Link::Kind::Command: {
        const QString name = in.ReadString();
        TMemoryStream payload;
        in.ReadStream(payload);
        if (!m_account) throw EVeskoraReplyError(QStringLiteral("Not logged in"));
        if (!TCommandHandlers::Names().contains(name))
            throw EVeskoraReplyError(QStringLiteral("Unknown command %1").arg(name));
        rights.Require(K::Command, SoyalComponentId, name, accountClass);
        const QString account = m_account->Name;
        return m_server.Commands().Execute(name, payload.Data(), [&](qint32 objectId, const QString& text) {
            m_server.Log(objectId, QStringLiteral("%1 (%2)").arg(text, account));
        });
    }
    case Link::Kind::Query: {
        const QString name = in.ReadString();
        ReadParams(in);
        if (!m_account) throw EVeskoraReplyError(QStringLiteral("Not logged in"));
        throw EVeskoraReplyError(QStringLiteral("Unknown query %1").arg(name));
    }
    case Link::Kind::LoadObjects: {
        if (!m_account) throw EVeskoraReplyError(QStringLiteral("Not logged in"));
        rights.Require(K::TableRead, TAccessRights::HostComponent, TAccessRights::SysObjects, accountClass);
        TBufferProtocol out;
        Link::WriteObjectList(out, m_server.Objects().Records());
        return out.Data();
    }
    case Link::Kind::StoreObject: {
        const qint32 action = in.ReadInt();
        Link::TObjectRecord record = Link::TObjectRecord::Read(in);
        if (!m_account) throw EVeskoraReplyError(QStringLiteral("Not logged in"));
        rights.Require(K::TableWrite, TAccessRights::HostComponent, TAccessRights::SysObjects, accountClass);
        return m_server.StoreObject(action, std::move(record));
    }
    case Link::Kind::LoadTable: {
        const QString table = in.ReadString();
        const QList<Variant> params = ReadParams(in);
        if (!m_account) throw EVeskoraReplyError(QStringLiteral("Not logged in"));
        if (!TServerTables::Has(table))
            throw EVeskoraReplyError(QStringLiteral("Unknown table %1").arg(table));
        rights.Require(K::TableRead, TServerTables::ComponentOf(table), table, accountClass);
        QStringList columns;
        TQueryResult rows;
        try {
            rows = m_server.Tables().Load(table, params, columns);
        } catch (const EConvertError& e) {
            throw EVeskoraReplyError(QStringLiteral("%1: %2").arg(table, e.Message()));
        }
        TBufferProtocol out;
        Link::WriteTable(out, columns, rows);
        return out.Data();
    }
    case Link::Kind::ApplyTable: {
        const QString table = in.ReadString();
        TBufferProtocol batch;
        in.ReadStream(batch);
        if (!m_account) throw EVeskoraReplyError(QStringLiteral("Not logged in"));
        if (!TServerTables::Has(table))
            throw EVeskoraReplyError(QStringLiteral("Unknown table %1").arg(table));
        rights.Require(K::TableWrite, TServerTables::ComponentOf(table), table, accountClass);
        try {
            m_server.Tables().Apply(table, batch);
        } catch (const EReadError& e) {
            // The frame was sound; only the batch inside it is not.
            throw EVeskoraReplyError(
                QStringLiteral("Malformed change batch for %1: %2").arg(table, e.Message()));
        }
        return {};
    }
    case Link::Kind::Logout:
        if (!m_account) throw EVeskoraReplyError(QStringLiteral("Not logged in"));
        return {};
    default:
        return {};
    }
}
