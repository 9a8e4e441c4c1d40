#include "ScriptRegistry.h"

#include "core/Exceptions.h"

#include <QRegularExpression>

void TScriptRegistry::AddClass(const QString& className, const QString& parentClassName) {
    m_parents.insert(className, parentClassName);
}

void TScriptRegistry::AddMethod(const QString& className, const QString& declaration, TMethod method) {
    static const QRegularExpression name(QStringLiteral("^\\s*(?:function|procedure)\\s+(\\w+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = name.match(declaration);
    if (!m.hasMatch()) throw EConvertError(QStringLiteral("Invalid method declaration: %1").arg(declaration));
    // The declaration "function IsDoor: Boolean" is filed under ISDOOR; a second declaration of
    // that name in the same class replaces the first.
    m_methods[className].insert(m.captured(1).toUpper(), {declaration, std::move(method)});
}

QStringList TScriptRegistry::Declarations(const QString& className) const {
    QStringList out;
    for (const TEntry& e : m_methods.value(className))
        out << e.Declaration;
    return out;
}

Variant TScriptRegistry::Call(const QString& className, const QString& upperName, void* instance,
                              const QList<Variant>& args) const {
    for (QString c = className; !c.isEmpty(); c = m_parents.value(c)) {
        const auto cls = m_methods.constFind(c);
        // A class without methods of its own is passed over, and continue still moves on to its
        // parent. A class with no registered parent yields an empty name, which ends the loop.
        if (cls == m_methods.constEnd()) continue;
        const auto entry = cls->constFind(upperName);
        if (entry != cls->constEnd()) return entry->Method(instance, upperName, args);
    }
    throw EConvertError(QStringLiteral("Unknown method %1.%2").arg(className, upperName));
}
