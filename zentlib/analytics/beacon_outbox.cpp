#include "zentlib/analytics/beacon_outbox.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <vector>

#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "platform/engine/files.h"
#include "platform/engine/preferences.h"

namespace Zentro::Zentlib {

namespace {

// A file larger than this holds more than any bound allows; only this much of
// it is read, so a hostile or runaway file cannot take the memory.
int64_t ReadLimit(const BeaconOutbox::Limits& limits) {
    return std::max<int64_t>(limits.maxBytes * 2, 16 << 20);
}

std::string ReadPrefix(const std::filesystem::path& file, int64_t limit) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string text;
    text.resize(static_cast<size_t>(limit));
    in.read(text.data(), limit);
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

int64_t BatchBytes(const OutboxBatch& b) {
    return static_cast<int64_t>(b.body.size() + b.label.size());
}

}  // namespace

BeaconOutbox::BeaconOutbox(std::filesystem::path folder, Limits limits, int64_t nowUnixMs)
    : _folder(std::move(folder)),
      _file(_folder / FILE_NAME),
      _limits(limits),
      _retry(limits.retryBaseMs, limits.retryMaxMs),
      _jitterState(std::random_device{}() | (uint64_t(std::random_device{}()) << 32) | 1) {
    std::string text;
    try {
        if (std::filesystem::exists(_file)) text = ReadPrefix(_file, ReadLimit(_limits));
    } catch (const std::exception& e) {
        Vexel::Debug::LogWarning("Could not read the beacon outbox " + _file.string() + ": " +
                                 e.what());
    }
    if (text.empty()) return;
    auto parsed = OutboxRecord::Parse(text);
    _damagedAtLoad = parsed.damagedRecords;
    if (parsed.damagedRecords > 0)
        Vexel::Debug::LogWarning("The beacon outbox had " + std::to_string(parsed.damagedRecords) +
                                 " damaged record(s) (" + std::to_string(parsed.damagedBytes) +
                                 " bytes), skipped; the other batches are kept");
    std::stable_sort(
        parsed.batches.begin(), parsed.batches.end(),
        [](const OutboxBatch& a, const OutboxBatch& b) { return a.transmitNum < b.transmitNum; });
    for (auto& b : parsed.batches) {
        if (!_batches.empty() && _batches.back()->transmitNum == b.transmitNum) continue;
        MarkAttempted(b.transmitNum);
        _bytes += BatchBytes(b);
        _batches.push_back(std::make_shared<const OutboxBatch>(std::move(b)));
    }
    const size_t before = _batches.size();
    ApplyBounds(nowUnixMs, false);
    if (_batches.size() != before || parsed.damagedRecords > 0) SubmitWrite();
}

BeaconOutbox::~BeaconOutbox() = default;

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
    _batches.push_back(std::make_shared<const OutboxBatch>(std::move(batch)));
    ApplyBounds(nowUnixMs, true);
    SubmitWrite();
}

std::shared_ptr<const OutboxBatch> BeaconOutbox::Oldest() const {
    return _batches.empty() ? nullptr : _batches.front();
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
    // the writer's thread formats the records.
    std::vector<std::shared_ptr<const OutboxBatch>> batches(_batches.begin(), _batches.end());
    _writer.Submit([file = _file, batches = std::move(batches)] {
        std::string text;
        for (auto& b : batches) OutboxRecord::Append(text, *b);
        Vexel::Files::WriteAtomically(file, text);
    });
}

void BeaconOutbox::WriteNow() {
    try {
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
