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
VESKORA_CORE_EXPORT QSslConfiguration ServerConfiguration(const QSslCertificate& certificate, const QSslKey& key);
// The workstation's end: TLS 1.3 only. The chain is not checked against authorities: the service's
// certificate is its own, and the caller compares its fingerprint before anything is sent.
VESKORA_CORE_EXPORT QSslConfiguration ClientConfiguration();

// Whether the first byte of a connection can open a TLS handshake (a handshake record, 22). A
// frame of the plain link begins with its length, whose first byte is 0 for any frame allowed.
constexpr bool OpensHandshake(char first) {
    return first == 0x16;
}

} // namespace LinkTls
