/*
 * Chooses and opens the store behind the server, and holds what the stores share: the listener for
 * stored beacons, the column list and the live feed's text form. A spec's prefix decides which
 * store OpenBeaconStore builds; after that, callers use the common interface. The writer takes a
 * copy of the listener and hands it texts made by LiveForm, which shortens long payloads through
 * Excerpt. The listener is the state guarded by the mutex here.
 */
#include "tools/devserver/beacon_store.h"

#include <algorithm>
#include <stdexcept>

#include "tools/devserver/clickhouse_beacon_store.h"
#include "tools/devserver/sqlite_beacon_store.h"
#include "zentlib/analytics/beacon_batch_writer.h"

namespace DevServer {

void BeaconStore::SetOnStored(std::function<void(std::vector<std::string>)> listener) {
    std::lock_guard lock(_listenerMutex);
    _onStored = std::move(listener);
}

std::function<void(std::vector<std::string>)> BeaconStore::Listener() const {
    std::lock_guard lock(_listenerMutex);
    // Handing out a copy means the listener runs without the mutex held; a group already under way
    // may still call the listener that SetOnStored has just replaced.
    return _onStored;
}

std::vector<std::string> BeaconStore::WireColumns() {
    std::vector<std::string> columns = BeaconKeys();
    for (const auto& k : CommonKeys()) columns.push_back(k);
    return columns;
}

std::string BeaconStore::Excerpt(const std::string& text, size_t chars) {
    if (text.size() <= chars) return text;
    // A byte of the form 10xxxxxx continues a character, so the cut moves back to the character's
    // start. With `chars` 600 and a two-byte character at bytes 599 and 600, the cut becomes 599.
    // The ellipsis comes on top of the limit.
    size_t cut = chars;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "…";
}

std::string BeaconStore::LiveForm(int64_t id, const CheckedBatch& b, const std::vector<Cell>& row,
                                  int64_t receivedMs) {
    // Each index lookup is a linear search by name, so the positions are found once and kept.
    static const size_t level = BeaconKeyIndex("level"), event = BeaconKeyIndex("event"),
                        data = BeaconKeyIndex("data"), record = BeaconKeyIndex("record_num"),
                        transmit = BeaconKeyIndex("transmit_num"), time = BeaconKeyIndex("time_ms"),
                        runMs = BeaconKeyIndex("run_ms"), hostname = CommonKeyIndex("hostname");
    // Written straight, as the JSON library's compact replacing writer would
    // write the object: the store's writer makes one per stored beacon.
    using Zentro::Zentlib::BeaconBatchWriter;
    std::string out;
    out.reserve(256 + std::min(row[data].text.size(), LIVE_DATA_CHARS + 8));
    const auto number = [&out](const char* key, int64_t value) {
        out += key;
        out += std::to_string(value);
    };
    const auto text = [&out](const char* key, const std::string& value) {
        out += key;
        BeaconBatchWriter::AppendString(out, value);
    };
    number("{\"id\":", id);
    text(",\"run_id\":", b.runId);
    text(",\"device_id\":", b.deviceId);
    text(",\"hostname\":", b.common[hostname].text);
    text(",\"level\":", row[level].text);
    text(",\"event\":", row[event].text);
    number(",\"record_num\":", row[record].integer);
    number(",\"transmit_num\":", row[transmit].integer);
    number(",\"time_ms\":", row[time].integer);
    number(",\"run_ms\":", row[runMs].integer);
    number(",\"received_ms\":", receivedMs);
    text(",\"data\":", Excerpt(row[data].text, LIVE_DATA_CHARS));
    out += '}';
    return out;
}

std::unique_ptr<BeaconStore> OpenBeaconStore(const std::string& spec,
                                             const std::filesystem::path& dataDir, int64_t lateMs) {
    if (spec.empty())
        return std::make_unique<SqliteBeaconStore>(dataDir / "beacons.sqlite", lateMs);
    if (spec.rfind("sqlite:", 0) == 0) {
        const std::filesystem::path path = spec.substr(7);
        if (path.empty()) throw std::invalid_argument("sqlite: needs a file name");
        // A relative name such as sqlite:dev.db opens dev.db inside `dataDir`.
        return std::make_unique<SqliteBeaconStore>(path.is_absolute() ? path : dataDir / path,
                                                   lateMs);
    }
    if (spec.rfind("clickhouse://", 0) == 0)
        return std::make_unique<ClickHouseBeaconStore>(ClickHouseTarget::Parse(spec), lateMs);
    throw std::invalid_argument("a store is sqlite:PATH or clickhouse://HOST:PORT/DATABASE, not " +
                                spec);
}

}  // namespace DevServer
