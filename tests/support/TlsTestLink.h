#pragma once

#include "core/LinkTls.h"

#include <QSslSocket>
#include <QTcpServer>

// The one TLS client of the tests, the fuzz targets and the measurements, and a scripted
// service's end of the link: what the workstation and the service do, without their checks.
namespace TlsTestLink {

// Connects and takes up TLS as the workstation does, with the event loop running (a service in
// this process takes its part); false when the handshake did not end within the time.
bool Connect(QSslSocket& socket, const QString& host, quint16 port, int timeoutMs = 10000);

// A key and certificate made once for this process, for scripted services.
const LinkTls::TPemPair& OwnPair();
QString OwnFingerprint();
QSslConfiguration OwnServerConfiguration();

// A listening end whose every connection is a QSslSocket encrypting with the given configuration
// (the process's own certificate unless set); nextPendingConnection gives it as soon as its
// handshake has begun, and its readyRead tells of decrypted bytes.
class TServer : public QTcpServer {
public:
    explicit TServer(QObject* parent = nullptr);
    void SetConfiguration(const QSslConfiguration& configuration) { m_configuration = configuration; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslConfiguration m_configuration;
};

} // namespace TlsTestLink
