#pragma once

#include "model/AccessCommon.h"
#include "plugin/NetworkTree.h"

#include <QHash>
#include <QList>
#include <vector>

class TLinkedTreeNode;
class TVeskoraTreeList;
class TClientChannel;
class TClientGroup;
class TClientNode;

class TClientChannel : public TCustomChannel {
public:
    TClientChannel();
    ~TClientChannel() override;
    std::unique_ptr<TCustomSysObject> CreateInstance() const override {
        return std::make_unique<TClientChannel>();
    }

    // Enabled and working, with a problem, uploading or searching.
    bool Active() const { return m_active; }
    void NotifyListeners(int action = SysObjectAction::Changed) override;
    void NotifyStatusListeners(int action = SysObjectAction::Changed) override;
    void Notify(QObject* sender, int code) override;
    void PrefetchStatusTargets() const override;

    // The nodes on the channel: they are told of its status only when what they show of it
    // changes, not at each record of its progress.
    void AddNode(TClientNode* node);
    void RemoveNode(TClientNode* node);

    TLinkedTreeNode* Row() const { return m_row; }
    TLinkedTreeNode* GroupsFolder() const { return m_groupsFolder; }
    TLinkedTreeNode* NodesFolder() const { return m_nodesFolder; }
    // The channel's row with its two folders and everything under them, added to the tree.
    void CreateRows(TVeskoraTreeList* tree, const TNetworkIndex* index = nullptr);
    void RefreshRow(TLinkedTreeNode* row);

    void Edit();
    static void AddNew();

private:
    void RecomputeActive();
    // What the nodes show of the channel: whether it works (a node's status) and whether it is
    // active (a door's state).
    int NodesView() const;
    void TellNodes(int action);
    bool m_active = false;
    // The view the nodes were last told; none before the first.
    int m_nodesToldView = -1;
    std::vector<TClientNode*> m_nodes;
    TLinkedTreeNode* m_row = nullptr;
    TLinkedTreeNode* m_groupsFolder = nullptr;
    TLinkedTreeNode* m_nodesFolder = nullptr;
};

class TClientGroup : public TCustomGroup {
public:
    ~TClientGroup() override;
    std::unique_ptr<TCustomSysObject> CreateInstance() const override {
        return std::make_unique<TClientGroup>();
    }
    void SetChannelId(qint32 value) override;
    // Empties the door list inside a change bracket.
    void Clear();
    void NotifyListeners(int action = SysObjectAction::Changed) override;

    TLinkedTreeNode* Row() const { return m_row; }
    void CreateRow(TLinkedTreeNode* parent);
    void RefreshRow(TLinkedTreeNode* row);
    // As a node's (TClientNode::PrefetchRowFields).
    void PrefetchRowFields() const {
        __builtin_prefetch(this);
        __builtin_prefetch(&Description());
        __builtin_prefetch(&m_row);
    }
    void PrefetchRowTexts() const { __builtin_prefetch(Name().constData()); }

    // The group editor on this group, or on a new group of the channel.
    void Edit();
    static void AddNew(TClientChannel* channel);

private:
    TLinkedTreeNode* m_row = nullptr;
};

class TClientNode : public TTypedNode, private ISysObjectListener {
public:
    TClientNode();
    ~TClientNode() override;
    std::unique_ptr<TCustomSysObject> CreateInstance() const override {
        return std::make_unique<TClientNode>();
    }

    void SetChannelId(qint32 value) override;
    void SetMasterId(const Variant& value) override;
    void Notify(QObject* sender, int code) override;
    void NotifyListeners(int action = SysObjectAction::Changed) override;
    void NotifyStatusListeners(int action = SysObjectAction::Changed) override;
    void PrefetchStatusTargets() const override;
    // Registers with the channel as a listener and as one of its nodes; none unlinks.
    void LinkChannel(TCustomChannel* channel);

    TLinkedTreeNode* Row() const { return m_row; }
    // Fetches towards the cache what building the node's row reads of it, for a caller that
    // walks many nodes and knows some ahead; then, a few nodes later, what its name reaches.
    void PrefetchRowFields() const {
        __builtin_prefetch(this);
        __builtin_prefetch(&Description());
        __builtin_prefetch(&MasterId());
        __builtin_prefetch(&m_row);
    }
    void PrefetchRowTexts() const { __builtin_prefetch(Name().constData()); }
    // The node's row with its sub-nodes' rows under the given parent row.
    void CreateRow(TLinkedTreeNode* parent, const TNetworkIndex* index = nullptr);
    // Under the master's row when it has a master, else under the channel's nodes folder; a row
    // that is elsewhere moves there.
    void PlaceRow();
    void RefreshRow(TLinkedTreeNode* row);

    void Edit();
    static void AddNew(TClientChannel* channel, int masterId);
    // Sends the door's timezone: the standard record (112 bytes) or the AR725E table (384 bytes).
    void SetDoorTimezone(bool autoOpen, bool firstCard, bool upload, const QByteArray& timezone);

    static bool RequiresMaster(const Variant& modelName) { return ::RequiresMaster(modelName); }
    static int MaxNodeIndex(const QString& modelName) { return ::MaxNodeIndex(modelName); }

protected:
    void CallAfterStatusChange() override;

private:
    friend class TClientChannel;
    void SysObjectNotify(TCustomSysObject* sender, int action) override;
    TLinkedTreeNode* m_row = nullptr;
    bool m_alarm = false;
};

// Lookups in the host's object list of the plug-in; an id of another class gives none.
TClientChannel* FindChannel(int id);
TClientNode* FindNode(int id);
// The smallest free index from 1 on the channel under the master (-1: directly on the channel).
int NextFreeNodeIndex(const TClientChannel* channel, int masterId);
// A master id that is not a number (a damaged blob) names no node.
int MasterIdOf(const TCustomNode& node);
bool BelongsToChannel(const TCustomSysObject* object, const TClientChannel* channel);
bool IsSubNodeOf(const TCustomSysObject* object, const TClientNode* node);
TClientGroup* PreviousGroup(TClientGroup* group);
TClientGroup* NextGroup(TClientGroup* group);
