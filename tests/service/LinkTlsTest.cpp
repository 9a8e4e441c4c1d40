/*
 * Runs the access service as a process of its own on a temporary site and checks, from outside,
 * how it treats its certificate, peers without encryption, encrypted frames and backups. The
 * fixture fixes one site path, and the certificate, port file, tokens and backup folder are all
 * found from it. The tests decide when to start and stop the service, because some of them prepare
 * or alter files while it is down. The fingerprint that a client sees in its handshake is the
 * measure against which the port file, the printed output and the backup are compared.
 */
#include "core/LinkTls.h"
#include "ServiceClient.h"
#include "core/SysObject.h"
#include "core/WireNames.h"
#include "service/SiteBackup.h"
#include "service/SiteCertificate.h"
#include "service/SiteStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

// The link's encryption as the service holds it: its certificate file, whom it answers, and the
// frames read from the decrypted stream.
namespace {

using Link::Kind;

class LinkTlsTest : public ::testing::Test {
protected:
    // Only the path is set here and no service is started, so a test can put a certificate file in
    // place before the first start.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_site = m_dir.filePath(QStringLiteral("site.db"));
    }
    QString CertificatePath() const { return TSiteCertificate::PathFor(m_site); }
    // The fingerprint is the second line of the port file, so the first is read and dropped. A
    // file that does not open gives an empty string, which cannot equal a real fingerprint.
    QString PortFileFingerprint() const {
        QFile file(m_site + QStringLiteral(".port"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        file.readLine();
        return QString::fromLatin1(file.readLine().trimmed());
    }
    // Runs the service's program once for its output alone. The checks are EXPECT and not ASSERT
    // because a fatal assertion needs a function that returns void.
    QString PrintedFingerprint() {
        QProcess process;
        process.start(QStringLiteral(ACCESS_SERVICE),
                      {QStringLiteral("--site"), m_site, QStringLiteral("--fingerprint")});
        EXPECT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        return QString::fromLatin1(process.readAllStandardOutput().trimmed());
    }

    // Members are destroyed in reverse order, so the service object goes before the folder that
    // its files lie in. Keep the folder declared first.
    QTemporaryDir m_dir;
    QString m_site;
    TServiceProcess m_service;
};

TEST_F(LinkTlsTest, TheCertificateIsMadeOnceKeptOwnerOnlyAndRenewedOnlyWhenAsked) {
    ASSERT_TRUE(m_service.Start(m_site, true)) << m_service.Errors().constData();
    TServiceClient client;
    ASSERT_TRUE(client.Connect(m_service.Port()));
    const QString first = client.PeerFingerprint();
    // The length is asserted before the comparisons, so that two empty strings cannot pass for
    // equal fingerprints.
    ASSERT_EQ(first.size(), 64);
    EXPECT_EQ(PortFileFingerprint(), first);
    // The owner's read and write bits are masked off, under both names that Qt reports them by,
    // and nothing may be left. A single group, other or execute bit fails the check.
    EXPECT_EQ(QFile::permissions(CertificatePath()) &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    const TSiteCertificate read = TSiteCertificate::Read(CertificatePath());
    EXPECT_GT(read.Certificate().expiryDate(), QDateTime::currentDateTimeUtc().addYears(15));
    m_service.Stop();
    // A copy put back by hand with wider permissions is made the owner's only again.
    QFile::setPermissions(CertificatePath(),
                          QFile::permissions(CertificatePath()) | QFile::ReadGroup | QFile::ReadOther);

    // Kept over a restart, and printed the same.
    EXPECT_EQ(PrintedFingerprint(), first);
    ASSERT_TRUE(m_service.Start(m_site, false)) << m_service.Errors().constData();
    TServiceClient again;
    ASSERT_TRUE(again.Connect(m_service.Port()));
    EXPECT_EQ(again.PeerFingerprint(), first);
    // Both the fingerprint run and the restart came after the permissions were widened. The check
    // shows that they are narrow again by now, not which of the two runs did it.
    EXPECT_EQ(QFile::permissions(CertificatePath()) & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
    m_service.Stop();

    ASSERT_TRUE(m_service.Start(m_site, false, 20, {QStringLiteral("--renew-certificate")}))
        << m_service.Errors().constData();
    TServiceClient renewed;
    ASSERT_TRUE(renewed.Connect(m_service.Port()));
    EXPECT_NE(renewed.PeerFingerprint(), first);
    // The port file has to follow the renewal: a leftover from the earlier start would still hold
    // the first fingerprint.
    EXPECT_EQ(renewed.PeerFingerprint(), PortFileFingerprint());
}

TEST_F(LinkTlsTest, AnExpiredOrMalformedCertificateFileIsRefusedAtTheStartWithWhy) {
    // The two numbers are the start and end of validity in seconds from now. This pair is valid
    // from an hour ago to an hour ahead; with 86400 seconds to a day, the expired one ran from ten
    // days ago to yesterday, and the future one starts in ten days.
    const LinkTls::TPemPair good = LinkTls::MakeSelfSigned(QStringLiteral("site"), -3600, 3600);
    // Same name and same validity as the good pair, so when its key is put beside the good
    // certificate, the mismatch is the only thing wrong.
    const LinkTls::TPemPair other = LinkTls::MakeSelfSigned(QStringLiteral("site"), -3600, 3600);
    const LinkTls::TPemPair expired = LinkTls::MakeSelfSigned(QStringLiteral("site"), -10 * 86400, -86400);
    const LinkTls::TPemPair future = LinkTls::MakeSelfSigned(QStringLiteral("site"), 10 * 86400, 20 * 86400);
    const struct {
        const char* What;
        QByteArray File;
        // A part of the expected error output, not the whole of it.
        const char* Said;
    } cases[] = {
        {"not PEM", "no certificate here\n", "is malformed"},
        {"a certificate without its key", good.Certificate, "is malformed"},
        {"the key of another certificate", good.Certificate + other.Key, "is malformed"},
        {"a cut certificate", good.Certificate.left(good.Certificate.size() / 2) + good.Key, "is malformed"},
        {"expired", expired.Certificate + expired.Key, "expired on"},
        {"not yet valid", future.Certificate + future.Key, "is valid only from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The permissions given to open() take effect only when it creates the file, so the file
        // of the case before has to go first.
        QFile::remove(CertificatePath());
        QFile file(CertificatePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner));
        file.write(c.File);
        file.close();
        QByteArray errors;
        // Port 0 leaves the choice of a free port to the system. The run has to end by itself with
        // exit code 1.
        EXPECT_EQ(TServiceProcess::RunToEnd({QStringLiteral("--site"), m_site, QStringLiteral("--listen"),
                                             QStringLiteral("127.0.0.1:0"), QStringLiteral("--init-demo")},
                                            errors),
                  1);
        EXPECT_TRUE(errors.contains(c.Said)) << errors.constData();
        EXPECT_TRUE(errors.contains("--renew-certificate")) << errors.constData();
        // No start has succeeded yet in this test, so a port file could only come from one of
        // these refused runs.
        EXPECT_FALSE(QFile::exists(m_site + QStringLiteral(".port")));
    }
    // The renewal mends it.
    ASSERT_TRUE(m_service.Start(m_site, true, 20, {QStringLiteral("--renew-certificate")}))
        << m_service.Errors().constData();
    // The file of the last case, not yet valid, was still in place at this start, so the renewal
    // had a bad file to replace.
    TServiceClient client;
    EXPECT_TRUE(client.Connect(m_service.Port()));
}

// Bytes a plain socket gets within the time, and whether the service closed it by then.
struct TPlainAnswer {
    QByteArray Bytes;
    // Stays false when the connection itself fails, so a caller that expects a closed link fails
    // then too.
    bool Closed = false;
    qint64 Ms = 0;
};
// Sends the bytes unencrypted and gathers what comes back until the service closes the link or the
// time is up. Reaching the time limit is no error here: it shows as Closed being false.
TPlainAnswer PlainAnswer(quint16 port, const QByteArray& send, int timeoutMs) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    TPlainAnswer answer;
    if (!socket.waitForConnected(5000)) return answer;
    QElapsedTimer clock;
    // Started once the socket is connected, so the time to connect is not counted.
    clock.start();
    socket.write(send);
    socket.flush();
    const QDeadlineTimer deadline(timeoutMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // This wait also lets the socket notice that it was closed, as nothing else drives it
        // while the function blocks. The minimum of 1 covers a deadline that runs out between the
        // loop's test and this line.
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        answer.Bytes += socket.readAll();
    }
    // Picks up bytes that arrived together with the closing, after the last read in the loop.
    answer.Bytes += socket.readAll();
    answer.Closed = socket.state() != QAbstractSocket::ConnectedState;
    answer.Ms = clock.elapsed();
    return answer;
}

TEST_F(LinkTlsTest, APlainTextPeerGetsNoReplyAndAStalledHandshakeEndsAtTheLoginDeadline) {
    ASSERT_TRUE(
        m_service.Start(m_site, true, 20, {QStringLiteral("--login-timeout"), QStringLiteral("1500")}))
        << m_service.Errors().constData();
    // A login as the plain link had it, and a request of any kind: closed at once, unanswered.
    for (const QByteArray& plain :
         {Link::EncodeFrame(
              Link::TLoginRequest{QStringLiteral("admin"), Token(m_site, QStringLiteral("admin"))}, 1),
          Link::EncodeFrame(Kind::LoadObjects, 2, {})}) {
        // The limit of 1000 ms lies below the login deadline of 1500 ms, so a link closed within
        // it was ended for what it sent and not for its age.
        const TPlainAnswer answer = PlainAnswer(m_service.Port(), plain, 1000);
        EXPECT_TRUE(answer.Closed);
        EXPECT_TRUE(answer.Bytes.isEmpty()) << answer.Bytes.toHex().constData();
        EXPECT_LT(answer.Ms, 1000);
    }
    // The head of a handshake record and no more: the link holds a place before its login, and
    // loses it at the login's deadline.
    const TPlainAnswer stalled = PlainAnswer(m_service.Port(), QByteArray::fromHex("160301"), 6000);
    EXPECT_TRUE(stalled.Closed);
    // The lower bound stays under the configured 1500 ms, since the two sides need not start their
    // clocks at the same moment. It still rules out a link closed at once, as the plain frames
    // were.
    EXPECT_GE(stalled.Ms, 1000);
    EXPECT_TRUE(stalled.Bytes.isEmpty());

    // The service went on serving.
    TServiceClient client;
    ASSERT_TRUE(client.Connect(m_service.Port()));
    EXPECT_TRUE(client.Login(QStringLiteral("admin"), Token(m_site, QStringLiteral("admin"))).Ok);
}

TEST_F(LinkTlsTest, TheSessionReadsItsFramesFromTheDecryptedStream) {
    ASSERT_TRUE(m_service.Start(m_site, true)) << m_service.Errors().constData();
    TServiceClient client;
    ASSERT_TRUE(client.Connect(m_service.Port()));
    // A login cut into records of one byte each: the frame reader puts it together again.
    const QByteArray login = Link::EncodeFrame(
        Link::TLoginRequest{QStringLiteral("admin"), Token(m_site, QStringLiteral("admin"))}, 100);
    for (const char byte : login) {
        // Flushing after each byte keeps the writes from being gathered into one larger record.
        client.Socket().write(&byte, 1);
        client.Socket().flush();
    }
    // Sent without waiting for the login's reply. Before a login the service answers a query with
    // "Not logged in", so "Unknown query" can only come from a session that is logged in.
    TServiceClient::TReply reply = client.Call(Kind::Query, Link::Fields(Link::TQueryRequest{}));
    // The query's refusal shows that the login before it was read and taken.
    EXPECT_TRUE(reply.Message.startsWith(QStringLiteral("Unknown query"))) << qPrintable(reply.Message);
    // A frame beyond the reader's limit is its refusal, sent encrypted, and then the link ends.
    QByteArray head(9, '\0');
    // One byte over the limit, in a head of nine: four for the length, one for the kind and four
    // for the request id, the numbers little-endian. No body follows, so the service has to refuse
    // on the head alone.
    qToLittleEndian<quint32>(Link::MaxFrameSize + 1, head.data());
    head[4] = char(Kind::Query);
    qToLittleEndian<qint32>(7, head.data() + 5);
    client.Socket().write(head);
    client.Socket().flush();
    Link::TFrameReader reader;
    const QDeadlineTimer deadline(TServiceClient::TimeoutMs);
    // Reads until the link closes and not until the first frame, because other frames may come
    // before the refusal.
    while (client.Socket().state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        client.Socket().waitForReadyRead(100);
        reader.Append(client.Socket().readAll());
    }
    reader.Append(client.Socket().readAll());
    EXPECT_NE(client.Socket().state(), QAbstractSocket::ConnectedState);
    // After the frames of the welcome, still on their way.
    std::optional<Link::TFrame> refusal;
    // Skips everything but the reply to request 7. If the frames run out first, the result is left
    // empty and the assertion below fails.
    while ((refusal = reader.Next()) && (refusal->FrameKind != Kind::Reply || refusal->RequestId != 7)) {
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->RequestId, 7);
    const Link::TReply read = Link::TReply::Read(refusal->Body);
    EXPECT_EQ(read.ErrorClass, QStringLiteral("EReadError"));
    EXPECT_TRUE(read.Message.startsWith(QStringLiteral("Malformed frame"))) << qPrintable(read.Message);
}

TEST_F(LinkTlsTest, AnAdministratorsBackupIsAConsistentCopyWithTheCertificateAndTokensInTheServicesFolder) {
    ASSERT_TRUE(m_service.Start(m_site, true)) << m_service.Errors().constData();
    TServiceClient admin;
    ASSERT_TRUE(admin.Connect(m_service.Port()));
    ASSERT_TRUE(admin.Login(QStringLiteral("admin"), Token(m_site, QStringLiteral("admin"))).Ok);
    // A store just before: the copy holds it.
    Link::TObjectRecord note;
    note.ObjectType = QStringLiteral("Note");
    note.TypeName = QStringLiteral("Märge");
    note.Name = QStringLiteral("Enne varundamist");
    note.Params = QByteArray("märkus");
    note.Description = Variant::Null();
    const TServiceClient::TReply stored = admin.Store(SysObjectAction::Added, note);
    ASSERT_TRUE(stored.Ok) << qPrintable(stored.Message);
    // Counted after the store, so the note is included and a copy without it would be one short.
    const qsizetype objects = admin.LoadObjects().size();

    TServiceClient::TReply reply = admin.Command(WireNames::Command::BackupSite, {});
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    const Link::TBackupSiteReply backup = Link::TBackupSiteReply::Read(reply.Result);
    // The reply names the folder relative to the default backup folder, so the two are joined
    // here.
    const QDir folder(QDir(TSiteBackup::DefaultFolder(m_site)).filePath(backup.Folder));
    ASSERT_TRUE(folder.exists()) << qPrintable(folder.path());
    EXPECT_EQ(QFile::permissions(folder.path()) & 0077, QFile::Permissions());
    for (const QString& name :
         {QStringLiteral("site.db"), QStringLiteral("site.db.tls.pem"), QStringLiteral("site.db.tokens")}) {
        SCOPED_TRACE(qPrintable(name));
        ASSERT_TRUE(folder.exists(name));
        EXPECT_EQ(QFile::permissions(folder.filePath(name)) & 0077, QFile::Permissions());
    }
    // The reported size is that of the database file alone, without the certificate and the
    // tokens.
    EXPECT_EQ(backup.Bytes, QFileInfo(folder.filePath(QStringLiteral("site.db"))).size());
    // The copied certificate is the one this client was shown, so a site run from the copy could
    // present the same fingerprint.
    EXPECT_EQ(TSiteCertificate::Read(folder.filePath(QStringLiteral("site.db.tls.pem"))).Fingerprint(),
              admin.PeerFingerprint());
    {
        // Opening the copy as a store shows that it can be read as a site database. The block
        // closes it before the next backup is asked for.
        TSiteStore copy(folder.filePath(QStringLiteral("site.db")));
        EXPECT_EQ(copy.LoadObjects().size(), objects);
    }
    // A second one at once has a folder of its own.
    reply = admin.Command(WireNames::Command::BackupSite, {});
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    EXPECT_NE(Link::TBackupSiteReply::Read(reply.Result).Folder, backup.Folder);

    // A path from the host is no part of it, and the command is the administrator's alone.
    const TServiceClient::TReply withPath = admin.Command(WireNames::Command::BackupSite, "/tmp/elsewhere");
    // A payload is refused outright and not ignored, even from an administrator.
    EXPECT_FALSE(withPath.Ok);
    EXPECT_EQ(withPath.Message, QStringLiteral("BackupSite takes no payload"));
    TServiceClient engineer;
    ASSERT_TRUE(engineer.Connect(m_service.Port()));
    ASSERT_TRUE(engineer.Login(QStringLiteral("engineer"), Token(m_site, QStringLiteral("engineer"))).Ok);
    const TServiceClient::TReply refused = engineer.Command(WireNames::Command::BackupSite, {});
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Message, QStringLiteral("Puudub õigus: saidi varundamine"));
    // Four commands were sent and two were granted, so two folders show that neither refusal left
    // one behind.
    EXPECT_EQ(QDir(TSiteBackup::DefaultFolder(m_site)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
              2);
}

} // namespace
