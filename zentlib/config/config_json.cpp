#include "zentlib/config/config_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "zentlib/config/config_exceptions.h"
#include "zentlib/core/text_excerpt.h"
#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib {

using nlohmann::ordered_json;

const char* JsonKindName(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::object:
            return "Object";
        case ordered_json::value_t::array:
            return "Array";
        // Signed and unsigned are only two storage forms of a whole number, so messages give both
        // one name.
        case ordered_json::value_t::number_integer:
        case ordered_json::value_t::number_unsigned:
            return "Integer";
        case ordered_json::value_t::number_float:
            return "Float";
        case ordered_json::value_t::string:
            return "String";
        case ordered_json::value_t::boolean:
            return "Boolean";
        case ordered_json::value_t::null:
        case ordered_json::value_t::discarded:
            return "Null";
        case ordered_json::value_t::binary:
            return "Binary";
    }
    return "Null";
}

std::string ToValidUtf8(const std::string& text) {
    // The writer's replacing mode already knows UTF-8; reading its output back
    // gives the text with every ill-formed sequence as U+FFFD. One string
    // literal nests nothing, and its length is the caller's.
    const std::string quoted =
        ordered_json(text).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    return ParseBoundedJson(quoted, quoted.size()).get<std::string>();
}

void NormaliseJsonNumbers(ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            // 9223372036854775807 still fits and becomes signed; 9223372036854775808 is one past
            // the limit and becomes a double. A double holds 53 significant bits, so larger values
            // may be rounded.
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                value = static_cast<std::int64_t>(u);
            } else {
                value = static_cast<double>(u);
            }
            break;
        }
        case ordered_json::value_t::object:
        case ordered_json::value_t::array:
            // Iterating an object yields its member values, so keys stay untouched. The recursion
            // goes as deep as the document nests: parsing bounds that depth, but a document built
            // in code must stay reasonably shallow by itself.
            for (auto& element : value) NormaliseJsonNumbers(element);
            break;
        default:
            break;
    }
}

ordered_json ParseJsonDocument(std::string_view text) {
    ordered_json document;
    try {
        document = ParseBoundedJson(text);
    } catch (const JsonLimitException& e) {
        throw JsonReaderException(e.Message());
    } catch (const ordered_json::exception& e) {
        // The reader quotes the bytes it stopped at, which may be ill-formed
        // UTF-8 and megabytes long; the message travels in analytics records, so
        // keep it writable and short.
        throw JsonReaderException(ToValidUtf8(TextExcerpt(e.what())));
    }
    NormaliseJsonNumbers(document);
    return document;
}

ordered_json FloatToJson(float value) {
    if (!std::isfinite(value)) return nullptr;
    return FloatAsShortDouble(value);
}

std::optional<ordered_json> DeserializeJsonSafe(const std::optional<std::string>& json) {
    if (!json) return std::nullopt;
    try {
        return ParseJsonDocument(*json);
    } catch (const std::exception& e) {
        ordered_json record = ordered_json::object();
        record["deserializationErr"] = Vexel::ExceptionToString(e);
        // The excerpt is taken before the conversion, so only that text goes through the write and
        // parse inside ToValidUtf8, and whatever the excerpt holds ends up well formed.
        record["json"] = ToValidUtf8(TextExcerpt(*json));
        return record;
    }
}

}  // namespace Zentro::Zentlib
