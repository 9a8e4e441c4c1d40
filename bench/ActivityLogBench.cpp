// The host's activity log under a busy site: 1,000 events a second for a few seconds, fed by a
// timer as the link delivers them, into a log that is full already (so that every batch also drops
// the oldest rows in its turn), shown and painted, with the plug-in giving every access event its
// text and direction. What it costs is the process's CPU time over the wall time: the share of one
// core, the feeding timer included.
#include "BenchApplication.h"
#include "client/ActivityLogView.h"
#include "client/ClientHost.h"
#include "client/MainWindow.h"
#include "client/PluginLoader.h"
#include "model/AccessEventTexts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// An access event as the service sends one: a card refused or let through at a door, with the
// template and argument the plug-in fills the text from.
TLogEventRecord Event(qint64 recordId) {
    TLogEventRecord e;
    e.RecordId = recordId;
    e.Time = 46000.5 + double(recordId) / 86400000.0;
    e.ComponentId = 1;
    e.EventCode = recordId % 3 == 0 ? 202 : 201;
    e.ObjectId = 100 + int(recordId % 40);
    e.CardNumber = Variant(QStringLiteral("101%1").arg(recordId % 1000, 3, 10, QLatin1Char('0')));
    e.UserId = 1 + recordId % 50;
    e.Direction = AccessEventTexts::DirectionText(0);
    e.TextTemplate = QString::fromUtf8(AccessEventTexts::TextOf(e.EventCode)->Template);
    e.TextArgument = e.CardNumber.ToString();
    e.Text = QString(e.TextTemplate).replace(QLatin1StringView("%s"), e.TextArgument);
    return e;
}

void BM_ActivityLogLiveEvents(benchmark::State& state) {
    const int perSecond = int(state.range(0));
    const int seconds = 3;
    TClientHost host;
    TMainWindow window(host);
    TPluginLoader loader;
    TPluginLibrary library;
    if (!loader.LoadFile(QStringLiteral(SOYAL_PLUGIN), library) || !host.AddPlugin(library)) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    host.SetActivityLogRows(int(state.range(1)));
    TActivityLogView* log = window.ActivityLog();
    window.resize(1200, 800);
    window.Tabs()->setCurrentWidget(log);
    window.show();
    // Full already: the steady state of a site that has run for a while.
    qint64 next = 1;
    QList<TLogEventRecord> backlog;
    for (int i = 0; i < log->Model()->MaxRows(); ++i)
        backlog.append(Event(next++));
    log->AddAll(backlog);
    QApplication::processEvents();

    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer wall;
        qint64 fed = 0;
        const qint64 total = qint64(perSecond) * seconds;
        // Every millisecond the events due by then, as the link hands over what has come.
        QTimer feed;
        feed.setTimerType(Qt::PreciseTimer);
        feed.setInterval(1);
        QObject::connect(&feed, &QTimer::timeout, [&] {
            const qint64 due = std::min(total, wall.nsecsElapsed() * perSecond / 1000000000);
            for (; fed < due; ++fed)
                emit host.LogEvent(Event(next++));
            if (fed >= total) loop.quit();
        });
        const double cpuBefore = CpuSeconds();
        wall.start();
        feed.start();
        loop.exec();
        // The last batch shown too, which may wait out the log's interval between showings.
        QEventLoop last;
        QTimer::singleShot(TActivityLogView::ShowInterval + 20, &last, &QEventLoop::quit);
        last.exec();
        const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = CpuSeconds() - cpuBefore;
        state.SetIterationTime(wallSeconds);
        state.counters["core_share_pct"] = 100.0 * cpu / wallSeconds;
        state.counters["events_per_s"] = double(fed) / wallSeconds;
        if (log->RecordCount() > log->Model()->MaxRows() ||
            log->Text(0, TActivityLogView::ColEvent) != QString::number(Event(next - 1).EventCode))
            state.SkipWithError("the log does not show the newest event on top within its bound");
    }
    state.counters["rows"] = double(log->RecordCount());
    host.UnloadPlugins();
}
// Events a second, and the rows the log keeps: the default bound and a tenfold one.
BENCHMARK(BM_ActivityLogLiveEvents)
    ->Args({1000, 2000})
    ->Args({1000, 20000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    TBenchApplication app(argc, argv);
    return app.Run();
}
