#include "FuzzSupport.h"
#include "model/UserInfo.h"

// The user information payloads as the service and the cards page read them. The first byte picks
// the payload; the rest is refused cleanly or read so that what is written again reads back to the
// same bytes.
namespace {

template <typename T> void RoundTrip(const QByteArray& input) {
    TBufferProtocol in(input);
    Refusable([&] {
        const T value = T::Read(in);
        TBufferProtocol first;
        value.Write(first);
        first.Rewind();
        const T again = T::Read(first);
        // Compared as bytes: a date that is not a number is never equal to itself.
        if (!first.AtEnd()) std::abort();
        TBufferProtocol second;
        again.Write(second);
        RequireSame(first.Data(), second.Data());
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray input = Bytes(data + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        RoundTrip<TPrivilegeSection>(input);
        break;
    case 1:
        RoundTrip<TPrivilegeChanges>(input);
        break;
    case 2:
        RoundTrip<TGetUserInfoRequest>(input);
        break;
    case 3:
        RoundTrip<TUserCard>(input);
        break;
    case 4:
        RoundTrip<TUserCardsReply>(input);
        break;
    default:
        RoundTrip<TSetUserInfoRequest>(input);
    }
    return 0;
}
