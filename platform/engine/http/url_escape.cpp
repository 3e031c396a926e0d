/*
 * Escapes a value in one pass, byte by byte, so a multi-byte UTF-8 character becomes several
 * escapes.
 */
#include "platform/engine/http/url_escape.h"

namespace Vexel::Http {

namespace {
constexpr std::string_view RESERVED = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
constexpr char HEX[] = "0123456789abcdef";
}  // namespace

std::string EscapeURL(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // Unsigned, so that bytes from 0x80 up stay positive for the range tests and as indexes
        // into HEX.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') {
            out += '+';
        } else if (byte < 0x20 || byte > 0x7E || RESERVED.find(c) != std::string_view::npos) {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace Vexel::Http
