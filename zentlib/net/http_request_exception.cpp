/*
 * Builds the exception's message from the status, duration and shortened URL, and keeps the
 * unshortened values as fields.
 */
#include "zentlib/net/http_request_exception.h"

#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib {

namespace {

// Without a '?', find gives npos and substr keeps the whole URL; "/geo?id=7" becomes "/geo".
std::string ComposeMessage(const std::string& message, const std::string& url, int64_t code,
                           double durationMs) {
    return message + " (responseCode: " + std::to_string(code) +
           ", reqDuration: " + DoubleText(durationMs) + ", url: " + url.substr(0, url.find('?')) +
           ")";
}

}  // namespace

// The base is initialised before the members, so the message is composed before url is moved from.
HttpRequestException::HttpRequestException(const std::string& message, std::string url,
                                           int64_t responseCode, double reqDurationMs,
                                           std::string cause)
    : Vexel::Exception(ComposeMessage(message, url, responseCode, reqDurationMs)),
      Url(std::move(url)),
      ResponseCode(responseCode),
      ReqDurationMs(reqDurationMs),
      Cause(std::move(cause)) {}

}  // namespace Zentro::Zentlib
