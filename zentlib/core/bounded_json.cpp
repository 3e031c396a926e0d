#include "zentlib/core/bounded_json.h"

#include <deque>
#include <memory>
#include <unordered_map>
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

// Builds the document as the JSON library's own builder does (a repeated key
// keeps its first place and takes the last value), but finds the members of a
// large object through a hash index: the document's objects search their
// members in order, which makes the library's builder quadratic in the number
// of members of one object. An object's members gather in a list of their own
// and move into the object when it closes, at once and in its final size: the
// object's own list holds its keys const, so each time it grew it copied every
// member, nested values and all, instead of moving them.
class LinearDocumentBuilder {
  public:
    explicit LinearDocumentBuilder(Json& root) : _root(root) {}

    bool null() { return Put(nullptr), true; }
    bool boolean(bool value) { return Put(value), true; }
    bool number_integer(Json::number_integer_t value) { return Put(value), true; }
    bool number_unsigned(Json::number_unsigned_t value) { return Put(value), true; }
    bool number_float(Json::number_float_t value, const Json::string_t&) {
        return Put(value), true;
    }
    bool string(Json::string_t& value) { return Put(std::move(value)), true; }
    bool binary(Json::binary_t& value) { return Put(Json::binary(std::move(value))), true; }

    bool start_object(std::size_t) {
        _open.push_back({Put(Json::object()), {}});
        return true;
    }
    bool key(Json::string_t& key) {
        Open& object = _open.back();
        auto& members = object.members;
        if (members.size() < INDEX_FROM) {
            for (auto& member : members) {
                if (member.first == key) {
                    _member = &member.second;
                    return true;
                }
            }
        } else {
            if (object.index.empty()) {
                object.index.reserve(members.size() * 2);
                for (size_t i = 0; i < members.size(); ++i)
                    object.index.emplace(members[i].first, i);
            }
            const auto [found, added] = object.index.try_emplace(key, members.size());
            if (!added) {
                _member = &members[found->second].second;
                return true;
            }
        }
        // The key is new here.
        members.emplace_back(std::move(key), nullptr);
        _member = &members.back().second;
        return true;
    }
    bool end_object() {
        Open& object = _open.back();
        // The map's vector, filled in one go in the members' order.
        auto& target =
            static_cast<Json::object_t::Container&>(object.value->get_ref<Json::object_t&>());
        target.reserve(object.members.size());
        for (auto& [key, value] : object.members)
            target.emplace_back(std::move(key), std::move(value));
        _open.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        _open.push_back({Put(Json::array()), {}});
        return true;
    }
    bool end_array() {
        _open.pop_back();
        return true;
    }

    // The library's own failure, of its own type, as its builder throws it.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        switch (e.id / 100) {
            case 1:
                throw static_cast<const nlohmann::detail::parse_error&>(e);
            case 2:
                throw static_cast<const nlohmann::detail::invalid_iterator&>(e);
            case 3:
                throw static_cast<const nlohmann::detail::type_error&>(e);
            case 4:
                throw static_cast<const nlohmann::detail::out_of_range&>(e);
            default:
                throw static_cast<const nlohmann::detail::other_error&>(e);
        }
    }

  private:
    // From this many members on, an object's keys are found through an index.
    static constexpr size_t INDEX_FROM = 64;

    struct Open {
        Json* value;
        // An object's members until it closes; an array's elements go straight in.
        std::vector<std::pair<std::string, Json>> members;
        std::unordered_map<std::string, size_t> index;  // key -> member position
    };

    // Where the value goes: the root, the end of the open array, or the member
    // whose key came last.
    template <class Value>
    Json* Put(Value&& value) {
        if (_open.empty()) {
            _root = Json(std::forward<Value>(value));
            return &_root;
        }
        Json& container = *_open.back().value;
        if (container.is_array()) {
            auto& elements = container.get_ref<Json::array_t&>();
            elements.emplace_back(std::forward<Value>(value));
            return &elements.back();
        }
        *_member = Json(std::forward<Value>(value));
        return _member;
    }

    Json& _root;
    // A deque, so that opening a container never moves the open ones' members.
    std::deque<Open> _open;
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
    LinearDocumentBuilder builder(document);
    Json::sax_parse(text, &builder);
    return document;
}

}  // namespace Zentro::Zentlib
