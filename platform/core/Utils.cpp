/*
 * Turns text into a Variant, checks channel addresses, filters typed keys and compares streams.
 * CheckComAddress picks the serial or network check by channel type, and both use InRange for the
 * port.
 */
#include "Utils.h"

#include <QHostAddress>
#include <QRegularExpression>

Variant StrToVar(const QString& text) {
    return text.isEmpty() ? Variant::Null() : Variant(text);
}

namespace {

bool InRange(const QString& digits, int low, int high) {
    // Six digits at most keep toInt from overflowing. Leading zeros count: 000001 passes as 1,
    // 0000001 is refused.
    if (digits.isEmpty() || digits.size() > 6) return false;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    const int v = digits.toInt();
    return v >= low && v <= high;
}

bool CheckSerial(const QString& address) {
    const qsizetype slash = address.indexOf(QLatin1Char('/'));
    if (!InRange(address.left(slash < 0 ? address.size() : slash), 1, 255)) return false;
    if (slash < 0) return true;
    // The baud has 2 to 7 digits and no leading zero. A slash with nothing after it fails here.
    static const QRegularExpression settings(
        QStringLiteral("^([1-9][0-9]{1,6})-([5-8])-([NEOMSneoms])-(1|1\\.5|2)$"));
    return settings.match(address.mid(slash + 1)).hasMatch();
}

bool CheckNetwork(const QString& address) {
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    // A colon at index 0 means an empty host. An IPv6 host keeps its other colons, which neither
    // pattern below accepts.
    if (colon <= 0 || !InRange(address.mid(colon + 1), 1, 65535)) return false;
    const QString host = address.left(colon);
    static const QRegularExpression dotted(QStringLiteral("^[0-9.]+$"));
    if (dotted.match(host).hasMatch()) {
        QHostAddress ip;
        return ip.setAddress(host) && ip.protocol() == QAbstractSocket::IPv4Protocol &&
               host.count(QLatin1Char('.')) == 3;
    }
    // A label has at most 1 + 61 + 1 = 63 characters, the whole name 253.
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-"
                       "z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return name.match(host).hasMatch();
}

} // namespace

bool CheckComAddress(int channelType, const QString& address) {
    switch (channelType) {
    case 0:
        return CheckSerial(address);
    case 1:
        return CheckNetwork(address);
    default:
        return false;
    }
}

bool AcceptNumber(QChar key) {
    return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key.category() == QChar::Other_Control;
}

bool CompareBuffers(const TMemoryStream& a, const TMemoryStream& b) {
    return a.Data() == b.Data();
}
