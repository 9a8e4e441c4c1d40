/*
 * Compresses a byte array into a gzip stream in one pass, ending the process on failure.
 */
#include "Gzip.h"

#include <cstdlib>
#include <zlib.h>

QByteArray Gzip(const QByteArray& bytes) {
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) std::exit(1);
    // The bound covers the worst case, so one deflate call with Z_FINISH can complete the stream.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(bytes.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    zs.avail_in = uInt(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) std::exit(1);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}
