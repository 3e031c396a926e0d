#include "zentlib/analytics/beacon_sender.h"

#include <charconv>
#include <ctime>

#include "platform/async/delay.h"
#include "platform/async/main_loop.h"
#include "platform/engine/application.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/device_profile.h"
#include "platform/engine/exception.h"
#include "zentlib/analytics/beacon_batch_writer.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/bootstrap/zentlib_settings.h"
#include "zentlib/core/async_utils.h"
#include "zentlib/core/game_lifecycle_events.h"
#include "zentlib/core/os_utils.h"
#include "zentlib/core/persisted_data.h"
#include "zentlib/core/text_excerpt.h"
#include "zentlib/core/time_utils.h"
#include "zentlib/diagnostics/fps_service.h"
#include "zentlib/diagnostics/profiling_utils.h"
#include "zentlib/game/session_service.h"
#include "zentlib/net/http_utils.h"

namespace Zentro::Zentlib {

namespace {

// Stack traces of exceptions carry this placeholder on devices; it is noise.
constexpr const char* STACK_TRACE_PLACEHOLDER =
    "[0x00000] in <00000000000000000000000000000000>:0 ";

void RemoveAll(std::string& text, const std::string& what) {
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos))
        text.erase(pos, what.size());
}

const char* LevelColour(const std::string& level) {
    if (level == "debug") return "gray";
    if (level == "info") return "green";
    if (level == "warn") return "orange";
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

// Fixed-point with `decimals` places, "." as the decimal point.
void AppendFixed(std::string& out, float value, int decimals) {
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out.append(text, r.ptr);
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
    auto* infra = ZentlibInfra::Instance;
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

// Releases the flush semaphore on every way out of a flush.
struct SemaphoreHold {
    AsyncSemaphore& semaphore;
    ~SemaphoreHold() { semaphore.Release(); }
};

}  // namespace

const std::string& BeaconSender::LOGGING_SERVER_URL() {
    static const std::string url = ZentlibSettings::LoggingUrl() + "/p1";
    return url;
}

BeaconCommons& BeaconSender::Commons() {
    static BeaconCommons commons = BuildCommons();
    return commons;
}

void BeaconSender::Debug(const std::string& evt, ordered_json data, const std::string& moduleName,
                         bool logErrorsAsInfo) {
    TrackBeacon("debug", evt, std::move(data), moduleName, logErrorsAsInfo);
}
void BeaconSender::Info(const std::string& evt, ordered_json data, const std::string& moduleName,
                        bool logErrorsAsInfo) {
    TrackBeacon("info", evt, std::move(data), moduleName, logErrorsAsInfo);
}
void BeaconSender::Warn(const std::string& evt, ordered_json data, const std::string& moduleName,
                        bool logErrorsAsInfo) {
    TrackBeacon("warn", evt, std::move(data), moduleName, logErrorsAsInfo);
}
void BeaconSender::Error(const std::string& evt, ordered_json data, const std::string& moduleName,
                         bool logErrorsAsInfo) {
    TrackBeacon("error", evt, std::move(data), moduleName, logErrorsAsInfo);
}

void BeaconSender::AddModifier(const std::string& name, Modifier asyncModifier) {
    _modifiers[name] = std::move(asyncModifier);
}

std::string BeaconSender::SerializeData(const ordered_json& data) {
    // Bytes that are not UTF-8 are replaced rather than losing the beacon.
    return data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

size_t BeaconSender::QueuedCount() {
    std::lock_guard lock(_beaconQueueMutex);
    return _beaconQueue.size();
}

std::vector<std::string> BeaconSender::GetSentBeaconStrings() {
    return {_logStrings.begin(), _logStrings.end()};
}

void BeaconSender::WriteToLog(const std::string& logType, const std::string& level,
                              const std::string& event, const std::optional<std::string>& data,
                              float runMs) {
    const bool hasData = data && *data != "{}";
    const float seconds = runMs / 1000.0f;
    std::string line;
    line.reserve(32 + event.size() + (hasData ? data->size() : 0));
    line += '[';
    line += level;
    line += ' ';
    line += logType;
    line += ' ';
    AppendFixed(line, seconds, 4);
    line += "] ";
    line += event;
    line += ' ';
    if (hasData) line += *data;
    Vexel::Debug::Log(line);

    std::string cached;
    cached.reserve(48 + event.size() + MAX_LOG_RECORD_LENGTH);
    cached += "<color=";
    cached += LevelColour(level);
    cached += ">[";
    if (!level.empty()) cached += level[0];
    cached += ' ';
    AppendFixed(cached, seconds, 3);
    cached += "] <b>";
    cached += event;
    cached += "</b> ";
    if (hasData) {
        const size_t cut = CharacterPrefixBytes(*data, MAX_LOG_RECORD_LENGTH);
        cached.append(*data, 0, cut);
        if (cut < data->size()) cached += "...";
    }
    cached += "</color>";
    if (_logStrings.size() > MAX_CACHED_LOG_RECORDS) _logStrings.pop_front();
    _logStrings.push_back(std::move(cached));
}

void BeaconSender::TrackBeacon(const char* level, std::string evt, ordered_json data,
                               std::string moduleName, bool logErrorsAsInfo) {
    // Everything below touches main-thread state; from elsewhere it runs at the
    // main loop's next update, and the beacon is stamped then.
    if (!SwitchToMainThreadAwaitable::Awaiter{}.await_ready()) {
        Tasks::MainLoop::PostToCurrent([level, evt = std::move(evt), data = std::move(data),
                                        moduleName = std::move(moduleName),
                                        logErrorsAsInfo]() mutable {
            TrackOnMainThread(level, std::move(evt), std::move(data), std::move(moduleName),
                              logErrorsAsInfo);
        });
        return;
    }
    TrackOnMainThread(level, std::move(evt), std::move(data), std::move(moduleName),
                      logErrorsAsInfo);
}

void BeaconSender::TrackOnMainThread(const char* level, std::string evt, ordered_json data,
                                     std::string moduleName, bool logErrorsAsInfo) {
    try {
        const int64_t now = TimeUtils::UnixTimeMs();
        const std::tm local = LocalTime(now);
        const int64_t runStart = GameLifecycleEvents::StartUnixTimeMs();

        QueuedBeacon queued;
        BeaconIndividuals& b = queued.beaconIndividuals;
        b.level = level;
        b.module = std::move(moduleName);
        b.event = std::move(evt);
        auto sections = ProfilingUtils::FlushSections();
        b.profiles.emplace();
        for (auto& [name, stats] : sections) (*b.profiles)[name] = {stats[0], stats[1]};
        b.fps_data = FPSService::Instance().GetData();
        b.local_time = TimeOfDay(local);
        b.local_date = Date(local);
        b.time_ms = now;
        b.record_num = PersistedData::GetRecordNumAndAdvance();
        b.record_age_ms = now - PersistedData::FirstRunUnixTimeMs();
        b.session_num = PersistedData::SessionNumber();
        b.session_ms = now - SessionService::Instance().SessionStartUnixTimeMs();
        b.run_ms = now - runStart;

        queued.dataDict = data.is_null() ? ordered_json::object() : std::move(data);
        queued.logErrorsAsInfo = logErrorsAsInfo;
        if (LogOnQueue)
            WriteToLog("LOG", b.level, b.event, SerializeData(queued.dataDict),
                       static_cast<float>(now - runStart));
        {
            std::lock_guard lock(_beaconQueueMutex);
            _beaconQueue.push_back(std::move(queued));
        }
        // A flush before activation ends at once; not starting one saves its set-up.
        if (_flushIntervalMs == 0 && _isAvtivated) Flush().Forget();
    } catch (const std::exception& e) {
        Vexel::Debug::LogWarning("Failed to track beacon: " + Vexel::ExceptionToString(e));
    }
}

Tasks::Task<void> BeaconSender::Flush() {
    if (QueuedCount() == 0) co_return;
    co_await AsyncUtils::SwitchToMainThread();
    if (!_isAvtivated || QueuedCount() == 0) co_return;
    bool logErrorsAsInfo = true;
    co_await _flushCriticalSectionSemaphore.WaitAsync();
    SemaphoreHold hold{_flushCriticalSectionSemaphore};

    std::vector<QueuedBeacon> batch;
    std::string failure, onlyLevel, onlyEvent;
    try {
        {
            std::lock_guard lock(_beaconQueueMutex);
            while (!_beaconQueue.empty() && batch.size() < MAX_BATCH_SIZE) {
                batch.push_back(std::move(_beaconQueue.front()));
                _beaconQueue.pop_front();
            }
        }
        if (batch.empty()) co_return;
        if (batch.size() == 1) {
            onlyLevel = batch[0].beaconIndividuals.level;
            onlyEvent = batch[0].beaconIndividuals.event;
        }
        const int64_t transmitNum = PersistedData::GetTransmitNumAndAdvance();
        std::vector<BeaconIndividuals> prepared;
        prepared.reserve(batch.size());
        for (auto& q : batch) {
            BeaconIndividuals& b = q.beaconIndividuals;
            b.transmit_num = transmitNum;
            logErrorsAsInfo = q.logErrorsAsInfo;
            for (auto& [name, modifier] : _modifiers) {
                try {
                    modifier(b, q.dataDict);
                } catch (const std::exception& e) {
                    std::string message = "Failed to execute beacon modifier " + name +
                                          ", fail reason: " + Vexel::ExceptionToString(e);
                    logErrorsAsInfo ? Vexel::Debug::Log(message) : Vexel::Debug::LogError(message);
                }
            }
            std::string serialized = SerializeData(q.dataDict);
            RemoveAll(serialized, STACK_TRACE_PLACEHOLDER);
            b.data = std::move(serialized);
            if (LogOnSend)
                WriteToLog("beacon", b.level, b.event, b.data, static_cast<float>(b.run_ms));
            prepared.push_back(std::move(b));
        }
        std::string body = BeaconBatchWriter::Write(prepared, Commons(), TimeUtils::UnixTimeMs());
        co_await HttpUtils::HttpReq<ordered_json>(LOGGING_SERVER_URL(), HttpMethod::Post(),
                                                  HttpContent(std::move(body)), UPLOAD_TIMEOUT_MS);
    } catch (const std::exception& e) {
        // A parse error quotes the server's answer, which may be megabytes long.
        failure = TextExcerpt(Vexel::ExceptionToString(e));
    }
    if (!failure.empty()) {
        std::string message;
        if (batch.size() == 1)
            message = "Failed to send beacon [" + onlyLevel + "] '" + onlyEvent +
                      "', fail reason: " + failure;
        else
            message = "Failed to send " + std::to_string(batch.size()) +
                      " beacons, fail reason: " + failure;
        logErrorsAsInfo ? Vexel::Debug::Log(message) : Vexel::Debug::LogError(message);
    }
}

namespace {
Tasks::Task<void> RunActivation() {
    try {
        co_await BeaconSender::Flush();
        while (BeaconSender::FlushIntervalMs() >= 1) {
            co_await Tasks::DelayMs(BeaconSender::FlushIntervalMs(), Tasks::TimeKind::Game);
            co_await BeaconSender::Flush();
        }
    } catch (const std::exception& e) {
        Vexel::Debug::LogError("Error during BeaconSender activation: " +
                               Vexel::ExceptionToString(e));
    }
}
}  // namespace

void BeaconSender::Activate(int flushIntervalMs) {
    _flushIntervalMs = flushIntervalMs;
    _isAvtivated = true;
    RunActivation().Forget();
}

}  // namespace Zentro::Zentlib
