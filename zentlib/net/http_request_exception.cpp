#include "zentlib/net/http_request_exception.h"

#include <charconv>

namespace Zentro::Zentlib {

namespace {

// The shortest text that reads back as the same double: 250 ms is "250", not "250.000000".
std::string DecimalText(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string ComposeMessage(const std::string& message, const std::string& url, int64_t code,
                           double durationMs) {
    return message + " (responseCode: " + std::to_string(code) +
           ", reqDuration: " + DecimalText(durationMs) + ", url: " + url.substr(0, url.find('?')) +
           ")";
}

}  // namespace

HttpRequestException::HttpRequestException(const std::string& message, std::string url,
                                           int64_t responseCode, double reqDurationMs)
    : Vexel::Exception(ComposeMessage(message, url, responseCode, reqDurationMs)),
      Url(std::move(url)),
      ResponseCode(responseCode),
      ReqDurationMs(reqDurationMs) {}

}  // namespace Zentro::Zentlib
