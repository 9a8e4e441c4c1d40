/*
 * Finds or starts the service for a site file and learns the loopback port it listens on. Launch
 * first looks for a service that already answers on the port in the site's port file and attaches
 * to it; otherwise it spawns a child, whose first output line AwaitPort reads as the port. Start
 * is the two in a row. Process, port and attempt count are members shared by these steps, and Stop
 * ends a start at any stage. The static functions read the files beside the site and need no
 * object.
 */
#include "EmbeddedService.h"

#include "core/LinkTls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTextStream>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {

// What the service exits with when another service holds the site's lock.
constexpr int ServedElsewhereExitCode = 3;

} // namespace

TEmbeddedService::TEmbeddedService(QObject* parent) : QObject(parent) {}

TEmbeddedService::~TEmbeddedService() {
    Stop();
}

QString TEmbeddedService::DefaultProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("access-service"));
}

QString TEmbeddedService::DefaultSite() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QStringLiteral("site.db"));
}

QString TEmbeddedService::ReadToken(const QString& site, const QString& user) {
    // Lines with fewer than two words are passed over, and the first line whose name matches
    // exactly decides.
    QFile file(site + QStringLiteral(".tokens"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() >= 2 && parts.at(0) == user) return parts.at(1);
    }
    return {};
}

quint16 TEmbeddedService::ServedPort(const QString& site, int timeoutMs) {
    QFile file(site + QStringLiteral(".port"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    // A first line of "5432" gives 5432; "0", "70000" or text that is not a number gives 0, which
    // means not served.
    const uint port = file.readLine(64).trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535) return 0;
    // A port file that a killed service left names a port nobody listens on.
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!probe.waitForConnected(timeoutMs)) return 0;
    probe.abort();
    return quint16(port);
}

QString TEmbeddedService::ServedFingerprint(const QString& site) {
    QFile file(site + QStringLiteral(".port"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The port line is read only to get past it, as the fingerprint is on the second line.
    file.readLine(64);
    return LinkTls::NormalFingerprint(QString::fromLatin1(file.readLine(256)));
}

TPeerCheck TEmbeddedService::ServedBy(const QString& site) {
    // The site is captured by value, so the check may outlive the caller's string. The file is
    // read again on each check, so a service that restarted with another certificate is compared
    // by its present one.
    return [site](const QString& server, const QString& fingerprint, QString& refusal) {
        return PinnedPeer(ServedFingerprint(site))(server, fingerprint, refusal);
    };
}

bool TEmbeddedService::Start(const QString& program, const QString& site, quint16 listenPort, int timeoutMs) {
    Launch(program, site, listenPort, timeoutMs);
    return AwaitPort(timeoutMs);
}

void TEmbeddedService::Launch(const QString& program, const QString& site, quint16 listenPort,
                              int timeoutMs) {
    // Stopping first ends the child of an earlier start, so this object has at most one, and the
    // members below are then reset for the new start.
    Stop();
    m_program = program;
    m_site = site;
    m_listenPort = listenPort;
    m_port = 0;
    m_attached = false;
    m_output.clear();
    m_attempt = 0;
    m_launched = LaunchAttempt(timeoutMs);
}

bool TEmbeddedService::AwaitPort(int timeoutMs) {
    // Two attempts: a host that starts at the same time as another may find the site taken by the
    // other's service between the look and its own start.
    while (m_launched) {
        if (m_attached || ReadPort(timeoutMs)) return true;
        // Only exit code 3 earns another try. The first such exit raises m_attempt from 0 to 1 and
        // launches again, which can now attach to the other host's service; the second raises it
        // to 2 and gives up. Any other failure returns at once, with m_attempt untouched.
        if (m_exitCode != ServedElsewhereExitCode || ++m_attempt >= 2) return false;
        m_launched = LaunchAttempt(timeoutMs);
    }
    return false;
}

bool TEmbeddedService::LaunchAttempt(int timeoutMs) {
    if (const quint16 served = ServedPort(m_site)) {
        m_port = served;
        m_attached = true;
        return true;
    }
    return SpawnChild(timeoutMs);
}

bool TEmbeddedService::SpawnChild(int timeoutMs) {
    const QString& program = m_program;
    const QString& site = m_site;
    // Reset for each attempt, so a 3 left by the previous child is not taken for the result of
    // this one.
    m_exitCode = -1;
    // The service makes the site's folder, the owner's only: the site holds codes and password hashes.
    QStringList args{QStringLiteral("--site"),       site,
                     QStringLiteral("--listen"),     QStringLiteral("127.0.0.1:%1").arg(m_listenPort),
                     QStringLiteral("--parent-pid"), QString::number(QCoreApplication::applicationPid())};
    if (!QFileInfo::exists(site)) args << QStringLiteral("--init-demo");

    m_process = new QProcess(this);
    // The child's error output goes straight to this process's own, which leaves only standard
    // output to read, where the port line must come first.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // The service is this host's: killed with it, whatever kills the host.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    m_process->start(program, args);
    if (!m_process->waitForStarted(timeoutMs)) {
        // The error text is taken before Stop, which deletes the process.
        m_lastError = QStringLiteral("%1 did not start: %2").arg(program, m_process->errorString());
        Stop();
        return false;
    }
    return true;
}

bool TEmbeddedService::ReadPort(int timeoutMs) {
    const QString& program = m_program;
    if (!m_process) return false;
    // One deadline covers the whole wait, so a child that prints in small pieces without ending
    // the line cannot stretch it.
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_process->canReadLine()) {
        if (m_process->state() == QProcess::NotRunning || deadline.hasExpired() ||
            !m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // The line may have arrived just as the child ended or the time ran out; it is still
            // used then.
            if (m_process->canReadLine()) break;
            // An exit code means something only after a normal exit. A crash or a timeout leaves
            // -1, so AwaitPort does not try again.
            if (m_process->state() == QProcess::NotRunning && m_process->exitStatus() == QProcess::NormalExit)
                m_exitCode = m_process->exitCode();
            m_lastError = m_process->state() == QProcess::NotRunning
                              ? QStringLiteral("%1 ended (exit code %2) before it gave its port")
                                    .arg(program)
                                    .arg(m_process->exitCode())
                              : QStringLiteral("%1 gave no port within %2 ms").arg(program).arg(timeoutMs);
            Stop();
            return false;
        }
    }
    const QByteArray line = m_process->readLine().trimmed();
    bool ok = false;
    const uint port = line.toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        m_lastError = QStringLiteral("%1 printed \"%2\" where its port was expected")
                          .arg(program, QString::fromUtf8(line));
        Stop();
        return false;
    }
    m_port = quint16(port);
    // Connected only after the port line is taken, so that line never lands in m_output. Lines
    // that came along with it are already buffered and may bring no further signal, hence the
    // direct call that follows.
    connect(m_process, &QProcess::readyReadStandardOutput, this, &TEmbeddedService::ReadOutput);
    ReadOutput();
    return true;
}

void TEmbeddedService::ReadOutput() {
    // A line still without its end stays in the process's buffer until the rest arrives.
    while (m_process && m_process->canReadLine())
        m_output << QString::fromUtf8(m_process->readLine()).trimmed();
}

void TEmbeddedService::Stop(int timeoutMs) {
    // Another host's service is that host's to stop.
    m_attached = false;
    m_launched = false;
    if (!m_process) return;
    QProcess* process = m_process;
    // The member is cleared and the signals are cut before the waits below, so output that arrives
    // while the child is ending no longer reaches ReadOutput.
    m_process = nullptr;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        // The child gets the full time to end by itself and, once killed, the same time again, so
        // with the default of 5000 ms this can block for about 10 seconds.
        if (!process->waitForFinished(timeoutMs)) {
            process->kill();
            process->waitForFinished(timeoutMs);
        }
    }
    delete process;
}

bool TEmbeddedService::Running() const {
    // An attached service counts as running until Stop, without a new probe; a child's state is
    // read at the moment of the call.
    return m_attached || (m_process && m_process->state() == QProcess::Running);
}
