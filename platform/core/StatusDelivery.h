#pragma once

#include "CoreExport.h"

class TBufferProtocol;
class TCustomSysObject;
class TSysObjectList;

// Fetches towards the cache the bytes of an object that reading or writing its status touches:
// they lie within its first few hundred bytes (the base's bracket and listeners, a node's status
// fields and row link; a node is 544 bytes). For loops over many objects, a few objects ahead.
inline void PrefetchStatusBytes(const TCustomSysObject* object) {
    if (!object) return;
    const char* bytes = reinterpret_cast<const char*>(object);
    for (int at = 0; at < 640; at += 64)
        __builtin_prefetch(bytes + at);
}

// Reads the records of a status batch body (Link::TStatusBatch) into the list's objects, in place
// and in the order they came; records of objects the list does not hold are passed over. A storm
// reaches tens of thousands of objects strewn over the heap, each touched once: the wait for their
// memory, not the reading, is what it costs, so the objects of the records ahead are fetched
// towards the cache while the current one is read. EReadError for a malformed batch, after the
// records before the fault.
VESKORA_CORE_EXPORT void DeliverStatusBatch(TSysObjectList& objects, TBufferProtocol& body);
