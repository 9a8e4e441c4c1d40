#pragma once

#include "CoreExport.h"

class TBufferProtocol;
class TSysObjectList;

// Reads the records of a status batch body (Link::TStatusBatch) into the list's objects, in place
// and in the order they came; records of objects the list does not hold are passed over. A storm
// reaches tens of thousands of objects strewn over the heap, each touched once: the wait for their
// memory, not the reading, is what it costs, so the objects of the records ahead are fetched
// towards the cache while the current one is read. EReadError for a malformed batch, after the
// records before the fault.
VESKORA_CORE_EXPORT void DeliverStatusBatch(TSysObjectList& objects, TBufferProtocol& body);
