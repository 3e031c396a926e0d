#pragma once
// A map from text keys to values that iterates in insertion order. Replacing a
// key's value keeps its place; erasing closes the gap. Lookups are linear,
// which is the right trade for the few dozen keys of a configuration and keeps
// the map an ordinary copyable, assignable value. Not thread-safe.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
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
    void clear() { _entries.clear(); }
    void reserve(size_t n) { _entries.reserve(n); }

    iterator find(std::string_view key) {
        return std::find_if(_entries.begin(), _entries.end(),
                            [&](const value_type& e) { return e.first == key; });
    }
    const_iterator find(std::string_view key) const {
        return std::find_if(_entries.begin(), _entries.end(),
                            [&](const value_type& e) { return e.first == key; });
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
        return _entries.emplace_back(std::string(key), T{}).second;
    }

    // Replaces the value in place, or appends the key; true when appended.
    bool insert_or_assign(std::string_view key, T value) {
        const auto it = find(key);
        if (it != end()) {
            it->second = std::move(value);
            return false;
        }
        _entries.emplace_back(std::string(key), std::move(value));
        return true;
    }

    // Removes the key if present; true when it was.
    bool erase(std::string_view key) {
        const auto it = find(key);
        if (it == end()) return false;
        _entries.erase(it);
        return true;
    }

    bool operator==(const OrderedMap&) const = default;

  private:
    std::vector<value_type> _entries;
};

}  // namespace Zentro::Zentlib
