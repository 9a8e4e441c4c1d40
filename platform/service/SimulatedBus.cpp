/*
 * Builds the list of devices on a channel's line and searches it address by address. OfChannel
 * turns enabled nodes into devices, Probe answers for one address together with the sub-nodes
 * behind it, and TBusSearch calls Probe once a step and gathers the answers. The search keeps its
 * own copy of the bus, so nodes edited meanwhile do not change what it finds.
 */
#include "SimulatedBus.h"

#include "SiteObjects.h"
#include "model/SoyalConst.h"

TSimulatedBus TSimulatedBus::OfChannel(const TSiteObjects& objects, qint32 channelId,
                                       const QList<TBusDevice>& unconfigured) {
    QList<TBusDevice> devices;
    for (const TTypedNode* node : objects.NodesOf(channelId)) {
        const quint8 code = ModelTypeCode(node->NodeType());
        if (!node->Enabled() || code == 0) continue;
        if (!node->HasMasterId()) {
            devices.append({node->Index(), 0, code});
            continue;
        }
        // A sub-node answers at its master's address, with its own index as the sub-address, and
        // is silent when the master is missing or disabled.
        const TTypedNode* master = objects.Node(node->MasterId().ToInt());
        if (master && master->Enabled()) devices.append({master->Index(), node->Index(), code});
    }
    devices.append(unconfigured);
    return TSimulatedBus(std::move(devices));
}

QList<TSearchNetRecord> TSimulatedBus::At(quint8 address, quint8 subAddress) const {
    QList<TSearchNetRecord> records;
    for (const TBusDevice& d : m_devices)
        if (d.Address == address && d.SubAddress == subAddress)
            records.append({d.Address, d.SubAddress, d.TypeCode});
    return records;
}

QList<TSearchNetRecord> TSimulatedBus::Probe(quint8 address) const {
    QList<TSearchNetRecord> records;
    for (const TSearchNetRecord& top : At(address, 0)) {
        records.append(top);
        if (top.TypeCode != ModelTypeCode(QStringLiteral("AR716E"))) continue;
        for (int bus = 0; bus < 2; ++bus)
            for (int sub = bus * BusSubNodes + 1; sub <= (bus + 1) * BusSubNodes; ++sub) {
                const QList<TSearchNetRecord> answers = At(address, quint8(sub));
                // The break ends one bus, not both: with the demo devices alone, address 8 answers
                // at sub-address 1, is silent at 2, and the search goes on at 9, 10 and 11.
                if (answers.isEmpty()) break;
                records.append(answers);
            }
    }
    return records;
}

// Stopping at the first silence needs both bounds to be 0: first 5 with last 0 runs from 5 to the
// highest address, silent or not.
TBusSearch::TBusSearch(TSimulatedBus bus, quint8 first, quint8 last)
    : m_bus(std::move(bus)), m_first(first == 0 ? 1 : first),
      m_last(last == 0 ? TSearchNetCommand::HighestAddress : last), m_untilTimeout(first == 0 && last == 0) {}

bool TBusSearch::Step() {
    if (m_done) return false;
    const int address = m_first + m_probed;
    ++m_probed;
    const QList<TSearchNetRecord> answers = m_bus.Probe(quint8(address));
    m_found.append(answers);
    // The step that probes the last address returns false too, with its answers already in
    // m_found: a search of 2 to 4 gives true, true, false.
    if (address >= m_last || (m_untilTimeout && answers.isEmpty())) m_done = true;
    return !m_done;
}

QList<TBusDevice> DemoUnconfiguredDevices(const QString& channelName) {
    // By code: 3 AR716E, 33 AR721H, 34 AR721H-Mifare, 51 AR725H, 134 AR725E, 19 AR829E.
    if (channelName == QLatin1String("Peamaja COM1"))
        return {{1, 3, 33}, {1, 9, 51}, {4, 0, 134}, {5, 0, 33}, {7, 0, 19},
                {8, 0, 3},  {8, 1, 33}, {8, 9, 34},  {8, 10, 33}};
    if (channelName == QLatin1String("Ladu")) return {{4, 0, 134}, {6, 0, 33}};
    if (channelName == QLatin1String("Kontor")) return {{2, 0, 33}, {3, 2, 33}, {5, 0, 134}};
    return {};
}
