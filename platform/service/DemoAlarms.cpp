/*
 * Raises forced-door alarms at random intervals: when a one-shot timer expires, a random eligible
 * door is forced open through the simulated controllers and an event is logged, then the next wait
 * is drawn. Waiting starts in the constructor.
 */
#include "DemoAlarms.h"

#include "LinkServer.h"

#include <QRandomGenerator>

TDemoAlarms::TDemoAlarms(TLinkServer& server, int intervalMs, QObject* parent)
    : QObject(parent), m_server(server), m_intervalMs(std::max(1, intervalMs)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        Raise();
        ScheduleNext();
    });
    ScheduleNext();
}

void TDemoAlarms::ScheduleNext() {
    // Between half and one and a half of the interval.
    const int spread = m_intervalMs;
    // bounded() leaves out its upper limit, hence the + 1: an interval of 45000 waits 22500 to
    // 67500 ms.
    m_timer.start(m_intervalMs / 2 + int(QRandomGenerator::global()->bounded(spread + 1)));
}

TTypedNode* TDemoAlarms::PickDoor() const {
    QList<TTypedNode*> doors;
    for (const TSiteObjects::TDoor& door : m_server.Objects().Doors()) {
        const quint16 flags = door.Node->Flags();
        const TCustomChannel* channel = m_server.Objects().Channel(door.Node->ChannelId());
        // A door already in alarm is passed over; with no door left, Raise() does nothing and the
        // timer tries again after the next wait.
        if ((flags & NodeFlags::Enabled) && (flags & NodeFlags::Online) && !(flags & NodeFlags::Alarm) &&
            channel && channel->Enabled())
            doors.append(door.Node);
    }
    if (doors.isEmpty()) return nullptr;
    return doors.at(qsizetype(QRandomGenerator::global()->bounded(quint32(doors.size()))));
}

bool TDemoAlarms::Raise() {
    TTypedNode* door = PickDoor();
    if (!door) return false;
    m_server.Controllers().ForceOpen(*door);
    m_server.LogEvent(SoyalComponentId, DoorForcedOpenEventCode, door->Id(),
                      QStringLiteral("Uks avati jõuga: %1").arg(door->Name()));
    return true;
}
