#pragma once
// Ordering of configuration versions ("major.minor[.build[.revision]]", each
// component a non-negative decimal integer). Pure function, any thread.
#include <optional>
#include <string>

namespace Zentro::Zentlib {

// Negative, 0 or positive as semVerA is older than, equal to or newer than
// semVerB. Components compare as numbers from the left; a missing build or
// revision is older than any present one (1.2 < 1.2.0). Throws
// VersionFormatException when either version is absent or malformed.
int CompareVersionStrings(const std::optional<std::string>& semVerA,
                          const std::optional<std::string>& semVerB);

}  // namespace Zentro::Zentlib
