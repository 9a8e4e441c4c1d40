// The plug-in at the scale of a large site, given to it as the host would: objects read from
// their params blobs, linked after the load, the network tree built, then a storm of node status
// records, in the service's frames, inside one event batch. Each figure is taken at two sizes to
// show that it grows linearly.
#include "BenchApplication.h"
#include "ProfiledSection.h"
#include "ScaleSite.h"
#include "composition/SoyalAccessPlugin.h"
#include "core/BufferProtocol.h"
#include "core/LinkProtocol.h"
#include "core/SysObjectList.h"
#include "model/AccessCommon.h"
#include "network/SystemSettings.h"
#include "plugin/ClientObjects.h"
#include "resources/SoyalStrings.h"
#include "tests/support/TestHost.h"
#include "ui/TreeList.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTabWidget>
#include <benchmark/benchmark.h>

namespace {

struct TRunningSite {
    TTestHost host;
    TScaleSite site;
    explicit TRunningSite(int scale) : site(MakeScaleSite({.scale = scale})) {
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

// Counts the view's repaints, to show that a storm repaints the tree once.
struct TPaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The network page shown, its tree built as it is shown, until the rows have been painted once:
// what an operator waits for includes the fit of the columns and the first paint.
void BM_BuildTree(benchmark::State& state) {
    for (auto _ : state) {
        TRunningSite s(int(state.range(0)));
        s.ReadAll();
        s.host.Plugin()->DoSysObjectsLoaded();
        TSystemSettings* settings = SystemSettings();
        settings->hide();
        settings->Clear();
        settings->resize(800, 600);
        TPaintCounter counter;
        settings->Tree()->viewport()->installEventFilter(&counter);
        QElapsedTimer t;
        {
            TProfiledSection profiled;
            t.start();
            settings->show();
            const QDeadlineTimer deadline(60000);
            while (counter.paints == 0 && !deadline.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        }
        settings->Tree()->viewport()->removeEventFilter(&counter);
        if (counter.paints == 0) state.SkipWithError("the tree was not painted");
        state.counters["top_rows"] = double(settings->Tree()->topLevelItemCount());
        int rows = 0;
        for (TTreeRowIterator it(settings->Tree()); *it; ++it)
            ++rows;
        state.counters["rows"] = rows;
        settings->hide();
        settings->Clear();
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

QList<QByteArray> StatusChunks(const QList<int>& ids, const QByteArray& status, qint32 version) {
    QList<QByteArray> chunks;
    for (qsizetype from = 0; from < ids.size(); from += Link::TStatusBatch::ChunkRecords) {
        Link::TStatusBatch batch;
        const qsizetype to = std::min(ids.size(), from + qsizetype(Link::TStatusBatch::ChunkRecords));
        for (qsizetype i = from; i < to; ++i)
            batch.Records.append({ids[i], version, status});
        TBufferProtocol body;
        batch.Write(body);
        chunks.append(body.Data());
    }
    return chunks;
}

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
        // Twice: the columns' fit waits for the event loop, and the repaint it asks for comes in
        // the turn after; neither belongs to the storm.
        QApplication::processEvents();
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
        // In frames as the service sends a flush, read as the workstation reads them.
        const QList<QByteArray> chunks = StatusChunks(s.site.nodeIds, working, 23);
        QElapsedTimer t;
        double seconds = 0;
        {
            TProfiledSection profiled;
            t.start();
            s.host.Notify(QStringLiteral("SysObjectsBeginClearing"));
            for (const QByteArray& chunk : chunks)
                s.host.DeliverStatusBatch(chunk);
            s.host.EventsDone();
            QApplication::processEvents();
            seconds = double(t.nsecsElapsed()) / 1e9;
        }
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
    TBenchApplication app(argc, argv);
    return app.Run();
}
