#include "users/CardPrivileges.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "model/SoyalConst.h"
#include "plugin/ClientObjects.h"
#include "plugin/SoyalAccess.h"

#include <algorithm>
#include <typeinfo>

// Meaningful only for a changed state, since an unchanged ticked group also gets a code here;
// Changes filters first. A group ticked now but not before gives Own or ByGroup. One ticked both
// times whose ByGroup went from true to false gives NowOwn.
quint8 TCardGroupState::WrittenState() const {
    if (!Checked) return PrivilegeState::Removed;
    if (Checked != OriginalChecked) return ByGroup ? PrivilegeState::ByGroup : PrivilegeState::Own;
    return ByGroup ? PrivilegeState::NowByGroup : PrivilegeState::NowOwn;
}

// The hooks capture this, so they are tied to this object's address. The filter comes last because
// it looks up the indices of fields that must exist by then.
TCardPrivileges::TCardPrivileges(bool newRecord, bool userGroupMode)
    : m_newRecord(newRecord), m_userGroupMode(userGroupMode) {
    m_overrides.AddField(QString::fromLatin1(DoorId), TFieldType::Integer);
    m_overrides.AddField(QString::fromLatin1(Mode), TFieldType::Integer);
    m_overrides.AddField(QString::fromLatin1(Change), TFieldType::Integer);
    m_overrides.AddField(QString::fromLatin1(OldMode), TFieldType::Integer);
    m_overrides.AddField(QString::fromLatin1(OldDoorId), TFieldType::Integer);
    m_overrides.AddField(QString::fromLatin1(ByGroup), TFieldType::Boolean);
    m_overrides.AddField(QString::fromLatin1(OnUser), TFieldType::Boolean);
    m_overrides.AddField(QString::fromLatin1(InGroup), TFieldType::Boolean);
    m_overrides.Open();
    m_overrides.AfterInsert = [this](TMemTable& t) { AfterInsert(t); };
    m_overrides.BeforePost = [this](TMemTable& t) { BeforePost(t); };
    SetRecordFilter(true);
}

// --- objects ---------------------------------------------------------------------------------

TClientGroup* TCardPrivileges::AsGroup(TCustomSysObject* object) {
    // The typeid test demands the exact class: an object of a derived class gives nullptr, where a
    // dynamic_cast would accept it.
    return object && typeid(*object) == typeid(TClientGroup) ? static_cast<TClientGroup*>(object) : nullptr;
}

TClientChannel* TCardPrivileges::AsChannel(TCustomSysObject* object) {
    return object && typeid(*object) == typeid(TClientChannel) ? static_cast<TClientChannel*>(object)
                                                               : nullptr;
}

std::vector<TClientChannel*> TCardPrivileges::Channels() {
    std::vector<TClientChannel*> channels;
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return channels;
    TSysObjectList& list = plugin->SysObjects();
    TSysObjectListLock lock(list);
    for (int i = 0; i < list.Count(); ++i)
        if (TClientChannel* channel = AsChannel(list.Item(i))) channels.push_back(channel);
    return channels;
}

// --- groups ----------------------------------------------------------------------------------

TClientGroup* TCardPrivileges::TreeGroup(qint32 groupId) {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return nullptr;
    TClientGroup* group = AsGroup(plugin->SysObjects().FindById(groupId));
    return group && group->Channel() ? group : nullptr;
}

TCardGroupState TCardPrivileges::DefaultState(qint32 groupId) const {
    TCardGroupState s;
    if (m_newRecord) {
        const TClientGroup* group = TreeGroup(groupId);
        // Current and original are set together, so a preselected default group starts with no
        // difference between them.
        s.Checked = s.OriginalChecked = group && group->IsDefault();
    }
    return s;
}

// Returns a copy and adds nothing to the map; an edit takes effect only through SetGroup.
TCardGroupState TCardPrivileges::Group(qint32 groupId) const {
    const auto it = m_groups.constFind(groupId);
    return it != m_groups.cend() ? *it : DefaultState(groupId);
}

void TCardPrivileges::SetGroup(qint32 groupId, const TCardGroupState& state) {
    m_groups.insert(groupId, state);
}

// A ticked own grant wins in either order: if it comes first, the later user group entry is
// skipped; if it comes second, it overwrites the user group's. Entries for groups the tree cannot
// show are passed over.
void TCardPrivileges::LoadGroupEntries(const QList<TPrivilegeGroup>& entries, TLoad load) {
    for (const TPrivilegeGroup& entry : entries) {
        if (load == TLoad::UserGroupsOnly && !entry.ByGroup) continue;
        if (!TreeGroup(entry.GroupId)) continue;
        TCardGroupState s = Group(entry.GroupId);
        // The card's own grant stays when the user groups give the group too.
        if (entry.ByGroup && s.Checked && !s.ByGroup) continue;
        s.Checked = s.OriginalChecked = entry.Checked;
        s.ByGroup = s.OriginalByGroup = entry.ByGroup;
        s.InGroup = entry.InGroup;
        SetGroup(entry.GroupId, s);
    }
}

// A group the user groups also give steps through three states. Starting ticked by group, the
// first untick makes it the card's own and keeps the tick, the second clears it, and the next tick
// returns it to by group. Shift skips the middle state. The result can differ from nowChecked, so
// the caller has to show the returned value.
bool TCardPrivileges::CheckChanged(qint32 groupId, bool nowChecked, bool shift) {
    TCardGroupState s = Group(groupId);
    if (!s.InGroup) {
        s.Checked = nowChecked;
    } else if (nowChecked) {
        s.Checked = true;
        s.ByGroup = true;
    } else if (!shift && s.ByGroup) {
        s.ByGroup = false;
        s.Checked = true;
    } else {
        s.ByGroup = false;
        s.Checked = false;
    }
    SetGroup(groupId, s);
    return s.Checked;
}

void TCardPrivileges::DropUserGroupGrants() {
    for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
        // The original flag decides, so a grant the operator has since made the card's own or
        // unticked is dropped too. The entry is reset and not erased, which keeps Group from
        // falling back to the default of a new record.
        if (!it->OriginalByGroup) continue;
        *it = TCardGroupState{};
    }
}

const std::vector<qint32>& TCardPrivileges::TreeOrder() const {
    if (m_orderKnown) return m_order;
    // The tree as it is first built: the groups in object-list order, then grouped by channel.
    m_order.clear();
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return m_order;
    TSysObjectList& list = plugin->SysObjects();
    TSysObjectListLock lock(list);
    for (int i = 0; i < list.Count(); ++i)
        if (const TClientGroup* g = AsGroup(list.Item(i)); g && g->Channel()) m_order.push_back(g->Id());
    m_orderKnown = true;
    if (m_groupedByChannel) GroupOrderByChannel();
    return m_order;
}

void TCardPrivileges::SetGroupByChannel(bool on) {
    if (!m_orderKnown) {
        // Nothing is ordered yet: the order comes from the object list when first asked for.
        m_groupedByChannel = on;
        return;
    }
    // Grouping an already grouped order would reverse the groups within each channel once more, so
    // a repeated call must do nothing.
    if (on == m_groupedByChannel) return;
    m_groupedByChannel = on;
    // Turning it off leaves the groups where they stand, only without their channel rows.
    if (on) GroupOrderByChannel();
}

void TCardPrivileges::GroupOrderByChannel() const {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    TSysObjectList& list = plugin->SysObjects();
    TSysObjectListLock lock(list);
    QHash<const TCustomChannel*, int> channelIndex;
    int channels = 0;
    for (TClientChannel* c : Channels())
        channelIndex.insert(c, channels++);
    // Groups of no listed channel stay at the top, in front of the channel rows.
    std::vector<std::vector<qint32>> buckets(size_t(channels) + 1);
    for (qint32 id : m_order) {
        const TClientGroup* group = AsGroup(list.FindById(id));
        const int at = group ? channelIndex.value(group->Channel(), -1) : -1;
        buckets[size_t(at + 1)].push_back(id);
    }
    m_order.clear();
    m_order.insert(m_order.end(), buckets[0].begin(), buckets[0].end());
    for (size_t b = 1; b < buckets.size(); ++b)
        m_order.insert(m_order.end(), buckets[b].rbegin(), buckets[b].rend());
}

// --- door overrides --------------------------------------------------------------------------

void TCardPrivileges::SetRecordFilter(bool on) {
    if (!on) {
        // Without a filter each stored row has a record number, which LoadOverrideEntries relies
        // on to find removed records.
        m_overrides.SetFilter({});
        return;
    }
    const int change = m_overrides.FieldIndex(QString::fromLatin1(Change));
    const int inGroup = m_overrides.FieldIndex(QString::fromLatin1(InGroup));
    // Removed own overrides disappear; removed overrides of the user groups stay, struck out.
    m_overrides.SetFilter([change, inGroup](const TMemTable& t, int row) {
        return !(t.RowValue(row, change).ToInt() == RowChange::Removed && !t.RowValue(row, inGroup).ToBool());
    });
}

// Storage rows count from 0 and include hidden records; record numbers count from 1 over the
// visible ones only. A hidden row gives 0, which is no record.
int TCardPrivileges::RecNoOf(int storageRow) const {
    for (int recNo = 1; recNo <= m_overrides.RecordCount(); ++recNo)
        if (m_overrides.StorageRow(recNo) == storageRow) return recNo;
    return 0;
}

// Both door fields stay empty until the operator picks a door. The Added code is one that
// BeforePost leaves alone.
void TCardPrivileges::AfterInsert(TMemTable& t) {
    t.SetValue(QString::fromLatin1(Change), RowChange::Added);
    t.SetValue(QString::fromLatin1(OldMode), TPrivilegeOverride::Allow);
    t.SetValue(QString::fromLatin1(Mode), TPrivilegeOverride::Allow);
    t.SetValue(QString::fromLatin1(ByGroup), false);
    t.SetValue(QString::fromLatin1(OnUser), false);
    t.SetValue(QString::fromLatin1(InGroup), false);
}

// Refuses first, then adjusts the mode, then works out the change code, so the code reflects what
// is really stored. A refusal is an EAbort, which EditOverride turns into false.
void TCardPrivileges::BeforePost(TMemTable& t) {
    const Variant door = t.Value(QString::fromLatin1(DoorId));
    const Variant mode = t.Value(QString::fromLatin1(Mode));
    // A record just appended is stored before its door is chosen; it counts once it has one.
    if (door.IsEmpty() && t.State() == TMemTable::TState::Insert) return;
    if (door.IsEmpty() || mode.IsEmpty()) throw EAbort(QStringLiteral("Override without a door or mode"));
    const int doorField = t.FieldIndex(QString::fromLatin1(DoorId));
    // An insert uses -1, which matches no row, so it is compared with each stored record. The rows
    // include hidden ones, so a removed record still occupies its door.
    const int self = t.State() == TMemTable::TState::Edit ? t.StorageRow(t.RecNo()) : -1;
    // One record per door: the other record of the door takes the focus.
    for (int row = 0; row < t.StoredCount(); ++row) {
        const Variant other = t.RowValue(row, doorField);
        if (row != self && !other.IsEmpty() && other.ToInt() == door.ToInt()) {
            m_refusalFocus = row;
            throw EAbort(QStringLiteral("Door %1 has a record already").arg(door.ToInt()));
        }
    }
    // User groups cannot hold a denial: it is stored as Allow without a message.
    if (m_userGroupMode && mode.ToInt() == TPrivilegeOverride::Deny)
        t.SetValue(QString::fromLatin1(Mode), TPrivilegeOverride::Allow);
    const int change = t.Value(QString::fromLatin1(Change)).ToInt();
    // These two codes survive later edits. Any other is worked out afresh: a loaded Allow set to
    // Deny becomes Changed, and set back to Allow becomes Unchanged. A Removed code would be
    // overwritten here as well.
    if (change == RowChange::Added || change == RowChange::Restored) return;
    const bool same = t.Value(QString::fromLatin1(OldMode)) == t.Value(QString::fromLatin1(Mode)) &&
                      t.Value(QString::fromLatin1(OldDoorId)) == t.Value(QString::fromLatin1(DoorId));
    t.SetValue(QString::fromLatin1(Change), same ? RowChange::Unchanged : RowChange::Changed);
}

// Reading clears the stored row, so one refusal moves the focus once. The row is returned even if
// it is hidden and cannot take the focus.
std::optional<int> TCardPrivileges::TakeRefusalFocus() {
    const std::optional<int> row = std::exchange(m_refusalFocus, std::nullopt);
    if (row) {
        if (const int recNo = RecNoOf(*row)) m_overrides.SetRecNo(recNo);
    }
    return row;
}

bool TCardPrivileges::EditOverride(int recNo, const char* field, const Variant& value) {
    // Clears what an earlier refusal may have left, so that a failure here does not move the focus
    // to an unrelated record.
    m_refusalFocus.reset();
    try {
        m_overrides.SetRecNo(recNo);
        m_overrides.Edit();
        m_overrides.SetValue(QString::fromLatin1(field), value);
        m_overrides.Post();
        return true;
    } catch (const EAbort&) {
        // The refused edit is given up before the focus moves to the record that already has the
        // door.
        m_overrides.Cancel();
        TakeRefusalFocus();
        return false;
    }
}

// Sets old and current values alike, so the record counts as unchanged. The table must already be
// in an edit or an append, and the caller posts.
void TCardPrivileges::SetFromEntry(const TPrivilegeOverride& e) {
    TMemTable& t = m_overrides;
    t.SetValue(QString::fromLatin1(Change), RowChange::Unchanged);
    t.SetValue(QString::fromLatin1(DoorId), e.DoorId);
    t.SetValue(QString::fromLatin1(OldDoorId), e.DoorId);
    t.SetValue(QString::fromLatin1(Mode), e.Mode);
    t.SetValue(QString::fromLatin1(OldMode), e.Mode);
    t.SetValue(QString::fromLatin1(ByGroup), e.ByGroup);
    t.SetValue(QString::fromLatin1(InGroup), e.InGroup);
    t.SetValue(QString::fromLatin1(OnUser), e.OnUser);
}

// Merges the entries by door: a known door has its record overwritten, a new one is appended.
// Hooks and filter are restored on both the normal and the failing way out.
void TCardPrivileges::LoadOverrideEntries(const QList<TPrivilegeOverride>& entries, TLoad load) {
    TMemTable& t = m_overrides;
    // Loading sets the records as they come, whatever the rules of an operator's edit say.
    const auto beforePost = std::exchange(t.BeforePost, nullptr);
    const auto afterInsert = std::exchange(t.AfterInsert, nullptr);
    // With the filter on, a removed own record would not be found and its door would get a second
    // record.
    SetRecordFilter(false);
    const int doorField = t.FieldIndex(QString::fromLatin1(DoorId));
    const int byGroupField = t.FieldIndex(QString::fromLatin1(ByGroup));
    try {
        for (const TPrivilegeOverride& e : entries) {
            if (load == TLoad::UserGroupsOnly && !e.ByGroup) continue;
            int found = 0;
            for (int recNo = 1; recNo <= t.RecordCount() && !found; ++recNo) {
                const Variant door = t.RowValue(t.StorageRow(recNo), doorField);
                if (!door.IsEmpty() && door.ToInt() == e.DoorId) found = recNo;
            }
            if (found) {
                // The card's own record stays when the user groups give the door too.
                if (e.ByGroup && !t.RowValue(t.StorageRow(found), byGroupField).ToBool()) continue;
                t.SetRecNo(found);
                t.Edit();
            } else {
                // AfterInsert is off, so the new record has no defaults; SetFromEntry fills all
                // eight fields.
                t.Append();
            }
            SetFromEntry(e);
            t.Post();
        }
    } catch (...) {
        if (t.State() != TMemTable::TState::Browse) t.Cancel();
        t.BeforePost = beforePost;
        t.AfterInsert = afterInsert;
        SetRecordFilter(true);
        throw;
    }
    t.BeforePost = beforePost;
    t.AfterInsert = afterInsert;
    SetRecordFilter(true);
}

void TCardPrivileges::DropUserGroupOverrides() {
    TMemTable& t = m_overrides;
    // Runs backwards because a deletion shifts the numbers after it. The active filter hides
    // nothing relevant, as it only hides records whose InGroup is false.
    for (int recNo = t.RecordCount(); recNo >= 1; --recNo) {
        t.SetRecNo(recNo);
        if (t.Value(QString::fromLatin1(InGroup)).ToBool()) t.Delete();
    }
}

bool TCardPrivileges::DropDoorlessOverrides() {
    TMemTable& t = m_overrides;
    // A pending record without a door is cancelled, not deleted, and does not count in the result.
    if (t.State() != TMemTable::TState::Browse && t.Value(QString::fromLatin1(DoorId)).IsEmpty()) t.Cancel();
    if (t.State() != TMemTable::TState::Browse) return false; // an edit with a door is the user's
    const int focused = t.RecNo();
    int before = 0; // of the dropped records, those ahead of the focused one
    bool dropped = false;
    for (int recNo = t.RecordCount(); recNo >= 1; --recNo) {
        t.SetRecNo(recNo);
        if (!t.Value(QString::fromLatin1(DoorId)).IsEmpty()) continue;
        t.Delete();
        dropped = true;
        if (recNo < focused) ++before;
    }
    // With the focus on 5 and records 2 and 6 dropped, before is 1 and the focus lands on 4, the
    // same record. The clamp covers a dropped last record and a table that had no focus.
    if (t.RecordCount() > 0) t.SetRecNo(std::clamp(focused - before, 1, t.RecordCount()));
    return dropped;
}

void TCardPrivileges::DeleteFocusedOverride() {
    TMemTable& t = m_overrides;
    if (t.RecNo() == 0) return;
    if (t.State() != TMemTable::TState::Browse) t.Cancel();
    // Cancelling an append can leave the table empty, so the focus is tested again.
    if (t.RecNo() == 0) return;
    const int change = t.Value(QString::fromLatin1(Change)).ToInt();
    const bool byGroup = t.Value(QString::fromLatin1(ByGroup)).ToBool();
    // These records are unknown to the service and can vanish. The others stay, marked Removed,
    // because Changes has to report them.
    if (change == RowChange::Added || (m_newRecord && !byGroup)) {
        t.Delete();
        return;
    }
    // BeforePost would replace Removed with Unchanged or Changed.
    const auto beforePost = std::exchange(t.BeforePost, nullptr);
    t.Edit();
    t.SetValue(QString::fromLatin1(Change), RowChange::Removed);
    t.Post();
    t.BeforePost = beforePost;
}

// Only a door the user groups give can be restored, and only if it is not on the user, is denied
// or is removed. A plain Allow on such a door offers nothing to restore.
bool TCardPrivileges::CanRestoreFocusedOverride() const {
    const TMemTable& t = m_overrides;
    if (t.RecNo() == 0) return false;
    if (!t.Value(QString::fromLatin1(InGroup)).ToBool()) return false;
    return !t.Value(QString::fromLatin1(OnUser)).ToBool() ||
           t.Value(QString::fromLatin1(Mode)).ToInt() == TPrivilegeOverride::Deny ||
           t.Value(QString::fromLatin1(Change)).ToInt() == RowChange::Removed;
}

void TCardPrivileges::RestoreFocusedOverride() {
    if (!CanRestoreFocusedOverride()) return;
    TMemTable& t = m_overrides;
    const int change = t.Value(QString::fromLatin1(Change)).ToInt();
    // BeforePost would recompute the code set below: a record loaded as Deny and restored to Allow
    // would come out as Changed.
    const auto beforePost = std::exchange(t.BeforePost, nullptr);
    try {
        t.Edit();
        // Unchanged takes the record out of the change list. A record that was loaded struck out
        // has the code Unchanged and becomes Restored, which is reported.
        t.SetValue(QString::fromLatin1(Change), change == RowChange::Removed || change == RowChange::Changed
                                                    ? RowChange::Unchanged
                                                    : RowChange::Restored);
        t.SetValue(QString::fromLatin1(DoorId), t.Value(QString::fromLatin1(OldDoorId)));
        t.SetValue(QString::fromLatin1(Mode), TPrivilegeOverride::Allow);
        t.SetValue(QString::fromLatin1(ByGroup), true);
        t.Post();
    } catch (...) {
        if (t.State() != TMemTable::TState::Browse) t.Cancel();
        t.BeforePost = beforePost;
        throw;
    }
    t.BeforePost = beforePost;
}

// --- the section -----------------------------------------------------------------------------

void TCardPrivileges::Load(const TPrivilegeSection& section, TLoad load) {
    LoadGroupEntries(section.Groups, load);
    LoadOverrideEntries(section.Overrides, load);
}

// The drops come first, so grants the user groups no longer give do not linger. A null section
// leaves just the card's own entries.
void TCardPrivileges::ReapplyUserGroupPrivileges(const TPrivilegeSection* section) {
    DropUserGroupGrants();
    DropUserGroupOverrides();
    if (section) Load(*section, TLoad::UserGroupsOnly);
}

// Uses neither the tree order nor the plugin, so it also works for a card whose tree was never
// built. Records without a door are ignored, as in Changes.
bool TCardPrivileges::HasChanges() const {
    for (const TCardGroupState& s : m_groups)
        if (s.Changed()) return true;
    const int door = m_overrides.FieldIndex(QString::fromLatin1(DoorId));
    const int change = m_overrides.FieldIndex(QString::fromLatin1(Change));
    // Removed own overrides are filtered out of the grid, yet they are changes.
    for (int row = 0; row < m_overrides.StoredCount(); ++row)
        if (!m_overrides.RowValue(row, door).IsEmpty() && m_overrides.RowValue(row, change).ToInt() != 0)
            return true;
    return false;
}

// Groups come out in tree order, overrides in storage order with the hidden removed ones included.
TPrivilegeChanges TCardPrivileges::Changes() const {
    TPrivilegeChanges c;
    bool anyGroup = false;
    for (const TCardGroupState& s : m_groups)
        anyGroup = anyGroup || s.Changed();
    // Only a changed group needs the tree's order, which a card never shown has not yet made.
    if (anyGroup)
        for (qint32 id : TreeOrder()) {
            const auto it = m_groups.constFind(id);
            if (it != m_groups.cend() && it->Changed()) c.Groups.append({id, it->WrittenState()});
        }
    const TMemTable& t = m_overrides;
    const int door = t.FieldIndex(QString::fromLatin1(DoorId));
    const int change = t.FieldIndex(QString::fromLatin1(Change));
    const int mode = t.FieldIndex(QString::fromLatin1(Mode));
    for (int row = 0; row < t.StoredCount(); ++row) {
        const Variant doorId = t.RowValue(row, door);
        const int code = t.RowValue(row, change).ToInt();
        // An appended record still waiting for its door has the code Added but is not written.
        if (doorId.IsEmpty() || code == RowChange::Unchanged) continue;
        TPrivilegeOverrideChange o;
        o.DoorId = doorId.ToInt();
        o.Change = quint8(code);
        o.Mode = quint8(t.RowValue(row, mode).ToInt());
        c.Overrides.append(o);
    }
    return c;
}

// --- styles ----------------------------------------------------------------------------------

TPrivilegeStyle TCardPrivileges::GroupStyle(bool groupEnabled, const TCardGroupState& s) {
    // Two cases depart from the user groups: a tick that is the card's own, and a missing tick on
    // a group they give.
    const bool ownChoice = (s.Checked && !s.ByGroup) || (!s.Checked && s.InGroup);
    if (groupEnabled) return ownChoice ? TPrivilegeStyle::NotByGroup : TPrivilegeStyle::Default;
    return ownChoice ? TPrivilegeStyle::DisabledBold : TPrivilegeStyle::Disabled;
}

TPrivilegeStyle TCardPrivileges::OverrideStyle(int storageRow) const {
    const TMemTable& t = m_overrides;
    const auto value = [&](const char* field) {
        return t.RowValue(storageRow, t.FieldIndex(QString::fromLatin1(field)));
    };
    bool disabled = false;
    if (const Variant door = value(DoorId); !door.IsEmpty() && SoyalAccess()) {
        const auto* node =
            dynamic_cast<const TCustomNode*>(SoyalAccess()->SysObjects().FindById(door.ToInt()));
        disabled = node && !IsNonDoorNodeModel(node->NodeType()) && !node->Enabled();
    }
    if (!value(ByGroup).ToBool())
        return disabled ? TPrivilegeStyle::DisabledBold : TPrivilegeStyle::NotByGroup;
    const int change = value(Change).ToInt();
    if ((!value(OnUser).ToBool() && value(InGroup).ToBool() && change == RowChange::Unchanged) ||
        change == RowChange::Removed)
        return TPrivilegeStyle::Removed;
    return disabled ? TPrivilegeStyle::Disabled : TPrivilegeStyle::Default;
}
