// The outbox file's records: what a torn write or a flipped bit costs, and that
// no damaged file, however mangled, crashes the reader or costs an intact record.
#include "zentlib/analytics/outbox_record.h"

#include <gtest/gtest.h>

#include <random>

using namespace Zentro::Zentlib;

namespace {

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

struct File {
    std::string bytes;
    std::vector<size_t> starts;  // where each record starts
};

// Bodies that hold the marker themselves: a reader must not trust it.
std::string BodyOf(int64_t t) {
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

TEST(OutboxRecord, ADamagedRecordCostsThatRecordAndNoOther) {
    const File f = ThreeRecords();
    const size_t mid = f.starts[1];
    struct Case {
        const char* name;
        std::function<std::string(std::string)> damage;
        std::vector<int64_t> left;
    } cases[] = {
        {"a bit flipped in the marker",
         [&](std::string s) {
             s[mid] ^= 0x01;
             return s;
         },
         {0, 2}},
        {"a bit flipped in the length",
         [&](std::string s) {
             s[mid + 5] ^= 0x10;
             return s;
         },
         {0, 2}},
        {"a length past the end",
         [&](std::string s) {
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
             s[mid + 12] ^= 0x02;
             return s;
         },
         {0, 2}},
        {"the tail torn off",
         [&](std::string s) {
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
    std::mt19937 rng(20270103);
    for (int round = 0; round < 4000; ++round) {
        std::string bytes = f.bytes;
        std::vector<bool> touched(8, false);
        auto touch = [&](size_t at) {
            for (size_t r = 0; r < 8; ++r)
                if (at >= f.starts[r] && at < f.starts[r + 1]) touched[r] = true;
        };
        const int edits = 1 + int(rng() % 3);
        bool torn = false;
        for (int e = 0; e < edits && !torn; ++e) {
            const size_t at = rng() % bytes.size();
            switch (rng() % 3) {
                case 0:
                    bytes[at] = static_cast<char>(bytes[at] ^ (1u << (rng() % 8)));
                    touch(at);
                    break;
                case 1:
                    bytes[at] = static_cast<char>(rng());
                    touch(at);
                    break;
                default:
                    bytes.resize(at);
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
        for (auto& b : parsed.batches) {
            ASSERT_LT(b.transmitNum, 8) << "round " << round;
            EXPECT_EQ(b.body, std::string(40 + b.transmitNum * 13, 'x')) << "round " << round;
        }
    }
}
