#include "zentlib/net/http_utils.h"

#include <chrono>

#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "platform/engine/http/http_facility.h"
#include "platform/engine/player.h"
#include "zentlib/core/text_excerpt.h"
#include "zentlib/core/utf8_text.h"
#include "zentlib/net/zentlib_settings.h"

namespace Zentro::Zentlib {

namespace {

// The player's wall clock, so that durations follow virtual time in tests.
std::chrono::system_clock::time_point WallClockNow() {
    if (auto* player = Vexel::Player::TryCurrent()) return player->clock().UtcNow();
    return std::chrono::system_clock::now();
}

Tasks::Task<Vexel::Http::Response> Exchange(Vexel::Http::Request request) {
    Tasks::TaskCompletionSource<Vexel::Http::Response> done;
    Vexel::Http::Facility::Current().Send(
        std::move(request),
        [done](const Vexel::Http::Response& response) mutable { done.TrySetResult(response); });
    return done.GetTask();
}

}  // namespace

namespace detail {
bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}
}  // namespace detail

Tasks::Task<std::string> HttpUtils::SendForText(std::string url, std::optional<HttpMethod> method,
                                                HttpContent content, int timeoutMs,
                                                std::optional<HttpHeaders> reqHeaders) {
    Vexel::Http::Request request;
    request.url = url;
    request.method = method ? method->Method() : "GET";
    if (content.HasValue()) request.body = content.ToText();
    request.SetHeader("Content-Type", "application/json");
    request.timeoutSeconds = TimeoutSeconds(timeoutMs);
    request.maxResponseBytes = _maxResponseBytes.get();
    request.caBundlePath = ZentlibSettings::CaBundlePath().value_or("");
    if (reqHeaders) {
        for (auto& [name, values] : *reqHeaders)
            for (auto& value : values) request.SetHeader(name, value);
    }

    const auto sentAt = WallClockNow();
    Vexel::Http::Response response = co_await Exchange(std::move(request));
    const double durationMs =
        std::chrono::duration<double, std::milli>(WallClockNow() - sentAt).count();

    if (response.isTooLarge)
        throw HttpRequestException("Network error: " + response.error, url, response.responseCode,
                                   durationMs);
    // A TLS failure says what failed (an untrusted certificate, an unreadable CA
    // bundle): the one network error a setting can mend.
    if (response.isNetworkError && response.isTlsError)
        throw HttpRequestException("Network error: " + TextExcerpt(response.error), url,
                                   response.responseCode, durationMs);
    if (response.isNetworkError)
        throw HttpRequestException("Network error", url, response.responseCode, durationMs,
                                   std::move(response.error));
    // A 3xx that is still the answer once redirects were followed (one without a
    // target, or from a facility that does not follow them) delivered nothing to
    // anyone: a failure like a 4xx, never a success with an empty body.
    const bool finalRedirect = response.responseCode >= 300 && response.responseCode < 400;
    if (response.isHttpError || finalRedirect)
        throw HttpRequestException("HTTP error", url, response.responseCode, durationMs);
    co_return ReplaceInvalidUtf8(std::move(response.body));
}

Tasks::Task<void> HttpUtils::HttpReq(std::string url, std::optional<HttpMethod> method,
                                     HttpContent content, int timeoutMs) {
    co_await HttpReq<nlohmann::ordered_json>(std::move(url), std::move(method), std::move(content),
                                             timeoutMs);
}

void HttpUtils::LogFailure(const std::string& url, std::exception_ptr failure) {
    // C++ exceptions carry no stack trace; the slot stays in the line, empty.
    const std::string stackTrace;
    // A parse error quotes the answer it stopped in, which may be megabytes long.
    // The transport's cause ("Connection refused", "Timeout was reached") is
    // what tells an outage from a slow server; the exception's text has no room
    // for it, so the line carries it.
    std::string cause;
    try {
        std::rethrow_exception(failure);
    } catch (const HttpRequestException& e) {
        if (!e.Cause.empty()) cause = " (cause: " + TextExcerpt(e.Cause) + ")";
    } catch (...) {
    }
    Vexel::Debug::LogWarning("Failed to send request to " + url + ": " +
                             TextExcerpt(Vexel::ExceptionToString(failure)) + cause + " " +
                             stackTrace);
}

}  // namespace Zentro::Zentlib
