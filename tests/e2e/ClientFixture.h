#pragma once

#include "client/ClientHost.h"
#include "client/EmbeddedService.h"
#include "client/MainWindow.h"
#include "ui/Bars.h"
#include "ui/TreeList.h"

#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Runs the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

// A service of its own on a demo site in a temporary folder, and the reference host in-process
// with the plug-in library loaded from where the build put it; errors the host would show are
// collected instead.
class TClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the service on the site (again, after StopService, on the same port).
    void StartService(quint16 port = 0);
    void StopService();
    // A host of its own on the service, with its settings in the test's folder and the plug-in
    // loaded; StopHost ends it (saving its settings unless told not to) and its window.
    void StartHost();
    void StopHost(bool saveSettings = true);
    // The host ends and a new one starts on the same service and settings, as after a restart.
    void RestartHost(bool saveSettings = true);
    // Logs in as the user and waits until the objects are loaded and the first batch of events
    // has ended.
    void ConnectAs(const QString& user);
    // Shows the settings window on the network page; the tree builds itself.
    void ShowNetworkPage();

    TVeskoraTreeList* Tree() const;
    int StatusColumn() const;
    // The row of that name; none when the tree has none.
    TLinkedTreeNode* Row(const QString& name) const;
    QString StatusText(const QString& name) const;
    int RowCount() const;
    // The plug-in's item of the network tree's context menu, with the context of that row set as
    // a right-click there would.
    TBarItem* MenuItemOn(const QString& row, const QString& item);
    TVeskoraClientServicePlugin* Plugin() const;
    // Runs trigger, which opens a modal dialog, and script on that dialog while it runs. A
    // dialog still open after the time is rejected, so a test cannot hang on it.
    void WithModal(const std::function<void()>& trigger, const std::function<void(QDialog*)>& script);
    // Opens the node editor of the row as a double-click does.
    void EditRow(const QString& name, const std::function<void(QDialog*)>& script);

    QTemporaryDir folder;
    QString site;
    TEmbeddedService service;
    std::unique_ptr<TClientHost> host;
    std::unique_ptr<TMainWindow> window;
    QStringList errors;
    int eventsDone = 0;
};
