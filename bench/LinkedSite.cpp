/*
 * Makes a site file, fills it with channels, nodes and groups, and serves it to a client host in
 * the same process. The TLinkedSite constructor finishes the file through MakeSite, and copies it
 * if asked, before its own service opens it; host, window and plug-in follow. Connect then points
 * the host at that service and waits through WaitFor, whose event loop also delivers the signal
 * that raises eventsDone.
 */
#include "LinkedSite.h"

#include "ScaleSite.h"
#include "client/PluginLoader.h"
#include "model/AccessCommon.h"
#include "service/SiteStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <cstdio>

namespace {

// The object must be fully set up before the call, since its Params are taken here. No id is
// filled in; InsertObject returns it.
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

} // namespace

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // Checked after the condition, so a zero timeout still tests it once.
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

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
            ShapeScaleNode(node, channelId, n, masterId);
            const qint32 id =
                store.InsertObject(Record("Node", "Sõlm", QStringLiteral("Sõlm %1.%2").arg(c).arg(n), node));
            // Set after the insert, so nodes 1 and 2 are shaped with the id of node 0, and node 4
            // with that of node 3.
            if (n % 3 == 0) masterId = id;
            if (node.IsDoorNode()) doors << id;
        }
        doorsInSite += int(doors.size());
        for (int g = 0; g < 10; ++g) {
            TCustomGroup group;
            ShapeScaleGroup(group, channelId, g, doors);
            store.InsertObject(Record("Group", "Grupp", QStringLiteral("Grupp %1.%2").arg(c).arg(g), group));
        }
    }
    transaction.Commit();
    return doorsInSite;
}

int MakeSite(const QString& site, int scale) {
    TEmbeddedService service;
    service.Start(QStringLiteral(ACCESS_SERVICE), site, 0);
    // Stopped before TSiteStore opens the same file.
    service.Stop();
    if (scale == 0) return 0;
    TSiteStore store(site);
    return FillSite(store, scale);
}

bool CopySite(const QString& from, const QString& to) {
    // QFile::copy does not overwrite, so an existing target gives false; the tokens are not tried
    // if the site itself fails.
    return QFile::copy(from, to) &&
           QFile::copy(from + QStringLiteral(".tokens"), to + QStringLiteral(".tokens"));
}

TLinkedSite::TLinkedSite(int scale, bool encrypted, const QString& copyName) : tls(encrypted) {
    doors = MakeSite(site, scale);
    if (!copyName.isEmpty()) CopySite(site, folder.filePath(copyName));
    service.Start(tls ? QStringLiteral(ACCESS_SERVICE) : QStringLiteral(ACCESS_SERVICE_PLAIN), site, 0,
                  60000);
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

TLinkedSite::~TLinkedSite() {
    // The window was built on the host, so it goes first. The folder is a member and is removed
    // after this body, when the service has stopped.
    host->Stop();
    window.reset();
    host.reset();
    service.Stop();
}

bool TLinkedSite::Connect(const QString& account) {
    host->SetServer(QStringLiteral("127.0.0.1"), service.Port(), account,
                    TEmbeddedService::ReadToken(site, account));
    host->Link().SetPeerCheck(TEmbeddedService::ServedBy(site));
    // Must match the service variant the constructor chose from the same flag.
    host->Link().SetPlainForMeasurement(!tls);
    host->Start();
    return WaitFor([&] { return host->State() == TClientHost::TState::Connected && eventsDone > 0; }, 120000);
}
