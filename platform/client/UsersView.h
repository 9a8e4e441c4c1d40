#pragma once

#include <QWidget>

class QTableWidget;
class QToolBar;
class QTabWidget;
class TClientHost;
class TMemTable;
class TUserEditor;

// The users and user groups of the host's datasets, each opened in the user editor.
class TUsersView : public QWidget {
    Q_OBJECT
public:
    TUsersView(TClientHost& host, TUserEditor& editor, QWidget* parent = nullptr);
    ~TUsersView() override;

    // Shows the datasets as they are now.
    void Refresh();
    // Opens the user of that id (0 with newRecord: a new user); false when there is none.
    bool OpenUser(qint64 userId, bool newRecord);
    // The row of the user of that id in the users dataset (from 1); 0 when there is none.
    int RecNoOf(qint64 userId) const;
    // "Toolbars.UsersPluginItems": the bar above the lists that the plug-ins merge into.
    QToolBar* Toolbar() const { return m_toolbar; }
    QTableWidget* UsersTable() const { return m_users; }
    QTableWidget* GroupsTable() const { return m_groups; }
    QTableWidget* DepartmentsTable() const { return m_departments; }
    // Adds a department, or renames the one of that id, through its dialog; the lists are read
    // again when it was stored. True when it was.
    bool EditDepartment(qint32 id);

private:
    static void Fill(QTableWidget* view, const TMemTable& table);
    void ShowUserGroupNames();
    void ShowDepartmentNames();
    void OpenRow(bool userGroup, int row);

    TClientHost& m_host;
    TUserEditor& m_editor;
    QTabWidget* m_tabs;
    QTableWidget* m_users;
    QTableWidget* m_groups;
    QWidget* m_departmentsPage;
    QTableWidget* m_departments;
    QToolBar* m_toolbar;
};
