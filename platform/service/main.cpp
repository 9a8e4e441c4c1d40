#include "Accounts.h"
#include "DemoAlarms.h"
#include "DemoSite.h"
#include "LinkServer.h"
#include "ServiceLog.h"
#include "SiteBackup.h"
#include "SiteCertificate.h"
#include "SiteStore.h"
#include "core/Exceptions.h"
#include "core/LinkTls.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QLockFile>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#include <type_traits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Only the measurements' own copy of the service (bench/) is built serving the plain link, to set
// its figures beside the encrypted one's; no shipped program has it.
#ifdef ACCESS_SERVICE_PLAIN_LINK
constexpr bool PlainLink = true;
#else
constexpr bool PlainLink = false;
#endif

// Some weeks of a busy site's events; a query of the log reads it by its key, whatever its size.
constexpr qint64 DefaultLogHistory = 1000000;

// Takes an IP address or "localhost", and a port. Splitting at the last colon keeps the colons of
// an IPv6 address whole: "[::1]:5000" gives "[::1]" and 5000, and the brackets are then dropped.
// Host names are not looked up, so another name fails as a null address. Port 0 is allowed.
bool ParseListen(const QString& text, QHostAddress& address, quint16& port) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint value = text.mid(colon + 1).toUInt(&ok);
    // Tested before the value is narrowed to 16 bits, where 70000 would quietly become 4464.
    if (!ok || value > 65535) return false;
    address = host == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
    port = quint16(value);
    return !address.isNull();
}

// A signal handler may do very little, but writing a flag of this type is allowed. The handler
// does no more than that, and the timer in main does the actual stopping.
volatile std::sig_atomic_t g_stopAsked = 0;

extern "C" void AskToStop(int) {
    g_stopAsked = 1;
}

// The lock beside the site names the process that serves it; the port file beside it says where.
QString LockPath(const QString& site) {
    return site + QStringLiteral(".lock");
}

QString PortPath(const QString& site) {
    return site + QStringLiteral(".port");
}

// The port on the first line, the certificate's fingerprint on the second: a workstation on the
// machine that starts the site's service knows whom it talks to without asking anyone.
bool WritePortFile(const QString& path, quint16 port, const QString& fingerprint, QString& error) {
    // A file a killed service left goes first, so that the new one is made the owner's only.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text, QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(QByteArray::number(port) + '\n' + fingerprint.toLatin1() + '\n') < 0 || !file.flush()) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool ParentGone(qint64 parentPid) {
#ifdef Q_OS_UNIX
    // On Unix a process whose parent ends is handed to another one, so a changed parent id shows
    // that the parent has gone. The id given must be that of the direct parent: with a shell in
    // between this is true at once. 0 stands for no parent to watch.
    return parentPid > 0 && qint64(getppid()) != parentPid;
#else
    Q_UNUSED(parentPid);
    return false;
#endif
}

} // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // The start reads the site on several threads at once, each growing its heap a few pages at a
    // time; every step is a call into the kernel that the threads queue for. Growing by 64 MB a
    // step takes them in a few: the room is only reserved, pages count once they are used.
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("access-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The simulated access service with its site file.\n"
                       "A map is stored only when the workstation's map kit can read it: its controls of the "
                       "plug-in's classes, and of those ACCESS_SERVICE_MAP_CLASSES names as "
                       "\"Class:Prop=kind,...;...\" (kinds integer, boolean, text, state, link, picture)."));
    parser.addHelpOption();
    const QCommandLineOption site(QStringLiteral("site"), QStringLiteral("The site file (SQLite)."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Where to listen; port 0 picks a free one, which is printed."),
        QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:%1").arg(Link::DefaultPort));
    const QCommandLineOption initDemo(
        QStringLiteral("init-demo"),
        QStringLiteral("Fill a new site with the demo network and accounts; their "
                       "passwords go to FILE.tokens."));
    const QCommandLineOption speed(QStringLiteral("speed"),
                                   QStringLiteral("How many times faster the simulated controllers work "
                                                  "(default: ACCESS_SERVICE_SPEED or 1)."),
                                   QStringLiteral("FACTOR"));
    const TLinkLimits defaults;
    const QCommandLineOption maxConnections(
        QStringLiteral("max-connections"),
        QStringLiteral("Connections served at once; more are refused (default %1).")
            .arg(defaults.MaxConnections),
        QStringLiteral("N"));
    const QCommandLineOption loginTimeout(
        QStringLiteral("login-timeout"),
        QStringLiteral("Milliseconds a connection has to log in (default %1).").arg(defaults.LoginDeadlineMs),
        QStringLiteral("MS"));
    const QCommandLineOption loginFrame(
        QStringLiteral("max-login-frame"),
        QStringLiteral("Largest frame in bytes before the login (default %1).")
            .arg(defaults.FrameBeforeLogin),
        QStringLiteral("BYTES"));
    const QCommandLineOption maxBacklog(
        QStringLiteral("max-backlog"),
        QStringLiteral("Bytes of broadcasts waiting for one host before it is dropped (default %1).")
            .arg(defaults.MaxBacklog),
        QStringLiteral("BYTES"));
    const QCommandLineOption maxTotalBacklog(
        QStringLiteral("max-total-backlog"),
        QStringLiteral("Bytes waiting for all hosts together before the slowest reader is dropped "
                       "(default %1).")
            .arg(defaults.MaxTotalBacklog),
        QStringLiteral("BYTES"));
    const QCommandLineOption loginDelay(
        QStringLiteral("max-login-delay"),
        QStringLiteral("Longest delay in milliseconds before a wrong password is answered (default %1).")
            .arg(defaults.Throttle.MaxDelayMs),
        QStringLiteral("MS"));
    const QCommandLineOption parent(
        QStringLiteral("parent-pid"),
        QStringLiteral("Stop when this process, which started the service, ends."), QStringLiteral("PID"));
    const QCommandLineOption quiet(
        QStringLiteral("quiet"),
        QStringLiteral("No doors of the demo site are forced open now and then (also when "
                       "ACCESS_SERVICE_QUIET is set to 1)."));
    const QCommandLineOption alarmInterval(
        QStringLiteral("alarm-interval"),
        QStringLiteral("About how many milliseconds pass between two doors of the demo site forced open "
                       "(default: ACCESS_SERVICE_ALARM_INTERVAL or %1).")
            .arg(TDemoAlarms::DefaultIntervalMs),
        QStringLiteral("MS"));
    const QCommandLineOption cardInterval(
        QStringLiteral("card-interval"),
        QStringLiteral("About how many milliseconds pass between two access events of the demo site: a "
                       "card at a door, now and then a network error (default %1).")
            .arg(TDemoAlarms::DefaultCardIntervalMs),
        QStringLiteral("MS"));
    const QCommandLineOption logHistory(
        QStringLiteral("log-history"),
        QStringLiteral("How many events the activity log keeps, the oldest going first (default %1; 0 "
                       "keeps them all).")
            .arg(DefaultLogHistory),
        QStringLiteral("COUNT"));
    const QCommandLineOption renewCertificate(
        QStringLiteral("renew-certificate"),
        QStringLiteral("Make a new key and certificate for the site's link (FILE.tls.pem); the workstations "
                       "on other machines must trust its fingerprint again."));
    const QCommandLineOption fingerprint(
        QStringLiteral("fingerprint"),
        QStringLiteral("Print the SHA-256 fingerprint of the site's certificate (made if there is none yet) "
                       "and exit."));
    const QCommandLineOption backupDir(
        QStringLiteral("backup-dir"),
        QStringLiteral("Where an administrator's online backups go, each in a folder of its own with the "
                       "certificate and the token file (default FILE.backups)."),
        QStringLiteral("DIR"));
    parser.addOptions({site, listen, initDemo, speed, maxConnections, loginTimeout, loginFrame, maxBacklog,
                       maxTotalBacklog, loginDelay, parent, quiet, alarmInterval, cardInterval, logHistory,
                       renewCertificate, fingerprint, backupDir});
    parser.process(app);

    TLinkLimits limits;
    // Every limit a positive whole number within its range; a typo does not start a service without it.
    const auto limit = [&](const QCommandLineOption& option, auto& into, qint64 lowest, qint64 highest) {
        if (!parser.isSet(option)) return true;
        bool ok = false;
        const qint64 value = parser.value(option).toLongLong(&ok);
        if (!ok || value < lowest || value > highest) {
            qCCritical(lcService).noquote() << QStringLiteral("--%1 wants a number from %2 to %3, not \"%4\"")
                                                   .arg(option.names().constFirst())
                                                   .arg(lowest)
                                                   .arg(highest)
                                                   .arg(parser.value(option));
            return false;
        }
        into = static_cast<std::remove_reference_t<decltype(into)>>(value);
        return true;
    };
    if (!limit(maxConnections, limits.MaxConnections, 1, 100000) ||
        !limit(loginTimeout, limits.LoginDeadlineMs, 1, 3600000) ||
        !limit(loginFrame, limits.FrameBeforeLogin, 64, Link::MaxFrameSize) ||
        !limit(maxBacklog, limits.MaxBacklog, 1024, qint64(1) << 40) ||
        !limit(maxTotalBacklog, limits.MaxTotalBacklog, 1024, qint64(1) << 40) ||
        !limit(loginDelay, limits.Throttle.MaxDelayMs, 0, 3600000))
        return 2;
    int alarmIntervalMs = TDemoAlarms::DefaultIntervalMs;
    if (!limit(alarmInterval, alarmIntervalMs, 1, 24 * 3600000)) return 2;
    int cardIntervalMs = TDemoAlarms::DefaultCardIntervalMs;
    if (!limit(cardInterval, cardIntervalMs, 1, 24 * 3600000)) return 2;
    qint64 logHistoryCount = DefaultLogHistory;
    if (parser.isSet(logHistory) && parser.value(logHistory) == QLatin1String("0"))
        logHistoryCount = 0;
    else if (!limit(logHistory, logHistoryCount, 1, qint64(1) << 40))
        return 2;
    // A host's own service gets no options from a test, only its environment.
    if (const QString text = qEnvironmentVariable("ACCESS_SERVICE_ALARM_INTERVAL");
        !parser.isSet(alarmInterval) && !text.isEmpty()) {
        bool ok = false;
        alarmIntervalMs = text.toInt(&ok);
        if (!ok || alarmIntervalMs < 1) {
            qCCritical(lcService).noquote()
                << QStringLiteral("ACCESS_SERVICE_ALARM_INTERVAL wants a positive number, not \"%1\"")
                       .arg(text);
            return 2;
        }
    }
    const bool quietAsked =
        parser.isSet(quiet) || qEnvironmentVariable("ACCESS_SERVICE_QUIET") == QLatin1String("1");

    if (!parser.isSet(site)) {
        qCCritical(lcService).noquote() << QStringLiteral("--site FILE is required");
        return 2;
    }
    QHostAddress address;
    quint16 port = 0;
    if (!ParseListen(parser.value(listen), address, port)) {
        qCCritical(lcService).noquote()
            << QStringLiteral("--listen wants HOST:PORT, not \"%1\"").arg(parser.value(listen));
        return 2;
    }
    const QString speedText =
        parser.isSet(speed) ? parser.value(speed) : qEnvironmentVariable("ACCESS_SERVICE_SPEED");
    double speedFactor = 1.0;
    if (!speedText.isEmpty()) {
        bool ok = false;
        speedFactor = speedText.toDouble(&ok);
        if (!ok || speedFactor <= 0) {
            qCCritical(lcService).noquote()
                << QStringLiteral("the speed must be a positive number, not \"%1\"").arg(speedText);
            return 2;
        }
    }

    qint64 parentPid = 0;
    if (parser.isSet(parent)) {
        bool ok = false;
        parentPid = parser.value(parent).toLongLong(&ok);
        if (!ok || parentPid <= 0) {
            qCCritical(lcService).noquote()
                << QStringLiteral("--parent-pid wants a process id, not \"%1\"").arg(parser.value(parent));
            return 2;
        }
        // Started by a host that is gone already.
        if (ParentGone(parentPid)) return 1;
    }

    const QString sitePath = parser.value(site);
    if (parser.isSet(fingerprint)) {
        if (parser.isSet(renewCertificate)) {
            qCCritical(lcService).noquote()
                << QStringLiteral("--fingerprint and --renew-certificate go apart");
            return 2;
        }
        if (!TSiteStore::MakeFolderOf(sitePath)) {
            qCCritical(lcService).noquote()
                << QStringLiteral("cannot make the folder of the site file %1").arg(sitePath);
            return 1;
        }
        try {
            std::printf("%s\n", qPrintable(TSiteCertificate::Open(sitePath, false).Fingerprint()));
            return 0;
        } catch (const Exception& e) {
            qCCritical(lcService).noquote() << e.Message();
            return 1;
        }
    }
    // Two services on one file would each keep their own picture of it and overwrite each other's
    // stores: the first one holds the lock until it ends, and a second is refused.
    // The lock lives beside the site, so a new site's folder is made first.
    if (!TSiteStore::MakeFolderOf(sitePath)) {
        qCCritical(lcService).noquote()
            << QStringLiteral("cannot make the folder of the site file %1").arg(sitePath);
        return 1;
    }
    QLockFile lock(LockPath(sitePath));
    // Only a lock whose process is gone is stale, however long a service has been running.
    lock.setStaleLockTime(0);
    // Every file beside the site is the owner's only, the lock as well: it is made under an
    // owner-only mask, as the lock file takes whatever the process's mask gives.
    bool locked = false;
    {
#ifdef Q_OS_UNIX
        const mode_t mask = ::umask(S_IRWXG | S_IRWXO);
#endif
        locked = lock.tryLock(0);
#ifdef Q_OS_UNIX
        ::umask(mask);
#endif
    }
    if (!locked) {
        qint64 pid = 0;
        QString hostName, application;
        lock.getLockInfo(&pid, &hostName, &application);
        QFile portFile(PortPath(sitePath));
        QString port;
        if (portFile.open(QIODevice::ReadOnly)) port = QString::fromLatin1(portFile.readLine()).trimmed();
        if (lock.error() != QLockFile::LockFailedError) {
            qCCritical(lcService).noquote()
                << QStringLiteral("cannot lock %1 for %2").arg(LockPath(sitePath), sitePath);
            return 1;
        }
        qCCritical(lcService).noquote()
            << QStringLiteral("%1 is served already by another access service (process %2 on %3, port %4); "
                              "connect to that one")
                   .arg(sitePath)
                   .arg(pid)
                   .arg(hostName, port.isEmpty() ? QStringLiteral("unknown") : port);
        return 3;
    }
    std::unique_ptr<TSiteStore> store;
    try {
        // The pages are checked while the site is read; the server waits for the check before it
        // serves, and a demo site waits before it is filled.
        store = std::make_unique<TSiteStore>(sitePath, TSiteStore::TPageCheck::Alongside);
        if (parser.isSet(initDemo)) {
            store->AwaitCheck();
            if (!store->IsEmpty()) {
                qCWarning(lcService).noquote()
                    << QStringLiteral("%1 is no new site; --init-demo leaves it as it is").arg(sitePath);
            } else {
                TSiteStore::TTransaction transaction(*store);
                const auto tokens = FillDemoSite(*store);
                const QString tokenPath = sitePath + QStringLiteral(".tokens");
                // Passwords of an earlier site of that name open nothing any more.
                QFile::remove(tokenPath);
                QString error;
                if (!WriteTokenFile(tokenPath, tokens, error)) {
                    qCCritical(lcService).noquote()
                        << QStringLiteral("cannot write %1: %2").arg(tokenPath, error);
                    return 1;
                }
                transaction.Commit();
            }
        }
    } catch (const TSiteStore::TRefused& e) {
        qCCritical(lcService).noquote() << e.Message();
        return 1;
    } catch (const Exception& e) {
        qCCritical(lcService).noquote() << QStringLiteral("%1: %2").arg(sitePath, e.Message());
        return 1;
    }

    // Whatever the site holds, the start ends in a served site or a refusal that says why.
    std::unique_ptr<TLinkServer> server;
    try {
        server = std::make_unique<TLinkServer>(*store, speedFactor);
    } catch (const TSiteStore::TRefused& e) {
        qCCritical(lcService).noquote() << e.Message();
        return 1;
    } catch (const Exception& e) {
        qCCritical(lcService).noquote()
            << QStringLiteral("%1 cannot be served: %2").arg(sitePath, e.Message());
        return 1;
    } catch (const std::exception& e) {
        qCCritical(lcService).noquote()
            << QStringLiteral("%1 cannot be served: %2").arg(sitePath, QString::fromLocal8Bit(e.what()));
        return 1;
    }
    server->SetLimits(limits);
    server->SetBackupFolder(parser.isSet(backupDir) ? parser.value(backupDir)
                                                    : TSiteBackup::DefaultFolder(sitePath));
    QString certificateFingerprint;
    if (PlainLink) {
        server->AllowPlainLink();
    } else {
        try {
            const TSiteCertificate certificate =
                TSiteCertificate::Open(sitePath, parser.isSet(renewCertificate));
            server->SetTls(LinkTls::ServerConfiguration(certificate.Certificate(), certificate.Key()));
            certificateFingerprint = certificate.Fingerprint();
            qCInfo(lcService).noquote()
                << QStringLiteral("%1 site certificate %2, SHA-256 fingerprint %3")
                       .arg(certificate.Made() ? QStringLiteral("new") : QStringLiteral("the"),
                            TSiteCertificate::PathFor(sitePath), certificateFingerprint);
        } catch (const Exception& e) {
            qCCritical(lcService).noquote() << e.Message();
            return 1;
        }
    }
    try {
        store->SetEventLimit(logHistoryCount);
    } catch (const Exception& e) {
        qCCritical(lcService).noquote() << QStringLiteral("%1: %2").arg(sitePath, e.Message());
        return 1;
    }
    QString error;
    if (!server->Listen(address, port, error)) {
        qCCritical(lcService).noquote()
            << QStringLiteral("cannot listen on %1: %2").arg(parser.value(listen), error);
        return 1;
    }
    const QString portPath = PortPath(sitePath);
    if (!WritePortFile(portPath, server->Port(), certificateFingerprint, error)) {
        qCCritical(lcService).noquote() << QStringLiteral("cannot write %1: %2").arg(portPath, error);
        return 1;
    }
    std::unique_ptr<TDemoAlarms> alarms;
    bool demo = false;
    try {
        demo = store->IsDemo();
    } catch (const Exception& e) {
        qCWarning(lcService).noquote() << QStringLiteral("%1: %2").arg(sitePath, e.Message());
    }
    if (demo && !quietAsked)
        alarms = std::make_unique<TDemoAlarms>(*server, alarmIntervalMs, nullptr, cardIntervalMs);
    std::printf("%u\n", unsigned(server->Port()));
    std::fflush(stdout);

    // A stop that is asked for or a parent that has gone end the service the ordinary way, so that
    // the lock and the port file go with it.
    std::signal(SIGTERM, AskToStop);
    std::signal(SIGINT, AskToStop);
    QTimer watch;
    watch.setInterval(200);
    QObject::connect(&watch, &QTimer::timeout, &app, [parentPid] {
        if (g_stopAsked || ParentGone(parentPid)) QCoreApplication::quit();
    });
    watch.start();
    const int code = app.exec();
    QFile::remove(portPath);
    return code;
}
