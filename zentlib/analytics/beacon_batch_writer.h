#pragma once
// The upload body of one batch: {"beacons": [...], "common": {...},
// "client_sending_time_ms": n}, every record with all its keys in wire order
// and absent values as null. Two forms of the same bytes: a streaming writer
// for the upload path, and the document form, which is the reference the
// writer is checked against.
#include <cstdint>
#include <string>
#include <vector>

#include "zentlib/analytics/beacon_records.h"

namespace Zentro::Zentlib {

class BeaconBatchWriter {
  public:
    static std::string Write(const std::vector<BeaconIndividuals>& beacons,
                             const BeaconCommons& common, int64_t clientSendingTimeMs);
    // The records alone, comma-separated, as they stand inside "beacons":[...]:
    // what a batch that grows after it was written takes in.
    static std::string WriteRecords(const std::vector<BeaconIndividuals>& beacons);

    static ordered_json Document(const std::vector<BeaconIndividuals>& beacons,
                                 const BeaconCommons& common, int64_t clientSendingTimeMs);
    static ordered_json ToJson(const BeaconIndividuals& beacon);
    static ordered_json ToJson(const BeaconCommons& common);

    // A JSON string literal with the very bytes of the JSON library's replacing
    // writer: the same escapes, and one U+FFFD per ill-formed UTF-8 unit.
    static void AppendString(std::string& out, const std::string& text);
    // Any JSON value with the very bytes of the library's compact replacing
    // writer (dump(-1, ' ', false, replace)), without setting one up.
    static void AppendJson(std::string& out, const ordered_json& value);
};

}  // namespace Zentro::Zentlib
