// Node status records of the sender versions that differ in layout; the first byte picks one.
#include "FuzzSupport.h"
#include "model/AccessCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const int versions[] = {0, 4, 5, 22, 23, 40};
    const int version = versions[data[0] % 6];
    TCustomNode node;
    TBufferProtocol record(Bytes(data + 1, size - 1));
    Refusable([&] {
        node.ReadStatus(record, version);
        TBufferProtocol full;
        node.WriteStatus(full);
        full.Rewind();
        TCustomNode again;
        again.ReadStatus(full, 23);
        TBufferProtocol back;
        again.WriteStatus(back);
        RequireSame(full.Data(), back.Data());
    });
    return 0;
}
