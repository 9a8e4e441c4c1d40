// The large site the benchmarks measure against, as records the host would hand the plug-in, and
// the params and status blobs the benchmarks build their objects and storms from.
#pragma once

#include "core/LinkProtocol.h"

#include <QByteArray>
#include <QList>

class TCustomGroup;
class TCustomSysObject;
class TTypedNode;

QByteArray Params(const TCustomSysObject& object);
QByteArray NodeStatus(quint16 flags);
QByteArray ChannelStatus(quint8 status);

// Node n (0 to 24) of a channel of the site: every third from the third on an AR721H sub-node of
// the master before it, the others AR716E masters and AR725E door controllers in turn.
void ShapeScaleNode(TTypedNode& node, int channelId, int n, int masterId);
// Group g (0 to 9) of a channel: 5 of the channel's doors from the g-th on.
void ShapeScaleGroup(TCustomGroup& group, int channelId, int g, const QList<int>& channelDoors);

struct TScaleOptions {
    int scale = 1;
    // Without groups the site holds only its channels and their nodes.
    bool groups = true;
    // The first group of every hundredth channel is its channel's default group.
    bool defaultGroups = false;
};

// Per channel (2,000 at scale 1): 25 nodes, a third of them sub-nodes of the master before them,
// and 10 groups of 5 of its doors; records in that order, ids from 1 up.
struct TScaleSite {
    QList<Link::TObjectRecord> records;
    QList<int> channelIds;
    QList<int> nodeIds;
    QList<int> doorIds;
    // The first door node of each channel, in channel order.
    QList<int> firstDoorIds;
    QList<int> groupIds;
};

TScaleSite MakeScaleSite(const TScaleOptions& options = {});
