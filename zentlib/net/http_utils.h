#pragma once
// The library's HTTP request: one awaitable exchange with a time-out, a JSON
// body and one failure type. No retries: each call is one request.
//
// Start requests on the main thread; they complete, and the awaiting code
// resumes, on the main loop. Every failure is logged once as a warning
// "Failed to send request to {url}: {exception text} {stack trace}", the text
// cut to an excerpt (zentlib/core/text_excerpt.h), with " (cause: {the
// transport's words})" after it for a network error, and then fails the returned
// task unchanged: HttpRequestException for a network error (an answer over
// MaxResponseBytes is one) or a final status of 300 or above (the facility
// follows redirects); the JSON library's exception for a body that cannot be
// written or read; JsonLimitException for an answer nested too deep (answers
// are read with ParseBoundedJson, zentlib/core/bounded_json.h). An answer longer
// than PARSE_ON_WORKER_BYTES is read on an I/O worker, so that a large answer
// does not hold a frame; the awaiting code still resumes on the main loop, in a
// later update phase.
#include <charconv>
#include <concepts>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/async/task.h"
#include "platform/async/worker_pool.h"
#include "platform/engine/http/http_request.h"
#include "platform/engine/http/url_escape.h"
#include "zentlib/core/bounded_json.h"
#include "zentlib/core/record_json.h"
#include "zentlib/core/runtime.h"
#include "zentlib/net/http_content.h"
#include "zentlib/net/http_method.h"
#include "zentlib/net/http_request_exception.h"

namespace Zentro::Zentlib {

// Header name to one or more values, in the order they are set.
using HttpHeaders = std::vector<std::pair<std::string, std::vector<std::string>>>;

class HttpUtils {
  public:
    // One request; the result is read from the body (decoded as UTF-8):
    //   std::string             the text itself;
    //   nlohmann::ordered_json  the JSON document, null for an empty body;
    //   std::optional<T>        T from the JSON, nullopt for an empty body or null;
    //   any other T             T from the JSON (a record, see zentlib/core/record_json.h).
    // No `method` means GET. The header "Content-Type: application/json" goes on
    // every request; `reqHeaders` are set after it, each value replacing the one
    // before under the same name. The time-out is `timeoutMs` in whole seconds,
    // truncated: 1999 gives 1 s, anything under 1000 gives none.
    template <class TResp>
    static Tasks::Task<TResp> HttpReq(std::string url, std::optional<HttpMethod> method,
                                      HttpContent content, int timeoutMs,
                                      std::optional<HttpHeaders> reqHeaders = std::nullopt);

    // The same request without a result and without extra headers. The body must
    // still be empty or one JSON value, or the call fails.
    static Tasks::Task<void> HttpReq(std::string url, std::optional<HttpMethod> method,
                                     HttpContent content, int timeoutMs);

    // "key=value" pairs joined by "&", in the map's order, for entries that hold a
    // value (std::optional or pointer); keys as they are, values escaped with the
    // engine's URL escaping. No leading "?"; nothing to write gives "".
    template <class Map>
    static std::string DictionaryToQueryString(const Map& dict);

    // The whole seconds of time-out a request gets for `timeoutMs`; 0 is none.
    static int TimeoutSeconds(int timeoutMs) { return timeoutMs >= 1000 ? timeoutMs / 1000 : 0; }

    // The most answer bytes a request accepts (4 MiB unless set; main thread).
    // A longer answer is ended as soon as it passes the bound and fails as
    // "Network error: The answer is larger than the limit of N bytes".
    static size_t MaxResponseBytes() { return _maxResponseBytes.get(); }
    // Longer JSON answers are read off the main thread; shorter ones, every
    // answer the library expects, cost less than a frame to read in place.
    static constexpr size_t PARSE_ON_WORKER_BYTES = size_t{64} << 10;
    static void SetMaxResponseBytes(size_t bytes) { _maxResponseBytes = bytes; }

  private:
    // Steps shared by every result type: build, send, await, check, decode. It
    // logs nothing; HttpReq does.
    static Tasks::Task<std::string> SendForText(std::string url, std::optional<HttpMethod> method,
                                                HttpContent content, int timeoutMs,
                                                std::optional<HttpHeaders> reqHeaders);
    static void LogFailure(const std::string& url, std::exception_ptr failure);

    static size_t DefaultMaxResponseBytes() { return Vexel::Http::DEFAULT_MAX_RESPONSE_BYTES; }
    // A setting of the run (the run's state, runtime.h).
    static inline RuntimeValue<size_t, HttpUtils, RuntimeSlot::Net,
                               &HttpUtils::DefaultMaxResponseBytes>
        _maxResponseBytes;
};

namespace detail {

bool IsBlank(std::string_view text);

template <class T>
struct BodyReader {
    static T Read(const std::string& text) { return ParseBoundedJson(text).template get<T>(); }
};
template <>
struct BodyReader<std::string> {
    static std::string Read(const std::string& text) { return text; }
};
template <>
struct BodyReader<nlohmann::ordered_json> {
    static nlohmann::ordered_json Read(const std::string& text) {
        if (IsBlank(text)) return nullptr;
        return ParseBoundedJson(text);
    }
};
template <class T>
struct BodyReader<std::optional<T>> {
    static std::optional<T> Read(const std::string& text) {
        auto json = BodyReader<nlohmann::ordered_json>::Read(text);
        if (json.is_null()) return std::nullopt;
        return json.template get<T>();
    }
};

// The text form of a query value; absent values give nothing.
inline std::optional<std::string> QueryValueText(std::string_view text) {
    return std::string(text);
}
template <class T>
requires(std::is_arithmetic_v<T> &&
         !std::same_as<T, bool>) std::optional<std::string> QueryValueText(T value) {
    return ValueText(value);
}
template <class T>
std::optional<std::string> QueryValueText(const std::optional<T>& value) {
    if (!value) return std::nullopt;
    return QueryValueText(*value);
}
template <class T>
std::optional<std::string> QueryValueText(const T* value) {
    if (!value) return std::nullopt;
    return QueryValueText(*value);
}
inline std::optional<std::string> QueryValueText(const char* value) {
    if (!value) return std::nullopt;
    return std::string(value);
}
inline std::optional<std::string> QueryValueText(std::nullptr_t) {
    return std::nullopt;
}

}  // namespace detail

template <class TResp>
Tasks::Task<TResp> HttpUtils::HttpReq(std::string url, std::optional<HttpMethod> method,
                                      HttpContent content, int timeoutMs,
                                      std::optional<HttpHeaders> reqHeaders) {
    try {
        std::string text = co_await SendForText(url, std::move(method), std::move(content),
                                                timeoutMs, std::move(reqHeaders));
        if constexpr (!std::is_same_v<TResp, std::string>) {
            if (text.size() > PARSE_ON_WORKER_BYTES) {
                // Reading is pure: the whole of it, conversion included, runs there.
                auto read = [text = std::move(text)] {
                    return detail::BodyReader<TResp>::Read(text);
                };
                TResp value = co_await Tasks::RunOnWorker(std::move(read));
                co_return value;
            }
        }
        co_return detail::BodyReader<TResp>::Read(text);
    } catch (...) {
        LogFailure(url, std::current_exception());
        throw;
    }
}

template <class Map>
std::string HttpUtils::DictionaryToQueryString(const Map& dict) {
    std::string query;
    for (const auto& [key, value] : dict) {
        auto text = detail::QueryValueText(value);
        if (!text) continue;
        if (!query.empty()) query += '&';
        query += key;
        query += '=';
        query += Vexel::Http::EscapeURL(*text);
    }
    return query;
}

}  // namespace Zentro::Zentlib
