#include "FuzzSupport.h"
#include "model/AccessCommands.h"

// "ImportCards" as the service reads it and its reply as the plug-in reads it. The first byte picks
// which: even the request, odd the reply.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray payload = Bytes(data + 1, size - 1);
    if (data[0] % 2 == 0)
        FuzzPayload<TImportCardsCommand>(payload);
    else
        FuzzPayload<TImportCardsReply>(payload);
    return 0;
}
