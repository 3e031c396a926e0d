#pragma once
// The check of one upload body against the wire format the library writes
// (zentlib/analytics/beacon_batch_writer.h): exactly "beacons", "common" and
// "client_sending_time_ms" in this order; 1 to 100 beacons, each with the
// beacon keys in the writer's order; the common keys in the writer's order;
// every value of its kind, "data" a JSON string. The key lists come from the
// library's own writer, so the check follows the library. A body that passes
// becomes rows for the store; one that fails gets a message naming the first
// fault. Also the start-up ping's record. Pure; any thread.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace DevServer {

class WireFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One stored value: SQL NULL, an integer or a text (JSON members as their text).
struct Cell {
    enum class Kind { Null, Integer, Text } kind = Kind::Null;
    int64_t integer = 0;
    std::string text;
};

struct CheckedBatch {
    std::vector<std::vector<Cell>> beacons;  // per beacon, one cell per BeaconKeys() entry
    std::vector<Cell> common;                // one cell per CommonKeys() entry
    int64_t clientSendingTimeMs = 0;
    std::string runId;
    std::string deviceId;  // the part of run_id after "<start ms>__"
};

// What a wire key holds.
enum class WireValue {
    Text,
    TextOrNull,
    Level,
    Integer,
    ObjectOrNull,
    TextMapOrNull,
    ProfilesOrNull
};
// Throws std::logic_error for a key the dev server does not know.
WireValue WireValueOf(const std::string& key);

// Key lists in wire order, read once from the library's writer.
const std::vector<std::string>& BeaconKeys();
const std::vector<std::string>& CommonKeys();
size_t BeaconKeyIndex(const std::string& key);  // throws std::out_of_range for an unknown key
size_t CommonKeyIndex(const std::string& key);

constexpr size_t MAX_BEACONS_PER_BATCH = 100;

// Throws WireFormatError. A body in the writer's own form is read in one pass
// (upload_body_scanner.h); any other goes through CheckUploadDocument.
CheckedBatch CheckUploadBody(std::string_view body);
// The same check over the parsed document: every valid form of JSON, and the
// first fault named. Throws WireFormatError.
CheckedBatch CheckUploadDocument(std::string_view body);

// The start-up ping's "__req" value, decoded: a JSON object of texts (its
// "module" member appears three times; the last one is kept). Throws
// WireFormatError.
struct CheckedPing {
    std::string runId;
    std::string deviceId;
    std::string json;  // the record as received, re-written compactly
};
CheckedPing CheckPingRecord(std::string_view decodedJson);

// "<start ms>__<device id>" -> the device id; the whole text when it has no "__".
std::string DeviceIdOfRunId(const std::string& runId);

}  // namespace DevServer
