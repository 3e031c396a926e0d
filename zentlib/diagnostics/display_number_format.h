#pragma once
// Number texts of the developer overlays: a 32-bit float rounded to a fixed
// number of decimals, half away from zero, on the float's shortest decimal
// form (so 0.25 gives 0.3 and 16.65 gives 16.7, as the number reads). A value
// that rounds to zero prints without a sign.
#include <string>

namespace Zentro::Zentlib::DisplayNumberFormat {

std::string Fixed(float value, int decimals);
// The shortest text that reads back as the same float ("400", "16.5").
std::string Shortest(float value);

}  // namespace Zentro::Zentlib::DisplayNumberFormat
