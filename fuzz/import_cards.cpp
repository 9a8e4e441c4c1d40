#include "FuzzSupport.h"
#include "model/AccessCommands.h"

// The bulk cards' payloads: "ImportCards" as the service reads it and its reply as the plug-in
// reads it, and "EndCardBatch" with its reply. The first byte picks the type.
namespace {

using TFuzzPayload = void (*)(const QByteArray&);

// In the order of the seeds' first byte.
constexpr TFuzzPayload Types[] = {
    FuzzPayload<TImportCardsCommand>,
    FuzzPayload<TImportCardsReply>,
    FuzzPayload<TEndCardBatchCommand>,
    FuzzPayload<TEndCardBatchReply>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Types[data[0] % std::size(Types)](Bytes(data + 1, size - 1));
    return 0;
}
