// One service on a network address and workstations on other machines: two workstations, one of
// them through a relay that records, alters or pretends to be the service.
#include "ClientFixture.h"
#include "client/HostTexts.h"
#include "client/PluginLoader.h"
#include "client/ServerTrust.h"
#include "core/Exceptions.h"
#include "core/SysObject.h"
#include "core/WireNames.h"
#include "model/UserInfo.h"
#include "tests/support/TlsTestLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Takes connections on loopback and passes their bytes on to the service and back, keeping all of
// them; told to, it alters one byte of what the service sends next.
class TRelay {
public:
    // Port 0 lets the system pick a free port, which Port() reports afterwards. The handlers run
    // from this thread's event loop, so bytes move only while the test lets events be processed.
    TRelay(const QString& host, quint16 port) : m_host(host), m_port(port) {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket* near = m_server.nextPendingConnection()) {
                // The service side is a child of the workstation side, which in turn belongs to
                // m_server, so no socket needs deleting by hand.
                auto* far = new QTcpSocket(near);
                // This returns before the connection stands; QTcpSocket buffers what is written to
                // it until then, so early bytes from the workstation are not lost.
                far->connectToHost(m_host, m_port);
                QObject::connect(near, &QTcpSocket::readyRead, far, [this, near, far] {
                    QByteArray bytes = near->readAll();
                    // Recording comes before altering, so Recorded holds what the sender really
                    // sent.
                    Recorded += bytes;
                    // The flag stays set until a chunk with bytes in it arrives, and is cleared at
                    // once, so exactly one chunk is altered. The empty check also keeps the index
                    // below in range.
                    if (AlterNextToService && !bytes.isEmpty()) {
                        AlterNextToService = false;
                        // XOR with 1 flips the lowest bit, so the byte is sure to change: 0x41
                        // becomes 0x40. In a chunk of 5 bytes it is the one at index 2, in a chunk
                        // of 1 byte the one at index 0.
                        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
                    }
                    far->write(bytes);
                });
                QObject::connect(far, &QTcpSocket::readyRead, near, [this, near, far] {
                    QByteArray bytes = far->readAll();
                    Recorded += bytes;
                    if (AlterNext && !bytes.isEmpty()) {
                        AlterNext = false;
                        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
                    }
                    near->write(bytes);
                });
                // Either end closing closes the other, so each side sees a lost connection as it
                // would without the relay. disconnectFromHost first sends what is still waiting to
                // be written.
                QObject::connect(far, &QTcpSocket::disconnected, near, &QTcpSocket::disconnectFromHost);
                QObject::connect(near, &QTcpSocket::disconnected, far, &QTcpSocket::disconnectFromHost);
            }
        });
    }
    quint16 Port() const { return m_server.serverPort(); }
    QString Server() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }

    // Both directions and all connections go into this one array, in the order of arrival.
    QByteArray Recorded;
    // Set by a test to alter the next chunk from the service to the workstation; it clears itself.
    bool AlterNext = false;
    bool AlterNextToService = false;

private:
    QString m_host;
    quint16 m_port;
    // Declared last and so destroyed first, with its sockets, while the fields their handlers use
    // still exist.
    QTcpServer m_server;
};

class TDeploymentTest : public ::testing::Test {
protected:
    // The service runs as a process of its own. Its first output line is the port, and a second,
    // short run on the same site prints the fingerprint that the tests pin.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        site = folder.filePath(QStringLiteral("site.db"));
        // Errors of the service appear in the test's own error output, while its standard output
        // stays readable for the port.
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.start(QStringLiteral(ACCESS_SERVICE),
                      QStringList{QStringLiteral("--site"), site, QStringLiteral("--init-demo"),
                                  QStringLiteral("--listen"), QStringLiteral("127.0.0.2:0"),
                                  QStringLiteral("--quiet"), QStringLiteral("--parent-pid"),
                                  QString::number(QCoreApplication::applicationPid())});
        // Waits for a whole line, so a port number cannot be read half written.
        ASSERT_TRUE(WaitFor([&] { return service.canReadLine(); }, 20000));
        // Text that is no number gives 0, which the next check refuses.
        port = quint16(service.readLine().trimmed().toUInt());
        ASSERT_NE(port, 0);
        QProcess print;
        print.start(QStringLiteral(ACCESS_SERVICE),
                    QStringList{QStringLiteral("--site"), site, QStringLiteral("--fingerprint")});
        ASSERT_TRUE(print.waitForFinished(20000));
        fingerprint = QString::fromLatin1(print.readAllStandardOutput().trimmed());
        // A run that failed and printed nothing ends here and not later as a puzzling refusal.
        ASSERT_EQ(fingerprint.size(), 64);
    }
    void TearDown() override {
        // A window goes before its host, which it still speaks to as it goes.
        for (const auto& host : hosts)
            host->Stop();
        windows.clear();
        hosts.clear();
        // The service is asked to end and given 5 seconds; the QProcess destructor kills one that
        // is still running.
        service.terminate();
        service.waitForFinished(5000);
    }
    QString Password(const QString& user) const { return TEmbeddedService::ReadToken(site, user); }

    // A workstation on another machine: the administrator's fingerprint given, as --fingerprint does.
    // withPlugin: the plug-in loaded, as on an operator's machine; it serves one host of a process.
    TClientHost& Workstation(const QString& server, quint16 at, bool withPlugin = true) {
        // Held by pointer, so the reference returned to the test stays valid when the vector grows
        // with the next workstation.
        hosts.push_back(std::make_unique<TClientHost>());
        TClientHost& host = *hosts.back();
        // The size already counts this host: the first gets ws1.ini and the second ws2.ini, so
        // they share no settings.
        host.SetSettingsFile(folder.filePath(QStringLiteral("ws%1.ini").arg(hosts.size())));
        // An error the host would show fails the test without ending it.
        host.SetErrorSink([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
        windows.push_back(std::make_unique<TMainWindow>(host));
        if (withPlugin) {
            TPluginLoader loader;
            TPluginLibrary library;
            EXPECT_TRUE(loader.LoadFile(QStringLiteral(SOYAL_PLUGIN), library));
            EXPECT_TRUE(host.AddPlugin(library));
        }
        host.SetServer(server.section(QLatin1Char(':'), 0, 0), at, QStringLiteral("admin"),
                       Password(QStringLiteral("admin")));
        // The check has to be in place before Start, which begins connecting.
        host.Link().SetPeerCheck(trust.Check(server, fingerprint, {}));
        host.Start();
        // ASSERT macros cannot be used in a function that returns a value, so callers look at
        // HasFailure() after building their workstations.
        EXPECT_TRUE(WaitFor([&] { return host.State() == TClientHost::TState::Connected; }))
            << host.StateText().toStdString();
        return host;
    }
    // Renames the object through the workstation's link and waits until the other has it.
    void Rename(TClientHost& from, TClientHost& to, const QString& name, const QString& next) {
        // Each record is a copy, so changing its name touches nothing until it is stored. A name
        // that is not found stores nothing, and the wait below then fails.
        for (Link::TObjectRecord r : from.Link().LoadObjects())
            if (r.Name == name) {
                r.Name = next;
                from.Link().StoreObject(SysObjectAction::Changed, r);
            }
        EXPECT_TRUE(WaitFor([&] { return to.SysObjects().FindByName(next) != nullptr; }))
            << next.toStdString();
    }

    // Declared before all that keeps files in it: members go in reverse order, so the folder is
    // removed last. The trustSettings initializer also needs it to exist already.
    QTemporaryDir folder;
    QString site;
    QProcess service;
    quint16 port = 0;
    QString fingerprint;
    QSettings trustSettings{folder.filePath(QStringLiteral("trust.ini")), QSettings::IniFormat};
    TServerTrust trust{trustSettings};
    // By declaration order the hosts would go before the windows, so TearDown clears both by hand
    // the other way round.
    std::vector<std::unique_ptr<TMainWindow>> windows;
    std::vector<std::unique_ptr<TClientHost>> hosts;
};

TEST_F(TDeploymentTest, TwoWorkstationsShareTheServiceAndTheRelayBetweenSeesNoSecret) {
    const QString direct = QStringLiteral("127.0.0.2:%1").arg(port);
    TRelay relay(QStringLiteral("127.0.0.2"), port);
    TClientHost& first = Workstation(direct, port, false);
    TClientHost& second = Workstation(relay.Server(), relay.Port());
    // Stops here when either workstation failed to connect, as the rest would only repeat that
    // failure.
    ASSERT_FALSE(HasFailure());

    // Each sees what the other stores.
    Rename(first, second, QStringLiteral("Peauks"), QStringLiteral("Peauks (esimene)"));
    Rename(second, first, QStringLiteral("Fuajee uks"), QStringLiteral("Fuajee uks (teine)"));

    // The cards of a user with their PINs, as the administrator reads them through the relay.
    // The demo's first user, made first on a new site.
    TBufferProtocol request;
    TGetUserInfoRequest cardsOf;
    cardsOf.RecordId = 1;
    cardsOf.Write(request);
    TBufferProtocol reply(second.Link().ExecuteCommand(WireNames::Command::GetUserInfo, request.Data()));
    const TUserCardsReply cards = TUserCardsReply::Read(reply);
    ASSERT_FALSE(cards.Cards.isEmpty());
    const QString pin = cards.Cards.constFirst().Code;
    // An empty PIN is contained in any recording and the hidden placeholder is no secret, so the
    // search below means something only with a real PIN.
    ASSERT_FALSE(pin.isEmpty());
    ASSERT_NE(pin, HiddenCardCode);

    // What the relay saw: the whole load and more, and none of the secrets in it.
    qint64 loaded = 0;
    QList<QByteArray> secrets{Password(QStringLiteral("admin")).toUtf8(),
                              QStringLiteral("%1").arg(pin).toUtf8()};
    // Read through the direct link, so this load adds nothing to the recording. Settings under 16
    // bytes are left out, since a very short run of bytes can turn up by chance.
    for (const Link::TObjectRecord& r : first.Link().LoadObjects()) {
        loaded += r.Params.size();
        // The nodes' settings carry the controllers' codes.
        if (r.ObjectType == QLatin1String("Node") && r.Params.size() >= 16) secrets << r.Params;
    }
    // The password and the PIN make two; a third proves that the settings of at least one node
    // were taken.
    EXPECT_GT(secrets.size(), 2);
    // Shows that the relay really carried the second workstation's load; an empty recording would
    // pass the search below.
    EXPECT_GT(relay.Recorded.size(), loaded);
    for (const QByteArray& secret : secrets)
        EXPECT_FALSE(relay.Recorded.contains(secret)) << secret.toHex().constData();
}

TEST_F(TDeploymentTest, BytesTheRelayAltersEndTheSession) {
    for (const bool toService : {false, true}) {
        SCOPED_TRACE(toService ? "to the service" : "to the workstation");
        TRelay relay(QStringLiteral("127.0.0.2"), port);
        TServiceLink link;
        // The relay passes TLS through unopened, so the link still sees the service's own
        // certificate and the pinned fingerprint matches.
        link.SetPeerCheck(PinnedPeer(fingerprint));
        QStringList lost;
        link.OnLost = [&](const QString& reason) { lost << reason; };
        ASSERT_TRUE(link.ConnectTo(QStringLiteral("127.0.0.1"), relay.Port()))
            << link.LastError().toStdString();
        link.Login(QStringLiteral("admin"), Password(QStringLiteral("admin")));
        // The condition never holds, so this is a pause of 300 ms with events running. Traffic
        // left over from the login passes before the flag is set, and the altered chunk belongs to
        // LoadObjects.
        WaitFor([] { return false; }, 300);
        (toService ? relay.AlterNextToService : relay.AlterNext) = true;
        // A flipped bit fails the integrity check of its TLS record. In the first round the reply
        // is hit and the link notices, in the second the request is hit and the service does.
        EXPECT_THROW(link.LoadObjects(), EVeskoraReplyError);
        EXPECT_FALSE(link.Connected());
        // The notice may come through the event loop after the exception, so it is waited for.
        EXPECT_TRUE(WaitFor([&] { return !lost.isEmpty(); }));
    }
}

TEST_F(TDeploymentTest, ARelayPresentingItsOwnCertificateIsRefusedBeforeThePassword) {
    // The relay ends the workstation's TLS itself, to read what comes and pass it on.
    TlsTestLink::TServer impostor;
    ASSERT_TRUE(impostor.listen(QHostAddress::LocalHost, 0));
    QByteArray received;
    QObject::connect(&impostor, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = impostor.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead,
                             [&received, socket] { received += socket->readAll(); });
    });
    // Not made with Workstation(), which expects a connection and counts a shown error as a
    // failure.
    TClientHost host;
    host.SetSettingsFile(folder.filePath(QStringLiteral("impostor.ini")));
    const QString server = QStringLiteral("127.0.0.1:%1").arg(impostor.serverPort());
    // The workstation trusted the service at this address before.
    trust.Trust(server, fingerprint);
    host.SetServer(QStringLiteral("127.0.0.1"), impostor.serverPort(), QStringLiteral("admin"),
                   Password(QStringLiteral("admin")));
    // No fingerprint is given this time, so the one trusted above is what the certificate is held
    // against.
    host.Link().SetPeerCheck(trust.Check(server, {}, {}));
    host.Start();
    ASSERT_TRUE(WaitFor([&] { return !host.Link().LastError().isEmpty(); }));
    // Leaves time for bytes sent after the refusal to arrive, so that the empty check at the end
    // is not merely too early.
    WaitFor([] { return false; }, 300);
    host.Stop();
    // The message must name both fingerprints, the trusted one and the one presented, and the
    // settings key of this server.
    EXPECT_EQ(host.Link().LastError(),
              HostTexts::CertificateChanged(server, fingerprint, TlsTestLink::OwnFingerprint(),
                                            TServerTrust::SettingsKey(server)));
    EXPECT_TRUE(received.isEmpty()) << received.toHex().constData();
}

TEST_F(TDeploymentTest, AWorkstationElsewhereAsksForTheBackupThatTheServicePutsInItsOwnFolder) {
    // Runs the real client once as the user, puts its output into said and returns its exit code.
    const auto run = [&](const QString& user, QByteArray& said) {
        QProcess client;
        // A machine of its own: no site file, no token file, settings of its own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           folder.filePath(QStringLiteral("elsewhere/config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           folder.filePath(QStringLiteral("elsewhere/data")));
        // The test reads the password from the site and hands it over in the environment, where it
        // does not show among the arguments.
        environment.insert(QStringLiteral("VESKORA_PASSWORD"), Password(user));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(VESKORA_CLIENT),
                     {QStringLiteral("--server"), QStringLiteral("127.0.0.2:%1").arg(port),
                      QStringLiteral("--user"), user, QStringLiteral("--fingerprint"), fingerprint,
                      QStringLiteral("--backup")});
        EXPECT_TRUE(client.waitForFinished(60000));
        // Standard output comes first and errors after it, whatever order they were written in.
        said = client.readAllStandardOutput() + client.readAllStandardError();
        return client.exitCode();
    };
    QByteArray said;
    ASSERT_EQ(run(QStringLiteral("admin"), said), 0) << said.constData();
    // The backups lie beside the site, in "site.db.backups", with a folder for each.
    const QStringList made =
        QDir(site + QStringLiteral(".backups")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(said.contains(made.constFirst().toUtf8())) << said.constData();
    EXPECT_TRUE(QFileInfo::exists(
        QDir(site + QStringLiteral(".backups")).filePath(made.constFirst() + QStringLiteral("/site.db"))));

    // The engineer lacks the right: the client ends with 1 and names the missing right, and the
    // count below shows that no second backup was begun.
    EXPECT_EQ(run(QStringLiteral("engineer"), said), 1);
    EXPECT_TRUE(said.contains("Puudub õigus: saidi varundamine")) << said.constData();
    EXPECT_EQ(QDir(site + QStringLiteral(".backups")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

} // namespace
