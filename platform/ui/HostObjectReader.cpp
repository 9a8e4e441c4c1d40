#include "HostObjectReader.h"

#include "ServicePlugin.h"
#include "core/SysObject.h"

std::unique_ptr<TCustomSysObject> ReadHostObject(const THostObjectCreator& create,
                                                 const Link::TObjectRecord& r) {
    auto generic = std::make_unique<TGenericSysObject>(r.ObjectType, r.TypeName, r.ComponentId);
    std::unique_ptr<TCustomSysObject> object = create(generic.get());
    // The creator only borrows generic: when it returned an object of its own, generic is
    // destroyed at the end of this function, so that object must not keep the pointer.
    if (!object) object = std::move(generic);
    object->SetComponentId(r.ComponentId);
    object->SetId(r.Id);
    object->SetName(r.Name);
    object->SetEnabled(r.Enabled);
    object->SetDescription(r.Description);
    TBufferProtocol params(r.Params);
    object->SetLoadPending(true);
    // The mark is cleared on both ways out, so whoever handles the exception never meets an object
    // still marked as loading.
    try {
        object->ReadParams(params);
    } catch (...) {
        object->SetLoadPending(false);
        throw;
    }
    object->SetLoadPending(false);
    return object;
}

Link::TObjectRecord HostObjectRecord(const TCustomSysObject& object) {
    Link::TObjectRecord r;
    r.ObjectType = object.ObjectType().isEmpty() ? object.ClassObjectType() : object.ObjectType();
    r.TypeName = object.ObjectTypeName();
    r.ComponentId = object.ComponentId();
    r.Id = object.Id();
    r.Name = object.Name();
    r.Enabled = object.Enabled();
    r.Description = object.Description();
    TBufferProtocol params;
    object.WriteParams(params);
    r.Params = params.Data();
    return r;
}
