#include "DemoAlarms.h"

#include "AccessEvents.h"
#include "LinkServer.h"
#include "ServiceLog.h"
#include "model/AccessCommands.h"

#include <QRandomGenerator>

TDemoAlarms::TDemoAlarms(TLinkServer& server, int intervalMs, QObject* parent, int cardIntervalMs)
    : QObject(parent), m_server(server), m_intervalMs(std::max(1, intervalMs)),
      m_cardIntervalMs(std::max(1, cardIntervalMs)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        Raise();
        ScheduleNext(m_timer, m_intervalMs);
    });
    ScheduleNext(m_timer, m_intervalMs);
    m_cardTimer.setSingleShot(true);
    connect(&m_cardTimer, &QTimer::timeout, this, [this] {
        // Nothing escapes to the event loop: a log that cannot be written now may be later.
        try {
            ShowCard();
        } catch (const std::exception& e) {
            qCWarning(lcService).noquote() << QStringLiteral("demo card event not logged: %1").arg(e.what());
        }
        ScheduleNext(m_cardTimer, m_cardIntervalMs);
    });
    ScheduleNext(m_cardTimer, m_cardIntervalMs);
}

void TDemoAlarms::ScheduleNext(QTimer& timer, int intervalMs) {
    // Between half and one and a half of the interval.
    const int spread = intervalMs;
    timer.start(intervalMs / 2 + int(QRandomGenerator::global()->bounded(spread + 1)));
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
    m_server.LogEvent(AccessEvents::Event(DoorForcedOpenEventCode, door->Id(), door->Name()));
    return true;
}

bool TDemoAlarms::ShowCard() {
    TTypedNode* door = PickDoor();
    if (!door) return false;
    QRandomGenerator& random = *QRandomGenerator::global();
    const quint32 roll = random.bounded(20u);
    if (roll == 0) {
        // A timeout, a bad packet or an unexpected answer, now and then with the high bit the
        // driver sets for a repeated error.
        static const qint32 codes[] = {1, 5, 7, 8, 10, 129};
        const qint32 code = codes[random.bounded(quint32(std::size(codes)))];
        m_server.LogNetworkError(door->Id(), door->Name(), code,
                                 QStringLiteral("Sõlm %1, aadress %2: vastus %3")
                                     .arg(door->Name())
                                     .arg(door->Index())
                                     .arg(random.bounded(256u), 2, 16, QLatin1Char('0')));
        return true;
    }
    QString card;
    if (roll < 4) {
        // Beyond the demo's sites, so that no user holds it.
        card = QString::number(9 * 65536 + random.bounded(65536u));
    } else {
        QSqlQuery q =
            m_server.Store().Exec(QStringLiteral("SELECT card_number FROM cards ORDER BY RANDOM() LIMIT 1"));
        if (!q.next()) return false;
        card = q.value(0).toString();
    }
    m_server.PresentCard(*door, card, random.bounded(2u) == 0 ? CardDirection::In : CardDirection::Out);
    return true;
}
