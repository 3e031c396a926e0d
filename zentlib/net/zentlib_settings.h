#pragma once
// Deployment settings: the base URLs of the logging, configuration and country
// servers. Read once, on first use, from the text resource "zentlib_settings"
// (a JSON object with "logging_url", "config_url", "country_url"); the
// environment variables ZENTLIB_LOGGING_URL, ZENTLIB_CONFIG_URL and
// ZENTLIB_COUNTRY_URL override it. The configuration base always ends in "/".
//
// The resource's optional "ca_bundle" names a PEM file of certificate
// authorities that TLS servers are verified against instead of the system's
// bundle, for servers whose certificates a private CA issued; ZENTLIB_CA_BUNDLE
// overrides it. Main thread.
#include <optional>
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

    // The CA bundle path; nullopt: the system's trust store. Read apart from the
    // URLs and never failing, since every request asks for it; the variable is
    // read on every call, the resource once.
    static std::optional<std::string> CaBundlePath();
};

}  // namespace Zentro::Zentlib
