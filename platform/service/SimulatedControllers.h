#pragma once

#include "ServerTables.h"
#include "SimulatedBus.h"
#include "SiteObjects.h"
#include "model/AccessQueries.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The site as it stands for one card at one door at one moment: what a controller consults when
// the card is presented.
struct TCardSituation {
    bool CardFound = false;
    qint64 UserId = 0;
    bool UserEnabled = false;
    // Dates; none when open.
    std::optional<TDateTime> UserValidFrom, UserValidTo;
    quint8 AccessMode = 0;
    std::optional<TDateTime> Inception, Expiration;
    // The privilege on the door outside the groups: the card's own, else its user groups'.
    std::optional<quint8> DoorOverride;
    // The door's entries in the groups that hold it, the card's own and its user groups'.
    QList<TGroupDoor> Groups;
    bool Holiday = false;
};

// What the controller did with the card and why.
struct TCardDecision {
    quint16 EventCode = 0;
    TCardEventFacts Facts;
};

// Controllers that answer as real ones would, on the service's own event loop: uploads take a
// few steps with progress, an opening lasts its period, a restart is a moment without an answer.
// Every change of a status is told to the status sink; the link batches them.
class TSimulatedControllers : public QObject {
    Q_OBJECT
public:
    // Door state codes of the door commands.
    enum TDoorCode : quint8 {
        Open = 0,
        Close = 1,
        Unlock = 2,
        Lock = 3,
        Arm = 4,
        Disarm = 5,
        DismissAlarm = 6
    };
    static constexpr int StepMs = 200;
    static constexpr int DefaultOpenSeconds = 5;
    static constexpr int RestartMs = 1000;
    // How long a door opened without a card stays in alarm when no one dismisses it.
    static constexpr int ForcedAlarmSeconds = 60;

    // speed > 1 makes every delay that many times shorter (the tests run at a high speed).
    TSimulatedControllers(TSiteObjects& objects, double speed, QObject* parent = nullptr);
    ~TSimulatedControllers() override;

    // The status of a line or a controller that has just come up: a working channel when enabled,
    // nodes enabled and answering, doors closed. A channel takes its nodes along.
    void InitAll();
    void InitStatus(qint32 id);
    // The object is gone: its timers stop.
    void Forget(qint32 id);

    // Puts the channel into status 5 for the given number of steps; a running upload starts over.
    void StartUpload(qint32 channelId, int steps);
    void CancelUpload(qint32 channelId);
    bool Uploading(qint32 channelId) const { return m_uploads.count(channelId) != 0; }

    // Puts the channel into status 6 and probes an address a step; first and last 0 search until
    // the first address that does not answer. The results of an earlier search are dropped.
    void StartSearch(qint32 channelId, quint8 first, quint8 last);
    // Ends a running search with what it found so far.
    void CancelSearch(qint32 channelId);
    bool Searching(qint32 channelId) const { return m_searches.count(channelId) != 0; }
    // What the channel's last search found; none while it runs or when none has run.
    const QList<TSearchNetRecord>* SearchResults(qint32 channelId) const;
    // The devices on a channel's line that are not configured (the demo site's), by its name.
    void SetUnconfiguredDevices(std::function<QList<TBusDevice>(const QString& channelName)> devices) {
        m_unconfigured = std::move(devices);
    }

    // periodSeconds 0 opens for the default period.
    // now: the command's time, taken once for a command to many doors (reading the clock reads
    // the time zone file).
    void SetDoorState(TTypedNode& node, quint8 code, int periodSeconds, TDateTime now);
    void Restart(qint32 nodeId, bool factorySettings);
    // The door is opened without a card: open for a moment, in alarm until the alarm is dismissed
    // or ForcedAlarmSeconds pass.
    void ForceOpen(TTypedNode& door);

    // The doors keep to the periods in force from now on, and to each one as its time comes.
    void SetSchedule(QList<TSchedulePeriod> periods);
    // The period the door keeps to at the moment: a closing one wins, else the one that started
    // last; none when no period of the door covers the moment (its end is not in it).
    static const TSchedulePeriod* PeriodInForce(const QList<TSchedulePeriod>& periods, qint32 doorId,
                                                TDateTime at);

    // The one judgement of a card presented at a door: the event's code and the facts that gave it.
    // Privileges outside the groups carry no timezone of their own on this site: they hold at
    // every hour.
    static TCardDecision DecideCard(const TCardSituation& site, TDateTime at);
    // The moment lies in the entry's interval of its weekday (from inclusive, to exclusive).
    static bool InTimezone(const TGroupDoor& entry, TDateTime at);

    // Told of every change of a status, directly rather than through a signal: a command to every
    // door changes tens of thousands at once, and a signal's dispatch cost half of such a command.
    void SetStatusSink(std::function<void(qint32 id)> sink) { m_statusSink = std::move(sink); }

private:
    void StatusChanged(qint32 id) {
        if (m_statusSink) m_statusSink(id);
    }
    // The node's channel, none when it has none.
    void InitNodeStatus(TTypedNode& node, const TCustomChannel* channel);
    int Scaled(int ms) const;
    // Whether the flags changed (and the change was told).
    bool SetFlags(TCustomNode* node, quint16 set, quint16 clear);
    void UploadStep(qint32 channelId);
    void SearchStep(qint32 channelId);
    void EndSearch(qint32 channelId);
    void ApplySchedule();
    // The period in force on the door, from the door's own periods.
    const TSchedulePeriod* PeriodOf(qint32 doorId, TDateTime at) const;
    static void StopTimer(std::map<qint32, std::unique_ptr<QTimer>>& timers, qint32 id);
    QTimer* StartTimer(std::map<qint32, std::unique_ptr<QTimer>>& timers, qint32 id, int ms, bool repeat,
                       std::function<void()> action);

    TSiteObjects& m_objects;
    double m_speed;
    std::function<void(qint32)> m_statusSink;
    std::map<qint32, std::unique_ptr<QTimer>> m_uploads;
    std::map<qint32, std::unique_ptr<QTimer>> m_openings;
    std::map<qint32, std::unique_ptr<QTimer>> m_restarts;
    std::map<qint32, std::unique_ptr<QTimer>> m_searchTimers;
    std::map<qint32, TBusSearch> m_searches;
    QHash<qint32, QList<TSearchNetRecord>> m_searchResults;
    std::function<QList<TBusDevice>(const QString&)> m_unconfigured;
    QList<TSchedulePeriod> m_schedule;
    QHash<qint32, QList<TSchedulePeriod>> m_periodsByDoor;
    // Runs at the next start or end of a period; schedule times are the wall clock's, never scaled.
    QTimer m_scheduleTimer;
    std::map<qint32, std::unique_ptr<QTimer>> m_alarms;
};
