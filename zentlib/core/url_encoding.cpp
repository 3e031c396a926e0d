/*
 * Encodes text byte by byte as a form value, so a multi-byte character becomes several escapes:
 * "é" (C3 A9) gives "%C3%A9".
 */
#include "zentlib/core/url_encoding.h"

namespace Zentro::Zentlib {

std::string UrlEncoding::FormEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Three is the worst case per byte, so filling the string never reallocates.
    out.reserve(text.size() * 3);
    // Unsigned, since a negative char would make c >> 4 a negative index into hex.
    for (unsigned char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == '!' || c == '*' || c == '(' ||
                    c == ')';
        if (keep) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace Zentro::Zentlib
