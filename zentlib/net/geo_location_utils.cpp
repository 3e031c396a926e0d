/*
 * Asks the country server for a JSON object, reads its "cc" member and keeps the outcome in the
 * run's state. WaitForCountryCode goes through the run's loader, which is built around Lookup.
 * Lookup stores its result in _countryCode and returns that same value, so CountryCode can be read
 * later without waiting.
 */
#include "zentlib/net/geo_location_utils.h"

#include "platform/engine/debug_log.h"
#include "zentlib/core/profiling_utils.h"
#include "zentlib/core/runtime.h"
#include "zentlib/core/text_excerpt.h"
#include "zentlib/net/http_utils.h"
#include "zentlib/net/zentlib_settings.h"

namespace Zentro::Zentlib {

struct GeoLocationUtils::State : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Net;
    std::optional<std::string> _countryCode;
    AsyncLoader<std::optional<std::string>> loader{&GeoLocationUtils::Lookup};
};

GeoLocationUtils::State& GeoLocationUtils::St() {
    return Runtime::Current().Get<State>();
}

const std::optional<std::string>& GeoLocationUtils::CountryCode() {
    return St()._countryCode;
}

AsyncLoader<std::optional<std::string>>& GeoLocationUtils::Loader() {
    return St().loader;
}

const std::string& GeoLocationUtils::GeoLocationUrl() {
    return ZentlibSettings::CountryUrl();
}

// The length is counted in bytes and the ranges are plain ASCII, so the locale plays no part: "de"
// passes with its case kept, "D" fails on length and "D-E" on the hyphen.
bool GeoLocationUtils::IsCountryCodeForm(std::string_view text) {
    if (text.size() < 2 || text.size() > 3) return false;
    for (char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

Tasks::Task<std::optional<std::string>> GeoLocationUtils::WaitForCountryCode() {
    return Loader().WaitForValue();
}

Tasks::Task<std::optional<std::string>> GeoLocationUtils::Lookup() {
    std::string failure;
    try {
        auto section = ProfilingUtils::ProfileSection("FetchGeo");
        auto answer = co_await HttpUtils::HttpReq<nlohmann::ordered_json>(
            GeoLocationUrl(), HttpMethod::Get(), HttpContent(), TIMEOUT_MS);
        // An empty body arrives here as null. Without this check, find would give end() on a
        // non-object and the answer would pass for one that names no country.
        if (!answer.is_object())
            throw Vexel::FormatException("The country server's answer is not a JSON object");
        auto it = answer.find("cc");
        // No country is a valid outcome, kept as an absent value and distinct from ErrorCode.
        if (it == answer.end() || it->is_null()) {
            St()._countryCode.reset();
        } else if (it->is_string() && IsCountryCodeForm(it->get_ref<const std::string&>())) {
            St()._countryCode = it->get<std::string>();
        } else {
            // Whatever is kept here goes into the preferences and every batch.
            throw Vexel::FormatException(
                "The country server's \"cc\" is not a country code: " +
                it->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
        }
    } catch (const std::exception& e) {
        failure = TextExcerpt(Vexel::ExceptionToString(e));
    }
    // Request, parse and format failures meet here, and ErrorCode replaces whatever was kept.
    if (!failure.empty()) {
        Vexel::Debug::LogWarning("Failed to fetch geo location, error: " + failure);
        St()._countryCode = ErrorCode;
    }
    co_return St()._countryCode;
}

}  // namespace Zentro::Zentlib
