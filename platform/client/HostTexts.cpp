/*
 * Holds the texts the host shows about its connection to the service, the captions of user fields
 * and the wording of cell values. The source texts are Estonian and are looked up in the
 * "HostTexts" context at the moment of each call, so they follow the translators installed by
 * then. Socket errors and field captions come from two constant tables searched in order; the
 * other messages are built in place by filling numbered markers. Nothing here keeps state.
 */
#include "HostTexts.h"

#include "core/Variant.h"

#include <QCoreApplication>

namespace {

// Translates a text taken from one of the tables. The context must be the same one the tables'
// entries are marked with, or the lookup finds nothing and the Estonian text is shown.
QString Tr(const char* text) {
    return QCoreApplication::translate("HostTexts", text);
}

struct TSocketText {
    QAbstractSocket::SocketError Error;
    const char* Text;
};
// QT_TRANSLATE_NOOP only marks a text for the translation tools and leaves it as it is, so the
// table can be constant and the translation waits until Tr is called. A new entry needs the mark,
// or its text will not be collected for the catalogues.
constexpr TSocketText SocketTexts[] = {
    {QAbstractSocket::ConnectionRefusedError, QT_TRANSLATE_NOOP("HostTexts", "Teenus keeldus ühendusest")},
    {QAbstractSocket::RemoteHostClosedError, QT_TRANSLATE_NOOP("HostTexts", "Teenus sulges ühenduse")},
    {QAbstractSocket::HostNotFoundError, QT_TRANSLATE_NOOP("HostTexts", "Teenuse masinat ei leitud")},
    {QAbstractSocket::SocketAccessError, QT_TRANSLATE_NOOP("HostTexts", "Võrgu kasutamine on keelatud")},
    {QAbstractSocket::SocketResourceError,
     QT_TRANSLATE_NOOP("HostTexts", "Võrguühenduseks ei jätku ressursse")},
    {QAbstractSocket::SocketTimeoutError, QT_TRANSLATE_NOOP("HostTexts", "Ühendus aegus")},
    {QAbstractSocket::NetworkError, QT_TRANSLATE_NOOP("HostTexts", "Võrgu viga")},
    {QAbstractSocket::UnsupportedSocketOperationError,
     QT_TRANSLATE_NOOP("HostTexts", "Võrk ei toeta seda ühendust")},
};

struct TFieldCaption {
    const char* Field;
    const char* Caption;
};
// Keys are the field names as UserFieldCaption receives them. Different fields may share a
// caption, as NAME and FULLNAME do, so a caption cannot be turned back into a field.
constexpr TFieldCaption FieldCaptions[] = {
    {"ID", QT_TRANSLATE_NOOP("HostTexts", "ID")},
    {"NAME", QT_TRANSLATE_NOOP("HostTexts", "Nimi")},
    {"USER_GROUP_ID", QT_TRANSLATE_NOOP("HostTexts", "Kasutajagrupp")},
    {"DEPARTMENT", QT_TRANSLATE_NOOP("HostTexts", "Osakond")},
    {"FIRST_NAME", QT_TRANSLATE_NOOP("HostTexts", "Eesnimi")},
    {"LAST_NAME", QT_TRANSLATE_NOOP("HostTexts", "Perenimi")},
    {"FULLNAME", QT_TRANSLATE_NOOP("HostTexts", "Nimi")},
    {"DEPARTMENT_ID", QT_TRANSLATE_NOOP("HostTexts", "Osakond")},
    {"EMAIL", QT_TRANSLATE_NOOP("HostTexts", "E-post")},
    {"PHONE_NUMBER", QT_TRANSLATE_NOOP("HostTexts", "Telefon")},
    {"OCCUPATION", QT_TRANSLATE_NOOP("HostTexts", "Amet")},
    {"EMPLOYEE_NUMBER", QT_TRANSLATE_NOOP("HostTexts", "Töötaja number")},
    {"ENABLED", QT_TRANSLATE_NOOP("HostTexts", "Kehtib")},
    {"DESCRIPTION", QT_TRANSLATE_NOOP("HostTexts", "Kirjeldus")},
};

} // namespace

namespace HostTexts {

QString SocketError(QAbstractSocket::SocketError error) {
    for (const TSocketText& t : SocketTexts)
        if (t.Error == error) return Tr(t.Text);
    // An error without an entry still shows its number: SslHandshakeFailedError, which is 13 in
    // Qt, gives "Võrgu viga (kood 13)".
    return QCoreApplication::translate("HostTexts", "Võrgu viga (kood %1)").arg(int(error));
}

// The text states that no password was sent, so it fits only a connection given up before login.
// The same holds for the certificate messages below that say so.
QString PlainTextService(const QString& server) {
    return QCoreApplication::translate(
               "HostTexts", "Teenus %1 ei räägi krüpteeritult (TLS): see on vanem või võõras teenus. "
                            "Parooli ei saadetud.")
        .arg(server);
}

QString HandshakeFailed(const QString& server, const QString& detail) {
    // Both values go in with one call, which fills the markers in a single pass. A "%2" that
    // happened to stand inside the server's name would stay as it is, where two chained calls
    // would replace it.
    return QCoreApplication::translate("HostTexts", "Krüpteeritud ühendus teenusega %1 ei õnnestunud: %2")
        .arg(server, detail);
}

QString UnexpectedCertificate(const QString& server, const QString& expected, const QString& presented) {
    return QCoreApplication::translate("HostTexts",
                                       "Teenus %1 esitas sertifikaadi sõrmejäljega %2, oodati %3. Parooli ei "
                                       "saadetud.")
        .arg(server, presented, expected);
}

QString NoFingerprintToCheck(const QString& server) {
    return QCoreApplication::translate(
               "HostTexts", "Teenuse %1 sertifikaati pole millegagi võrrelda. Parooli ei saadetud.")
        .arg(server);
}

QString CertificateChanged(const QString& server, const QString& trusted, const QString& presented,
                           const QString& key) {
    // %1 stands twice, in the sentence and in the --forget-server command, and one argument fills
    // both. The last argument is the settings entry to delete by hand, as the other way to forget
    // the old certificate.
    return QCoreApplication::translate(
               "HostTexts",
               "Teenuse %1 sertifikaat on muutunud: usaldatud sõrmejälg %2, nüüd esitatud %3. Parooli ei "
               "saadetud. Kui teenuse sertifikaat uuendati teadlikult, unusta vana: veskora-client "
               "--forget-server %1 (või kustuta seadetest kirje %4); muidu võib keegi teenuseks teeselda.")
        .arg(server, trusted, presented, key);
}

QString UnknownServer(const QString& server, const QString& presented) {
    // The fingerprint fills both places of %2: the one the operator compares and the one to pass
    // with --fingerprint. The command can therefore be copied from the message as it stands.
    return QCoreApplication::translate(
               "HostTexts", "Teenus %1 on sellele tööjaamale uus; selle sertifikaadi sõrmejälg on %2. "
                            "Võrdle seda teenuse omaga (access-service --site FILE --fingerprint) ja "
                            "käivita tööjaam võtmega --fingerprint %2. Parooli ei saadetud.")
        .arg(server, presented);
}

QString NotTrusted(const QString& server, const QString& presented) {
    return QCoreApplication::translate(
               "HostTexts", "Teenust %1 (sertifikaadi sõrmejälg %2) ei usaldatud. Parooli ei saadetud.")
        .arg(server, presented);
}

QString TrustQuestion(const QString& server, const QString& presented) {
    // The line breaks around %2 put the fingerprint on a line of its own, which makes it easier to
    // compare. A translation should keep them.
    return QCoreApplication::translate("HostTexts",
                                       "Teenusega %1 ühendutakse esimest korda. Selle sertifikaadi SHA-256 "
                                       "sõrmejälg on\n\n%2\n\nVõrdle seda sõrmejäljega, mille teenuse "
                                       "haldaja näeb käsuga access-service --site FILE --fingerprint. Kas "
                                       "usaldad seda teenust?")
        .arg(server, presented);
}

QString ServiceClosed() {
    // The same source text and context as the RemoteHostClosedError entry, so one translation
    // serves both.
    return QCoreApplication::translate("HostTexts", "Teenus sulges ühenduse");
}

QString NotConnected() {
    return QCoreApplication::translate("HostTexts", "Teenusega ühendus puudub");
}

QString NoAnswer(int timeoutMs) {
    return QCoreApplication::translate("HostTexts", "Teenus ei vastanud %1 ms jooksul").arg(timeoutMs);
}

QString MalformedData(const QString& detail) {
    return QCoreApplication::translate("HostTexts", "Teenuselt tulid vigased andmed: %1").arg(detail);
}

QString LoadBeyondCap(qint64 objects, qint64 bytes, qint64 maxObjects, qint64 maxBytes) {
    // Each chained call fills the lowest marker left, so the order of the calls must follow the
    // numbers: 12, 900, 10 and 800 read as 12 objects and 900 bytes, with up to 10 objects and 800
    // bytes allowed. Chaining does no harm here, as a number never contains a marker.
    return QCoreApplication::translate("HostTexts",
                                       "Teenuse objektide nimekiri on üle piiri: %1 objekti ja %2 baiti, "
                                       "lubatud kuni %3 objekti ja %4 baiti")
        .arg(objects)
        .arg(bytes)
        .arg(maxObjects)
        .arg(maxBytes);
}

QString BroadcastsBeyondCap(qint64 bytes, qint64 maxBytes) {
    return QCoreApplication::translate("HostTexts",
                                       "Teenuse teateid kogunes üle piiri: %1 baiti ootel, lubatud kuni %2")
        .arg(bytes)
        .arg(maxBytes);
}

QString LogEventBeyondCap(qint64 bytes, qint64 maxBytes) {
    return QCoreApplication::translate("HostTexts",
                                       "Teenuse logisündmus on üle piiri: %1 baiti, lubatud kuni %2")
        .arg(bytes)
        .arg(maxBytes);
}

QString UserFieldCaption(const QString& field) {
    for (const TFieldCaption& c : FieldCaptions)
        if (field == QLatin1String(c.Field)) return Tr(c.Caption);
    // The comparison is exact, case included: "LAST_NAME" gives "Perenimi", while "last_name" or a
    // field without an entry comes back as its own name, so a column still has a heading.
    return field;
}

QString CellText(const Variant& value) {
    // Only a value whose type is Boolean becomes "Jah" or "Ei"; a number 1 or 0 keeps the text
    // that ToString gives it.
    if (value.VarType() == Variant::Type::Boolean)
        return value.ToBool() ? QCoreApplication::translate("HostTexts", "Jah")
                              : QCoreApplication::translate("HostTexts", "Ei");
    return value.ToString();
}

} // namespace HostTexts
