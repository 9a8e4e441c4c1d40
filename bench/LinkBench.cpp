// The scale site through the real link: a service process on loopback with the site in SQLite,
// the reference host in-process with the plug-in library. Figures to compare with the in-process
// ones of bench_plugin.
#include "AccessCommon.h"
#include "ClientHost.h"
#include "EmbeddedService.h"
#include "MainWindow.h"
#include "PluginLoader.h"
#include "SettingsWindow.h"
#include "SiteStore.h"
#include "SysObjectList.h"
#include "TreeList.h"
#include "WireNames.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QByteArray Params(const TCustomSysObject& o) {
    TBufferProtocol b;
    o.WriteParams(b);
    return b.Data();
}

Link::TObjectRecord Record(const QString& type, const QString& typeName, const QString& name,
                           const TCustomSysObject& o) {
    Link::TObjectRecord r;
    r.ObjectType = type;
    r.TypeName = typeName;
    r.ComponentId = 1;
    r.Name = name;
    r.Enabled = true;
    r.Description = Variant::Null();
    r.Params = Params(o);
    return r;
}

// The site of bench_plugin (2,000 channels, 50,000 nodes, a third of them sub-nodes, 20,000
// groups of 5 doors, at scale 1) written into the site file in one transaction. Returns the
// number of door nodes.
int FillSite(TSiteStore& store, int scale) {
    TSiteStore::TTransaction transaction(store);
    int doorsInSite = 0;
    for (int c = 0; c < 2000 * scale; ++c) {
        TCustomChannel channel;
        channel.SetEnabled(true);
        channel.SetAddress(QStringLiteral("10.0.%1.%2:1621").arg(c / 250).arg(c % 250 + 1));
        channel.SetChannelType(1);
        const qint32 channelId =
            store.InsertObject(Record("Channel", "Kanal", QStringLiteral("Kanal %1").arg(c), channel));
        QList<qint32> doors;
        qint32 masterId = 0;
        for (int n = 0; n < 25; ++n) {
            TTypedNode node;
            node.SetChannelId(channelId);
            const bool sub = n % 3 == 2;
            node.SetNodeType(sub ? QStringLiteral("AR721H")
                                 : (n % 3 == 0 ? QStringLiteral("AR716E") : QStringLiteral("AR725E")));
            node.SetMasterId(sub ? Variant(masterId) : Variant::Null());
            node.SetIndex(quint8(sub ? n / 3 + 1 : n + 1));
            const qint32 id =
                store.InsertObject(Record("Node", "Sõlm", QStringLiteral("Sõlm %1.%2").arg(c).arg(n), node));
            if (n % 3 == 0) masterId = id;
            if (node.IsDoorNode()) doors << id;
        }
        doorsInSite += int(doors.size());
        for (int g = 0; g < 10; ++g) {
            TCustomGroup group;
            group.SetChannelId(channelId);
            group.SetIndex(quint8(g + 1));
            for (int d = 0; d < 5; ++d) {
                TGroupDoor door;
                door.DoorId = doors.at((g + d) % doors.size());
                group.UpdateDoor(door);
            }
            store.InsertObject(Record("Group", "Grupp", QStringLiteral("Grupp %1.%2").arg(c).arg(g), group));
        }
    }
    transaction.Commit();
    return doorsInSite;
}

struct TLinkedSite {
    QTemporaryDir folder;
    QString site = folder.filePath(QStringLiteral("site.db"));
    TEmbeddedService service;
    std::unique_ptr<TClientHost> host;
    std::unique_ptr<TMainWindow> window;
    int doors = 0;
    int eventsDone = 0;

    explicit TLinkedSite(int scale) {
        // The demo makes the schema and the accounts; the scale site is added to it.
        service.Start(QStringLiteral(ACCESS_SERVICE), site, 0);
        service.Stop();
        {
            TSiteStore store(site);
            doors = FillSite(store, scale);
        }
        service.Start(QStringLiteral(ACCESS_SERVICE), site, 0, 60000);
        host = std::make_unique<TClientHost>();
        host->SetSettingsFile(folder.filePath(QStringLiteral("settings.ini")));
        host->SetErrorSink([](const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
        QObject::connect(host.get(), &TClientHost::EventsDone, host.get(), [this] { ++eventsDone; });
        window = std::make_unique<TMainWindow>(*host);
        TPluginLoader loader;
        TPluginLibrary library;
        loader.LoadFile(QStringLiteral(SOYAL_PLUGIN), library);
        host->AddPlugin(library);
    }
    ~TLinkedSite() {
        host->Stop();
        window.reset();
        host.reset();
        service.Stop();
    }
    // Logs in and waits for the load and its first batch of status records.
    bool Connect() {
        host->SetServer(QStringLiteral("127.0.0.1"), service.Port(), QStringLiteral("admin"),
                        TEmbeddedService::ReadToken(site, QStringLiteral("admin")));
        host->Start();
        return WaitFor([&] { return host->State() == TClientHost::TState::Connected && eventsDone > 0; },
                       120000);
    }
};

void BM_LoadThroughLink(benchmark::State& state) {
    for (auto _ : state) {
        TLinkedSite s(int(state.range(0)));
        QElapsedTimer t;
        t.start();
        if (!s.Connect()) state.SkipWithError("the host did not connect");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["objects"] = double(s.host->SysObjects().Count());
    }
}
BENCHMARK(BM_LoadThroughLink)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Every door armed, then disarmed, then armed again: three status records per door, sent by the
// service and applied by the host with the network tree shown.
void BM_StatusStormThroughLink(benchmark::State& state) {
    for (auto _ : state) {
        TLinkedSite s(int(state.range(0)));
        if (!s.Connect()) {
            state.SkipWithError("the host did not connect");
            break;
        }
        s.window->SettingsWindow()->show();
        s.window->SettingsWindow()->ShowPage(QStringLiteral("Soyal/Võrk"));
        WaitFor([&] { return false; }, 200);
        TVeskoraClientServicePlugin* plugin = s.host->Plugins().front();
        QList<TCustomNode*> doors;
        s.host->SysObjects().ForEach<TCustomNode>([&](TCustomNode* n) {
            if (n->IsDoorNode()) doors << n;
        });
        TCustomNode* last = doors.last();
        QElapsedTimer t;
        t.start();
        for (quint8 code : {quint8(4), quint8(5), quint8(4)}) {
            const int before = s.eventsDone;
            TServiceCommand* c = plugin->Commander().StartCommand(WireNames::Command::SetAllDoorsState);
            c->Payload().WriteByte(code);
            c->Payload().WriteVariant(Variant(0));
            c->Payload().WriteBoolean(false);
            plugin->Commander().ExecuteCommand(c);
            plugin->Commander().FinishCommand(c);
            const bool armed = code == 4;
            WaitFor(
                [&] { return ((last->Flags() & NodeFlags::Armed) != 0) == armed && s.eventsDone > before; },
                60000);
        }
        QApplication::processEvents();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["records"] = 3.0 * doors.size();
        state.counters["records_per_s"] = 3.0 * doors.size() / seconds;
    }
}
BENCHMARK(BM_StatusStormThroughLink)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(1)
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
