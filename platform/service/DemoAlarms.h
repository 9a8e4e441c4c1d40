#pragma once

#include <QObject>
#include <QTimer>

class TLinkServer;
class TTypedNode;

// Now and then a door of the demo site is forced open: the door goes into alarm and the activity
// log says so, so that an operator sees a door blink on its map and come into view. More often
// someone shows a card at a door, now and then one no user holds, and a controller answers wrongly
// once in a while: the log has access events to show and explain.
class TDemoAlarms : public QObject {
    Q_OBJECT
public:
    // About this often, a little earlier or later each time, so the doors do not keep a beat.
    static constexpr int DefaultIntervalMs = 45000;
    // The access component's event of a door opened without a card.
    static constexpr quint16 DoorForcedOpenEventCode = 214;
    // A few access events a minute.
    static constexpr int DefaultCardIntervalMs = 20000;

    TDemoAlarms(TLinkServer& server, int intervalMs, QObject* parent = nullptr,
                int cardIntervalMs = DefaultCardIntervalMs);

    // Forces a door open now: one that answers, on a working line and not in alarm already.
    // False when there is none.
    bool Raise();
    // One access event now: a card of the site or an unknown one at a door that answers, or now
    // and then a network error of a controller. False when no door answers.
    bool ShowCard();

private:
    static void ScheduleNext(QTimer& timer, int intervalMs);
    TTypedNode* PickDoor() const;

    TLinkServer& m_server;
    int m_intervalMs;
    int m_cardIntervalMs;
    QTimer m_timer;
    QTimer m_cardTimer;
};
