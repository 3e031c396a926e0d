#pragma once
// How the config-driven components read config fields by name and report a
// value they cannot use: as a warning event whose payload is
// {"message": text}. Needs a config object (RCBase::GetValue throws
// InvalidOperationException otherwise). Main thread.
#include <string>
#include <vector>

namespace Zentro::Zentlib {

class ABConfigValues {
  public:
    ABConfigValues() = delete;

    // The field's value is there but not a boolean.
    static constexpr const char* WRONG_TYPE_EVENT = "ab.wrong_type";
    // The field has no value, no variant matches it, or it is not text.
    static constexpr const char* MISSING_VARIANT_EVENT = "ab.missing_variant";
    // The field holds the empty text.
    static constexpr const char* EMPTY_KEY_EVENT = "ab.empty_key";

    // The boolean value of config field `key`. Anything else gives false and
    // one warning: "ab.wrong_type" for a value of another kind,
    // "ab.missing_variant" for no value (an absent optional, or a name the
    // config class lacks, which RCBase has already reported).
    static bool GetValue(const std::string& key);

    // GetValue(conf_key) when conf_key is not empty; otherwise true exactly
    // when every key of conf_keys reads true (true for none). Every key is
    // read, so each unusable one reports its own warning.
    static bool AllTrue(const std::string& conf_key, const std::vector<std::string>& conf_keys);

    static void Warn(const char* eventName, const std::string& message);
};

}  // namespace Zentro::Zentlib
