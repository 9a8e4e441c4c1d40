#pragma once

#include "UiExport.h"
#include "core/LinkProtocol.h"

#include <functional>
#include <memory>
#include <vector>

class TCustomSysObject;
class TVeskoraClientServicePlugin;

// What a host keeps for an object the service sent: the class the first plug-in's creation hook
// makes for it, else a generic one, with its base fields set and its params read while it is
// marked load-pending. A params blob that does not read raises, and nothing is kept.
VESKORA_UI_EXPORT std::unique_ptr<TCustomSysObject>
ReadHostObject(const std::vector<TVeskoraClientServicePlugin*>& plugins, const Link::TObjectRecord& record);

// The same with the creation hook called by the host, which may keep a failing plug-in from
// stopping the others: create gives the plug-in's object for the generic one, or none.
using THostObjectCreator = std::function<std::unique_ptr<TCustomSysObject>(TCustomSysObject* generic)>;
VESKORA_UI_EXPORT std::unique_ptr<TCustomSysObject> ReadHostObject(const THostObjectCreator& create,
                                                                   const Link::TObjectRecord& record);
// The record a host sends to store an object: its kind (the class's when it names none), its base
// fields and its params.
VESKORA_UI_EXPORT Link::TObjectRecord HostObjectRecord(const TCustomSysObject& object);
