#pragma once

#include "UiExport.h"
#include "core/Variant.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <functional>

// The host's report script engine as plug-ins see it: they add methods to script classes, and a
// script calls them by class and upper-case method name.
class VESKORA_UI_EXPORT TScriptRegistry : public QObject {
    Q_OBJECT
public:
    using TMethod = std::function<Variant(void* instance, const QString& method, const QList<Variant>& args)>;

    void AddClass(const QString& className, const QString& parentClassName);
    QString ParentClass(const QString& className) const { return m_parents.value(className); }
    // A declaration such as "function IsDoor: Boolean"; the method name is taken from it.
    void AddMethod(const QString& className, const QString& declaration, TMethod method);
    QStringList Declarations(const QString& className) const;
    // Calls the method found by its upper-case name on the class or its parents; EConvertError
    // when there is none.
    Variant Call(const QString& className, const QString& upperName, void* instance,
                 const QList<Variant>& args = {}) const;

private:
    struct TEntry {
        QString Declaration;
        TMethod Method;
    };
    QHash<QString, QString> m_parents;
    QHash<QString, QHash<QString, TEntry>> m_methods;
};
