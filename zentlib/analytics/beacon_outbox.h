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
// Memory: a batch that can no longer grow (any but the newest) is compressed on
// a worker and then kept, and written, as gzip; only the newest is held plain.
// The bodies are identical after inflation, so a retry still sends the same
// bytes.
//
// Bounds: past `maxBytes` of batch bodies as held (compressed where they are,
// so the bound is the file's size and the memory taken alike) or `maxAgeMs` of
// age the oldest batches are given up (never the newest), logged at error
// severity and counted in the preference store until TakeDroppedToReport()
// hands the count on; so is a batch the owner gives up (GiveUp).
//
// Main thread, apart from the writer's own thread and the workers that read
// the file and compress batches (they post their results to the main loop).
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/async/task.h"
#include "platform/async/weak_handle.h"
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

    // Reads what an earlier run left in `folder` here and now (bounded; damaged
    // records are skipped and logged as a warning), oldest transmit_num first.
    BeaconOutbox(std::filesystem::path folder, Limits limits, int64_t nowUnixMs);
    // Reads it on a worker instead: the main loop takes the earlier run's
    // batches in at a later update phase, ahead of any appended meanwhile, and
    // then calls `onLoaded`. Until then Oldest() offers nothing (the earlier
    // run's batches go first) and the file is not rewritten (it still holds
    // them); WriteNow and the destructor wait for the read.
    struct ReadOnWorker {
        int64_t nowUnixMs = 0;  // for the age bound of what was read
        // Main thread, possibly inside WriteNow: keep it to scheduling work.
        std::function<void()> onLoaded;
    };
    BeaconOutbox(std::filesystem::path folder, Limits limits, ReadOnWorker read);
    ~BeaconOutbox();  // lets a waiting write land first
    BeaconOutbox(const BeaconOutbox&) = delete;
    BeaconOutbox& operator=(const BeaconOutbox&) = delete;

    const std::filesystem::path& folder() const { return _folder; }
    const std::filesystem::path& file() const { return _file; }
    const Limits& limits() const { return _limits; }
    // Whether the earlier run's batches are in.
    bool Loaded() const { return !_pendingRead; }
    // Completes on the main loop once they are (at once when they are);
    // never, for a waiter of an outbox taken down before.
    Tasks::Task<void> WhenLoaded() const { return _loaded.GetTask(); }

    // Keeps `batch` as the newest, applies the bounds and hands the file to the
    // background writer.
    void Append(OutboxBatch batch, int64_t nowUnixMs);
    // The oldest batch, or null when there is none or the file is still being read.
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

    // The batches held (this run's only, while the file is still being read).
    size_t Count() const { return _batches.size(); }
    // Nothing held, and nothing left to read.
    bool Empty() const { return _batches.empty() && !_pendingRead; }
    int64_t Bytes() const { return _bytes; }
    // Beacons in all the batches held.
    int64_t Beacons() const;
    std::vector<int64_t> TransmitNums() const;
    size_t DamagedRecordsAtLoad() const { return _damagedAtLoad; }

    // What a read of the file gives (internal to the outbox's reading).
    struct ReadBatches {
        std::vector<std::shared_ptr<const OutboxBatch>> batches;  // oldest first
        size_t damagedRecords = 0;
        size_t damagedBytes = 0;
    };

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
    struct PendingRead;
    enum class TakenBy { MainLoop, Wait, Teardown };
    void TakeRead(TakenBy by);
    void Load(ReadBatches read, const std::string& failure, int64_t nowUnixMs);
    void AwaitRead(TakenBy by);
    void Compress(size_t index);
    void TookCompressed(const std::shared_ptr<const OutboxBatch>& plain, std::string gz);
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
    // The worker's read of the file until the main loop takes it.
    std::shared_ptr<PendingRead> _pendingRead;
    std::function<void()> _onLoaded;
    Tasks::TaskCompletionSource<void> _loaded;
    bool _writeDeferred = false;
    // What the writer gets of all batches but the newest; null once any of them changed.
    std::shared_ptr<const std::vector<std::shared_ptr<const OutboxBatch>>> _sealedSnapshot;
    // Batches handed to a worker for compression.
    std::unordered_set<const OutboxBatch*> _compressing;
    Vexel::CoalescingWriter _writer;
    Tasks::WeakHandleFactory _alive;
};

}  // namespace Zentro::Zentlib
