/*
 * Feeds raw input to a fresh channel's status reader, which may refuse it.
 */
#include "FuzzSupport.h"
#include "model/AccessCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TCustomChannel channel;
    TBufferProtocol record(Bytes(data, size));
    Refusable([&] { channel.ReadStatus(record, 23); });
    return 0;
}
