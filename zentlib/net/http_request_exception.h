#pragma once
// The failure of an HTTP request: no usable answer ("Network error") or an answer
// with status 400 or above ("HTTP error"). The message names the URL without its
// query; Url keeps the whole of it.
#include <cstdint>
#include <string>

#include "platform/engine/exception.h"

namespace Zentro::Zentlib {

class HttpRequestException : public Vexel::Exception {
  public:
    // The message becomes "{message} (responseCode: {code}, reqDuration: {ms}, url: {url up to its
    // '?'})".
    // `cause` is the transport's own words for a network error ("Connection
    // refused"); it is kept beside the message, not in it.
    HttpRequestException(const std::string& message, std::string url, int64_t responseCode,
                         double reqDurationMs, std::string cause = {});
    const char* FullTypeName() const noexcept override {
        return "Zentro.Zentlib.HttpRequestException";
    }

    std::string Url;       // the full request URL, query included
    int64_t ResponseCode;  // the reported status; 0 when no answer arrived
    double ReqDurationMs;  // wall-clock milliseconds from just before sending to completion
    std::string Cause;     // what the transport said went wrong; empty when it said nothing
};

}  // namespace Zentro::Zentlib
