#pragma once
// The dev server's default store, a SQLite database: one row per beacon (its fields, the
// batch's common fields, the run id, the received time), one per batch, per
// start-up ping and per configuration request. WAL mode, one writer: a single
// thread owns the writing connection and is fed by a queue; every group of
// queued records it takes is one transaction. An upload is answered only once
// its batch is committed, so an answered batch is a stored batch. A batch
// already stored (same device, run and transmit_num) only counts a repeat on
// its row in `batches`. Reads run on
// the caller's thread, each on a connection of its own (WAL lets them run
// beside the writer). Values only ever reach SQL as bound parameters.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/devserver/beacon_store.h"
#include "tools/devserver/store_job_queue.h"

struct sqlite3;

namespace DevServer {

class SqliteBeaconStore : public BeaconStore {
  public:
    // Opens or creates the database; throws std::runtime_error with SQLite's words.
    // Beacons waiting longer than `lateMs` on the device before their batch was
    // sent count as late.
    SqliteBeaconStore(std::filesystem::path file, int64_t lateMs);
    // Stores what is queued, then stops the writer.
    ~SqliteBeaconStore() override;

    // Queues the batch and waits until the writer has committed it; Failed
    // when the database refused it or the writer did not get to it in time.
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
    std::string Describe() const override { return _file.string(); }

    const std::filesystem::path& file() const { return _file; }

  private:
    void WriterLoop(::sqlite3* db);
    // Reads see every write queued before them: they wait (bounded) until the
    // writer has committed what is queued. The viewer's reads come after the
    // uploads and requests they show.
    void CatchUp() const;

    std::filesystem::path _file;
    StoreJobQueue _jobs;
    std::thread _writer;
};

}  // namespace DevServer
