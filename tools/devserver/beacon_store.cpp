#include "tools/devserver/beacon_store.h"

#include <stdexcept>

#include "tools/devserver/clickhouse_beacon_store.h"
#include "tools/devserver/sqlite_beacon_store.h"

namespace DevServer {

using nlohmann::ordered_json;

void BeaconStore::SetOnStored(std::function<void(std::vector<std::string>)> listener) {
    std::lock_guard lock(_listenerMutex);
    _onStored = std::move(listener);
}

std::function<void(std::vector<std::string>)> BeaconStore::Listener() const {
    std::lock_guard lock(_listenerMutex);
    return _onStored;
}

std::vector<std::string> BeaconStore::WireColumns() {
    std::vector<std::string> columns = BeaconKeys();
    for (const auto& k : CommonKeys()) columns.push_back(k);
    return columns;
}

std::string BeaconStore::Excerpt(const std::string& text, size_t chars) {
    if (text.size() <= chars) return text;
    size_t cut = chars;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "…";
}

std::string BeaconStore::LiveForm(int64_t id, const CheckedBatch& b, const std::vector<Cell>& row,
                                  int64_t receivedMs) {
    static const size_t level = BeaconKeyIndex("level"), event = BeaconKeyIndex("event"),
                        data = BeaconKeyIndex("data"), record = BeaconKeyIndex("record_num"),
                        transmit = BeaconKeyIndex("transmit_num"), time = BeaconKeyIndex("time_ms"),
                        runMs = BeaconKeyIndex("run_ms"), hostname = CommonKeyIndex("hostname");
    ordered_json summary = ordered_json::object();
    summary["id"] = id;
    summary["run_id"] = b.runId;
    summary["device_id"] = b.deviceId;
    summary["hostname"] = b.common[hostname].text;
    summary["level"] = row[level].text;
    summary["event"] = row[event].text;
    summary["record_num"] = row[record].integer;
    summary["transmit_num"] = row[transmit].integer;
    summary["time_ms"] = row[time].integer;
    summary["run_ms"] = row[runMs].integer;
    summary["received_ms"] = receivedMs;
    summary["data"] = Excerpt(row[data].text, LIVE_DATA_CHARS);
    return summary.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::unique_ptr<BeaconStore> OpenBeaconStore(const std::string& spec,
                                             const std::filesystem::path& dataDir, int64_t lateMs) {
    if (spec.empty())
        return std::make_unique<SqliteBeaconStore>(dataDir / "beacons.sqlite", lateMs);
    if (spec.rfind("sqlite:", 0) == 0) {
        const std::filesystem::path path = spec.substr(7);
        if (path.empty()) throw std::invalid_argument("sqlite: needs a file name");
        return std::make_unique<SqliteBeaconStore>(path.is_absolute() ? path : dataDir / path,
                                                   lateMs);
    }
    if (spec.rfind("clickhouse://", 0) == 0)
        return std::make_unique<ClickHouseBeaconStore>(ClickHouseTarget::Parse(spec), lateMs);
    throw std::invalid_argument("a store is sqlite:PATH or clickhouse://HOST:PORT/DATABASE, not " +
                                spec);
}

}  // namespace DevServer
