// A params blob: refused cleanly, or decoded so that writing it again reads back the same.
#include "AccessCommon.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TCustomGroup object;
    TBufferProtocol blob(Bytes(data, size));
    Refusable([&] {
        object.ReadParams(blob);
        TBufferProtocol first;
        object.WriteParams(first);
        first.Rewind();
        TCustomGroup again;
        again.ReadParams(first);
        TBufferProtocol second;
        again.WriteParams(second);
        RequireSame(first.Data(), second.Data());
    });
    return 0;
}
