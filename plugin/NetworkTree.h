#pragma once

#include <QHash>
#include <QList>
#include <Qt>
#include <span>
#include <utility>
#include <vector>

class TClientChannel;
class TClientGroup;
class TClientNode;
class TSysObjectList;

// Columns of the network tree.
namespace NetworkColumn {
constexpr int Object = 0;
constexpr int Address = 1;
constexpr int Idx = 2;
constexpr int Status = 3;
constexpr int Details = 4;
constexpr int GroupNode = 5;
constexpr int Count = 6;
} // namespace NetworkColumn

// What a folder row holds; kept in the folder row's data.
enum class TFolderKind { None = 0, Groups = 1, Nodes = 2 };
constexpr int FolderKindRole = Qt::UserRole + 1;

// The access objects by their owners, so a whole tree is built in one pass over the list. Each
// kind's objects lie in one array, grouped by their owner and in list order within an owner: an
// owner's objects are a range of it (a site has tens of thousands of owners, most with one).
class TNetworkIndex {
public:
    QList<TClientChannel*> Channels; // in list order
    std::span<TClientGroup* const> GroupsOf(int channelId) const { return m_groups.Of(channelId); }
    // The nodes directly on the channel.
    std::span<TClientNode* const> NodesOn(int channelId) const { return m_onChannel.Of(channelId); }
    std::span<TClientNode* const> SubNodesOf(int masterId) const { return m_underMaster.Of(masterId); }
    // One pass over the list, asking each object's class once or twice.
    static TNetworkIndex Build(const TSysObjectList& list);

private:
    template <typename T> struct TGrouped {
        std::vector<T*> Items;
        QHash<int, std::pair<qsizetype, qsizetype>> Ranges; // owner: first item, count
        std::span<T* const> Of(int owner) const {
            const auto it = Ranges.constFind(owner);
            if (it == Ranges.cend()) return {};
            return {Items.data() + it->first, std::size_t(it->second)};
        }
        // Groups the (owner, object) pairs, which come in list order.
        void Fill(const std::vector<std::pair<int, T*>>& owned);
    };
    TGrouped<TClientGroup> m_groups;
    TGrouped<TClientNode> m_onChannel;
    TGrouped<TClientNode> m_underMaster;
};
