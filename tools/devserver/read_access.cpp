/*
 * Settles one read key at construction, then checks presented credentials against it. The
 * constructor takes the given key, else the one ReadKeyFile finds, else a fresh one from NewKey
 * that WriteKeyFile saves; a given or kept key must pass IsKeyText or construction throws. Allows
 * picks candidates out of the header, the query value and the cookies, and leaves each comparison
 * to Matches.
 */
#include "tools/devserver/read_access.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace DevServer {

namespace {

constexpr size_t MAX_KEY_CHARS = 256;
// Each byte becomes two hex digits, so a new key has 48 characters and passes IsKeyText's range of
// 16 to 256.
constexpr size_t NEW_KEY_BYTES = 24;

bool IsKeyText(const std::string& key) {
    if (key.size() < 16 || key.size() > MAX_KEY_CHARS) return false;
    for (char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::string NewKey() {
    unsigned char bytes[NEW_KEY_BYTES];
    size_t got = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from `got`. Any other failure throws, so no key is built from an unfilled buffer.
    while (got < sizeof(bytes)) {
        const ssize_t n = ::getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("no random bytes for a read key");
        got += static_cast<size_t>(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

// The kept key, if the file is there: a regular file of this user's, not a link.
std::optional<std::string> ReadKeyFile(const std::filesystem::path& file) {
    // With O_NOFOLLOW a symbolic link makes open fail with an error other than ENOENT, so it
    // throws below. Only a file that does not exist counts as "no key yet" and lets the
    // constructor make one.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw std::runtime_error("cannot read the read key in " + file.string() + ": " +
                                 std::strerror(errno));
    }
    struct stat st {};
    // Two characters beyond the longest key leave room for "\r\n". A key of 257 characters is thus
    // read whole and rejected, not cut to a valid 256.
    std::string text(MAX_KEY_CHARS + 2, '\0');
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (n < 0) throw std::runtime_error("cannot read the read key in " + file.string());
    text.resize(static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!IsKeyText(text))
        throw std::runtime_error(file.string() +
                                 " does not hold a read key (16 to 256 letters, digits, '-', "
                                 "'_' or '.')");
    return text;
}

void WriteKeyFile(const std::filesystem::path& file, const std::string& key) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write the read key to " + file.string() + ": " +
                                 std::strerror(errno));
    const std::string line = key + "\n";
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write the read key to " + file.string());
}

}  // namespace

ReadAccess::ReadAccess(bool required, std::optional<std::string> key,
                       const std::filesystem::path& keyFile)
    : _required(required), _keyFile(keyFile) {
    // Without a required key the key file is neither read nor created, and _key stays empty.
    if (!_required) return;
    if (key) {
        if (!IsKeyText(*key))
            throw std::runtime_error(
                "the read key takes 16 to 256 letters, digits, '-', '_' or '.'");
        _key = std::move(*key);
        return;
    }
    if (auto kept = ReadKeyFile(keyFile)) {
        _key = std::move(*kept);
        return;
    }
    _key = NewKey();
    WriteKeyFile(keyFile, _key);
    _generated = true;
}

bool ReadAccess::IsLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

bool ReadAccess::Matches(std::string_view presented) const {
    if (!_required) return true;
    if (presented.size() != _key.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < _key.size(); ++i)
        difference |= static_cast<unsigned char>(presented[i] ^ _key[i]);
    return difference == 0;
}

bool ReadAccess::Allows(std::string_view authorization, std::string_view cookies,
                        std::string_view queryKey) const {
    if (!_required) return true;
    constexpr std::string_view bearer = "Bearer ";
    if (authorization.substr(0, bearer.size()) == bearer &&
        Matches(authorization.substr(bearer.size())))
        return true;
    if (!queryKey.empty() && Matches(queryKey)) return true;
    // "a=1; zentlib_read_key=K; b=2"
    const std::string name = std::string(READ_COOKIE) + "=";
    // In "a=1; b=2" the first pair spans 0 to 3, `at` stops on the ';', and the skipping loop
    // moves it to 5. A pair with the right name but a wrong key does not end the search.
    size_t at = 0;
    while (at < cookies.size()) {
        while (at < cookies.size() && (cookies[at] == ' ' || cookies[at] == ';')) ++at;
        const size_t end = std::min(cookies.find(';', at), cookies.size());
        const std::string_view pair = cookies.substr(at, end - at);
        if (pair.substr(0, name.size()) == name && Matches(pair.substr(name.size()))) return true;
        at = end;
    }
    return false;
}

}  // namespace DevServer
