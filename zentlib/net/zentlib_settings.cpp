/*
 * Resolves the server URLs and upload tuning from environment variables and one JSON text
 * resource, and keeps the result with the current run. The first Get() of a run builds it through
 * Load(), which picks the URLs, throws if one is absent, and only then adjusts slashes and applies
 * the tuning limits. The URL accessors go through Get(), so they can throw the same error.
 * CaBundlePath() stays off that path and reads its variable and the resource itself, so it works
 * even when the URLs are unset.
 */
#include "zentlib/net/zentlib_settings.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/engine/exception.h"
#include "platform/engine/resources.h"
#include "zentlib/core/bounded_json.h"
#include "zentlib/core/runtime.h"

namespace Zentro::Zentlib {

namespace {
// An empty variable counts as unset and falls through to the JSON key. The flag is raised here but
// not cleared, so several calls can share one flag that is tested after the last.
std::string Pick(const char* envName, const nlohmann::ordered_json& doc, const char* key,
                 bool& missing) {
    if (const char* env = std::getenv(envName); env && *env) return env;
    if (doc.is_object()) {
        auto it = doc.find(key);
        if (it != doc.end() && it->is_string() && !it->get<std::string>().empty())
            return it->get<std::string>();
    }
    missing = true;
    return "";
}

// A whole number in [low, high] under `key`, or `fallback`.
int64_t WholeNumber(const nlohmann::ordered_json& doc, const char* key, int64_t low, int64_t high,
                    int64_t fallback) {
    if (!doc.is_object()) return fallback;
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_integer()) return fallback;
    // Parsed non-negative integers are held as unsigned. Comparing with high before converting
    // keeps a value beyond int64_t out of the cast: 18446744073709551615 gives the fallback
    // instead of becoming -1. This needs high to be non-negative.
    if (it->is_number_unsigned()) {
        const auto v = it->get<uint64_t>();
        return v <= uint64_t(high) && int64_t(v) >= low ? int64_t(v) : fallback;
    }
    const auto v = it->get<int64_t>();
    return v >= low && v <= high ? v : fallback;
}

void ReadUploadSettings(const nlohmann::ordered_json& doc, ZentlibSettings::Values& v) {
    constexpr int64_t DAY_MS = int64_t(24) * 3600 * 1000;
    v.flushIntervalMs =
        static_cast<int>(WholeNumber(doc, "flush_interval_ms", 0, DAY_MS, v.flushIntervalMs));
    if (doc.is_object()) {
        auto it = doc.find("upload_gzip");
        if (it != doc.end() && it->is_boolean()) v.uploadGzip = it->get<bool>();
    }
    v.retryBaseMs = WholeNumber(doc, "retry_base_ms", 1, DAY_MS, v.retryBaseMs);
    v.retryMaxMs = WholeNumber(doc, "retry_max_ms", 1, DAY_MS, v.retryMaxMs);
    // Keeps the cap from falling below the first delay: retry_base_ms 600000 without retry_max_ms
    // would leave the default cap of 300000, so the cap becomes 600000.
    if (v.retryMaxMs < v.retryBaseMs) v.retryMaxMs = v.retryBaseMs;
    v.outboxMaxBytes =
        WholeNumber(doc, "outbox_max_bytes", 64 << 10, int64_t(1) << 30, v.outboxMaxBytes);
    v.outboxMaxAgeMs = WholeNumber(doc, "outbox_max_age_ms", 60000, 365 * DAY_MS, v.outboxMaxAgeMs);
    v.quitWaitMs = static_cast<int>(WholeNumber(doc, "quit_wait_ms", 0, 60000, v.quitWaitMs));
}

ZentlibSettings::Values Load() {
    // Stays null when the resource is missing or malformed, so Pick can still use the environment
    // and the tuning keeps its defaults. The problem text surfaces only if a URL is then absent.
    nlohmann::ordered_json doc;
    std::string problem;
    if (auto text = Vexel::Resources::LoadText("zentlib_settings")) {
        try {
            doc = ParseBoundedJson(*text);
        } catch (const std::exception& e) {
            problem =
                std::string("the resource \"zentlib_settings\" is not valid JSON: ") + e.what();
        }
    } else {
        problem = "the resource \"zentlib_settings\" is missing";
    }
    bool missing = false;
    ZentlibSettings::Values v;
    v.loggingUrl = Pick("ZENTLIB_LOGGING_URL", doc, "logging_url", missing);
    v.configUrl = Pick("ZENTLIB_CONFIG_URL", doc, "config_url", missing);
    v.countryUrl = Pick("ZENTLIB_COUNTRY_URL", doc, "country_url", missing);
    if (missing)
        throw Vexel::InvalidOperationException(
            "Server URLs are not set: " +
            (problem.empty() ? std::string("a URL is empty") : problem) +
            " (set ZENTLIB_LOGGING_URL, ZENTLIB_CONFIG_URL, ZENTLIB_COUNTRY_URL)");
    // Past the throw no URL is empty, which back() requires. A configuration base "a/b" becomes
    // "a/b/", while a logging URL "a/b//" becomes "a/b".
    if (v.configUrl.back() != '/') v.configUrl += '/';
    while (v.loggingUrl.size() > 1 && v.loggingUrl.back() == '/') v.loggingUrl.pop_back();
    ReadUploadSettings(doc, v);
    return v;
}
}  // namespace

namespace {
// Read once per run: a later run in the same process reads its environment again.
struct LoadedSettings : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Bootstrap;
    const ZentlibSettings::Values values = Load();
};
}  // namespace

const ZentlibSettings::Values& ZentlibSettings::Get() {
    return Runtime::Current().Get<LoadedSettings>().values;
}

std::optional<std::string> ZentlibSettings::CaBundlePath() {
    if (const char* env = std::getenv("ZENTLIB_CA_BUNDLE"); env && *env) return std::string(env);
    // The static runs the lambda once per process, so its result, nullopt included, outlasts a
    // run, unlike the values behind Get().
    static const std::optional<std::string> fromResource = []() -> std::optional<std::string> {
        auto text = Vexel::Resources::LoadText("zentlib_settings");
        if (!text) return std::nullopt;
        try {
            const auto doc = ParseBoundedJson(*text);
            if (!doc.is_object()) return std::nullopt;
            const auto it = doc.find("ca_bundle");
            if (it == doc.end() || !it->is_string() || it->get<std::string>().empty())
                return std::nullopt;
            return it->get<std::string>();
        } catch (const std::exception&) {
            // Get() reports a malformed resource; the trust store stays the system's.
            return std::nullopt;
        }
    }();
    return fromResource;
}

const std::string& ZentlibSettings::LoggingUrl() {
    return Get().loggingUrl;
}
const std::string& ZentlibSettings::ConfigUrl() {
    return Get().configUrl;
}
const std::string& ZentlibSettings::CountryUrl() {
    return Get().countryUrl;
}

}  // namespace Zentro::Zentlib
