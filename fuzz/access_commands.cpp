#include "FuzzSupport.h"
#include "model/AccessCommands.h"

// The access commands' payloads and replies as the service and the plug-in read them. The first
// byte picks the type; the rest is refused cleanly or read so that what is written again reads
// back to the same bytes.
namespace {

using TFuzzPayload = void (*)(const QByteArray&);

// In the order of the seeds' first byte.
constexpr TFuzzPayload Types[] = {
    FuzzPayload<TUploadSettingsCommand>, FuzzPayload<TUploadGroupsCommand>,
    FuzzPayload<TChannelCommand>,        FuzzPayload<TUploadUserCommand>,
    FuzzPayload<TUploadUserReply>,       FuzzPayload<TUploadUsersCommand>,
    FuzzPayload<TUploadUsersReply>,      FuzzPayload<TGeneratePinReply>,
    FuzzPayload<TSetDoorStateCommand>,   FuzzPayload<TSetAllDoorsStateCommand>,
    FuzzPayload<TNodeUtilitiesCommand>,  FuzzPayload<TPresentCardCommand>,
    FuzzPayload<TPresentCardReply>,      FuzzPayload<TDesfireSetupFields>,
    FuzzPayload<TChangePasswordsFields>, FuzzPayload<TChannelResult>,
    FuzzPayload<TChangePasswordsReply>,  FuzzPayload<TSearchNetCommand>,
    FuzzPayload<TSearchNetReply>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Types[data[0] % std::size(Types)](Bytes(data + 1, size - 1));
    return 0;
}
