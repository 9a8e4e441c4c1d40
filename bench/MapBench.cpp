// Map doors at the scale of a large site: a door per channel on one map (2,000 on a site of 2,000
// channels, twice that at twice the scale), each linked to a door node, the map shown. A storm of
// node status records inside one event batch, 50 per door, must repaint each door that changed at
// most once, and the blinking of 500 doors in alarm is
// measured per blinker beat. The reference beside each figure is the same storm with the doors
// unlinked, so what the doors add shows against what the plug-in's objects cost alone.
#include "BenchApplication.h"
#include "ScaleSite.h"
#include "composition/SoyalAccessPlugin.h"
#include "core/SysObjectList.h"
#include "mapdoors/AccessDoor.h"
#include "mapdoors/DoorState.h"
#include "model/AccessCommon.h"
#include "plugin/ClientObjects.h"
#include "tests/support/TestHost.h"
#include "ui/map/VeskoraFlexPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

constexpr int RecordsPerDoor = 50;
constexpr int BlinkingDoors = 500;

// This thread's processor time: other builds on the machine stretch the wall clock, not this.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Counts its paints, so the bench can tell how often each door was drawn.
class TCountedDoor : public TAccessDoor {
public:
    using TAccessDoor::TAccessDoor;
    void Paint(QPainter& painter, const QRectF& rect) override {
        ++Paints;
        TAccessDoor::Paint(painter, rect);
    }
    int Paints = 0;
};

// 2,000 channels of 25 nodes (masters, door controllers and sub-nodes) at scale 1, as the plug-in
// bench's scale site; the doors link to the first door node of each channel.
struct TMapSite {
    TTestHost host;
    TScaleSite site;
    const QList<int>& channelIds = site.channelIds;
    const QList<int>& doorNodeIds = site.firstDoorIds;
    const int doorCount = int(doorNodeIds.size());
    TVeskoraFlexPanel panel;
    QList<TCountedDoor*> doors;

    explicit TMapSite(int scale = 1) : site(MakeScaleSite({.scale = scale, .groups = false})) {
        host.LoadPlugin(&GetPluginInfo);
        host.SetServiceStatus(true, {}, {}, 1);
        host.LoadObjects(site.records);
        const QByteArray working = ChannelStatus(3);
        for (int channelId : channelIds)
            host.DeliverStatus(channelId, working, 23);
        host.EventsDone();

        TFlexControlRegistry::Register(QStringLiteral("TCountedDoor"),
                                       [](TVeskoraFlexPanel* p) { return new TCountedDoor(p); });
        host.Plugin()->SetMapPanel(&panel);
        // 50 doors of 20 pixels a row on a floor 1,000 pixels wide (800 high at scale 1).
        const int rows = (doorCount + 49) / 50;
        panel.NewMap(1000 * 1000, rows * 20 * 1000);
        host.Plugin()->DoMapChanged(&panel);
        for (int i = 0; i < doorCount; ++i) {
            auto* door = static_cast<TCountedDoor*>(
                TFlexControlRegistry::Create(QStringLiteral("TCountedDoor"), &panel));
            door->SetName(QStringLiteral("D%1").arg(i));
            panel.AddControl(door);
            door->SetDocRect(QRect((i % 50) * 20000, (i / 50) * 20000, 18000, 18000));
            doors << door;
        }
        panel.resize(1000, rows * 20);
        panel.show();
        panel.ZoomToFit();
        QApplication::processEvents();
    }
    ~TMapSite() {
        panel.ClearMap();
        host.Plugin()->SetMapPanel(nullptr);
        TFlexControlRegistry::Unregister(QStringLiteral("TCountedDoor"));
    }
    void Link(bool linked) {
        for (int i = 0; i < doors.size(); ++i)
            doors[i]->LinkProp()->SetLinkId(linked ? doorNodeIds.at(i) : -1);
        QApplication::processEvents();
    }
    void ResetPaints() {
        for (TCountedDoor* d : doors)
            d->Paints = 0;
    }
};

// 50 records for each of the map's door nodes (100,000 at scale 1), alternating between closed
// and open, so every record changes its door; one batch, then the repaint.
void RunStorm(benchmark::State& state, bool linked) {
    TMapSite site(int(state.range(0)));
    site.Link(linked);
    const int records = RecordsPerDoor * site.doorCount;
    const QByteArray closed = NodeStatus(0x0003);
    const QByteArray open = NodeStatus(0x0013);
    for (auto _ : state) {
        site.ResetPaints();
        QElapsedTimer t;
        t.start();
        const double cpuStart = ThreadCpuSeconds();
        for (int i = 0; i < records; ++i) {
            const int round = i / site.doorCount;
            site.host.DeliverStatus(site.doorNodeIds.at(i % site.doorCount), round % 2 ? closed : open, 23);
        }
        site.host.EventsDone();
        const qint64 applied = t.nsecsElapsed();
        const double appliedCpu = ThreadCpuSeconds() - cpuStart;
        QApplication::processEvents();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        int maxPaints = 0, painted = 0;
        for (TCountedDoor* d : site.doors) {
            maxPaints = qMax(maxPaints, d->Paints);
            painted += d->Paints > 0;
        }
        // What the batch held back (hint, tooltip) must have landed with its end.
        if (linked) {
            for (TCountedDoor* d : site.doors)
                if (d->State() != DoorStates::Closed || d->toolTip() != d->HintProp->Get() ||
                    !d->HintProp->Get().endsWith(DoorStateText(DoorStates::Closed) + QLatin1Char(')'))) {
                    state.SkipWithError("a door does not show its last state after the storm");
                    break;
                }
        }
        state.counters["records"] = records;
        state.counters["doors"] = site.doorCount;
        state.counters["records_per_s"] = double(records) / seconds;
        state.counters["apply_records_per_s"] = double(records) / (double(applied) / 1e9);
        state.counters["apply_records_per_cpu_s"] = double(records) / appliedCpu;
        state.counters["doors_painted"] = painted;
        state.counters["max_paints_per_door"] = maxPaints;
    }
}

void BM_StatusStormLinkedDoors(benchmark::State& state) {
    RunStorm(state, true);
}
void BM_StatusStormUnlinkedDoors(benchmark::State& state) {
    RunStorm(state, false);
}
BENCHMARK(BM_StatusStormUnlinkedDoors)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusStormLinkedDoors)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// One beat of the blinker with 500 doors in alarm, the repaint included; its share of one core is
// the beat's time over the blinker's interval.
void BM_BlinkBeat(benchmark::State& state) {
    TMapSite site;
    site.Link(true);
    const QByteArray alarm = NodeStatus(0x0007);
    for (int i = 0; i < BlinkingDoors; ++i)
        site.host.DeliverStatus(site.doorNodeIds.at(i), alarm, 23);
    site.host.EventsDone();
    QApplication::processEvents();
    if (site.panel.Blinker().Count() != BlinkingDoors) state.SkipWithError("the doors in alarm do not blink");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpuStart = ThreadCpuSeconds();
        site.panel.Blinker().Tick();
        QApplication::processEvents();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["core_percent"] = seconds / (TAccessDoor::BlinkInterval / 1000.0) * 100.0;
        state.counters["cpu_core_percent"] =
            (ThreadCpuSeconds() - cpuStart) / (TAccessDoor::BlinkInterval / 1000.0) * 100.0;
    }
}
BENCHMARK(BM_BlinkBeat)
    ->UseManualTime()
    ->Iterations(50)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    TBenchApplication app(argc, argv);
    return app.Run();
}
