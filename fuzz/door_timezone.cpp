#include "FuzzSupport.h"
#include "model/AccessCommon.h"
#include "model/DoorTimezone.h"

// The "SetDoorTimezone" payload as the service reads it: refused cleanly or read so that what it
// writes reads back the same (a flag byte other than 1 is true and written as 1), then applied
// to a door of each family as the service applies it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = Bytes(data, size);
    TBufferProtocol payload(input);
    Refusable([&] {
        const TDoorTimezoneCommand command = TDoorTimezoneCommand::Read(payload);
        TBufferProtocol first;
        command.Write(first);
        first.Rewind();
        TBufferProtocol second;
        TDoorTimezoneCommand::Read(first).Write(second);
        RequireSame(first.Data(), second.Data());
        if (first.Data().size() != input.size()) std::abort();
        for (const char* model : {"AR721H", "AR829E", "AR725E", "AR716E"}) {
            TTypedNode node;
            node.SetNodeType(QString::fromLatin1(model));
            Refusable([&] {
                if (node.Properties()) ApplyDoorTimezone(*node.Properties(), node.NodeType(), command);
            });
        }
    });
    return 0;
}
