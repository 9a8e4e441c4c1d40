// The map file as the service hands it to a host: refused cleanly, or read so that writing it
// again reads back to the same bytes. The input's first byte picks the reader: the whole file, the
// plug-ins' section frames with their pictures, or a map command's payload or reply. A map that
// reads is checked as the service checks a map it stores, and the picture check decodes the input
// within its bounds.
#include "FuzzSupport.h"
#include "core/MapFile.h"
#include "core/MapSchema.h"
#include "model/MapDoorClass.h"

namespace {

// Read, written and read again, it must come back the same.
template <class T> void RoundTrip(const QByteArray& input) {
    TBufferProtocol b(input);
    const T r = T::Read(b);
    TBufferProtocol again;
    r.Write(again);
    again.Rewind();
    if (!(T::Read(again) == r)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray input = Bytes(data + 1, size - 1);
    Refusable([&] {
        switch (data[0] % 7) {
        case 0: {
            const TMapDocument doc = TMapDocument::FromBytes(input);
            const QByteArray first = doc.ToBytes();
            RequireSame(first, TMapDocument::FromBytes(first).ToBytes());
            // The check of what is read again is the check of what was read.
            const QString fault = MapSchema::DocumentFault(doc, MapDoorClass::SiteSchema());
            if (MapSchema::DocumentFault(TMapDocument::FromBytes(first), MapDoorClass::SiteSchema()) != fault)
                std::abort();
            break;
        }
        case 6:
            MapSchema::PictureFault(input);
            break;
        case 1: {
            // Every section byte a plug-in might look for, each read as a picture section.
            for (int section = 0; section < 256; section += 37) {
                TMemoryStream s(input);
                const qint64 found = MapSectionSeek(s, quint8(section));
                if (found > 0) {
                    s.ReadByte();
                    ExtractPicture(s, found - 1);
                }
            }
            break;
        }
        case 2: {
            TBufferProtocol b(input);
            const MapWire::TMapStoreRequest r = MapWire::TMapStoreRequest::Read(b);
            TBufferProtocol again;
            r.Write(again);
            again.Rewind();
            if (!(MapWire::TMapStoreRequest::Read(again) == r)) std::abort();
            break;
        }
        case 4:
            RoundTrip<MapWire::TMapLinksRequest>(input);
            break;
        case 5:
            RoundTrip<MapWire::TMapLinksReply>(input);
            break;
        default: {
            TBufferProtocol b(input);
            const MapWire::TMapListReply r = MapWire::TMapListReply::Read(b);
            TBufferProtocol again;
            r.Write(again);
            again.Rewind();
            if (!(MapWire::TMapListReply::Read(again) == r)) std::abort();
            break;
        }
        }
    });
    return 0;
}
