#include "ServiceClient.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "service/LinkServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <unistd.h>

// What a link may cost the service: hosts that do not log in, that send too much or read too
// little, and floods of wrong passwords, each against a service of its own.
namespace {

using Link::Kind;

class LinkLimitsTest : public ::testing::Test {
protected:
    void Start(const QStringList& options = {}) {
        ASSERT_TRUE(m_dir.isValid());
        m_site = m_dir.filePath(QStringLiteral("site.db"));
        ASSERT_TRUE(m_service.Start(m_site, true, 20, options)) << m_service.Errors().constData();
    }

    std::unique_ptr<TServiceClient> LogIn(const QString& account) {
        auto client = std::make_unique<TServiceClient>();
        EXPECT_TRUE(client->Connect(m_service.Port()));
        const TServiceClient::TReply reply = client->Login(account, Token(m_site, account));
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        EXPECT_TRUE(client->WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::EventsDone; }));
        return client;
    }

    QTemporaryDir m_dir;
    QString m_site;
    TServiceProcess m_service;
};

// The frames a raw socket has received so far, read without waiting for more.
struct TRawReader {
    QTcpSocket& Socket;
    Link::TFrameReader Reader;
    QList<Link::TFrame> Frames;

    void Poll(int waitMs = 0) {
        if (Socket.bytesAvailable() == 0) Socket.waitForReadyRead(waitMs);
        Reader.Append(Socket.readAll());
        while (std::optional<Link::TFrame> frame = Reader.Next())
            Frames.append(std::move(*frame));
    }
    int Replies() const {
        int n = 0;
        for (const Link::TFrame& f : Frames)
            n += f.FrameKind == Kind::Reply;
        return n;
    }
};

QByteArray Head(quint32 length, Kind kind, qint32 requestId) {
    QByteArray bytes(9, '\0');
    qToLittleEndian(length, bytes.data());
    bytes[4] = char(kind);
    qToLittleEndian(requestId, bytes.data() + 5);
    return bytes;
}

TEST_F(LinkLimitsTest, AFloodOfWrongPasswordsOnManyLinksIsSlowedWhileAGoodLoginGoesThrough) {
    // The flood takes seconds to be answered; the login deadline, which has its own test, is out of
    // its way (under a sanitizer the default one ended links before their last answer).
    Start({QStringLiteral("--max-login-delay"), QStringLiteral("1000"), QStringLiteral("--login-timeout"),
           QStringLiteral("120000")});
    constexpr int Links = 30;
    constexpr int Tries = 5;
    std::vector<std::unique_ptr<TServiceClient>> flood;
    for (int i = 0; i < Links; ++i) {
        auto link = std::make_unique<TServiceClient>();
        ASSERT_TRUE(link->Connect(m_service.Port()));
        QByteArray burst;
        for (int t = 0; t < Tries; ++t)
            burst += Link::EncodeFrame(
                Link::TLoginRequest{QStringLiteral("admin"), QStringLiteral("arvatud%1").arg(t)}, 1 + t);
        link->Socket().write(burst);
        link->Socket().flush();
        flood.push_back(std::move(link));
    }

    TServiceClient good;
    ASSERT_TRUE(good.Connect(m_service.Port()));
    // Throws when there is no reply in the client's time-out.
    const TServiceClient::TReply reply =
        good.Login(QStringLiteral("operator"), Token(m_site, QStringLiteral("operator")));
    EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);

    // The good login did not wait for the flood: some of it is still unanswered. (How much depends
    // on the machine's pace, which is not this test's to know.)
    std::vector<std::unique_ptr<TRawReader>> readers;
    int answered = 0;
    for (const auto& link : flood) {
        readers.push_back(std::make_unique<TRawReader>(TRawReader{link->Socket(), {}, {}}));
        readers.back()->Poll();
        answered += readers.back()->Replies();
    }
    EXPECT_LT(answered, Links * Tries);

    // Every wrong password is still answered as one, each link ending after its last.
    const QDeadlineTimer deadline(120000);
    for (size_t i = 0; i < flood.size(); ++i) {
        const auto& link = flood[i];
        TRawReader& raw = *readers[i];
        while (raw.Replies() < Tries && link->Socket().state() == QAbstractSocket::ConnectedState &&
               !deadline.hasExpired())
            raw.Poll(1000);
        ASSERT_EQ(raw.Replies(), Tries);
        for (Link::TFrame& frame : raw.Frames)
            EXPECT_EQ(Link::TReply::Read(frame.Body).Message, QStringLiteral("Vale kasutajanimi või parool"));
        EXPECT_TRUE(link->WaitForDisconnect());
    }
    // The service serves on.
    EXPECT_FALSE(good.LoadObjects().isEmpty());
}

TEST_F(LinkLimitsTest, AFrameThatDoesNotReadIsRefusedWithItsRequestIdBeforeTheLinkCloses) {
    Start();
    const QByteArray bigLogin =
        Link::EncodeFrame(Link::TLoginRequest{QString(100 * 1024, QLatin1Char('a')), QString()}, 7);
    TBufferProtocol pastTheEnd; // a user name of 64 bytes of which 2 came
    pastTheEnd.WriteInt(64);
    pastTheEnd.WriteBytes(QByteArrayLiteral("ab"));
    const struct {
        const char* What;
        QByteArray Bytes;
        qint32 RequestId;
    } cases[] = {
        {"a frame beyond the limit before the login, all of it", bigLogin, 7},
        {"only the head of a frame beyond the limit", Head(100 * 1024 * 1024, Kind::Login, 8), 8},
        {"a kind that is no request", Link::EncodeFrame(Kind(99), 9, {}), 9},
        {"a login whose name runs past the frame", Link::EncodeFrame(Kind::Login, 10, pastTheEnd.Data()), 10},
        {"a frame too short for its id", QByteArray::fromHex("020000004001"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TServiceClient bad;
        ASSERT_TRUE(bad.Connect(m_service.Port()));
        bad.Socket().write(c.Bytes);
        bad.Socket().flush();
        TRawReader raw{bad.Socket(), {}, {}};
        const QDeadlineTimer deadline(TServiceClient::TimeoutMs);
        while (raw.Frames.isEmpty() && bad.Socket().state() == QAbstractSocket::ConnectedState &&
               !deadline.hasExpired())
            raw.Poll(200);
        raw.Poll();
        ASSERT_EQ(raw.Frames.size(), 1);
        EXPECT_EQ(raw.Frames[0].FrameKind, Kind::Reply);
        EXPECT_EQ(raw.Frames[0].RequestId, c.RequestId);
        const Link::TReply reply = Link::TReply::Read(raw.Frames[0].Body);
        EXPECT_FALSE(reply.Ok);
        EXPECT_EQ(reply.ErrorClass, QStringLiteral("EReadError"));
        EXPECT_TRUE(bad.WaitForDisconnect());
    }

    // Once logged in, a host may send frames of that size.
    auto host = LogIn(QStringLiteral("viewer"));
    const TServiceClient::TReply query =
        host->Call(Link::TQueryRequest{QString(100 * 1024, QLatin1Char('q')), {}});
    EXPECT_FALSE(query.Ok);
    EXPECT_TRUE(query.Message.startsWith(QStringLiteral("Unknown query")));
    EXPECT_FALSE(host->LoadObjects().isEmpty());
}

TEST_F(LinkLimitsTest, ConnectionsBeyondTheCapAreRefusedAndALinkThatNeverLogsInIsClosedAtItsDeadline) {
    Start({QStringLiteral("--max-connections"), QStringLiteral("4"), QStringLiteral("--login-timeout"),
           QStringLiteral("1500")});
    auto host = LogIn(QStringLiteral("viewer"));
    std::vector<std::unique_ptr<TServiceClient>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<TServiceClient>());
        ASSERT_TRUE(idle.back()->Connect(m_service.Port()));
        // A request before the login is refused, not ended: its answer shows that the service has
        // taken the link, so the fifth is the one beyond the cap.
        const TServiceClient::TReply refused =
            idle.back()->Call(Link::TQueryRequest{QStringLiteral("x"), {}});
        EXPECT_EQ(refused.Message, QStringLiteral("Not logged in"));
    }
    // Send half a frame, as a slow attacker would, to keep the link busy.
    idle[0]->Socket().write(Head(64, Kind::Login, 1));
    idle[0]->Socket().flush();
    for (int i = 0; i < 3; ++i) {
        TServiceClient beyond;
        // Closed as it comes: its handshake never ends.
        EXPECT_FALSE(beyond.Connect(m_service.Port())) << i;
        EXPECT_TRUE(beyond.WaitForDisconnect(5000)) << i;
    }
    // The logged-in host is served meanwhile and outlives the deadline; the idle links do not.
    EXPECT_FALSE(host->LoadObjects().isEmpty());
    for (const auto& link : idle)
        EXPECT_TRUE(link->WaitForDisconnect());
    EXPECT_FALSE(host->LoadObjects().isEmpty());

    // Their places are free again.
    auto later = LogIn(QStringLiteral("operator"));
    EXPECT_FALSE(later->LoadObjects().isEmpty());
}

// The CPU time the process has used, in clock ticks.
qint64 CpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    // The fields after the command's name, which is in parentheses: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

TEST_F(LinkLimitsTest, LinksThatNeverLogInDoNotUseUpTheDescriptorsOfAServiceWithFew) {
    ASSERT_TRUE(m_dir.isValid());
    m_site = m_dir.filePath(QStringLiteral("site.db"));
    m_service.SetDescriptorLimit(64);
    // Their deadline lies beyond the test: only the caps free the places.
    ASSERT_TRUE(
        m_service.Start(m_site, true, 20, {QStringLiteral("--login-timeout"), QStringLiteral("600000")}))
        << m_service.Errors().constData();
    std::vector<std::unique_ptr<TServiceClient>> idle;
    for (int i = 0; i < 80; ++i) {
        idle.push_back(std::make_unique<TServiceClient>());
        ASSERT_TRUE(idle.back()->Connect(m_service.Port())) << i;
    }
    // The oldest that never logged in made room for the later ones.
    EXPECT_TRUE(idle.front()->WaitForDisconnect(5000));
    // Idle, the service waits rather than spins: over a second it uses well under half of it.
    const qint64 before = CpuTicks(m_service.Pid());
    ASSERT_GE(before, 0);
    QThread::msleep(1000);
    EXPECT_LT(CpuTicks(m_service.Pid()) - before, ::sysconf(_SC_CLK_TCK) / 2);
    // A workstation gets in and is served.
    auto host = LogIn(QStringLiteral("viewer"));
    EXPECT_FALSE(host->LoadObjects().isEmpty());
    EXPECT_FALSE(idle.back()->WaitForDisconnect(100));
}

TEST_F(LinkLimitsTest, OneLinksBurstOfRequestsDoesNotKeepTheOthersWaiting) {
    Start();
    auto busy = LogIn(QStringLiteral("viewer"));
    auto admin = LogIn(QStringLiteral("admin"));
    Link::TObjectRecord record;
    for (const Link::TObjectRecord& r : admin->LoadObjects())
        if (r.ObjectType == QLatin1String("Node")) record = r;
    ASSERT_NE(record.Id, 0);

    constexpr int Burst = 1000;
    QByteArray burst;
    for (int i = 0; i < Burst; ++i)
        burst += Link::EncodeFrame(Kind::LoadObjects, 1000 + i, {});
    busy->Socket().write(burst);
    busy->Socket().flush();
    record.Name = QStringLiteral("Vahepeal");
    ASSERT_TRUE(admin->Store(SysObjectAction::Changed, record).Ok);

    // The change reaches the busy host before the end of its burst is answered.
    TRawReader raw{busy->Socket(), {}, {}};
    int repliesBefore = -1;
    const QDeadlineTimer deadline(60000);
    while (raw.Replies() < Burst && !deadline.hasExpired()) {
        raw.Poll(1000);
        if (repliesBefore >= 0) continue;
        int replies = 0;
        for (const Link::TFrame& f : raw.Frames) {
            if (f.FrameKind == Kind::Reply) ++replies;
            if (f.FrameKind == Kind::ObjectChanged) {
                repliesBefore = replies;
                break;
            }
        }
    }
    EXPECT_EQ(raw.Replies(), Burst);
    ASSERT_GE(repliesBefore, 0);
    EXPECT_LT(repliesBefore, Burst);
}

TEST_F(LinkLimitsTest, AHostThatStopsReadingIsDroppedAtItsBacklogWhileTheOthersKeepReceiving) {
    const struct {
        const char* What;
        QStringList Options;
    } cases[] = {
        {"the cap of one host", {QStringLiteral("--max-backlog"), QStringLiteral("1048576")}},
        {"the cap of all hosts", {QStringLiteral("--max-total-backlog"), QStringLiteral("4194304")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        m_service.Stop();
        QFile::remove(m_dir.filePath(QStringLiteral("site.db.tokens")));
        QFile::remove(m_dir.filePath(QStringLiteral("site.db")));
        Start(c.Options);
        auto stalled = LogIn(QStringLiteral("viewer"));
        auto reading = LogIn(QStringLiteral("viewer"));
        auto admin = LogIn(QStringLiteral("admin"));
        // An object of a kind the service keeps without reading it, with settings of some size.
        Link::TObjectRecord record;
        record.ObjectType = QStringLiteral("Drawing");
        record.TypeName = QStringLiteral("Drawing");
        record.Name = QStringLiteral("Korruse plaan");
        record.Params = QByteArray(512 * 1024, 'p');
        TServiceClient::TReply added = admin->Store(SysObjectAction::Added, record);
        ASSERT_TRUE(added.Ok) << qPrintable(added.Message);
        record = Link::TObjectRecord::Read(added.Result);
        // The reading host keeps up: it takes each broadcast before the next store. One left
        // unread would count as waiting beside the next, two frames against a cap of two.
        ASSERT_TRUE(reading->WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::ObjectChanged; }));

        // Far more than the cap and what the system's socket buffers hold.
        constexpr int Stores = 64;
        int seen = 0;
        for (int i = 0; i < Stores; ++i) {
            record.Params.fill(char('a' + i % 26));
            const TServiceClient::TReply stored = admin->Store(SysObjectAction::Changed, record);
            ASSERT_TRUE(stored.Ok) << i << " " << qPrintable(stored.Message);
            ++record.Revision; // each store raises it
            ASSERT_TRUE(reading->WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::ObjectChanged; }));
            ++seen;
        }
        EXPECT_EQ(seen, Stores);
        // The stalled host finds its link closed when it reads at last.
        EXPECT_TRUE(stalled->WaitForDisconnect(20000));
        EXPECT_FALSE(reading->LoadObjects().isEmpty());
    }
}

TEST_F(LinkLimitsTest, AFailedLoginIsInTheEventLogWithoutThePassword) {
    Start();
    auto admin = LogIn(QStringLiteral("admin"));
    const QString password = QStringLiteral("Sala-Parool-4711");
    TServiceClient intruder;
    ASSERT_TRUE(intruder.Connect(m_service.Port()));
    ASSERT_FALSE(intruder.Login(QStringLiteral("operator"), password).Ok);

    Link::TFrame frame;
    ASSERT_TRUE(admin->WaitFor(
        [](Link::TFrame& f) {
            return f.FrameKind == Kind::LogEvent &&
                   Link::TLogEvent::Read(f.Body).EventCode == TLinkServer::FailedLoginEventCode;
        },
        &frame));
    const Link::TLogEvent event = Link::TLogEvent::Read(frame.Body);
    EXPECT_TRUE(event.Text.contains(QStringLiteral("operator"))) << qPrintable(event.Text);
    EXPECT_FALSE(event.Text.contains(password));

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("events"));
        db.setDatabaseName(m_site);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT text FROM events WHERE code = %1")
                               .arg(TLinkServer::FailedLoginEventCode)));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), event.Text);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("events"));
    m_service.Stop();
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        QFile file(m_site + suffix);
        if (!file.open(QIODevice::ReadOnly)) continue;
        EXPECT_FALSE(file.readAll().contains(password.toUtf8())) << qPrintable(suffix);
    }
}

// The throttle alone, on a clock of its own: how the delay grows, whom it counts and when it forgets.
TEST(LoginThrottleTest, FailuresOfAnAddressAcrossNamesDelayItsRefusalsUntilAQuietWhile) {
    TLoginThrottle::TSettings settings;
    settings.FreeFailures = 2;
    settings.FirstDelayMs = 100;
    settings.MaxDelayMs = 1000;
    settings.ForgetAfterMs = 10000;
    TLoginThrottle throttle(settings);
    const QHostAddress here(QStringLiteral("127.0.0.1"));
    const QHostAddress there(QStringLiteral("10.0.0.7"));
    const QString names[] = {QStringLiteral("admin"), QStringLiteral("root"), QStringLiteral("x")};

    // Any name counts for the address: free, free, then doubling up to the ceiling.
    const int expected[] = {0, 0, 100, 200, 400, 800, 1000, 1000};
    qint64 now = 1000;
    for (int i = 0; i < int(std::size(expected)); ++i, now += 10)
        EXPECT_EQ(throttle.Failed(here, names[i % 3], now), expected[i]) << i;
    // Another address has its own count; a name that failed waits behind the others there only.
    EXPECT_EQ(throttle.Failed(there, names[0], now), 0);
    EXPECT_TRUE(throttle.Suspect(here, names[0], now));
    EXPECT_FALSE(throttle.Suspect(here, QStringLiteral("operator"), now));
    // A good password clears its name, not the address.
    throttle.Succeeded(here, names[0]);
    EXPECT_FALSE(throttle.Suspect(here, names[0], now));
    EXPECT_EQ(throttle.Failed(here, names[1], now), 1000);
    // After a quiet while all is forgotten.
    now += settings.ForgetAfterMs;
    EXPECT_FALSE(throttle.Suspect(here, names[1], now));
    EXPECT_EQ(throttle.Failed(here, names[1], now), 0);
}

} // namespace
