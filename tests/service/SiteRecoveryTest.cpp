// The service killed while it stores, and started again on the same file.
#include "core/LinkProtocol.h"
#include "model/AccessCommon.h"
#include "tests/support/TlsTestLink.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>
#include <map>

namespace {

using Link::Kind;

// The service as a child that is killed, never asked to stop.
class TKilledService {
public:
    // A test that returns early from a failed ASSERT still ends its child here, so no service
    // lives on with the site file open.
    ~TKilledService() { Kill(); }

    // Port 0 lets the system pick a free port, and the service tells which one in a line on its
    // standard output. False when the child does not start within 10 s, ends or stays silent for
    // 20 s without giving a line, or gives a line that does not read as a port number.
    bool Start(const QString& site, bool initDemo) {
        m_process = std::make_unique<QProcess>();
        // Forwards the child's error output alone; standard output must stay with QProcess,
        // because the port line is read from it.
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QStringLiteral("--site"), site, QStringLiteral("--listen"),
                         QStringLiteral("127.0.0.1:0"), QStringLiteral("--quiet")};
        if (initDemo) args << QStringLiteral("--init-demo");
        m_process->start(QStringLiteral(ACCESS_SERVICE), args);
        if (!m_process->waitForStarted(10000)) return false;
        const QDeadlineTimer deadline(20000);
        // The state is checked as well, so a service that refuses the file and exits ends the wait
        // at once and not after the full 20 s. A part of a line is not enough to leave the loop:
        // the port could be cut in the middle of its digits.
        while (!m_process->canReadLine() && !deadline.hasExpired() && m_process->state() == QProcess::Running)
            m_process->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        if (!m_process->canReadLine()) return false;
        m_port = quint16(m_process->readLine().trimmed().toUInt());
        return m_port != 0;
    }
    // SIGKILL: nothing of the service's own runs after it.
    void Kill() {
        // Without a process this does nothing, so the test may kill the service itself and leave
        // the destructor to run after it. The wait for the end matters: the next Start opens the
        // same file, and the killed process must have let go of its locks by then.
        if (!m_process) return;
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }
    quint16 Port() const { return m_port; }

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

// A line counts when it is exactly an account, one space and a password. Gives an empty text when
// the file does not open or the account is not in it.
QString TokenOf(const QString& site, const QString& account) {
    QFile file(site + QStringLiteral(".tokens"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split(QLatin1Char(' '));
        if (parts.size() == 2 && parts.at(0) == account) return parts.at(1);
    }
    return {};
}

// A host connection that sends requests without waiting and collects the replies by request id.
class TPipelinedLink {
public:
    bool Connect(quint16 port) { return TlsTestLink::Connect(m_socket, QStringLiteral("127.0.0.1"), port); }
    // The bytes may stay queued in the socket until ReadSome flushes them. The id returned is the
    // key under which the reply, its result and any object lists are filed.
    qint32 Send(Kind kind, const QByteArray& fields) {
        const qint32 id = m_nextId++;
        m_socket.write(Link::EncodeFrame(kind, id, fields));
        return id;
    }
    // Reads until the reply of the id came; false when the link ended or time ran out.
    bool WaitForReply(qint32 id, int timeoutMs = 10000) {
        // Replies to other requests are filed on the way, so replies can be waited for in any
        // order and one that is already there returns at once. True says that a reply came, not
        // that it was a success; Ok tells that.
        const QDeadlineTimer deadline(timeoutMs);
        while (!m_replies.count(id)) {
            if (deadline.hasExpired() || !ReadSome(int(std::max<qint64>(1, deadline.remainingTime()))))
                return false;
        }
        return true;
    }
    // Takes the replies that come within the time.
    void ReadFor(int ms) {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired())
            ReadSome(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    // Takes what the link still holds, also after the service is gone.
    void ReadRest() {
        // Stops once 100 ms bring no new bytes. A reply sent before the kill can still be in the
        // socket, and it acknowledges a store that has to survive.
        while (ReadSome(100)) {
        }
    }
    bool Ok(qint32 id) const { return m_replies.count(id) && m_replies.at(id); }
    const std::map<qint32, bool>& Replies() const { return m_replies; }
    // The names of the stored objects, as a host loads them.
    QSet<QString> ObjectNames() {
        // The lists come in frames of their own under this request's id, and the reply is taken as
        // the sign that they are complete. An empty set also stands for a failed request, which is
        // why the tests assert that it is not empty.
        const qint32 id = Send(Kind::LoadObjects, {});
        QSet<QString> names;
        if (!WaitForReply(id) || !Ok(id)) return names;
        for (const Link::TObjectRecord& r : m_objects[id])
            names.insert(r.Name);
        return names;
    }

private:
    bool ReadSome(int timeoutMs) {
        // Pushes out what Send queued before waiting for the answers. Bytes that are already
        // buffered are taken without a wait, since waitForReadyRead waits for new data and could
        // sit out the time although a reply is there.
        m_socket.flush();
        if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(timeoutMs)) return false;
        m_reader.Append(m_socket.readAll());
        // One read may bring several frames or a part of one; the reader keeps the remainder for
        // the next Append. Frames of kinds not handled here are dropped.
        while (std::optional<Link::TFrame> frame = m_reader.Next())
            if (frame->FrameKind == Link::TObjectList::FrameKind) {
                // Appended, not assigned: one request may be answered by more than one list frame.
                m_objects[frame->RequestId].append(Link::TObjectList::Read(frame->Body).Records);
            } else if (frame->FrameKind == Kind::Reply) {
                const bool ok = frame->Body.ReadBoolean();
                m_replies.emplace(frame->RequestId, ok);
                if (ok) {
                    TBufferProtocol result;
                    frame->Body.ReadStream(result);
                    m_results.emplace(frame->RequestId, result.Data());
                }
            }
        return true;
    }

    QSslSocket m_socket;
    Link::TFrameReader m_reader;
    std::map<qint32, bool> m_replies;
    std::map<qint32, QByteArray> m_results;
    std::map<qint32, QList<Link::TObjectRecord>> m_objects;
    qint32 m_nextId = 1;
};

bool LogIn(TPipelinedLink& link, const QString& site) {
    TBufferProtocol b;
    b.WriteString(QStringLiteral("engineer"));
    b.WriteString(TokenOf(site, QStringLiteral("engineer")));
    const qint32 id = link.Send(Kind::Login, b.Data());
    return link.WaitForReply(id) && link.Ok(id);
}

QByteArray NewChannel(int round, int i) {
    TCustomChannel channel;
    channel.SetChannelType(1);
    channel.SetAddress(QStringLiteral("10.%1.%2.%3:1621").arg(round).arg(i / 250).arg(i % 250 + 1));
    Link::TObjectRecord r;
    r.ObjectType = channel.ClassObjectType();
    r.TypeName = channel.ObjectTypeName();
    r.ComponentId = SoyalComponentId;
    r.Name = QStringLiteral("Kanal %1-%2").arg(round).arg(i);
    r.Description = Variant(QString(300, QLatin1Char('k')));
    TBufferProtocol params;
    channel.WriteParams(params);
    r.Params = params.Data();
    TBufferProtocol b;
    b.WriteInt(SysObjectAction::Added);
    r.Write(b);
    return b.Data();
}

// Each round opens the file that the last kill left, looks for all names acknowledged so far,
// stores more and kills again. A store whose reply never came may be in the file or not, and
// neither is counted as an error.
TEST(SiteRecoveryTest, AServiceKilledWhileStoringStartsAgainWithEveryAcknowledgedStore) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString site = dir.filePath(QStringLiteral("site.db"));
    QSet<QString> acknowledged;
    // Killed at another moment of the stores each time, so that some kills fall inside a commit;
    // the last time after every store was acknowledged.
    const int killAfterMs[] = {0, 5, 20, 50, 120, 300, -1};
    for (int round = 0; round < int(std::size(killAfterMs)); ++round) {
        TKilledService service;
        ASSERT_TRUE(service.Start(site, round == 0)) << "round " << round;
        TPipelinedLink link;
        ASSERT_TRUE(link.Connect(service.Port()));
        ASSERT_TRUE(LogIn(link, site)) << "round " << round;
        const QSet<QString> stored = link.ObjectNames();
        ASSERT_FALSE(stored.isEmpty());
        for (const QString& name : std::as_const(acknowledged))
            EXPECT_TRUE(stored.contains(name))
                << "round " << round << ": " << qPrintable(name) << " was lost";

        // Stores go out a few at a time, so that replies come back while later stores commit.
        std::map<qint32, QString> names;
        const auto send = [&](int count) {
            for (int k = 0; k < count; ++k) {
                // The number goes on from call to call, as the map grows by one with each request:
                // the second send(4) starts at 4. The name must be built just as NewChannel builds
                // it, because it is later looked for among the names the service lists.
                const int i = int(names.size());
                names[link.Send(Kind::StoreObject, NewChannel(round, i))] =
                    QStringLiteral("Kanal %1-%2").arg(round).arg(i);
            }
        };
        if (killAfterMs[round] < 0) {
            send(400);
            ASSERT_TRUE(link.WaitForReply(names.rbegin()->first, 60000));
        } else {
            const QDeadlineTimer deadline(killAfterMs[round]);
            // The body runs before the time is looked at, so even the round with 0 ms has four
            // stores under way when the kill comes.
            do {
                send(4);
                link.ReadFor(1);
            } while (!deadline.hasExpired());
        }
        service.Kill();
        link.ReadRest();
        // The replies also hold those of the login and the object list; their ids are not in names
        // and are passed over.
        for (const auto& [id, ok] : link.Replies())
            if (ok && names.count(id)) acknowledged.insert(names.at(id));
    }
    // The last round alone brings 400 names when all its stores are acknowledged. A smaller number
    // would mean that the loss checks had too little to look for.
    ASSERT_GE(acknowledged.size(), 400);
    // One more start, since the stores of the last round have not yet been read back from the
    // file.
    TKilledService last;
    ASSERT_TRUE(last.Start(site, false));
    TPipelinedLink link;
    ASSERT_TRUE(link.Connect(last.Port()));
    ASSERT_TRUE(LogIn(link, site));
    const QSet<QString> stored = link.ObjectNames();
    ASSERT_FALSE(stored.isEmpty());
    for (const QString& name : std::as_const(acknowledged))
        EXPECT_TRUE(stored.contains(name)) << qPrintable(name) << " was lost";
}

TEST(SiteRecoveryTest, AServiceOnAFileWithAnUndecodableValueStartsWithoutThatObject) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString site = dir.filePath(QStringLiteral("site.db"));
    {
        TKilledService first;
        ASSERT_TRUE(first.Start(site, true));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(site);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The count of changed rows guards the test: if no object had this name, the final check
        // for its absence would pass without any damage done.
        ASSERT_TRUE(
            q.exec(QStringLiteral("UPDATE sys_objects SET description = X'EE' WHERE name = 'Peauks'")));
        ASSERT_EQ(q.numRowsAffected(), 1);
        q.finish();
        db.close();
    }
    // Qt wants no connection or query object in use when a connection is removed, hence the block
    // above that ends both first.
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));
    TKilledService service;
    ASSERT_TRUE(service.Start(site, false));
    TPipelinedLink link;
    ASSERT_TRUE(link.Connect(service.Port()));
    ASSERT_TRUE(LogIn(link, site));
    const QSet<QString> names = link.ObjectNames();
    // A sound object of the same site must be listed, so the missing name cannot come from an
    // empty or failed list.
    EXPECT_TRUE(names.contains(QStringLiteral("Peamaja kontroller")));
    EXPECT_FALSE(names.contains(QStringLiteral("Peauks")));
}

} // namespace
