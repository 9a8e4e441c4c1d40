#include "ServiceClient.h"

#include "core/Exceptions.h"
#include "tests/support/TlsTestLink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTextStream>
#include <sys/resource.h>

bool TServiceProcess::Start(const QString& site, bool initDemo, double speed, const QStringList& options) {
    m_process = std::make_unique<QProcess>();
    // What the service says about closed connections belongs in the test's log.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--site"),   site,
                     QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                     QStringLiteral("--speed"),  QString::number(speed)};
    if (initDemo) args << QStringLiteral("--init-demo");
    // Doors forced open at random would change what a test sees; a test that wants them gives an
    // alarm interval.
    if (!options.contains(QStringLiteral("--alarm-interval")) &&
        !qEnvironmentVariableIsSet("ACCESS_SERVICE_ALARM_INTERVAL"))
        args << QStringLiteral("--quiet");
    // A test that dies must not leave its service behind, holding the test runner's output open.
    args << QStringLiteral("--parent-pid") << QString::number(QCoreApplication::applicationPid());
    args << options;
    if (const rlim_t limit = rlim_t(m_descriptorLimit); limit > 0)
        m_process->setChildProcessModifier([limit] {
            const rlimit descriptors{limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &descriptors);
        });
    m_process->start(QStringLiteral(ACCESS_SERVICE), args);
    if (!m_process->waitForStarted(10000)) return false;
    const QDeadlineTimer deadline(20000);
    while (!m_process->canReadLine() && !deadline.hasExpired() && m_process->state() == QProcess::Running)
        m_process->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    if (!m_process->canReadLine()) {
        m_errors = QStringLiteral("no port given; exit code %1").arg(m_process->exitCode()).toUtf8();
        return false;
    }
    bool ok = false;
    m_port = quint16(m_process->readLine().trimmed().toUInt(&ok));
    return ok && m_port != 0;
}

// Asks the service to end and gives it 5 seconds before killing it. The pointer is cleared at the
// end, so a second call, such as the one from the destructor, does nothing.
void TServiceProcess::Stop() {
    if (!m_process) return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

// Returns the exit code, or -1 when the process did not start, ran over 20 seconds or crashed. The
// errors are filled in only when it ended within the time.
int TServiceProcess::RunToEnd(const QStringList& args, QByteArray& errors) {
    QProcess process;
    process.start(QStringLiteral(ACCESS_SERVICE), args);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    errors = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Each line holds an account and its token with one space between; lines of any other shape are
// skipped. The result is empty when the file cannot be opened or the account is not in it.
QString Token(const QString& site, const QString& account) {
    QFile file(site + QStringLiteral(".tokens"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split(QLatin1Char(' '));
        if (parts.size() == 2 && parts.at(0) == account) return parts.at(1);
    }
    return {};
}

bool TServiceClient::Connect(quint16 port) {
    return TlsTestLink::Connect(m_socket, QStringLiteral("127.0.0.1"), port, TimeoutMs);
}

QString TServiceClient::PeerFingerprint() const {
    return LinkTls::Fingerprint(m_socket.peerCertificate());
}

// True means that bytes came in, not that a frame is complete: a partial frame stays in the reader
// until the rest arrives. Callers therefore look in the queues again and call once more until
// their deadline.
bool TServiceClient::ReadSome(int timeoutMs) {
    if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(timeoutMs)) return false;
    m_reader.Append(m_socket.readAll());
    // One read can bring several frames, so all complete ones are taken out.
    while (std::optional<Link::TFrame> frame = m_reader.Next()) {
        if (frame->FrameKind == Link::Kind::Reply)
            m_replies.push_back(std::move(*frame));
        else
            m_broadcasts.push_back(std::move(*frame));
    }
    return true;
}

TServiceClient::TReply TServiceClient::Call(Link::Kind kind, const QByteArray& fields) {
    const qint32 id = m_nextId++;
    m_socket.write(Link::EncodeFrame(kind, id, fields));
    m_socket.flush();
    const QDeadlineTimer deadline(TimeoutMs);
    for (;;) {
        // The queue is searched before the socket is read, and replies to other requests stay in
        // it. The frame is moved out before erase, which makes the iterator invalid.
        for (auto it = m_replies.begin(); it != m_replies.end(); ++it) {
            if (it->RequestId != id) continue;
            Link::TFrame frame = std::move(*it);
            m_replies.erase(it);
            const Link::TReply read = Link::TReply::Read(frame.Body);
            return TReply{read.Ok, read.ErrorClass, read.Message, TBufferProtocol(read.Result)};
        }
        if (deadline.hasExpired() || !ReadSome(int(std::max<qint64>(1, deadline.remainingTime()))))
            throw EVeskoraReplyError(QStringLiteral("no reply to request %1").arg(id));
    }
}

TServiceClient::TReply TServiceClient::Login(const QString& user, const QString& password) {
    return Call(Link::TLoginRequest{user, password});
}

TServiceClient::TReply TServiceClient::Command(const QString& name, const QByteArray& payload) {
    return Call(Link::TCommandRequest{name, payload});
}

TServiceClient::TReply TServiceClient::Store(int action, const Link::TObjectRecord& record) {
    return Call(Link::TStoreObjectRequest{action, record});
}

QList<Link::TObjectRecord> TServiceClient::LoadObjects() {
    // Call gives this number to the request it sends next, and the list chunks carry the same one.
    // It has to be noted before the call, which moves the counter on.
    const qint32 id = m_nextId;
    TReply reply = Call(Link::Kind::LoadObjects, {});
    if (!reply.Ok) throw EVeskoraReplyError(reply.Message);
    // The chunks came before the reply, among the broadcasts.
    QList<Link::TObjectRecord> records;
    // Only the chunks of this request are taken out; other broadcasts keep their order for a later
    // wait.
    for (auto it = m_broadcasts.begin(); it != m_broadcasts.end();) {
        if (it->FrameKind == Link::TObjectList::FrameKind && it->RequestId == id) {
            records.append(Link::TObjectList::Read(it->Body).Records);
            it = m_broadcasts.erase(it);
        } else {
            ++it;
        }
    }
    // The reply holds the number of records sent, so a lost chunk shows as an error and not as a
    // shorter list.
    const qint32 announced = Link::TObjectListEnd::Read(reply.Result).Count;
    if (announced != records.size())
        throw EReadError(
            QStringLiteral("object list of %1 records announced as %2").arg(records.size()).arg(announced));
    return records;
}

// Broadcasts ahead of the match are thrown away, so a later wait cannot find them. Tests that
// expect several events must wait for them in the order they arrive.
bool TServiceClient::WaitFor(const std::function<bool(Link::TFrame&)>& match, Link::TFrame* found,
                             int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (!m_broadcasts.empty()) {
            Link::TFrame frame = std::move(m_broadcasts.front());
            m_broadcasts.pop_front();
            // The predicate may read the body to decide. The position is put back so that the
            // caller can read the found frame from the same place.
            const qint64 start = frame.Body.Position();
            const bool matched = match(frame);
            frame.Body.SetPosition(start);
            if (matched) {
                if (found) *found = std::move(frame);
                return true;
            }
        }
        if (deadline.hasExpired() || !ReadSome(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
}

bool TServiceClient::WaitForDisconnect(int timeoutMs) {
    if (m_socket.state() == QAbstractSocket::UnconnectedState) return true;
    const QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        // Incoming bytes are dropped and never reach the frame reader, so frames arriving during
        // this wait are lost.
        m_socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        m_socket.readAll();
    }
    return m_socket.state() == QAbstractSocket::UnconnectedState;
}

// A refusal is thrown here, unlike in a plain call, and the columns are then left as they were.
TQueryResult TServiceClient::LoadTable(const QString& table, const QList<Variant>& params,
                                       QStringList& columns) {
    TReply reply = Call(Link::TLoadTableRequest{table, params});
    if (!reply.Ok) throw EVeskoraReplyError(reply.Message);
    Link::TTableReply read = Link::TTableReply::Read(reply.Result);
    columns = std::move(read.Columns);
    return std::move(read.Rows);
}

void TServiceClient::ApplyTable(const QString& table, const QByteArray& changes) {
    TReply reply = Call(Link::TApplyTableRequest{table, changes});
    if (!reply.Ok) throw EVeskoraReplyError(reply.Message);
}

// Reads the body once the kind fits, which moves its position; as a predicate of WaitFor this does
// no harm, since the position is restored there.
bool StatusOf(Link::TFrame& frame, qint32 id) {
    if (frame.FrameKind != Link::Kind::Status) return false;
    for (const Link::TStatusRecord& r : Link::TStatusBatch::Read(frame.Body).Records)
        if (r.ObjectId == id) return true;
    return false;
}
