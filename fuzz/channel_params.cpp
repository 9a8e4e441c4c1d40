/*
 * Runs a channel's params through the shared write-and-read-back check.
 */
#include "FuzzSupport.h"
#include "model/AccessCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzParams<TCustomChannel>(data, size);
    return 0;
}
