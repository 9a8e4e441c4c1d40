/*
 * Keeps a list of guarded pointers to controls and beats them from one shared timer, which starts
 * with the first registration and stops when the list is found empty.
 */
#include "ui/map/FlexBlinker.h"

#include "ui/map/FlexControl.h"

TFlexBlinker::TFlexBlinker(QObject* parent) : QObject(parent) {
    m_timer.setInterval(DefaultInterval);
    connect(&m_timer, &QTimer::timeout, this, &TFlexBlinker::Tick);
}

TFlexBlinker::~TFlexBlinker() = default;

void TFlexBlinker::Register(TFlexControl* control, int intervalMs) {
    if (!control) return;
    if (!IsRegistered(control)) m_controls.append(control);
    // The latest interval applies to everyone; an unchanged one is left alone so that registering
    // does not restart the running count.
    if (m_timer.interval() != intervalMs) m_timer.setInterval(intervalMs);
    if (!m_timer.isActive()) m_timer.start();
}

void TFlexBlinker::Unregister(TFlexControl* control) {
    m_controls.removeAll(QPointer<TFlexControl>(control));
    m_controls.removeAll(QPointer<TFlexControl>());
    if (m_controls.isEmpty()) m_timer.stop();
}

bool TFlexBlinker::IsRegistered(const TFlexControl* control) const {
    for (const auto& c : m_controls)
        if (c == control) return true;
    return false;
}

void TFlexBlinker::Tick() {
    // A copy: Blink may register or unregister controls.
    const QList<QPointer<TFlexControl>> controls = m_controls;
    // Skips a control that an earlier Blink in this beat deleted or unregistered.
    for (const auto& c : controls)
        if (c && IsRegistered(c)) c->Blink();
    m_controls.removeAll(QPointer<TFlexControl>());
    if (m_controls.isEmpty()) m_timer.stop();
}
