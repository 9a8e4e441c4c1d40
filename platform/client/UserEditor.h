#pragma once

#include <QDialog>

class QFormLayout;
class QTabWidget;
class TClientHost;
class TMemTable;

// The editor of one user or user group. Its page control "User.Pages" takes the plug-ins' pages;
// the plug-ins hear of the record through "EditUserRecord", "PostUserRecord" and
// "CancelUserRecord", with the host's dataset positioned on it.
class TUserEditor : public QDialog {
    Q_OBJECT
public:
    explicit TUserEditor(TClientHost& host, QWidget* parent = nullptr);
    ~TUserEditor() override;

    QTabWidget* Pages() const { return m_pages; }
    // Opens the record at that row of the users (or user groups) dataset, or a new one at -1.
    // True when it was saved.
    bool Edit(bool userGroup, int recNo);
    // Fills the dialog for the record without running it; Edit does this first. False when a
    // plug-in failed to take the record (shown to the operator).
    bool Load(bool userGroup, int recNo);

    void done(int result) override;

private:
    TClientHost& m_host;
    QTabWidget* m_pages;
    QWidget* m_general;
    QFormLayout* m_fields;
};
