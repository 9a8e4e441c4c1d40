// Whom the workstation gives its password to: a service checked by its certificate's fingerprint
// before anything is sent, trusted on first use by the settings, and a plain-text service told.
#include "client/ClientHost.h"
#include "client/HostTexts.h"
#include "client/LoginDialog.h"
#include "client/ServerTrust.h"
#include "client/ServiceLink.h"
#include "core/Exceptions.h"
#include "core/LinkProtocol.h"
#include "tests/support/TlsTestLink.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the workstation's client links, host and login dialog against small servers on the loopback
// address, to see when a password may leave the client. The TLS tests set a peer check on a link
// or host, connect, and then compare the link's last error, the fingerprint stored in the settings
// and the bytes the server received. The last two tests use a plain-text server and the password
// dialog. Client, servers and timers share one thread, so a wait has to go through the event loop:
// the helper below turns it until its condition holds or the time is up, and a plain sleep would
// stall both ends.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        // Each pass handles events for at most about 20 ms, so the condition is looked at again
        // soon after something changes.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A TLS service that keeps every decrypted byte it is sent and answers none.
class TRecordingPeer {
public:
    explicit TRecordingPeer(const QSslConfiguration& configuration = TlsTestLink::OwnServerConfiguration()) {
        m_server.SetConfiguration(configuration);
        // Port 0 lets the system pick a free port, so several peers can listen at once; Port()
        // tells which one it was. A constructor cannot use ASSERT_TRUE, which returns from the
        // function, hence EXPECT_TRUE.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++Connections;
                QObject::connect(socket, &QTcpSocket::readyRead,
                                 [this, socket] { Received += socket->readAll(); });
            }
        });
    }
    quint16 Port() const { return m_server.serverPort(); }
    QString Server() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }

    int Connections = 0;
    QByteArray Received;

private:
    // Declared after the counters and so destroyed before them: the handlers above write to the
    // counters through this.
    TlsTestLink::TServer m_server;
};

class TWorkstationTrustTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString TrustFile() const { return folder.filePath(QStringLiteral("trust.ini")); }

    // The order of these three fields matters. The settings need the folder's path and the trust
    // store needs the settings; on destruction the settings can still write their file before the
    // folder is removed.
    QTemporaryDir folder;
    QSettings settings{folder.filePath(QStringLiteral("trust.ini")), QSettings::IniFormat};
    TServerTrust trust{settings};
};

TEST_F(TWorkstationTrustTest, AChangedCertificateIsRefusedNamingBothFingerprintsAndThePasswordIsNotSent) {
    TRecordingPeer peer;
    // A stored fingerprint that differs from the peer's own makes the peer look like a known
    // server whose certificate has changed.
    const QString before = QString(64, QLatin1Char('a'));
    trust.Trust(peer.Server(), before);

    TClientHost host;
    // The host gets a file of its own, apart from the trust.ini that the fixture's trust store
    // uses.
    host.SetSettingsFile(folder.filePath(QStringLiteral("host.ini")));
    QStringList shown;
    host.SetErrorSink([&](const QString& message) { shown << message; });
    host.SetServer(QStringLiteral("127.0.0.1"), peer.Port(), QStringLiteral("admin"),
                   QStringLiteral("salajane-parool"));
    // No fingerprint is given and there is no one to ask, so the stored one alone decides. The
    // check is set before Start, which begins connecting.
    host.Link().SetPeerCheck(trust.Check(peer.Server(), {}, {}));
    host.Start();
    ASSERT_TRUE(
        WaitUntil([&] { return peer.Connections > 0 && host.State() == TClientHost::TState::Disconnected; }));
    // What a service would have had time to read.
    WaitUntil([] { return false; }, 300);
    host.Stop();

    EXPECT_TRUE(peer.Received.isEmpty()) << peer.Received.toHex().constData();
    const QString said = host.Link().LastError();
    EXPECT_TRUE(said.contains(before)) << qPrintable(said);
    EXPECT_TRUE(said.contains(TlsTestLink::OwnFingerprint())) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("--forget-server %1").arg(peer.Server()))) << qPrintable(said);
    EXPECT_TRUE(said.contains(TServerTrust::SettingsKey(peer.Server()))) << qPrintable(said);
    // The one trusted stays until it is forgotten; then the server is new again.
    EXPECT_EQ(trust.Trusted(peer.Server()), before);
    // Forget tells whether there was an entry to remove: true here, false when repeated below.
    EXPECT_TRUE(trust.Forget(peer.Server()));
    EXPECT_TRUE(trust.Trusted(peer.Server()).isEmpty());
    EXPECT_FALSE(trust.Forget(peer.Server()));
}

TEST_F(TWorkstationTrustTest, AServerMetFirstIsAskedAboutOnceAndKeptForTheNextStart) {
    TRecordingPeer peer;
    QStringList asked;
    // Agrees to every server and notes each question, so the list shows both what was asked and
    // how often.
    const auto yes = [&](const QString& server, const QString& fingerprint) {
        asked << server + QLatin1Char(' ') + fingerprint;
        return true;
    };
    {
        TServiceLink link;
        link.SetPeerCheck(trust.Check(peer.Server(), {}, yes));
        ASSERT_TRUE(link.ConnectTo(QStringLiteral("127.0.0.1"), peer.Port())) << qPrintable(link.LastError());
    }
    ASSERT_EQ(asked, QStringList{peer.Server() + QLatin1Char(' ') + TlsTestLink::OwnFingerprint()});

    // Another start of the workstation reads it from the settings and asks nothing.
    QSettings later(TrustFile(), QSettings::IniFormat);
    TServerTrust kept(later);
    EXPECT_EQ(kept.Trusted(peer.Server()), TlsTestLink::OwnFingerprint());
    TServiceLink link;
    // The same callback is passed again on purpose: had it been asked, the list would grow to two
    // entries.
    link.SetPeerCheck(kept.Check(peer.Server(), {}, yes));
    EXPECT_TRUE(link.ConnectTo(QStringLiteral("127.0.0.1"), peer.Port())) << qPrintable(link.LastError());
    EXPECT_EQ(asked.size(), 1);

    // A server the operator does not trust is refused and not kept; without anyone to ask, the
    // refusal tells how to give the fingerprint.
    TRecordingPeer other;
    const struct {
        const char* What;
        TServerTrust::TAsk Ask;
        QString Said;
    } refusals[] = {
        {"declined", [](const QString&, const QString&) { return false; },
         HostTexts::NotTrusted(other.Server(), TlsTestLink::OwnFingerprint())},
        {"no one to ask", {}, HostTexts::UnknownServer(other.Server(), TlsTestLink::OwnFingerprint())},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.What);
        TServiceLink refused;
        refused.SetPeerCheck(trust.Check(other.Server(), {}, c.Ask));
        EXPECT_FALSE(refused.ConnectTo(QStringLiteral("127.0.0.1"), other.Port()));
        EXPECT_EQ(refused.LastError(), c.Said);
        // Checked in each round, so a refusal that stored the fingerprint would show at once and
        // could not help the next case.
        EXPECT_TRUE(trust.Trusted(other.Server()).isEmpty());
    }
    EXPECT_TRUE(other.Received.isEmpty());
}

TEST_F(TWorkstationTrustTest, ALinkWithoutACheckTakesNoService) {
    TRecordingPeer peer;
    TServiceLink link;
    EXPECT_FALSE(link.ConnectTo(QStringLiteral("127.0.0.1"), peer.Port()));
    EXPECT_EQ(link.LastError(), HostTexts::NoFingerprintToCheck(peer.Server()));
    // The fingerprint can be read even after the refusal.
    EXPECT_EQ(link.PeerFingerprint(), TlsTestLink::OwnFingerprint());
    // Login on a link that was refused throws instead of sending; the wait after it gives any
    // stray bytes time to arrive.
    EXPECT_THROW(link.Login(QStringLiteral("admin"), QStringLiteral("salajane")), EVeskoraReplyError);
    WaitUntil([] { return false; }, 200);
    EXPECT_TRUE(peer.Received.isEmpty());
}

TEST_F(TWorkstationTrustTest, AGivenFingerprintMustBeThePresentedOneAndIsThenKept) {
    TRecordingPeer peer;
    // The order of the cases counts, since they share one peer and one trust store. The wrong
    // fingerprint comes first and must leave nothing stored; after the right one an entry exists,
    // and the empty result expected for the wrong one would no longer hold.
    const struct {
        const char* What;
        QString Given;
        bool Taken;
    } cases[] = {
        {"another", QString(64, QLatin1Char('b')), false},
        // As an operator may copy it: upper case, in pairs.
        {"the presented one, typed otherwise",
         [] {
             QStringList pairs;
             const QString hex = TlsTestLink::OwnFingerprint().toUpper();
             // Cuts the text into pairs to be joined with colons: AB12CD becomes AB, 12, CD and
             // then AB:12:CD.
             for (int i = 0; i < hex.size(); i += 2)
                 pairs << hex.mid(i, 2);
             return pairs.join(QLatin1Char(':'));
         }(),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TServiceLink link;
        int asked = 0;
        // The callback would say yes, so a wrong fingerprint that still fails, with no question
        // counted, shows that the given one decides alone.
        link.SetPeerCheck(trust.Check(peer.Server(), c.Given, [&](const QString&, const QString&) {
            ++asked;
            return true;
        }));
        EXPECT_EQ(link.ConnectTo(QStringLiteral("127.0.0.1"), peer.Port()), c.Taken)
            << qPrintable(link.LastError());
        EXPECT_EQ(asked, 0);
        // What is kept is the plain form of the fingerprint, not the upper-case text with colons
        // that was typed.
        EXPECT_EQ(trust.Trusted(peer.Server()), c.Taken ? TlsTestLink::OwnFingerprint() : QString());
    }
}

TEST_F(TWorkstationTrustTest, APlainTextServiceIsToldAndGetsNoPassword) {
    // A service of the plain link: it reads the greeting as a frame too long, refuses it in plain
    // text and closes.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    QByteArray received;
    QObject::connect(&plain, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = plain.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&received, socket] {
            received += socket->readAll();
            socket->write(
                Link::EncodeFrame(Link::TReply::Refusal(QStringLiteral("EReadError"),
                                                        QStringLiteral("Malformed frame: too long")),
                                  0));
            // Qt sends what is still waiting to be written before it closes, so the refusal above
            // is not cut off.
            socket->disconnectFromHost();
        });
    });
    TServiceLink link;
    // With a check in place, the failure cannot come from a link that has none, which gives a
    // different message.
    link.SetPeerCheck(PinnedPeer(TlsTestLink::OwnFingerprint()));
    const QString server = QStringLiteral("127.0.0.1:%1").arg(plain.serverPort());
    EXPECT_FALSE(link.ConnectTo(QStringLiteral("127.0.0.1"), plain.serverPort()));
    EXPECT_EQ(link.LastError(), HostTexts::PlainTextService(server));
    // Only the greeting went, which holds no password.
    EXPECT_FALSE(received.isEmpty());
    EXPECT_EQ(received.at(0), char(0x16));
}

// Runs the dialog, and the script on it once it is up.
std::optional<QString> AskWith(TLoginDialog& dialog, const std::function<void(QDialog&)>& script) {
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The dialog becomes the active modal widget only once Ask is running, so the timer tries
        // every 20 ms until then.
        if (QApplication::activeModalWidget() != &dialog) return;
        // Stopped before the script, so that events handled while the script runs cannot start it
        // a second time.
        poll.stop();
        script(dialog);
    });
    QTimer guard;
    guard.setSingleShot(true);
    // Ask does not return while the dialog is open. If the script fails to close it, this records
    // a failure after 10 seconds and rejects the dialog, so the test run does not hang.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the login dialog stayed open";
        dialog.reject();
    });
    poll.start();
    guard.start(10000);
    return dialog.Ask();
}

TEST(TLoginDialogTest, TheTypedPasswordIsGivenBackHiddenAndCancelGivesNone) {
    {
        TLoginDialog dialog(QStringLiteral("teenus.example:1621"), QStringLiteral("operator"));
        const std::optional<QString> typed = AskWith(dialog, [](QDialog& d) {
            auto* password = d.findChild<QLineEdit*>(QStringLiteral("edtPassword"));
            // A failed ASSERT leaves only this lambda, not the test; the dialog then stays open
            // until the guard in AskWith closes it.
            ASSERT_TRUE(password);
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
            EXPECT_EQ(QApplication::focusWidget(), password);
            EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("lblServer"))->text(),
                      QStringLiteral("teenus.example:1621"));
            EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("lblUser"))->text(), QStringLiteral("operator"));
            password->setText(QStringLiteral("salajane"));
            d.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        // Compared as an optional, so a dialog that gave nothing back fails too.
        EXPECT_EQ(typed, std::optional<QString>(QStringLiteral("salajane")));
    }
    TLoginDialog dialog(QStringLiteral("teenus.example:1621"), QStringLiteral("operator"));
    // This tests whether the optional holds a value at all, not whether its text is empty.
    EXPECT_FALSE(
        AskWith(dialog, [](QDialog& d) { d.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); }));
}

} // namespace
