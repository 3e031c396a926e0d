#pragma once
// Deployment settings: the base URLs of the logging, configuration and country
// servers. Read once, on first use, from the text resource "zentlib_settings"
// (a JSON object with "logging_url", "config_url", "country_url"); the
// environment variables ZENTLIB_LOGGING_URL, ZENTLIB_CONFIG_URL and
// ZENTLIB_COUNTRY_URL override it. The configuration base always ends in "/".
// Main thread.
#include <string>

namespace Zentro::Zentlib {

class ZentlibSettings {
  public:
    static const std::string& LoggingUrl();
    static const std::string& ConfigUrl();
    static const std::string& CountryUrl();

    struct Values {
        std::string loggingUrl;
        std::string configUrl;
        std::string countryUrl;
    };
    // Fails with a clear message when the resource is missing or malformed and
    // no environment variable fills the gap.
    static const Values& Get();
};

}  // namespace Zentro::Zentlib
