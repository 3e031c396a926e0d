/*
 * Compresses and inflates whole in-memory buffers with zlib. GzipCompress reserves the worst-case
 * size up front and finishes in one call, while GzipInflate cannot know its output size, so it
 * grows the buffer up to the caller's bound.
 */
#include "zentlib/net/gzip.h"

#include <zlib.h>

#include <algorithm>

#include "platform/engine/exception.h"

namespace Zentro::Zentlib {

std::string GzipCompress(std::string_view bytes) {
    // Zeroed allocator fields make zlib use its default allocation functions.
    z_stream stream{};
    // 15 window bits plus 16: a gzip header and trailer rather than zlib's.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw Vexel::InvalidOperationException("The gzip compressor could not start");
    std::string out;
    // deflateBound needs the initialised stream, and room for its result lets a single Z_FINISH
    // call reach Z_STREAM_END.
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

std::string GzipInflate(std::string_view gz, size_t maxBytes) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        throw Vexel::InvalidOperationException("The gzip decompressor could not start");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    stream.avail_in = static_cast<uInt>(gz.size());
    std::string out;
    // Beacon bodies shrink about tenfold; grown as needed, never past the bound.
    out.resize(std::min(maxBytes, std::max<size_t>(gz.size() * 8, 256)));
    int result = Z_OK;
    while (true) {
        // Set again each round, because resize may move the storage; total_out marks where the
        // output goes on.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        result = inflate(&stream, Z_FINISH);
        // Spare room without Z_STREAM_END means that a larger buffer would not help: the input is
        // damaged or ends early.
        if (result == Z_STREAM_END || stream.total_out < out.size()) break;
        if (out.size() >= maxBytes) break;
        // Doubles up to the bound: 100 compressed bytes with maxBytes 2000 give 800, 1600, then
        // 2000.
        out.resize(std::min(maxBytes, out.size() * 2));
    }
    const size_t written = stream.total_out;
    const size_t left = stream.avail_in;
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        if (written >= maxBytes)
            throw Vexel::IOException("The gzip stream inflates to more than " +
                                     std::to_string(maxBytes) + " bytes");
        throw Vexel::IOException("The gzip stream is damaged or cut short");
    }
    // inflate stops at the end of the first member, so a second gzip member is refused here too.
    if (left != 0) throw Vexel::IOException("Bytes follow the gzip stream");
    out.resize(written);
    return out;
}

}  // namespace Zentro::Zentlib
