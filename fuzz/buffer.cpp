// Every primitive of the buffer protocol, in an order the input chooses.
#include "FuzzSupport.h"
#include "core/AccessInfo.h"
#include "core/BufferProtocol.h"
#include "core/ServiceCommander.h"

// Reads the input through the buffer protocol, with the first byte as the mode: two values select
// a whole structure, the others a changing mix of primitives until the data ends or a read is
// refused. An empty input has no mode byte and is skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TBufferProtocol b(Bytes(data + 1, size - 1));
    const uint8_t mode = data[0];
    Refusable([&] {
        // Taking 0xF0 and 0xF1 out of the mix loses no read order: 240 and 241 leave 0 and 1
        // modulo 12, as modes 0 and 1 do.
        if (mode == 0xF0) {
            TQueryResult::Read(b);
            return;
        }
        if (mode == 0xF1) {
            TAccessInfo info;
            info.Read(b);
            return;
        }
        for (int step = 0; !b.AtEnd(); ++step) {
            // With mode 5 at position 0, step 0 picks case 5; that byte read, step 1 at position 1
            // gives 7, a date.
            switch ((mode + step + b.Position()) % 12) {
            case 0:
                b.ReadInt();
                break;
            case 1:
                b.ReadCardinal();
                break;
            case 2:
                b.ReadInt64();
                break;
            case 3:
                b.ReadWord();
                break;
            case 4:
                b.ReadSmallInt();
                break;
            case 5:
                b.ReadByte();
                break;
            case 6:
                b.ReadBoolean();
                break;
            case 7:
                b.ReadDateTime();
                break;
            case 8:
                b.ReadString();
                break;
            case 9: {
                const Variant v = b.ReadVariant();
                TBufferProtocol again;
                again.WriteVariant(v);
                again.Rewind();
                if (!(again.ReadVariant() == v) && v.VarType() != Variant::Type::Double &&
                    v.VarType() != Variant::Type::DateTime)
                    std::abort(); // NaN is the one value unequal to itself
                break;
            }
            case 10: {
                TMemoryStream s;
                b.ReadStream(s);
                break;
            }
            case 11:
                // The length comes from the input, so it can exceed what is left.
                b.ReadBytes(b.ReadByte());
                break;
            }
        }
    });
    return 0;
}
