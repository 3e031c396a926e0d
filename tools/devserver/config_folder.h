#pragma once
// The folder of configuration files the dev server serves: "<system>.json"
// answers "/config/<system>/config.json". Each file is checked with the
// library's own parser when it is first read and whenever it changes (its
// size or modification time, looked at on every request for it and on every
// status read); a file that does not parse is refused with the parser's exact
// message and the previous good text stays served. A removed file is no longer
// served. Only names of letters, digits, '.', '_' and '-' (not starting with
// '.') are looked up, and only as a file directly in the folder, opened
// without following a link and checked as opened (a regular file), so no
// request reaches a file elsewhere, even when the name is swapped for a link
// meanwhile. Thread-safe: each game's file has a lock of its own, so a request
// for one game never waits for another's check.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tools/config/config_lint.h"

namespace DevServer {

class ConfigFolder {
  public:
    // `log` gets one line per refusal and per newly accepted file.
    ConfigFolder(std::filesystem::path folder, std::function<void(const std::string&)> log);
    ~ConfigFolder();
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;

    struct Served {
        std::string text;
        std::optional<std::string> version;
    };
    // The text to serve for `system`; absent when it has no good file.
    std::optional<Served> For(const std::string& system);

    // Every file of the folder with its parse status, the text in use and the
    // refusal, if any: {"folder", "files": [{"system", "file", "status",
    // "version", "message", "line", "column", "served_text", ...}]}.
    nlohmann::ordered_json Status();

    static bool IsSafeSystemName(const std::string& system);
    // Files larger than this are refused without being read.
    static constexpr uintmax_t MAX_FILE_BYTES = uintmax_t{4} << 20;

    const std::filesystem::path& folder() const { return _folder; }

  private:
    struct Entry {
        std::mutex mutex;  // guards the fields below
        // What the file looked like when last read.
        int64_t mtimeNs = 0;
        uintmax_t size = 0;
        bool present = false;
        std::optional<Served> good;                          // the last text the parser accepted
        std::optional<ZentlibTools::ConfigRefusal> refusal;  // of the file as it is now
        std::vector<ZentlibTools::ConfigWarning> warnings;
        int64_t checkedAtMs = 0;
    };
    // The entry of `system`, made only when its file exists; null otherwise.
    Entry* EntryFor(const std::string& system);
    // With the entry's mutex held.
    void Refresh(const std::string& system, Entry& entry);

    std::filesystem::path _folder;
    int _folderFd = -1;  // the folder as opened at start: names are looked up in it
    std::function<void(const std::string&)> _log;
    std::mutex _mutex;  // guards the map, never held during a check
    std::map<std::string, std::unique_ptr<Entry>> _entries;
};

}  // namespace DevServer
