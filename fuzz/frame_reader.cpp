// The frame reader as both ends use it: bytes arrive in chunks of any size, and every frame it
// hands out must encode again to the bytes it came in.
#include "FuzzSupport.h"
#include "core/LinkProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte is the chunk size, so that one input splits a stream at many places.
    const size_t chunk = size_t(data[0] % 64) + 1;
    Link::TFrameReader reader;
    QByteArray frames; // what was taken, encoded again
    qint64 taken = 0;  // input bytes appended so far
    Refusable([&] {
        for (size_t at = 1; at < size; at += chunk) {
            const size_t n = std::min(chunk, size - at);
            reader.Append(Bytes(data + at, n));
            taken += qint64(n);
            while (std::optional<Link::TFrame> frame = reader.Next()) {
                TBufferProtocol& body = frame->Body;
                const QByteArray rest = body.Data().mid(body.Position());
                frames += Link::EncodeFrame(frame->FrameKind, frame->RequestId, rest);
            }
        }
    });
    // Encoding is one-to-one, so the frames taken are exactly the input up to what is still buffered.
    RequireSame(frames, Bytes(data + 1, size_t(taken - reader.Buffered())));
    return 0;
}
