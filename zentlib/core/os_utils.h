#pragma once
// The operating system's name and major version, derived from the player's
// operating-system description. Main thread (it reads the device facts).
#include <string>
#include <utility>

namespace Zentro::Zentlib {

class OSUtils {
  public:
    static std::pair<std::string, std::string> GetOsData();
    // The same rule over a given description; fails with an index error when
    // the description lacks the word or digit group its row needs.
    static std::pair<std::string, std::string> GetOsData(const std::string& description);
};

}  // namespace Zentro::Zentlib
