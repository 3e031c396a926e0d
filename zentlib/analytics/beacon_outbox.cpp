#include "zentlib/analytics/beacon_outbox.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

#include "platform/async/main_loop.h"
#include "platform/async/worker_pool.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "platform/engine/files.h"
#include "platform/engine/preferences.h"
#include "zentlib/net/gzip.h"

namespace Zentro::Zentlib {

namespace {

// A file larger than this holds more than any bound allows; only this much of
// it is read, so a hostile or runaway file cannot take the memory.
int64_t ReadLimit(const BeaconOutbox::Limits& limits) {
    return std::max<int64_t>(limits.maxBytes * 2, 16 << 20);
}

int64_t BatchBytes(const OutboxBatch& b) {
    return static_cast<int64_t>(b.body.size() + b.label.size());
}

// The file's batches, ready for the outbox: oldest transmit_num first, each
// number once, those kept compressed checked once (a stored body that does not
// inflate could never be sent, and would hold back every batch behind it, so
// it counts as damaged). Any thread: the whole read runs on a worker.
BeaconOutbox::ReadBatches ReadRecords(const std::filesystem::path& file, int64_t limit) {
    BeaconOutbox::ReadBatches read;
    const auto text = Vexel::Files::ReadPrefixIfExists(file, static_cast<size_t>(limit));
    if (!text || text->empty()) return read;
    auto parsed = OutboxRecord::Parse(*text);
    read.damagedRecords = parsed.damagedRecords;
    read.damagedBytes = parsed.damagedBytes;
    std::erase_if(parsed.batches, [&](const OutboxBatch& b) {
        if (!b.gzipBody) return false;
        try {
            (void)OutboxRecord::PlainBody(b);
            return false;
        } catch (const std::exception&) {
            ++read.damagedRecords;
            read.damagedBytes += b.body.size();
            return true;
        }
    });
    std::stable_sort(
        parsed.batches.begin(), parsed.batches.end(),
        [](const OutboxBatch& a, const OutboxBatch& b) { return a.transmitNum < b.transmitNum; });
    for (auto& b : parsed.batches) {
        if (!read.batches.empty() && read.batches.back()->transmitNum == b.transmitNum) continue;
        read.batches.push_back(std::make_shared<const OutboxBatch>(std::move(b)));
    }
    return read;
}

std::shared_ptr<const OutboxBatch> WithBody(const OutboxBatch& b, std::string body, bool gzip) {
    auto out = std::make_shared<OutboxBatch>();
    out->transmitNum = b.transmitNum;
    out->createdUnixMs = b.createdUnixMs;
    out->firstRecordNum = b.firstRecordNum;
    out->lastRecordNum = b.lastRecordNum;
    out->beaconCount = b.beaconCount;
    out->logErrorsAsInfo = b.logErrorsAsInfo;
    out->label = b.label;
    out->body = std::move(body);
    out->gzipBody = gzip;
    return out;
}

}  // namespace

struct BeaconOutbox::PendingRead {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    ReadBatches parsed;
    std::string failure;
    int64_t nowUnixMs = 0;
};

BeaconOutbox::BeaconOutbox(std::filesystem::path folder, Limits limits, int64_t nowUnixMs)
    : _folder(std::move(folder)),
      _file(_folder / FILE_NAME),
      _limits(limits),
      _retry(limits.retryBaseMs, limits.retryMaxMs),
      _jitterState(std::random_device{}() | (uint64_t(std::random_device{}()) << 32) | 1) {
    ReadBatches parsed;
    std::string failure;
    try {
        parsed = ReadRecords(_file, ReadLimit(_limits));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    Load(std::move(parsed), failure, nowUnixMs);
    _loaded.TrySetResult();
}

BeaconOutbox::BeaconOutbox(std::filesystem::path folder, Limits limits, ReadOnWorker read)
    : _folder(std::move(folder)),
      _file(_folder / FILE_NAME),
      _limits(limits),
      _retry(limits.retryBaseMs, limits.retryMaxMs),
      _jitterState(std::random_device{}() | (uint64_t(std::random_device{}()) << 32) | 1),
      _pendingRead(std::make_shared<PendingRead>()),
      _onLoaded(std::move(read.onLoaded)) {
    _pendingRead->nowUnixMs = read.nowUnixMs;
    // The read reports to the main loop; the outbox may be gone by then, and
    // WriteNow or the destructor may have taken the result already.
    auto job = [pending = _pendingRead, file = _file, limit = ReadLimit(_limits),
                poster = Tasks::MainLoop::Current().Poster(), alive = _alive.GetHandle(), this] {
        ReadBatches parsed;
        std::string failure;
        try {
            parsed = ReadRecords(file, limit);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        {
            std::lock_guard lock(pending->mutex);
            pending->parsed = std::move(parsed);
            pending->failure = std::move(failure);
            pending->finished = true;
        }
        pending->done.notify_all();
        poster.Post([alive, this] {
            if (alive.IsAlive()) TakeRead(TakenBy::MainLoop);
        });
    };
    Tasks::WorkerPool::Shared().Enqueue(std::move(job));
}

BeaconOutbox::~BeaconOutbox() {
    // This run's batches reach the file too, behind the earlier run's; nobody
    // is told any more.
    _onLoaded = nullptr;
    _alive.Invalidate();
    AwaitRead(TakenBy::Teardown);
}

void BeaconOutbox::AwaitRead(TakenBy by) {
    if (!_pendingRead) return;
    {
        std::unique_lock lock(_pendingRead->mutex);
        _pendingRead->done.wait(lock, [&] { return _pendingRead->finished; });
    }
    TakeRead(by);
}

void BeaconOutbox::TakeRead(TakenBy by) {
    if (!_pendingRead) return;
    std::shared_ptr<PendingRead> read = std::move(_pendingRead);
    _pendingRead.reset();
    ReadBatches parsed;
    std::string failure;
    {
        std::lock_guard lock(read->mutex);
        parsed = std::move(read->parsed);
        failure = std::move(read->failure);
    }
    Load(std::move(parsed), failure, read->nowUnixMs);
    switch (by) {
        case TakenBy::MainLoop:
            // At the next update, after everything posted with the read: work the
            // workers post lands in the order the threads finish, and a flush that
            // went on at once would build its batch before or after a beacon
            // another worker's completion tracks in the same update, as it happens.
            if (Tasks::MainLoop* loop = Tasks::MainLoop::TryCurrent())
                loop->AtNextUpdate([loaded = _loaded]() mutable { loaded.TrySetResult(); });
            else
                _loaded.TrySetResult();
            break;
        case TakenBy::Wait:
            // Inside WriteNow: the waiters go on at the next update, not in
            // the middle of the write.
            if (Tasks::MainLoop* loop = Tasks::MainLoop::TryCurrent())
                loop->AtNextUpdate([loaded = _loaded]() mutable { loaded.TrySetResult(); });
            else
                _loaded.TrySetResult();
            break;
        case TakenBy::Teardown:
            // Nothing of the run is left for them to go on with.
            Tasks::KeepAbandoned([loaded = _loaded] { (void)loaded; });
            return;
    }
    if (_onLoaded) {
        auto onLoaded = std::move(_onLoaded);
        _onLoaded = nullptr;
        // Its failure must not cost the write a pause is waiting to make.
        try {
            onLoaded();
        } catch (const std::exception& e) {
            Vexel::Debug::LogWarning(std::string("After the beacon outbox was read: ") + e.what());
        }
    }
}

void BeaconOutbox::Load(ReadBatches read, const std::string& failure, int64_t nowUnixMs) {
    if (!failure.empty())
        Vexel::Debug::LogWarning("Could not read the beacon outbox " + _file.string() + ": " +
                                 failure);
    _damagedAtLoad = read.damagedRecords;
    if (read.damagedRecords > 0)
        Vexel::Debug::LogWarning("The beacon outbox had " + std::to_string(read.damagedRecords) +
                                 " damaged record(s) (" + std::to_string(read.damagedBytes) +
                                 " bytes), skipped; the other batches are kept");
    for (auto& b : read.batches) {
        MarkAttempted(b->transmitNum);
        _bytes += BatchBytes(*b);
    }
    // The earlier run's batches go ahead of any this run appended meanwhile.
    const bool appendedMeanwhile = !_batches.empty();
    _sealedSnapshot.reset();
    _batches.insert(_batches.begin(), std::make_move_iterator(read.batches.begin()),
                    std::make_move_iterator(read.batches.end()));
    const size_t before = _batches.size();
    ApplyBounds(nowUnixMs, appendedMeanwhile);
    if (_batches.size() != before || read.damagedRecords > 0 || _writeDeferred) SubmitWrite();
    _writeDeferred = false;
    for (size_t i = 0; i + 1 < _batches.size(); ++i) Compress(i);
}

std::vector<int64_t> BeaconOutbox::TransmitNums() const {
    std::vector<int64_t> nums;
    for (auto& b : _batches) nums.push_back(b->transmitNum);
    return nums;
}

int64_t BeaconOutbox::Beacons() const {
    int64_t beacons = 0;
    for (auto& b : _batches) beacons += b->beaconCount;
    return beacons;
}

void BeaconOutbox::Append(OutboxBatch batch, int64_t nowUnixMs) {
    _bytes += BatchBytes(batch);
    _sealedSnapshot.reset();
    _batches.push_back(std::make_shared<const OutboxBatch>(std::move(batch)));
    ApplyBounds(nowUnixMs, true);
    SubmitWrite();
    // The one before it can no longer grow.
    if (_batches.size() >= 2) Compress(_batches.size() - 2);
}

std::shared_ptr<const OutboxBatch> BeaconOutbox::Oldest() const {
    return _batches.empty() || _pendingRead ? nullptr : _batches.front();
}

// Compression runs on a worker (a batch of 100 beacons takes about a
// millisecond, more than a frame can spare); the main loop then swaps the
// compressed form in, if the batch is still held as it was.
void BeaconOutbox::Compress(size_t index) {
    const std::shared_ptr<const OutboxBatch>& batch = _batches[index];
    if (batch->gzipBody || _compressing.contains(batch.get())) return;
    Tasks::MainLoop* loop = Tasks::MainLoop::TryCurrent();
    if (!loop || !_alive.GetHandle().IsAlive()) return;  // none, or being taken down
    _compressing.insert(batch.get());
    auto job = [plain = batch, poster = loop->Poster(), alive = _alive.GetHandle(), this] {
        std::string gz;
        try {
            gz = GzipCompress(plain->body);
        } catch (const std::exception&) {
            gz.clear();  // kept plain
        }
        poster.Post([plain, gz = std::move(gz), alive, this]() mutable {
            if (alive.IsAlive()) TookCompressed(plain, std::move(gz));
        });
    };
    Tasks::WorkerPool::Shared().Enqueue(std::move(job));
}

void BeaconOutbox::TookCompressed(const std::shared_ptr<const OutboxBatch>& plain, std::string gz) {
    _compressing.erase(plain.get());
    if (gz.empty() || gz.size() >= plain->body.size()) return;
    auto it = std::find(_batches.begin(), _batches.end(), plain);
    if (it == _batches.end()) return;  // answered, given up or replaced meanwhile
    // The compressor's buffer is sized for the worst case: keep only the bytes.
    auto compressed = WithBody(*plain, std::string(gz), true);
    _bytes += BatchBytes(*compressed) - BatchBytes(*plain);
    _sealedSnapshot.reset();
    *it = std::move(compressed);
    SubmitWrite();
}

std::shared_ptr<const OutboxBatch> BeaconOutbox::NewestUnsent() const {
    if (_batches.empty() || _batches.back()->transmitNum <= _lastAttempted) return nullptr;
    return _batches.back();
}

void BeaconOutbox::ReplaceNewest(OutboxBatch batch, int64_t nowUnixMs) {
    if (_batches.empty()) return Append(std::move(batch), nowUnixMs);
    _bytes -= BatchBytes(*_batches.back());
    _bytes += BatchBytes(batch);
    _batches.back() = std::make_shared<const OutboxBatch>(std::move(batch));
    ApplyBounds(nowUnixMs, true);
    SubmitWrite();
}

void BeaconOutbox::Remove(int64_t transmitNum) {
    auto it = std::find_if(_batches.begin(), _batches.end(),
                           [&](auto& b) { return b->transmitNum == transmitNum; });
    if (it == _batches.end()) return;  // given up by the bounds while its upload ran
    _bytes -= BatchBytes(**it);
    _sealedSnapshot.reset();
    _batches.erase(it);
    SubmitWrite();
}

void BeaconOutbox::ApplyBounds(int64_t nowUnixMs, bool keepNewest) {
    Dropped dropped;
    int64_t firstDropped = 0, lastDropped = 0;
    const size_t keep = keepNewest ? 1 : 0;
    while (_batches.size() > keep) {
        const OutboxBatch& oldest = *_batches.front();
        const bool tooOld = nowUnixMs - oldest.createdUnixMs > _limits.maxAgeMs;
        if (!tooOld && _bytes <= _limits.maxBytes) break;
        if (dropped.batches == 0) firstDropped = oldest.transmitNum;
        lastDropped = oldest.transmitNum;
        ++dropped.batches;
        dropped.beacons += static_cast<int>(oldest.beaconCount);
        _bytes -= BatchBytes(oldest);
        _sealedSnapshot.reset();
        _batches.pop_front();
    }
    if (dropped.batches == 0) return;
    Vexel::PlayerPrefs::SetInt(
        DROPPED_BATCHES_KEY, Vexel::PlayerPrefs::GetInt(DROPPED_BATCHES_KEY, 0) + dropped.batches);
    Vexel::PlayerPrefs::SetInt(
        DROPPED_BEACONS_KEY, Vexel::PlayerPrefs::GetInt(DROPPED_BEACONS_KEY, 0) + dropped.beacons);
    Vexel::Debug::LogError("Gave up " + std::to_string(dropped.batches) +
                           " unsent beacon batch(es) (" + std::to_string(dropped.beacons) +
                           " beacons, transmit_num " + std::to_string(firstDropped) + " to " +
                           std::to_string(lastDropped) + "): the outbox keeps at most " +
                           std::to_string(_limits.maxBytes) + " bytes for at most " +
                           std::to_string(_limits.maxAgeMs) + " ms");
}

void BeaconOutbox::CountDropped(int batches, int beacons) {
    Vexel::PlayerPrefs::SetInt(DROPPED_BATCHES_KEY,
                               Vexel::PlayerPrefs::GetInt(DROPPED_BATCHES_KEY, 0) + batches);
    Vexel::PlayerPrefs::SetInt(DROPPED_BEACONS_KEY,
                               Vexel::PlayerPrefs::GetInt(DROPPED_BEACONS_KEY, 0) + beacons);
}

void BeaconOutbox::GiveUp(int64_t transmitNum, const std::string& reason) {
    auto it = std::find_if(_batches.begin(), _batches.end(),
                           [&](auto& b) { return b->transmitNum == transmitNum; });
    if (it == _batches.end()) return;
    const int beacons = static_cast<int>((*it)->beaconCount);
    _bytes -= BatchBytes(**it);
    _sealedSnapshot.reset();
    _batches.erase(it);
    CountDropped(1, beacons);
    Vexel::Debug::LogError("Gave up the beacon batch transmit_num " + std::to_string(transmitNum) +
                           " (" + std::to_string(beacons) + " beacons): " + reason);
    SubmitWrite();
}

BeaconOutbox::Dropped BeaconOutbox::TakeDroppedToReport() {
    Dropped d{Vexel::PlayerPrefs::GetInt(DROPPED_BATCHES_KEY, 0),
              Vexel::PlayerPrefs::GetInt(DROPPED_BEACONS_KEY, 0)};
    if (d.batches != 0 || d.beacons != 0) {
        Vexel::PlayerPrefs::DeleteKey(DROPPED_BATCHES_KEY);
        Vexel::PlayerPrefs::DeleteKey(DROPPED_BEACONS_KEY);
    }
    return d;
}

double BeaconOutbox::NextJitterUnit() {
    // xorshift64*: jitter needs spread, not secrecy.
    _jitterState ^= _jitterState >> 12;
    _jitterState ^= _jitterState << 25;
    _jitterState ^= _jitterState >> 27;
    return double((_jitterState * 0x2545F4914F6CDD1DULL) >> 11) * 0x1.0p-53;
}

std::string BeaconOutbox::Snapshot() const {
    std::string text;
    text.reserve(static_cast<size_t>(_bytes) + _batches.size() * 64);
    for (auto& b : _batches) OutboxRecord::Append(text, *b);
    return text;
}

void BeaconOutbox::SubmitWrite() {
    // The file still holds the earlier run's batches, which are not in yet.
    if (_pendingRead) {
        _writeDeferred = true;
        return;
    }
    if (auto failure = _writer.TakeFailure()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            Vexel::Debug::LogWarning(std::string("Could not write the beacon outbox (kept in "
                                                 "memory, written again with the next change): ") +
                                     e.what());
        }
    }
    // The batches are shared, not copied: the main thread hands over pointers,
    // the writer's thread formats the records. The list of all but the newest
    // is made again only when one of them changes, not for every beacon the
    // newest takes in.
    if (!_sealedSnapshot)
        _sealedSnapshot = std::make_shared<const std::vector<std::shared_ptr<const OutboxBatch>>>(
            _batches.begin(), _batches.empty() ? _batches.end() : _batches.end() - 1);
    std::shared_ptr<const OutboxBatch> newest = _batches.empty() ? nullptr : _batches.back();
    _writer.Submit([file = _file, sealed = _sealedSnapshot, newest = std::move(newest)] {
        std::string text;
        for (auto& b : *sealed) OutboxRecord::Append(text, *b);
        if (newest) OutboxRecord::Append(text, *newest);
        Vexel::Files::WriteAtomically(file, text);
    });
}

void BeaconOutbox::WriteNow() {
    try {
        AwaitRead(TakenBy::Wait);
        const std::string text = Snapshot();
        _writer.RunNow([&] { Vexel::Files::WriteAtomically(_file, text); });
    } catch (const std::exception& e) {
        Vexel::Debug::LogWarning(std::string("Could not write the beacon outbox: ") + e.what());
    }
}

void BeaconOutbox::WaitForWrites() {
    _writer.WaitIdle();
}

}  // namespace Zentro::Zentlib
