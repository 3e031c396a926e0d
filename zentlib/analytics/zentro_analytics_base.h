#pragma once
// The four generic reporting operations and the run-properties snapshot. A
// payload is null (travels as "{}"), a dictionary (a JSON object) or a record
// whose fields become the entries. Every operation hands its beacon to the
// pipeline at once and never fails its caller; any thread may call.
#include <exception>
#include <string>

#include "zentlib/core/record_fields.h"
#include "zentlib/core/type_extensions.h"
#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib {

class ZentroAnalyticsBase {
  public:
    ZentroAnalyticsBase() = delete;

    static void Info(const std::string& eventName, ordered_json data = nullptr);
    template <Record R>
    static void Info(const std::string& eventName, const R& data) {
        Info(eventName, TypeExtensions::ObjectPublicPropertiesToDict(data));
    }

    static void Warn(const std::string& eventName, ordered_json data = nullptr);
    template <Record R>
    static void Warn(const std::string& eventName, const R& data) {
        Warn(eventName, TypeExtensions::ObjectPublicPropertiesToDict(data));
    }

    // Error-level events carry the run properties: a run property replaces a
    // payload entry of the same key. A dictionary the caller passes by
    // reference keeps the run properties afterwards. The snapshot is taken on
    // the calling thread. A failed snapshot's "err" never replaces an "err" the
    // payload already has: the failure being reported matters more.
    static void Error(const std::string& eventName);
    static void Error(const std::string& eventName, ordered_json& data);
    static void Error(const std::string& eventName, const ordered_json& data);
    static void Error(const std::string& eventName, ordered_json&& data);
    template <Record R>
    static void Error(const std::string& eventName, const R& data) {
        Error(eventName, TypeExtensions::ObjectPublicPropertiesToDict(data));
    }

    // An error event named "ex." + suffix with the payload {"err": ex}.
    static void Exception(const std::string& eventNameSuffix, std::exception_ptr ex);

    // A fresh snapshot of 102 device, application and screen facts, in a fixed
    // order; enumerations by name. When a reading fails: a warning in the
    // developer log and {"err": "Failed to collect system props: <exception>"}.
    static ordered_json GetRunProps();

    static constexpr const char* RUN_PROPS_FAILURE_PREFIX = "Failed to collect system props: ";
};

}  // namespace Zentro::Zentlib
