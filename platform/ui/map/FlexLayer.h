#pragma once

#include "ui/UiExport.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// A named layer of a map. Its integer properties are a list by name; the kit's own come first
// ("Selectable", "Moveable", "Printable", "Protected"), a plug-in may set any of them or add its own.
class VESKORA_UI_EXPORT TFlexLayer : public QObject {
    Q_OBJECT
public:
    explicit TFlexLayer(const QString& name, QObject* parent = nullptr);
    ~TFlexLayer() override;

    const QString& Name() const { return m_name; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    const QList<QPair<QString, qint32>>& Props() const { return m_props; }
    // 0 for a property the layer does not have.
    qint32 Prop(const QString& name) const;
    void SetProp(const QString& name, qint32 value);
    void SetProps(const QList<QPair<QString, qint32>>& props);

signals:
    void Changed();

private:
    friend class TVeskoraFlexPanel;
    void SetName(const QString& name);
    QString m_name;
    bool m_visible = true;
    QList<QPair<QString, qint32>> m_props;
};
