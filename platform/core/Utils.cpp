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

TDigitFieldResult NormaliseDigitField(const QString& text, int caret, int length, bool emptyAllowed,
                                      QString& lastValue) {
    const bool complete = text.size() == length || (emptyAllowed && text.isEmpty());
    if (emptyAllowed && text.isEmpty()) {
        lastValue.clear();
        return {text, caret, complete, false};
    }
    // Writing the text back raises another change; this one has nothing left to do.
    if (!text.isEmpty() && text == lastValue) return {text, caret, complete, false};

    QString t = text;
    while (t.size() >= 2 && t.startsWith(u'0'))
        t.remove(0, 1);
    t.removeIf([](QChar c) { return c < u'0' || c > u'9'; });
    if (t.size() > length) t = t.right(length);
    if (t.size() < length) t = t.rightJustified(length, u'0');

    const int newCaret = qBound(0, caret + int(t.size() - text.size()), int(t.size()));
    lastValue = t;
    return {t, newCaret, t.size() == length || t.isEmpty(), true};
}

TDigitFieldResult NormaliseHexPairs(const QString& text, int caret, int length, QString& lastValue) {
    if (text == lastValue) return {text, caret, text.size() == length, false};
    QString t;
    t.reserve(text.size() + text.size() / 2);
    for (const QChar c : text) {
        const QChar upper = c.toUpper();
        if ((upper >= u'0' && upper <= u'9') || (upper >= u'A' && upper <= u'F')) {
            // A separator before every pair but the first: positions 3, 6, 9 ... of the text.
            if (t.size() % 3 == 2) t.append(u'-');
            t.append(upper);
        }
    }
    if (t.size() > length) t.truncate(length);
    if (t.endsWith(u'-')) t.chop(1);
    const int fromEnd = int(text.size()) - qBound(0, caret, int(text.size()));
    const int newCaret = qBound(0, int(t.size()) - fromEnd, int(t.size()));
    lastValue = t;
    return {t, newCaret, t.size() == length, t != text || newCaret != caret};
}

std::optional<QByteArray> HexPairBytes(const QString& text, int bytes) {
    if (bytes <= 0 || text.size() != bytes * 3 - 1) return std::nullopt;
    QByteArray result;
    result.reserve(bytes);
    for (int i = 0; i < bytes; ++i) {
        if (i > 0 && text.at(i * 3 - 1) != u'-') return std::nullopt;
        bool ok = false;
        const QStringView pair = QStringView(text).mid(i * 3, 2);
        for (const QChar c : pair)
            if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return std::nullopt;
        const uint value = pair.toUInt(&ok, 16);
        if (!ok) return std::nullopt;
        result.append(char(value));
    }
    return result;
}
