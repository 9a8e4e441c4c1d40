#pragma once

#include "CoreExport.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// The link's encryption: the site's own certificate, known to the workstations by its fingerprint
// rather than by a certificate authority, and TLS 1.3 on both ends.
namespace LinkTls {

// A certificate and its private key as PEM.
struct VESKORA_CORE_EXPORT TPemPair {
    QByteArray Certificate;
    QByteArray Key;
};

// An EC P-256 key and a certificate for it signed by itself, valid from fromSecs to untilSecs
// (seconds from now; a negative from lies in the past). Throws Exception when libcrypto fails.
VESKORA_CORE_EXPORT TPemPair MakeSelfSigned(const QString& commonName, qint64 fromSecs, qint64 untilSecs);
// Whether the private key belongs to the certificate; both as PEM.
VESKORA_CORE_EXPORT bool KeyFits(const QByteArray& certificatePem, const QByteArray& keyPem);

// SHA-256 over the DER certificate, 64 lower-case hex digits.
VESKORA_CORE_EXPORT QString Fingerprint(const QSslCertificate& certificate);
// A fingerprint as typed (colons, spaces, either case) in the form Fingerprint gives; empty when
// it is not 32 bytes of hex.
VESKORA_CORE_EXPORT QString NormalFingerprint(const QString& text);

// The service's end: its certificate, TLS 1.3 only, no certificate asked of the workstation
// (it proves itself by its password inside the link).
VESKORA_CORE_EXPORT QSslConfiguration ServerConfiguration(const QSslCertificate& certificate,
                                                          const QSslKey& key);
// The workstation's end: TLS 1.3 only. The chain is not checked against authorities: the service's
// certificate is its own, and the caller compares its fingerprint before anything is sent.
VESKORA_CORE_EXPORT QSslConfiguration ClientConfiguration();

// Bytes a connection must have sent before OpensHandshake can tell.
constexpr int HandshakeHeadSize = 3;
// Whether the first bytes of a connection open a TLS handshake: a handshake record (22) of
// version 3.1 to 3.4. Read as the plain link's frame length (little-endian) they would give
// 66,326 bytes or more, beyond any frame allowed before a login.
constexpr bool OpensHandshake(const char* head) {
    return head[0] == 0x16 && head[1] == 0x03 && head[2] >= 0x01 && head[2] <= 0x04;
}

} // namespace LinkTls
