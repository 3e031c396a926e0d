#pragma once
// The store on a ClickHouse cluster, over its HTTP interface (written for the
// SQL of version 18.16). Tables, in the named database:
//   beacons_local   one row per beacon: its fields, the common record's, the
//                   device and run, the received time; ReplacingMergeTree
//                   ordered by (device_id, run_id, record_num), so a beacon
//                   sent again collapses to its first copy; read with FINAL
//   batches_local   one row per arrival of a batch, repeats included
//   pings_local, config_requests_local
// With a cluster (named in the server's <remote_servers>), the tables without
// "_local" are Distributed over it, sharded by cityHash64(device_id): one
// device's runs stay on one shard. An upload is answered stored only once the
// shard that holds it has acknowledged it: given the shards' HTTP addresses,
// the ingest inserts into the device's shard itself (the Distributed table's
// own rule, cityHash64(device_id) % shards), so a shard that is down refuses
// only its own devices; without them, through the Distributed table with
// insert_distributed_sync, where 18.16 needs every shard up for any insert.
// Without a cluster the local tables are used directly (a single server).
//
// The ingest keeps no state of its own: several processes may write to one
// cluster. One writer thread per store takes what is queued and sends one
// INSERT per table for it. Values reach SQL as JSON rows or as escaped
// literals (Quote), never as pasted text.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tools/devserver/beacon_store.h"
#include "tools/devserver/store_job_queue.h"

namespace DevServer {

struct ClickHouseTarget {
    std::string host;
    int port = 8123;  // the HTTP interface
    std::string database;
    std::string cluster;  // empty: a single server, local tables only
    // Every shard's HTTP host and port, in the cluster's order: the local
    // tables are made there at start, and inserts go there directly.
    std::vector<std::pair<std::string, int>> shards;

    // "clickhouse://HOST:PORT/DATABASE[?cluster=NAME&shard=HOST:PORT...]".
    // Throws std::invalid_argument.
    static ClickHouseTarget Parse(const std::string& url);
};

class ClickHouseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ClickHouseBeaconStore : public BeaconStore {
  public:
    // Creates what is missing of the schema; throws ClickHouseError when a
    // server does not answer or refuses.
    ClickHouseBeaconStore(ClickHouseTarget target, int64_t lateMs);
    ~ClickHouseBeaconStore() override;

    StoreOutcome StoreBatch(CheckedBatch batch, int64_t receivedMs, size_t bytes,
                            std::string& error) override;
    void StorePing(CheckedPing ping, int64_t receivedMs) override;
    void StoreConfigRequest(ConfigRequestRecord record) override;

    nlohmann::ordered_json Totals() const override;
    nlohmann::ordered_json Beacons(const BeaconFilter& filter, std::optional<int64_t> beforeId,
                                   int limit) const override;
    nlohmann::ordered_json Counts(const BeaconFilter& filter) const override;
    nlohmann::ordered_json Runs() const override;
    nlohmann::ordered_json Timeline(const std::string& runId) const override;
    nlohmann::ordered_json Experiments() const override;
    nlohmann::ordered_json ConfigRequests() const override;
    nlohmann::ordered_json Pings() const override;
    nlohmann::ordered_json Variants() const override;
    nlohmann::ordered_json Revenue() const override;
    nlohmann::ordered_json Series(const BeaconFilter& filter,
                                  std::optional<int64_t> day) const override;
    nlohmann::ordered_json Funnel() const override;
    nlohmann::ordered_json Devices() const override;
    nlohmann::ordered_json TimelinePage(const std::string& runId, std::optional<int64_t> fromRecord,
                                        int limit) const override;
    nlohmann::ordered_json ListSizes() const override;
    std::string Describe() const override;

    // A text as a ClickHouse string literal, quotes included.
    static std::string Quote(std::string_view text);
    // The rows of a SELECT (JSONCompact's "data"); throws ClickHouseError.
    nlohmann::ordered_json Select(const std::string& sql) const;
    // One statement on the given server (default: this store's); throws ClickHouseError.
    std::string Execute(const std::string& sql, const std::string& host = "", int port = 0) const;

    static constexpr size_t MAX_ANSWER_BYTES = size_t{64} << 20;
    // How long a server has for one statement; an insert that takes longer is
    // answered Failed (and may still land: a repeat later, never a loss).
    static constexpr int STATEMENT_SECONDS = 15;

  private:
    void CreateSchema(const std::string& host, int port, bool withDistributed) const;
    void WriterLoop();
    void CatchUp() const;
    uint64_t NextId(int64_t receivedMs);
    // "db.name" of what the queries read and the inserts write.
    std::string Table(const char* name) const;
    std::string FilterSql(const BeaconFilter& filter) const;
    // The shard index of each device; on the writer thread. Throws ClickHouseError.
    std::map<std::string, int> ShardsOf(const std::set<std::string>& devices);

    ClickHouseTarget _target;
    std::atomic<uint64_t> _lastId{0};
    std::map<std::string, int> _shardOfDevice;  // the writer's
    StoreJobQueue _jobs;
    std::thread _writer;
};

}  // namespace DevServer
