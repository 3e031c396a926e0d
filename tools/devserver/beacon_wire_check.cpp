/*
 * Turns upload bodies and start-up pings into typed cells, or throws with the place and the
 * reason. Key names and their order come from serializing empty library records, while a local
 * table says what each key may hold. An upload is first offered to the one-pass scanner; when that
 * gives nothing, the parsed document is checked level by level, keys before values. Cells end up
 * in key-list order, so consumers find a field by its index. The cached key lists are the only
 * lasting state.
 */
#include "tools/devserver/beacon_wire_check.h"

#include <map>

#include "tools/devserver/upload_body_scanner.h"
#include "zentlib/analytics/beacon_batch_writer.h"
#include "zentlib/config/config_json.h"
#include "zentlib/core/bounded_json.h"

namespace DevServer {

using nlohmann::ordered_json;
using Zentro::Zentlib::JsonKindName;

namespace {

// What each key of the wire format holds. A key the library writes that this
// table does not know makes the first check throw, so a new key cannot slip
// through unchecked.
using Expect = WireValue;

// KeysOf, WireValueOf and the cell conversion all read this one table, so a new wire key needs its
// entry here before either key list can be built.
const std::map<std::string, Expect>& KeyKinds() {
    static const std::map<std::string, Expect> kinds{
        {"level", Expect::Level},
        {"module", Expect::Text},
        {"event", Expect::Text},
        {"data", Expect::Text},
        {"profiles", Expect::ProfilesOrNull},
        {"experiments", Expect::TextMapOrNull},
        {"fps_data", Expect::ObjectOrNull},
        {"config_ver", Expect::TextOrNull},
        {"local_time", Expect::Text},
        {"local_date", Expect::Text},
        {"record_num", Expect::Integer},
        {"time_ms", Expect::Integer},
        {"record_age_ms", Expect::Integer},
        {"session_num", Expect::Integer},
        {"session_ms", Expect::Integer},
        {"run_ms", Expect::Integer},
        {"transmit_num", Expect::Integer},
        {"system", Expect::Text},
        {"component", Expect::Text},
        {"hostname", Expect::Text},
        {"env", Expect::Text},
        {"ver", Expect::Text},
        {"os_name", Expect::Text},
        {"os_major", Expect::Text},
        {"ua_name", Expect::Text},
        {"country", Expect::TextOrNull},
        {"owner_company", Expect::Text},
        {"timezone_offset_min", Expect::Integer},
        {"run_id", Expect::Text},
        {"run_num", Expect::Integer},
    };
    return kinds;
}

}  // namespace

WireValue WireValueOf(const std::string& key) {
    const auto found = KeyKinds().find(key);
    if (found == KeyKinds().end())
        throw std::logic_error("The dev server does not know the wire key " + key);
    return found->second;
}

namespace {

// The ordered JSON type iterates in insertion order, so the list keeps the order in which the
// writer emits its keys; CheckKeys compares uploads against that order.
std::vector<std::string> KeysOf(const ordered_json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!KeyKinds().count(it.key()))
            throw std::logic_error("The dev server does not know the wire key " + it.key());
        keys.push_back(it.key());
    }
    return keys;
}

std::string Quoted(const std::vector<std::string>& keys) {
    std::string text;
    for (const auto& k : keys) text += (text.empty() ? "\"" : ", \"") + k + "\"";
    return text;
}

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw WireFormatError(where + ": " + what);
}

// Compares position by position, so a swapped, missing or extra key is reported at the first place
// that differs. If "a", "b", "c" are expected and "a", "c" arrive, the message says key 2 is "c"
// where "b" was expected. The "is missing" message after the loop is for an object that ends too
// early.
void CheckKeys(const ordered_json& object, const std::vector<std::string>& expected,
               const std::string& where) {
    if (!object.is_object())
        Fail(where, std::string("expected an object, got ") + JsonKindName(object));
    size_t i = 0;
    for (auto it = object.begin(); it != object.end(); ++it, ++i) {
        if (i >= expected.size())
            Fail(where, "unexpected key \"" + it.key() + "\" after the " +
                            std::to_string(expected.size()) + " keys " + Quoted(expected));
        if (it.key() != expected[i])
            Fail(where, "key " + std::to_string(i + 1) + " is \"" + it.key() + "\", expected \"" +
                            expected[i] + "\" (the keys are " + Quoted(expected) +
                            " in this order)");
    }
    if (i < expected.size())
        Fail(where, "key \"" + expected[i] + "\" is missing (the keys are " + Quoted(expected) +
                        " in this order)");
}

Cell TextCell(std::string text) {
    Cell c;
    c.kind = Cell::Kind::Text;
    c.text = std::move(text);
    return c;
}

Cell ToCell(const ordered_json& v, Expect expect, const std::string& where) {
    auto wrong = [&](const char* wanted) {
        Fail(where, std::string("expected ") + wanted + ", got " + JsonKindName(v));
    };
    // Null becomes a Null cell for the kinds that admit it. For the others it goes on to the
    // switch, where the type test refuses it with the usual message.
    if (v.is_null()) {
        if (expect == Expect::TextOrNull || expect == Expect::ObjectOrNull ||
            expect == Expect::TextMapOrNull || expect == Expect::ProfilesOrNull)
            return Cell{};
    }
    switch (expect) {
        case Expect::Text:
        case Expect::TextOrNull:
            if (!v.is_string())
                wrong(expect == Expect::Text ? "a JSON string" : "a string or null");
            return TextCell(v.get<std::string>());
        case Expect::Level: {
            if (!v.is_string()) wrong("a JSON string");
            const auto& level = v.get_ref<const std::string&>();
            if (level != "debug" && level != "info" && level != "warn" && level != "error")
                Fail(where, "\"" + level + "\" is not one of debug, info, warn, error");
            return TextCell(level);
        }
        case Expect::Integer: {
            if (!v.is_number_integer()) wrong("an integer");
            // The parser holds large positive numbers as unsigned. Without this test
            // 9223372036854775808, one above INT64_MAX, would turn negative in the signed cell.
            if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
                Fail(where, "the integer is out of range");
            Cell c;
            c.kind = Cell::Kind::Integer;
            c.integer = v.get<int64_t>();
            return c;
        }
        case Expect::ObjectOrNull:
            if (!v.is_object()) wrong("an object or null");
            return TextCell(v.dump());
        case Expect::TextMapOrNull:
            if (!v.is_object()) wrong("an object or null");
            for (auto it = v.begin(); it != v.end(); ++it)
                if (!it->is_string())
                    Fail(where + "." + it.key(),
                         std::string("expected a JSON string, got ") + JsonKindName(*it));
            // The compact dump matters beyond storage: the ClickHouse queries pick experiment
            // members out of this text by pattern, which relies on texts only and no blanks
            // between name and value.
            return TextCell(v.dump());
        case Expect::ProfilesOrNull:
            if (!v.is_object()) wrong("an object or null");
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!it->is_array())
                    Fail(where + "." + it.key(),
                         std::string("expected an array, got ") + JsonKindName(*it));
                for (const auto& n : *it)
                    if (!n.is_number_integer())
                        Fail(where + "." + it.key(),
                             std::string("expected integers, got ") + JsonKindName(n));
            }
            return TextCell(v.dump());
    }
    // Every enumerator returns or throws above, so this is reached only by a value outside the
    // enum.
    throw std::logic_error("unknown kind of wire value");
}

ordered_json ParseBody(std::string_view body, const char* what) {
    // Any parser exception becomes a WireFormatError, so callers meet one exception type for a bad
    // body, whether its syntax or its shape is at fault.
    try {
        return Zentro::Zentlib::ParseBoundedJson(body);
    } catch (const std::exception& e) {
        throw WireFormatError(std::string(what) + " is not JSON: " + e.what());
    }
}

}  // namespace

// A default-constructed beacon is enough, since just the key names are read. The static is built
// once, even with several threads calling; if KeysOf throws, the next call tries again.
const std::vector<std::string>& BeaconKeys() {
    static const std::vector<std::string> keys =
        KeysOf(Zentro::Zentlib::BeaconBatchWriter::ToJson(Zentro::Zentlib::BeaconIndividuals{}));
    return keys;
}

const std::vector<std::string>& CommonKeys() {
    static const std::vector<std::string> keys =
        KeysOf(Zentro::Zentlib::BeaconBatchWriter::ToJson(Zentro::Zentlib::BeaconCommons{}));
    return keys;
}

namespace {
size_t IndexIn(const std::vector<std::string>& keys, const std::string& key) {
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return i;
    throw std::out_of_range("no wire key " + key);
}
}  // namespace

// Searches the list from its start on each call, so code that handles many rows should keep the
// result.
size_t BeaconKeyIndex(const std::string& key) {
    return IndexIn(BeaconKeys(), key);
}

size_t CommonKeyIndex(const std::string& key) {
    return IndexIn(CommonKeys(), key);
}

// Splits at the first "__", so a device id may itself contain the mark: "1700000000000__dev__1"
// gives "dev__1".
std::string DeviceIdOfRunId(const std::string& runId) {
    const size_t mark = runId.find("__");
    return mark == std::string::npos ? runId : runId.substr(mark + 2);
}

CheckedBatch CheckUploadBody(std::string_view body) {
    // An empty scanner result is no verdict on the body; the full check then decides whether to
    // accept it and words the error.
    if (auto scanned = ScanUploadBody(body)) return std::move(*scanned);
    return CheckUploadDocument(body);
}

// Checks run from the outside in: top-level keys, batch size, the common part, then each beacon.
// Each CheckKeys call comes before the lookups by name that depend on it, because indexing a const
// JSON object with an absent key is undefined.
CheckedBatch CheckUploadDocument(std::string_view body) {
    const ordered_json doc = ParseBody(body, "the body");
    CheckKeys(doc, {"beacons", "common", "client_sending_time_ms"}, "the body");
    const ordered_json& beacons = doc["beacons"];
    if (!beacons.is_array())
        Fail("beacons", std::string("expected an array, got ") + JsonKindName(beacons));
    // An empty batch is refused too; later code reads the first beacon's transmit number without
    // testing for one.
    if (beacons.empty() || beacons.size() > MAX_BEACONS_PER_BATCH)
        Fail("beacons", "holds " + std::to_string(beacons.size()) +
                            " beacons; a batch holds 1 to " +
                            std::to_string(MAX_BEACONS_PER_BATCH));

    CheckedBatch batch;
    const auto& commonKeys = CommonKeys();
    CheckKeys(doc["common"], commonKeys, "common");
    for (const auto& key : commonKeys)
        batch.common.push_back(ToCell(doc["common"][key], KeyKinds().at(key), "common." + key));
    const auto& time = doc["client_sending_time_ms"];
    batch.clientSendingTimeMs = ToCell(time, Expect::Integer, "client_sending_time_ms").integer;
    // The run_id cell is sure to hold text here, as its kind admits neither null nor a number.
    batch.runId = batch.common[CommonKeyIndex("run_id")].text;
    batch.deviceId = DeviceIdOfRunId(batch.runId);

    const auto& beaconKeys = BeaconKeys();
    batch.beacons.reserve(beacons.size());
    for (size_t i = 0; i < beacons.size(); ++i) {
        const std::string where = "beacons[" + std::to_string(i) + "]";
        CheckKeys(beacons[i], beaconKeys, where);
        std::vector<Cell> row;
        row.reserve(beaconKeys.size());
        for (const auto& key : beaconKeys)
            row.push_back(ToCell(beacons[i][key], KeyKinds().at(key), where + "." + key));
        // The batch's transmit number is one for all of its beacons.
        const size_t transmit = BeaconKeyIndex("transmit_num");
        // The store writes one batch row with the first beacon's transmit number, so a mixed batch
        // would be filed under a number that is wrong for part of it. The first beacon has nothing
        // to be compared with.
        if (i > 0 && row[transmit].integer != batch.beacons.front()[transmit].integer)
            Fail(where + ".transmit_num",
                 "differs from the batch's first beacon (" +
                     std::to_string(batch.beacons.front()[transmit].integer) +
                     "); a batch has one transmit number");
        // The row joins the batch only after its own checks, and a later fault throws the whole
        // batch away: no partial batch leaves this function.
        batch.beacons.push_back(std::move(row));
    }
    return batch;
}

// Unlike an upload, a ping has no fixed key list: any names in any order pass, as long as each
// value is a text and "run_id" is among them. The device id is derived from run_id just as for
// uploads.
CheckedPing CheckPingRecord(std::string_view decodedJson) {
    const ordered_json doc = ParseBody(decodedJson, "the ping's __req");
    if (!doc.is_object())
        Fail("the ping's __req", std::string("expected an object, got ") + JsonKindName(doc));
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (!it->is_string())
            Fail("the ping's __req." + it.key(),
                 std::string("expected a JSON string, got ") + JsonKindName(*it));
    const auto runId = doc.find("run_id");
    if (runId == doc.end()) Fail("the ping's __req", "\"run_id\" is missing");
    CheckedPing ping;
    ping.runId = runId->get<std::string>();
    ping.deviceId = DeviceIdOfRunId(ping.runId);
    // The replace handler writes a substitute character for invalid UTF-8 where the default
    // handler would throw.
    ping.json = doc.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    return ping;
}

}  // namespace DevServer
