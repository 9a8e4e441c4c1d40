#include "network/NetworkTree.h"

#include "SysObjectList.h"
#include "plugin/ClientObjects.h"

TNetworkIndex TNetworkIndex::Build(const TSysObjectList& list) {
    TNetworkIndex index;
    list.ForEach<TClientGroup>([&](TClientGroup* g) { index.GroupsByChannel[g->ChannelId()].append(g); });
    list.ForEach<TClientNode>([&](TClientNode* n) {
        if (n->HasMasterId())
            index.NodesByMaster[MasterIdOf(*n)].append(n);
        else
            index.NodesByChannel[n->ChannelId()].append(n);
    });
    return index;
}
