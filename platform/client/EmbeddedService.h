#pragma once

#include "ServiceLink.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// An access service run as a child of this process: on a free loopback port, with a site file
// (made a demo site when it does not exist yet). The child stops when this object goes, and also
// when this process ends any other way. A site that another service serves already is not served
// twice: Start connects to that service instead (Attached), which lives as long as its own host.
class TEmbeddedService : public QObject {
    Q_OBJECT
public:
    explicit TEmbeddedService(QObject* parent = nullptr);
    ~TEmbeddedService() override;

    // The service program beside the running executable.
    static QString DefaultProgram();
    // The site file in the user's data folder.
    static QString DefaultSite();
    // The password of a user from the token file the service wrote beside the site
    // ("<site>.tokens", lines "name password"); empty when the file or the user is missing.
    static QString ReadToken(const QString& site, const QString& user);
    // The port of the service that serves the site, from the port file beside it, when a service
    // answers there; 0 when none does.
    static quint16 ServedPort(const QString& site, int timeoutMs = 2000);
    // The fingerprint of the certificate of the service that serves the site, from the second
    // line of the port file; empty when there is none.
    static QString ServedFingerprint(const QString& site);
    // Takes the service whose certificate is the one that serves the site, as the port file
    // says at the time of the check: a workstation that starts the site's service asks nothing.
    static TPeerCheck ServedBy(const QString& site);

    // Starts the child and waits for the port it prints first; false with the reason in
    // LastError when it did not come up within the time. listenPort 0 picks a free port.
    bool Start(const QString& program, const QString& site, quint16 listenPort = 0, int timeoutMs = 15000);
    // Start in two steps, so that the host makes itself ready while the service reads its site:
    // Launch starts the child (or finds the site served) without waiting for its port, AwaitPort
    // then waits as Start does and says what Start would have said.
    void Launch(const QString& program, const QString& site, quint16 listenPort = 0, int timeoutMs = 15000);
    bool AwaitPort(int timeoutMs = 15000);
    // Asks the child to stop, and kills it when it does not within the time.
    void Stop(int timeoutMs = 5000);
    bool Running() const;
    // The site was served already: Port is that service's, and no child was started.
    bool Attached() const { return m_attached; }
    quint16 Port() const { return m_port; }
    const QString& Site() const { return m_site; }
    const QString& LastError() const { return m_lastError; }
    // What the child printed after its port line.
    const QStringList& Output() const { return m_output; }

private:
    // Attaches to the service that serves the site already, or starts the child; false when it
    // could not be started.
    bool LaunchAttempt(int timeoutMs);
    bool SpawnChild(int timeoutMs);
    // The port line of the child started last.
    bool ReadPort(int timeoutMs);
    void ReadOutput();

    QProcess* m_process = nullptr;
    quint16 m_port = 0;
    bool m_attached = false;
    int m_exitCode = -1; // of a child that ended before it gave its port
    // Of the start under way: what it runs and whether its last attempt got going.
    QString m_program;
    quint16 m_listenPort = 0;
    int m_attempt = 0;
    bool m_launched = false;
    QString m_site;
    QString m_lastError;
    QStringList m_output;
};
