#pragma once
// Batches that were built and not yet answered with a 2xx, kept in one file of
// the player's persistent data folder ("beacon_outbox.bin", records of
// outbox_record.h) so that neither a failed upload nor the end of the process
// loses them. The file is rewritten whole by a background writer after every
// change (at most one write runs and one waits; a newer snapshot replaces the
// waiting one), and on the calling thread at pause and quit (WriteNow), when the
// phone may kill the app next. A completed write holds every batch appended
// before its snapshot, minus those already answered.
//
// Bounds: past `maxBytes` of batch bodies or `maxAgeMs` of age the oldest
// batches are given up (never the newest), logged at error severity and counted
// in the preference store until TakeDroppedToReport() hands the count on; so is
// a batch the owner gives up (GiveUp).
// Main thread, apart from the writer's own thread.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/coalescing_writer.h"
#include "zentlib/analytics/outbox_record.h"
#include "zentlib/analytics/upload_retry_policy.h"

namespace Zentro::Zentlib {

class BeaconOutbox {
  public:
    static constexpr const char* FILE_NAME = "beacon_outbox.bin";
    // Preference keys of the count of given-up batches not yet reported.
    static constexpr const char* DROPPED_BATCHES_KEY = "outbox_dropped_batches";
    static constexpr const char* DROPPED_BEACONS_KEY = "outbox_dropped_beacons";

    struct Limits {
        int64_t maxBytes = 4 << 20;
        int64_t maxAgeMs = int64_t(7) * 24 * 3600 * 1000;
        int64_t retryBaseMs = 2000;
        int64_t retryMaxMs = 300000;
    };

    // Reads what an earlier run left in `folder` (bounded; damaged records are
    // skipped and logged as a warning), oldest transmit_num first.
    BeaconOutbox(std::filesystem::path folder, Limits limits, int64_t nowUnixMs);
    ~BeaconOutbox();  // lets a waiting write land first
    BeaconOutbox(const BeaconOutbox&) = delete;
    BeaconOutbox& operator=(const BeaconOutbox&) = delete;

    const std::filesystem::path& folder() const { return _folder; }
    const std::filesystem::path& file() const { return _file; }
    const Limits& limits() const { return _limits; }

    // Keeps `batch` as the newest, applies the bounds and hands the file to the
    // background writer.
    void Append(OutboxBatch batch, int64_t nowUnixMs);
    // The oldest batch, or null when there is none.
    std::shared_ptr<const OutboxBatch> Oldest() const;
    // The newest batch when no upload of it has started (it may still grow),
    // else null.
    std::shared_ptr<const OutboxBatch> NewestUnsent() const;
    // Puts `batch` in place of the newest one, which it extends, and writes the file.
    void ReplaceNewest(OutboxBatch batch, int64_t nowUnixMs);
    // An upload of the batch with this transmit number starts.
    void MarkAttempted(int64_t transmitNum) {
        if (transmitNum > _lastAttempted) _lastAttempted = transmitNum;
    }
    // Forgets the batch with this transmit number (answered) and writes the file.
    void Remove(int64_t transmitNum);
    // Gives the batch up for `reason` (logged as an error, counted as dropped)
    // and writes the file.
    void GiveUp(int64_t transmitNum, const std::string& reason);
    // Writes the file here and now (pause, quit); a failure is logged, not thrown.
    void WriteNow();
    // Blocks until the background writer is idle (tests and teardown).
    void WaitForWrites();

    size_t Count() const { return _batches.size(); }
    bool Empty() const { return _batches.empty(); }
    int64_t Bytes() const { return _bytes; }
    // Beacons in all the batches held.
    int64_t Beacons() const;
    std::vector<int64_t> TransmitNums() const;
    size_t DamagedRecordsAtLoad() const { return _damagedAtLoad; }

    struct Dropped {
        int batches = 0;
        int beacons = 0;
    };
    // The given-up count not yet reported, and resets it.
    Dropped TakeDroppedToReport();

    UploadRetryPolicy& retry() { return _retry; }
    // Jitter for the next back-off, in [0, 1).
    double NextJitterUnit();

  private:
    void ApplyBounds(int64_t nowUnixMs, bool keepNewest);
    void CountDropped(int batches, int beacons);
    void SubmitWrite();
    std::string Snapshot() const;

    std::filesystem::path _folder;
    std::filesystem::path _file;
    Limits _limits;
    std::deque<std::shared_ptr<const OutboxBatch>> _batches;
    int64_t _bytes = 0;
    size_t _damagedAtLoad = 0;
    // Uploads go oldest first: every batch up to this transmit number may have
    // been sent (those an earlier run left, too).
    int64_t _lastAttempted = INT64_MIN;
    UploadRetryPolicy _retry;
    uint64_t _jitterState;
    Vexel::CoalescingWriter _writer;
};

}  // namespace Zentro::Zentlib
