#pragma once

#include <QObject>
#include <QTimer>

class TLinkServer;
class TTypedNode;

// Now and then a door of the demo site is forced open: the door goes into alarm and the activity
// log says so, so that an operator sees a door blink on its map and come into view.
class TDemoAlarms : public QObject {
    Q_OBJECT
public:
    // About this often, a little earlier or later each time, so the doors do not keep a beat.
    static constexpr int DefaultIntervalMs = 45000;
    // The access component's event of a door opened without a card.
    static constexpr quint16 DoorForcedOpenEventCode = 214;

    TDemoAlarms(TLinkServer& server, int intervalMs, QObject* parent = nullptr);

    // Forces a door open now: one that answers, on a working line and not in alarm already.
    // False when there is none.
    bool Raise();

private:
    void ScheduleNext();
    TTypedNode* PickDoor() const;

    TLinkServer& m_server;
    int m_intervalMs;
    QTimer m_timer;
};
