#pragma once

#include "core/MemTable.h"
#include "model/UserInfo.h"

#include <QHash>
#include <QList>
#include <optional>
#include <vector>

class TClientChannel;
class TClientGroup;
class TCustomSysObject;

// A group's state on one card: what it is now and what it was when loaded.
struct TCardGroupState {
    bool Checked = false;
    bool OriginalChecked = false;
    bool ByGroup = false;
    bool OriginalByGroup = false;
    bool InGroup = false;

    bool Changed() const { return Checked != OriginalChecked || ByGroup != OriginalByGroup; }
    // The state byte a changed group is written with.
    quint8 WrittenState() const;
    friend bool operator==(const TCardGroupState&, const TCardGroupState&) = default;
};

// How a row of the tree or of the grid stands out: the card's own choice where the user groups
// would decide otherwise in bold, what is disabled grey, a removed override of the user groups
// struck out.
enum class TPrivilegeStyle { Default, NotByGroup, Disabled, DisabledBold, Removed };

// What one card may open: its groups and its door overrides, without any widget. A card's frame
// keeps one of these from its creation; the tree, when it is built, only shows it. Groups whose
// state is still what a fresh tree would give them are not stored, so a card of a site with tens
// of thousands of groups holds only the groups its privilege section named.
class TCardPrivileges {
public:
    // Which entries a load takes: all, or only those that follow the user groups.
    enum class TLoad { All, UserGroupsOnly };

    // The override records' fields.
    static constexpr const char* DoorId = "DOORID";
    static constexpr const char* Mode = "OVERRIDE_MODE";
    static constexpr const char* Change = "CHANGE";
    static constexpr const char* OldMode = "OLD_OVERRIDE_MODE";
    static constexpr const char* OldDoorId = "OLD_DOORID";
    static constexpr const char* ByGroup = "BY_GROUP";
    static constexpr const char* OnUser = "ON_USER";
    static constexpr const char* InGroup = "IN_GROUP";

    TCardPrivileges(bool newRecord, bool userGroupMode);
    TCardPrivileges(const TCardPrivileges&) = delete;
    TCardPrivileges& operator=(const TCardPrivileges&) = delete;

    bool NewRecord() const { return m_newRecord; }
    bool UserGroupMode() const { return m_userGroupMode; }

    // The plug-in's channels and groups among the host's objects. The exact class is compared, a
    // cheaper test than a cast on a list of tens of thousands of nodes: the plug-in makes these
    // objects and derives nothing from their classes.
    static TClientGroup* AsGroup(TCustomSysObject* object);
    static TClientChannel* AsChannel(TCustomSysObject* object);
    // In object-list order, the list locked while it is read.
    static std::vector<TClientChannel*> Channels();

    // --- groups ---
    // The group the tree shows for the id: a group of the object list with a channel; none else.
    static TClientGroup* TreeGroup(qint32 groupId);
    TCardGroupState Group(qint32 groupId) const;
    void SetGroup(qint32 groupId, const TCardGroupState& state);
    void LoadGroupEntries(const QList<TPrivilegeGroup>& entries, TLoad load);
    // A click changed the check of a group (Shift held or not); returns whether the group is
    // checked afterwards. A group the user groups give cycles: checked following them, checked
    // as the card's own, unchecked as the card's own.
    bool CheckChanged(qint32 groupId, bool nowChecked, bool shift);
    // Every group that followed the user groups as loaded is dropped, before a new selection of
    // user groups is read.
    void DropUserGroupGrants();

    // The groups in tree order. With grouping by channel the tree holds, for each channel in
    // object-list order, that channel's groups; a group row moves in front of those already
    // under its channel, so turning the grouping on reverses a channel's groups, and turning it
    // off keeps the order the rows have.
    const std::vector<qint32>& TreeOrder() const;
    bool GroupedByChannel() const { return m_groupedByChannel; }
    // The objects changed as a whole: the order is taken from the object list again.
    void ForgetTreeOrder() { m_orderKnown = false; }
    void SetGroupByChannel(bool on);

    // --- door overrides ---
    TMemTable& Overrides() { return m_overrides; }
    const TMemTable& Overrides() const { return m_overrides; }
    void LoadOverrideEntries(const QList<TPrivilegeOverride>& entries, TLoad load);
    // Deletes the overrides the user groups gave (from the last to the first).
    void DropUserGroupOverrides();
    // Cancels the records that never got a door (appended, then left): they are no entry and
    // must not stay as one. True when one went.
    bool DropDoorlessOverrides();
    // The focused record is the table's current one.
    void DeleteFocusedOverride();
    bool CanRestoreFocusedOverride() const;
    void RestoreFocusedOverride();
    // Edits a field of the record recNo and posts it. A refusal cancels the edit and leaves the
    // cursor on the record that refused it (another record of the same door). True when posted.
    bool EditOverride(int recNo, const char* field, const Variant& value);
    // After a refused post: moves the cursor to the record of the same door and tells which one.
    std::optional<int> TakeRefusalFocus();
    // The style of a stored override record; its door is disabled when it is a door of the door
    // list that is not enabled.
    TPrivilegeStyle OverrideStyle(int storageRow) const;
    // The style of a group row: the group's own enabled flag and its state on the card.
    static TPrivilegeStyle GroupStyle(bool groupEnabled, const TCardGroupState& state);

    // --- the section ---
    void Load(const TPrivilegeSection& section, TLoad load);
    // Replaces what came from the user groups with the given section, or with nothing.
    void ReapplyUserGroupPrivileges(const TPrivilegeSection* section);
    bool HasChanges() const;
    TPrivilegeChanges Changes() const;

private:
    TCardGroupState DefaultState(qint32 groupId) const;
    void GroupOrderByChannel() const;
    void BeforePost(TMemTable& table);
    void AfterInsert(TMemTable& table);
    void SetFromEntry(const TPrivilegeOverride& entry);
    void SetRecordFilter(bool on);
    // Visible record number of a stored row, 0 when it is filtered out.
    int RecNoOf(int storageRow) const;

    bool m_newRecord;
    bool m_userGroupMode;
    // Only groups whose state differs from, or once differed from, a fresh tree's.
    QHash<qint32, TCardGroupState> m_groups;
    mutable std::vector<qint32> m_order;
    mutable bool m_orderKnown = false;
    bool m_groupedByChannel = true;
    TMemTable m_overrides;
    std::optional<int> m_refusalFocus; // the stored row of the record of the same door
};
