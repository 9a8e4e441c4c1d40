#pragma once

#include <QMainWindow>

class QLabel;
class QMenu;
class QTabWidget;
class TActivityLogView;
class TClientHost;
class TMapPanel;
class TSettingsWindow;
class TUserEditor;
class TUsersView;

// The workstation's main window: the host bars and menus plug-ins merge into, the users and the
// activity log, and the connection state. It owns the settings window and the user editor, and
// registers every component plug-ins look up, so it exists before the plug-ins are created.
class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(TClientHost& host, QWidget* parent = nullptr);
    // The plug-ins go first: their pages live in these windows.
    ~TMainWindow() override;

    TSettingsWindow* SettingsWindow() const { return m_settings; }
    TUserEditor* UserEditor() const { return m_userEditor; }
    TUsersView* UsersView() const { return m_users; }
    TActivityLogView* ActivityLog() const { return m_log; }
    TMapPanel* MapPanel() const { return m_maps; }
    QTabWidget* Tabs() const { return m_tabs; }
    QLabel* ConnectionLabel() const { return m_connection; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateConnection();
    void UpdateHolidayActions();

    TClientHost& m_host;
    TSettingsWindow* m_settings;
    TUserEditor* m_userEditor;
    TUsersView* m_users;
    TActivityLogView* m_log;
    QTabWidget* m_tabs;
    TMapPanel* m_maps = nullptr;
    QLabel* m_connection;
    QMenu* m_actionsMenu;
};
