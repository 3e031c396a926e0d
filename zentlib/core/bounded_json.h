#pragma once
// The one way text from outside (server answers, stored files) becomes a JSON
// document: within a bounded size and nesting depth, checked before the JSON
// library builds anything. The document model's copies, comparisons and writes
// recurse once per level, so one deeply nested answer would otherwise overflow
// the main thread's stack wherever the document goes next. Pure; any thread.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/engine/exception.h"

namespace Zentro::Zentlib {

// Deepest nesting of arrays and objects accepted. Every document the library
// reads nests a few levels.
constexpr int MAX_JSON_DEPTH = 64;
// Largest text accepted: well above any answer the HTTP bound lets through, with
// room for the indented stored form of the largest configuration.
constexpr size_t MAX_JSON_TEXT_BYTES = size_t{32} << 20;

// Text refused for its size or depth before parsing.
class JsonLimitException : public Vexel::Exception {
  public:
    explicit JsonLimitException(const std::string& message) : Vexel::Exception(message) {}
    const char* FullTypeName() const noexcept override {
        return "Zentro.Zentlib.JsonLimitException";
    }
};

// Parses JSON text of any root kind. Throws JsonLimitException for text longer
// than `maxBytes` or nesting deeper than MAX_JSON_DEPTH, and the JSON library's
// parse_error for text that is not JSON.
nlohmann::ordered_json ParseBoundedJson(std::string_view text,
                                        size_t maxBytes = MAX_JSON_TEXT_BYTES);

}  // namespace Zentro::Zentlib
