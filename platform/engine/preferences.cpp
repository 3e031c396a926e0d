#include "platform/engine/preferences.h"

#include <nlohmann/json.hpp>

#include "platform/engine/debug_log.h"
#include "platform/engine/files.h"
#include "platform/engine/player.h"

namespace Vexel {

// On disk: {"ints": {key: n}, "strings": {key: text}}; keys in sorted order.
PreferenceStore::PreferenceStore(std::filesystem::path file) : _file(std::move(file)) {
    try {
        auto text = Files::ReadIfExists(_file);
        if (!text) return;
        auto doc = nlohmann::json::parse(*text);
        for (auto& [k, v] : doc.at("ints").items()) _values[k] = v.get<int>();
        for (auto& [k, v] : doc.at("strings").items()) _values[k] = v.get<std::string>();
    } catch (const std::exception& e) {
        // Keep the unreadable file aside rather than overwrite it at the next save.
        _values.clear();
        std::error_code ec;
        auto aside = _file;
        aside += ".unreadable";
        std::filesystem::rename(_file, aside, ec);
        Debug::LogError("Preference store '" + _file.string() +
                        "' could not be read and starts empty (kept as '" + aside.string() +
                        "'): " + e.what());
    }
}

int PreferenceStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = _values.find(key);
    if (it == _values.end() || !std::holds_alternative<int>(it->second)) return defaultValue;
    return std::get<int>(it->second);
}

void PreferenceStore::SetInt(const std::string& key, int value) {
    _values[key] = value;
    _dirty = true;
}

std::string PreferenceStore::GetString(const std::string& key,
                                       const std::string& defaultValue) const {
    auto it = _values.find(key);
    if (it == _values.end() || !std::holds_alternative<std::string>(it->second))
        return defaultValue;
    return std::get<std::string>(it->second);
}

void PreferenceStore::SetString(const std::string& key, const std::string& value) {
    _values[key] = value;
    _dirty = true;
}

bool PreferenceStore::HasKey(const std::string& key) const {
    return _values.count(key) > 0;
}

void PreferenceStore::DeleteKey(const std::string& key) {
    if (_values.erase(key)) _dirty = true;
}

void PreferenceStore::DeleteAll() {
    _values.clear();
    _dirty = true;
}

void PreferenceStore::SaveIfDirty() {
    if (_dirty) Save();
}

void PreferenceStore::Save() {
    nlohmann::json doc = {{"ints", nlohmann::json::object()},
                          {"strings", nlohmann::json::object()}};
    for (auto& [k, v] : _values) {
        if (std::holds_alternative<int>(v))
            doc["ints"][k] = std::get<int>(v);
        else
            doc["strings"][k] = std::get<std::string>(v);
    }
    if (_file.empty()) {
        _dirty = false;
        return;
    }
    Files::WriteAtomically(_file,
                           doc.dump(1, '\t', false, nlohmann::json::error_handler_t::replace));
    _dirty = false;
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
    return Player::Current().prefs().GetInt(key, defaultValue);
}
void PlayerPrefs::SetInt(const std::string& key, int value) {
    Player::Current().prefs().SetInt(key, value);
}
std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    return Player::Current().prefs().GetString(key, defaultValue);
}
void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    Player::Current().prefs().SetString(key, value);
}
bool PlayerPrefs::HasKey(const std::string& key) {
    return Player::Current().prefs().HasKey(key);
}
void PlayerPrefs::DeleteKey(const std::string& key) {
    Player::Current().prefs().DeleteKey(key);
}
void PlayerPrefs::DeleteAll() {
    Player::Current().prefs().DeleteAll();
}
void PlayerPrefs::Save() {
    Player::Current().prefs().Save();
}

}  // namespace Vexel
