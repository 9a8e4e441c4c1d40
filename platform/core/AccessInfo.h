#pragma once

#include "BufferProtocol.h"
#include "CoreExport.h"

#include <QHash>
#include <QString>

// The lowest account class that may use each command, table and broadcast of a component, as the
// service sends it at login. A name the service did not list is not allowed to anyone.
class VESKORA_CORE_EXPORT TAccessInfo {
public:
    enum class Kind : quint8 { Command = 0, TableRead = 1, TableWrite = 2, Broadcast = 3, Query = 4 };
    static constexpr int NoAccess = 256;

    void SetClass(Kind kind, quint8 component, const QString& name, quint8 accountClass);
    int ClassOf(Kind kind, quint8 component, const QString& name) const;
    bool Allows(Kind kind, quint8 component, const QString& name, quint8 accountClass) const {
        return int(accountClass) >= ClassOf(kind, component, name);
    }
    int CommandClass(quint8 component, const QString& name) const {
        return ClassOf(Kind::Command, component, name);
    }
    int TableReadClass(quint8 component, const QString& name) const {
        return ClassOf(Kind::TableRead, component, name);
    }
    int TableWriteClass(quint8 component, const QString& name) const {
        return ClassOf(Kind::TableWrite, component, name);
    }
    int BroadcastClass(quint8 component, const QString& name) const {
        return ClassOf(Kind::Broadcast, component, name);
    }
    int Count() const { return int(m_classes.size()); }
    void Clear() { m_classes.clear(); }

    // Int count, then per entry: Byte kind, Byte component, String name, Byte class.
    void Write(TBufferProtocol& protocol) const;
    void Read(TBufferProtocol& protocol);

private:
    struct Key {
        Kind kind;
        quint8 component;
        QString name;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& k, size_t seed = 0) {
            return qHashMulti(seed, quint8(k.kind), k.component, k.name);
        }
    };
    QHash<Key, quint8> m_classes;
};
