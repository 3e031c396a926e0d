#pragma once
// The outbox file's format: a run of records, each one batch exactly as it was
// posted, so a retry in a later run sends the same bytes. A record is
//   "ZOB1", u32 content length, u32 CRC-32 of the content, content
// with the content
//   i64 transmit_num, i64 created (Unix ms), i64 first and i64 last record_num,
//   u32 beacon count, u8 flags, u32 label length, label, batch body
// (integers little-endian). Flags: 1, failures at info severity; 2, the body
// is stored as one gzip member of the exact bytes. A record without flag 2
// reads as it always has. Reading trusts nothing: a record whose length runs
// past the end, whose checksum fails or whose fields do not add up is skipped by
// looking for the next "ZOB1", so a torn tail or a flipped bit loses that
// record and no other. Any thread; no state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zentro::Zentlib {

struct OutboxBatch {
    int64_t transmitNum = 0;
    int64_t createdUnixMs = 0;
    int64_t firstRecordNum = 0;
    int64_t lastRecordNum = 0;
    uint32_t beaconCount = 0;
    // The batch's last beacon asked for its send failures at info severity.
    bool logErrorsAsInfo = false;
    // "[level] 'event'" for a batch of one beacon, for the failure line; else empty.
    std::string label;
    // The exact bytes posted, or with `gzipBody` those bytes gzip-compressed
    // (a batch that can no longer grow is kept so, in memory and on disk).
    std::string body;
    bool gzipBody = false;
};

class OutboxRecord {
  public:
    static constexpr std::string_view MAGIC = "ZOB1";
    static constexpr size_t HEADER_BYTES = 12;  // magic, length, checksum
    // Content longer than this is not a record of ours, whatever its checksum.
    static constexpr size_t MAX_CONTENT_BYTES = 64u << 20;

    static void Append(std::string& out, const OutboxBatch& batch);

    struct Parsed {
        std::vector<OutboxBatch> batches;  // in file order
        size_t damagedBytes = 0;           // bytes skipped over
        size_t damagedRecords = 0;         // runs of skipped bytes
    };
    static Parsed Parse(std::string_view file);

    // The exact bytes posted, inflated when the batch keeps them compressed.
    // Throws Vexel::IOException when stored bytes do not inflate (within
    // MAX_CONTENT_BYTES).
    static std::string PlainBody(const OutboxBatch& batch);
    // What an upload sends: the bytes posted, gzip-compressed when `gzip`.
    static std::string UploadBody(const OutboxBatch& batch, bool gzip);

    static uint32_t Crc32(std::string_view bytes);
};

}  // namespace Zentro::Zentlib
