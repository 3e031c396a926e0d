/*
 * Edits and looks up request headers, checks a request before it is sent and builds the failure
 * for an oversized answer. SetHeader and FindHeader share one comparison that ignores case, and
 * both stop at the first match.
 */
#include "platform/engine/http/http_request.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/exception.h"

namespace Vexel::Http {

namespace {

// The size test comes first because std::equal reads as many characters from b as a has. The casts
// keep negative char values away from std::tolower, where they are undefined.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The token characters of HTTP: what verbs and header names are made of.
bool IsToken(std::string_view text) {
    static constexpr std::string_view EXTRA = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               EXTRA.find(c) != std::string_view::npos;
    });
}

}  // namespace

void Request::SetHeader(std::string name, std::string value) {
    for (auto& [existing, current] : headers) {
        if (SameName(existing, name)) {
            // The existing spelling of the name stays; only the value changes.
            current = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

const std::string* Request::FindHeader(std::string_view name) const {
    for (auto& [existing, value] : headers)
        if (SameName(existing, name)) return &value;
    return nullptr;
}

void ValidateRequest(const Request& request) {
    if (request.url.empty()) throw ArgumentException("The request has no URL");
    if (!IsToken(request.method))
        throw ArgumentException("Invalid HTTP method \"" + request.method + "\"");
    for (auto& [name, value] : request.headers) {
        if (!IsToken(name)) throw ArgumentException("Invalid header name \"" + name + "\"");
        // The explicit length 3 keeps the NUL in the searched set; a view built from the bare
        // literal would end before it.
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw ArgumentException("The value of header \"" + name +
                                    "\" holds a line break or NUL");
    }
}

Response Response::TooLarge(int64_t status, size_t maxResponseBytes) {
    Response r;
    // Both flags are set, so a caller that tests only isNetworkError still sees a failure.
    r.isNetworkError = true;
    r.isTooLarge = true;
    r.responseCode = status;
    r.error =
        "The answer is larger than the limit of " + std::to_string(maxResponseBytes) + " bytes";
    return r;
}

}  // namespace Vexel::Http
