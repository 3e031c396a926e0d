#include "zentlib/net/http_utils.h"

#include <chrono>

#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "platform/engine/http/http_facility.h"
#include "platform/engine/player.h"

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

// Bytes that are not UTF-8 become U+FFFD, one per maximal invalid run start, so
// the text is always valid UTF-8 for what reads it next.
std::string DecodeUtf8(std::string bytes) {
    auto continuation = [&](size_t i) {
        return i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
    };
    size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    if (i == bytes.size()) return bytes;  // plain ASCII, the usual case

    std::string out = bytes.substr(0, i);
    out.reserve(bytes.size());
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        size_t valid = length > 0 ? 1 : 0;
        if (length > 1) {
            const auto second = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
            if (second >= low && second <= high) {
                valid = 2;
                while (valid < length && continuation(i + valid)) ++valid;
            }
        }
        if (length > 0 && valid == length) {
            out.append(bytes, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            i += valid > 0 ? valid : 1;
        }
    }
    return out;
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
    if (reqHeaders) {
        for (auto& [name, values] : *reqHeaders)
            for (auto& value : values) request.SetHeader(name, value);
    }

    const auto sentAt = WallClockNow();
    Vexel::Http::Response response = co_await Exchange(std::move(request));
    const double durationMs =
        std::chrono::duration<double, std::milli>(WallClockNow() - sentAt).count();

    if (response.isNetworkError)
        throw HttpRequestException("Network error", url, response.responseCode, durationMs);
    if (response.isHttpError)
        throw HttpRequestException("HTTP error", url, response.responseCode, durationMs);
    co_return DecodeUtf8(std::move(response.body));
}

Tasks::Task<void> HttpUtils::HttpReq(std::string url, std::optional<HttpMethod> method,
                                     HttpContent content, int timeoutMs) {
    co_await HttpReq<nlohmann::ordered_json>(std::move(url), std::move(method), std::move(content),
                                             timeoutMs);
}

void HttpUtils::LogFailure(const std::string& url, std::exception_ptr failure) {
    // C++ exceptions carry no stack trace; the slot stays in the line, empty.
    const std::string stackTrace;
    Vexel::Debug::LogWarning("Failed to send request to " + url + ": " +
                             Vexel::ExceptionToString(failure) + " " + stackTrace);
}

}  // namespace Zentro::Zentlib
