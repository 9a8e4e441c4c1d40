#pragma once

#include "ui/UiExport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class TFlexControl;

// The one timer of the host that makes controls blink: every registered control's Blink() runs on
// each tick. The timer runs only while something is registered.
class VESKORA_UI_EXPORT TFlexBlinker : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultInterval = 350;

    explicit TFlexBlinker(QObject* parent = nullptr);
    ~TFlexBlinker() override;

    // Registering twice keeps one entry. The interval is the timer's for every control.
    void Register(TFlexControl* control, int intervalMs = DefaultInterval);
    void Unregister(TFlexControl* control);
    bool IsRegistered(const TFlexControl* control) const;
    int Count() const { return int(m_controls.size()); }
    bool Running() const { return m_timer.isActive(); }
    int Interval() const { return m_timer.interval(); }
    // One beat: what the timer runs. A control may unregister itself or another during it.
    void Tick();

private:
    QList<QPointer<TFlexControl>> m_controls;
    QTimer m_timer;
};
