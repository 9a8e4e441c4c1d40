#include "network/NetworkTree.h"

#include "SysObjectList.h"
#include "plugin/ClientObjects.h"

#include <array>

TNetworkIndex TNetworkIndex::Build(const TSysObjectList& list) {
    TNetworkIndex index;
    // The objects lie all over the heap and are met cold. Each is asked for well ahead; a few
    // objects ahead, when its first line has come, its class is asked and the fields the index
    // reads of a node are asked for in turn.
    struct TKind {
        TClientNode* Node = nullptr;
        TClientGroup* Group = nullptr;
        TClientChannel* Channel = nullptr;
    };
    constexpr int Ahead = 16;
    constexpr int Classified = 8;
    std::array<TKind, Classified> ring;
    const int count = list.Count();
    auto classify = [&](int i) {
        TCustomSysObject* object = list.Item(i);
        TKind k;
        if ((k.Node = dynamic_cast<TClientNode*>(object)))
            __builtin_prefetch(&k.Node->MasterId());
        else if (!(k.Group = dynamic_cast<TClientGroup*>(object)))
            k.Channel = dynamic_cast<TClientChannel*>(object);
        ring[std::size_t(i % Classified)] = k;
    };
    for (int i = 0; i < std::min(count, Ahead); ++i)
        __builtin_prefetch(list.Item(i));
    for (int i = 0; i < std::min(count, Classified); ++i)
        classify(i);
    for (int i = 0; i < count; ++i) {
        if (i + Ahead < count) __builtin_prefetch(list.Item(i + Ahead));
        const TKind k = ring[std::size_t(i % Classified)];
        if (i + Classified < count) classify(i + Classified);
        if (TClientNode* n = k.Node) {
            if (n->HasMasterId())
                index.NodesByMaster[MasterIdOf(*n)].append(n);
            else
                index.NodesByChannel[n->ChannelId()].append(n);
        } else if (k.Group) {
            index.GroupsByChannel[k.Group->ChannelId()].append(k.Group);
        } else if (k.Channel) {
            index.Channels.append(k.Channel);
        }
    }
    return index;
}
