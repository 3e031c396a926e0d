#pragma once
// The body of an HTTP request: nothing, a text sent exactly as it is, or a JSON
// value (a record, a JSON document, or anything the JSON library can convert)
// that is written compactly when the request is built.
#include <concepts>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "zentlib/core/record_json.h"

namespace Zentro::Zentlib {

class HttpContent;

// What goes out as JSON: JSON documents, and anything else that is not a text.
template <class T>
concept JsonContent = nlohmann::detail::is_basic_json<T>::value ||
    (!std::convertible_to<const T&, std::string_view> && !std::same_as<T, HttpContent> &&
     !std::same_as<T, std::nullopt_t>);

class HttpContent {
  public:
    HttpContent() = default;
    HttpContent(std::nullptr_t) {}
    HttpContent(std::nullopt_t) {}
    HttpContent(std::string text) : _kind(Kind::Text), _text(std::move(text)) {}
    HttpContent(std::string_view text) : HttpContent(std::string(text)) {}
    HttpContent(const char* text) {
        if (text) *this = HttpContent(std::string(text));
    }
    template <JsonContent T>
    HttpContent(const T& value) : _kind(Kind::Json), _json(value) {}

    bool HasValue() const { return _kind != Kind::None; }
    // The bytes to send. JSON is compact, with bytes that are not UTF-8 replaced
    // by U+FFFD rather than failing the request.
    std::string ToText() const;

  private:
    enum class Kind { None, Text, Json };
    Kind _kind = Kind::None;
    std::string _text;
    nlohmann::ordered_json _json;
};

}  // namespace Zentro::Zentlib
