/*
 * Keeps channels, groups and nodes in step with their rows in the network tree and with one
 * another. An id set on a group or node is resolved through the plug-in's object list to a
 * pointer; a node then joins its channel's own node list, through which channel status changes
 * reach it. Building starts at a channel, which creates its folders and has its groups and nodes
 * add rows beneath, sub-nodes recursively. Objects and rows point at each other, so whichever goes
 * first must cut the link. Change notifications run the inherited handling first and then refresh
 * the row.
 */
#include "plugin/ClientObjects.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/DoorTimezone.h"
#include "plugin/Editors.h"
#include "plugin/NetworkStatus.h"
#include "plugin/SoyalAccess.h"
#include "resources/SoyalStrings.h"
#include "ui/TreeList.h"
#include "ui/map/FlexControl.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <span>
#include <vector>

namespace {

// Null while there is no plug-in object. The lookups and row builders here test for that and then
// behave as if the list held nothing.
TSysObjectList* Objects() {
    return SoyalAccess() ? &SoyalAccess()->SysObjects() : nullptr;
}

// The sender is tested for null before the comparison: with no plug-in, SoyalAccess() is null too,
// and a null sender would otherwise count as the plug-in.
bool FromPlugin(QObject* sender, int code) {
    return code == TSoyalAccess::ResetStatusCode && sender && sender == SoyalAccess();
}

// The rows of one kind of an object's rows share one link: a row names its object, so it needs
// no closure of its own. Without a refresh the rows are left as they are (folders).
template <typename Obj, TLinkedTreeNode* Obj::*Member, void (Obj::*Refresh)(TLinkedTreeNode*) = nullptr>
class TObjectRowLink final : public TRowLink {
public:
    // One static link per combination of template arguments, so the link holds no data of a
    // particular row. Rows point at it but must not delete it.
    static TObjectRowLink* Instance() {
        static TObjectRowLink link;
        return &link;
    }
    void RefreshRow(TLinkedTreeNode* row) override {
        if constexpr (Refresh != nullptr) (static_cast<Obj*>(row->Object())->*Refresh)(row);
    }
    void UnlinkRow(TLinkedTreeNode* row) override {
        auto* object = static_cast<Obj*>(row->Object());
        // Clears the pointer only if it still names this row. If the object has meanwhile been
        // given another row, the end of the old one must not make it forget the new one.
        if (object->*Member == row) object->*Member = nullptr;
    }
    bool RefreshesRow(const TLinkedTreeNode*) const override { return Refresh != nullptr; }
};

// A row linked to an object; when the row goes, the object forgets it through the unlink.
template <typename Obj, TLinkedTreeNode* Obj::*Member, void (Obj::*Refresh)(TLinkedTreeNode*) = nullptr>
TLinkedTreeNode* NewRow(Obj* object) {
    auto* row = new TLinkedTreeNode(object);
    row->SetLink(TObjectRowLink<Obj, Member, Refresh>::Instance());
    // Set before the caller fills the row. The row builders return early when this pointer is set,
    // so an object already being built is not given a second row.
    object->*Member = row;
    return row;
}

// Builds the rows of objects that lie all over the heap and are met cold: each is asked for a few
// objects ahead of its row, and what its name reaches a little later, when the object has come.
template <typename Obj, typename Create> void CreateRowsOf(std::span<Obj* const> objects, Create create) {
    constexpr std::size_t FieldsAhead = 8;
    constexpr std::size_t TextsAhead = 4;
    // Asks for the first eight objects up front, since the main loop only reaches from index 8
    // onwards. With 20 objects, this covers 0 to 7; the step at i = 0 then asks for the fields of
    // object 8 and the texts of object 4, and from i = 12 on no fields are left to ask for.
    for (std::size_t i = 0; i < std::min(objects.size(), FieldsAhead); ++i)
        objects[i]->PrefetchRowFields();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (i + FieldsAhead < objects.size()) objects[i + FieldsAhead]->PrefetchRowFields();
        if (i + TextsAhead < objects.size()) objects[i + TextsAhead]->PrefetchRowTexts();
        create(objects[i]);
    }
}

void SetCell(TLinkedTreeNode* row, int column, const Variant& value) {
    QVariant v;
    switch (value.VarType()) {
    // Leaves the QVariant invalid, so a cell that held a value earlier is emptied instead of
    // keeping stale text.
    case Variant::Type::Unassigned:
    case Variant::Type::Null:
        break;
    case Variant::Type::Int:
    case Variant::Type::Int64:
        // Integers stay numbers in the cell, both widths as 64-bit; other types are stored as
        // text.
        v = value.ToInt64();
        break;
    default:
        v = value.ToString();
        break;
    }
    row->setData(column, Qt::DisplayRole, v);
}

} // namespace

// ---------------------------------------------------------------------------------------------

int MasterIdOf(const TCustomNode& node) {
    // A master id is a Variant and may not convert to a number. The lowest int then stands in for
    // it, so callers can pass the result straight to a lookup without handling an exception.
    try {
        return node.MasterId().ToInt();
    } catch (const EConvertError&) {
        return std::numeric_limits<int>::min();
    }
}

// --- channel ---------------------------------------------------------------------------------

TClientChannel::TClientChannel() {
    SetStatus(1);
    SetStatusText(QString());
}

TClientChannel::~TClientChannel() {
    // The rows outlive nothing of ours: they are told to forget the channel.
    for (TLinkedTreeNode* row : {m_groupsFolder, m_nodesFolder, m_row})
        if (row) row->SetLink(nullptr);
    delete m_row;
    // The nodes hear of the channel's end as its listeners, when it is no longer one of ours.
    m_nodes.clear();
}

void TClientChannel::AddNode(TClientNode* node) {
    // Adding a node twice has no effect; a duplicate entry would be told of each change twice and
    // would survive a single RemoveNode.
    if (node && std::find(m_nodes.begin(), m_nodes.end(), node) == m_nodes.end()) m_nodes.push_back(node);
}

void TClientChannel::RemoveNode(TClientNode* node) {
    const auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    if (it != m_nodes.end()) m_nodes.erase(it);
}

// Packs what the nodes depend on into two bits: 1 for a status kind of Working or above, 2 for an
// active channel. A channel that is both gives 3. It reads m_active, so RecomputeActive must have
// run since the last change.
int TClientChannel::NodesView() const {
    return (StatusKind() >= TChannelStatus::Working ? 1 : 0) | (m_active ? 2 : 0);
}

void TClientChannel::TellNodes(int action) {
    // A node told may take nodes off the channel: those gone since are passed over, as the
    // listeners of an object are.
    const std::vector<TClientNode*> snapshot = m_nodes;
    constexpr std::size_t Ahead = 4;
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        if (i + Ahead < snapshot.size()) snapshot[i + Ahead]->PrefetchStatusTargets();
        TClientNode* node = snapshot[i];
        // As long as no node has left, position i still holds the same node and this cheap test is
        // enough. After a removal the later nodes have moved down, so the whole list is searched
        // to see whether the node is still there.
        const bool inPlace = i < m_nodes.size() && m_nodes[i] == node;
        if (inPlace || std::find(m_nodes.begin(), m_nodes.end(), node) != m_nodes.end())
            node->SysObjectNotify(this, action);
    }
}

void TClientChannel::RecomputeActive() {
    // Depends on both the enabled setting and the status, which change through different
    // notifications; both notification paths therefore recompute it. An enabled channel is
    // inactive at status 2 and active at status 3.
    m_active = Enabled() && Status() > 2;
}

void TClientChannel::NotifyListeners(int action) {
    // Comes before the inherited call so that listeners asking about the channel already get the
    // new value.
    RecomputeActive();
    TCustomChannel::NotifyListeners(action);
    if (m_row) m_row->Refresh();
}

void TClientChannel::PrefetchStatusTargets() const {
    if (m_row) m_row->PrefetchStatus();
}

void TClientChannel::NotifyStatusListeners(int action) {
    RecomputeActive();
    TCustomChannel::NotifyStatusListeners(action);
    // An upload's progress is a record per step and channel; the nodes show none of it.
    const int view = NodesView();
    // Actions other than Changed go through regardless of the view. A Changed is passed on only
    // when the two bits differ from those last told: if the view was 3 and a new status gives 3
    // again, the nodes hear nothing, though the channel's own listeners and row are still updated.
    if (action != SysObjectAction::Changed || view != m_nodesToldView) {
        m_nodesToldView = view;
        TellNodes(action);
    }
    if (m_row) m_row->Refresh();
}

void TClientChannel::Notify(QObject* sender, int code) {
    TCustomChannel::Notify(sender, code);
    if (FromPlugin(sender, code)) {
        // Nothing is altered between the two calls: the channel's status is merely announced again
        // after the plug-in's reset.
        DoBeforeStatusChange();
        DoAfterStatusChange();
    }
}

void TClientChannel::CreateRows(TVeskoraTreeList* tree, const TNetworkIndex* index) {
    // A channel has at most one set of rows, so a repeated call does nothing.
    if (!tree || m_row) return;
    TLinkedTreeNode* row = NewRow<TClientChannel, &TClientChannel::m_row, &TClientChannel::RefreshRow>(this);
    auto folder = [row](TLinkedTreeNode* f, TFolderKind kind, const QString& caption) {
        f->setText(NetworkColumn::Object, caption);
        f->setData(NetworkColumn::GroupNode, Qt::DisplayRole, true);
        f->setData(NetworkColumn::Object, FolderKindRole, int(kind));
        f->SetTag(int(kind));
        row->addChild(f);
    };
    // The folders are created without a refresh function, so their captions stay as set here. Both
    // must exist before the groups and nodes below are built, as those rows are added to them.
    folder(NewRow<TClientChannel, &TClientChannel::m_groupsFolder>(this), TFolderKind::Groups,
           SoyalStrings::DoorGroupsFolder());
    folder(NewRow<TClientChannel, &TClientChannel::m_nodesFolder>(this), TFolderKind::Nodes,
           SoyalStrings::NodesFolder());
    RefreshRow(row);

    // The subtree is built before it joins the tree, so the view hears of it once.
    TNetworkIndex local;
    // Without an index from the caller, one is built for this channel alone. It is declared
    // outside the block because the pointer set here is used until the end of the method. A caller
    // building many channels avoids repeated scans by passing one index to all.
    if (!index) {
        if (TSysObjectList* list = Objects()) local = TNetworkIndex::Build(*list);
        index = &local;
    }
    CreateRowsOf(index->GroupsOf(Id()), [&](TClientGroup* g) { g->CreateRow(m_groupsFolder); });
    CreateRowsOf(index->NodesOn(Id()), [&](TClientNode* n) { n->CreateRow(m_nodesFolder, index); });
    tree->addTopLevelItem(row);
}

void TClientChannel::RefreshRow(TLinkedTreeNode* row) {
    row->setText(NetworkColumn::Object, Name());
    row->setText(NetworkColumn::Address, Address());
    // The status cell itself is computed when painted; its details are text.
    SetCell(row, NetworkColumn::Details, NetworkStatus::ChannelDetails(*this));
}

void TClientChannel::Edit() {
    SoyalEditors().EditChannel(this);
}
void TClientChannel::AddNew() {
    SoyalEditors().EditChannel(nullptr);
}

// --- group -----------------------------------------------------------------------------------

TClientGroup::~TClientGroup() {
    // The link is cut before the delete, as in the channel's destructor, so the row does not call
    // back into the dying group.
    if (m_row) m_row->SetLink(nullptr);
    delete m_row;
}

void TClientGroup::SetChannelId(qint32 value) {
    if (value == ChannelId()) return;
    TCustomGroup::SetChannelId(value);
    // The base class has stored the new id by now, and the pointer follows from it. An id that
    // matches no channel leaves the group with a null channel.
    SetChannel(FindChannel(ChannelId()));
}

void TClientGroup::Edit() {
    SoyalEditors().EditGroup(this);
}

void TClientGroup::AddNew(TClientChannel* channel) {
    SoyalEditors().NewGroup(channel);
}

void TClientGroup::Clear() {
    // Removing the doors is wrapped in one change bracket, so it is announced as a change of the
    // group.
    DoBeforeChange();
    ClearDoors();
    DoAfterChange();
}

void TClientGroup::NotifyListeners(int action) {
    TCustomGroup::NotifyListeners(action);
    if (m_row) m_row->Refresh();
}

void TClientGroup::CreateRow(TLinkedTreeNode* parent) {
    // Without a parent nothing is created, so the group stays rowless and a later call with a
    // parent can still succeed.
    if (!parent || m_row) return;
    TLinkedTreeNode* row = NewRow<TClientGroup, &TClientGroup::m_row, &TClientGroup::RefreshRow>(this);
    RefreshRow(row);
    parent->addChild(row);
}

void TClientGroup::RefreshRow(TLinkedTreeNode* row) {
    row->setText(NetworkColumn::Object, Name());
    SetCell(row, NetworkColumn::Details, Description());
}

// --- node ------------------------------------------------------------------------------------

TClientNode::TClientNode() {
    SetFlags(0);
}

TClientNode::~TClientNode() {
    // Leaves the channel first, so that it keeps no pointer to a destroyed node in its node list
    // or among its listeners.
    LinkChannel(nullptr);
    if (m_row) m_row->SetLink(nullptr);
    delete m_row;
}

void TClientNode::LinkChannel(TCustomChannel* channel) {
    TCustomChannel* old = Channel();
    // Returning early on the same channel prevents a second registration as listener.
    if (old == channel) return;
    if (old) {
        old->RemoveListener(this);
        // A TClientChannel tells its nodes through its own list, where it can filter out changes
        // they don't show; other channels use ordinary status listeners. A channel whose
        // TClientChannel destructor has finished fails this cast, so its node list, gone by then,
        // is not touched.
        if (auto* own = dynamic_cast<TClientChannel*>(old))
            own->RemoveNode(this);
        else
            old->RemoveStatusListener(this);
    }
    AssignChannel(channel);
    if (channel) {
        // Registered with both kinds of channel, since this is how the node learns that the
        // channel is being deleted.
        channel->AddListener(this);
        if (auto* own = dynamic_cast<TClientChannel*>(channel))
            own->AddNode(this);
        else
            channel->AddStatusListener(this);
    }
}

void TClientNode::SysObjectNotify(TCustomSysObject*, int action) {
    // The link is dropped before the node's own listeners are told, so they no longer find the
    // dying channel. They get Changed whatever the action was: for them the node's status may
    // differ, but the node itself is not going away.
    if (action == SysObjectAction::Deleting) LinkChannel(nullptr);
    NotifyStatusListeners(SysObjectAction::Changed);
}

void TClientNode::SetChannelId(qint32 value) {
    if (value == ChannelId()) return;
    TTypedNode::SetChannelId(value);
    LinkChannel(FindChannel(ChannelId()));
}

void TClientNode::SetMasterId(const Variant& value) {
    if (value == MasterId()) return;
    TTypedNode::SetMasterId(value);
    // An empty master id clears the master without a lookup. A filled one that matches no node
    // gives null as well.
    SetMaster(HasMasterId() ? FindNode(MasterIdOf(*this)) : nullptr);
}

void TClientNode::Notify(QObject* sender, int code) {
    TTypedNode::Notify(sender, code);
    if (FromPlugin(sender, code)) {
        DoBeforeStatusChange();
        // The flags are cleared between the two calls, so listeners told of the status change see
        // a node without flags, and an alarm that was on counts as ended.
        AssignFlags(0);
        DoAfterStatusChange();
    }
}

void TClientNode::NotifyListeners(int action) {
    TTypedNode::NotifyListeners(action);
    if (m_row) m_row->Refresh();
}

void TClientNode::NotifyStatusListeners(int action) {
    TTypedNode::NotifyStatusListeners(action);
    // Status records, by far the most frequent change, touch no text of the row: its status
    // cell and colour are computed when painted.
    if (m_row) m_row->RefreshStatus();
}

void TClientNode::PrefetchStatusTargets() const {
    if (m_row) m_row->PrefetchStatus();
}

void TClientNode::CallAfterStatusChange() {
    TTypedNode::CallAfterStatusChange();
    const bool alarm = (Flags() & NodeFlags::Alarm) != 0;
    // Acts only when the alarm flag flips, so further status records during one alarm do not bring
    // the map forward again. The new state is stored before the checks below: an alarm that begins
    // while the plug-in is offline counts as seen, and only its end followed by a new alarm gets
    // past this line.
    if (alarm == m_alarm) return;
    m_alarm = alarm;
    TSoyalAccess* plugin = SoyalAccess();
    if (!alarm || !plugin || !plugin->Online()) return;
    IVeskoraClient* host = plugin->Client();
    // The map is prepared before its availability is asked, and the search for a map object makes
    // sense only once both are done.
    host->MapPrepare();
    if (!host->MapAvailable()) return;
    // A map door that shows the node brings itself into view.
    const auto& isMapDoor = SoyalEditors().IsMapDoor;
    for (ISysObjectListener* listener : StatusListeners())
        if (isMapDoor && isMapDoor(listener)) return;
    QObject* mapObject = host->MapObjectOf(Id());
    // Reached only when no listening map door took the job. The object must implement the map
    // object interface, else nothing is shown.
    if (mapObject && qobject_cast<IFlexMapObject*>(mapObject)) host->ShowMapObject(mapObject, true);
}

void TClientNode::CreateRow(TLinkedTreeNode* parent, const TNetworkIndex* index) {
    if (!parent || m_row) return;
    TLinkedTreeNode* row = NewRow<TClientNode, &TClientNode::m_row, &TClientNode::RefreshRow>(this);
    RefreshRow(row);
    std::vector<TClientNode*> found;
    // Without an index this level scans the whole object list for direct sub-nodes, and so does
    // each level below, because the null index is passed on.
    if (!index)
        if (TSysObjectList* list = Objects())
            list->ForEach<TClientNode>([&](TClientNode* n) {
                if (IsSubNodeOf(n, this)) found.push_back(n);
            });
    // The recursion ends even if master ids form a loop: a node reached again already has its row,
    // and CreateRow returns at once.
    CreateRowsOf(index ? index->SubNodesOf(Id()) : std::span<TClientNode* const>(found),
                 [&](TClientNode* sub) { sub->CreateRow(row, index); });
    // Joined last, so the parent receives the finished subtree in one step.
    parent->addChild(row);
}

void TClientNode::PlaceRow() {
    TLinkedTreeNode* parent = nullptr;
    // A master takes precedence over the channel. If the master is unknown or has no row yet, the
    // parent stays null: a node without a row gets none for now, and an existing row stays where
    // it is.
    if (HasMasterId()) {
        if (TClientNode* master = FindNode(MasterIdOf(*this))) parent = master->Row();
    } else if (auto* channel = dynamic_cast<TClientChannel*>(Channel())) {
        parent = channel->NodesFolder();
    }
    if (!m_row) {
        CreateRow(parent);
        return;
    }
    // A node given another master or channel takes its row along, expanded as it was.
    if (parent && m_row->parent() != parent)
        if (TVeskoraTreeList* tree = m_row->Tree()) tree->MoveRow(m_row, parent);
}

void TClientNode::RefreshRow(TLinkedTreeNode* row) {
    // The cells set below, in one allocation: a site builds tens of thousands of such rows.
    const Variant::Type details = Description().VarType();
    row->ReserveCells(details == Variant::Type::Unassigned || details == Variant::Type::Null ? 2 : 3);
    row->setText(NetworkColumn::Object, Name());
    row->setData(NetworkColumn::Idx, Qt::DisplayRole, int(Index()));
    SetCell(row, NetworkColumn::Details, Description());
}

void TClientNode::Edit() {
    SoyalEditors().EditNode(this, dynamic_cast<TClientChannel*>(Channel()), -1);
}

void TClientNode::AddNew(TClientChannel* channel, int masterId) {
    SoyalEditors().EditNode(nullptr, channel, masterId);
}

void TClientNode::SetDoorTimezone(bool autoOpen, bool firstCard, bool upload, const QByteArray& timezone) {
    // The lambda writes the command's data, led by this node's id, into the buffer the plug-in
    // supplies.
    SoyalAccess()->SendCommand(WireNames::Command::SetDoorTimezone, [&](TBufferProtocol& p) {
        TDoorTimezoneCommand{Id(), autoOpen, firstCard, upload, timezone}.Write(p);
    });
}

// --- lookups ---------------------------------------------------------------------------------

TClientChannel* FindChannel(int id) {
    TSysObjectList* list = Objects();
    // An id belonging to another kind of object gives null, just like an unknown id.
    return list ? dynamic_cast<TClientChannel*>(list->FindById(id)) : nullptr;
}

TClientNode* FindNode(int id) {
    TSysObjectList* list = Objects();
    return list ? dynamic_cast<TClientNode*>(list->FindById(id)) : nullptr;
}

int NextFreeNodeIndex(const TClientChannel* channel, int masterId) {
    // A master id of -1 means nodes directly on the channel. These and the sub-nodes of each
    // master are numbered separately, so the same index may occur once in each set.
    const bool subNodes = masterId != -1;
    QSet<int> used;
    if (TSysObjectList* list = Objects())
        list->ForEach<TClientNode>([&](TClientNode* n) {
            // With no channel nothing is collected, and the result is 1.
            if (!channel || n->ChannelId() != channel->Id()) return;
            const bool match =
                subNodes ? (n->HasMasterId() && n->MasterId() == Variant(masterId)) : !n->HasMasterId();
            if (match) used.insert(n->Index());
        });
    // Takes the lowest gap instead of counting on from the highest: with 1, 2 and 4 in use the
    // result is 3.
    int index = 1;
    while (used.contains(index))
        ++index;
    // Checked after the search, so gaps are used up first. With sub-nodes 1 to 16 all present the
    // search stops at 17 and throws; directly on a channel the last usable index is 254.
    if (subNodes && index > 16) throw EDisplayError(SoyalStrings::NoMoreSubNodes());
    if (!subNodes && index > 254) throw EDisplayError(SoyalStrings::NoMoreNodes());
    return index;
}

bool BelongsToChannel(const TCustomSysObject* object, const TClientChannel* channel) {
    if (!channel) return false;
    // Nodes and groups are judged by their stored channel id, not their channel pointer, so this
    // also works before the pointer is resolved. Other kinds of object belong to no channel.
    if (auto* n = dynamic_cast<const TClientNode*>(object)) return n->ChannelId() == channel->Id();
    if (auto* g = dynamic_cast<const TClientGroup*>(object)) return g->ChannelId() == channel->Id();
    return false;
}

bool IsSubNodeOf(const TCustomSysObject* object, const TClientNode* node) {
    auto* n = dynamic_cast<const TClientNode*>(object);
    // True for direct sub-nodes only; a node two levels down names a different master.
    return n && node && n->HasMasterId() && n->MasterId() == Variant(node->Id());
}

namespace {
TClientGroup* SiblingGroup(TClientGroup* group, int step) {
    TLinkedTreeNode* row = group ? group->Row() : nullptr;
    TLinkedTreeNode* parent = row ? row->parent() : nullptr;
    if (!parent) return group;
    // Neighbours follow the order of rows in the tree, not ids or names. For the first row a step
    // of -1 gives -1, which is out of range, so the caller gets the same group back; the last row
    // behaves likewise with +1. A group without a row also returns itself, and null returns null.
    const int at = parent->indexOfChild(row) + step;
    if (at < 0 || at >= parent->childCount()) return group;
    TLinkedTreeNode* sibling = parent->child(at);
    auto* other = sibling ? dynamic_cast<TClientGroup*>(sibling->Object()) : nullptr;
    return other ? other : group;
}
} // namespace

TClientGroup* PreviousGroup(TClientGroup* group) {
    return SiblingGroup(group, -1);
}
TClientGroup* NextGroup(TClientGroup* group) {
    return SiblingGroup(group, +1);
}
