// The order of the plug-in hooks, seen by one probe plug-in in both hosts: the workstation's host
// on a service of its own, and the test host the plug-in's tests drive. Both must call the hooks
// as the workstation does, so that a test never runs the plug-in in an order it never meets.
#include "client/ClientHost.h"
#include "client/EmbeddedService.h"
#include "client/PluginLoader.h"
#include "core/BufferProtocol.h"
#include "core/LinkProtocol.h"
#include "core/SysObject.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr quint8 kProbeComponent = 1;
const QString kOffered = QStringLiteral("SetDoorState");

// Keeps the params it came with and brackets every status record, whatever it holds, so each
// record reaches the status hooks.
class TProbeObject : public TGenericSysObject {
public:
    explicit TProbeObject(const TCustomSysObject& generic)
        : TGenericSysObject(generic.ObjectType(), generic.ObjectTypeName(), generic.ComponentId()) {}
    void ReadStatus(TBufferProtocol&, int) override {
        DoBeforeStatusChange();
        DoAfterStatusChange();
    }
};

// Writes down every hook it gets, with what it can see of the service where that matters.
class THookProbe : public TVeskoraClientServicePlugin {
public:
    THookProbe(TVeskoraClientPluginInfo* info, IVeskoraClient* client)
        : TVeskoraClientServicePlugin(info, client, client->ServiceTransport()) {}

    QStringList hooks;

    void DoConnected() override {
        hooks << QStringLiteral("DoConnected offered=%1 online=%2")
                     .arg(int(CommandAvailable(kOffered)))
                     .arg(int(Online()));
    }
    void DoConnected2() override { hooks << QStringLiteral("DoConnected2"); }
    void DoDisconnected() override { hooks << QStringLiteral("DoDisconnected online=%1").arg(int(Online())); }
    void Notify(const QString& name, QObject*) override { hooks << QStringLiteral("Notify ") + name; }
    std::unique_ptr<TCustomSysObject> HandleObjectCreate(TCustomSysObject* object) override {
        hooks << QStringLiteral("HandleObjectCreate");
        return std::make_unique<TProbeObject>(*object);
    }
    void HandleObjectStatusBeforeChange(TCustomSysObject*) override {
        hooks << QStringLiteral("StatusBefore");
    }
    void HandleObjectStatusAfterChange(TCustomSysObject*) override { hooks << QStringLiteral("StatusAfter"); }
    void HandleObjectBeforeChange(TCustomSysObject*) override { hooks << QStringLiteral("BeforeChange"); }
    void HandleObjectChanged(TCustomSysObject*, int action) override {
        hooks << QStringLiteral("Changed %1").arg(action);
    }
    void DoSysObjectsCleared() override { hooks << QStringLiteral("DoSysObjectsCleared"); }
    void DoSysObjectsLoaded() override { hooks << QStringLiteral("DoSysObjectsLoaded"); }
    void SetPluginOnline(bool online) override {
        hooks << QStringLiteral("SetPluginOnline %1").arg(int(online));
        TVeskoraClientServicePlugin::SetPluginOnline(online);
    }
    void UpdateCommands() override { hooks << QStringLiteral("UpdateCommands %1").arg(int(Online())); }
    void HandleServiceInfo() override { hooks << QStringLiteral("HandleServiceInfo"); }
};

void ProbeInfo(TVeskoraClientPluginInfo* info) {
    info->Kind = 1;
    info->ComponentId = kProbeComponent;
    info->Flags = 1;
    info->Name = QStringLiteral("Proov");
    info->PluginClass = [](TVeskoraClientPluginInfo* i, IVeskoraClient* c) -> TVeskoraClientServicePlugin* {
        return new THookProbe(i, c);
    };
}

// One entry for a run of one hook per object (made, or a status record's bracket): how many
// objects a site has is not the order.
QStringList PerObjectRunsSqueezed(const QStringList& hooks) {
    QStringList out;
    for (qsizetype i = 0; i < hooks.size(); ++i) {
        const QString& h = hooks[i];
        if (h == QStringLiteral("HandleObjectCreate") && !out.isEmpty() && out.last() == h) continue;
        if (h == QStringLiteral("StatusBefore") && i + 1 < hooks.size() &&
            hooks[i + 1] == QStringLiteral("StatusAfter") && out.size() >= 2 && out[out.size() - 2] == h &&
            out.last() == hooks[i + 1]) {
            ++i;
            continue;
        }
        out << h;
    }
    return out;
}

// A connection as the workstation lives it: logged in, the objects loaded, the service's status
// and information, the status of the objects closed by EventsDone, and the service gone.
const QStringList kConnectionOrder = {
    QStringLiteral("Notify SysObjectsBeginClearing"),
    QStringLiteral("DoSysObjectsCleared"),
    QStringLiteral("HandleObjectCreate"),
    QStringLiteral("DoSysObjectsLoaded"),
    QStringLiteral("Notify SysObjectsEndClearing"),
    // What the service offers is known when the plug-in is connected, before it goes online.
    QStringLiteral("DoConnected offered=1 online=0"),
    QStringLiteral("DoConnected2"),
    QStringLiteral("SetPluginOnline 1"),
    QStringLiteral("UpdateCommands 1"),
    QStringLiteral("UpdateCommands 1"),
    QStringLiteral("HandleServiceInfo"),
    QStringLiteral("StatusBefore"),
    QStringLiteral("StatusAfter"),
    QStringLiteral("Notify EventsDone"),
    // Offline before disconnected.
    QStringLiteral("SetPluginOnline 0"),
    QStringLiteral("UpdateCommands 0"),
    QStringLiteral("DoDisconnected online=0"),
};

// One hook a line, so that a failure shows where the orders part.
std::string Lines(const QStringList& hooks) {
    return hooks.join(QLatin1Char('\n')).toStdString();
}

// What the service offers the account, and the account allowed to use it.
void ServiceOnline(TTestHost& host, bool online = true) {
    TAccessInfo access;
    access.SetClass(TAccessInfo::Kind::Command, kProbeComponent, kOffered, 1);
    host.SetServiceStatus(online, {kOffered}, {}, 1, access);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QByteArray IntBytes(int value) {
    TBufferProtocol b;
    b.WriteInt(value);
    return b.Data();
}

TObjectRecord Record(int id) {
    return {QStringLiteral("Node"),
            QStringLiteral("TClientNode"),
            kProbeComponent,
            id,
            QStringLiteral("Sõlm %1").arg(id),
            true,
            IntBytes(id)};
}

QByteArray StatusBatch(const QList<int>& ids) {
    Link::TStatusBatch batch;
    for (int id : ids)
        batch.Records.append({id, 1, IntBytes(3)});
    TBufferProtocol body;
    batch.Write(body);
    return body.Data();
}

} // namespace

TEST(HookOrderTest, BothHostsCallTheHooksOfAConnectionInTheWorkstationsOrder) {
    QStringList clientHooks;
    int loaded = 0;
    int created = 0;
    {
        qputenv("ACCESS_SERVICE_QUIET", "1");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString site = folder.filePath(QStringLiteral("site.db"));
        TEmbeddedService service;
        ASSERT_TRUE(service.Start(QStringLiteral(ACCESS_SERVICE), site)) << service.LastError().toStdString();
        TClientHost host;
        QStringList errors;
        host.SetErrorSink([&errors](const QString& message) { errors << message; });
        int eventsDone = 0;
        QObject::connect(&host, &TClientHost::EventsDone, &host, [&eventsDone] { ++eventsDone; });
        TPluginLibrary library;
        library.FileName = QStringLiteral("probe");
        library.GetPluginInfo = &ProbeInfo;
        ASSERT_TRUE(host.AddPlugin(library));
        auto* probe = static_cast<THookProbe*>(host.Plugins().front());
        host.SetServer(QStringLiteral("127.0.0.1"), service.Port(), QStringLiteral("admin"),
                       TEmbeddedService::ReadToken(site, QStringLiteral("admin")));
        host.Link().SetPeerCheck(TEmbeddedService::ServedBy(site));
        host.Start();
        ASSERT_TRUE(WaitUntil([&] {
            return host.State() == TClientHost::TState::Connected && eventsDone > 0;
        })) << host.StateText().toStdString();
        host.Stop();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        loaded = host.SysObjects().Count();
        created = int(probe->hooks.count(QStringLiteral("HandleObjectCreate")));
        clientHooks = probe->hooks;
        host.UnloadPlugins();
        service.Stop();
    }
    EXPECT_GT(loaded, 0);
    EXPECT_EQ(created, loaded) << "every object of the load is offered to the plug-in";
    EXPECT_EQ(Lines(PerObjectRunsSqueezed(clientHooks)), Lines(kConnectionOrder));

    TTestHost host;
    auto* probe = static_cast<THookProbe*>(host.LoadPlugin(&ProbeInfo));
    ASSERT_NE(probe, nullptr);
    host.Connect();
    host.LoadObjects({Record(1), Record(2), Record(3)});
    ServiceOnline(host);
    host.SetServiceInfo(IntBytes(0));
    host.DeliverStatusBatch(StatusBatch({1, 2, 3}));
    host.EventsDone();
    host.Disconnect();
    EXPECT_EQ(probe->hooks.count(QStringLiteral("HandleObjectCreate")), 3);
    EXPECT_EQ(probe->hooks.count(QStringLiteral("StatusBefore")), 3);
    EXPECT_EQ(Lines(PerObjectRunsSqueezed(probe->hooks)), Lines(kConnectionOrder));
}

// Each connection is told once, at its first status; a status while not connected tells nothing.
TEST(HookOrderTest, EveryConnectionIsToldOnceAtItsFirstServiceStatus) {
    TTestHost host;
    auto* probe = static_cast<THookProbe*>(host.LoadPlugin(&ProbeInfo));
    ASSERT_NE(probe, nullptr);
    const auto connectedCount = [&] { return probe->hooks.filter(QStringLiteral("DoConnected ")).size(); };
    ServiceOnline(host, false);
    EXPECT_EQ(connectedCount(), 0);
    host.Connect();
    EXPECT_EQ(connectedCount(), 0) << "told before the service said what it offers";
    ServiceOnline(host);
    ServiceOnline(host, false);
    ServiceOnline(host);
    EXPECT_EQ(connectedCount(), 1);
    host.Disconnect();
    ServiceOnline(host, false);
    EXPECT_EQ(connectedCount(), 1);
    host.Connect();
    ServiceOnline(host);
    EXPECT_EQ(connectedCount(), 2);
    EXPECT_EQ(Lines(probe->hooks.filter(QStringLiteral("DoConnected "))),
              Lines({QStringLiteral("DoConnected offered=1 online=0"),
                     QStringLiteral("DoConnected offered=1 online=0")}));
}
