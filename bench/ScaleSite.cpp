/*
 * Builds the benchmark site as plain records instead of live objects. MakeScaleSite walks the
 * channels and writes for each the channel, then its nodes, then its groups, taking ids from one
 * running counter, so that a record refers only to ids given out before it. The shaping functions
 * set the fields of one node or group, and Params turns the finished object into the blob its
 * record carries.
 */
#include "ScaleSite.h"

#include "model/AccessCommon.h"
#include "resources/SoyalStrings.h"

QByteArray Params(const TCustomSysObject& object) {
    TBufferProtocol b;
    object.WriteParams(b);
    return b.Data();
}

// A throwaway node writes the blob, so the bytes follow whatever status format the model has at
// the moment.
QByteArray NodeStatus(quint16 flags) {
    TCustomNode n;
    n.SetFlags(flags);
    TBufferProtocol b;
    n.WriteStatus(b);
    return b.Data();
}

QByteArray ChannelStatus(quint8 status) {
    TCustomChannel c;
    c.SetStatus(status);
    TBufferProtocol b;
    c.WriteStatus(b);
    return b.Data();
}

void ShapeScaleNode(TTypedNode& node, int channelId, int n, int masterId) {
    node.SetChannelId(channelId);
    // Sub-nodes are numbered on their own: n = 2 gives index 1, n = 5 gives 2 and n = 23 gives 8.
    // The other nodes take n + 1, so n = 24 gets 25.
    if (n % 3 == 2) {
        node.SetNodeType(QStringLiteral("AR721H"));
        node.SetMasterId(masterId);
        node.SetIndex(quint8(n / 3 + 1));
    } else {
        node.SetNodeType(n % 3 == 0 ? QStringLiteral("AR716E") : QStringLiteral("AR725E"));
        node.SetMasterId(Variant::Null());
        node.SetIndex(quint8(n + 1));
    }
}

void ShapeScaleGroup(TCustomGroup& group, int channelId, int g, const QList<int>& channelDoors) {
    group.SetChannelId(channelId);
    group.SetIndex(quint8(g + 1));
    for (int d = 0; d < 5; ++d) {
        TGroupDoor door;
        // Wraps round the list: of 8 doors, group 6 takes those at 6, 7, 0, 1 and 2. The list must
        // not be empty, as its size is the divisor.
        door.DoorId = channelDoors.at((g + d) % channelDoors.size());
        group.UpdateDoor(door);
    }
}

TScaleSite MakeScaleSite(const TScaleOptions& options) {
    TScaleSite site;
    int id = 1;
    const int channels = 2000 * options.scale;
    for (int c = 0; c < channels; ++c) {
        // With groups a channel uses 1 + 25 + 10 = 36 ids, so the second channel is 37; without
        // them it uses 26.
        const int channelId = id++;
        site.channelIds << channelId;
        TCustomChannel channel;
        channel.SetAddress(QStringLiteral("%1").arg(c % 255 + 1));
        site.records << Link::TObjectRecord{QStringLiteral("Channel"),
                                            QStringLiteral("Kanal"),
                                            1,
                                            channelId,
                                            QStringLiteral("Kanal %1").arg(c),
                                            true,
                                            Params(channel)};
        QList<int> doors;
        int masterId = 0;
        for (int n = 0; n < 25; ++n) {
            const int nodeId = id++;
            TTypedNode node;
            ShapeScaleNode(node, channelId, n, masterId);
            // Set after the node is shaped, so n = 5 is given the id of n = 3. A master ignores
            // the value passed to it.
            if (n % 3 == 0) masterId = nodeId;
            if (node.IsDoorNode()) doors << nodeId;
            site.nodeIds << nodeId;
            site.records << Link::TObjectRecord{QStringLiteral("Node"),
                                                SoyalStrings::Node(),
                                                1,
                                                nodeId,
                                                QStringLiteral("Sõlm %1").arg(nodeId),
                                                true,
                                                Params(node)};
        }
        site.doorIds << doors;
        if (!doors.isEmpty()) site.firstDoorIds << doors.first();
        // The door lists are filled by now, so they are complete for a site without groups too.
        if (!options.groups) continue;
        for (int g = 0; g < 10; ++g) {
            TCustomGroup group;
            ShapeScaleGroup(group, channelId, g, doors);
            if (options.defaultGroups) group.SetIsDefault(g == 0 && c % 100 == 0);
            const int groupId = id++;
            site.groupIds << groupId;
            site.records << Link::TObjectRecord{QStringLiteral("Group"),
                                                QStringLiteral("Grupp"),
                                                1,
                                                groupId,
                                                QStringLiteral("Grupp %1").arg(g),
                                                true,
                                                Params(group)};
        }
    }
    return site;
}
