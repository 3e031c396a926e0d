#pragma once
// The queue in front of a store's one writer thread. Uploads, pings and
// configuration requests are queued from the HTTP server's threads; the writer
// takes everything queued at once, writes it as one group and finishes the
// group's jobs, which lets their callers go on. An upload's caller waits
// (bounded) for its job's outcome; pings and requests are not waited for and
// are dropped when the writer is far behind. Reads wait (bounded) for what was
// queued before them, so they see it. Thread-safe; TakeAll and Finish belong
// to the writer.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "tools/devserver/beacon_store.h"

namespace DevServer {

// One record for the writer, and what became of it.
struct StoreJob {
    enum class Kind { Batch, Ping, ConfigRequest } kind = Kind::Batch;
    CheckedBatch batch;
    CheckedPing ping;
    ConfigRequestRecord request;
    int64_t receivedMs = 0;
    size_t bytes = 0;  // the upload's body
    // Set by the writer before it finishes the job.
    bool ok = false;
    bool repeat = false;  // a batch stored before
    std::string error;
    bool finished = false;  // guarded by the queue's mutex

    const std::string& deviceId() const;
};

using StoreJobs = std::deque<std::shared_ptr<StoreJob>>;

class StoreJobQueue {
  public:
    // Queues the batch and waits until the writer has finished it, at most
    // `limit`: the finished job, or null when the writer did not get to it.
    std::shared_ptr<const StoreJob> StoreBatch(CheckedBatch batch, int64_t receivedMs, size_t bytes,
                                               std::chrono::milliseconds limit);
    // Kept without waiting; dropped when BeaconStore::MAX_WAITING jobs are queued.
    void QueuePing(CheckedPing ping, int64_t receivedMs);
    void QueueConfigRequest(ConfigRequestRecord record);

    // Waits at most `limit` until every job queued before the call is finished.
    void CatchUp(std::chrono::milliseconds limit) const;

    // The writer: every job queued, once there is one; empty once the queue
    // is stopped and nothing is left.
    StoreJobs TakeAll();
    // The writer: the jobs' outcomes are set; their callers go on.
    void Finish(const StoreJobs& jobs);
    // The writer takes what is left, then TakeAll answers empty.
    void Stop();

  private:
    void Queue(std::shared_ptr<StoreJob> job);

    mutable std::mutex _mutex;
    std::condition_variable _work;
    mutable std::condition_variable _done;
    uint64_t _queued = 0, _finished = 0;  // jobs ever queued, and finished
    StoreJobs _queue;
    bool _stopping = false;
};

}  // namespace DevServer
