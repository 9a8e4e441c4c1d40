#include "SiteCertificate.h"

#include "core/Exceptions.h"
#include "core/LinkTls.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

// The PEM block that begins with the marker, markers included; empty when there is none.
QByteArray Block(const QByteArray& pem, const QByteArray& label) {
    const QByteArray begin = "-----BEGIN " + label + "-----";
    const QByteArray end = "-----END " + label + "-----";
    const qsizetype from = pem.indexOf(begin);
    if (from < 0) return {};
    const qsizetype to = pem.indexOf(end, from);
    if (to < 0) return {};
    return pem.mid(from, to + end.size() - from) + '\n';
}

// What the operator does about a refused file.
QString Remedy() {
    return QStringLiteral("start the service once with --renew-certificate to make a new one (every "
                          "workstation connecting from another machine then trusts the new fingerprint)");
}

} // namespace

QString TSiteCertificate::PathFor(const QString& site) {
    return site + QStringLiteral(".tls.pem");
}

QString TSiteCertificate::Fingerprint() const {
    return LinkTls::Fingerprint(m_certificate);
}

TSiteCertificate TSiteCertificate::Open(const QString& site, bool renew) {
    const QString path = PathFor(site);
    if (!renew && QFileInfo::exists(path)) {
        // Its key is the site's identity: a copy put in place by hand is made the owner's only.
        constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
        if ((QFile::permissions(path) & ~(OwnerOnly | QFile::ReadUser | QFile::WriteUser)) !=
            QFile::Permissions())
            QFile::setPermissions(path, OwnerOnly);
        return Read(path);
    }
    const QString name = QStringLiteral("access service %1").arg(QFileInfo(site).completeBaseName());
    // Valid from a day back, so that a workstation whose clock is a little behind takes it.
    const LinkTls::TPemPair pair = LinkTls::MakeSelfSigned(name, -24 * 3600, ValidDays * 24 * 3600);
    Write(path, pair.Certificate, pair.Key);
    TSiteCertificate made = Read(path);
    made.m_made = true;
    return made;
}

TSiteCertificate TSiteCertificate::Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("cannot read the site certificate %1: %2").arg(path, file.errorString()));
    // A certificate file is a few hundred bytes; more is no certificate of this service's.
    const QByteArray pem = file.read(64 * 1024);
    const QByteArray certificatePem = Block(pem, "CERTIFICATE");
    const QByteArray keyPem = Block(pem, "PRIVATE KEY");
    TSiteCertificate read;
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(certificatePem, QSsl::Pem);
    if (!certificates.isEmpty()) read.m_certificate = certificates.constFirst();
    read.m_key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (read.m_certificate.isNull() || read.m_key.isNull() || !LinkTls::KeyFits(certificatePem, keyPem))
        throw Exception(
            QStringLiteral("the site certificate %1 is malformed: it does not hold a certificate and "
                           "its EC private key as PEM; %2")
                .arg(path, Remedy()));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (read.m_certificate.expiryDate() <= now)
        throw Exception(QStringLiteral("the site certificate %1 expired on %2; %3")
                            .arg(path, read.m_certificate.expiryDate().toString(Qt::ISODate), Remedy()));
    if (read.m_certificate.effectiveDate() > now)
        throw Exception(
            QStringLiteral("the site certificate %1 is valid only from %2; check the clock, or %3")
                .arg(path, read.m_certificate.effectiveDate().toString(Qt::ISODate), Remedy()));
    return read;
}

void TSiteCertificate::Write(const QString& path, const QByteArray& certificatePem,
                             const QByteArray& keyPem) {
    // Made anew under the owner's permissions, then put in place whole: a start cut short leaves
    // the old file or the new one, never half of one.
    const QString next = path + QStringLiteral(".new");
    QFile::remove(next);
    QFile file(next);
    if (!file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(certificatePem + keyPem) != certificatePem.size() + keyPem.size() || !file.flush()) {
        const QString error = file.errorString();
        file.close();
        QFile::remove(next);
        throw Exception(QStringLiteral("cannot write the site certificate %1: %2").arg(next, error));
    }
    file.close();
    if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(next);
        throw Exception(QStringLiteral("cannot put the site certificate in place at %1").arg(path));
    }
}
