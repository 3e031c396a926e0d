#pragma once
// The device's country, looked up once per run from the country server. The
// first waiter starts the lookup; every other waiter, at once or later, gets
// the same result. It never fails towards its caller: any failure gives "XX".
// A server answer without "cc" gives no country at all. Main thread.
#include <optional>
#include <string>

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
    // The last result; absent until the first lookup finished.
    static const std::optional<std::string>& CountryCode() { return _countryCode; }

  private:
    static AsyncLoader<std::optional<std::string>>& Loader();
    static Tasks::Task<std::optional<std::string>> Lookup();
    static inline std::optional<std::string> _countryCode;
};

}  // namespace Zentro::Zentlib
