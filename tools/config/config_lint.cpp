/*
 * Runs a configuration text through the library's parser and turns the outcome into findings with
 * positions. A refusal is located by the first method that works: the position inside the parser's
 * message, then the property that reproduces the message when read alone, then the start of the
 * text's first value. An accepted text is compared with the game's configuration type, and unknown
 * properties become warnings. Property positions come from a separate scan of the raw text, since
 * the parsed values used here carry no offsets.
 */
#include "tools/config/config_lint.h"

#include <cstdlib>
#include <exception>

#include "game_integration/config.h"
#include "zentlib/config/config_json.h"
#include "zentlib/config/simplified_config_reader.h"

namespace ZentlibTools {

using nlohmann::ordered_json;
using namespace Zentro::Zentlib;

namespace {

TextPosition PositionAt(std::string_view text, size_t offset) {
    TextPosition p;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

// The JSON reader says where it stopped: "... at line 3, column 7: ...".
std::optional<TextPosition> ReaderPosition(const std::string& message) {
    const size_t at = message.find(" at line ");
    if (at == std::string::npos) return std::nullopt;
    // 9 is the length of " at line ", so p stands on the first digit.
    const char* p = message.c_str() + at + 9;
    char* end = nullptr;
    const long line = std::strtol(p, &end, 10);
    const std::string columnMark = ", column ";
    // end == p means no digits were read; the rfind from 0 is a prefix test for the column mark.
    if (end == p || std::string_view(end).rfind(columnMark, 0) != 0) return std::nullopt;
    p = end + columnMark.size();
    const long column = std::strtol(p, &end, 10);
    if (end == p || line < 1 || column < 0) return std::nullopt;
    return TextPosition{static_cast<int>(line), static_cast<int>(column)};
}

// Text that is empty or only whitespace has no first value, so its refusal stays without a
// position.
std::optional<TextPosition> FirstValuePosition(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    return PositionAt(text, first);
}

// The parser names no property in its messages, so the refused one is found by
// reading each property alone, in document order, with the same parser.
std::optional<std::string> RefusedProperty(std::string_view text, const std::string& message) {
    ordered_json document;
    try {
        document = ParseJsonDocument(text);
    } catch (const std::exception&) {
        // Text that does not parse has no properties to try one by one.
        return std::nullopt;
    }
    if (!document.is_object()) return std::nullopt;
    for (auto member = document.begin(); member != document.end(); ++member) {
        const std::string& key = member.key();
        // Keys with a leading underscore are not tried, except "_version".
        if (!key.empty() && key.front() == '_' && key != "_version") continue;
        ordered_json alone = ordered_json::object();
        alone[key] = member.value();
        try {
            ReadSimplifiedConfigSettingsJson(alone.dump());
        } catch (const std::exception& e) {
            // Only the identical message counts, since a property read alone may fail for a
            // different reason than the whole file did.
            if (e.what() == message) return key;
        }
    }
    // Reached when no property repeats the refusal by itself; the caller then looks for another
    // position.
    return std::nullopt;
}

}  // namespace

std::optional<TextPosition> FindTopLevelKey(std::string_view text, const std::string& key) {
    int depth = 0;
    bool expectKey = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const size_t start = i;
            // Steps over the byte after a backslash, so an escaped quote does not end the string.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            if (depth == 1 && expectKey) {
                // Cleared until the next comma at depth 1, so a string value is not taken for a
                // key.
                expectKey = false;
                try {
                    auto name = ordered_json::parse(text.substr(start, i - start + 1));
                    if (name.is_string() && name.get_ref<const std::string&>() == key)
                        return PositionAt(text, start);
                } catch (const std::exception&) {
                    return std::nullopt;
                }
            }
        } else if (c == '{' || c == '[') {
            ++depth;
            expectKey = depth == 1 && c == '{';
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectKey = true;
        }
    }
    return std::nullopt;
}

ConfigCheck CheckConfigText(std::string_view text) {
    ConfigCheck check;
    ConfigSettings settings;
    try {
        settings = ReadSimplifiedConfigSettingsJson(text);
    } catch (const std::exception& e) {
        ConfigRefusal refusal;
        refusal.message = e.what();
        refusal.position = ReaderPosition(refusal.message);
        // The reader's own position wins; reading properties one at a time is only worth trying
        // when the message carries none.
        if (!refusal.position) {
            if (auto key = RefusedProperty(text, refusal.message)) {
                refusal.property = *key;
                refusal.position = FindTopLevelKey(text, *key);
            } else if (refusal.message.rfind("Config text is not a JSON object", 0) == 0) {
                refusal.position = FirstValuePosition(text);
            }
        }
        // The early return leaves version, properties and warnings at their defaults, so they mean
        // something only when refusal is absent.
        check.refusal = std::move(refusal);
        return check;
    }
    check.version = settings.version;
    // Counts unknown properties too, including those warned about below.
    check.properties = static_cast<int>(settings.propSettings.size());
    const ConfigType& type = ConfigType::Of<FizzBloom::Config>();
    for (const auto& [key, prop] : settings.propSettings) {
        if (type.FindField(key)) continue;
        check.warnings.push_back({"warning: property '" + key +
                                      "' is not a field of the game's configuration; it has "
                                      "no effect",
                                  FindTopLevelKey(text, key)});
    }
    return check;
}

std::string FormatFinding(const std::string& file, const std::string& message,
                          const std::optional<TextPosition>& position) {
    if (!position) return file + ": " + message;
    return file + ":" + std::to_string(position->line) + ":" + std::to_string(position->column) +
           ": " + message;
}

}  // namespace ZentlibTools
