/*
 * Builds the start-up ping's URL by hand and sends it without waiting for an answer. BuildUrl
 * turns a fixed list of names and values into percent-encoded JSON members and joins them into one
 * object; Send puts that URL into a request and turns a standard exception into an analytics
 * event. Values are computed one by one, so a failed reading costs only its own member.
 */
#include "zentlib/bootstrap/sanity_ping.h"

#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/device_profile.h"
#include "platform/engine/http/http_facility.h"
#include "platform/engine/http/url_escape.h"
#include "zentlib/analytics/zentro_analytics_base.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/core/app_info.h"
#include "zentlib/core/game_lifecycle_events.h"
#include "zentlib/core/os_utils.h"
#include "zentlib/core/time_utils.h"
#include "zentlib/net/zentlib_settings.h"

namespace Zentro::Zentlib {

namespace {

// Takes the computation uncalled, so that a throwing reading fails inside this try and not in the
// caller.
template <class F>
std::string ValueOrDash(F&& compute) {
    try {
        return compute();
    } catch (...) {
        return "-";
    }
}

// Quotes and colon are written already encoded and only the value is escaped, so the name must be
// URL-safe as it stands: env with debug gives %22env%22%3a%22debug%22.
std::string TextPart(const char* name, const std::string& value) {
    return std::string("%22") + name + "%22%3a%22" + Vexel::Http::EscapeURL(value) + "%22";
}

}  // namespace

int64_t SanityPing::DefaultTimeMs() {
    return TimeUtils::UnixTimeMs();
}

std::string SanityPing::BuildUrl(const std::function<int64_t()>& timeMs) {
    std::vector<std::string> parts;
    auto text = [&](const char* name, auto&& compute) {
        parts.push_back(TextPart(name, ValueOrDash(compute)));
    };
    text("env", [] { return std::string("debug"); });
    text("module", [] { return std::string("default"); });
    text("level", [] { return std::string("info"); });
    text("event", [] { return std::string("app.sanity"); });
    text("system", [] { return AppInfo::system_name; });
    text("component", [] { return std::string("game"); });
    text("module", [] { return std::string("default"); });
    text("module", [] { return std::string("default"); });
    text("ua_name", [] { return Vexel::Application::platform(); });
    text("ver", [] { return Vexel::Application::version(); });
    text("hostname", [] { return ZentlibInfra::DeviceHostname(); });
    text("os_name", [] { return OSUtils::GetOsData().first; });
    text("os_major", [] { return OSUtils::GetOsData().second; });
    text("run_id", [] {
        return std::to_string(GameLifecycleEvents::StartUnixTimeMs()) + "__" +
               Vexel::SystemInfo::deviceUniqueIdentifier();
    });
    // Does not go through text, which would send a dash. The number is computed before push_back
    // runs, so a throw leaves the list unchanged.
    try {
        parts.push_back("%22time_ms%22%3a%22" + std::to_string(timeMs()) + "%22");
    } catch (...) {
        // Left out of the record.
    }
    std::string url = ZentlibSettings::LoggingUrl() + "/p1?__req=%7b";
    // The encoded comma goes before each part except the first, so none trails before the closing
    // brace.
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) url += "%2c";
        url += parts[i];
    }
    url += "%7d";
    return url;
}

void SanityPing::Send() {
    try {
        Vexel::Http::Request request;
        request.url = BuildUrl();
        request.caBundlePath = ZentlibSettings::CaBundlePath().value_or("");
        Vexel::Http::Facility::Current().Send(std::move(request));
    } catch (const std::exception&) {
        ZentroAnalyticsBase::Exception("send_sanity", std::current_exception());
    }
}

}  // namespace Zentro::Zentlib
