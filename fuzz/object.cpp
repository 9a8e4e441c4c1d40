// A whole object as the host carries it: base fields, then the params of its class.
#include "FuzzSupport.h"
#include "model/AccessCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::unique_ptr<TCustomSysObject> o;
    switch (data[0] % 3) {
    case 0:
        o = std::make_unique<TCustomChannel>();
        break;
    case 1:
        o = std::make_unique<TCustomGroup>();
        break;
    default:
        o = std::make_unique<TTypedNode>();
        break;
    }
    TBufferProtocol b(Bytes(data + 1, size - 1));
    Refusable([&] { o->ReadObject(b); });
    return 0;
}
