/*
 * Keeps a layer's name, visibility and named integer settings, and emits Changed when one of them
 * is altered or added.
 */
#include "ui/map/FlexLayer.h"

TFlexLayer::TFlexLayer(const QString& name, QObject* parent)
    : QObject(parent), m_name(name), m_props{{QStringLiteral("Selectable"), 1},
                                             {QStringLiteral("Moveable"), 1},
                                             {QStringLiteral("Printable"), 1},
                                             {QStringLiteral("Protected"), 0}} {}

TFlexLayer::~TFlexLayer() = default;

void TFlexLayer::SetVisible(bool visible) {
    if (m_visible == visible) return;
    m_visible = visible;
    emit Changed();
}

// An unknown name reads as 0, the same as a setting stored as 0.
qint32 TFlexLayer::Prop(const QString& name) const {
    for (const auto& [n, v] : m_props)
        if (n == name) return v;
    return 0;
}

void TFlexLayer::SetProp(const QString& name, qint32 value) {
    for (auto& [n, v] : m_props) {
        if (n != name) continue;
        if (v == value) return;
        v = value;
        emit Changed();
        return;
    }
    // An unknown name is added even with the value 0, so settings beyond the constructor's four
    // are kept.
    m_props.append({name, value});
    emit Changed();
}

void TFlexLayer::SetProps(const QList<QPair<QString, qint32>>& props) {
    // Merges: names not in props keep their values, and each altered entry emits its own Changed.
    for (const auto& [n, v] : props)
        SetProp(n, v);
}

void TFlexLayer::SetName(const QString& name) {
    if (m_name == name) return;
    m_name = name;
    emit Changed();
}
