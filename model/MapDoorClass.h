#pragma once

#include "core/MapSchema.h"

// The door control of the plug-in's maps as the map kit reads it: the kit's properties, then the
// door's picture, its frame, its link to a node and its state. The door control is declared from
// it and a test holds the two together; the service checks the maps it stores against it.
namespace MapDoorClass {

constexpr const char* ClassName = "TAccessDoor";
// The layer a door is on unless the map stores another for it.
constexpr const char* LayerName = "Doors";
// The door states the State property indexes.
constexpr int StateCount = 8;

const MapSchema::TClassSpec& Spec();

// The classes of the plug-in's maps, for the service's check of a map it stores.
const MapSchema::TSchema& SiteSchema();

} // namespace MapDoorClass
