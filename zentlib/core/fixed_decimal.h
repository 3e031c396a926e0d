#pragma once
// Fixed-point text of a float, the very bytes of std::to_chars(first, last,
// value, std::chars_format::fixed, decimals): the exact binary value rounded to
// `decimals` places, half to even, with "-" for negative values and negative
// zero, "." as the decimal point. The log lines of every beacon print their
// clock this way; exact integer arithmetic does it in a few dozen
// instructions, where the general conversion costs several hundred. Values the
// integer path cannot hold (huge, not finite, more than 9 places) go through
// std::to_chars itself. Any thread.
#include <string>

namespace Zentro::Zentlib {

void AppendFixedDecimal(std::string& out, float value, int decimals);

}  // namespace Zentro::Zentlib
