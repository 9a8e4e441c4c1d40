/*
 * Makes a site certificate, checks it against its key and sets up TLS for both ends of the link.
 * MakeSelfSigned builds key and certificate through libcrypto and hands both out as PEM, the form
 * KeyFits parses again. Fingerprint and NormalFingerprint bring a certificate and a typed text to
 * the same 64 digits, so a plain string comparison decides between them. Neither configuration
 * verifies the peer's certificate, which leaves that comparison to the caller.
 */
#include "LinkTls.h"

#include "Exceptions.h"

#include <QCryptographicHash>
#include <QSslSocket>
#include <cctype>
#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

namespace LinkTls {

namespace {

// The overload is picked by pointer type, so one deleter serves all four libcrypto types and frees
// them on an early return or a throw from Fail.
struct TFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
template <class T> using TOwned = std::unique_ptr<T, TFree>;

[[noreturn]] void Fail(const char* step) {
    throw Exception(QStringLiteral("cannot make the site certificate: %1").arg(QLatin1String(step)));
}

// The BIO keeps ownership of the buffer it points to, so the bytes are copied before the BIO is
// freed.
QByteArray Drain(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(size));
}

// The BIO reads straight from pem without copying it, so pem must outlive the BIO.
TOwned<BIO> ReadBio(const QByteArray& pem) {
    return TOwned<BIO>(BIO_new_mem_buf(pem.constData(), int(pem.size())));
}

} // namespace

TPemPair MakeSelfSigned(const QString& commonName, qint64 fromSecs, qint64 untilSecs) {
    TOwned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    if (!key) Fail("EC P-256 key");
    TOwned<X509> certificate(X509_new());
    // X.509 counts versions from zero: 2 stands for version 3.
    if (!certificate || X509_set_version(certificate.get(), 2) != 1) Fail("certificate");
    // A random serial: a renewed certificate is never taken for the one before.
    unsigned char serial[16];
    if (RAND_bytes(serial, int(sizeof serial)) != 1) Fail("serial");
    // Clears the sign bit so the serial stays positive within 16 bytes: a first byte of 0xff
    // becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, int(sizeof serial), nullptr);
    // The value is copied into the certificate's own serial, so number stays ours and is freed by
    // hand on both paths.
    if (!number || !BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()))) {
        BN_free(number);
        Fail("serial");
    }
    BN_free(number);
    if (!X509_gmtime_adj(X509_getm_notBefore(certificate.get()), long(fromSecs)) ||
        !X509_gmtime_adj(X509_getm_notAfter(certificate.get()), long(untilSecs)))
        Fail("validity");
    X509_NAME* name = X509_get_subject_name(certificate.get());
    const QByteArray cn = commonName.toUtf8();
    // Signing comes last because the signature covers the name, the issuer, the key and the dates
    // set before it. The issuer is the subject itself, which makes the certificate self-signed.
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(cn.constData()), int(cn.size()), -1,
                                   0) != 1 ||
        X509_set_issuer_name(certificate.get(), name) != 1 ||
        X509_set_pubkey(certificate.get(), key.get()) != 1 ||
        X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
        Fail("signature");
    TOwned<BIO> certificateOut(BIO_new(BIO_s_mem()));
    TOwned<BIO> keyOut(BIO_new(BIO_s_mem()));
    if (!certificateOut || !keyOut || PEM_write_bio_X509(certificateOut.get(), certificate.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        Fail("PEM");
    return {Drain(certificateOut.get()), Drain(keyOut.get())};
}

// Text that does not parse gives false, not an exception.
bool KeyFits(const QByteArray& certificatePem, const QByteArray& keyPem) {
    TOwned<BIO> certificateIn = ReadBio(certificatePem);
    TOwned<BIO> keyIn = ReadBio(keyPem);
    if (!certificateIn || !keyIn) return false;
    TOwned<X509> certificate(PEM_read_bio_X509(certificateIn.get(), nullptr, nullptr, nullptr));
    // No pass phrase is asked for: an empty callback refuses an encrypted key.
    TOwned<EVP_PKEY> key(PEM_read_bio_PrivateKey(
        keyIn.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
    return certificate && key && X509_check_private_key(certificate.get(), key.get()) == 1;
}

QString Fingerprint(const QSslCertificate& certificate) {
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

QString NormalFingerprint(const QString& text) {
    QString hex;
    for (const QChar c : text) {
        if (c == QLatin1Char(':') || c.isSpace()) continue;
        const char ascii = c.toLatin1();
        // A character outside Latin-1 becomes 0 and fails isxdigit; the second test keeps out 128
        // to 255, which a locale might accept.
        if (!std::isxdigit(static_cast<unsigned char>(ascii)) || c.unicode() > 127) return {};
        hex.append(c.toLower());
    }
    return hex.size() == 64 ? hex : QString();
}

QSslConfiguration ServerConfiguration(const QSslCertificate& certificate, const QSslKey& key) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_3OrLater);
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QSslConfiguration ClientConfiguration() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_3OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    // No system authorities are read: none of them vouches for a site's certificate.
    configuration.setCaCertificates({});
    return configuration;
}

} // namespace LinkTls
