#pragma once
// A configuration file checked as a device would apply it: read with the
// library's own parser (ReadSimplifiedConfigSettingsJson), its version compared
// with the shipped default's, every variant of every property converted to its
// field's type by the library's own conversion, the weights of each experiment
// checked for variants a device can never draw, and every field of the game's
// configuration given a property by the file or the default. Each refusal is
// told with the library's exact message where the library has one and, where
// the text allows it, the line and column it is about. Shared by
// `zentlib-config lint` and the dev server, so both refuse a file with the same
// words. Linear in the size of the file. Pure; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zentlib/config/config_settings.h"

namespace ZentlibTools {

// Where in a file a finding is, 1-based; the column counts bytes, as the JSON
// reader's own positions do.
struct TextPosition {
    int line = 1;
    int column = 1;
};

struct ConfigRefusal {
    std::string message;                   // the library's message, unchanged, where it has one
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
    // The first refusal, absent when a device takes the file; `refusals` holds
    // every one, in document order (a file the parser refuses has one).
    std::optional<ConfigRefusal> refusal;
    std::vector<ConfigRefusal> refusals;
    std::optional<std::string> version;  // "_version" of a file the parser accepts
    int properties = 0;                  // of a file the parser accepts
    std::vector<ConfigWarning> warnings;
};

// The whole check of one file's text, against the game's shipped configuration
// as the default (read once; without it, the file is checked alone).
ConfigCheck CheckConfigText(std::string_view text);
// The same against another default, or none (null: the file alone).
ConfigCheck CheckConfigText(std::string_view text,
                            const Zentro::Zentlib::ConfigSettings* shippedDefault);

// "<file>:<line>:<column>: <message>", or "<file>: <message>" without a position.
std::string FormatFinding(const std::string& file, const std::string& message,
                          const std::optional<TextPosition>& position);

// The position of the top-level member `key` (the last one of that name, whose
// value the parser keeps) in JSON text that parses; absent when there is none.
std::optional<TextPosition> FindTopLevelKey(std::string_view text, const std::string& key);

}  // namespace ZentlibTools
