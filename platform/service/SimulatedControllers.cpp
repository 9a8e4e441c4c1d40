#include "SimulatedControllers.h"

#include <cmath>

TSimulatedControllers::TSimulatedControllers(TSiteObjects& objects, double speed, QObject* parent)
    : QObject(parent), m_objects(objects), m_speed(speed > 0 ? speed : 1.0) {}

TSimulatedControllers::~TSimulatedControllers() = default;

int TSimulatedControllers::Scaled(int ms) const {
    return std::max(1, int(std::lround(ms / m_speed)));
}

QTimer* TSimulatedControllers::StartTimer(std::map<qint32, std::unique_ptr<QTimer>>& timers, qint32 id,
                                          int ms, bool repeat, std::function<void()> action) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(!repeat);
    timer->setInterval(Scaled(ms));
    connect(timer.get(), &QTimer::timeout, this, std::move(action));
    QTimer* raw = timer.get();
    StopTimer(timers, id);
    timers[id] = std::move(timer);
    raw->start();
    return raw;
}

void TSimulatedControllers::InitAll() {
    for (const TCustomChannel* c : m_objects.Channels())
        InitStatus(c->Id());
    for (const TTypedNode* n : m_objects.Nodes())
        if (!m_objects.Channel(n->ChannelId())) InitStatus(n->Id());
}

void TSimulatedControllers::InitStatus(qint32 id) {
    if (TCustomChannel* channel = m_objects.Channel(id)) {
        if (!Uploading(id)) {
            channel->SetStatus(channel->Enabled() ? 3 : 1);
            channel->SetProgress(0);
            channel->SetProgressMax(0);
        }
        if (!channel->Enabled()) CancelUpload(id);
        emit StatusChanged(id);
        for (const TTypedNode* n : m_objects.NodesOf(id))
            InitStatus(n->Id());
    } else if (TTypedNode* node = m_objects.Node(id)) {
        const TCustomChannel* c = m_objects.Channel(node->ChannelId());
        quint16 base = 0;
        if (node->Enabled()) base = NodeFlags::Enabled;
        if (node->Enabled() && c && c->Enabled() && m_restarts.count(id) == 0) base |= NodeFlags::Online;
        SetFlags(node, base, NodeFlags::Enabled | NodeFlags::Online);
        emit StatusChanged(id);
    }
}

void TSimulatedControllers::StopTimer(std::map<qint32, std::unique_ptr<QTimer>>& timers, qint32 id) {
    if (auto it = timers.find(id); it != timers.end()) {
        it->second->stop();
        // It may be the timer whose timeout runs now.
        it->second.release()->deleteLater();
        timers.erase(it);
    }
}

void TSimulatedControllers::Forget(qint32 id) {
    for (auto* timers : {&m_uploads, &m_openings, &m_restarts, &m_alarms})
        StopTimer(*timers, id);
}

void TSimulatedControllers::SetFlags(TCustomNode* node, quint16 set, quint16 clear) {
    const quint16 flags = quint16((node->Flags() & ~clear) | set);
    if (flags == node->Flags()) return;
    node->SetFlags(flags);
    emit StatusChanged(node->Id());
}

void TSimulatedControllers::StartUpload(qint32 channelId, int steps) {
    TCustomChannel* channel = m_objects.Channel(channelId);
    if (!channel) return;
    channel->SetStatus(5);
    channel->SetProgress(0);
    channel->SetProgressMax(std::max(1, steps));
    emit StatusChanged(channelId);
    StartTimer(m_uploads, channelId, StepMs, true, [this, channelId] { UploadStep(channelId); });
}

void TSimulatedControllers::UploadStep(qint32 channelId) {
    TCustomChannel* channel = m_objects.Channel(channelId);
    if (!channel) {
        StopTimer(m_uploads, channelId);
        return;
    }
    channel->SetProgress(channel->Progress() + 1);
    if (channel->Progress() >= channel->ProgressMax()) {
        CancelUpload(channelId);
        return;
    }
    emit StatusChanged(channelId);
}

void TSimulatedControllers::CancelUpload(qint32 channelId) {
    StopTimer(m_uploads, channelId);
    TCustomChannel* channel = m_objects.Channel(channelId);
    if (!channel || channel->Status() != 5) return;
    channel->SetStatus(channel->Enabled() ? 3 : 1);
    channel->SetProgress(0);
    channel->SetProgressMax(0);
    emit StatusChanged(channelId);
}

void TSimulatedControllers::SetDoorState(TTypedNode& door, quint8 code, int periodSeconds) {
    TTypedNode* node = &door;
    const qint32 nodeId = node->Id();
    using namespace NodeFlags;
    switch (code) {
    case Open:
        SetFlags(node, NodeFlags::Open, 0);
        StartTimer(m_openings, nodeId, 1000 * (periodSeconds > 0 ? periodSeconds : DefaultOpenSeconds), false,
                   [this, nodeId] {
                       if (TTypedNode* n = m_objects.Node(nodeId)) SetFlags(n, 0, NodeFlags::Open);
                   });
        break;
    case Close:
        StopTimer(m_openings, nodeId);
        SetFlags(node, 0, NodeFlags::Open | Unlocked);
        break;
    case Unlock:
        SetFlags(node, Unlocked, Locked);
        break;
    case Lock:
        SetFlags(node, Locked, Unlocked);
        break;
    case Arm:
        SetFlags(node, Armed, 0);
        break;
    case Disarm:
        SetFlags(node, 0, Armed);
        break;
    case DismissAlarm:
        StopTimer(m_alarms, nodeId);
        SetFlags(node, 0, Alarm);
        break;
    default:
        break;
    }
    // A controller answers every door command with its status, also when nothing changed: the
    // host learns that the command arrived.
    emit StatusChanged(nodeId);
}

void TSimulatedControllers::Restart(qint32 nodeId, bool factorySettings) {
    TTypedNode* node = m_objects.Node(nodeId);
    if (!node) return;
    StopTimer(m_openings, nodeId);
    StopTimer(m_alarms, nodeId);
    // A restart forgets what the commands set; factory settings also bring back the factory password.
    const quint16 cleared = NodeFlags::Online | NodeFlags::Open | NodeFlags::Unlocked | NodeFlags::Locked |
                            NodeFlags::Armed | NodeFlags::Alarm;
    SetFlags(node, factorySettings ? NodeFlags::FactoryPassword : 0, cleared);
    StartTimer(m_restarts, nodeId, RestartMs, false, [this, nodeId] {
        StopTimer(m_restarts, nodeId);
        InitStatus(nodeId);
    });
}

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
