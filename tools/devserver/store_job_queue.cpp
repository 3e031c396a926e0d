/*
 * Passes records from many calling threads to a single writer and wakes the callers once their
 * records are dealt with. Jobs are shared pointers appended under one mutex; the writer swaps out
 * the whole deque, works on it unlocked, then Finish marks the jobs. Two running counters let
 * reads wait without tracking single jobs.
 */
#include "tools/devserver/store_job_queue.h"

namespace DevServer {

const std::string& StoreJob::deviceId() const {
    switch (kind) {
        case Kind::Batch:
            return batch.deviceId;
        case Kind::Ping:
            return ping.deviceId;
        case Kind::ConfigRequest:
            break;
    }
    return request.deviceId;
}

void StoreJobQueue::Queue(std::shared_ptr<StoreJob> job) {
    {
        std::lock_guard lock(_mutex);
        // Uploads come first: their devices keep them until they are answered.
        if (job->kind != StoreJob::Kind::Batch && _queue.size() >= BeaconStore::MAX_WAITING) return;
        _queue.push_back(std::move(job));
        // Counts accepted jobs only; counting a dropped one would keep _finished behind and make
        // CatchUp wait out its limit.
        ++_queued;
    }
    _work.notify_one();
}

std::shared_ptr<const StoreJob> StoreJobQueue::StoreBatch(CheckedBatch batch, int64_t receivedMs,
                                                          size_t bytes,
                                                          std::chrono::milliseconds limit) {
    auto job = std::make_shared<StoreJob>();
    job->kind = StoreJob::Kind::Batch;
    job->batch = std::move(batch);
    job->receivedMs = receivedMs;
    job->bytes = bytes;
    Queue(job);
    std::unique_lock lock(_mutex);
    // Giving up does not withdraw the job: the writer may still store the batch after null is
    // returned.
    if (!_done.wait_for(lock, limit, [&] { return job->finished; })) return nullptr;
    return job;
}

void StoreJobQueue::QueuePing(CheckedPing ping, int64_t receivedMs) {
    auto job = std::make_shared<StoreJob>();
    job->kind = StoreJob::Kind::Ping;
    job->ping = std::move(ping);
    job->receivedMs = receivedMs;
    Queue(std::move(job));
}

void StoreJobQueue::QueueConfigRequest(ConfigRequestRecord record) {
    auto job = std::make_shared<StoreJob>();
    job->kind = StoreJob::Kind::ConfigRequest;
    // Must be read before the record is moved from.
    job->receivedMs = record.receivedMs;
    job->request = std::move(record);
    Queue(std::move(job));
}

void StoreJobQueue::CatchUp(std::chrono::milliseconds limit) const {
    std::unique_lock lock(_mutex);
    const uint64_t before = _queued;  // what was queued before this read, not what comes later
    // With 7 queued and 5 finished, this waits for two more; an eighth job does not prolong it.
    _done.wait_for(lock, limit, [&] { return _stopping || _finished >= before; });
}

StoreJobs StoreJobQueue::TakeAll() {
    StoreJobs jobs;
    std::unique_lock lock(_mutex);
    _work.wait(lock, [&] { return _stopping || !_queue.empty(); });
    jobs.swap(_queue);
    return jobs;
}

void StoreJobQueue::Finish(const StoreJobs& jobs) {
    {
        std::lock_guard lock(_mutex);
        // Setting the flag under the mutex publishes the outcome fields, which the caller then
        // reads unlocked.
        for (const auto& job : jobs) job->finished = true;
        _finished += jobs.size();
    }
    _done.notify_all();
}

void StoreJobQueue::Stop() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _work.notify_all();
}

}  // namespace DevServer
