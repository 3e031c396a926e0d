#pragma once
// A map from text keys to values that iterates in insertion order. Replacing a
// key's value keeps its place; erasing closes the gap. Lookups are linear up to
// a few dozen keys, the size of a configuration; a larger map (a hostile file of
// a million properties) keeps a hash index beside its entries, kept by the
// changing operations only, so that building it stays linear and a const map
// is never written by a read. An ordinary copyable, assignable value; not
// thread-safe for writes.
#include <algorithm>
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
        _indexed = false;
    }
    void reserve(size_t n) { _entries.reserve(n); }

    iterator find(std::string_view key) { return _entries.begin() + Position(key); }
    const_iterator find(std::string_view key) const { return _entries.begin() + Position(key); }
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
        return Append(key, T{}).second;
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
        // Every later position moved; the next append rebuilds the index.
        _index.clear();
        _indexed = false;
        return true;
    }

    bool operator==(const OrderedMap& other) const { return _entries == other._entries; }

  private:
    // From this size on, lookups go through the index.
    static constexpr size_t INDEXED_FROM = 32;

    // The key's position, or size() when absent.
    size_t Position(std::string_view key) const {
        if (_indexed) {
            const auto found = _index.find(std::string(key));
            return found == _index.end() ? _entries.size() : found->second;
        }
        const auto it = std::find_if(_entries.begin(), _entries.end(),
                                     [&](const value_type& e) { return e.first == key; });
        return static_cast<size_t>(it - _entries.begin());
    }

    value_type& Append(std::string_view key, T value) {
        value_type& added = _entries.emplace_back(std::string(key), std::move(value));
        if (_indexed) {
            _index.emplace(added.first, _entries.size() - 1);
        } else if (_entries.size() >= INDEXED_FROM) {
            _index.reserve(_entries.size() * 2);
            for (size_t i = 0; i < _entries.size(); ++i) _index.emplace(_entries[i].first, i);
            _indexed = true;
        }
        return added;
    }

    std::vector<value_type> _entries;
    std::unordered_map<std::string, size_t> _index;  // key -> position, while _indexed
    bool _indexed = false;
};

}  // namespace Zentro::Zentlib
