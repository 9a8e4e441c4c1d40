#pragma once

#include "core/AccessInfo.h"

#include <QString>
#include <QStringList>

// The lowest account class per component, kind and name. Account classes: 1 viewer, 2 operator,
// 3 engineer, 4 administrator. A name missing from the table is allowed to no one.
class TAccessRights {
public:
    using Kind = TAccessInfo::Kind;
    // Component 0 is the host's own: its tables, broadcasts and the system objects as a whole.
    static constexpr quint8 HostComponent = 0;

    TAccessRights();

    const TAccessInfo& Info() const { return m_info; }
    bool Allows(Kind kind, quint8 component, const QString& name, quint8 accountClass) const {
        return m_info.Allows(kind, component, name, accountClass);
    }
    // Raises EVeskoraReplyError with RefusalText when the account may not.
    void Require(Kind kind, quint8 component, const QString& name, quint8 accountClass) const;
    // "Puudub õigus: " and what the right is for, in the operator's words.
    QString RefusalText(Kind kind, quint8 component, const QString& name) const;

    // The names of the kind and component that the account may use, in the table's order.
    QStringList Allowed(Kind kind, quint8 component, quint8 accountClass) const;

private:
    struct TEntry {
        Kind EntryKind;
        quint8 Component;
        QString Name;
        QString Subject;
    };
    QList<TEntry> m_order;
    TAccessInfo m_info;
};
