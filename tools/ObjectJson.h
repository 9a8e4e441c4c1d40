#pragma once

#include "model/AccessCommon.h"

#include <QJsonObject>

// The access objects as JSON for people reading what the service stores. Keys are the field
// names; a Null variant is null and an Unassigned one has no key. Numbers come back as Int when
// integral (Int64 beyond 32 bits) and Double otherwise; texts as strings.
namespace ObjectJson {

QJsonObject ChannelParams(const TCustomChannel& channel);
QJsonObject GroupParams(const TCustomGroup& group);
QJsonObject NodeParams(const TCustomNode& node);
QJsonObject ChannelStatus(const TCustomChannel& channel);
QJsonObject NodeStatus(const TCustomNode& node);

// Set the object's fields from JSON; a missing key keeps the field's current value. A key of the
// wrong kind raises EConvertError naming it. The node's "Properties" take effect through
// "Buffer" (the raw settings buffer) and the door fields; the decoded "DeviceBlock" and
// "ParamsRecord" are views of the buffer and are not read back.
void ApplyChannelParams(TCustomChannel& channel, const QJsonObject& json);
void ApplyGroupParams(TCustomGroup& group, const QJsonObject& json);
void ApplyNodeParams(TCustomNode& node, const QJsonObject& json);

} // namespace ObjectJson
