#include "zentlib/core/bounded_json.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Zentro::Zentlib {

namespace {

// Counts container nesting outside string literals: one cheap pass, before any
// recursive code sees the document. For text that is not JSON the count may be
// off, but such text fails to parse anyway.
bool NestsDeeperThan(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

using Json = nlohmann::ordered_json;

// Builds the document as the JSON library's own reader does (a repeated key
// keeps its first place and takes its last value), but appends each new member
// instead of looking its key up among all the earlier ones, which made reading
// an object quadratic in its members: a hostile answer of a million keys held
// the main thread for minutes. Small objects still compare keys in place; a
// large one gets a hash index while it is being read.
class AppendingDomBuilder {
  public:
    explicit AppendingDomBuilder(Json& root) : _root(root) {}

    bool null() { return Add(nullptr); }
    bool boolean(bool value) { return Add(value); }
    bool number_integer(Json::number_integer_t value) { return Add(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return Add(value); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return Add(value); }
    bool string(Json::string_t& value) { return Add(std::move(value)); }
    bool binary(Json::binary_t& value) { return Add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) {
        Open(Add(Json::value_t::object));
        return true;
    }
    bool key(Json::string_t& name) {
        Frame& frame = _open.back();
        auto& members =
            static_cast<Json::object_t::Container&>(frame.value->get_ref<Json::object_t&>());
        if (auto at = frame.Find(members, name)) {
            _member = &members[*at].second;
            return true;
        }
        frame.Appended(members, name);
        members.emplace_back(std::move(name), nullptr);
        _member = &members.back().second;
        return true;
    }
    bool end_object() {
        _open.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        Open(Add(Json::value_t::array));
        return true;
    }
    bool end_array() {
        _open.pop_back();
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw error;
    }

  private:
    static constexpr std::size_t INDEXED_FROM = 16;

    struct Frame {
        Json* value = nullptr;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;

        std::optional<std::size_t> Find(const Json::object_t::Container& members,
                                        const std::string& name) const {
            if (index) {
                const auto found = index->find(name);
                if (found == index->end()) return std::nullopt;
                return found->second;
            }
            for (std::size_t i = 0; i < members.size(); ++i)
                if (members[i].first == name) return i;
            return std::nullopt;
        }
        // Called before `name` is appended as the members' last.
        void Appended(const Json::object_t::Container& members, const std::string& name) {
            if (!index && members.size() + 1 >= INDEXED_FROM) {
                index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
                index->reserve(2 * INDEXED_FROM);
                for (std::size_t i = 0; i < members.size(); ++i)
                    index->emplace(members[i].first, i);
            }
            if (index) index->emplace(name, members.size());
        }
    };

    template <class Value>
    Json* Add(Value&& value) {
        if (_open.empty()) {
            _root = Json(std::forward<Value>(value));
            return &_root;
        }
        Json* parent = _open.back().value;
        if (parent->is_array()) {
            auto& elements = parent->get_ref<Json::array_t&>();
            elements.emplace_back(std::forward<Value>(value));
            return &elements.back();
        }
        *_member = Json(std::forward<Value>(value));
        return _member;
    }
    void Open(Json* container) { _open.push_back(Frame{container, nullptr}); }

    Json& _root;
    std::vector<Frame> _open;
    Json* _member = nullptr;
};

}  // namespace

nlohmann::ordered_json ParseBoundedJson(std::string_view text, size_t maxBytes) {
    if (text.size() > maxBytes) {
        throw JsonLimitException("JSON text of " + std::to_string(text.size()) +
                                 " bytes is larger than the limit of " + std::to_string(maxBytes) +
                                 " bytes");
    }
    if (NestsDeeperThan(text, MAX_JSON_DEPTH)) {
        throw JsonLimitException("JSON text nests arrays and objects deeper than " +
                                 std::to_string(MAX_JSON_DEPTH) + " levels");
    }
    Json document;
    AppendingDomBuilder builder(document);
    Json::sax_parse(text, &builder);
    return document;
}

}  // namespace Zentro::Zentlib
