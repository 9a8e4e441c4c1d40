#pragma once

#include "core/Variant.h"
#include "ui/TreeList.h"

class TClientChannel;
class TClientNode;

// What the network tree shows for an object's state.
namespace NetworkStatus {

// Channel status 0..6; while uploading or searching, the progress in per cent.
int ChannelStatusValue(const TClientChannel& channel);
bool ChannelShowsProgress(const TClientChannel& channel);
// The details cell of a channel row; Null when there is nothing to say.
Variant ChannelDetails(const TClientChannel& channel);
// The status code of a node row (2 disabled ... 10 closed); 0 is never produced.
int NodeStatusCode(const TClientNode& node);
// The hint of a node's name cell; empty when none applies.
QString NodeHint(quint16 flags);
// The node reports something an operator must fix: drawn in red.
bool NodeRestricted(quint16 flags);

const TImageComboItems& ChannelStatusItems();
const TImageComboItems& NodeStatusItems();
const TImageComboItems& EnabledStatusItems();

} // namespace NetworkStatus
