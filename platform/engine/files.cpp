/*
 * Replaces files through a temporary and a rename, reads them up to a byte bound, and clears
 * temporaries whose writer is gone. A temporary's name carries its writer's process id, which
 * TemporaryOwner parses back so that RemoveLeftoverTemporaries can tell a dead writer's file from
 * a live one's. Reads, writes and clearings add to an operation count for the process and one for
 * the calling thread; writes also have a count of their own per thread.
 */
#include "platform/engine/files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/engine/exception.h"

namespace Vexel::Files {

namespace {
constexpr const char* TEMPORARY_MARK = ".tmp";

std::atomic<uint64_t> g_operations{0};
thread_local uint64_t t_operations = 0;
thread_local uint64_t t_writes = 0;

void CountOperation() {
    // Relaxed order is enough, as the number guards no other data; the thread's own counters need
    // no atomic at all.
    g_operations.fetch_add(1, std::memory_order_relaxed);
    ++t_operations;
}

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int err) {
    throw IOException(what + " '" + path.string() + "': " + std::strerror(err));
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The writer's process id when `name` is a temporary name, else nothing.
std::optional<pid_t> TemporaryOwner(const std::string& name) {
    // The last mark counts, so a target that contains the mark itself still parses:
    // "a.tmp.tmp12_3" gives owner 12 and sequence 3. A mark at position 0 has no target name
    // before it and is refused.
    const size_t mark = name.rfind(TEMPORARY_MARK);
    if (mark == std::string::npos || mark == 0) return std::nullopt;
    std::string_view rest(name);
    rest.remove_prefix(mark + std::strlen(TEMPORARY_MARK));
    const size_t underscore = rest.find('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    const auto pid = rest.substr(0, underscore), sequence = rest.substr(underscore + 1);
    if (!AllDigits(pid) || !AllDigits(sequence)) return std::nullopt;
    pid_t owner = 0;
    auto [end, ec] = std::from_chars(pid.data(), pid.data() + pid.size(), owner);
    // Digits that do not fit a pid_t end here, and the name then counts as no temporary.
    if (ec != std::errc() || end != pid.data() + pid.size()) return std::nullopt;
    return owner;
}

bool IsRunning(pid_t pid) {
    // To kill, zero and negative ids mean process groups, so they must not reach the call.
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only checks that the process exists; EPERM means that it does,
    // but may not be signalled by this one.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}
}  // namespace

void WriteAtomically(const std::filesystem::path& path, const std::string& text) {
    CountOperation();
    ++t_writes;
    static std::atomic<unsigned> counter{0};
    std::filesystem::path tmp = path;
    // The process id keeps processes apart and the counter keeps the writes of one process apart.
    // For the target "save" in process 12 the first name is "save.tmp12_0", in the target's own
    // folder, since a rename cannot cross file systems.
    tmp += TEMPORARY_MARK + std::to_string(getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("Could not create", tmp, errno);
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before the cleanup, because close and unlink may change errno.
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            Fail("Could not write", tmp, err);
        }
        // A write may take fewer bytes than offered: with 10 left and 4 taken, the next turn
        // offers the remaining 6.
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        Fail("Could not flush", tmp, err);
    }
    // Swaps the name in one step, after the data was flushed, so a reader opening the path finds
    // the old content or the new, not a part. If it fails, the target keeps its old content.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        Fail("Could not replace", path, err);
    }
}

namespace {

enum class Longer { Fails, IsCut };

// At most `maxBytes` of the file; one that holds more fails or is cut there.
std::optional<std::string> ReadAtMost(const std::filesystem::path& path, size_t maxBytes,
                                      Longer longer) {
    CountOperation();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("Could not open", path, errno);
    std::string text;
    char buffer[16384];
    while (in) {
        // Cannot wrap, since the text never grows past the bound. With a bound of 5 the first read
        // asks for 6 bytes: a file of 5 gives 5 and is returned whole, while one of 6 gives 6 and
        // fails or is cut to 5.
        const size_t room = maxBytes - text.size();
        // A byte past the bound tells a longer file from one of the bound's size.
        const size_t wanted = room < sizeof buffer ? room + 1 : sizeof buffer;
        in.read(buffer, static_cast<std::streamsize>(wanted));
        const auto got = static_cast<size_t>(in.gcount());
        if (got > room) {
            if (longer == Longer::Fails)
                throw IOException("File '" + path.string() + "' is larger than " +
                                  std::to_string(maxBytes) + " bytes");
            text.append(buffer, room);
            return text;
        }
        text.append(buffer, got);
    }
    if (in.bad()) Fail("Could not read", path, errno);
    return text;
}

}  // namespace

std::optional<std::string> ReadIfExists(const std::filesystem::path& path, size_t maxBytes) {
    return ReadAtMost(path, maxBytes, Longer::Fails);
}

std::optional<std::string> ReadPrefixIfExists(const std::filesystem::path& path, size_t maxBytes) {
    return ReadAtMost(path, maxBytes, Longer::IsCut);
}

bool IsTemporaryName(const std::string& name) {
    return TemporaryOwner(name).has_value();
}

std::vector<std::filesystem::path> RemoveLeftoverTemporaries(const std::filesystem::path& folder) {
    CountOperation();
    std::vector<std::filesystem::path> removed;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    // An error on opening or advancing ends the loop, so a missing folder gives an empty list and
    // a later error returns what was removed until then.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        auto owner = TemporaryOwner(it->path().filename().string());
        // A running writer (this process or another on the same folder) still
        // renames its temporary into place; only a dead writer's is left over.
        if (!owner || IsRunning(*owner)) continue;
        std::error_code removeError;
        // False when the file was already gone or could not be deleted, so the list names just the
        // files this call deleted.
        if (std::filesystem::remove(it->path(), removeError)) removed.push_back(it->path());
    }
    return removed;
}

uint64_t OperationCount() {
    return g_operations.load(std::memory_order_relaxed);
}

uint64_t OperationCountOnThisThread() {
    return t_operations;
}

uint64_t WriteCountOnThisThread() {
    return t_writes;
}

}  // namespace Vexel::Files
