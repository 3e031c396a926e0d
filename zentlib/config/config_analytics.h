#pragma once
// The one door through which the configuration code raises analytics events.
// It forwards to the analytics facade's ZentroAnalyticsBase::Warn(eventName,
// payload); until that facade is part of the library it writes the event and
// its payload as a warning line to the developer log instead. Any thread;
// never throws (analytics is best effort).
#include <nlohmann/json.hpp>
#include <string>

namespace Zentro::Zentlib {

class ConfigAnalytics {
  public:
    // A warning-level event; payload null or a JSON object.
    static void Warn(const std::string& eventName, nlohmann::ordered_json payload);
};

}  // namespace Zentro::Zentlib
