#pragma once
// The dev server's one store interface: what an upload, a ping and a
// configuration request leave behind, and every read the viewer and the query
// API make. Two stores answer it with the same results for the same input:
// SQLite in the data folder (sqlite_beacon_store.h, the default, nothing to
// install) and a ClickHouse cluster over HTTP (clickhouse_beacon_store.h).
// A new query is added here and in both. Thread-safe: uploads arrive on the
// HTTP server's threads, reads on any thread.
//
// A beacon is stored once per (device, run, record_num); a batch sent again
// (the same device, run and transmit_num) is counted as a repeat, never kept
// as a second copy. `id`s order what one store received and are that store's
// own: they differ between stores.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/devserver/beacon_wire_check.h"

namespace DevServer {

// The fields of a run's timeline rows, in the order every store selects them.
inline constexpr std::array<const char*, 9> TIMELINE_FIELDS = {
    "id",          "record_num", "transmit_num", "time_ms",    "run_ms",
    "session_num", "level",      "event",        "received_ms"};

struct ConfigRequestRecord {
    int64_t receivedMs = 0;
    std::string system, deviceId, env, appVersion;
    int status = 0;
    std::optional<std::string> servedVersion;
};

// Filters of the viewer; an absent one matches everything. `event` matches a
// prefix ("level." matches every level event).
struct BeaconFilter {
    std::optional<std::string> event, level, run, device;
};

enum class StoreOutcome {
    Stored,  // the batch is stored
    Repeat,  // it was stored before: counted as a repeat
    Failed,  // not stored (the store refused it, is down or did not answer in time)
};

class BeaconStore {
  public:
    virtual ~BeaconStore() = default;
    BeaconStore(const BeaconStore&) = delete;
    BeaconStore& operator=(const BeaconStore&) = delete;

    // Returns once the store has the batch (Stored, Repeat) or cannot take it
    // (Failed, `error` set); a batch is never reported stored before it is.
    virtual StoreOutcome StoreBatch(CheckedBatch batch, int64_t receivedMs, size_t bytes,
                                    std::string& error) = 0;
    // Kept without waiting; best effort.
    virtual void StorePing(CheckedPing ping, int64_t receivedMs) = 0;
    virtual void StoreConfigRequest(ConfigRequestRecord record) = 0;

    // Called after each stored group with the stored beacons' live form (one
    // JSON object text each), oldest first, on the store's own thread.
    void SetOnStored(std::function<void(std::vector<std::string>)> listener);

    // The viewer's reads. A read sees every write this store answered before it.
    virtual nlohmann::ordered_json Totals() const = 0;
    virtual nlohmann::ordered_json Beacons(const BeaconFilter& filter,
                                           std::optional<int64_t> beforeId, int limit) const = 0;
    virtual nlohmann::ordered_json Counts(const BeaconFilter& filter) const = 0;
    // Per run: record and transmit numbers seen, their gaps and repeats, late beacons.
    virtual nlohmann::ordered_json Runs() const = 0;
    virtual nlohmann::ordered_json Timeline(const std::string& runId) const = 0;
    virtual nlohmann::ordered_json Experiments() const = 0;
    virtual nlohmann::ordered_json ConfigRequests() const = 0;
    virtual nlohmann::ordered_json Pings() const = 0;

    // The analyst's figures (analyst_figures.h says what each counts); every
    // beacon counted once per (device, run, record_num).
    virtual nlohmann::ordered_json Variants() const = 0;
    virtual nlohmann::ordered_json Revenue() const = 0;
    // Beacons per minute over one UTC day (absent: the day of the newest
    // beacon received), under the filter.
    virtual nlohmann::ordered_json Series(const BeaconFilter& filter,
                                          std::optional<int64_t> day) const = 0;
    virtual nlohmann::ordered_json Funnel() const = 0;
    // Every device, with or without experiments, newest first: what its latest
    // beacon carried (experiments, configuration version and failure).
    virtual nlohmann::ordered_json Devices() const = 0;
    // Up to `limit` beacons of a run in record order from `fromRecord` on,
    // with the run's whole extent and where the next page starts.
    virtual nlohmann::ordered_json TimelinePage(const std::string& runId,
                                                std::optional<int64_t> fromRecord,
                                                int limit) const = 0;
    // How long each bounded list is in full: runs, devices, config_requests, pings.
    virtual nlohmann::ordered_json ListSizes() const = 0;

    // Where the data goes, for people: a file name, a server and database.
    virtual std::string Describe() const = 0;
    int64_t lateMs() const { return _lateMs; }

    // The stored wire columns: the beacon keys, then the common keys (run_id
    // among them), in wire order.
    static std::vector<std::string> WireColumns();

    // Limits every store keeps to.
    static constexpr int MAX_RUNS = 500;
    static constexpr int MAX_TIMELINE = 5000;
    static constexpr int MAX_DEVICES = 500;
    static constexpr int MAX_RECENT = 50;
    static constexpr size_t LIVE_DATA_CHARS = 600;
    // Records queued without a wait (pings, configuration requests) beyond
    // this are not kept: the writer is far behind, and uploads come first.
    static constexpr size_t MAX_WAITING = 100000;

  protected:
    explicit BeaconStore(int64_t lateMs) : _lateMs(lateMs) {}
    std::function<void(std::vector<std::string>)> Listener() const;
    // One stored beacon as the live feed carries it.
    static std::string LiveForm(int64_t id, const CheckedBatch& batch, const std::vector<Cell>& row,
                                int64_t receivedMs);
    // At most `chars` bytes of `text`, never splitting a UTF-8 sequence.
    static std::string Excerpt(const std::string& text, size_t chars);

  private:
    int64_t _lateMs;
    mutable std::mutex _listenerMutex;
    std::function<void(std::vector<std::string>)> _onStored;
};

// "sqlite:PATH" (a relative PATH is in `dataDir`), or
// "clickhouse://HOST:PORT/DATABASE[?cluster=NAME&shard=HOST:PORT...]". Throws
// std::invalid_argument for a spec it cannot read, std::runtime_error when the
// store cannot be opened.
std::unique_ptr<BeaconStore> OpenBeaconStore(const std::string& spec,
                                             const std::filesystem::path& dataDir, int64_t lateMs);

}  // namespace DevServer
