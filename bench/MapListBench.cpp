// The map list of a site with very many maps: the rows the service names handed to the list and
// the list shown to its first paint, at 300,000 and 1,000,000 maps. Beside it the same rows as one
// widget item per map, the list as it was, for what the model saves.
#include "BenchApplication.h"
#include "client/MapList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPixmap>
#include <benchmark/benchmark.h>

namespace {

QList<MapWire::TMapListRow> Rows(int count) {
    QList<MapWire::TMapListRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append(
            {i + 1, QStringLiteral("Hoone %1 korrus %2").arg(i / 10, 6, 10, QLatin1Char('0')).arg(i % 10)});
    return rows;
}

// Until the list has drawn itself once, as the operator first sees it.
void Shown(QWidget& list) {
    list.resize(320, 800);
    list.show();
    QApplication::processEvents();
    const QPixmap painted = list.grab();
    benchmark::DoNotOptimize(painted.cacheKey());
}

void BM_MapListModel(benchmark::State& state) {
    const QList<MapWire::TMapListRow> rows = Rows(int(state.range(0)));
    for (auto _ : state) {
        TMapList list;
        list.setAttribute(Qt::WA_DontShowOnScreen);
        QElapsedTimer timer;
        timer.start();
        list.SetRows(rows);
        list.SelectId(rows.last().Id);
        Shown(list);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (list.count() != rows.size() || list.CurrentId() != rows.last().Id)
            state.SkipWithError("the list does not hold every map or lost the chosen one");
    }
    state.counters["maps"] = double(rows.size());
}
BENCHMARK(BM_MapListModel)
    ->Arg(300000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_MapListOneItemPerMap(benchmark::State& state) {
    const QList<MapWire::TMapListRow> rows = Rows(int(state.range(0)));
    for (auto _ : state) {
        QListWidget list;
        list.setAttribute(Qt::WA_DontShowOnScreen);
        QElapsedTimer timer;
        timer.start();
        for (const MapWire::TMapListRow& row : rows) {
            auto* item = new QListWidgetItem(row.Name, &list);
            item->setData(Qt::UserRole, row.Id);
        }
        Shown(list);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["maps"] = double(rows.size());
}
BENCHMARK(BM_MapListOneItemPerMap)
    ->Arg(300000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    TBenchApplication app(argc, argv);
    return app.Run();
}
