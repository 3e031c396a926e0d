/*
 * Keeps the preference entries in memory, reads them from a JSON file at construction and writes
 * them back whole. Load() runs the parser over a StoreReader, which filters entries as they
 * arrive, and takes its map only once the whole text has parsed. Changes go to the map alone and
 * mark it dirty; a save clears that mark, then gives Write() either a copy of the map on the
 * background writer or the live map on the calling thread. The PlayerPrefs functions forward to
 * the running player's store.
 */
#include "platform/engine/preferences.h"

#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "platform/engine/files.h"
#include "platform/engine/player.h"

namespace Vexel {

namespace {

// Shared by StoreReader and Write(), which must agree: with a new name here, the section in
// existing files would be reported as unknown and its entries dropped.
constexpr const char* INTS = "ints";
constexpr const char* STRINGS = "strings";
// A damaged file can hold any number of bad entries; the log names the first few.
constexpr size_t MAX_WARNINGS_NAMED = 10;

// Reads the fixed shape {"ints": {key: n}, "strings": {key: text}} event by
// event. Nothing is built beyond the entries kept, and a nested value is skipped
// by counting its depth, so no nesting costs stack. A bad entry is dropped with
// a warning; only a root that is not an object makes the whole file unreadable.
class StoreReader final : public nlohmann::json_sax<nlohmann::json> {
  public:
    // Both sections fill this one map, so a key listed twice, even once under each section, keeps
    // the last valid value in file order.
    std::map<std::string, std::variant<int, std::string>> values;
    std::vector<std::string> problems;

    bool null() override { return Scalar("null"); }
    bool boolean(bool) override { return Scalar("a boolean"); }
    // The parser sends negative integers here and the others to number_unsigned, so both need a
    // range check before the cast to int.
    bool number_integer(number_integer_t v) override {
        if (v >= INT_MIN && v <= INT_MAX) return Int(static_cast<int>(v));
        return Scalar("a number outside the int range");
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (v <= static_cast<number_unsigned_t>(INT_MAX)) return Int(static_cast<int>(v));
        return Scalar("a number outside the int range");
    }
    bool number_float(number_float_t v, const string_t&) override {
        // 2.0 is the integer 2; 2.5 or 1e300 is not an integer this store can hold.
        if (std::isfinite(v) && v == std::trunc(v) && v >= INT_MIN && v <= INT_MAX)
            return Int(static_cast<int>(v));
        return Scalar(std::isfinite(v) && v == std::trunc(v) ? "a number outside the int range"
                                                             : "a fraction");
    }
    bool string(string_t& v) override {
        if (_depth == 2 && _section == Section::Strings) {
            values[_key] = std::move(v);
            return true;
        }
        return Scalar("a text");
    }
    bool binary(binary_t&) override { return Scalar("binary data"); }
    bool start_object(std::size_t) override {
        // The root and its two members are the objects this shape expects.
        if (_depth == 0 || (_depth == 1 && _section != Section::Other)) {
            ++_depth;
            return true;
        }
        return Open("an object");
    }
    bool start_array(std::size_t) override { return Open("an array"); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    // Keys at depth 3 or more lie inside a rejected value and are ignored, so _key keeps naming
    // the entry itself.
    bool key(string_t& k) override {
        if (_depth == 1) {
            _sectionName = k;
            _section = k == INTS ? Section::Ints : k == STRINGS ? Section::Strings : Section::Other;
        } else if (_depth == 2) {
            _key = std::move(k);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        throw FormatException(e.what());
    }

  private:
    enum class Section { Ints, Strings, Other };

    bool Int(int v) {
        if (_depth == 2 && _section == Section::Ints) {
            values[_key] = v;
            return true;
        }
        return Scalar("a number");
    }
    // A value other than the one its place needs.
    bool Scalar(const char* what) {
        Misplaced(what);
        return true;
    }
    bool Open(const char* what) {
        Misplaced(what);
        ++_depth;
        return true;
    }
    bool Close() {
        --_depth;
        return true;
    }
    void Misplaced(const char* what) {
        switch (_depth) {
            case 0:
                throw FormatException(std::string("the store is ") + what + ", not an object");
            case 1:
                if (_section == Section::Other)
                    problems.push_back("the unknown member '" + _sectionName + "' is ignored");
                else
                    problems.push_back("'" + _sectionName + "' is " + what +
                                       ", not an object, and its entries read as absent");
                // With "ints": [1, 2] the array raises the depth to 2, where 1 and 2 would
                // otherwise be stored under whatever _key was last seen.
                _section = Section::Other;  // what it holds is not entries
                return;
            case 2:
                if (_section == Section::Other) return;
                problems.push_back(
                    "the entry '" + _key + "' under '" + _sectionName + "' is " + what + ", not " +
                    (_section == Section::Ints ? "an integer in the int range" : "a text") +
                    ", and reads as absent");
                return;
            default:
                return;  // inside a value already reported
        }
    }

    // Counts open objects and arrays: 1 inside the root, 2 among a section's entries. For {"ints":
    // {"a": {"b": 1}}} the 1 arrives at depth 3, so only "a" is reported, and its closing brace
    // brings the depth back to 2.
    int _depth = 0;
    Section _section = Section::Other;
    std::string _sectionName, _key;
};

}  // namespace

// On disk: {"ints": {key: n}, "strings": {key: text}}; keys in sorted order.
PreferenceStore::PreferenceStore(std::filesystem::path file) : _file(std::move(file)) {
    Load();
}

// Changes not yet saved are not written here; Close() does that and can report a failure.
PreferenceStore::~PreferenceStore() = default;

void PreferenceStore::Load() {
    try {
        auto text = Files::ReadIfExists(_file, MAX_FILE_BYTES);
        if (!text) return;
        StoreReader reader;
        nlohmann::json::sax_parse(*text, &reader);
        // Loading leaves _dirty false, so dropped entries remain in the file until a later save
        // rewrites it.
        _values = std::move(reader.values);
        for (size_t i = 0; i < reader.problems.size() && i < MAX_WARNINGS_NAMED; ++i)
            Debug::LogWarning("Preference store '" + _file.string() + "': " + reader.problems[i]);
        if (reader.problems.size() > MAX_WARNINGS_NAMED)
            Debug::LogWarning("Preference store '" + _file.string() +
                              "': " + std::to_string(reader.problems.size() - MAX_WARNINGS_NAMED) +
                              " more entries read as absent");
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

// Replaces a text held under the same key. Setting an equal value still counts as a change and
// marks the store for saving.
void PreferenceStore::SetInt(const std::string& key, int value) {
    _values[key] = value;
    _dirty = true;
    ++_changes;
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
    ++_changes;
}

bool PreferenceStore::HasKey(const std::string& key) const {
    return _values.count(key) > 0;
}

void PreferenceStore::DeleteKey(const std::string& key) {
    // Deleting an absent key leaves _dirty and the count alone, so it causes no write.
    if (_values.erase(key)) {
        _dirty = true;
        ++_changes;
    }
}

void PreferenceStore::DeleteAll() {
    _values.clear();
    _dirty = true;
    ++_changes;
}

// Static and fed by its arguments alone, so the background thread can run it on a snapshot while
// the main thread goes on changing _values.
void PreferenceStore::Write(const std::filesystem::path& file, const Values& values) {
    if (file.empty()) return;
    nlohmann::json doc = {{INTS, nlohmann::json::object()}, {STRINGS, nlohmann::json::object()}};
    for (auto& [k, v] : values) {
        if (std::holds_alternative<int>(v))
            doc[INTS][k] = std::get<int>(v);
        else
            doc[STRINGS][k] = std::get<std::string>(v);
    }
    // Text that is not valid UTF-8 would by default make dump() throw; with replace, bad bytes
    // become U+FFFD and the rest is saved, so such a value does not come back byte for byte.
    auto text = doc.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
    // The older file stays rather than one the next start would set aside.
    if (text.size() > MAX_FILE_BYTES)
        throw IOException("Preference store '" + file.string() + "' of " +
                          std::to_string(text.size()) + " bytes is larger than the " +
                          std::to_string(MAX_FILE_BYTES) + " it can read back; not written");
    Files::WriteAtomically(file, text);
}

void PreferenceStore::SaveInBackgroundIfDirty() {
    std::exception_ptr failure = _writer.TakeFailure();
    // Submitting the write that failed had already cleared _dirty, so it is set again to have the
    // current contents submitted. The rethrow comes last, since throwing earlier would skip that
    // retry.
    if (failure) _dirty = true;
    if (_dirty) SaveInBackground();
    if (failure) std::rethrow_exception(failure);
}

uint64_t PreferenceStore::SaveInBackground() {
    _dirty = false;
    if (_file.empty()) return _writer.RunNow([] {});
    // Captures copies rather than this, because the job may run while the main thread is editing
    // the map.
    return _writer.Submit([file = _file, values = _values] { Write(file, values); });
}

void PreferenceStore::Save() {
    _dirty = false;
    try {
        _writer.RunNow([this] { Write(_file, _values); });
    } catch (...) {
        _dirty = true;
        throw;
    }
}

// A failure of Save() is held back so that the wait below still happens. Taking the background
// failure after WaitIdle() also catches one from the last write; when both failed, the one from
// Save() is thrown.
void PreferenceStore::Close() {
    std::exception_ptr failure;
    try {
        if (_dirty) Save();
    } catch (...) {
        failure = std::current_exception();
    }
    _writer.WaitIdle();
    if (auto background = _writer.TakeFailure(); background && !failure) failure = background;
    if (failure) std::rethrow_exception(failure);
}

// Each of these functions looks the player up anew, and Player::Current() throws when none runs.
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
uint64_t PlayerPrefs::ChangeCount() {
    return Player::Current().prefs().ChangeCount();
}
uint64_t PlayerPrefs::SaveInBackground() {
    return Player::Current().prefs().SaveInBackground();
}
// The ticket is compared with the current player's own writer, so it means something only for the
// player whose store issued it.
bool PlayerPrefs::IsSaved(uint64_t ticket) {
    return Player::Current().prefs().IsSaved(ticket);
}

}  // namespace Vexel
