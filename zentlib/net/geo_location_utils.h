#pragma once
// The device's country, looked up once per run from the country server. The
// first waiter starts the lookup; every other waiter, at once or later, gets
// the same result. It never fails towards its caller: any failure gives "XX",
// and so does a "cc" that is not in the form of a country code. A server answer
// without "cc" gives no country at all. Main thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/task.h"
#include "zentlib/core/async_loader.h"

namespace Zentro::Zentlib {

struct GeoLocationResponse {
    std::optional<std::string> cc;
};

class GeoLocationUtils {
  public:
    static constexpr const char* ErrorCode = "XX";
    static constexpr int TIMEOUT_MS = 10000;

    // The country server's base URL (a deployment setting); the request goes to its root.
    static const std::string& GeoLocationUrl();

    static Tasks::Task<std::optional<std::string>> WaitForCountryCode();
    // Two or three ASCII letters or digits: the two- and three-letter and the
    // numeric forms of a country code ("DE", "DEU", "276"), as given; "XX" too.
    static bool IsCountryCodeForm(std::string_view text);
    // The last result; absent until the first lookup finished.
    static const std::optional<std::string>& CountryCode();

  private:
    static AsyncLoader<std::optional<std::string>>& Loader();
    static Tasks::Task<std::optional<std::string>> Lookup();
    // The run's lookup and its outcome (the run's state, runtime.h).
    struct State;
    static State& St();
};

}  // namespace Zentro::Zentlib
