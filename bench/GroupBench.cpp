// The group editor on a large channel: 250 doors, 100 of them in the group. Opening builds the
// door rows and both lists; saving rewrites the group's 100 door records and hands the copy to
// the host's store (the tests' host, which applies it at once, so the figure is an upper bound
// of the plug-in's share). The channel editor is opened beside it as the reference of a dialog.
#include "BenchApplication.h"
#include "ScaleSite.h"
#include "composition/SoyalAccessPlugin.h"
#include "core/SysObjectList.h"
#include "model/AccessCommon.h"
#include "network/ChannelEditor.h"
#include "network/SystemSettings.h"
#include "plugin/ClientObjects.h"
#include "resources/SoyalStrings.h"
#include "schedules/GroupEditor.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <benchmark/benchmark.h>

namespace {

constexpr int Doors = 250;
constexpr int InGroup = 100;
constexpr int ChannelId = 1;
constexpr int GroupId = 2;
constexpr int FirstDoorId = 10;

struct TGroupSite {
    TTestHost host;
    QByteArray groupParams;
    TGroupSite() {
        host.LoadPlugin(&GetPluginInfo);
        QList<TObjectRecord> records;
        TCustomChannel channel;
        records << TObjectRecord{QStringLiteral("Channel"),
                                 QStringLiteral("Kanal"),
                                 1,
                                 ChannelId,
                                 QStringLiteral("Kanal"),
                                 true,
                                 Params(channel)};
        TCustomGroup group;
        group.SetChannelId(ChannelId);
        group.SetIndex(1);
        for (int d = 0; d < InGroup; ++d) {
            TGroupDoor door;
            door.DoorId = FirstDoorId + d * 2;
            door.Floors = d;
            door.Intervals[0] = 0.25;
            door.Intervals[1] = 0.75;
            group.UpdateDoor(door);
        }
        groupParams = Params(group);
        records << TObjectRecord{QStringLiteral("Group"),
                                 QStringLiteral("Grupp"),
                                 1,
                                 GroupId,
                                 QStringLiteral("Suur grupp"),
                                 true,
                                 groupParams};
        for (int d = 0; d < Doors; ++d) {
            TTypedNode node;
            node.SetChannelId(ChannelId);
            node.SetNodeType(QStringLiteral("AR725E"));
            node.SetIndex(quint8(d + 1));
            node.SetMasterId(Variant::Null());
            records << TObjectRecord{QStringLiteral("Node"),
                                     SoyalStrings::Node(),
                                     1,
                                     FirstDoorId + d,
                                     QStringLiteral("Uks %1").arg(d, 3, 10, QLatin1Char('0')),
                                     true,
                                     Params(node)};
        }
        host.LoadObjects(records);
        TAccessInfo access;
        access.SetClass(TAccessInfo::Kind::TableWrite, 0, QStringLiteral("SysObjects"), 1);
        host.SetCurrentUser({1, QStringLiteral("insener"), 3});
        host.SetServiceStatus(true, {}, {}, 3, access);
    }
    TClientGroup* Group() { return dynamic_cast<TClientGroup*>(host.SysObjects().FindById(GroupId)); }
};

// Made in main and gone before the application object (a static one would outlive it and crash
// the bench at its exit).
TGroupSite* groupSite = nullptr;
TGroupSite& Site() {
    return *groupSite;
}

void BM_OpenChannelEditor(benchmark::State& state) {
    TGroupSite& s = Site();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        TDLGChannelEditor dialog;
        dialog.Load(FindChannel(ChannelId));
        dialog.show();
        QApplication::processEvents();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        dialog.hide();
    }
    (void)s;
}
BENCHMARK(BM_OpenChannelEditor)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_OpenGroupEditor(benchmark::State& state) {
    TGroupSite& s = Site();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        TDLGGroupEditor dialog;
        dialog.LoadGroup(s.Group());
        dialog.show();
        QApplication::processEvents();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["in_group"] = dialog.GroupItems()->count();
        state.counters["doors"] = double(dialog.Rows().size());
        dialog.hide();
    }
}
BENCHMARK(BM_OpenGroupEditor)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_SaveGroup(benchmark::State& state) {
    TGroupSite& s = Site();
    for (auto _ : state) {
        TDLGGroupEditor dialog;
        dialog.LoadGroup(s.Group());
        // One more door, so that the door records are written again.
        dialog.SystemItems()->item(0)->setSelected(true);
        dialog.DropFrom(dialog.SystemItems());
        QElapsedTimer t;
        t.start();
        dialog.Save();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["doors_saved"] = s.Group()->DoorCount();
        TBufferProtocol original(s.groupParams);
        s.Group()->ReadParams(original);
    }
}
BENCHMARK(BM_SaveGroup)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    TBenchApplication app(argc, argv);
    return app.RunWithSite(groupSite);
}
