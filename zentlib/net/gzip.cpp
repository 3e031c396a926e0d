#include "zentlib/net/gzip.h"

#include <zlib.h>

#include "platform/engine/exception.h"

namespace Zentro::Zentlib {

std::string GzipCompress(std::string_view bytes) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip header and trailer rather than zlib's.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw Vexel::InvalidOperationException("The gzip compressor could not start");
    std::string out;
    out.resize(deflateBound(&stream, static_cast<uLong>(bytes.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const size_t written = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw Vexel::InvalidOperationException("The gzip compressor failed");
    out.resize(written);
    return out;
}

}  // namespace Zentro::Zentlib
