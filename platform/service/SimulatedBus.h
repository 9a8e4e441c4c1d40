#pragma once

#include "model/AccessCommands.h"

#include <QList>
#include <QString>

class TSiteObjects;

// A device that answers on a channel's bus: at an address, or at a sub-address under an AR716E
// (1 to 8 on its first bus, 9 to 16 on its second).
struct TBusDevice {
    quint8 Address = 0;
    quint8 SubAddress = 0;
    quint8 TypeCode = 0;
    friend bool operator==(const TBusDevice&, const TBusDevice&) = default;
};

// What one channel's bus answers when it is searched: the channel's enabled nodes as their
// models, and devices on the line that no one has configured yet. Two devices at one address
// both answer, as two controllers left at the same address do.
class TSimulatedBus {
public:
    static constexpr quint8 BusSubNodes = 8;

    TSimulatedBus() = default;
    explicit TSimulatedBus(QList<TBusDevice> devices) : m_devices(std::move(devices)) {}
    // The channel's enabled nodes that the search can name, then the unconfigured devices.
    static TSimulatedBus OfChannel(const TSiteObjects& objects, qint32 channelId,
                                   const QList<TBusDevice>& unconfigured);

    // What answers at one address on the channel, with the sub-nodes of each AR716E among them:
    // each of its two buses searched upwards until the first sub-address that does not answer.
    QList<TSearchNetRecord> Probe(quint8 address) const;
    const QList<TBusDevice>& Devices() const { return m_devices; }

private:
    QList<TSearchNetRecord> At(quint8 address, quint8 subAddress) const;
    QList<TBusDevice> m_devices;
};

// One search of a channel, one address a step.
class TBusSearch {
public:
    // first and last 0: upwards from 1 until the first address that does not answer.
    TBusSearch(TSimulatedBus bus, quint8 first, quint8 last);
    // Probes the next address; false once the search is over.
    bool Step();
    bool Done() const { return m_done; }
    // The counters the channel shows: addresses probed of how many. A search until the first
    // time-out counts up to the highest address, since how far it goes is known only at its end.
    int Progress() const { return m_probed; }
    int ProgressMax() const { return m_last - m_first + 1; }
    const QList<TSearchNetRecord>& Found() const { return m_found; }
    bool UntilFirstTimeout() const { return m_untilTimeout; }

private:
    TSimulatedBus m_bus;
    int m_first;
    int m_last;
    bool m_untilTimeout;
    int m_probed = 0;
    bool m_done = false;
    QList<TSearchNetRecord> m_found;
};

// The devices on the demo site's lines that are not configured: gaps between them, so that a
// search until the first time-out and a search of a range find different things, an AR716E with
// sub-nodes on both its buses, and on "Kontor" two devices answering at one address.
QList<TBusDevice> DemoUnconfiguredDevices(const QString& channelName);
