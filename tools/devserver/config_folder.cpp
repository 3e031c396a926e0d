/*
 * Serves the last accepted text of each "<system>.json" and reports the state of the folder. For
 * and Status both take the mutex and go through Refresh, which compares a file's time and size
 * with its map entry and reads the file again only when they differ. An entry keeps the accepted
 * text apart from the refusal of the present file, so a bad edit adds a refusal and leaves the
 * served text alone. Nothing watches the folder: a change is noticed when a caller next asks.
 */
#include "tools/devserver/config_folder.h"

#include <chrono>
#include <fstream>

namespace DevServer {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

int64_t CurrentUnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ConfigFolder::ConfigFolder(fs::path folder, std::function<void(const std::string&)> log)
    : _folder(std::move(folder)), _log(std::move(log)) {
    // Once the folder exists, its path resolves to an absolute one, so a later change of working
    // directory does not move it.
    std::error_code ec;
    fs::create_directories(_folder, ec);
    _folder = fs::weakly_canonical(_folder, ec);
}

bool ConfigFolder::IsSafeSystemName(const std::string& system) {
    // The leading '.' rule shuts out "..", and as '/' and '\' are not in the set below,
    // "<system>.json" stays a single path component. "game-1.2" passes, "a/b" does not.
    if (system.empty() || system.size() > 100 || system.front() == '.') return false;
    for (char c : system) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

ConfigFolder::Entry* ConfigFolder::Refresh(const std::string& system) {
    if (!IsSafeSystemName(system)) return nullptr;
    const fs::path path = _folder / (system + ".json");
    // Creates the entry on first use, even when no file exists. Map nodes do not move, so the
    // pointer handed back outlasts later insertions.
    Entry& entry = _entries[system];
    std::error_code ec;
    // Only a regular file directly in the folder: a link that leads elsewhere is not followed.
    const auto status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status)) {
        if (entry.present || entry.good)
            _log("config: " + system + ".json is gone; no longer served");
        // Clears the good text and the stamps together, so a file that comes back is read as a new
        // one.
        entry = Entry{};
        return &entry;
    }
    const auto mtime = fs::last_write_time(path, ec);
    const auto size = fs::file_size(path, ec);
    if (ec) return &entry;
    // A refused file is remembered by its stamps too, so it is neither parsed nor logged again
    // until one of them changes.
    if (entry.present && mtime == entry.mtime && size == entry.size) return &entry;
    entry.present = true;
    entry.mtime = mtime;
    entry.size = size;
    entry.checkedAtMs = CurrentUnixMs();
    entry.warnings.clear();
    const std::string name = system + ".json";
    std::string text;
    if (size > MAX_FILE_BYTES) {
        entry.refusal = ZentlibTools::ConfigRefusal{
            "the file is larger than " + std::to_string(MAX_FILE_BYTES) + " bytes", std::nullopt,
            ""};
    } else {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that could not be opened has its fail bit set and ends up here, rather than being
        // parsed as empty text.
        if (!in.good() && !in.eof()) {
            entry.refusal =
                ZentlibTools::ConfigRefusal{"the file could not be read", std::nullopt, ""};
        } else {
            ZentlibTools::ConfigCheck check = ZentlibTools::CheckConfigText(text);
            entry.refusal = check.refusal;
            entry.warnings = std::move(check.warnings);
            if (!check.refusal) {
                entry.good = Served{std::move(text), check.version};
                _log("config: " + name + " accepted, version " +
                     entry.good->version.value_or("(none)") + ", served as /config/" + system +
                     "/config.json");
                for (const auto& w : entry.warnings)
                    _log("config: " + ZentlibTools::FormatFinding(name, w.message, w.position));
                return &entry;
            }
        }
    }
    // Reached only with a refusal set, as the accepting branch has returned; the dereference
    // relies on that. entry.good is untouched here.
    _log("config: " +
         ZentlibTools::FormatFinding(name, entry.refusal->message, entry.refusal->position) +
         (entry.good ? " (refused; the previous good file stays served)"
                     : " (refused; nothing served)"));
    return &entry;
}

std::optional<ConfigFolder::Served> ConfigFolder::For(const std::string& system) {
    // Held through the file read as well. The caller gets a copy, which it can use after the lock
    // is gone.
    std::lock_guard lock(_mutex);
    Entry* entry = Refresh(system);
    if (!entry) return std::nullopt;
    return entry->good;
}

ordered_json ConfigFolder::Status() {
    std::lock_guard lock(_mutex);
    std::error_code ec;
    // Picks up files that no request has named yet.
    for (const auto& file : fs::directory_iterator(_folder, ec)) {
        const fs::path& p = file.path();
        if (p.extension() == ".json") Refresh(p.stem().string());
    }
    ordered_json files = ordered_json::array();
    for (auto& [system, entry] : _entries) {
        // Entries made by requests for names without a file have neither mark and are left out.
        if (!entry.present && !entry.good) continue;
        ordered_json f = ordered_json::object();
        f["system"] = system;
        f["file"] = system + ".json";
        f["path"] = "/config/" + system + "/config.json";
        // In the "previous file served" case message, line and column describe the new file, while
        // version and served_text belong to the older one.
        f["status"] =
            entry.refusal ? (entry.good ? "refused, previous file served" : "refused") : "ok";
        f["message"] = entry.refusal ? ordered_json(entry.refusal->message) : ordered_json(nullptr);
        f["line"] = entry.refusal && entry.refusal->position
                        ? ordered_json(entry.refusal->position->line)
                        : ordered_json(nullptr);
        f["column"] = entry.refusal && entry.refusal->position
                          ? ordered_json(entry.refusal->position->column)
                          : ordered_json(nullptr);
        ordered_json warnings = ordered_json::array();
        for (const auto& w : entry.warnings)
            warnings.push_back(ZentlibTools::FormatFinding(f["file"], w.message, w.position));
        f["warnings"] = std::move(warnings);
        f["checked_ms"] = entry.checkedAtMs;
        f["version"] = entry.good && entry.good->version ? ordered_json(*entry.good->version)
                                                         : ordered_json(nullptr);
        f["served_text"] = entry.good ? ordered_json(entry.good->text) : ordered_json(nullptr);
        files.push_back(std::move(f));
    }
    return {{"folder", _folder.string()}, {"files", std::move(files)}};
}

}  // namespace DevServer
