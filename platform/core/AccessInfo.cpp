/*
 * Holds the access table as one hash from kind, component and name to an account class, and turns
 * it into bytes and back. Write and Read must keep the same field order, and Read replaces the
 * whole table.
 */
#include "AccessInfo.h"

#include "Exceptions.h"

void TAccessInfo::SetClass(Kind kind, quint8 component, const QString& name, quint8 accountClass) {
    m_classes.insert(Key{kind, component, name}, accountClass);
}

int TAccessInfo::ClassOf(Kind kind, quint8 component, const QString& name) const {
    const auto it = m_classes.constFind(Key{kind, component, name});
    // NoAccess is 256, one above the highest quint8 class, so Allows refuses even class 255.
    return it == m_classes.constEnd() ? NoAccess : int(*it);
}

void TAccessInfo::Write(TBufferProtocol& protocol) const {
    protocol.WriteInt(int(m_classes.size()));
    // Hash order is not fixed: equal tables may be written in different orders.
    for (auto it = m_classes.constBegin(); it != m_classes.constEnd(); ++it) {
        protocol.WriteByte(quint8(it.key().kind));
        protocol.WriteByte(it.key().component);
        protocol.WriteString(it.key().name);
        protocol.WriteByte(*it);
    }
}

void TAccessInfo::Read(TBufferProtocol& protocol) {
    const qint32 count = protocol.ReadInt();
    // An entry takes at least 8 bytes, so a count beyond that is malformed, not a big table.
    if (count < 0 || qint64(count) * 8 > protocol.Remaining())
        throw EReadError(QStringLiteral("Invalid access table size %1").arg(count));
    // Filled aside, so a read that throws midway leaves the present table untouched.
    QHash<Key, quint8> classes;
    for (qint32 i = 0; i < count; ++i) {
        const quint8 kind = protocol.ReadByte();
        const quint8 component = protocol.ReadByte();
        const QString name = protocol.ReadString();
        const quint8 accountClass = protocol.ReadByte();
        // Query is the last kind, so 5 is refused here before the cast below.
        if (kind > quint8(Kind::Query)) throw EReadError(QStringLiteral("Invalid access kind %1").arg(kind));
        classes.insert(Key{Kind(kind), component, name}, accountClass);
    }
    m_classes = std::move(classes);
}
