/*
 * Plays the part of the site's controllers by changing the status, progress and flags of the
 * channels and nodes in TSiteObjects and announcing it through StatusChanged. Commands take effect
 * at once, and what must follow later (the next search or upload step, a door closing, a restart
 * ending) runs from timers kept by object id in one map per purpose. Door flags are changed
 * through SetFlags, by commands as well as by the schedule, which ApplySchedule puts into force
 * and then waits for its next change. DecideCard stands apart: it judges a card from its arguments
 * alone and changes no door.
 */
#include "SimulatedControllers.h"

#include "AccessEvents.h"

#include "core/Exceptions.h"

#include <algorithm>
#include <cmath>

TSimulatedControllers::TSimulatedControllers(TSiteObjects& objects, double speed, QObject* parent)
    : QObject(parent), m_objects(objects), m_speed(speed > 0 ? speed : 1.0) {
    // Single shot, because ApplySchedule works out the next wait itself on each run.
    m_scheduleTimer.setSingleShot(true);
    connect(&m_scheduleTimer, &QTimer::timeout, this, &TSimulatedControllers::ApplySchedule);
}

TSimulatedControllers::~TSimulatedControllers() = default;

// Divides a wait by the speed: at speed 10, 1000 ms become 100. The floor of 1 matters at high
// speeds, where a wait would round to 0 and a repeating timer would fire on every pass of the
// event loop.
int TSimulatedControllers::Scaled(int ms) const {
    return std::max(1, int(std::lround(ms / m_speed)));
}

// Starting a timer under an id replaces the one already there, so a repeated command begins its
// wait anew. The map owns the timer; the returned pointer is good until StopTimer drops it.
QTimer* TSimulatedControllers::StartTimer(std::map<qint32, std::unique_ptr<QTimer>>& timers, qint32 id,
                                          int ms, bool repeat, std::function<void()> action) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(!repeat);
    timer->setInterval(Scaled(ms));
    connect(timer.get(), &QTimer::timeout, this, std::move(action));
    QTimer* raw = timer.get();
    // The old timer has to go through StopTimer first: assigning over it would delete it on the
    // spot, perhaps in the middle of its own timeout.
    StopTimer(timers, id);
    timers[id] = std::move(timer);
    raw->start();
    return raw;
}

void TSimulatedControllers::InitAll() {
    for (const TCustomChannel* c : m_objects.Channels())
        InitStatus(c->Id());
    // InitStatus of a channel covers the nodes on it, so what remains are the nodes whose channel
    // is not among the objects.
    for (const TTypedNode* n : m_objects.Nodes())
        if (!m_objects.Channel(n->ChannelId())) InitStatus(n->Id());
}

void TSimulatedControllers::InitStatus(qint32 id) {
    if (TCustomChannel* channel = m_objects.Channel(id)) {
        if (!channel->Enabled()) CancelSearch(id);
        // A running upload or search owns the status and progress, so initialising an enabled
        // channel again leaves them alone. On a disabled channel the search has been ended above,
        // and CancelUpload below sets the disabled status if an upload was running.
        if (!Uploading(id) && !Searching(id)) {
            channel->SetStatus(channel->Enabled() ? TChannelStatus::Working : TChannelStatus::Disabled);
            channel->SetProgress(0);
            channel->SetProgressMax(0);
        }
        if (!channel->Enabled()) CancelUpload(id);
        StatusChanged(id);
        for (TTypedNode* n : m_objects.NodesOf(id))
            InitNodeStatus(*n, channel);
    } else if (TTypedNode* node = m_objects.Node(id)) {
        InitNodeStatus(*node, m_objects.Channel(node->ChannelId()));
    }
}

// A node is online when it and its channel are enabled and no restart of it is pending. Both flags
// are passed as cleared and the wanted ones as set, which replaces exactly these two and keeps
// door flags such as Open and Armed. The final report goes out even if nothing changed.
void TSimulatedControllers::InitNodeStatus(TTypedNode& node, const TCustomChannel* channel) {
    quint16 base = 0;
    if (node.Enabled()) base = NodeFlags::Enabled;
    if (node.Enabled() && channel && channel->Enabled() && m_restarts.count(node.Id()) == 0)
        base |= NodeFlags::Online;
    SetFlags(&node, base, NodeFlags::Enabled | NodeFlags::Online);
    StatusChanged(node.Id());
}

// Does nothing for an id without a timer. The map gives up ownership through release, so erase
// deletes nothing and the event loop deletes the timer later; a callback may therefore stop its
// own timer and still use its captured values.
void TSimulatedControllers::StopTimer(std::map<qint32, std::unique_ptr<QTimer>>& timers, qint32 id) {
    if (auto it = timers.find(id); it != timers.end()) {
        it->second->stop();
        // It may be the timer whose timeout runs now.
        it->second.release()->deleteLater();
        timers.erase(it);
    }
}

// Drops the timers and search data kept under the id without reporting anything or touching status
// and flags.
void TSimulatedControllers::Forget(qint32 id) {
    for (auto* timers : {&m_uploads, &m_openings, &m_restarts, &m_alarms, &m_searchTimers})
        StopTimer(*timers, id);
    m_searches.erase(id);
    m_searchResults.remove(id);
}

void TSimulatedControllers::StartSearch(qint32 channelId, quint8 first, quint8 last) {
    TCustomChannel* channel = m_objects.Channel(channelId);
    if (!channel) return;
    // The objects keep a name in their record only.
    const TSiteObjects::TEntry* entry = m_objects.Find(channelId);
    const QList<TBusDevice> unconfigured =
        m_unconfigured && entry ? m_unconfigured(entry->Record.Name) : QList<TBusDevice>();
    m_searchResults.remove(channelId);
    // The old search must be erased first, since emplace leaves an existing entry in place and the
    // new search would be lost.
    m_searches.erase(channelId);
    const auto& search =
        m_searches
            .emplace(channelId,
                     TBusSearch(TSimulatedBus::OfChannel(m_objects, channelId, unconfigured), first, last))
            .first->second;
    channel->SetStatus(TChannelStatus::Searching);
    channel->SetProgress(0);
    channel->SetProgressMax(search.ProgressMax());
    StatusChanged(channelId);
    StartTimer(m_searchTimers, channelId, StepMs, true, [this, channelId] { SearchStep(channelId); });
}

void TSimulatedControllers::SearchStep(qint32 channelId) {
    TCustomChannel* channel = m_objects.Channel(channelId);
    const auto it = m_searches.find(channelId);
    if (!channel || it == m_searches.end()) {
        StopTimer(m_searchTimers, channelId);
        return;
    }
    TBusSearch& search = it->second;
    // The step that returns false has already added its answers, so EndSearch stores a complete
    // list. EndSearch also erases the search, which leaves this reference dangling; hence the
    // return.
    if (!search.Step()) {
        EndSearch(channelId);
        return;
    }
    channel->SetProgress(search.Progress());
    StatusChanged(channelId);
}

// Ends a search that ran out as well as a cancelled one. The results are stored and the search
// removed before StatusChanged, so whoever reacts to it can already read SearchResults.
void TSimulatedControllers::EndSearch(qint32 channelId) {
    StopTimer(m_searchTimers, channelId);
    const auto it = m_searches.find(channelId);
    if (it == m_searches.end()) return;
    m_searchResults.insert(channelId, it->second.Found());
    m_searches.erase(it);
    TCustomChannel* channel = m_objects.Channel(channelId);
    if (!channel) return;
    channel->SetStatus(channel->Enabled() ? TChannelStatus::Working : TChannelStatus::Disabled);
    channel->SetProgress(0);
    channel->SetProgressMax(0);
    StatusChanged(channelId);
}

// What was found up to now is kept as the result of the search.
void TSimulatedControllers::CancelSearch(qint32 channelId) {
    EndSearch(channelId);
}

// Null means that a search is running or that no results are held; a search that found nothing
// gives an empty list. The pointer is good until the stored results next change.
const QList<TSearchNetRecord>* TSimulatedControllers::SearchResults(qint32 channelId) const {
    if (Searching(channelId)) return nullptr;
    const auto it = m_searchResults.constFind(channelId);
    return it == m_searchResults.cend() ? nullptr : &*it;
}

// Clears first and sets afterwards, so a bit named in both ends up set. Returns whether the flags
// changed, and reports the node in that case only; a caller that owes an answer regardless must
// send it itself.
bool TSimulatedControllers::SetFlags(TCustomNode* node, quint16 set, quint16 clear) {
    const quint16 flags = quint16((node->Flags() & ~clear) | set);
    if (flags == node->Flags()) return false;
    node->SetFlags(flags);
    StatusChanged(node->Id());
    return true;
}

void TSimulatedControllers::StartUpload(qint32 channelId, int steps) {
    TCustomChannel* channel = m_objects.Channel(channelId);
    if (!channel) return;
    channel->SetStatus(TChannelStatus::Uploading);
    channel->SetProgress(0);
    channel->SetProgressMax(std::max(1, steps));
    StatusChanged(channelId);
    StartTimer(m_uploads, channelId, StepMs, true, [this, channelId] { UploadStep(channelId); });
}

void TSimulatedControllers::UploadStep(qint32 channelId) {
    TCustomChannel* channel = m_objects.Channel(channelId);
    if (!channel) {
        StopTimer(m_uploads, channelId);
        return;
    }
    channel->SetProgress(channel->Progress() + 1);
    // The last step is not shown as such: with 3 steps the channel reports 1 and 2, and the third
    // tick ends the upload with progress back at 0.
    if (channel->Progress() >= channel->ProgressMax()) {
        CancelUpload(channelId);
        return;
    }
    StatusChanged(channelId);
}

// Serves as the normal end of an upload too. The status check keeps it from resetting or reporting
// a channel that is not uploading, as InitStatus calls it for any disabled channel.
void TSimulatedControllers::CancelUpload(qint32 channelId) {
    StopTimer(m_uploads, channelId);
    TCustomChannel* channel = m_objects.Channel(channelId);
    if (!channel || channel->StatusKind() != TChannelStatus::Uploading) return;
    channel->SetStatus(channel->Enabled() ? TChannelStatus::Working : TChannelStatus::Disabled);
    channel->SetProgress(0);
    channel->SetProgressMax(0);
    StatusChanged(channelId);
}

// Reports the door once per command: SetFlags does it when a flag changed, and the end of the
// method does it otherwise, also for an unknown code or an opening refused by the schedule.
void TSimulatedControllers::SetDoorState(TTypedNode& door, quint8 code, int periodSeconds, TDateTime now) {
    TTypedNode* node = &door;
    const qint32 nodeId = node->Id();
    using namespace NodeFlags;
    bool changed = false;
    switch (code) {
    case Open: {
        // A closing period keeps the door closed; a door opened while armed raises its alarm.
        const TSchedulePeriod* period = PeriodOf(nodeId, now);
        if (period && period->ZoneType == ZoneTypeClosing) break;
        // An alarm raised here gets no timer, unlike the one from ForceOpen.
        changed = SetFlags(node, NodeFlags::Open | ((node->Flags() & Armed) ? Alarm : 0), 0);
        // Opening again restarts the wait: at speed 1, a 5 second opening repeated after 3 seconds
        // ends at 8.
        StartTimer(m_openings, nodeId, 1000 * (periodSeconds > 0 ? periodSeconds : DefaultOpenSeconds), false,
                   [this, nodeId] {
                       // The entry has to leave m_openings, because ApplySchedule takes its
                       // presence to mean that a timed opening still holds the door. The schedule
                       // is looked up afresh here: if an opening period has begun meanwhile, the
                       // door stays open and ApplySchedule closes it when the period ends.
                       StopTimer(m_openings, nodeId);
                       const TSchedulePeriod* p = PeriodOf(nodeId, DateTimeUtil::Now());
                       const bool openedBySchedule = p && p->ZoneType == ZoneTypeOpening;
                       if (TTypedNode* n = m_objects.Node(nodeId); n && !openedBySchedule)
                           SetFlags(n, 0, NodeFlags::Open);
                   });
        break;
    }
    case Close:
        StopTimer(m_openings, nodeId);
        // Takes back an unlocking as well, but leaves Locked, Armed and Alarm as they are.
        changed = SetFlags(node, 0, NodeFlags::Open | Unlocked);
        break;
    case Unlock:
        // Unlock and Lock each clear the other's flag, so these commands never leave both set.
        changed = SetFlags(node, Unlocked, Locked);
        break;
    case Lock:
        changed = SetFlags(node, Locked, Unlocked);
        break;
    case Arm:
        changed = SetFlags(node, Armed, 0);
        break;
    case Disarm:
        changed = SetFlags(node, 0, Armed);
        break;
    case DismissAlarm:
        StopTimer(m_alarms, nodeId);
        changed = SetFlags(node, 0, Alarm);
        break;
    default:
        break;
    }
    // A controller answers every door command with its status, also when nothing changed: the
    // host learns that the command arrived.
    if (!changed) StatusChanged(nodeId);
}

void TSimulatedControllers::Restart(qint32 nodeId, bool factorySettings) {
    TTypedNode* node = m_objects.Node(nodeId);
    if (!node) return;
    // Timers from before the restart must not clear flags that are set after it.
    StopTimer(m_openings, nodeId);
    StopTimer(m_alarms, nodeId);
    // A restart forgets what the commands set; factory settings also bring back the factory password.
    const quint16 cleared = NodeFlags::Online | NodeFlags::Open | NodeFlags::Unlocked | NodeFlags::Locked |
                            NodeFlags::Armed | NodeFlags::Alarm;
    SetFlags(node, factorySettings ? NodeFlags::FactoryPassword : 0, cleared);
    StartTimer(m_restarts, nodeId, RestartMs, false, [this, nodeId] {
        // The entry must be gone before InitStatus runs, since InitNodeStatus keeps a node offline
        // as long as m_restarts holds it.
        StopTimer(m_restarts, nodeId);
        InitStatus(nodeId);
    });
}

// Start is included and End is not. A closing period beats others; within the same kind the later
// start wins, and for equal starts the later in the list. With an opening from 8:00 to 17:00 and a
// closing from 12:00 to 13:00, 12:30 gives the closing and 13:00 the opening again. The result
// points into the list passed in.
const TSchedulePeriod* TSimulatedControllers::PeriodInForce(const QList<TSchedulePeriod>& periods,
                                                            qint32 doorId, TDateTime at) {
    const TSchedulePeriod* found = nullptr;
    for (const TSchedulePeriod& p : periods) {
        if (p.DoorId != doorId || at < p.Start || at >= p.End) continue;
        const bool closing = p.ZoneType == ZoneTypeClosing;
        const bool foundClosing = found && found->ZoneType == ZoneTypeClosing;
        if (!found || (closing && !foundClosing) || (closing == foundClosing && p.Start >= found->Start))
            found = &p;
    }
    return found;
}

void TSimulatedControllers::SetSchedule(QList<TSchedulePeriod> periods) {
    // A period whose times no status record can carry is left out rather than failing every door.
    periods.removeIf([](const TSchedulePeriod& p) {
        try {
            DateTimeUtil::ToTimeStamp(p.Start);
            DateTimeUtil::ToTimeStamp(p.End);
            return false;
        } catch (const Exception&) {
            return true;
        }
    });
    m_schedule = std::move(periods);
    // Each door looks only at its own periods: a walk over every door must not also walk every
    // period, of which a site may hold one or more per door.
    m_periodsByDoor.clear();
    for (const TSchedulePeriod& p : m_schedule)
        m_periodsByDoor[p.DoorId].append(p);
    // Applied at once, so that a door whose opening period was taken out closes now and the timer
    // waits for a moment of the new list.
    ApplySchedule();
}

const TSchedulePeriod* TSimulatedControllers::PeriodOf(qint32 doorId, TDateTime at) const {
    const auto it = m_periodsByDoor.constFind(doorId);
    return it == m_periodsByDoor.cend() ? nullptr : PeriodInForce(*it, doorId, at);
}

void TSimulatedControllers::ApplySchedule() {
    const TDateTime now = DateTimeUtil::Now();
    for (const TSiteObjects::TDoor& door : m_objects.Doors()) {
        TTypedNode* node = door.Node;
        const qint32 id = node->Id();
        const TSchedulePeriod* period = PeriodOf(id, now);
        TNodeSchedule state;
        if (period) {
            state.Active = true;
            // The kind bit is set for an opening, clear for a closing.
            state.KindBit = period->ZoneType == ZoneTypeOpening;
            state.From = DateTimeUtil::ToTimeStamp(period->Start);
            state.To = DateTimeUtil::ToTimeStamp(period->End);
        }
        // The state from the last run tells whether an opening period has just ended; it must be
        // read before SetSchedule overwrites it.
        const TNodeSchedule before = node->Schedule();
        if (period && !state.KindBit) {
            // A closing period also cuts short a timed opening that began before it.
            StopTimer(m_openings, id);
            SetFlags(node, 0, NodeFlags::Open);
        } else if (period) {
            SetFlags(node, NodeFlags::Open, 0);
        } else if (before.Active && before.KindBit && m_openings.count(id) == 0) {
            // The opening period is over and no timed opening holds the door.
            SetFlags(node, 0, NodeFlags::Open);
        }
        if (!(before == state)) {
            node->SetSchedule(state);
            StatusChanged(id);
        }
    }
    // The next moment a period starts or ends; a long wait is cut into hours, the clock may move.
    double next = 0;
    // A moment equal to now has already taken effect above, as a start counts and an end does not,
    // so only later ones are waited for. Here 0 stands for none found.
    for (const TSchedulePeriod& p : m_schedule)
        for (const TDateTime t : {p.Start, p.End})
            if (t > now && (next == 0 || t < next)) next = t;
    m_scheduleTimer.stop();
    if (next > 0) {
        // The wait follows the real clock and is not scaled by the speed. A change 90 minutes away
        // is first cut to 3600000 ms; the run after that hour finds about 30 minutes left.
        // Rounding up and adding 1 aims just past the moment, and a run that still comes early
        // simply waits again.
        const double ms = (next - now) * DateTimeUtil::MSecsPerDay;
        m_scheduleTimer.start(int(std::clamp(std::ceil(ms) + 1, 1.0, 3600000.0)));
    }
}

// Opens the door without asking the schedule and raises the alarm whether or not the door is
// armed. Opening and alarm have separate timers, so Close leaves the alarm running and
// DismissAlarm leaves the door open. A second call restarts both waits.
void TSimulatedControllers::ForceOpen(TTypedNode& door) {
    const qint32 nodeId = door.Id();
    SetFlags(&door, NodeFlags::Open | NodeFlags::Alarm, 0);
    StartTimer(m_openings, nodeId, 1000 * DefaultOpenSeconds, false, [this, nodeId] {
        if (TTypedNode* n = m_objects.Node(nodeId)) SetFlags(n, 0, NodeFlags::Open);
    });
    StartTimer(m_alarms, nodeId, 1000 * ForcedAlarmSeconds, false, [this, nodeId] {
        if (TTypedNode* n = m_objects.Node(nodeId)) SetFlags(n, 0, NodeFlags::Alarm);
    });
}

namespace {

// Within the dates, each a whole day; an open end holds.
bool WithinDates(TDateTime at, const std::optional<TDateTime>& from, const std::optional<TDateTime>& to) {
    const double day = std::floor(at);
    // Dropping the time of day makes the last date count in full: with an end of 45000, 45000.9 is
    // still within and 45001.0 is not.
    return (!from || std::floor(*from) <= day) && (!to || day <= std::floor(*to));
}

} // namespace

bool TSimulatedControllers::InTimezone(const TGroupDoor& entry, TDateTime at) {
    // Weekdays count from Monday as 0: day 2, 1 January 1900, gives (2 + 5) mod 7 = 0. The added 7
    // keeps days before day 0 from giving a negative index.
    const double day = std::floor(at);
    // Day 0 (30 December 1899) was a Saturday, the sixth day of a week that starts on Monday.
    const int weekday = int(std::fmod(std::fmod(day + 5, 7) + 7, 7));
    // In whole seconds, as a controller's clock keeps them: a time of day as a fraction of a day
    // is seldom exact, and 10:00 must not fall before a timezone that starts at 10:00.
    const auto seconds = [](TDateTime fraction) { return std::llround(fraction * 86400.0); };
    const qint64 time = seconds(at - day);
    // Intervals holds a start and an end for each weekday, so Saturday uses entries 10 and 11. The
    // end is excluded, so equal start and end let nobody in, and neither does a span whose start
    // is after its end.
    return seconds(entry.Intervals[size_t(2 * weekday)]) <= time &&
           time < seconds(entry.Intervals[size_t(2 * weekday + 1)]);
}

// Collects the facts first and picks the event code last, so a refused card still carries what is
// known of its dates and groups. An unknown card returns early with nothing but the holiday fact
// filled in.
TCardDecision TSimulatedControllers::DecideCard(const TCardSituation& site, TDateTime at) {
    TCardDecision d;
    TCardEventFacts& f = d.Facts;
    f.Holiday = site.Holiday;
    if (!site.CardFound) {
        d.EventCode = AccessEvents::UnknownCard;
        return d;
    }
    f.UserValid = site.UserEnabled && WithinDates(at, site.UserValidFrom, site.UserValidTo);
    f.CardPermission = Variant(int(site.AccessMode));
    // Validity stays null for a card without dates, and the decision below does not hold that
    // against it.
    if (site.Inception || site.Expiration)
        f.Validity = Variant(WithinDates(at, site.Inception, site.Expiration) ? 1 : 0);
    if (site.DoorOverride) {
        f.DoorOverride = Variant(int(*site.DoorOverride));
        f.InOverrideTimezone = true;
    }
    // The group that lets the card through, else the first that holds the door.
    const auto lets = [&](const TGroupDoor& g) {
        return InTimezone(g, at) && (g.ValidOnHolidays || !site.Holiday);
    };
    const auto letting = std::find_if(site.Groups.cbegin(), site.Groups.cend(), lets);
    // With groups for 8:00 to 17:00 and 18:00 to 22:00, 19:00 picks the second. At 23:00 neither
    // lets the card through, and the first supplies the facts for the refusal.
    const TGroupDoor* group = letting != site.Groups.cend() ? &*letting
                              : site.Groups.isEmpty()       ? nullptr
                                                            : &site.Groups.constFirst();
    // Worked out again because the fallback group may be in its hours and barred by the holiday
    // alone: the facts then show permission 0 and timezone 1.
    const bool groupInTime = group && InTimezone(*group, at);
    if (group) {
        f.GroupPermission = Variant(group->ValidOnHolidays ? 1 : 0);
        f.GroupTimezone = Variant(groupInTime ? 1 : 0);
    }

    // The order decides which reason is given: an invalid user or card comes before any question
    // of doors or times. A door override then settles the matter without the groups, and 0 refuses
    // the door. A card with neither override nor group is refused for the door, and one whose
    // group does not let it through now for the time.
    if (!f.UserValid || site.AccessMode == 0 || (!f.Validity.IsNull() && f.Validity.ToInt() != 1))
        d.EventCode = AccessEvents::RefusedInvalid;
    else if (site.DoorOverride)
        d.EventCode = *site.DoorOverride == 0 ? AccessEvents::RefusedDoor
                      : f.InOverrideTimezone  ? AccessEvents::GrantedOutsideGroups
                                              : AccessEvents::RefusedTime;
    else if (!group)
        d.EventCode = AccessEvents::RefusedDoor;
    else if ((!group->ValidOnHolidays && site.Holiday) || !groupInTime)
        d.EventCode = AccessEvents::RefusedTime;
    else
        d.EventCode = AccessEvents::Granted;
    return d;
}
