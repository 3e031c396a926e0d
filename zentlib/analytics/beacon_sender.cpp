#include "zentlib/analytics/beacon_sender.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/async/delay.h"
#include "platform/async/main_loop.h"
#include "platform/engine/application.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/device_profile.h"
#include "platform/engine/exception.h"
#include "zentlib/analytics/beacon_batch_writer.h"
#include "zentlib/core/async_utils.h"
#include "zentlib/core/fixed_decimal.h"
#include "zentlib/core/game_lifecycle_events.h"
#include "zentlib/core/os_utils.h"
#include "zentlib/core/persisted_data.h"
#include "zentlib/core/profiling_utils.h"
#include "zentlib/core/run_identity.h"
#include "zentlib/core/text_excerpt.h"
#include "zentlib/core/time_utils.h"
#include "zentlib/diagnostics/fps_service.h"
#include "zentlib/game/session_service.h"
#include "zentlib/net/gzip.h"
#include "zentlib/net/http_utils.h"
#include "zentlib/net/zentlib_settings.h"

namespace Zentro::Zentlib {

namespace {

// Stack traces of exceptions carry this placeholder on devices; it is noise.
constexpr std::string_view STACK_TRACE_PLACEHOLDER =
    "[0x00000] in <00000000000000000000000000000000>:0 ";

void RemoveAll(std::string& text, std::string_view what) {
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos))
        text.erase(pos, what.size());
}

// Whether `text` is the literal `word`, compared at its known length.
template <size_t N>
bool Is(std::string_view text, const char (&word)[N]) {
    return text.size() == N - 1 && std::memcmp(text.data(), word, N - 1) == 0;
}

const char* LevelColour(std::string_view level) {
    if (Is(level, "debug")) return "gray";
    if (Is(level, "info")) return "green";
    if (Is(level, "warn")) return "orange";
    return "red";
}

std::tm LocalTime(int64_t unixMs) {
    std::time_t seconds =
        static_cast<std::time_t>(unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return tm;
}

void TwoDigits(char* out, int v) {
    out[0] = static_cast<char>('0' + v / 10 % 10);
    out[1] = static_cast<char>('0' + v % 10);
}

// "HH:mm:ss"
std::string TimeOfDay(const std::tm& t) {
    char text[8];
    TwoDigits(text, t.tm_hour);
    text[2] = ':';
    TwoDigits(text + 3, t.tm_min);
    text[5] = ':';
    TwoDigits(text + 6, t.tm_sec);
    return std::string(text, 8);
}

// "yyyy-MM-dd"
std::string Date(const std::tm& t) {
    const int year = t.tm_year + 1900;
    if (year < 0 || year > 9999) return std::to_string(year) + "-00-00";
    char text[10];
    TwoDigits(text, year / 100);
    TwoDigits(text + 2, year % 100);
    text[4] = '-';
    TwoDigits(text + 5, t.tm_mon + 1);
    text[7] = '-';
    TwoDigits(text + 8, t.tm_mday);
    return std::string(text, 10);
}

// The local clock's texts for one second of Unix time. Every beacon reads the
// local time; the calendar conversion then runs once a second instead of once
// a beacon. What invalidates it: a new second (a change of time zone shows
// from the next second on). Main thread only, as tracking is.
using LocalSecond = BeaconSenderState::LocalSecond;

const LocalSecond& LocalClockAt(LocalSecond& cached, int64_t unixMs) {
    const int64_t second = unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000;
    if (second != cached.second) {
        const std::tm local = LocalTime(unixMs);
        cached.texts =
            std::make_shared<const LocalClockTexts>(LocalClockTexts{TimeOfDay(local), Date(local)});
        cached.second = second;
    }
    return cached;
}

// The byte length of the first `characters` characters (code points) of UTF-8
// text, or the whole length when it has no more. A character is a lead byte
// and the continuation bytes it announces, so a cut here never splits a
// sequence; a stray continuation byte counts as a character of its own, which
// keeps the prefix within four bytes per character whatever the text holds.
size_t CharacterPrefixBytes(const std::string& text, size_t characters) {
    size_t seen = 0;
    int pending = 0;  // continuation bytes the current lead byte still announces
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80 && pending > 0) {
            --pending;
            continue;
        }
        if (seen++ == characters) return i;
        pending = byte >= 0xF0 && byte < 0xF8   ? 3
                  : byte >= 0xE0 && byte < 0xF0 ? 2
                  : byte >= 0xC0 && byte < 0xE0 ? 1
                                                : 0;
    }
    return text.size();
}

// The text that stands for a value of the common record that cannot be read,
// as in the start-up ping.
constexpr const char* UNREADABLE_VALUE = "-";

// A value of the common record that cannot be read is sent as "-" rather than
// failing the record, which every batch of the run carries: one unreadable
// fact must not drop all of the run's analytics. The record is built once per
// run, so each failure is logged once. A beacon would be the pipeline reporting
// on itself; like its other failures this one goes to the developer log.
// False when `read` failed.
template <class F>
bool TryRead(const char* fields, F&& read) {
    try {
        read();
        return true;
    } catch (...) {
        Vexel::Debug::LogWarning(std::string("Failed to read the common record's ") + fields +
                                 ", sent as \"" + UNREADABLE_VALUE +
                                 "\": " + Vexel::ExceptionToString(std::current_exception()));
        return false;
    }
}

template <class F>
std::string TextOrDash(const char* field, F&& read) {
    std::string text;
    if (!TryRead(field, [&] { text = read(); })) return UNREADABLE_VALUE;
    return text;
}

BeaconCommons BuildCommons() {
    const RunIdentity* infra = RunIdentity::Current();
    if (!infra)
        throw Vexel::InvalidOperationException(
            "The infrastructure object must exist before the first beacon");
    BeaconCommons c;
    c.system = infra->System;
    c.component = infra->Component;
    c.hostname = infra->Hostname;
    c.env = infra->Env;
    c.ver = infra->Ver;
    // Both come from one reading of the description: it fails for both at once.
    if (!TryRead("os_name and os_major", [&] {
            auto [osName, osMajor] = OSUtils::GetOsData();
            c.os_name = std::move(osName);
            c.os_major = std::move(osMajor);
        })) {
        c.os_name = UNREADABLE_VALUE;
        c.os_major = UNREADABLE_VALUE;
    }
    c.ua_name = TextOrDash("ua_name", [] { return Vexel::Application::platform(); });
    std::tm local = LocalTime(TimeUtils::UnixTimeMs());
    c.timezone_offset_min = static_cast<int>(local.tm_gmtoff / 60);
    c.run_id = TextOrDash("run_id", [] {
        return std::to_string(GameLifecycleEvents::StartUnixTimeMs()) + "__" +
               Vexel::SystemInfo::deviceUniqueIdentifier();
    });
    c.run_num = PersistedData::CurrentRunNumber();
    return c;
}

// The wire record of a queued beacon, without its payload and transmit number.
BeaconIndividuals RecordOf(QueuedBeacon& queued) {
    BeaconIndividuals b;
    b.level = queued.level;
    b.module = std::move(queued.module);
    b.event = std::move(queued.event);
    b.profiles.emplace();
    if (queued.sections)
        for (auto& [name, stats] : *queued.sections) (*b.profiles)[name] = {stats[0], stats[1]};
    b.fps_data = std::move(queued.fps_data);
    if (queued.local) {
        b.local_time = queued.local->time;
        b.local_date = queued.local->date;
    }
    b.record_num = queued.record_num;
    b.time_ms = queued.time_ms;
    b.record_age_ms = queued.record_age_ms;
    b.session_num = queued.session_num;
    b.session_ms = queued.session_ms;
    b.run_ms = queued.run_ms;
    return b;
}

// Runs every modifier on one beacon; `data` is null when none reads the payload.
// A failing modifier is logged and skipped.
void RunModifiers(BeaconSenderState& st, BeaconIndividuals& b, ordered_json* data,
                  bool logErrorsAsInfo) {
    for (auto& [name, modifier] : st._modifiers) {
        try {
            if (modifier.withPayload)
                modifier.withPayload(b, *data);
            else if (modifier.recordOnly)
                modifier.recordOnly(b);
        } catch (const std::exception& e) {
            std::string message = "Failed to execute beacon modifier " + name +
                                  ", fail reason: " + Vexel::ExceptionToString(e);
            logErrorsAsInfo ? Vexel::Debug::Log(message) : Vexel::Debug::LogError(message);
        }
    }
}

// Releases the flush semaphore on every way out of a flush.
struct SemaphoreHold {
    AsyncSemaphore& semaphore;
    ~SemaphoreHold() { semaphore.Release(); }
};

}  // namespace

const std::string& BeaconSender::LOGGING_SERVER_URL() {
    BeaconSenderState& st = St();
    if (!st._loggingServerUrl) st._loggingServerUrl = ZentlibSettings::LoggingUrl() + "/p1";
    return *st._loggingServerUrl;
}

BeaconCommons& BeaconSender::Commons() {
    BeaconSenderState& st = St();
    if (!st._commons) st._commons = BuildCommons();
    return *st._commons;
}

void BeaconSender::Debug(const std::string& evt, const ordered_json& data,
                         const std::string& moduleName, bool logErrorsAsInfo) {
    TrackBeacon("debug", evt, data, moduleName, logErrorsAsInfo);
}
void BeaconSender::Info(const std::string& evt, const ordered_json& data,
                        const std::string& moduleName, bool logErrorsAsInfo) {
    TrackBeacon("info", evt, data, moduleName, logErrorsAsInfo);
}
void BeaconSender::Warn(const std::string& evt, const ordered_json& data,
                        const std::string& moduleName, bool logErrorsAsInfo) {
    TrackBeacon("warn", evt, data, moduleName, logErrorsAsInfo);
}
void BeaconSender::Error(const std::string& evt, const ordered_json& data,
                         const std::string& moduleName, bool logErrorsAsInfo) {
    TrackBeacon("error", evt, data, moduleName, logErrorsAsInfo);
}

void BeaconSender::AddModifier(const std::string& name, Modifier asyncModifier) {
    St()._modifiers[name] = {std::move(asyncModifier), nullptr};
}

void BeaconSender::AddRecordModifier(const std::string& name, RecordModifier modifier) {
    St()._modifiers[name] = {nullptr, std::move(modifier)};
}

std::string BeaconSender::SerializeData(const ordered_json& data) {
    // Bytes that are not UTF-8 are replaced rather than losing the beacon.
    std::string text;
    if (!data.empty()) text.reserve(64);
    BeaconBatchWriter::AppendJson(text, data);
    return text;
}

size_t BeaconSender::QueuedCount() {
    // Any thread: counting never makes the run's state.
    Runtime* runtime = Runtime::TryCurrent();
    BeaconSenderState* st = runtime ? runtime->Find<BeaconSenderState>() : nullptr;
    if (!st) return 0;
    std::lock_guard lock(st->_beaconQueueMutex);
    return st->_beaconQueue.size();
}

std::string BeaconSenderState::CachedLogLine::Text() const {
    std::string text;
    text.reserve(40 + event.size() + shownData.size());
    text += "<color=";
    text += colour;
    text += ">[";
    text += levelInitial;
    text += ' ';
    AppendFixedDecimal(text, seconds, 3);
    text += "] <b>";
    text += event;
    text += "</b> ";
    text += shownData;
    text += "</color>";
    return text;
}

std::vector<std::string> BeaconSender::GetSentBeaconStrings() {
    BeaconSenderState& st = St();
    std::vector<std::string> lines;
    lines.reserve(st._logStrings.size());
    for (const auto& line : st._logStrings) lines.push_back(line.Text());
    return lines;
}

void BeaconSender::WriteToLog(const std::string& logType, const std::string& level,
                              const std::string& event, const std::optional<std::string>& data,
                              float runMs) {
    WriteLogLines(logType.c_str(), level, event, data ? &*data : nullptr, runMs);
}

void BeaconSender::WriteLogLines(const char* logType, std::string_view level,
                                 const std::string& event, const std::string* data, float runMs) {
    const bool hasData = data && !Is(*data, "{}");
    const float seconds = runMs / 1000.0f;
    BeaconSenderState& st = St();
    // A log callback that tracks a beacon of its own writes its line elsewhere.
    std::string nested;
    std::string& line = st._writingLogLine ? nested : st._lineScratch;
    struct InUse {
        bool& flag;
        bool was = flag;
        ~InUse() { flag = was; }
    } inUse{st._writingLogLine};
    st._writingLogLine = true;
    line.clear();
    line.reserve(40 + level.size() + event.size() + (hasData ? data->size() : 0));
    line += '[';
    line += level;
    line += ' ';
    line += logType;
    line += ' ';
    AppendFixedDecimal(line, seconds, 4);
    line += "] ";
    line += event;
    line += ' ';
    if (hasData) line += *data;
    Vexel::Debug::Log(line);

    // Once the cache is full, the line it lets go of lends its buffers to the new one.
    CachedLogLine cached;
    if (st._logStrings.size() > MAX_CACHED_LOG_RECORDS) {
        cached = std::move(st._logStrings.front());
        st._logStrings.pop_front();
    }
    cached.colour = LevelColour(level);
    cached.levelInitial.assign(level.substr(0, 1));
    cached.seconds = seconds;
    cached.event.assign(event);
    cached.shownData.clear();
    if (hasData) {
        // Text of at most 500 bytes has at most 500 characters: no cut to look for.
        const size_t cut = data->size() <= MAX_LOG_RECORD_LENGTH
                               ? data->size()
                               : CharacterPrefixBytes(*data, MAX_LOG_RECORD_LENGTH);
        cached.shownData.assign(*data, 0, cut);
        if (cut < data->size()) cached.shownData += "...";
    }
    st._logStrings.push_back(std::move(cached));
}

void BeaconSender::AppendPayload(std::string& out, const ordered_json& data) {
    if (data.is_null())
        out += "{}";
    else
        BeaconBatchWriter::AppendJson(out, data);
}

void BeaconSender::TrackBeacon(const char* level, const std::string& evt, const ordered_json& data,
                               const std::string& moduleName, bool logErrorsAsInfo) {
    // Everything below touches main-thread state; from elsewhere it runs at the
    // main loop's next update, and the beacon is stamped then. The payload is
    // written here, so only its text travels.
    if (!AsyncUtils::IsOnMainThread()) {
        std::string text;
        try {
            AppendPayload(text, data);
        } catch (const std::exception& e) {
            Vexel::Debug::LogWarning("Failed to track beacon: " + Vexel::ExceptionToString(e));
            return;
        }
        Tasks::MainLoop::PostToCurrent(
            [level, evt, text = std::move(text), moduleName, logErrorsAsInfo] {
                TrackOnMainThread(level, evt, nullptr, &text, moduleName, logErrorsAsInfo);
            });
        return;
    }
    TrackOnMainThread(level, evt, &data, nullptr, moduleName, logErrorsAsInfo);
}

void BeaconSender::TrackOnMainThread(const char* level, const std::string& evt,
                                     const ordered_json* data, const std::string* dataText,
                                     const std::string& moduleName, bool logErrorsAsInfo) {
    try {
        BeaconSenderState& st = St();
        const int64_t now = TimeUtils::UnixTimeMs();
        const LocalSecond& local = LocalClockAt(st._localSecond, now);
        const int64_t runStart = GameLifecycleEvents::StartUnixTimeMs();

        QueuedBeacon queued;
        queued.level = level;
        queued.module = moduleName;
        queued.event = evt;
        auto sections = ProfilingUtils::FlushSections();
        if (!sections.empty())
            queued.sections =
                std::make_unique<const ProfilingUtils::SectionStats>(std::move(sections));
        queued.fps_data = FPSService::Instance().GetData();
        queued.local = local.texts;
        queued.time_ms = now;
        queued.record_num = PersistedData::GetRecordNumAndAdvance();
        queued.record_age_ms = now - PersistedData::FirstRunUnixTimeMs();
        queued.session_num = PersistedData::SessionNumber();
        queued.session_ms = now - SessionService::Instance().SessionStartUnixTimeMs();
        queued.run_ms = now - runStart;
        queued.logErrorsAsInfo = logErrorsAsInfo;

        // The payload is kept as its text whether or not it is logged: the
        // text is a fraction of the document's size.
        const std::string* written = dataText;
        if (!written) {
            st._payloadScratch.clear();
            AppendPayload(st._payloadScratch, *data);
            written = &st._payloadScratch;
        }
        // Copied before the log line, whose callbacks may track beacons of their own.
        queued.dataText.assign(*written);
        if (st.LogOnQueue)
            WriteLogLines("LOG", queued.level, queued.event, &queued.dataText,
                          static_cast<float>(now - runStart));
        {
            std::lock_guard lock(st._beaconQueueMutex);
            st._beaconQueue.push_back(std::move(queued));
        }
        // A flush before activation ends at once; not starting one saves its set-up.
        if (st._isAvtivated && UploadsStalled())
            SpillTracked();  // to disk now: no upload takes it soon
        else if (st._flushIntervalMs == 0 && st._isAvtivated)
            RequestFlush(FlushKind::Ordinary);
    } catch (const std::exception& e) {
        Vexel::Debug::LogWarning("Failed to track beacon: " + Vexel::ExceptionToString(e));
    }
}

BeaconOutbox& BeaconSender::Outbox() {
    BeaconSenderState& st = St();
    if (st._outbox) return *st._outbox;
    // Made once per run: a run started again in the same process reads the
    // file anew, since the retry timers of the earlier one went with its loop.
    const auto& settings = ZentlibSettings::Get();
    BeaconOutbox::Limits limits{settings.outboxMaxBytes, settings.outboxMaxAgeMs,
                                settings.retryBaseMs, settings.retryMaxMs};
    // The file is read on a worker; what an earlier run left goes out first,
    // once it is in.
    BeaconOutbox::ReadOnWorker read{
        TimeUtils::UnixTimeMs(),
        [] { Tasks::MainLoop::Current().AtNextUpdate([] { RequestFlush(FlushKind::Drain); }); }};
    st._outbox = std::make_unique<BeaconOutbox>(Vexel::Application::persistentDataPath(), limits,
                                                std::move(read));
    ++st._outboxGeneration;
    return *st._outbox;
}

size_t BeaconSender::BuildBatch(size_t maxBeacons, bool extendNewest) {
    BeaconSenderState& st = St();
    if (!PersistedData::NumbersMayLeave()) {
        // The numbers' reservation is still on its way to the disk: the beacons
        // wait in memory, and a flush looks again at the next update.
        if (!st._flushAwaitsNumbers && QueuedCount() > 0) {
            st._flushAwaitsNumbers = true;
            Tasks::MainLoop::Current().AtNextUpdate([] {
                St()._flushAwaitsNumbers = false;
                RequestFlush(FlushKind::Ordinary);
            });
        }
        return 0;
    }
    std::shared_ptr<const OutboxBatch> newest;
    if (extendNewest) {
        newest = Outbox().NewestUnsent();
        if (newest && newest->beaconCount >= MAX_BATCH_SIZE) newest = nullptr;
        if (newest) maxBeacons = std::min<size_t>(maxBeacons, MAX_BATCH_SIZE - newest->beaconCount);
    }
    std::vector<QueuedBeacon> taken;
    {
        std::lock_guard lock(st._beaconQueueMutex);
        const size_t count = std::min(st._beaconQueue.size(), maxBeacons);
        taken.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            taken.push_back(std::move(st._beaconQueue.front()));
            st._beaconQueue.pop_front();
        }
    }
    if (taken.empty()) return 0;
    const int64_t transmitNum =
        newest ? newest->transmitNum : PersistedData::GetTransmitNumAndAdvance();
    std::vector<BeaconIndividuals> batch;  // the records of `taken`, as the writer takes them
    batch.reserve(taken.size());
    bool logErrorsAsInfo = true;
    const bool readsPayload =
        std::any_of(st._modifiers.begin(), st._modifiers.end(),
                    [](const auto& entry) { return bool(entry.second.withPayload); });
    for (QueuedBeacon& queued : taken) {
        BeaconIndividuals& b = batch.emplace_back(RecordOf(queued));
        b.transmit_num = transmitNum;
        logErrorsAsInfo = queued.logErrorsAsInfo;
        std::string serialized;
        if (!readsPayload) {
            RunModifiers(st, b, nullptr, logErrorsAsInfo);
            serialized = std::move(queued.dataText);
        } else {
            // The payload as the game tracked it: its text reads back into the
            // same document, and one a modifier left alone is written with the
            // same bytes.
            ordered_json data = ordered_json::parse(queued.dataText);
            RunModifiers(st, b, &data, logErrorsAsInfo);
            serialized = SerializeData(data);
        }
        RemoveAll(serialized, STACK_TRACE_PLACEHOLDER);
        b.data = std::move(serialized);
        if (st.LogOnSend)
            WriteLogLines("beacon", b.level, b.event, &*b.data, static_cast<float>(b.run_ms));
    }
    OutboxBatch built;
    if (batch.size() == 1) built.label = "[" + batch[0].level + "] '" + batch[0].event + "'";
    const int64_t now = TimeUtils::UnixTimeMs();
    if (newest) {
        // The records go in after the newest batch's own, which no upload has
        // carried yet: the batch grows instead of a new one per beacon.
        static constexpr std::string_view TAIL = "],\"common\":";
        const size_t end = newest->body.rfind(TAIL);
        if (end != std::string::npos) {
            const std::string part = BeaconBatchWriter::WriteRecords(batch);
            OutboxBatch grown = *newest;
            grown.body.reserve(newest->body.size() + 1 + part.size());
            grown.body.resize(end);
            grown.body += ',';
            grown.body += part;
            grown.body.append(newest->body, end, std::string::npos);
            grown.beaconCount += static_cast<uint32_t>(batch.size());
            grown.lastRecordNum = batch.back().record_num;
            grown.label.clear();
            grown.logErrorsAsInfo = logErrorsAsInfo;
            Outbox().ReplaceNewest(std::move(grown), now);
            return taken.size();
        }
        // Not the shape this writer makes: a batch of its own after all.
        const int64_t own = PersistedData::GetTransmitNumAndAdvance();
        for (auto& b : batch) b.transmit_num = own;
        built.transmitNum = own;
    } else {
        built.transmitNum = transmitNum;
    }
    built.createdUnixMs = now;
    built.firstRecordNum = batch.front().record_num;
    built.lastRecordNum = batch.back().record_num;
    built.beaconCount = static_cast<uint32_t>(batch.size());
    built.logErrorsAsInfo = logErrorsAsInfo;
    built.body = BeaconBatchWriter::Write(batch, Commons(), now);
    Outbox().Append(std::move(built), now);
    return taken.size();
}

bool BeaconSender::RefusesTheBytes(int64_t status) {
    return status == 400 || status == 413 || status == 415 || status == 422;
}

void BeaconSender::SpillTracked() {
    BeaconSenderState& st = St();
    ++st._spillAllowance;  // each beacon pays for its own way to disk
    Spill();
}

void BeaconSender::Spill() {
    BeaconSenderState& st = St();
    try {
        while (st._spillAllowance > 0) {
            const size_t taken =
                BuildBatch(std::min(st._spillAllowance, MAX_BATCH_SIZE), /*extendNewest=*/true);
            if (taken == 0) break;
            st._spillAllowance -= std::min(st._spillAllowance, taken);
        }
    } catch (const std::exception& e) {
        Vexel::Debug::LogWarning("Failed to build the queued beacons into batches: " +
                                 Vexel::ExceptionToString(e));
        return;
    }
    if (QueuedCount() == 0 || st._spillScheduled) return;
    // What waited in memory before the stall goes to disk a batch a frame.
    st._spillScheduled = true;
    Tasks::MainLoop::Current().AtNextUpdate([] {
        BeaconSenderState& next = St();
        next._spillScheduled = false;
        // Uploads going again take the queue themselves: the answer that ended
        // the stall starts a drain, and a back-off ends with a retry.
        if (!UploadsStalled()) return;
        next._spillAllowance = MAX_BATCH_SIZE;
        Spill();
    });
}

bool BeaconSender::UploadsStalled() {
    BeaconSenderState& st = St();
    if (!st._outbox) return false;
    switch (st._outbox->retry().state()) {
        case UploadRetryPolicy::State::BackingOff:
            return true;
        case UploadRetryPolicy::State::Uploading:
            return Tasks::MainLoop::Current().clock().RealTime() - st._uploadStartedRealTime >=
                   STALLED_UPLOAD_SECONDS;
        default:
            return false;
    }
}

void BeaconSender::PersistQueued() {
    if (!St()._isAvtivated) return;  // before activation the modifiers are not in place yet
    try {
        // Each batch's numbers written first, here, as the outbox will be.
        do {
            PersistedData::MakeNumbersDurable();
        } while (BuildBatch(MAX_BATCH_SIZE));
    } catch (const std::exception& e) {
        Vexel::Debug::LogWarning("Failed to build the queued beacons into batches: " +
                                 Vexel::ExceptionToString(e));
    }
    Outbox().WriteNow();
}

// The timer goes with the run's main loop; the generation keeps a timer of an
// outbox that was made anew from touching the one after it.
void BeaconSender::ScheduleRetry(BeaconOutbox& outbox) {
    const int64_t delayMs = outbox.retry().RetryDelayMs(outbox.NextJitterUnit());
    auto& loop = Tasks::MainLoop::Current();
    loop.AddTimer(Tasks::TimeKind::Real, loop.clock().RealTime() + double(delayMs) / 1000.0,
                  [generation = St()._outboxGeneration] {
                      BeaconSenderState& st = St();
                      if (generation != st._outboxGeneration || !st._outbox) return;
                      st._outbox->retry().Apply(UploadRetryPolicy::Input::RetryDue);
                      RequestFlush(FlushKind::Ordinary);
                  });
}

void BeaconSender::ReportDropped(BeaconOutbox& outbox) {
    const auto dropped = outbox.TakeDroppedToReport();
    if (dropped.batches == 0 && dropped.beacons == 0) return;
    Warn("analytics.outbox_dropped",
         ordered_json{{"batches", dropped.batches}, {"beacons", dropped.beacons}});
}

Tasks::Task<void> BeaconSender::Flush() {
    return FlushAs(FlushKind::Ordinary);
}

int BeaconSender::WaitingFlushCount() {
    return St()._waitingFlushes;
}

void BeaconSender::RequestFlush(FlushKind kind) {
    // The one waiting takes what is queued when its turn comes, and the drain
    // after its answer what remains: one more would only hold a frame.
    BeaconSenderState& st = St();
    if (st._waitingFlushes > 0) return;
    // A drain behind an upload under way is that upload's own drain to come:
    // the queue then waits for the frame after the answer, not for the answer.
    if (kind == FlushKind::Drain && st._flushCriticalSectionSemaphore.TakenCount() > 0) return;
    FlushAs(kind).Forget();
}

void BeaconSender::ScheduleDrain() {
    // Only the drain of the latest answer runs: one of an earlier answer would
    // take the queue before the frame after the latest, which is when the game
    // has seen that answer.
    Tasks::MainLoop::Current().AtNextUpdate([ended = St()._uploadsEnded] {
        if (St()._uploadsEnded == ended) RequestFlush(FlushKind::Drain);
    });
}

bool BeaconSender::DrainDue(const BeaconOutbox& outbox) {
    return !outbox.Empty() || (St()._flushIntervalMs == 0 && QueuedCount() > 0);
}

Tasks::Task<void> BeaconSender::FlushForQuit() {
    // Bounded by the outbox: each round sends one batch or stops.
    for (size_t round = 0; round < 100000; ++round) {
        if (!IsActivated()) co_return;
        bool sent = false;
        co_await FlushAs(FlushKind::Quit, &sent);
        const BeaconSenderState& st = St();
        if (!sent || !st._outbox || (st._outbox->Empty() && QueuedCount() == 0)) co_return;
    }
}

Tasks::Task<void> BeaconSender::FlushAs(FlushKind kind, bool* sent) {
    // Until it says otherwise: nothing was left to send.
    if (sent) *sent = true;
    {
        // Asking never makes the run's state.
        Runtime* runtime = Runtime::TryCurrent();
        const BeaconSenderState* early = runtime ? runtime->Find<BeaconSenderState>() : nullptr;
        if (QueuedCount() == 0 && (!early || !early->_outbox || early->_outbox->Empty())) co_return;
    }
    co_await AsyncUtils::SwitchToMainThread();
    // The run's state outlives every resumption of this flush: a run ends only
    // with its main loop, which then resumes nothing.
    BeaconSenderState& st = St();
    if (!st._isAvtivated) co_return;
    if (kind != FlushKind::Quit &&
        Outbox().retry().state() == UploadRetryPolicy::State::BackingOff) {
        // No upload of its own while the outbox waits (tracking has put the
        // beacon on disk already).
        if (sent) *sent = false;
        co_return;
    }
    if (QueuedCount() == 0 && Outbox().Empty()) co_return;
    if (kind != FlushKind::Quit) ++st._waitingFlushes;
    co_await st._flushCriticalSectionSemaphore.WaitAsync();
    if (kind != FlushKind::Quit) --st._waitingFlushes;
    SemaphoreHold hold{st._flushCriticalSectionSemaphore};
    // Nothing is built or sent before the earlier run's batches are read in:
    // they go first, and flushes wait behind the read as behind an upload.
    if (!Outbox().Loaded()) co_await Outbox().WhenLoaded();

    std::shared_ptr<const OutboxBatch> batch;
    uint64_t generation = 0;
    std::string failure;
    int64_t status = 0;
    try {
        if (kind != FlushKind::Drain) {
            // With a flush interval, what gathered in between goes out in one go.
            BuildBatch(MAX_BATCH_SIZE);
            if (st._flushIntervalMs > 0)
                while (BuildBatch(MAX_BATCH_SIZE)) {
                }
        } else if (st._flushIntervalMs == 0) {
            // One batch a drain: a long queue goes out over as many frames.
            BuildBatch(MAX_BATCH_SIZE);
        }
        BeaconOutbox& outbox = Outbox();
        generation = st._outboxGeneration;
        batch = outbox.Oldest();
        if (!batch) co_return;
        if (outbox.retry().Apply(kind == FlushKind::Quit ? UploadRetryPolicy::Input::ForcedStart
                                                         : UploadRetryPolicy::Input::Start) !=
            UploadRetryPolicy::Effect::Upload) {
            // An upload failed while this flush waited its turn.
            if (sent) *sent = false;
            co_return;
        }
        outbox.MarkAttempted(batch->transmitNum);
        st._uploadStartedRealTime = Tasks::MainLoop::Current().clock().RealTime();
        st._lastUploadGameTime = Tasks::MainLoop::Current().clock().GameTime();
        // The same body on every attempt (inflated, or sent as kept when compressed).
        std::optional<HttpHeaders> headers;
        HttpContent content;
        const bool gzip = ZentlibSettings::Get().uploadGzip;
        content = HttpContent(OutboxRecord::UploadBody(*batch, gzip));
        if (gzip) headers = HttpHeaders{{"Content-Encoding", {"gzip"}}};
        co_await HttpUtils::HttpReq<ordered_json>(LOGGING_SERVER_URL(), HttpMethod::Post(),
                                                  std::move(content), UPLOAD_TIMEOUT_MS,
                                                  std::move(headers));
    } catch (const std::exception& e) {
        // A parse error quotes the server's answer, which may be megabytes long.
        failure = TextExcerpt(Vexel::ExceptionToString(e));
        if (failure.empty()) failure = "unknown failure";
        if (auto* http = dynamic_cast<const HttpRequestException*>(&e)) status = http->ResponseCode;
    }
    if (!batch) {
        Vexel::Debug::LogWarning("Failed to build a beacon batch: " + failure);
        if (sent) *sent = false;
        co_return;
    }
    // The outbox was made anew while the upload ran: this batch is not its.
    if (generation != st._outboxGeneration || !st._outbox) {
        if (sent) *sent = failure.empty();
        co_return;
    }
    BeaconOutbox& outbox = *st._outbox;
    ++st._uploadsEnded;
    if (failure.empty()) {
        outbox.retry().Apply(UploadRetryPolicy::Input::Succeeded);
        outbox.Remove(batch->transmitNum);
        ReportDropped(outbox);
        if (kind != FlushKind::Quit && DrainDue(outbox)) ScheduleDrain();
        co_return;
    }
    if (RefusesTheBytes(status)) {
        // The server answered, so the network is fine; the same bytes would be
        // refused again, and a batch kept would hold back every one behind it.
        outbox.retry().Apply(UploadRetryPolicy::Input::Succeeded);
        outbox.GiveUp(batch->transmitNum, "the logging server refused it: " + failure);
        if (kind != FlushKind::Quit && DrainDue(outbox)) ScheduleDrain();
        if (sent) *sent = false;
        co_return;
    }
    outbox.retry().Apply(UploadRetryPolicy::Input::Failed);
    ScheduleRetry(outbox);
    std::string message;
    if (batch->beaconCount == 1 && !batch->label.empty())
        message = "Failed to send beacon " + batch->label + ", fail reason: " + failure;
    else
        message = "Failed to send " + std::to_string(batch->beaconCount) +
                  " beacons, fail reason: " + failure;
    // Kept, so not an error: an engine-error report per failed upload would
    // spend the run's budget of error reports while the network is down.
    batch->logErrorsAsInfo ? Vexel::Debug::Log(message) : Vexel::Debug::LogWarning(message);
    if (sent) *sent = false;
}

namespace {
Tasks::Task<void> RunActivation() {
    try {
        co_await BeaconSender::Flush();
        while (BeaconSender::FlushIntervalMs() >= 1) {
            co_await Tasks::DelayMs(BeaconSender::FlushIntervalMs(), Tasks::TimeKind::Game);
            // An upload since (a pause's, or the drain of a backlog) counts as
            // this interval's: the next comes a whole interval after it, so the
            // many pauses of a day of full-screen ads add no uploads.
            for (;;) {
                const double sinceMs = (Tasks::MainLoop::Current().clock().GameTime() -
                                        BeaconSender::LastUploadGameTime()) *
                                       1000;
                const int interval = BeaconSender::FlushIntervalMs();
                if (BeaconSender::LastUploadGameTime() < 0 || sinceMs >= interval - 1) break;
                co_await Tasks::DelayMs(std::max(1, static_cast<int>(interval - sinceMs)),
                                        Tasks::TimeKind::Game);
            }
            co_await BeaconSender::Flush();
        }
    } catch (const std::exception& e) {
        Vexel::Debug::LogError("Error during BeaconSender activation: " +
                               Vexel::ExceptionToString(e));
    }
}
}  // namespace

void BeaconSender::Activate(int flushIntervalMs) {
    Outbox();  // what an earlier run left goes out first
    BeaconSenderState& st = St();
    st._flushIntervalMs = flushIntervalMs;
    st._isAvtivated = true;
    RunActivation().Forget();
}

}  // namespace Zentro::Zentlib
