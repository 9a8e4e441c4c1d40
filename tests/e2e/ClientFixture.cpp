/*
 * Runs the workstation's host and main window inside the test process against a started service,
 * and gives tests the steps to drive them. SetUp starts the service on a site file in the test's
 * folder, then the host with its plug-in; a test then logs in through ConnectAs, and the tree
 * helpers work on what ShowNetworkPage has opened. Host, window and test share one event loop, so
 * waiting means processing events, and a modal dialog has to be driven from timers. The error list
 * and the event counter carry on across a restart of the host.
 */
#include "ClientFixture.h"

#include "client/PluginLoader.h"
#include "client/SettingsWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QTimer>

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of 0, and the last batch of events still gets its check.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void TClientTest::SetUp() {
    ASSERT_TRUE(folder.isValid());
    // No door of the demo site is forced open at random under a test, also not in the services
    // that a host of the test starts itself.
    qputenv("ACCESS_SERVICE_QUIET", "1");
    // The services know the map control classes of the tests beside the plug-in's: one the
    // workstation registers, and one of another host's that it does not.
    qputenv("ACCESS_SERVICE_MAP_CLASSES", "TE2EMarker:Label=text;TNoSuchThing:");
    site = folder.filePath(QStringLiteral("site.db"));
    StartService();
    // A failed ASSERT in StartService leaves only that function, so the failure has to be asked
    // for here before a host is started.
    if (HasFatalFailure()) return;
    StartHost();
}

// GoogleTest calls this even after a fatal failure in SetUp, which is why StopHost accepts a host
// that was never made.
void TClientTest::TearDown() {
    StopHost();
    service.Stop();
}

void TClientTest::StartHost() {
    host = std::make_unique<TClientHost>();
    host->SetSettingsFile(folder.filePath(QStringLiteral("settings.ini")));
    host->SetErrorSink([this](const QString& message) { errors << message; });
    host->SetRetryInterval(200);
    // The count lets ConnectAs tell a new login's events from those of an earlier one.
    QObject::connect(host.get(), &TClientHost::EventsDone, host.get(), [this] { ++eventsDone; });
    window = std::make_unique<TMainWindow>(*host);
    TPluginLoader loader;
    TPluginLibrary library;
    ASSERT_TRUE(loader.LoadFile(QStringLiteral(SOYAL_PLUGIN), library));
    ASSERT_TRUE(host->AddPlugin(library));
    host->LoadSettings();
}

void TClientTest::StopHost(bool saveSettings) {
    if (host) {
        if (saveSettings) host->SaveSettings();
        host->Stop();
    }
    // The window was built on a reference to the host, so it goes first.
    window.reset();
    host.reset();
}

// The settings file stays in the test's folder, so with saveSettings the new host loads what the
// old one had.
void TClientTest::RestartHost(bool saveSettings) {
    StopHost(saveSettings);
    StartHost();
}

void TClientTest::StartService(quint16 port) {
    ASSERT_TRUE(service.Start(QStringLiteral(ACCESS_SERVICE), site, port))
        << service.LastError().toStdString();
}

void TClientTest::StopService() {
    service.Stop();
}

void TClientTest::ConnectAs(const QString& user) {
    const QString password = TEmbeddedService::ReadToken(site, user);
    ASSERT_FALSE(password.isEmpty()) << "no token of " << user.toStdString();
    host->SetServer(QStringLiteral("127.0.0.1"), service.Port(), user, password);
    host->Link().SetPeerCheck(TEmbeddedService::ServedBy(site));
    // Taken before Start: with a count of 1 from an earlier login, the wait ends only at 2 or
    // more, not on the old events.
    const int before = eventsDone;
    host->Start();
    ASSERT_TRUE(WaitFor([&] {
        return host->State() == TClientHost::TState::Connected && eventsDone > before;
    })) << host->StateText().toStdString();
}

void TClientTest::ShowNetworkPage() {
    ASSERT_TRUE(window->SettingsWindow()->ShowPage(QStringLiteral("Soyal/Võrk")))
        << window->SettingsWindow()->PagePaths().join(QLatin1Char(',')).toStdString();
    ASSERT_NE(Tree(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return RowCount() > 0; })) << "the tree stayed empty";
}

TVeskoraTreeList* TClientTest::Tree() const {
    return window->SettingsWindow()->findChild<TVeskoraTreeList*>(QStringLiteral("trlSoyal"));
}

int TClientTest::StatusColumn() const {
    for (int c = 0; c < Tree()->columnCount(); ++c)
        if (Tree()->HeaderText(c) == QStringLiteral("Olek")) return c;
    return -1;
}

int TClientTest::RowCount() const {
    int n = 0;
    for (TTreeRowIterator it(Tree()); *it; ++it)
        ++n;
    return n;
}

// Compares the text of column 0 and gives the first match, or null.
TLinkedTreeNode* TClientTest::Row(const QString& name) const {
    for (TTreeRowIterator it(Tree()); *it; ++it)
        if ((*it)->text(0) == name) return *it;
    return nullptr;
}

QString TClientTest::StatusText(const QString& name) const {
    TLinkedTreeNode* row = Row(name);
    return row ? Tree()->DisplayText(row, StatusColumn()) : QStringLiteral("<no row %1>").arg(name);
}

TBarItem* TClientTest::MenuItemOn(const QString& rowName, const QString& itemName) {
    TVeskoraTreeList* tree = Tree();
    TLinkedTreeNode* row = Row(rowName);
    if (!row) {
        ADD_FAILURE() << "no row " << rowName.toStdString();
        return nullptr;
    }
    // A row under a collapsed parent has no rectangle on screen, and one scrolled out of view
    // would give a point outside the viewport.
    for (TLinkedTreeNode* p = row->parent(); p; p = p->parent())
        p->setExpanded(true);
    tree->scrollToItem(row);
    const QPoint at = tree->viewport()->mapToGlobal(tree->visualItemRect(row).center());
    TPopupMenu* menu = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* m = qobject_cast<TPopupMenu*>(w); m && m->objectName() == QStringLiteral("dxBarPopupMenu1"))
            menu = m;
    if (!menu || !menu->PopupAt(at, false)) {
        ADD_FAILURE() << "no context menu on " << rowName.toStdString();
        return nullptr;
    }
    for (QAction* action : menu->actions())
        if (action->objectName() == itemName) return qobject_cast<TBarItem*>(action);
    ADD_FAILURE() << "no menu item " << itemName.toStdString();
    return nullptr;
}

TVeskoraClientServicePlugin* TClientTest::Plugin() const {
    return host->Plugins().empty() ? nullptr : host->Plugins().front();
}

// The trigger usually blocks in the dialog's own event loop, so the script runs from a timer
// firing inside that loop. The script should close the dialog; otherwise the trigger returns only
// when the guard rejects it after 20 seconds and fails the test.
void TClientTest::WithModal(const std::function<void()>& trigger,
                            const std::function<void(QDialog*)>& script) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || ran) return;
        ran = true;
        // Stopped before the script, which may process events or call WithModal again for a box on
        // top of this dialog; the inner call polls with its own timer.
        poll.stop();
        script(dialog);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "dialog " << dialog->objectName().toStdString() << " left open";
            dialog->reject();
        }
    });
    poll.start();
    guard.start(20000);
    trigger();
    EXPECT_TRUE(ran) << "no dialog opened";
}

// Emits the tree's double-click signal directly instead of sending mouse events, so the row needs
// no position on screen.
void TClientTest::EditRow(const QString& name, const std::function<void(QDialog*)>& script) {
    TLinkedTreeNode* row = Row(name);
    ASSERT_NE(row, nullptr) << name.toStdString();
    for (TLinkedTreeNode* p = row->parent(); p; p = p->parent())
        p->setExpanded(true);
    Tree()->setCurrentItem(row);
    WithModal([&] { emit Tree()->itemDoubleClicked(row, 0); }, script);
}
