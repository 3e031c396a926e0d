#pragma once
// JSON helpers shared by the configuration documents. Every document is an
// nlohmann::ordered_json, so member order survives a read and a write, and its
// numbers keep two kinds only: whole numbers as signed 64-bit integers and
// fractions as doubles. Safe from any thread (no shared state).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "zentlib/core/bounded_json.h"

namespace Zentro::Zentlib {

// The kind of a value as configuration messages name it: "Object", "Array",
// "Integer", "Float", "String", "Boolean" or "Null".
const char* JsonKindName(const nlohmann::ordered_json& value);

// Parses JSON text of any root kind. Unsigned integers within the signed 64-bit
// range become signed; larger ones become doubles, as the reader already does
// for every other integer beyond 64 bits. Throws JsonReaderException on text
// that is not JSON, nests deeper than MAX_JSON_DEPTH or is longer than
// MAX_JSON_TEXT_BYTES (zentlib/core/bounded_json.h).
nlohmann::ordered_json ParseJsonDocument(std::string_view text);

// Applies the number kinds of ParseJsonDocument to a document built in code.
void NormaliseJsonNumbers(nlohmann::ordered_json& value);

// A 32-bit float as a JSON number whose written form is the float's own
// shortest form (1/3 writes as 0.33333334, not as the widened double's
// digits). Infinities and NaN have no JSON form and become null.
nlohmann::ordered_json FloatToJson(float value);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, so that it
// can be written into a JSON document.
std::string ToValidUtf8(const std::string& text);

// The text as a JSON document for display; absent text gives absent. Text that
// does not parse gives {"deserializationErr": <error text>, "json": <excerpt of
// the text (zentlib/core/text_excerpt.h) made valid UTF-8>}. Never throws.
std::optional<nlohmann::ordered_json> DeserializeJsonSafe(const std::optional<std::string>& json);

}  // namespace Zentro::Zentlib
