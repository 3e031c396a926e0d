#pragma once
// What a failure may echo of a text from outside (an answer, an error message
// quoting one) into the developer log or an analytics event: the text itself
// when it is short, else its first characters and its whole length, so that one
// hostile answer cannot fill the log or an event. Pure; any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace Zentro::Zentlib {

constexpr size_t MAX_EXCERPT_CHARS = 1024;

// The text when it has at most `maxChars` characters (UTF-8 units, see
// utf8_text.h); otherwise its first `maxChars` characters, never splitting
// one, followed by "… (<total> bytes)".
std::string TextExcerpt(std::string_view text, size_t maxChars = MAX_EXCERPT_CHARS);

}  // namespace Zentro::Zentlib
