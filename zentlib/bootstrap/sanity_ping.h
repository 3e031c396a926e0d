#pragma once
// The sanity ping: one GET per process to the logging server, at the very start
// of the run, carrying a minimal analytics record in its query string. It
// proves the game started and reached the network even if everything after it
// fails. Nothing waits for it, looks at its answer or repeats it.
#include <cstdint>
#include <functional>
#include <string>

namespace Zentro::Zentlib {

class SanityPing {
  public:
    // The request URL: "{logging}/p1?__req=%7b" + the members joined by "%2c" + "%7d".
    // A member whose value cannot be computed is sent as "-"; "time_ms" is left
    // out when it cannot be computed.
    static std::string BuildUrl(const std::function<int64_t()>& timeMs = DefaultTimeMs);
    // Starts the request; a failure outside the members is reported as the
    // exception event "ex.send_sanity" and never stops the start-up.
    static void Send();

  private:
    static int64_t DefaultTimeMs();
};

}  // namespace Zentro::Zentlib
