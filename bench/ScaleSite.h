// The large site the benchmarks measure against, as records the host would hand the plug-in, and
// the params and status blobs the benchmarks build their objects and storms from.
#pragma once

#include "TestHost.h"

#include <QByteArray>
#include <QList>

class TCustomSysObject;

QByteArray Params(const TCustomSysObject& object);
QByteArray NodeStatus(quint16 flags);
QByteArray ChannelStatus(quint8 status);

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
    QList<TObjectRecord> records;
    QList<int> channelIds;
    QList<int> nodeIds;
    QList<int> doorIds;
    // The first door node of each channel, in channel order.
    QList<int> firstDoorIds;
    QList<int> groupIds;
};

TScaleSite MakeScaleSite(const TScaleOptions& options = {});
