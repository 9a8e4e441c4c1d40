#pragma once

#include "UiExport.h"
#include "core/LinkProtocol.h"

#include <functional>
#include <memory>

class TCustomSysObject;

// What a host keeps for an object the service sent: the class the plug-ins' creation hook makes
// for it, else a generic one, with its base fields set and its params read while it is marked
// load-pending. A params blob that does not read raises, and nothing is kept. The host calls the
// hook (create), so that a failing plug-in does not stop the others; it gives the plug-in's object
// for the generic one, or none.
using THostObjectCreator = std::function<std::unique_ptr<TCustomSysObject>(TCustomSysObject* generic)>;
VESKORA_UI_EXPORT std::unique_ptr<TCustomSysObject> ReadHostObject(const THostObjectCreator& create,
                                                                   const Link::TObjectRecord& record);
// The record a host sends to store an object: its kind (the class's when it names none), its base
// fields and its params.
VESKORA_UI_EXPORT Link::TObjectRecord HostObjectRecord(const TCustomSysObject& object);
