#include "network/NetworkTree.h"

#include "SysObjectList.h"
#include "plugin/ClientObjects.h"

TNetworkIndex TNetworkIndex::Build(const TSysObjectList& list) {
    TNetworkIndex index;
    for (int i = 0; i < list.Count(); ++i) {
        TCustomSysObject* object = list.Item(i);
        if (auto* n = dynamic_cast<TClientNode*>(object)) {
            if (n->HasMasterId())
                index.NodesByMaster[MasterIdOf(*n)].append(n);
            else
                index.NodesByChannel[n->ChannelId()].append(n);
        } else if (auto* g = dynamic_cast<TClientGroup*>(object)) {
            index.GroupsByChannel[g->ChannelId()].append(g);
        } else if (auto* c = dynamic_cast<TClientChannel*>(object)) {
            index.Channels.append(c);
        }
    }
    return index;
}
