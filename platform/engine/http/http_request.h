#pragma once
// One HTTP exchange as the player's request facility sees it: what is sent and
// what came back. Plain values; any thread may hold them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Vexel::Http {

// The most body bytes a request accepts unless it says otherwise: far above
// any answer the library expects, far below what would hurt a phone.
constexpr size_t DEFAULT_MAX_RESPONSE_BYTES = size_t{4} << 20;

struct Request {
    std::string url;
    std::string method = "GET";                                // the verb, sent as it is
    std::string body;                                          // raw bytes; empty: no body
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    int timeoutSeconds = 0;  // whole seconds for the whole exchange; 0 or less: none
    // A longer answer body ends the transfer as soon as the bound is passed and
    // fails it as a network error (Response::isTooLarge); nothing of it is kept.
    size_t maxResponseBytes = DEFAULT_MAX_RESPONSE_BYTES;
    // A PEM file of certificate authorities that TLS peers are verified against
    // instead of the system's bundle file; empty: the system's trust store.
    std::string caBundlePath;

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
    bool isTooLarge = false;      // the body passed maxResponseBytes: also a network error
    bool isTlsError = false;      // the TLS handshake or the peer's certificate failed: also one
    int64_t responseCode = 0;     // the status; 0 when no answer arrived
    std::string body;             // the whole response body, also for HTTP errors
    std::string error;            // what went wrong, empty on success

    // The network failure of an answer that passed `maxResponseBytes`, with the
    // status that came with it.
    static Response TooLarge(int64_t status, size_t maxResponseBytes);
};

}  // namespace Vexel::Http
