#include "zentlib/core/text_excerpt.h"

#include "zentlib/core/utf8_text.h"

namespace Zentro::Zentlib {

std::string TextExcerpt(std::string_view text, size_t maxChars) {
    // No text of at most maxChars bytes can have more than maxChars characters.
    if (text.size() <= maxChars) return std::string(text);
    size_t end = 0;
    for (size_t chars = 0; chars < maxChars && end < text.size(); ++chars)
        end += NextUtf8Unit(text, end).length;
    if (end == text.size()) return std::string(text);
    std::string excerpt(text.substr(0, end));
    excerpt += "\xE2\x80\xA6 (";
    excerpt += std::to_string(text.size());
    excerpt += " bytes)";
    return excerpt;
}

}  // namespace Zentro::Zentlib
