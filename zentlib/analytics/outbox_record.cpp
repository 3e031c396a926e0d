/*
 * Turns batches into the outbox file's records and back. Append lays one batch out as content and
 * puts the header in front; Parse walks a whole file, asks RecordAt for a record at each position
 * and searches for the next magic where there is none. Both sides depend on the same fixed offsets
 * and flag bits, so a change to the layout has to be made in both. The body is stored as the batch
 * holds it, and only PlainBody and UploadBody convert between plain and gzip bytes.
 */
#include "zentlib/analytics/outbox_record.h"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "zentlib/net/gzip.h"

namespace Zentro::Zentlib {

namespace {

// Content before the label: four i64, the count, the flags, the label length.
constexpr size_t FIXED_CONTENT_BYTES = 4 * 8 + 4 + 1 + 4;
constexpr unsigned char INFO_SEVERITY_FLAG = 1;
constexpr unsigned char GZIP_BODY_FLAG = 2;

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutI64(std::string& out, int64_t value) {
    const auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint32_t GetU32(std::string_view in, size_t at) {
    uint32_t v = 0;
    // The cast to unsigned char keeps a byte such as 0xFF from being sign-extended over the higher
    // bytes.
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}
int64_t GetI64(std::string_view in, size_t at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return static_cast<int64_t>(v);
}

// The record that starts at `at`, and its whole size; nothing when it is not one.
std::optional<std::pair<OutboxBatch, size_t>> RecordAt(std::string_view file, size_t at) {
    // Needs `at` to be at most the file's size, or the subtraction wraps; Parse calls it only
    // below that size.
    if (file.size() - at < OutboxRecord::HEADER_BYTES) return std::nullopt;
    if (file.substr(at, 4) != OutboxRecord::MAGIC) return std::nullopt;
    const size_t length = GetU32(file, at + 4);
    // The length is compared with the bytes left after the header, so a huge damaged value cannot
    // overflow a sum. At least 41 bytes are required, which keeps the fixed reads below within the
    // content.
    if (length < FIXED_CONTENT_BYTES || length > OutboxRecord::MAX_CONTENT_BYTES ||
        length > file.size() - at - OutboxRecord::HEADER_BYTES)
        return std::nullopt;
    const std::string_view content = file.substr(at + OutboxRecord::HEADER_BYTES, length);
    if (OutboxRecord::Crc32(content) != GetU32(file, at + 8)) return std::nullopt;
    OutboxBatch b;
    b.transmitNum = GetI64(content, 0);
    b.createdUnixMs = GetI64(content, 8);
    b.firstRecordNum = GetI64(content, 16);
    b.lastRecordNum = GetI64(content, 24);
    b.beaconCount = GetU32(content, 32);
    const auto flags = static_cast<unsigned char>(content[36]);
    const size_t labelLength = GetU32(content, 37);
    // An unknown flag bit rejects the record even when its checksum matches. The label may fill
    // what follows the 41 fixed bytes at most: with a length of 50, a label of 9 leaves an empty
    // body and 10 is refused.
    if ((flags & ~(INFO_SEVERITY_FLAG | GZIP_BODY_FLAG)) != 0 ||
        labelLength > length - FIXED_CONTENT_BYTES)
        return std::nullopt;
    b.logErrorsAsInfo = (flags & INFO_SEVERITY_FLAG) != 0;
    b.gzipBody = (flags & GZIP_BODY_FLAG) != 0;
    b.label = std::string(content.substr(FIXED_CONTENT_BYTES, labelLength));
    b.body = std::string(content.substr(FIXED_CONTENT_BYTES + labelLength));
    return std::pair{std::move(b), OutboxRecord::HEADER_BYTES + length};
}

}  // namespace

// zlib's CRC-32 is the same checksum (IEEE polynomial, reflected, all ones in
// and out) and several times faster than a byte-wise table: the writer checks
// every byte it holds at each rewrite.
uint32_t OutboxRecord::Crc32(std::string_view bytes) {
    uLong c = crc32(0L, Z_NULL, 0);
    size_t at = 0;
    while (at < bytes.size()) {
        // zlib takes the length as a uInt, so longer input goes in pieces of at most 1 GiB, each
        // continuing the running checksum.
        const size_t part = std::min<size_t>(bytes.size() - at, 1u << 30);
        c = crc32(c, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(part));
        at += part;
    }
    return static_cast<uint32_t>(c);
}

std::string OutboxRecord::PlainBody(const OutboxBatch& batch) {
    if (!batch.gzipBody) return batch.body;
    return GzipInflate(batch.body, MAX_CONTENT_BYTES);
}

std::string OutboxRecord::UploadBody(const OutboxBatch& batch, bool gzip) {
    if (gzip == batch.gzipBody) return batch.body;
    return gzip ? GzipCompress(batch.body) : GzipInflate(batch.body, MAX_CONTENT_BYTES);
}

void OutboxRecord::Append(std::string& out, const OutboxBatch& batch) {
    std::string content;
    content.reserve(FIXED_CONTENT_BYTES + batch.label.size() + batch.body.size());
    PutI64(content, batch.transmitNum);
    PutI64(content, batch.createdUnixMs);
    PutI64(content, batch.firstRecordNum);
    PutI64(content, batch.lastRecordNum);
    PutU32(content, batch.beaconCount);
    content += static_cast<char>((batch.logErrorsAsInfo ? INFO_SEVERITY_FLAG : 0) |
                                 (batch.gzipBody ? GZIP_BODY_FLAG : 0));
    PutU32(content, static_cast<uint32_t>(batch.label.size()));
    content += batch.label;
    content += batch.body;
    // The content is complete by now, since its length and checksum are written ahead of it.
    out += MAGIC;
    PutU32(out, static_cast<uint32_t>(content.size()));
    PutU32(out, Crc32(content));
    out += content;
}

OutboxRecord::Parsed OutboxRecord::Parse(std::string_view file) {
    Parsed parsed;
    size_t at = 0;
    bool skipping = false;
    while (at < file.size()) {
        if (auto record = RecordAt(file, at)) {
            parsed.batches.push_back(std::move(record->first));
            at += record->second;
            skipping = false;
            continue;
        }
        // Counts a run of damage once, however many false starts lie in it: a damaged record of 60
        // bytes with a stray "ZOB1" at byte 30 adds 30 bytes twice but one record.
        if (!skipping) ++parsed.damagedRecords;
        skipping = true;
        // On to the next place a record could start.
        const size_t next = file.find(MAGIC, at + 1);
        // The search began one byte further on, so the loop always advances, even from a damaged
        // record's own magic.
        const size_t end = next == std::string_view::npos ? file.size() : next;
        parsed.damagedBytes += end - at;
        at = end;
    }
    return parsed;
}

}  // namespace Zentro::Zentlib
