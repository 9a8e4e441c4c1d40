// The DESFire and password sub-commands of NodeUtilities as the service reads, checks and carries
// them out on the demo site: the first byte picks the channel (0: all, else one of the site's, in
// id order), the second the sub-command (even: 3, odd: 4); the rest are its fields. Whatever the
// fields, the command is refused with EVeskoraReplyError or done, and a reply of sub-command 4
// reads back whole. Its work is held by the site: a write per controller of the channels named.
#include "FuzzSupport.h"
#include "ServiceSite.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "service/CommandHandlers.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzApplication(argc, argv);
    TFuzzSite::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    TLinkServer& server = TFuzzSite::Instance().Server();
    QList<qint32> channels;
    for (const TCustomChannel* c : server.Objects().Channels())
        channels.append(c->Id());
    std::sort(channels.begin(), channels.end());
    const qint32 channelId = data[0] == 0 || channels.isEmpty() ? -1 : channels.at(data[0] % channels.size());
    const quint8 sub = data[1] % 2 == 0 ? NodeUtility::DesfireSetup : NodeUtility::ChangePasswords;
    TBufferProtocol payload;
    TNodeUtilitiesCommand{channelId, sub}.Write(payload);
    const QByteArray fields = Bytes(data + 2, size - 2);
    Refusable([&] {
        const QByteArray reply = server.Commands().Execute(
            WireNames::Command::NodeUtilities, payload.Data() + fields, [](qint32, const QString&) {});
        if (sub == NodeUtility::ChangePasswords) {
            TBufferProtocol in(reply);
            TChangePasswordsReply::Read(in);
            if (!in.AtEnd()) std::abort();
        } else if (!reply.isEmpty()) {
            std::abort();
        }
    });
    QCoreApplication::sendPostedEvents();
    return 0;
}
