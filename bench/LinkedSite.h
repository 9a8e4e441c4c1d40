// The scale site in a site file, served by a real access-service on loopback, and the reference
// host in process with the plug-in library and its main window: what the benchmarks through the
// link measure against.
#pragma once

#include "client/ClientHost.h"
#include "client/EmbeddedService.h"
#include "client/MainWindow.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class TSiteStore;

// Runs the event loop until the condition holds; false when the time ran out first.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

// The site of bench_plugin (2,000 channels, 50,000 nodes, a third of them sub-nodes, 20,000
// groups of 5 doors, at scale 1) written into the site file in one transaction. Returns the
// number of door nodes.
int FillSite(TSiteStore& store, int scale);

// The demo makes the schema and the accounts; the scale site is added to it (scale 0: the demo
// alone). Returns the doors added.
int MakeSite(const QString& site, int scale);

// A copy of a site made by MakeSite, its accounts' tokens with it, for a second service that
// serves the same records.
bool CopySite(const QString& from, const QString& to);

struct TLinkedSite {
    QTemporaryDir folder;
    QString site = folder.filePath(QStringLiteral("site.db"));
    TEmbeddedService service;
    std::unique_ptr<TClientHost> host;
    std::unique_ptr<TMainWindow> window;
    int doors = 0;
    int eventsDone = 0;

    // encrypted: the link as shipped; else the plain link of the measurements' own service.
    bool tls = true;

    // copyName: the site file is also copied under that name in the folder (with its tokens)
    // before the service opens it.
    explicit TLinkedSite(int scale, bool encrypted = true, const QString& copyName = {});
    ~TLinkedSite();
    // Logs in as the account and waits for the load and its first batch of status records.
    bool Connect(const QString& account = QStringLiteral("admin"));
};
