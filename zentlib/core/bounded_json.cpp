#include "zentlib/core/bounded_json.h"

namespace Zentro::Zentlib {

namespace {

// Counts container nesting outside string literals: one cheap pass, before any
// recursive code sees the document. For text that is not JSON the count may be
// off, but such text fails to parse anyway.
bool NestsDeeperThan(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

nlohmann::ordered_json ParseBoundedJson(std::string_view text, size_t maxBytes) {
    if (text.size() > maxBytes) {
        throw JsonLimitException("JSON text of " + std::to_string(text.size()) +
                                 " bytes is larger than the limit of " + std::to_string(maxBytes) +
                                 " bytes");
    }
    if (NestsDeeperThan(text, MAX_JSON_DEPTH)) {
        throw JsonLimitException("JSON text nests arrays and objects deeper than " +
                                 std::to_string(MAX_JSON_DEPTH) + " levels");
    }
    return nlohmann::ordered_json::parse(text);
}

}  // namespace Zentro::Zentlib
