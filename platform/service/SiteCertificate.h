#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// The site's certificate and its key, in one PEM file beside the site file and the owner's only
// like it. Made on the first start and used again on every later one, so the workstations that
// trusted its fingerprint keep trusting the service.
class TSiteCertificate {
public:
    // Long enough that no site outlives it unnoticed; a renewal is asked for, never made alone.
    static constexpr qint64 ValidDays = 20 * 366;

    // "<site>.tls.pem": the certificate, then the key.
    static QString PathFor(const QString& site);
    // The site's certificate, made when there is none yet or renew is asked; a file that is
    // there is checked and refused with why (Exception) when it is malformed, expired, not yet
    // valid or holds a key of another certificate.
    static TSiteCertificate Open(const QString& site, bool renew);
    // Reads and checks the file alone.
    static TSiteCertificate Read(const QString& path);
    // Writes a new key and certificate to the file, replacing what was there.
    static void Write(const QString& path, const QByteArray& certificatePem, const QByteArray& keyPem);

    const QSslCertificate& Certificate() const { return m_certificate; }
    const QSslKey& Key() const { return m_key; }
    // SHA-256 over the DER certificate, hex (LinkTls::Fingerprint).
    QString Fingerprint() const;
    bool Made() const { return m_made; }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_made = false;
};
