// The scale site through the real link: a service process on loopback with the site in SQLite,
// the reference host in-process with the plug-in library. Figures to compare with the in-process
// ones of bench_plugin.
#include "BenchApplication.h"
#include "LinkedSite.h"
#include "ProfiledSection.h"
#include "ScaleSite.h"
#include "client/ClientHost.h"
#include "client/EmbeddedService.h"
#include "client/MainWindow.h"
#include "client/PluginLoader.h"
#include "client/SettingsWindow.h"
#include "core/BufferProtocol.h"
#include "core/LinkProtocol.h"
#include "core/StatusDelivery.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessCommon.h"
#include "service/SiteStore.h"
#include "tests/support/TlsTestLink.h"
#include "ui/TreeList.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The peak resident size of a running process in MB, from its VmHWM; 0 when it is gone.
double PeakMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts this process's peak resident size again from what it holds now, so that a repetition's
// peak is its own and not that of an earlier, larger run in the same process.
void ResetOwnPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) clearRefs.write("5");
}

double Largest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// A run of these takes a whole site through the link and varies with what else the machine does:
// it is repeated, and the median row is the figure. The max row gives the largest of each counter
// (for the peak memory counters, the worst repetition). Three, as one run takes seconds.
void Repeated(benchmark::internal::Benchmark* b) {
    b->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("max", Largest)
        ->Unit(benchmark::kMillisecond);
}

QList<qint64> ChildrenOf(qint64 pid) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QList<qint64> list;
    if (!children.open(QIODevice::ReadOnly)) return list;
    for (const QByteArray& id : children.readAll().split(' '))
        if (!id.trimmed().isEmpty()) list << id.trimmed().toLongLong();
    return list;
}

void RunEvents(int ms) {
    WaitFor([] { return false; }, ms);
}

void BM_LoadThroughLink(benchmark::State& state) {
    for (auto _ : state) {
        ResetOwnPeak();
        TLinkedSite s(int(state.range(0)));
        QElapsedTimer t;
        t.start();
        if (!s.Connect()) state.SkipWithError("the host did not connect");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["objects"] = double(s.host->SysObjects().Count());
        // This process holds the host; its service is its only child.
        state.counters["host_peak_MB"] = PeakMb(QCoreApplication::applicationPid());
        double servicePeak = 0;
        for (qint64 child : ChildrenOf(QCoreApplication::applicationPid()))
            servicePeak = std::max(servicePeak, PeakMb(child));
        state.counters["service_peak_MB"] = servicePeak;
    }
}
BENCHMARK(BM_LoadThroughLink)->Arg(1)->Arg(2)->Apply(Repeated);

// The network page shown and the doors of the site, as the storms below need them.
struct TStormSite : TLinkedSite {
    QList<TCustomNode*> doorNodes;
    QList<TCustomChannel*> channels;
    explicit TStormSite(int scale, bool encrypted = true, const QString& copyName = {})
        : TLinkedSite(scale, encrypted, copyName) {}
    bool Prepare() {
        if (!Connect()) return false;
        window->SettingsWindow()->show();
        window->SettingsWindow()->ShowPage(QStringLiteral("Soyal/Võrk"));
        RunEvents(200);
        host->SysObjects().ForEach<TCustomNode>([&](TCustomNode* n) {
            if (n->IsDoorNode()) doorNodes << n;
        });
        host->SysObjects().ForEach<TCustomChannel>([&](TCustomChannel* c) { channels << c; });
        return true;
    }
    void Send(const QString& command, const std::function<void(TBufferProtocol&)>& payload) {
        TVeskoraClientServicePlugin* plugin = host->Plugins().front();
        TServiceCommand* c = plugin->Commander().StartCommand(command);
        payload(c->Payload());
        plugin->Commander().ExecuteCommand(c);
        plugin->Commander().FinishCommand(c);
    }
    // One door command to every door, until its batch has been applied.
    void AllDoors(quint8 code) {
        const int before = eventsDone;
        Send(WireNames::Command::SetAllDoorsState, [code](TBufferProtocol& p) {
            TSetAllDoorsStateCommand{code, Variant(0), false}.Write(p);
        });
        TCustomNode* last = doorNodes.last();
        const bool armed = code == 4;
        WaitFor([&] { return ((last->Flags() & NodeFlags::Armed) != 0) == armed && eventsDone > before; },
                60000);
    }
};

constexpr int StormRepetitions = 5;

// The scale site served twice, on the encrypted link as shipped and on the measurements' plain
// one, each service on its own copy of the same records; the one host with its network page goes
// from one to the other, so that the two links are measured in turns within one run.
struct TTwoLinkStorm : TStormSite {
    TEmbeddedService plainService;
    // Whether each service's doors are armed now: a round starts with the command that changes them.
    bool armed[2] = {false, false};
    explicit TTwoLinkStorm(int scale) : TStormSite(scale, true, QStringLiteral("plain.db")) {
        plainService.Start(QStringLiteral(ACCESS_SERVICE_PLAIN), PlainSite(), 0, 60000);
    }
    QString PlainSite() const { return folder.filePath(QStringLiteral("plain.db")); }
    ~TTwoLinkStorm() {
        host->Stop();
        plainService.Stop();
    }
    // Logs in to that service and takes the doors of its load.
    bool Use(bool encrypted) {
        if (host->State() == TClientHost::TState::Connected && tls == encrypted) return true;
        if (!encrypted && plainService.Port() == 0) return false;
        host->Stop();
        tls = encrypted;
        const int before = eventsDone;
        host->SetServer(QStringLiteral("127.0.0.1"), tls ? service.Port() : plainService.Port(),
                        QStringLiteral("admin"),
                        TEmbeddedService::ReadToken(tls ? site : PlainSite(), QStringLiteral("admin")));
        host->Link().SetPeerCheck(TEmbeddedService::ServedBy(site));
        host->Link().SetPlainForMeasurement(!tls);
        host->Start();
        if (!WaitFor([&] { return host->State() == TClientHost::TState::Connected && eventsDone > before; },
                     120000))
            return false;
        window->SettingsWindow()->show();
        window->SettingsWindow()->ShowPage(QStringLiteral("Soyal/Võrk"));
        RunEvents(200);
        doorNodes.clear();
        host->SysObjects().ForEach<TCustomNode>([&](TCustomNode* n) {
            if (n->IsDoorNode()) doorNodes << n;
        });
        if (doorNodes.isEmpty()) return false;
        armed[tls] = (doorNodes.last()->Flags() & NodeFlags::Armed) != 0;
        return true;
    }
    // Three commands to every door, each changing it, on the link in use: records per second.
    double Round() {
        bool& now = armed[tls];
        TProfiledSection profiled;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 3; ++i) {
            AllDoors(now ? 5 : 4);
            now = !now;
        }
        QApplication::processEvents();
        return 3.0 * doorNodes.size() / (double(t.nsecsElapsed()) / 1e9);
    }
};

// Every door armed, then disarmed, then armed again (or the other way): three status records per
// door, sent by the service and applied by the host with the network tree shown, on the plain link
// and on the encrypted one in turns (plain, encrypted, encrypted, plain, ...) with the same records
// in the same run. A round takes tens of milliseconds and a turn's reconnection with its load
// seconds, so a turn has a few rounds. The medians of each, and the median of the ratios of the
// rounds taken in pairs in their order.
void BM_StatusStormThroughLink(benchmark::State& state) {
    constexpr int RoundsPerTurn = 3;
    for (auto _ : state) {
        TTwoLinkStorm s(int(state.range(0)));
        std::vector<double> plain, tls;
        for (int turn = 0; turn < 2 * StormRepetitions; ++turn) {
            const bool encrypted = (turn + 1) / 2 % 2 != 0;
            if (!s.Use(encrypted)) {
                state.SkipWithError("the host did not connect");
                return;
            }
            for (int r = 0; r < RoundsPerTurn; ++r)
                (encrypted ? tls : plain).push_back(s.Round());
        }
        std::vector<double> ratios;
        for (size_t i = 0; i < tls.size(); ++i)
            ratios.push_back(tls[i] / plain[i]);
        state.SetIterationTime(3.0 * s.doorNodes.size() / Median(tls));
        state.counters["records"] = 3.0 * s.doorNodes.size();
        state.counters["plain_records_per_s"] = Median(plain);
        state.counters["tls_records_per_s"] = Median(tls);
        state.counters["tls_to_plain"] = Median(ratios);
    }
}
BENCHMARK(BM_StatusStormThroughLink)->ArgName("scale")->Arg(1)->Arg(2)->Apply(Repeated);

// One connection that logs in and goes: the TCP connection, the handshake when encrypted (through
// the tests' TLS client), the login with its password hash and the welcome's first frame. False
// when it did not log in.
bool LogInOnce(quint16 port, bool tls, const QByteArray& login) {
    QSslSocket socket;
    if (tls) {
        if (!TlsTestLink::Connect(socket, QStringLiteral("127.0.0.1"), port)) return false;
    } else {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(10000)) return false;
    }
    socket.write(login);
    socket.flush();
    Link::TFrameReader reader;
    std::optional<Link::TFrame> reply;
    const QDeadlineTimer deadline(10000);
    while (!reply && !deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        WaitFor([&] { return socket.bytesAvailable() > 0; }, 100);
        reader.Append(socket.readAll());
        reply = reader.Next();
    }
    if (!reply || !Link::TReply::Read(reply->Body).Ok) return false;
    socket.abort();
    return true;
}

// Logins one after the other on the demo site, served on the plain link and on the encrypted one
// from two copies of it, in turns within one run (a plain one, an encrypted one, ...). The logins
// per second of each, from the sum of its times, and the ratio of the two.
void BM_LoginThroughLink(benchmark::State& state) {
    constexpr int Logins = 40;
    for (auto _ : state) {
        QTemporaryDir folder;
        const QString site = folder.filePath(QStringLiteral("site.db"));
        const QString plainSite = folder.filePath(QStringLiteral("plain.db"));
        MakeSite(site, 0);
        TEmbeddedService service, plainService;
        if (!CopySite(site, plainSite) || !service.Start(QStringLiteral(ACCESS_SERVICE), site, 0, 60000) ||
            !plainService.Start(QStringLiteral(ACCESS_SERVICE_PLAIN), plainSite, 0, 60000)) {
            state.SkipWithError("the services did not start");
            break;
        }
        const auto loginOf = [](const QString& on) {
            return Link::EncodeFrame(
                Link::TLoginRequest{QStringLiteral("viewer"),
                                    TEmbeddedService::ReadToken(on, QStringLiteral("viewer"))},
                1);
        };
        const QByteArray login = loginOf(site), plainLogin = loginOf(plainSite);
        qint64 tlsNs = 0, plainNs = 0;
        bool ok = true;
        for (int i = 0; i < Logins && ok; ++i) {
            QElapsedTimer t;
            t.start();
            ok = LogInOnce(plainService.Port(), false, plainLogin);
            plainNs += t.nsecsElapsed();
            t.start();
            ok = ok && LogInOnce(service.Port(), true, login);
            tlsNs += t.nsecsElapsed();
        }
        if (!ok) {
            state.SkipWithError("a login failed");
            break;
        }
        state.SetIterationTime(double(tlsNs) / 1e9 / Logins);
        const double tlsRate = Logins / (double(tlsNs) / 1e9), plainRate = Logins / (double(plainNs) / 1e9);
        state.counters["plain_logins_per_s"] = plainRate;
        state.counters["tls_logins_per_s"] = tlsRate;
        state.counters["tls_to_plain"] = tlsRate / plainRate;
        plainService.Stop();
        service.Stop();
    }
}
BENCHMARK(BM_LoginThroughLink)->Apply(Repeated);

// Every door told again what it already is: a record per door that changes nothing on the host.
void BM_UnchangedStormThroughLink(benchmark::State& state) {
    for (auto _ : state) {
        TStormSite s(int(state.range(0)));
        if (!s.Prepare()) {
            state.SkipWithError("the host did not connect");
            break;
        }
        s.AllDoors(4);
        std::vector<double> rates;
        for (int r = 0; r < StormRepetitions; ++r) {
            TProfiledSection profiled;
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < 3; ++i)
                s.AllDoors(4);
            QApplication::processEvents();
            rates.push_back(3.0 * s.doorNodes.size() / (double(t.nsecsElapsed()) / 1e9));
        }
        const double rate = Median(rates);
        state.SetIterationTime(3.0 * s.doorNodes.size() / rate);
        state.counters["records"] = 3.0 * s.doorNodes.size();
        state.counters["records_per_s"] = rate;
    }
}
BENCHMARK(BM_UnchangedStormThroughLink)->Arg(1)->Apply(Repeated);

// The status of every door as the host holds it now, in the service's frames of one flush.
QList<QByteArray> DoorStatusChunks(const QList<TCustomNode*>& doors) {
    QList<QByteArray> chunks;
    for (qsizetype from = 0; from < doors.size(); from += Link::TStatusBatch::ChunkRecords) {
        Link::TStatusBatch batch;
        const qsizetype to = std::min(doors.size(), from + qsizetype(Link::TStatusBatch::ChunkRecords));
        for (qsizetype i = from; i < to; ++i) {
            TBufferProtocol status;
            doors[i]->WriteStatus(status);
            batch.Records.append({doors[i]->Id(), 23, status.Data()});
        }
        TBufferProtocol body;
        batch.Write(body);
        chunks.append(body.Data());
    }
    return chunks;
}

// The storm of BM_StatusStormThroughLink and the same records handed to the same host in process
// (read from the service's frames as the host reads a flush, one bracket per command), in turns
// within one run: the ratio of the two rates is the link's cost, free of what else the machine
// did between two runs.
void BM_StatusStormLinkToInProcess(benchmark::State& state) {
    for (auto _ : state) {
        TStormSite s(int(state.range(0)));
        if (!s.Prepare()) {
            state.SkipWithError("the host did not connect");
            break;
        }
        s.AllDoors(5);
        const QList<QByteArray> disarmed = DoorStatusChunks(s.doorNodes);
        s.AllDoors(4);
        const QList<QByteArray> armed = DoorStatusChunks(s.doorNodes);
        const double records = 3.0 * s.doorNodes.size();
        TCustomNode* last = s.doorNodes.last();
        std::vector<double> linkRates, localRates;
        for (int r = 0; r < StormRepetitions; ++r) {
            // From armed: through the link to disarmed, in process back to armed.
            QElapsedTimer t;
            t.start();
            for (quint8 code : {quint8(5), quint8(4), quint8(5)})
                s.AllDoors(code);
            QApplication::processEvents();
            linkRates.push_back(records / (double(t.nsecsElapsed()) / 1e9));
            t.start();
            for (const QList<QByteArray>* chunks : {&armed, &disarmed, &armed}) {
                for (const QByteArray& chunk : *chunks) {
                    TBufferProtocol body(chunk);
                    DeliverStatusBatch(s.host->SysObjects(), body);
                }
                s.host->NotifyPlugins(QStringLiteral("EventsDone"));
            }
            QApplication::processEvents();
            localRates.push_back(records / (double(t.nsecsElapsed()) / 1e9));
            if ((last->Flags() & NodeFlags::Armed) == 0) {
                state.SkipWithError("the records in process did not arm the doors");
                break;
            }
        }
        const double link = Median(linkRates), local = Median(localRates);
        state.SetIterationTime(records / link);
        state.counters["records"] = records;
        state.counters["link_records_per_s"] = link;
        state.counters["in_process_records_per_s"] = local;
        state.counters["link_to_in_process"] = link / local;
    }
}
BENCHMARK(BM_StatusStormLinkToInProcess)->Arg(1)->Apply(Repeated);

// Settings uploaded to every channel, then cancelled: two status records per channel, the
// channel rows with their progress, and the service's log event of each. In turns with it in the
// same run, the storm of BM_StatusStormThroughLink, so that the two rates compare free of what
// else the machine did. The median of the repetitions.
void BM_ChannelStormThroughLink(benchmark::State& state) {
    for (auto _ : state) {
        TStormSite s(int(state.range(0)));
        if (!s.Prepare()) {
            state.SkipWithError("the host did not connect");
            break;
        }
        const auto all = [&](TChannelStatus status) {
            return std::all_of(s.channels.begin(), s.channels.end(),
                               [status](TCustomChannel* c) { return c->StatusKind() == status; });
        };
        std::vector<double> rates, nodeRates;
        for (int r = 0; r < StormRepetitions; ++r) {
            {
                TProfiledSection profiled;
                QElapsedTimer t;
                t.start();
                s.Send(WireNames::Command::UploadSettings, [](TBufferProtocol& p) {
                    TUploadSettingsCommand{-1, -1}.Write(p);
                });
                WaitFor([&] { return all(TChannelStatus::Uploading); }, 60000);
                s.Send(WireNames::Command::UploadCancel,
                       [](TBufferProtocol& p) { TChannelCommand{-1}.Write(p); });
                WaitFor([&] { return all(TChannelStatus::Working); }, 60000);
                QApplication::processEvents();
                rates.push_back(2.0 * s.channels.size() / (double(t.nsecsElapsed()) / 1e9));
            }
            QElapsedTimer t;
            t.start();
            for (quint8 code : {quint8(5), quint8(4)})
                s.AllDoors(code);
            QApplication::processEvents();
            nodeRates.push_back(2.0 * s.doorNodes.size() / (double(t.nsecsElapsed()) / 1e9));
        }
        const double rate = Median(rates), nodeRate = Median(nodeRates);
        state.SetIterationTime(2.0 * s.channels.size() / rate);
        state.counters["records"] = 2.0 * s.channels.size();
        state.counters["records_per_s"] = rate;
        state.counters["node_records_per_s"] = nodeRate;
        state.counters["channel_to_node"] = rate / nodeRate;
    }
}
BENCHMARK(BM_ChannelStormThroughLink)->Arg(1)->Apply(Repeated);

// The service started on the scale site (at the second argument's scale) until it serves; with a
// first argument of 1 the site holds a closing period for every node, long over, which every door
// looks through at the start. The median of the repetitions.
void BM_ServiceStartWithAPeriodPerNode(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir folder;
        const QString site = folder.filePath(QStringLiteral("site.db"));
        MakeSite(site, int(state.range(1)));
        int periods = 0;
        if (state.range(0) == 1) {
            const QString name = QStringLiteral("bench-periods");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(site);
                QSqlQuery insert(db);
                if (!db.open() ||
                    !insert.exec(QStringLiteral(
                        "INSERT INTO schedule (user_id, door_id, zone_type, start_time, end_time) "
                        "SELECT 1, id, 4, 1.0, 2.0 FROM sys_objects WHERE object_type = 'Node'"))) {
                    state.SkipWithError("the periods were not written");
                    break;
                }
                periods = insert.numRowsAffected();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        std::vector<double> times;
        for (int r = 0; r < 3; ++r) {
            TEmbeddedService service;
            QElapsedTimer t;
            t.start();
            if (!service.Start(QStringLiteral(ACCESS_SERVICE), site, 0, 60000)) {
                state.SkipWithError("the service did not start");
                break;
            }
            times.push_back(double(t.nsecsElapsed()) / 1e9);
            service.Stop();
        }
        state.SetIterationTime(Median(times));
        state.counters["periods"] = periods;
    }
}
BENCHMARK(BM_ServiceStartWithAPeriodPerNode)
    ->ArgNames({"periods", "scale"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// What one start of veskora-client to its network page measured: the time, and the peak resident
// sizes of the host and of its service.
struct TStartFigures {
    double ShownMs = -1;
    double SavedMs = -1; // to the screenshot's file, as this was measured before the page's paint

    double HostPeakMb = 0;
    double ServicePeakMb = 0;
};

// veskora-client as an operator starts it, with its own service on the site, until the network
// page's first paint has reached the screen, as the client tells on the monotonic clock. The time
// to the screenshot's file (drawn 300 ms after the page was shown; that wait taken off) is kept
// beside it: it also holds a second paint of the window. Empty when it did not draw the page.
std::optional<TStartFigures> StartToNetworkPage(const QTemporaryDir& folder, const QString& site, int run) {
    const QString png = folder.filePath(QStringLiteral("page%1.png").arg(run));
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString said = folder.filePath(QStringLiteral("page%1.out").arg(run));
    client.setStandardOutputFile(said);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VESKORA_REPORT_PAINT"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    client.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    const qint64 startNs = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
    client.start(QStringLiteral(VESKORA_CLIENT),
                 {QStringLiteral("--site"), site, QStringLiteral("--screenshot"), png,
                  QStringLiteral("--page"), QStringLiteral("Soyal/Võrk"), QStringLiteral("--lang"),
                  QStringLiteral("et")});
    if (!client.waitForStarted(10000)) return std::nullopt;
    const qint64 pid = client.processId();
    TStartFigures figures;
    while (!client.waitForFinished(5)) {
        figures.HostPeakMb = std::max(figures.HostPeakMb, PeakMb(pid));
        for (qint64 child : ChildrenOf(pid))
            figures.ServicePeakMb = std::max(figures.ServicePeakMb, PeakMb(child));
        if (figures.SavedMs < 0 && QFileInfo::exists(png))
            figures.SavedMs = double(t.nsecsElapsed()) / 1e6 - 300;
        if (t.elapsed() > 120000) client.kill();
    }
    QFile out(said);
    if (out.open(QIODevice::ReadOnly)) {
        static const QRegularExpression painted(QStringLiteral("^page painted at (\\d+) ns$"),
                                                QRegularExpression::MultilineOption);
        if (const QRegularExpressionMatch m = painted.match(QString::fromLatin1(out.readAll())); m.hasMatch())
            figures.ShownMs = double(m.captured(1).toLongLong() - startNs) / 1e6;
    }
    if (figures.ShownMs < 0 || figures.SavedMs < 0 || client.exitCode() != 0) return std::nullopt;
    return figures;
}

// The start to the network page, with the peak memory of the host and of its service. Arg 0 is
// the demo site, 1 and 2 the scale site at that scale; the median of the repetitions. Beside a
// scale site, the demo site is started as often, in turn with it, so that the memory each object
// of the scale site adds is the difference of the medians over the objects added (in KB).
void BM_StartToNetworkPage(benchmark::State& state) {
    for (auto _ : state) {
        const int scale = int(state.range(0));
        QTemporaryDir folder;
        const QString site = folder.filePath(QStringLiteral("site.db"));
        const QString demo = folder.filePath(QStringLiteral("demo.db"));
        MakeSite(site, scale);
        if (scale > 0) MakeSite(demo, 0);
        std::vector<double> times, saved, hostPeaks, servicePeaks, demoHostPeaks, demoServicePeaks;
        for (int r = 0; r < (scale == 0 ? 5 : 3); ++r) {
            const std::optional<TStartFigures> figures = StartToNetworkPage(folder, site, 2 * r);
            const std::optional<TStartFigures> empty =
                scale > 0 ? StartToNetworkPage(folder, demo, 2 * r + 1) : TStartFigures{};
            if (!figures || !empty) {
                state.SkipWithError("veskora-client did not draw the network page");
                return;
            }
            times.push_back(figures->ShownMs);
            saved.push_back(figures->SavedMs);
            hostPeaks.push_back(figures->HostPeakMb);
            servicePeaks.push_back(figures->ServicePeakMb);
            demoHostPeaks.push_back(empty->HostPeakMb);
            demoServicePeaks.push_back(empty->ServicePeakMb);
        }
        state.SetIterationTime(Median(times) / 1000);
        state.counters["to_file_ms"] = Median(saved);
        state.counters["host_peak_MB"] = Median(hostPeaks);
        state.counters["service_peak_MB"] = Median(servicePeaks);
        if (scale > 0) {
            // Every channel of the scale site brings 25 nodes and 10 groups.
            const double objects = 2000.0 * scale * 36;
            state.counters["objects"] = objects;
            state.counters["host_KB_per_object"] =
                (Median(hostPeaks) - Median(demoHostPeaks)) * 1024 / objects;
            state.counters["service_KB_per_object"] =
                (Median(servicePeaks) - Median(demoServicePeaks)) * 1024 / objects;
        }
    }
}
BENCHMARK(BM_StartToNetworkPage)->Arg(0)->Arg(1)->Arg(2)->Apply(Repeated);

} // namespace

int main(int argc, char** argv) {
    TBenchApplication app(argc, argv);
    return app.Run();
}
