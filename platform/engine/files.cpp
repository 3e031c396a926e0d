#include "platform/engine/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/engine/exception.h"

namespace Vexel::Files {

namespace {
[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int err) {
    throw IOException(what + " '" + path.string() + "': " + std::strerror(err));
}
}  // namespace

void WriteAtomically(const std::filesystem::path& path, const std::string& text) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path tmp = path;
    tmp += ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("Could not create", tmp, errno);
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            Fail("Could not write", tmp, err);
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        Fail("Could not flush", tmp, err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        Fail("Could not replace", path, err);
    }
}

std::optional<std::string> ReadIfExists(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("Could not open", path, errno);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) Fail("Could not read", path, errno);
    return ss.str();
}

}  // namespace Vexel::Files
