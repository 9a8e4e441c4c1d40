/*
 * Sorts the access objects into channels, groups by channel, nodes directly on a channel and nodes
 * under a master. Build walks the list once, collecting owner and object pairs, and Fill then
 * packs each kind into one array with a range per owner. Both steps keep list order.
 */
#include "plugin/NetworkTree.h"

#include "core/SysObjectList.h"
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
    std::vector<std::pair<int, TClientGroup*>> groups;
    std::vector<std::pair<int, TClientNode*>> onChannel;
    std::vector<std::pair<int, TClientNode*>> underMaster;
    constexpr int Ahead = 16;
    constexpr int Classified = 8;
    std::array<TKind, Classified> ring;
    const int count = list.Count();
    // An object of none of the three classes leaves all pointers null, and the main loop passes
    // over it.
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
        // The entry is copied out first because classify reuses its slot: at i = 3 slot 3 is read,
        // then object 11 is written there.
        const TKind k = ring[std::size_t(i % Classified)];
        if (i + Classified < count) classify(i + Classified);
        if (TClientNode* n = k.Node) {
            if (n->HasMasterId())
                underMaster.emplace_back(MasterIdOf(*n), n);
            else
                onChannel.emplace_back(n->ChannelId(), n);
        } else if (k.Group) {
            groups.emplace_back(k.Group->ChannelId(), k.Group);
        } else if (k.Channel) {
            index.Channels.append(k.Channel);
        }
    }
    index.m_groups.Fill(groups);
    index.m_onChannel.Fill(onChannel);
    index.m_underMaster.Fill(underMaster);
    return index;
}

// A counting sort. For the pairs (7, A), (3, B), (7, C) the counts are two for 7 and one for 3; if
// the hash visits 7 first, its range starts at 0 and that of 3 at 2, giving A, C, B. The counts
// are reset to zero and serve as write positions, ending as counts again.
template <typename T> void TNetworkIndex::TGrouped<T>::Fill(const std::vector<std::pair<int, T*>>& owned) {
    for (const auto& [owner, item] : owned)
        ++Ranges[owner].second;
    qsizetype at = 0;
    for (std::pair<qsizetype, qsizetype>& range : Ranges) {
        range.first = at;
        at += std::exchange(range.second, 0);
    }
    Items.resize(owned.size());
    for (const auto& [owner, item] : owned) {
        std::pair<qsizetype, qsizetype>& range = Ranges[owner];
        Items[std::size_t(range.first + range.second++)] = item;
    }
}
