#pragma once
// A forgiving reader for JSON-like text handed over by SDKs: blank text and
// JSON null are no value, and texts may be single-quoted as well as
// double-quoted. Everything else is read as strict JSON, within the bounds of
// ParseBoundedJson. Pure; any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/exception.h"
#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib {

// Text that the reader cannot read; the message says where and why, in words.
class JsonTextException : public Vexel::Exception {
  public:
    explicit JsonTextException(const std::string& message) : Vexel::Exception(message) {}
    const char* FullTypeName() const noexcept override {
        return "Zentro.Zentlib.JsonTextException";
    }
};

// The value the text holds; nullopt for blank text or null. Throws
// JsonTextException for text that is not JSON even when read leniently, and
// JsonLimitException for text beyond the size or nesting bounds.
std::optional<ordered_json> ReadLenientJson(std::string_view text);

// What a JSON value is, in words for a message: "an object", "a number", ...
const char* JsonValueKindInWords(const ordered_json& value);

}  // namespace Zentro::Zentlib
