#pragma once
// One HTTP exchange as the player's request facility sees it: what is sent and
// what came back. Plain values; any thread may hold them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Vexel::Http {

struct Request {
    std::string url;
    std::string method = "GET";                                // the verb, sent as it is
    std::string body;                                          // raw bytes; empty: no body
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    int timeoutSeconds = 0;  // whole seconds for the whole exchange; 0 or less: none

    // Sets `name` to `value`. A header of the same name (compared without case)
    // is replaced in its place; otherwise the header goes last.
    void SetHeader(std::string name, std::string value);
    // The value of `name` (compared without case), or nullptr.
    const std::string* FindHeader(std::string_view name) const;
};

// Throws ArgumentException when the request could not be sent as it stands:
// an empty URL, a verb that is not an HTTP token, or a header whose name is not
// a token or whose value holds CR, LF or NUL (which would forge extra headers).
void ValidateRequest(const Request& request);

struct Response {
    bool isNetworkError = false;  // no usable answer: connection, name lookup, TLS, time-out...
    bool isHttpError = false;     // an answer with status 400 or above
    int64_t responseCode = 0;     // the status; 0 when no answer arrived
    std::string body;             // the whole response body, also for HTTP errors
    std::string error;            // what went wrong, empty on success
};

}  // namespace Vexel::Http
