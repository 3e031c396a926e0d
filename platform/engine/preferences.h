#pragma once
// The player's preference store: a flat map of text keys to integers or texts
// that survives restarts. The player writes it whole and atomically at the end
// of any frame in which it changed, at pause and at quit. Main thread only.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace Vexel {

class PreferenceStore {
  public:
    // Loads `file` when it exists; an unreadable store starts empty and says so in the log.
    explicit PreferenceStore(std::filesystem::path file);

    int GetInt(const std::string& key, int defaultValue = 0) const;
    void SetInt(const std::string& key, int value);
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    bool IsDirty() const { return _dirty; }
    // Writes the store if it changed since the last save.
    void SaveIfDirty();
    void Save();

  private:
    using Value = std::variant<int, std::string>;
    std::filesystem::path _file;
    std::map<std::string, Value> _values;
    bool _dirty = false;
};

// Static access to the running player's store.
class PlayerPrefs {
  public:
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static void Save();
};

}  // namespace Vexel
