// The network search's largest result: 254 AR716E controllers with 16 sub-nodes each (8 on either
// bus), 4,318 rows. The wizard builds its result tree and shows it; "Valmis" adds them all in one
// batch, the plug-in's share measured against the tests' host (which adds them at once) and the
// service's share as the service stores the same batch in one transaction on a new demo site.
#include "BenchApplication.h"
#include "composition/SoyalAccessPlugin.h"
#include "core/SysObjectList.h"
#include "model/AccessCommands.h"
#include "network/SearchNet.h"
#include "plugin/ClientObjects.h"
#include "service/DemoSite.h"
#include "service/LinkServer.h"
#include "service/SiteStore.h"
#include "tests/support/TestHost.h"
#include "ui/TreeList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Controllers = 254;
constexpr int SubNodes = 16;
// The only object of the search site that is not a search result: DropNodes spares it, and the
// count of added nodes leaves it out.
constexpr int ChannelId = 1;

QByteArray ChannelParams() {
    TCustomChannel channel;
    TBufferProtocol b;
    channel.WriteParams(b);
    return b.Data();
}

TSearchNetReply FullBus() {
    // A controller's record comes first, with 0 in second place, and its sub-nodes follow with 1
    // to 16 there. That makes 17 records a controller, and 254 * 17 = 4318 in all.
    TSearchNetReply reply{false, {}};
    for (int a = 1; a <= Controllers; ++a) {
        reply.Records.append({a, 0, 3});
        for (int s = 1; s <= SubNodes; ++s)
            reply.Records.append({a, s, quint8(s <= 8 ? 33 : 51)});
    }
    return reply;
}

// A host with one channel and a user whose rights cover writing objects and the SearchNet command.
// The access classes are filled in before SetServiceStatus, which hands them over together with
// the list of commands.
struct TSearchSite {
    TTestHost host;
    TSearchSite() {
        host.LoadPlugin(&GetPluginInfo);
        host.LoadObjects({TObjectRecord{QStringLiteral("Channel"), QStringLiteral("Kanal"), 1, ChannelId,
                                        QStringLiteral("Kanal"), true, ChannelParams()}});
        TAccessInfo access;
        access.SetClass(TAccessInfo::Kind::TableWrite, 0, QStringLiteral("SysObjects"), 1);
        access.SetClass(TAccessInfo::Kind::Command, 1, QStringLiteral("SearchNet"), 1);
        host.SetCurrentUser({1, QStringLiteral("insener"), 3});
        host.SetServiceStatus(true, {QStringLiteral("SearchNet")}, {}, 3, access);
    }
    // Takes the nodes a run added out again.
    void DropNodes() {
        // The ids are collected first, because removing objects while walking the list by index
        // would shift those still to come.
        QList<int> ids;
        for (int i = 0; i < host.SysObjects().Count(); ++i)
            if (host.SysObjects().Item(i)->Id() != ChannelId) ids.append(host.SysObjects().Item(i)->Id());
        for (int id : ids)
            host.RemoveObject(id);
    }
};

// Benchmark functions take only their state, so the site reaches them through this pointer, which
// main passes to RunWithSite. It must be set before a benchmark that uses the host runs.
TSearchSite* searchSite = nullptr;

void BM_SearchResultTreeBuiltAndShown(benchmark::State& state) {
    const TSearchNetReply reply = FullBus();
    for (auto _ : state) {
        TDLGSeachNet wizard(FindChannel(ChannelId));
        wizard.resize(800, 600);
        wizard.show();
        wizard.ShowPage(TDLGSeachNet::tsPage3);
        // Lets the window and the empty page settle before the clock starts, so that showing them
        // is not counted as part of the results.
        QApplication::processEvents();
        QImage canvas(wizard.Tree()->viewport()->size(), QImage::Format_ARGB32);
        QElapsedTimer t;
        t.start();
        wizard.ShowResults(reply);
        QApplication::processEvents();
        // Painting into an image makes the rows be drawn here, inside the timed part, without
        // waiting for the window system to ask for a repaint.
        wizard.Tree()->viewport()->render(&canvas);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        int rows = 0;
        for (TTreeRowIterator it(wizard.Tree()); *it; ++it)
            ++rows;
        state.counters["rows"] = rows;
        wizard.hide();
    }
}
BENCHMARK(BM_SearchResultTreeBuiltAndShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_SearchAddAllPluginShare(benchmark::State& state) {
    const TSearchNetReply reply = FullBus();
    for (auto _ : state) {
        TDLGSeachNet wizard(FindChannel(ChannelId));
        wizard.show();
        wizard.ShowPage(TDLGSeachNet::tsPage3);
        wizard.ShowResults(reply);
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        // Leaving the results page is what adds the nodes, so this call alone is timed; the wizard
        // and its tree were made ready before it.
        wizard.GoNext();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // Less one for the channel, which was there before the run.
        state.counters["added"] = searchSite->host.SysObjects().Count() - 1;
        state.counters["batches"] = searchSite->host.StoredBatches().size();
        // The next iteration must find the channel without nodes again, or the same controllers
        // would already be there and the count would cover more than one run.
        searchSite->DropNodes();
    }
}
BENCHMARK(BM_SearchAddAllPluginShare)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same rows as the service gets them: a record per node, the sub-nodes naming their
// controller's place holder.
QList<Link::TObjectRecord> BatchOf(qint32 channelId) {
    QList<Link::TObjectRecord> records;
    qint32 placeHolder = 0;
    for (int a = 1; a <= Controllers; ++a) {
        // Place holders are negative and count down: the first controller is -1 and its sub-nodes
        // -2 to -17, so the second controller is -18. The value is kept in its own variable
        // because the sub-nodes move the counter on.
        const qint32 controller = --placeHolder;
        for (int s = 0; s <= SubNodes; ++s) {
            TTypedNode node;
            node.SetChannelId(channelId);
            node.SetNodeType(s == 0 ? QStringLiteral("AR716E") : QStringLiteral("AR721H"));
            node.SetIndex(quint8(s == 0 ? a : s));
            // A sub-node names its controller by place holder, and the controller's record always
            // stands before it in the batch. The controller itself has no master.
            node.SetMasterId(s == 0 ? Variant() : Variant(controller));
            TBufferProtocol params;
            node.WriteParams(params);
            Link::TObjectRecord r{QStringLiteral("Node"),
                                  QStringLiteral("Sõlm"),
                                  1,
                                  s == 0 ? controller : --placeHolder,
                                  s == 0 ? QStringLiteral("Kontroller %1").arg(a)
                                         : QStringLiteral("Uks %1-%2").arg(a).arg(s),
                                  true,
                                  params.Data()};
            records.append(r);
        }
    }
    return records;
}

void BM_SearchAddAllServiceShare(benchmark::State& state) {
    for (auto _ : state) {
        // The reported figure is the one given to SetIterationTime; the pauses keep the set-up out
        // of the library's own clocks as well. Each iteration makes a new database, so that none
        // meets the nodes of the one before.
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = std::make_unique<TSiteStore>(dir.filePath(QStringLiteral("site.db")));
        {
            // The inner block ends the transaction object's life before the server is given the
            // store.
            TSiteStore::TTransaction t(*store);
            FillDemoSite(*store);
            t.Commit();
        }
        auto server = std::make_unique<TLinkServer>(*store, 1.0);
        // A new line of its own, so that every address is free.
        TCustomChannel channel;
        channel.SetChannelType(1);
        channel.SetAddress(QStringLiteral("203.0.113.5:1621"));
        TBufferProtocol params;
        channel.WriteParams(params);
        const Link::TObjectRecord line{QStringLiteral("Channel"),
                                       QStringLiteral("Kanal"),
                                       1,
                                       0,
                                       QStringLiteral("Uus liin"),
                                       true,
                                       params.Data()};
        TBufferProtocol stored(server->StoreObject(SysObjectAction::Added, line));
        // The line was sent with id 0; the reply holds the record as stored, and the nodes of the
        // batch must name the id found there.
        const qint32 channelId = Link::TObjectRecord::Read(stored).Id;
        const QList<Link::TObjectRecord> batch = BatchOf(channelId);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(server->StoreObjects(batch));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["stored"] = double(batch.size());
        state.PauseTiming();
        // The server goes before the store it was built on, and both before the temporary
        // directory is removed. Doing it here keeps the closing inside the pause.
        server.reset();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchAddAllServiceShare)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    TBenchApplication app(argc, argv);
    return app.RunWithSite(searchSite);
}
