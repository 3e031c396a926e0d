/*
 * Keeps checked configuration texts in memory and brings them up to date from one folder on
 * demand, re-reading a file when its size or modification time differs from what was last seen. A
 * request enters through For, which finds or makes the entry under the map mutex, releases it,
 * then takes the entry's own mutex, refreshes it from disk and copies out the last good text.
 * Status takes the same steps for the files it lists and then reports from the entries. No code
 * here erases an entry, so a raw Entry pointer stays valid after the map mutex is released.
 */
#include "tools/devserver/config_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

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
    // Errors of these two steps are dropped: if the folder could not be made, the open below fails
    // and that is what throws.
    std::error_code ec;
    fs::create_directories(_folder, ec);
    _folder = fs::weakly_canonical(_folder, ec);
    // Later lookups go through this descriptor, so they stay in the same directory even if its
    // path is renamed. O_DIRECTORY makes the open fail on a plain file.
    _folderFd = ::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (_folderFd < 0)
        throw std::runtime_error("cannot open the configuration folder " + _folder.string() + ": " +
                                 std::strerror(errno));
}

ConfigFolder::~ConfigFolder() {
    ::close(_folderFd);
}

// The name becomes a file name, so a slash must not pass. "game-1.beta" is accepted, "a/b" fails
// on the slash and ".." on its leading dot.
bool ConfigFolder::IsSafeSystemName(const std::string& system) {
    if (system.empty() || system.size() > 100 || system.front() == '.') return false;
    for (char c : system) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

ConfigFolder::Entry* ConfigFolder::EntryFor(const std::string& system) {
    if (!IsSafeSystemName(system)) return nullptr;
    std::lock_guard lock(_mutex);
    auto it = _entries.find(system);
    // A known entry is returned without a look at the disk; Refresh finds out whether its file
    // still exists.
    if (it != _entries.end()) return it->second.get();
    // Names that were never files get no entry: requests cannot grow the map.
    struct stat st {};
    // Tests existence alone. A link passes here and gets an entry, but Refresh then fails to open
    // it and serves nothing.
    if (::fstatat(_folderFd, (system + ".json").c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return nullptr;
    return _entries.emplace(system, std::make_unique<Entry>()).first->second.get();
}

// Ends in one of three ways: the file is gone and the entry is cleared, it is unchanged and the
// entry stays as it was, or it is read and judged again.
void ConfigFolder::Refresh(const std::string& system, Entry& entry) {
    const std::string name = system + ".json";
    // Only a regular file directly in the folder, judged by what was opened:
    // a link is not followed, and a name swapped after a check changes nothing.
    // Non-blocking, so that a pipe put there cannot hold the open.
    const int fd =
        ::openat(_folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) {
        if (fd >= 0) ::close(fd);
        // Logged on the change alone: once both are cleared, further requests for the missing file
        // stay quiet.
        if (entry.present || entry.good) _log("config: " + name + " is gone; no longer served");
        entry.present = false;
        entry.good.reset();
        entry.refusal.reset();
        entry.warnings.clear();
        entry.mtimeNs = 0;
        entry.size = 0;
        entry.checkedAtMs = 0;
        return;
    }
    // Widened before multiplying so the nanoseconds fit: 1 s and 500000000 ns give 1500000000.
    const int64_t mtime = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    const auto size = static_cast<uintmax_t>(st.st_size);
    // A refused file also stops here while unchanged, so it is neither parsed nor logged again on
    // each request.
    if (entry.present && mtime == entry.mtimeNs && size == entry.size) {
        ::close(fd);
        return;
    }
    // Recorded before the read, so a write landing during it, which moves the modification time,
    // is picked up by the next call. The good text is left alone until a new one is accepted.
    entry.present = true;
    entry.mtimeNs = mtime;
    entry.size = size;
    entry.checkedAtMs = CurrentUnixMs();
    entry.warnings.clear();
    std::string text;
    bool readable = true;
    if (size <= MAX_FILE_BYTES) {
        // Read from what was opened, never more than the bound, whatever the size said.
        text.resize(static_cast<size_t>(MAX_FILE_BYTES) + 1);
        size_t got = 0;
        for (;;) {
            // The buffer holds one byte more than the bound (4194305 for 4194304), so filling it
            // proves that the file grew too large after its size was taken.
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) readable = false;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
            if (got == text.size()) break;
        }
        text.resize(got);
    }
    ::close(fd);
    if (size > MAX_FILE_BYTES || text.size() > MAX_FILE_BYTES) {
        entry.refusal = ZentlibTools::ConfigRefusal{
            "the file is larger than " + std::to_string(MAX_FILE_BYTES) + " bytes", std::nullopt,
            ""};
    } else if (!readable) {
        entry.refusal = ZentlibTools::ConfigRefusal{"the file could not be read", std::nullopt, ""};
    } else {
        ZentlibTools::ConfigCheck check = ZentlibTools::CheckConfigText(text);
        // Copied rather than moved because it is tested just below; on success this also clears an
        // earlier refusal.
        entry.refusal = check.refusal;
        entry.warnings = std::move(check.warnings);
        if (!check.refusal) {
            entry.good = Served{std::move(text), check.version};
            _log("config: " + name + " accepted, version " +
                 entry.good->version.value_or("(none)") + ", served as /config/" + system +
                 "/config.json");
            for (const auto& w : entry.warnings)
                _log("config: " + ZentlibTools::FormatFinding(name, w.message, w.position));
            return;
        }
    }
    // Each path that reaches this point has set the refusal, so it can be dereferenced.
    _log("config: " +
         ZentlibTools::FormatFinding(name, entry.refusal->message, entry.refusal->position) +
         (entry.good ? " (refused; the previous good file stays served)"
                     : " (refused; nothing served)"));
}

std::optional<ConfigFolder::Served> ConfigFolder::For(const std::string& system) {
    Entry* entry = EntryFor(system);
    if (!entry) return std::nullopt;
    std::lock_guard lock(entry->mutex);
    Refresh(system, *entry);
    // Returned by value while the lock is held, so the caller's text is unaffected by a later
    // refresh.
    return entry->good;
}

ordered_json ConfigFolder::Status() {
    std::error_code ec;
    for (const auto& file : fs::directory_iterator(_folder, ec)) {
        const fs::path& p = file.path();
        // The last dot counts: "a.b.json" is looked up as "a.b".
        if (p.extension() != ".json") continue;
        const std::string system = p.stem().string();
        if (Entry* entry = EntryFor(system)) {
            std::lock_guard lock(entry->mutex);
            Refresh(system, *entry);
        }
    }
    // Pointers are gathered under the map mutex and read after its release, so waiting for one
    // file's check does not block lookups of others.
    std::vector<std::pair<std::string, Entry*>> entries;
    {
        std::lock_guard lock(_mutex);
        for (auto& [system, entry] : _entries) entries.emplace_back(system, entry.get());
    }
    ordered_json files = ordered_json::array();
    for (auto& [system, entryPointer] : entries) {
        Entry& entry = *entryPointer;
        std::lock_guard lock(entry.mutex);
        if (!entry.present && !entry.good) continue;
        ordered_json f = ordered_json::object();
        f["system"] = system;
        f["file"] = system + ".json";
        f["path"] = "/config/" + system + "/config.json";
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
        // Belongs to the served text, which can be an earlier file's while the message and
        // position describe the present one.
        f["version"] = entry.good && entry.good->version ? ordered_json(*entry.good->version)
                                                         : ordered_json(nullptr);
        f["served_text"] = entry.good ? ordered_json(entry.good->text) : ordered_json(nullptr);
        files.push_back(std::move(f));
    }
    return {{"folder", _folder.string()}, {"files", std::move(files)}};
}

}  // namespace DevServer
