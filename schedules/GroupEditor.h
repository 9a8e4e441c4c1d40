#pragma once

#include "model/AccessCommon.h"
#include "ui/Forms.h"

#include <QIcon>
#include <QListWidget>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TClientChannel;
class TClientGroup;

// One door of the group editor's channel: the group's record of it as loaded and as edited, and
// whether it is in the group, as loaded and as edited.
struct TGroupDoorRow {
    TGroupDoor Loaded;
    TGroupDoor Edited;
    bool LoadedInGroup = false;
    bool InGroup = false;
    QString Name;

    // A door not yet in the group: valid all day on every weekday and on holidays, no floors.
    static TGroupDoor NewRecord(qint32 doorId);
    // Moved into or out of the group, or in it with another record.
    bool Changed() const;
};

// The same door record apart from the entry id.
bool SameDoorRecord(const TGroupDoor& a, const TGroupDoor& b);

// A list of the group editor's doors. It takes drops from its partner list only: a drop moves
// the partner's selected doors into it. Ctrl and the arrow towards the partner (its move key)
// sends the list's selected doors there, for an operator without a mouse.
class TGroupDoorList : public QListWidget {
    Q_OBJECT
public:
    explicit TGroupDoorList(QWidget* parent = nullptr);
    void SetPartner(TGroupDoorList* partner, Qt::Key moveKey) {
        m_partner = partner;
        m_moveKey = moveKey;
    }
    // What the drop handling runs: whether a drag from source is taken, and the move.
    bool Accepts(const QObject* source) const { return source && source == m_partner; }
    std::function<void(TGroupDoorList* source)> OnDropFrom;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TGroupDoorList* m_partner = nullptr;
    Qt::Key m_moveKey = Qt::Key_unknown;
};

// "Grupi moodustamine": a group's name, flags and doors, the doors moved between the group's and
// the channel's list. Saving stores a working copy of the group (a new group is added); a refusal
// keeps the dialog open with what the operator entered.
class TDLGGroupEditor : public TDialogBase {
    Q_OBJECT
public:
    explicit TDLGGroupEditor(QWidget* parent = nullptr);
    ~TDLGGroupEditor() override;

    void LoadGroup(TClientGroup* group);
    void LoadNew(TClientChannel* channel);

    TClientGroup* Group() const { return m_group; }
    const std::vector<TGroupDoorRow>& Rows() const { return m_rows; }
    TGroupDoorList* GroupItems() const { return lstGroupItems; }
    TGroupDoorList* SystemItems() const { return lstSystemItems; }

    // Moves the selected doors of source into the other list (what a drop does).
    void DropFrom(TGroupDoorList* source);
    // The same by the list's object, for scripts and tests that cannot drag.
    Q_INVOKABLE void DropFromList(QObject* source) { DropFrom(qobject_cast<TGroupDoorList*>(source)); }
    // Opens the group door editor on the door of the item; OK keeps its record for the save.
    void EditDoor(QListWidgetItem* item);
    // Saves, then shows the neighbouring group of the tree; nothing without one.
    void PreviousGroup();
    void NextGroup();
    // Stores the dialog's group (added when new).
    void Save();

protected:
    void CloseQuery() override;

private:
    void BuildRows(const TCustomGroup* group);
    void AddItem(TGroupDoorList* list, int row);
    void MoveTo(TClientGroup* neighbour);
    // The sign-only buttons say which group they go to.
    void NameNeighbours();
    void ApplyTo(TClientGroup& group) const;
    bool DoorsChanged() const;

    TClientGroup* m_group = nullptr;
    qint32 m_channelId = 0;
    std::vector<TGroupDoorRow> m_rows;
    QIcon m_doorIcon;

    QLineEdit* edtName;
    QLineEdit* edtDescription;
    QCheckBox* cbxEnabled;
    QCheckBox* cbxDefault;
    TGroupDoorList* lstGroupItems;
    TGroupDoorList* lstSystemItems;
    QPushButton* btPrevious;
    QPushButton* btNext;
    QPushButton* btAddDoors;
    QPushButton* btRemoveDoors;
    QLabel* lblHint;
};

// Opens the group editor on the group, or on a new group of the channel; true when it was stored.
bool EditGroupDialog(TClientGroup* group);
bool NewGroupDialog(TClientChannel* channel);
