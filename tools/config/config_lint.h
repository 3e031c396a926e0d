#pragma once
// A configuration file checked with the library's own parser
// (ReadSimplifiedConfigSettingsJson), its refusal told with the parser's exact
// message and, where the text allows it, the line and column it is about: the
// JSON reader's own position for text that is not JSON, the key of the first
// property the parser refused otherwise. Shared by `zentlib-config lint` and
// the dev server, so both refuse a file with the same words. Pure; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZentlibTools {

// Where in a file a finding is, 1-based; the column counts bytes, as the JSON
// reader's own positions do.
struct TextPosition {
    int line = 1;
    int column = 1;
};

struct ConfigRefusal {
    std::string message;                   // the parser's message, unchanged
    std::optional<TextPosition> position;  // absent when none can be given
    std::string property;                  // the refused property's key, if one was
};

// A file the parser accepts may still name properties the game has no field
// for: they have no effect, which is almost always a typing mistake.
struct ConfigWarning {
    std::string message;
    std::optional<TextPosition> position;
};

struct ConfigCheck {
    std::optional<ConfigRefusal> refusal;  // absent: the parser accepts the file
    std::optional<std::string> version;    // "_version" of an accepted file
    int properties = 0;                    // of an accepted file
    std::vector<ConfigWarning> warnings;
};

// The whole check of one file's text.
ConfigCheck CheckConfigText(std::string_view text);

// "<file>:<line>:<column>: <message>", or "<file>: <message>" without a position.
std::string FormatFinding(const std::string& file, const std::string& message,
                          const std::optional<TextPosition>& position);

// The position of the top-level member `key` (the first one of that name) in
// JSON text that parses; absent when there is none.
std::optional<TextPosition> FindTopLevelKey(std::string_view text, const std::string& key);

}  // namespace ZentlibTools
