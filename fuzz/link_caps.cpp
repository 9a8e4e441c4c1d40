// The host's link reading what a service sends during a load, over loopback as it comes: object-list
// chunks, broadcasts and log events, the reply or none, within the link's caps (small here, so that
// short inputs reach them). Whatever comes, the call ends, what the link keeps stays within its
// caps, and a load hands over no more objects than its cap allows.
#include "FuzzSupport.h"
#include "client/ServiceLink.h"
#include "tests/support/TlsTestLink.h"

#include <QCoreApplication>
#include <QTcpSocket>

namespace {

// The service's end over TLS as the workstation meets it: what it sends is decrypted first.
TlsTestLink::TServer* Server() {
    static TlsTestLink::TServer server;
    return &server;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    if (!Server()->listen(QHostAddress::LocalHost, 0)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray stream = Bytes(data, size);
    TLinkCaps caps;
    caps.MaxLoadObjects = 64;
    caps.MaxLoadBytes = 16 * 1024;
    caps.MaxQueuedBytes = 8 * 1024;
    caps.MaxLogEventBytes = 512;
    TServiceLink link;
    link.SetCaps(caps);
    link.SetCallTimeout(2000);
    qint64 maxQueued = 0;
    link.OnBroadcast = [&](Link::TFrame&) { maxQueued = std::max(maxQueued, link.QueuedBytes()); };
    link.SetPeerCheck(PinnedPeer(TlsTestLink::OwnFingerprint()));
    if (!link.ConnectTo(QStringLiteral("127.0.0.1"), Server()->serverPort())) std::abort();
    // Taken while the link's handshake ran.
    if (!Server()->hasPendingConnections() && !Server()->waitForNewConnection(2000)) std::abort();
    QTcpSocket* peer = Server()->nextPendingConnection();
    // The service's side: whatever it sends, then it goes, so that no call waits for its time-out.
    QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, &stream] {
        peer->readAll();
        peer->write(stream);
        peer->flush();
        peer->disconnectFromHost();
    });
    Refusable([&] {
        const TObjectChunks chunks = link.LoadObjectChunks();
        qint64 objects = 0;
        for (const auto& chunk : chunks)
            objects += chunk.Count();
        if (objects > caps.MaxLoadObjects) std::abort();
    });
    if (link.QueuedBytes() > caps.MaxQueuedBytes) std::abort();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (maxQueued > caps.MaxQueuedBytes) std::abort();
    link.Close();
    delete peer;
    return 0;
}
