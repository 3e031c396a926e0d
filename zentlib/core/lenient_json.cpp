/*
 * Reads loosely quoted JSON in two passes: a scan rewrites single-quoted strings as double-quoted
 * ones, then ParseBoundedJson parses the result strictly. Blank input returns before either pass,
 * and a parsed null becomes no value afterwards. Parser errors are turned into JsonTextException
 * with a trimmed, excerpted message.
 */
#include "zentlib/core/lenient_json.h"

#include "zentlib/core/bounded_json.h"
#include "zentlib/core/text_excerpt.h"

namespace Zentro::Zentlib {

namespace {

bool IsJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text with every single-quoted string rewritten as a double-quoted one;
// double-quoted strings and everything outside strings are copied as they are.
std::string DoubleQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            out += c;
            for (++i; i < text.size(); ++i) {
                out += text[i];
                if (text[i] == '\\' && i + 1 < text.size())
                    out += text[++i];
                else if (text[i] == '"')
                    break;
            }
        } else if (c == '\'') {
            // Example: 'say "hi"' becomes "say \"hi\"".
            out += '"';
            for (++i; i < text.size(); ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    // \' needs no escape inside double quotes; other escapes stay.
                    if (text[i + 1] == '\'') {
                        out += '\'';
                    } else {
                        // Both characters of an escape are copied together, so in 'a\\' the second
                        // backslash is not taken as escaping the closing quote.
                        out += text[i];
                        out += text[i + 1];
                    }
                    ++i;
                } else if (text[i] == '"') {
                    // A bare double quote is ordinary inside single quotes but would end the
                    // rewritten string, so it gains a backslash.
                    out += "\\\"";
                } else if (text[i] == '\'') {
                    break;
                } else {
                    out += text[i];
                }
            }
            out += '"';
        } else {
            out += c;
        }
    }
    return out;
}

// "[json.exception.parse_error.101] parse error at ..." without the library's tag.
std::string WithoutLibraryTag(std::string_view what) {
    // Text without a leading bracketed tag is returned unchanged.
    if (!what.empty() && what.front() == '[') {
        const auto close = what.find("] ");
        if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    return std::string(what);
}

}  // namespace

std::optional<ordered_json> ReadLenientJson(std::string_view text) {
    size_t first = 0;
    while (first < text.size() && IsJsonSpace(text[first])) ++first;
    // Blank text must stop here, because the strict parser reports empty input as an error.
    if (first == text.size()) return std::nullopt;
    ordered_json value;
    try {
        // The size limit applies to the rewritten text, which added backslashes can make longer
        // than the input; positions in parse errors refer to it too.
        value = ParseBoundedJson(DoubleQuoted(text));
    } catch (const ordered_json::exception& e) {
        // Only the JSON library's exceptions are converted; JsonLimitException derives from
        // Vexel::Exception and passes through to the caller.
        throw JsonTextException(TextExcerpt(WithoutLibraryTag(e.what())));
    }
    if (value.is_null()) return std::nullopt;
    return value;
}

const char* JsonValueKindInWords(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::object:
            return "an object";
        case ordered_json::value_t::array:
            return "an array";
        case ordered_json::value_t::string:
            return "a text";
        case ordered_json::value_t::boolean:
            return "a boolean";
        case ordered_json::value_t::number_integer:
        case ordered_json::value_t::number_unsigned:
        case ordered_json::value_t::number_float:
            return "a number";
        case ordered_json::value_t::binary:
            return "binary data";
        case ordered_json::value_t::null:
        case ordered_json::value_t::discarded:
            break;
    }
    // Reached by null and discarded values, which leave the switch through break.
    return "null";
}

}  // namespace Zentro::Zentlib
