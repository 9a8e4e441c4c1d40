#pragma once

#include "core/Variant.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

class QCheckBox;
class QFormLayout;
class QListWidget;
class QTabWidget;
class QWidget;
class TClientHost;
class TMemTable;

// The editor of one user or user group. Its page control "User.Pages" takes the plug-ins' pages;
// the plug-ins hear of the record through "EditUserRecord", "PostUserRecord" and
// "CancelUserRecord", with the host's dataset positioned on it.
//
// OK stores the record's own fields in the service's table first (a new record gets its id
// there), then tells the plug-ins, which store what their pages hold for that id. A refusal at
// either step keeps the editor open with the input; the record stored by then is remembered, so
// the next OK changes it instead of adding it again.
class TUserEditor : public QDialog {
    Q_OBJECT
public:
    explicit TUserEditor(TClientHost& host, QWidget* parent = nullptr);
    ~TUserEditor() override;

    QTabWidget* Pages() const { return m_pages; }
    QListWidget* UserGroupsList() const { return m_groups; }
    // Opens the record at that row of the users (or user groups) dataset, or a new one at -1.
    // True when it was saved.
    bool Edit(bool userGroup, int recNo);
    // Fills the dialog for the record without running it; Edit does this first. False when a
    // plug-in failed to take the record (shown to the operator).
    bool Load(bool userGroup, int recNo);
    // The id the record is stored under; 0 while a new one is not stored yet.
    qint64 StoredId() const { return m_storedId; }
    // Something entered differs from what is stored.
    bool Modified() const;
    // The field editor of a column of the record ("NAME", "DEPARTMENT", ...); none for the id.
    QWidget* FieldEditor(const QString& column) const;

    void done(int result) override;

    // The user groups of every user as the service keeps them, by user id, each in the order of
    // the user groups' ids; none when the account may not read them (or there is no service).
    static std::optional<QHash<qint64, QList<qint32>>> StoredMemberships(TClientHost& host);

private:
    struct TField {
        QString Column;
        QWidget* Editor = nullptr;
    };
    QList<Variant> EnteredValues() const;
    QList<qint32> ChosenGroups() const;
    void GroupsChosen();
    // Stores the record in the service's table and positions the host's dataset on it; raises
    // on a refusal.
    void StoreRecord();
    // Adds and removes the user's memberships so that they are the user groups chosen.
    void StoreMemberships();
    bool Save();
    // Asks before unsaved input is dropped: true when the editor may close.
    bool MayClose();

    TClientHost& m_host;
    QTabWidget* m_pages;
    QWidget* m_general;
    QFormLayout* m_fields;
    QListWidget* m_groups;
    bool m_userGroup = false;
    QStringList m_columns;
    QList<Variant> m_stored;
    QList<TField> m_editors;
    QList<qint32> m_storedGroups;
    qint64 m_storedId = 0;
};
