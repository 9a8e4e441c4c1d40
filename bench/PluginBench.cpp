// The plug-in at the scale of a large site, given to it as the host would: objects read from
// their params blobs, linked after the load, the network tree built, then a storm of node status
// records inside one event batch. Each figure is taken at two sizes to show that it grows
// linearly.
#include "AccessCommon.h"
#include "SysObjectList.h"
#include "TestHost.h"
#include "TreeList.h"
#include "network/SystemSettings.h"
#include "plugin/ClientObjects.h"
#include "plugin/SoyalAccessPlugin.h"
#include "resources/SoyalStrings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <benchmark/benchmark.h>

namespace {

struct TSite {
    QList<TObjectRecord> records;
    QList<int> nodeIds;
};

QByteArray Params(const TCustomSysObject& o) {
    TBufferProtocol b;
    o.WriteParams(b);
    return b.Data();
}

// scale 1: 2,000 channels, 50,000 nodes (a third of them sub-nodes), 20,000 groups of 5 doors.
TSite MakeSite(int scale) {
    TSite site;
    int id = 1;
    const int channels = 2000 * scale;
    for (int c = 0; c < channels; ++c) {
        const int channelId = id++;
        TCustomChannel channel;
        channel.SetAddress(QStringLiteral("%1").arg(c % 255 + 1));
        site.records << TObjectRecord{QStringLiteral("Channel"),
                                      QStringLiteral("Kanal"),
                                      1,
                                      channelId,
                                      QStringLiteral("Kanal %1").arg(c),
                                      true,
                                      Params(channel)};
        QList<int> doors;
        int masterId = 0;
        for (int n = 0; n < 25; ++n) {
            const int nodeId = id++;
            TTypedNode node;
            node.SetChannelId(channelId);
            const bool sub = n % 3 == 2;
            if (sub) {
                node.SetNodeType(QStringLiteral("AR721H"));
                node.SetMasterId(masterId);
                node.SetIndex(quint8(n / 3 + 1));
            } else {
                node.SetNodeType(n % 3 == 0 ? QStringLiteral("AR716E") : QStringLiteral("AR725E"));
                node.SetMasterId(Variant::Null());
                node.SetIndex(quint8(n + 1));
                if (n % 3 == 0) masterId = nodeId;
            }
            if (node.IsDoorNode()) doors << nodeId;
            site.nodeIds << nodeId;
            site.records << TObjectRecord{QStringLiteral("Node"),
                                          SoyalStrings::Node(),
                                          1,
                                          nodeId,
                                          QStringLiteral("Sõlm %1").arg(nodeId),
                                          true,
                                          Params(node)};
        }
        for (int g = 0; g < 10; ++g) {
            TCustomGroup group;
            group.SetChannelId(channelId);
            group.SetIndex(quint8(g + 1));
            for (int d = 0; d < 5; ++d) {
                TGroupDoor door;
                door.DoorId = doors.at((g + d) % doors.size());
                group.UpdateDoor(door);
            }
            site.records << TObjectRecord{QStringLiteral("Group"),
                                          QStringLiteral("Grupp"),
                                          1,
                                          id++,
                                          QStringLiteral("Grupp %1").arg(g),
                                          true,
                                          Params(group)};
        }
    }
    return site;
}

struct TRunningSite {
    TTestHost host;
    TSite site;
    explicit TRunningSite(int scale) : site(MakeSite(scale)) {
        host.LoadPlugin(&GetPluginInfo);
        host.SetServiceStatus(true, {}, {}, 1);
        // The tree is built for the network page only, as when an operator looks at it.
        TSystemSettings* settings = SystemSettings();
        settings->findChild<QTabWidget*>(QStringLiteral("pgSettings"))
            ->setCurrentWidget(settings->NetworkPage());
    }
    void ReadAll() {
        for (const TObjectRecord& r : site.records)
            host.SysObjects().Add(host.ReadObject(r));
    }
};

void BM_LinkLoadedObjects(benchmark::State& state) {
    for (auto _ : state) {
        TRunningSite s(int(state.range(0)));
        s.ReadAll();
        QElapsedTimer t;
        t.start();
        s.host.Plugin()->DoSysObjectsLoaded();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["objects"] = double(s.host.SysObjects().Count());
    }
}
BENCHMARK(BM_LinkLoadedObjects)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_BuildTree(benchmark::State& state) {
    for (auto _ : state) {
        TRunningSite s(int(state.range(0)));
        s.ReadAll();
        s.host.Plugin()->DoSysObjectsLoaded();
        TSystemSettings* settings = SystemSettings();
        settings->Clear();
        QElapsedTimer t;
        t.start();
        settings->BuildTree();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["top_rows"] = double(settings->Tree()->topLevelItemCount());
        int rows = 0;
        for (TTreeRowIterator it(settings->Tree()); *it; ++it)
            ++rows;
        state.counters["rows"] = rows;
    }
}
// Each repetition builds its site anew; the median is the figure (runs are noisy under load).
BENCHMARK(BM_BuildTree)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

QByteArray NodeStatus(quint16 flags) {
    TCustomNode n;
    n.SetFlags(flags);
    TBufferProtocol b;
    n.WriteStatus(b);
    return b.Data();
}

// Counts the view's repaints, to show that a storm repaints the tree once.
struct TPaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// One status record for every node of the site, so the record count grows with the site, with
// the tree shown and every channel and its folders expanded: the node rows on screen are painted
// (their status cells asked for) before the clock stops.
void BM_StatusStorm(benchmark::State& state) {
    const QByteArray working = NodeStatus(0x0013);
    for (auto _ : state) {
        TRunningSite s(int(state.range(0)));
        s.ReadAll();
        s.host.Plugin()->DoSysObjectsLoaded();
        TSystemSettings* settings = SystemSettings();
        settings->Clear();
        settings->BuildTree();
        TVeskoraTreeList* tree = settings->Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            TLinkedTreeNode* channel = tree->topLevelItem(i);
            channel->setExpanded(true);
            for (int f = 0; f < channel->childCount(); ++f)
                channel->child(f)->setExpanded(true);
        }
        settings->resize(800, 600);
        settings->show();
        QApplication::processEvents();
        int cellsAsked = 0;
        auto present = tree->OnGetStatusProperties;
        tree->OnGetStatusProperties = [&](TLinkedTreeNode* row) {
            ++cellsAsked;
            return present(row);
        };
        TPaintCounter counter;
        tree->viewport()->installEventFilter(&counter);
        const int records = int(s.site.nodeIds.size());
        QElapsedTimer t;
        t.start();
        s.host.Notify(QStringLiteral("SysObjectsBeginClearing"));
        for (int id : s.site.nodeIds)
            s.host.DeliverStatus(id, working, 23);
        s.host.EventsDone();
        QApplication::processEvents();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["records"] = records;
        state.counters["records_per_s"] = double(records) / seconds;
        state.counters["repaints"] = counter.paints;
        state.counters["cells_painted"] = cellsAsked;
        tree->viewport()->removeEventFilter(&counter);
        tree->OnGetStatusProperties = present;
        settings->hide();
        // As the host does when it goes offline: the rows go before the objects, not one by one
        // with them while every channel is expanded.
        settings->Clear();
    }
}
BENCHMARK(BM_StatusStorm)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
