/*
 * Joins a client socket to a TLS service by spinning a local event loop until the handshake
 * settles, and turns accepted descriptors into server-side TLS sockets. Both ends take their
 * settings from LinkTls, and one lazily made key pair backs the fingerprint and the default server
 * configuration.
 */
#include "TlsTestLink.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace TlsTestLink {

bool Connect(QSslSocket& socket, const QString& host, quint16 port, int timeoutMs) {
    socket.setSslConfiguration(LinkTls::ClientConfiguration());
    socket.connectToHostEncrypted(host, port);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    bool failed = false;
    QObject::connect(&socket, &QSslSocket::errorOccurred, &loop, [&] {
        failed = true;
        loop.quit();
    });
    QObject::connect(&socket, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // Each quit only wakes the loop; the outcome is judged again here, so a failure that came
    // before exec, with its quit lost, still ends the wait through the flag or the state.
    while (!socket.isEncrypted() && timer.isActive() && socket.state() != QAbstractSocket::UnconnectedState &&
           !failed)
        loop.exec();
    return socket.isEncrypted();
}

const LinkTls::TPemPair& OwnPair() {
    static const LinkTls::TPemPair pair =
        LinkTls::MakeSelfSigned(QStringLiteral("scripted service"), -3600, 24 * 3600);
    return pair;
}

QString OwnFingerprint() {
    return LinkTls::Fingerprint(QSslCertificate(OwnPair().Certificate, QSsl::Pem));
}

QSslConfiguration OwnServerConfiguration() {
    return LinkTls::ServerConfiguration(QSslCertificate(OwnPair().Certificate, QSsl::Pem),
                                        QSslKey(OwnPair().Key, QSsl::Ec, QSsl::Pem));
}

TServer::TServer(QObject* parent) : QTcpServer(parent), m_configuration(OwnServerConfiguration()) {}

void TServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    // The base class hands over a bare descriptor; if the socket cannot adopt it, nothing becomes
    // pending.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(m_configuration);
    socket->startServerEncryption();
    addPendingConnection(socket);
}

} // namespace TlsTestLink
