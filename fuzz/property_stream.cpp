// The property stream of each block class; the first byte picks the class.
#include "FuzzSupport.h"
#include "model/NodeProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto kind = TPropertiesKind(data[0] % 3);
    auto block = CreateNodeProperties(kind, nullptr);
    TMemoryStream stream(Bytes(data + 1, size - 1));
    Refusable([&] {
        block->LoadFromStream(stream);
        // The input is not compared with what is saved, only the first save with a second one. A
        // stream may therefore be written in another form than it came in, as long as that form
        // reads back to itself.
        TMemoryStream saved;
        block->SaveToStream(saved);
        saved.Rewind();
        auto again = CreateNodeProperties(kind, nullptr);
        again->LoadFromStream(saved);
        TMemoryStream back;
        again->SaveToStream(back);
        RequireSame(saved.Data(), back.Data());
    });
    return 0;
}
