// The largest requests the service allows, on the demo site in process: the user-group form of
// GetUserInfo naming the most user groups it may (each a user group that exists and gives a
// group and a door), and an ApplyTable of the most schedule rows a batch may hold. Each is what one
// workstation can make every other wait for.
#include "core/ClientMemTable.h"
#include "core/WireNames.h"
#include "model/UserInfo.h"
#include "service/DemoSite.h"
#include "service/ServerTables.h"
#include "service/SiteObjects.h"
#include "service/SiteStore.h"
#include "service/UserInfoService.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct TSite {
    // Declared first and so destroyed last: the store has closed its file by the time the
    // directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<TSiteStore> store;
    TSiteObjects objects;
    qint32 door = 0;
    qint32 group = 0;
    TSite() {
        store = std::make_unique<TSiteStore>(dir.filePath(QStringLiteral("site.db")));
        TSiteStore::TTransaction t(*store);
        FillDemoSite(*store);
        t.Commit();
        // Loaded after the commit, so the objects in memory are those the database holds. The
        // look-ups below take the first channel and the first group, so the demo site must have at
        // least one of each.
        objects.Load(store->LoadObjects());
        for (const TTypedNode* node : objects.NodesOf(objects.Channels().first()->Id()))
            if (node->IsDoorNode()) {
                door = node->Id();
                break;
            }
        group = objects.Groups().first()->Id();
        // One transaction round all the inserts, since a commit for each row would make the set-up
        // far slower.
        TSiteStore::TTransaction fill(*store);
        for (int i = 0; i < TUserInfoService::MaxUserGroupIds; ++i) {
            // The request in the benchmark below names the same ids, 100000 and up; the two must
            // be changed together.
            const qint64 id = 100000 + i;
            store->Exec(QStringLiteral("INSERT INTO user_groups (id, name) VALUES (?, ?)"),
                        {id, QStringLiteral("Rühm %1").arg(i)});
            store->Exec(QStringLiteral("INSERT INTO user_group_groups VALUES (?, ?)"), {id, group});
            store->Exec(QStringLiteral("INSERT INTO user_group_overrides VALUES (?, ?, 1)"), {id, door});
        }
        fill.Commit();
    }
};

// Points at main's local site while the benchmarks run and does not own it.
TSite* site = nullptr;

void BM_GetUserInfoUserGroupsAtTheLimit(benchmark::State& state) {
    TGetUserInfoRequest request{1, true, {}};
    for (int i = 0; i < TUserInfoService::MaxUserGroupIds; ++i)
        request.UserGroupIds.append(100000 + i);
    TBufferProtocol payload;
    request.Write(payload);
    TUserInfoService service(*site->store, site->objects);
    for (auto _ : state) {
        // Reading uses a buffer up, so each iteration reads a new one made from the same bytes.
        TBufferProtocol in(payload.Data());
        benchmark::DoNotOptimize(service.Get(in, true));
    }
    state.counters["ids"] = TUserInfoService::MaxUserGroupIds;
}
BENCHMARK(BM_GetUserInfoUserGroupsAtTheLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyTableScheduleRowsAtTheLimit(benchmark::State& state) {
    TBufferProtocol batch;
    // The row count comes first, then for each row the kind of change and seven values, whose
    // order must be the one the schedule table is read in.
    batch.WriteInt(TServerTables::MaxBatchRows);
    for (int i = 0; i < TServerTables::MaxBatchRows; ++i) {
        batch.WriteByte(TClientMemTable::Added);
        // Each row gets its own half day, so that no two overlap: row 0 runs from 45000.0 to
        // 45000.5, row 1 from 45001.0 to 45001.5.
        for (const Variant& v : {Variant(qint64(1)), Variant::Null(), Variant(site->door), Variant(4),
                                 Variant::FromDateTime(45000.0 + i), Variant::FromDateTime(45000.5 + i),
                                 Variant(QStringLiteral("graafik"))})
            batch.WriteVariant(v);
    }
    TServerTables tables(*site->store, site->objects);
    for (auto _ : state) {
        TBufferProtocol in(batch.Data());
        benchmark::DoNotOptimize(tables.Apply(QString(WireNames::Table::Schedule), in, 1));
        state.PauseTiming();
        // Emptied outside the timing, so that the table does not grow from one iteration to the
        // next.
        site->store->Exec(QStringLiteral("DELETE FROM schedule"));
        state.ResumeTiming();
    }
    state.counters["rows"] = TServerTables::MaxBatchRows;
}
BENCHMARK(BM_ApplyTableScheduleRowsAtTheLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TSite s;
    site = &s;
    benchmark::RunSpecifiedBenchmarks();
    site = nullptr;
    benchmark::Shutdown();
    return 0;
}
