#pragma once
// Typed access to the player's preference store: booleans as the integers 1
// and 0 under their own name, 64-bit integers as decimal text under
// LONG_PREFIX + name. Main thread.
#include <cstdint>
#include <optional>
#include <string>

namespace Zentro::Zentlib {

class ZentroPrefs {
  public:
    static constexpr const char* LONG_PREFIX = "zentro_long_";

    static bool GetBool(const std::string& name, bool default_value);
    static void SetBool(const std::string& name, bool value);
    static int GetInt(const std::string& name, int defaultValue);
    static void SetInt(const std::string& name, int value);
    // Absent when the key is missing.
    static std::optional<std::string> GetString(const std::string& name);
    static void SetString(const std::string& name, const std::string& value);
    // Missing, empty or unparsable text gives defaultValue.
    static int64_t GetLong(const std::string& name, int64_t defaultValue);
    static void SetLong(const std::string& name, int64_t value);

    // The parse GetLong uses: optional surrounding white space, an optional
    // sign, decimal digits, within 64 bits.
    static std::optional<int64_t> ParseLong(const std::string& text);
};

}  // namespace Zentro::Zentlib
