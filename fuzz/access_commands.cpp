#include "FuzzSupport.h"
#include "model/AccessCommands.h"

// The access commands' payloads and replies as the service and the plug-in read them. The first
// byte picks the type; the rest is refused cleanly or read so that what is written again reads
// back to the same bytes.
namespace {

template <typename T> void RoundTrip(const QByteArray& input) {
    TBufferProtocol in(input);
    Refusable([&] {
        const T value = T::Read(in);
        TBufferProtocol first;
        value.Write(first);
        first.Rewind();
        const T again = T::Read(first);
        if (!first.AtEnd()) std::abort();
        // Compared as bytes: a period that is not a number is never equal to itself.
        TBufferProtocol second;
        again.Write(second);
        RequireSame(first.Data(), second.Data());
    });
}

using TRoundTrip = void (*)(const QByteArray&);

// In the order of the seeds' first byte.
constexpr TRoundTrip Types[] = {
    RoundTrip<TUploadSettingsCommand>,   RoundTrip<TUploadGroupsCommand>,  RoundTrip<TChannelCommand>,
    RoundTrip<TUploadUserCommand>,       RoundTrip<TUploadUserReply>,      RoundTrip<TUploadUsersCommand>,
    RoundTrip<TUploadUsersReply>,        RoundTrip<TGeneratePinReply>,     RoundTrip<TSetDoorStateCommand>,
    RoundTrip<TSetAllDoorsStateCommand>, RoundTrip<TNodeUtilitiesCommand>, RoundTrip<TPresentCardCommand>,
    RoundTrip<TPresentCardReply>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Types[data[0] % std::size(Types)](Bytes(data + 1, size - 1));
    return 0;
}
