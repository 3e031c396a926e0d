#pragma once
// Deployment settings: the base URLs of the logging, configuration and country
// servers. Read once, on first use, from the text resource "zentlib_settings"
// (a JSON object with "logging_url", "config_url", "country_url"); the
// environment variables ZENTLIB_LOGGING_URL, ZENTLIB_CONFIG_URL and
// ZENTLIB_COUNTRY_URL override it. The configuration base always ends in "/".
//
// The same record may tune the analytics upload; each key is optional and a
// value that is missing, of the wrong type or out of range keeps its default:
//   "flush_interval_ms"  0: every beacon starts a flush; > 0: a flush that often
//   "upload_gzip"        false; true sends batches with Content-Encoding: gzip
//   "retry_base_ms"      2000, doubling per failed upload up to "retry_max_ms" 300000
//   "outbox_max_bytes"   4 MiB of unsent batches, "outbox_max_age_ms" 7 days
//   "quit_wait_ms"       3000: how long a quit waits for uploads, in real time
//
// The resource's optional "ca_bundle" names a PEM file of certificate
// authorities that TLS servers are verified against instead of the system's
// bundle, for servers whose certificates a private CA issued; ZENTLIB_CA_BUNDLE
// overrides it. Main thread.
#include <cstdint>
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
        int flushIntervalMs = 0;
        bool uploadGzip = false;
        int64_t retryBaseMs = 2000;
        int64_t retryMaxMs = 300000;
        int64_t outboxMaxBytes = 4 << 20;
        int64_t outboxMaxAgeMs = int64_t(7) * 24 * 3600 * 1000;
        int quitWaitMs = 3000;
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
