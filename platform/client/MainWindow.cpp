/*
 * Builds the main window and wires the host to it: bars and menus are registered under their
 * object names, the pages become tabs, and the host's callbacks are pointed at the pages that
 * serve them. Signals from the host then keep the status label and the actions menu current. The
 * host is held by reference and is still used while the child widgets are destroyed, so it must
 * outlive the window.
 */
#include "MainWindow.h"

#include "ActivityLogView.h"
#include "ClientHost.h"
#include "MapPanel.h"
#include "MessageBoxes.h"
#include "SettingsWindow.h"
#include "UserEditor.h"
#include "UsersView.h"
#include "core/Exceptions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

// The user editor must exist before the users view, which takes a reference to it. The map panel
// is made later, in the body, because its constructor looks up a menu registered there.
TMainWindow::TMainWindow(TClientHost& host, QWidget* parent)
    : QMainWindow(parent), m_host(host), m_settings(new TSettingsWindow(host, this)),
      m_userEditor(new TUserEditor(host, this)), m_users(new TUsersView(host, *m_userEditor, this)),
      m_log(new TActivityLogView(host, this)), m_tabs(new QTabWidget(this)), m_connection(new QLabel(this)),
      m_actionsMenu(nullptr) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("VeskoraClient"));
    resize(1100, 720);

    QAction* openSettings = new QAction(tr("Seaded..."), this);
    openSettings->setObjectName(QStringLiteral("actSettings"));
    connect(openSettings, &QAction::triggered, this, [this] {
        m_settings->show();
        m_settings->raise();
    });
    QAction* quit = new QAction(tr("Välju"), this);
    quit->setObjectName(QStringLiteral("actQuit"));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* file = menuBar()->addMenu(tr("Fail"));
    file->addAction(openSettings);
    file->addSeparator();
    file->addAction(quit);
    QMenu* objects = menuBar()->addMenu(tr("Objekt"));
    objects->setObjectName(QStringLiteral("Menus.Main.Object"));
    host.RegisterObject(objects->objectName(), objects);
    m_actionsMenu = menuBar()->addMenu(tr("Toimingud"));
    m_actionsMenu->setObjectName(QStringLiteral("Menus.Main.Actions"));
    m_actionsMenu->setEnabled(false);

    // The map panel's popup; the map panel shows it once there is one.
    auto* mapPopup = new QMenu(this);
    // Registered before TMapPanel is constructed: the panel looks this name up once, in its
    // constructor, and would go without the popup if it came later.
    mapPopup->setObjectName(QStringLiteral("Menus.Popup.MapControl"));
    host.RegisterObject(mapPopup->objectName(), mapPopup);

    // The map's bars are the map page's own.
    auto* mainBar = new QToolBar(this);
    mainBar->setObjectName(QStringLiteral("Toolbars.Main"));
    // The caption names the bar in the menu that shows and hides the bars.
    mainBar->setWindowTitle(tr("Põhiriba"));
    addToolBar(mainBar);
    host.RegisterObject(mainBar->objectName(), mainBar);
    mainBar->addAction(openSettings);

    m_tabs->setObjectName(QStringLiteral("pcMain"));
    m_tabs->addTab(m_users, tr("Kasutajad"));
    m_tabs->addTab(m_log, tr("Sündmuste logi"));
    m_maps = new TMapPanel(host, this);
    m_tabs->addTab(m_maps, tr("Kaardid"));
    connect(m_maps, &TMapPanel::ShowRequested, this, [this] { m_tabs->setCurrentWidget(m_maps); });
    setCentralWidget(m_tabs);
    m_connection->setObjectName(QStringLiteral("lblConnection"));
    statusBar()->addPermanentWidget(m_connection);

    host.OnSettingsPage = [this](const QString& group, const QString& caption, QWidget* page,
                                 TClientMemTable* dataset) {
        m_settings->AddPage(group, caption, page, dataset);
    };
    host.OnOpenUser = [this](qint64 userId, bool newRecord) { m_users->OpenUser(userId, newRecord); };
    host.OnShowHistory = [this](int objectId) {
        m_log->FilterObject(objectId);
        m_tabs->setCurrentWidget(m_log);
    };
    // RecordFields gives no value for a record the log does not hold; the box then says so with
    // the record's id instead of staying silent.
    host.OnShowLogRecord = [this](qint64 recordId) {
        const std::optional<QStringList> fields = m_log->RecordFields(recordId);
        TTaskDialogParams params;
        params.Title = TMessageBoxes::Title();
        params.Text = fields ? fields->join(u'\n') : tr("Logi kirjet %1 logis enam ei näidata").arg(recordId);
        TMessageBoxes::Task(params, this);
    };
    connect(&host, &TClientHost::StateChanged, this, &TMainWindow::UpdateConnection);
    connect(&host, &TClientHost::HolidayActionsChanged, this, &TMainWindow::UpdateHolidayActions);
    // The signal reports later changes, so the label gets its first text here.
    UpdateConnection();
}

// The order matters: the map is emptied while the plug-ins that may own its objects are loaded,
// then they are unloaded, and the callbacks go last. Those lambdas capture this window, so none
// may stay in the host after it.
TMainWindow::~TMainWindow() {
    m_maps->ClearForShutdown();
    m_host.UnloadPlugins();
    m_host.OnSettingsPage = nullptr;
    m_host.OnOpenUser = nullptr;
    m_host.OnShowHistory = nullptr;
    m_host.OnShowLogRecord = nullptr;
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    // The settings window is a window of its own; it must not keep the workstation running.
    m_settings->close();
    QMainWindow::closeEvent(event);
}

void TMainWindow::UpdateConnection() {
    m_connection->setText(m_host.StateText());
}

// Rebuilds the whole menu from the host's table, so an entry removed there disappears here too.
void TMainWindow::UpdateHolidayActions() {
    m_actionsMenu->clear();
    for (auto it = m_host.HolidayActions().cbegin(); it != m_host.HolidayActions().cend(); ++it) {
        QAction* action = m_actionsMenu->addAction(it->Caption);
        action->setObjectName(it.key());
        const QString key = it.key();
        // The key is copied and the entry looked up again when the item is chosen: it may have
        // been removed or have lost its handler since the menu was built, and then nothing
        // happens.
        connect(action, &QAction::triggered, this, [this, key] {
            const auto found = m_host.HolidayActions().find(key);
            if (found == m_host.HolidayActions().cend() || !found->Handler) return;
            // An exception must not leave a slot and pass through Qt's event loop, so it ends here
            // and is shown.
            try {
                found->Handler();
            } catch (const Exception& e) {
                m_host.ShowException(e);
            }
        });
    }
    m_actionsMenu->setEnabled(!m_actionsMenu->isEmpty());
}
