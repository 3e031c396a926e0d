#include "tools/config/config_lint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "game_integration/config.h"
#include "zentlib/config/config_json.h"
#include "zentlib/config/config_resolution.h"
#include "zentlib/config/simplified_config_reader.h"
#include "zentlib/config/version_strings.h"
#include "zentlib/core/bounded_json.h"
#include "zentlib/core/value_text.h"

namespace ZentlibTools {

using nlohmann::ordered_json;
using namespace Zentro::Zentlib;

namespace {

// Positions by offset in O(log lines) each, so that reporting every finding
// of a large file stays linear in its size.
class LineIndex {
  public:
    explicit LineIndex(std::string_view text) {
        _starts.push_back(0);
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') _starts.push_back(i + 1);
    }
    TextPosition At(size_t offset) const {
        const auto after = std::upper_bound(_starts.begin(), _starts.end(), offset);
        const size_t line = static_cast<size_t>(after - _starts.begin());  // 1-based
        return {static_cast<int>(line), static_cast<int>(offset - _starts[line - 1] + 1)};
    }

  private:
    std::vector<size_t> _starts;
};

// Where the values of a JSON text that parses begin, down to the depth that
// names a variant of a property: the top object's members, their elements or
// members, and those elements' members. Deeper values are skipped unrecorded.
struct ValueLayout {
    // A member's key and value; a pair would need the value's type complete here.
    struct NamedValue;
    size_t at = 0;
    std::vector<ValueLayout> elements;
    std::vector<NamedValue> members;  // with the key's offset below
    std::vector<size_t> keyAt;

    // The last member of that name (the one whose value the parser keeps).
    const ValueLayout* Member(const std::string& name) const;
    const ValueLayout* Element(size_t i) const {
        return i < elements.size() ? &elements[i] : nullptr;
    }
};

struct ValueLayout::NamedValue {
    std::string first;
    ValueLayout second;
};

const ValueLayout* ValueLayout::Member(const std::string& name) const {
    for (size_t i = members.size(); i-- > 0;)
        if (members[i].first == name) return &members[i].second;
    return nullptr;
}

constexpr int RECORDED_DEPTH = 4;

class LayoutScanner {
  public:
    explicit LayoutScanner(std::string_view text) : _text(text) {}

    ValueLayout Scan() {
        ValueLayout root;
        // The parser skips a byte order mark; positions still count its bytes.
        if (_text.substr(0, 3) == "\xEF\xBB\xBF") _i = 3;
        SkipBlanks();
        Value(root, 0);
        return root;
    }

  private:
    void SkipBlanks() {
        while (_i < _text.size() &&
               (_text[_i] == ' ' || _text[_i] == '\t' || _text[_i] == '\n' || _text[_i] == '\r'))
            ++_i;
    }
    // At an opening quote; leaves _i after the closing one.
    std::string_view String() {
        const size_t start = _i++;
        while (_i < _text.size() && _text[_i] != '"') _i += _text[_i] == '\\' ? 2 : 1;
        _i = std::min(_i + 1, _text.size());
        return _text.substr(start, _i - start);
    }
    static std::string KeyText(std::string_view quoted) {
        if (quoted.find('\\') == std::string_view::npos)
            return std::string(quoted.substr(1, quoted.size() - 2));
        try {
            auto name = ordered_json::parse(quoted);
            if (name.is_string()) return name.get<std::string>();
        } catch (const std::exception&) {
        }
        return std::string(quoted);
    }
    static bool EndsScalar(char c) {
        return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }
    // Skips any value without recording it: containers by counting brackets.
    void Skip() {
        if (_i >= _text.size()) return;
        const char c = _text[_i];
        if (c == '"') {
            String();
            return;
        }
        if (c != '{' && c != '[') {
            while (_i < _text.size() && !EndsScalar(_text[_i])) ++_i;
            return;
        }
        int depth = 0;
        while (_i < _text.size()) {
            const char d = _text[_i];
            if (d == '"') {
                String();
                continue;
            }
            ++_i;
            if (d == '{' || d == '[') {
                ++depth;
            } else if ((d == '}' || d == ']') && --depth == 0) {
                return;
            }
        }
    }
    void Value(ValueLayout& node, int depth) {
        node.at = _i;
        if (_i >= _text.size()) return;
        const char c = _text[_i];
        if (depth >= RECORDED_DEPTH || (c != '{' && c != '[')) {
            Skip();
            return;
        }
        const char close = c == '{' ? '}' : ']';
        ++_i;
        SkipBlanks();
        while (_i < _text.size() && _text[_i] != close) {
            if (c == '{') {
                const size_t keyAt = _i;
                const std::string key = KeyText(String());
                SkipBlanks();
                ++_i;  // ':'
                SkipBlanks();
                node.members.push_back(ValueLayout::NamedValue{key, ValueLayout{}});
                node.keyAt.push_back(keyAt);
                Value(node.members.back().second, depth + 1);
            } else {
                node.elements.emplace_back();
                Value(node.elements.back(), depth + 1);
            }
            SkipBlanks();
            if (_i < _text.size() && _text[_i] == ',') ++_i;
            SkipBlanks();
        }
        ++_i;
    }

    std::string_view _text;
    size_t _i = 0;
};

// Where variant `index` of a property is written, by the property's form.
const ValueLayout* VariantLayout(std::string_view text, const ValueLayout& property, size_t index) {
    if (!property.elements.empty()) {
        const ValueLayout* element = property.Element(index);
        // An array of pairs: the pair's value item.
        if (element && !element->elements.empty()) return element->Element(0);
        return element;
    }
    if (!property.members.empty()) {
        // "value" wins when it is not null; "values" is read otherwise.
        const ValueLayout* value = property.Member("value");
        if (value && text.substr(value->at, 4) != "null") return value;
        if (const ValueLayout* values = property.Member("values")) {
            const ValueLayout* element = values->Element(index);
            if (element && element->Member("value")) return element->Member("value");
            if (element) return element;
        }
    }
    return &property;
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

std::optional<size_t> FirstValueOffset(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    return first;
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

// The game's shipped configuration, read once; absent when it cannot be read.
const ConfigSettings* ShippedDefault() {
    static const std::optional<ConfigSettings> shipped = []() -> std::optional<ConfigSettings> {
        std::ifstream in(ZENTLIB_TOOLS_SHIPPED_CONFIG, std::ios::binary);
        if (!in) return std::nullopt;
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        try {
            return ReadSimplifiedConfigSettingsJson(text);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }();
    return shipped ? &*shipped : nullptr;
}

std::string WeightText(float weight) {
    return FloatToJson(weight).dump();
}

// What a device does with the file's values, checked value by value: the
// conversion a fill applies, and the draw's use of the weights.
void CheckValues(std::string_view text, const ConfigSettings& settings,
                 const ConfigSettings* shippedDefault, const ValueLayout& layout,
                 const LineIndex& lines, ConfigCheck& check) {
    auto position = [&](const ValueLayout* at) -> std::optional<TextPosition> {
        if (!at) return std::nullopt;
        return lines.At(at->at);
    };
    auto refuse = [&](std::string message, const ValueLayout* at, const std::string& key) {
        check.refusals.push_back({std::move(message), position(at), key});
    };

    try {
        // The device compares the file's version with the one it holds.
        CompareVersionStrings(settings.version,
                              shippedDefault ? shippedDefault->version : settings.version);
    } catch (const std::exception& e) {
        const ValueLayout* version = layout.Member("_version");
        refuse(e.what(), version ? version : &layout, "_version");
    }

    // The last member of each name, whose value the parser keeps.
    std::unordered_map<std::string_view, size_t> written;
    written.reserve(layout.members.size());
    for (size_t i = 0; i < layout.members.size(); ++i) written[layout.members[i].first] = i;
    auto writtenAt = [&](const std::string& key) -> const ValueLayout* {
        const auto found = written.find(key);
        return found == written.end() ? nullptr : &layout.members[found->second].second;
    };
    auto keyPosition = [&](const std::string& key) -> std::optional<TextPosition> {
        const auto found = written.find(key);
        if (found == written.end()) return std::nullopt;
        return lines.At(layout.keyAt[found->second]);
    };

    const ConfigType& type = ConfigType::Of<FizzBloom::Config>();
    const auto scratch = type.Create();
    for (const auto& [key, prop] : settings.propSettings) {
        const ConfigField* field = type.FindField(key);
        const ValueLayout* at = writtenAt(key);
        if (!field) {
            check.warnings.push_back(
                {"warning: property '" + key +
                     "' is not a field of the game's configuration; it has no effect",
                 keyPosition(key)});
            continue;
        }
        const auto& variants = prop->propValueSettings;
        auto variantAt = [&](size_t i) { return at ? VariantLayout(text, *at, i) : nullptr; };
        for (size_t i = 0; i < variants.size(); ++i) {
            try {
                field->Set(*scratch, variants[i].value);
            } catch (const std::exception& e) {
                refuse(e.what(), variantAt(i), key);
            }
        }
        if (variants.size() < 2) continue;
        // The draw sums the weights as 32-bit floats; below this total every
        // variant gets an equal chance.
        float total = 0;
        for (const auto& v : variants) total += v.weight;
        const bool equalChances = total < 0.00001f;
        for (size_t i = 0; i < variants.size(); ++i) {
            const float w = variants[i].weight;
            const std::string which =
                "variant " + std::to_string(i + 1) + " of '" + key + "' has weight ";
            if (!std::isfinite(w) || w < 0) {
                refuse(which + WeightText(w) + "; a weight is a positive number", variantAt(i),
                       key);
            } else if (w == 0 && !equalChances) {
                refuse(which + "0 and is never drawn (the weights add up to " + WeightText(total) +
                           ")",
                       variantAt(i), key);
            }
        }
        if (std::isfinite(total) && total >= 0) continue;
        bool each = true;
        for (const auto& v : variants) each &= std::isfinite(v.weight) && v.weight >= 0;
        if (each)
            refuse("the weights of '" + key +
                       "' add up to more than a 32-bit float holds; the last variant is always "
                       "drawn",
                   at, key);
    }

    if (shippedDefault) {
        // The device resolves the file laid over its default: every field needs
        // a property from one of them.
        for (const auto& field : type.Fields()) {
            if (settings.propSettings.contains(field.Name()) ||
                shippedDefault->propSettings.contains(field.Name()))
                continue;
            refuse(MissingPropertyError(field.Name()).what(), nullptr, field.Name());
        }
    }
}

}  // namespace

std::optional<TextPosition> FindTopLevelKey(std::string_view text, const std::string& key) {
    const ValueLayout layout = LayoutScanner(text).Scan();
    for (size_t i = layout.members.size(); i-- > 0;)
        if (layout.members[i].first == key) return LineIndex(text).At(layout.keyAt[i]);
    return std::nullopt;
}

ConfigCheck CheckConfigText(std::string_view text) {
    return CheckConfigText(text, ShippedDefault());
}

ConfigCheck CheckConfigText(std::string_view text, const ConfigSettings* shippedDefault) {
    ConfigCheck check;
    ConfigSettings settings;
    const LineIndex lines(text);
    try {
        settings = ReadSimplifiedConfigSettingsJson(text);
    } catch (const std::exception& e) {
        ConfigRefusal refusal;
        refusal.message = e.what();
        refusal.position = ReaderPosition(refusal.message);
        if (!refusal.position) {
            if (auto key = RefusedProperty(text, refusal.message)) {
                refusal.property = *key;
                refusal.position = FindTopLevelKey(text, *key);
            } else if (refusal.message.rfind("Config text is not a JSON object", 0) == 0) {
                if (auto first = FirstValueOffset(text)) refusal.position = lines.At(*first);
            }
        }
        check.refusals.push_back(refusal);
        check.refusal = std::move(refusal);
        return check;
    }
    check.version = settings.version;
    check.properties = static_cast<int>(settings.propSettings.size());
    const ValueLayout layout = LayoutScanner(text).Scan();
    CheckValues(text, settings, shippedDefault, layout, lines, check);
    if (!check.refusals.empty()) check.refusal = check.refusals.front();
    return check;
}

std::string FormatFinding(const std::string& file, const std::string& message,
                          const std::optional<TextPosition>& position) {
    if (!position) return file + ": " + message;
    return file + ":" + std::to_string(position->line) + ":" + std::to_string(position->column) +
           ": " + message;
}

}  // namespace ZentlibTools
