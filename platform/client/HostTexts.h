#pragma once

#include <QAbstractSocket>
#include <QString>

class Variant;

// The host's own texts that more than one of its parts shows: the link's failures, which reach
// the status bar and the error boxes, and the captions and cells of the users' lists.
namespace HostTexts {

// Qt's socket error strings are English; these are the operator's.
QString SocketError(QAbstractSocket::SocketError error);
QString ServiceClosed();
QString NotConnected();
QString NoAnswer(int timeoutMs);
QString MalformedData(const QString& detail);
// A service that sends more than the link holds for it.
QString LoadBeyondCap(qint64 objects, qint64 bytes, qint64 maxObjects, qint64 maxBytes);
QString BroadcastsBeyondCap(qint64 bytes, qint64 maxBytes);
QString LogEventBeyondCap(qint64 bytes, qint64 maxBytes);
// The link's encryption: a service that speaks no TLS, a handshake that failed, a service that
// is not the one expected, or one no fingerprint was given for.
QString PlainTextService(const QString& server);
QString HandshakeFailed(const QString& server, const QString& detail);
QString UnexpectedCertificate(const QString& server, const QString& expected, const QString& presented);
QString NoFingerprintToCheck(const QString& server);
// A server trusted before that now presents another certificate; key: its settings entry.
QString CertificateChanged(const QString& server, const QString& trusted, const QString& presented,
                           const QString& key);
// A server met for the first time where no one can be asked, and one the operator did not trust.
QString UnknownServer(const QString& server, const QString& presented);
QString NotTrusted(const QString& server, const QString& presented);
// The question of the first connection.
QString TrustQuestion(const QString& server, const QString& presented);

// The caption of a users or user groups field; a field the host does not know keeps its name.
QString UserFieldCaption(const QString& field);
// A value as a list cell shows it: a Boolean as "Jah" or "Ei".
QString CellText(const Variant& value);

} // namespace HostTexts
