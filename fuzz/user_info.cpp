#include "FuzzSupport.h"
#include "model/UserInfo.h"

// The user information payloads as the service and the cards page read them. The first byte picks
// the payload; the rest is refused cleanly or read so that what is written again reads back to the
// same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray input = Bytes(data + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        FuzzPayload<TPrivilegeSection>(input);
        break;
    case 1:
        FuzzPayload<TPrivilegeChanges>(input);
        break;
    case 2:
        FuzzPayload<TGetUserInfoRequest>(input);
        break;
    case 3:
        FuzzPayload<TUserCard>(input);
        break;
    case 4:
        FuzzPayload<TUserCardsReply>(input);
        break;
    default:
        FuzzPayload<TSetUserInfoRequest>(input);
    }
    return 0;
}
