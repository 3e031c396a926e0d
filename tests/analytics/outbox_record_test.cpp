// The outbox file's records: what a torn write or a flipped bit costs, and that
// no damaged file, however mangled, crashes the reader or costs an intact record.
#include "zentlib/analytics/outbox_record.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/engine/exception.h"
#include "zentlib/net/gzip.h"

using namespace Zentro::Zentlib;

namespace {

// Several fields follow from the transmit number, so a mix-up between records shows. Number 2 gets
// record numbers 20 to 29; odd numbers set logErrorsAsInfo, and only number 1 has a label.
OutboxBatch Batch(int64_t transmit, std::string body) {
    OutboxBatch b;
    b.transmitNum = transmit;
    b.createdUnixMs = 1772366400000 + transmit;
    b.firstRecordNum = transmit * 10;
    b.lastRecordNum = transmit * 10 + 9;
    b.beaconCount = 10;
    b.logErrorsAsInfo = transmit % 2 == 1;
    b.label = transmit == 1 ? "[warn] 'one.beacon'" : "";
    b.body = std::move(body);
    return b;
}

// The offsets let a test damage a chosen record. The fuzz test appends the end of the file as one
// more entry, so that its last record has an upper bound too.
struct File {
    std::string bytes;
    std::vector<size_t> starts;  // where each record starts
};

// Bodies that hold the marker themselves: a reader must not trust it.
std::string BodyOf(int64_t t) {
    // Letter and length both depend on t: 200 times a for 0, 250 times b for 1, 300 times c for 2.
    return R"({"beacons":[],"x":"ZOB1 )" + std::string(200 + t * 50, char('a' + t)) + "\"}";
}

File ThreeRecords() {
    File f;
    for (int64_t t = 0; t < 3; ++t) {
        f.starts.push_back(f.bytes.size());
        OutboxRecord::Append(f.bytes, Batch(t, BodyOf(t)));
    }
    return f;
}

// Keeps file order and repeats, which the expected lists rely on.
std::vector<int64_t> Transmits(const OutboxRecord::Parsed& p) {
    std::vector<int64_t> out;
    for (auto& b : p.batches) out.push_back(b.transmitNum);
    return out;
}

}  // namespace

TEST(OutboxRecord, RecordsReadBackFieldForField) {
    const File f = ThreeRecords();
    auto parsed = OutboxRecord::Parse(f.bytes);
    ASSERT_EQ(parsed.batches.size(), 3u);
    EXPECT_EQ(parsed.damagedRecords, 0u);
    for (int64_t t = 0; t < 3; ++t) {
        // The parsed body only fills the parameter here; the body itself is checked against
        // BodyOf(t) below.
        const OutboxBatch expected = Batch(t, parsed.batches[t].body);
        const OutboxBatch& got = parsed.batches[t];
        EXPECT_EQ(got.transmitNum, t);
        EXPECT_EQ(got.createdUnixMs, expected.createdUnixMs);
        EXPECT_EQ(got.firstRecordNum, expected.firstRecordNum);
        EXPECT_EQ(got.lastRecordNum, expected.lastRecordNum);
        EXPECT_EQ(got.beaconCount, 10u);
        EXPECT_EQ(got.logErrorsAsInfo, t % 2 == 1);
        EXPECT_EQ(got.label, expected.label);
        EXPECT_EQ(got.body, BodyOf(t));
    }
    EXPECT_TRUE(OutboxRecord::Parse("").batches.empty());
}

// Seen from the start of a record, the marker is at 0, the length at 4, the checksum at 8 and the
// transmit number at 12. The header cases hit the second record, so its neighbours on both sides
// must survive.
TEST(OutboxRecord, ADamagedRecordCostsThatRecordAndNoOther) {
    const File f = ThreeRecords();
    const size_t mid = f.starts[1];
    struct Case {
        const char* name;
        // Takes the bytes by value, so each case damages a fresh copy and the built file stays
        // whole.
        std::function<std::string(std::string)> damage;
        std::vector<int64_t> left;
    } cases[] = {
        {"a bit flipped in the marker",
         [&](std::string s) {
             // The reader now has to scan for the next record and meets the "ZOB1 " inside this
             // one's body. That false start must be neither accepted nor counted as a second
             // damaged record.
             s[mid] ^= 0x01;
             return s;
         },
         {0, 2}},
        {"a bit flipped in the length",
         [&](std::string s) {
             // Adds 4096 to a length of a few hundred, which is more than the whole file holds.
             s[mid + 5] ^= 0x10;
             return s;
         },
         {0, 2}},
        {"a length past the end",
         [&](std::string s) {
             // The length is stored low byte first, so this is its highest byte. A reader that
             // skipped ahead by such a length would lose the third record.
             s[mid + 7] = char(0x7F);
             return s;
         },
         {0, 2}},
        {"a bit flipped in the checksum",
         [&](std::string s) {
             s[mid + 9] ^= 0x80;
             return s;
         },
         {0, 2}},
        {"a bit flipped in the body",
         [&](std::string s) {
             s[f.starts[2] - 3] ^= 0x04;
             return s;
         },
         {0, 2}},
        {"a bit flipped in the transmit number",
         [&](std::string s) {
             // Turns transmit number 1 into 3, a believable value that the checksum has to give
             // away.
             s[mid + 12] ^= 0x02;
             return s;
         },
         {0, 2}},
        {"the tail torn off",
         [&](std::string s) {
             // Keeps the third record's header and eight bytes more, so the header is whole but
             // the content is short.
             s.resize(f.starts[2] + 20);
             return s;
         },
         {0, 1}},
        {"the last byte missing",
         [&](std::string s) {
             s.pop_back();
             return s;
         },
         {0, 1}},
        {"garbage in front", [&](std::string s) { return "garbage" + s; }, {0, 1, 2}},
        {"zeros between records",
         [&](std::string s) {
             // A stretch of 64 bytes that belong to no record counts as one damaged record, not as
             // 64.
             s.insert(mid, 64, '\0');
             return s;
         },
         {0, 1, 2}},
        {"the middle record twice",
         [&](std::string s) { return s.substr(0, f.starts[2]) + s.substr(mid); },
         {0, 1, 1, 2}},
    };
    for (auto& c : cases) {
        auto parsed = OutboxRecord::Parse(c.damage(f.bytes));
        EXPECT_EQ(Transmits(parsed), c.left) << c.name;
        // Garbage and zeros leave all three records readable yet count as damage, hence the two
        // names beside the size check. The doubled record gives four entries and no damage: the
        // reader does not drop repeats.
        const bool damaged = c.left.size() < 3 || std::string(c.name) == "garbage in front" ||
                             std::string(c.name) == "zeros between records";
        EXPECT_EQ(parsed.damagedRecords, damaged ? 1u : 0u) << c.name;
    }
}

// Seeded so that a failure can be replayed; thousands of mangled files, each
// checked against the records it left untouched.
TEST(OutboxRecord, FuzzedFilesNeverCrashTheReaderAndKeepEveryUntouchedRecord) {
    File f;
    for (int64_t t = 0; t < 8; ++t) {
        f.starts.push_back(f.bytes.size());
        OutboxRecord::Append(f.bytes, Batch(t, std::string(40 + t * 13, 'x')));
    }
    f.starts.push_back(f.bytes.size());
    // The standard fixes the sequence of mt19937, while its distributions may differ between
    // libraries; plain remainders keep the rounds the same everywhere.
    std::mt19937 rng(20270103);
    for (int round = 0; round < 4000; ++round) {
        std::string bytes = f.bytes;
        std::vector<bool> touched(8, false);
        // Finds the record by its half-open range, from its own start up to the next one's.
        auto touch = [&](size_t at) {
            for (size_t r = 0; r < 8; ++r)
                if (at >= f.starts[r] && at < f.starts[r + 1]) touched[r] = true;
        };
        const int edits = 1 + int(rng() % 3);
        bool torn = false;
        // A tear ends the round's edits. It can leave no bytes at all, and the remainder by size()
        // would then divide by zero.
        for (int e = 0; e < edits && !torn; ++e) {
            const size_t at = rng() % bytes.size();
            switch (rng() % 3) {
                case 0:
                    bytes[at] = static_cast<char>(bytes[at] ^ (1u << (rng() % 8)));
                    touch(at);
                    break;
                case 1:
                    // The random byte may equal the old one. The record still counts as touched,
                    // which only means that less is asked of it.
                    bytes[at] = static_cast<char>(rng());
                    touch(at);
                    break;
                default:
                    bytes.resize(at);
                    // A cut takes everything behind it, so each lost offset is marked, up to the
                    // end of the undamaged file.
                    for (size_t p = at; p < f.bytes.size(); ++p) touch(p);
                    torn = true;
            }
        }
        auto parsed = OutboxRecord::Parse(bytes);
        std::vector<int64_t> got = Transmits(parsed);
        for (size_t r = 0; r < 8; ++r) {
            if (touched[r]) continue;
            EXPECT_NE(std::find(got.begin(), got.end(), int64_t(r)), got.end())
                << "round " << round << ": record " << r << " was intact";
        }
        // The other direction: whatever is returned must be one of the eight records with its
        // right body, so a mangled record that was accepted fails here.
        for (auto& b : parsed.batches) {
            ASSERT_LT(b.transmitNum, 8) << "round " << round;
            EXPECT_EQ(b.body, std::string(40 + b.transmitNum * 13, 'x')) << "round " << round;
        }
    }
}

// A batch kept compressed reads back as it was written, its body inflating to
// the exact bytes posted, beside records of the older plain form in one file.
TEST(OutboxRecord, CompressedBodiesReadBackBesidePlainOnesAndInflateToTheExactBytes) {
    // The third text begins with a zero byte, so its length of 9 is passed along; without it the
    // string would end up empty.
    struct Case {
        const char* name;
        std::string plain;
    } cases[] = {
        {"a batch", BodyOf(2)},
        {"empty", ""},
        {"bytes that are not text", std::string("\x00\xff\x1f\x8b ZOB1", 9)},
    };
    for (auto& c : cases) {
        // Numbers 1 and 2 give the records opposite logErrorsAsInfo values, and gzipBody is
        // opposite the other way round, so a reader that swapped the two flags would fail.
        OutboxBatch plain = Batch(1, c.plain);
        OutboxBatch kept = Batch(2, GzipCompress(c.plain));
        kept.gzipBody = true;
        std::string file;
        OutboxRecord::Append(file, plain);
        OutboxRecord::Append(file, kept);
        auto parsed = OutboxRecord::Parse(file);
        ASSERT_EQ(parsed.batches.size(), 2u) << c.name;
        EXPECT_EQ(parsed.damagedRecords, 0u) << c.name;
        const OutboxBatch& older = parsed.batches[0];
        const OutboxBatch& got = parsed.batches[1];
        EXPECT_FALSE(older.gzipBody) << c.name;
        EXPECT_EQ(older.body, c.plain) << c.name;
        EXPECT_TRUE(got.gzipBody) << c.name;
        EXPECT_EQ(got.body, kept.body) << c.name << ": stored as kept";
        EXPECT_EQ(got.logErrorsAsInfo, kept.logErrorsAsInfo) << c.name << ": flags apart";
        EXPECT_EQ(got.label, kept.label) << c.name;
        EXPECT_EQ(OutboxRecord::PlainBody(got), c.plain) << c.name;
        EXPECT_EQ(OutboxRecord::PlainBody(older), c.plain) << c.name;
        EXPECT_EQ(OutboxRecord::UploadBody(got, false), c.plain) << c.name;
        EXPECT_EQ(OutboxRecord::UploadBody(got, true), kept.body) << c.name << ": sent as kept";
        // A plain body is compressed when asked for. It is inflated again for the comparison, so
        // the check does not depend on the exact compressed bytes.
        EXPECT_EQ(GzipInflate(OutboxRecord::UploadBody(older, true), 1 << 20), c.plain) << c.name;
    }
}

// An older reader skips what it does not know; this one skips flags it does not
// know, and a compressed body that does not inflate is refused, not sent.
TEST(OutboxRecord, UnknownFlagsAreSkippedAndADamagedCompressedBodyIsRefused) {
    const std::string gz = GzipCompress(BodyOf(1));
    struct Case {
        const char* name;
        std::string stored;
    } bodies[] = {
        {"cut short", gz.substr(0, gz.size() / 2)},
        {"a bit flipped inside",
         [&] {
             std::string s = gz;
             s[s.size() / 2] ^= 0x20;
             return s;
         }()},
        {"bytes after the stream", gz + "x"},
        {"not gzip at all", BodyOf(1)},
    };
    for (auto& c : bodies) {
        OutboxBatch b = Batch(1, c.stored);
        // The flag claims gzip over content that is not one whole stream. Asking for the plain
        // form, which is also what false means to UploadBody, must throw and not return whatever
        // part could be inflated.
        b.gzipBody = true;
        EXPECT_THROW((void)OutboxRecord::PlainBody(b), Vexel::IOException) << c.name;
        EXPECT_THROW((void)OutboxRecord::UploadBody(b, false), Vexel::IOException) << c.name;
    }

    File f = ThreeRecords();
    // The flags byte of the middle record: header, four i64 and the count.
    const size_t flags = f.starts[1] + OutboxRecord::HEADER_BYTES + 36;
    std::string bytes = f.bytes;
    // Sets one more bit and keeps the others, so the record differs from a good one in that flag
    // alone.
    bytes[flags] = static_cast<char>(bytes[flags] | 4);
    // With its checksum made good again, only the flag itself is unknown.
    const uint32_t length = static_cast<uint32_t>(f.starts[2] - f.starts[1]) -
                            static_cast<uint32_t>(OutboxRecord::HEADER_BYTES);
    // Computed after the flag was changed, and over the content without the header.
    const uint32_t crc = OutboxRecord::Crc32(
        std::string_view(bytes).substr(f.starts[1] + OutboxRecord::HEADER_BYTES, length));
    // Written low byte first at offset 8, where the header keeps the checksum.
    for (int i = 0; i < 4; ++i) bytes[f.starts[1] + 8 + i] = static_cast<char>(crc >> (8 * i));
    auto parsed = OutboxRecord::Parse(bytes);
    EXPECT_EQ(Transmits(parsed), (std::vector<int64_t>{0, 2}));
    // The record counts as damaged although its checksum holds: it is passed over whole, not read
    // with the flag ignored.
    EXPECT_EQ(parsed.damagedRecords, 1u);
}

TEST(OutboxRecord, TheChecksumIsCrc32) {
    struct Case {
        std::string bytes;
        uint32_t crc;
    } cases[] = {
        {"", 0}, {"a", 0xE8B7BE43u}, {"123456789", 0xCBF43926u}, {std::string(100000, 'z'), 0}};
    // The last row against a byte-wise reference of the same polynomial.
    uint32_t c = 0xFFFFFFFFu;
    // Works bit by bit, lowest first: the register shifts right, and the polynomial is mixed in
    // when a one falls out. The result becomes the expected value of the long row.
    for (unsigned char byte : cases[3].bytes) {
        c ^= byte;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    cases[3].crc = c ^ 0xFFFFFFFFu;
    // The message shows at most nine bytes, which keeps the 100000 letters of the last row out of
    // it.
    for (auto& row : cases)
        EXPECT_EQ(OutboxRecord::Crc32(row.bytes), row.crc) << row.bytes.substr(0, 9);
}
