// The payload of every service command, carried out on the demo site; the first byte picks the
// command (the access component's, then the maps'). A payload that does not read is refused with
// EVeskoraReplyError, never anything else.
#include "FuzzSupport.h"
#include "ServiceSite.h"
#include "service/CommandHandlers.h"
#include "service/MapStore.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzApplication(argc, argv);
    TFuzzSite::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const QStringList names = TCommandHandlers::Names() + TMapStore::Names();
    TLinkServer& server = TFuzzSite::Instance().Server();
    const QString& name = names.at(data[0] % names.size());
    Refusable([&] {
        if (TMapStore::Has(name))
            server.Maps().Execute(name, Bytes(data + 1, size - 1), [](const QString&) {});
        else
            server.Commands().Execute(name, Bytes(data + 1, size - 1), [](qint32, const QString&) {});
    });
    // What the command set going reaches the status broadcast, which must encode.
    QCoreApplication::sendPostedEvents();
    return 0;
}
