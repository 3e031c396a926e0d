#pragma once
// A map from text keys to values that iterates in insertion order. Replacing a
// key's value keeps its place; erasing closes the gap. A map of a few dozen
// keys (every configuration the game ships) is searched in order; a larger one,
// such as a hostile or oversized file, keeps a hash index beside its entries,
// so that filling it stays linear in its size. An ordinary copyable, assignable
// value; const operations never change it. Not thread-safe.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Zentro::Zentlib {

template <class T>
class OrderedMap {
  public:
    using value_type = std::pair<std::string, T>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    // Iteration yields (key, value) pairs; change values through it, never keys.
    iterator begin() { return _entries.begin(); }
    iterator end() { return _entries.end(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

    size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    void clear() {
        _entries.clear();
        _index.clear();
    }
    void reserve(size_t n) { _entries.reserve(n); }

    iterator find(std::string_view key) {
        return _entries.begin() + static_cast<std::ptrdiff_t>(Position(key));
    }
    const_iterator find(std::string_view key) const {
        return _entries.begin() + static_cast<std::ptrdiff_t>(Position(key));
    }
    bool contains(std::string_view key) const { return find(key) != end(); }

    // Throws std::out_of_range for a missing key.
    T& at(std::string_view key) {
        const auto it = find(key);
        if (it == end())
            throw std::out_of_range("OrderedMap has no key '" + std::string(key) + "'");
        return it->second;
    }
    const T& at(std::string_view key) const {
        const auto it = find(key);
        if (it == end())
            throw std::out_of_range("OrderedMap has no key '" + std::string(key) + "'");
        return it->second;
    }

    // The key's value, appended as a default value when the key is new.
    T& operator[](std::string_view key) {
        const auto it = find(key);
        if (it != end()) return it->second;
        return Append(key, T{});
    }

    // Replaces the value in place, or appends the key; true when appended.
    bool insert_or_assign(std::string_view key, T value) {
        const auto it = find(key);
        if (it != end()) {
            it->second = std::move(value);
            return false;
        }
        Append(key, std::move(value));
        return true;
    }

    // Removes the key if present; true when it was.
    bool erase(std::string_view key) {
        const auto it = find(key);
        if (it == end()) return false;
        _entries.erase(it);
        Reindex();
        return true;
    }

    bool operator==(const OrderedMap& other) const { return _entries == other._entries; }

  private:
    // From this many entries on, lookups go through the index.
    static constexpr size_t INDEX_FROM = 64;

    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };

    // The entry's position, or size() when the key is missing.
    size_t Position(std::string_view key) const {
        if (_entries.size() >= INDEX_FROM) {
            const auto it = _index.find(key);
            return it == _index.end() ? _entries.size() : it->second;
        }
        for (size_t i = 0; i < _entries.size(); ++i)
            if (_entries[i].first == key) return i;
        return _entries.size();
    }

    // For a key known to be missing.
    T& Append(std::string_view key, T value) {
        T& added = _entries.emplace_back(std::string(key), std::move(value)).second;
        if (_entries.size() > INDEX_FROM)
            _index.emplace(_entries.back().first, _entries.size() - 1);
        else if (_entries.size() == INDEX_FROM)
            Reindex();
        return added;
    }

    void Reindex() {
        _index.clear();
        if (_entries.size() < INDEX_FROM) return;
        _index.reserve(_entries.size());
        for (size_t i = 0; i < _entries.size(); ++i) _index.emplace(_entries[i].first, i);
    }

    std::vector<value_type> _entries;
    // Key -> position in _entries; kept only from INDEX_FROM entries on.
    std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> _index;
};

}  // namespace Zentro::Zentlib
