#pragma once

#include <QHash>
#include <QList>
#include <Qt>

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

// The access objects by their owners, so a whole tree is built in one pass over the list.
struct TNetworkIndex {
    QList<TClientChannel*> Channels; // in list order
    QHash<int, QList<TClientGroup*>> GroupsByChannel;
    QHash<int, QList<TClientNode*>> NodesByChannel; // nodes directly on the channel
    QHash<int, QList<TClientNode*>> NodesByMaster;
    // One pass over the list, asking each object's class once or twice.
    static TNetworkIndex Build(const TSysObjectList& list);
};
