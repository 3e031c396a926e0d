/*
 * Checks gzip compression and inflation separately, so that a mistake shared by both cannot cancel
 * out in a round trip. Compressed bodies are read back by zlib itself through Gunzip; GzipInflate
 * is then given whole, damaged and oversized streams together with a byte limit.
 */
#include "zentlib/net/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "platform/engine/exception.h"

using Zentro::Zentlib::GzipCompress;
using Zentro::Zentlib::GzipInflate;

namespace {

// What a server that honours "Content-Encoding: gzip" reads back.
std::string Gunzip(const std::string& gz) {
    // Zeroing the struct leaves the allocator hooks null, which makes zlib use its own.
    z_stream s{};
    // 15 is the largest window; adding 16 makes zlib accept a gzip wrapper and nothing else.
    EXPECT_EQ(inflateInit2(&s, 15 + 16), Z_OK);
    // The single inflate call needs room for the whole body: a 20-byte stream gets 20 * 20 + 64 =
    // 464 bytes. A body that shrinks more than this allows would miss Z_STREAM_END.
    std::string out(gz.size() * 20 + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    s.avail_in = static_cast<uInt>(gz.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    inflateEnd(&s);
    return out;
}

}  // namespace

TEST(Gzip, BodiesComeBackByteForByteFromAGzipStream) {
    // The fixed seed gives the same noise on each run. Such bytes hardly compress, which covers
    // output larger than its input.
    std::mt19937 rng(5);
    std::string noise(20000, '\0');
    for (auto& c : noise) c = static_cast<char>(rng());
    std::string batch;
    for (int i = 0; i < 100; ++i)
        batch += R"({"level":"info","event":"level.won","data":"{\"score\":)" + std::to_string(i) +
                 "}\"},";
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {{"empty", ""}, {"one byte", "x"}, {"noise", noise}, {"a batch", batch}};
    for (auto& c : cases) {
        const std::string gz = GzipCompress(c.body);
        // A gzip header takes at least 10 bytes and the trailer 8, even round an empty body.
        ASSERT_GE(gz.size(), 18u) << c.name << ": header and trailer";
        EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1f) << c.name;
        EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8b) << c.name;
        EXPECT_EQ(Gunzip(gz), c.body) << c.name;
    }
    EXPECT_LT(GzipCompress(batch).size() * 5, batch.size()) << "beacon batches compress well";
}

// Stored bodies come back through the inflater: what a sound stream held, and
// for anything else a clear failure within the bound, never more memory.
TEST(Gzip, InflationGivesBackTheBytesAndRefusesWhatIsNotOneSoundStreamWithinItsBound) {
    std::string batch;
    for (int i = 0; i < 2000; ++i)
        batch += R"({"event":"level.won","i":)" + std::to_string(i) + "},";
    const std::string gz = GzipCompress(batch);
    EXPECT_EQ(GzipInflate(gz, batch.size()), batch) << "a bound of exactly the size";
    EXPECT_EQ(GzipInflate(GzipCompress(""), 16), "");
    // The limit one byte short pairs with the exact one above. Cutting four bytes removes just the
    // length field of the trailer, so all the data is there and the stream must still be refused.
    // The last case packs 50 MiB of zeros against a limit of 1 MiB.
    struct Case {
        const char* name;
        std::string stored;
        size_t maxBytes;
    } refused[] = {
        {"over the bound", gz, batch.size() - 1},
        {"cut short", gz.substr(0, gz.size() - 4), 1 << 20},
        {"bytes after the stream", gz + gz, 1 << 20},
        {"not gzip", batch, 1 << 20},
        {"empty", "", 1 << 20},
        {"a bomb", GzipCompress(std::string(50 << 20, '\0')), 1 << 20},
    };
    for (auto& c : refused)
        EXPECT_THROW(GzipInflate(c.stored, c.maxBytes), Vexel::IOException) << c.name;
}
