#pragma once
// Who may read what the dev server stored. On a loopback address only this
// machine reaches the server, and no key is asked for. Bound to any other
// address, the viewer and the query API need the read key, presented as
// "Authorization: Bearer KEY", as the cookie READ_COOKIE (which "/?key=KEY"
// sets for a browser) or as "?key=KEY"; the ingest endpoints stay open.
// The key is the option given, else the one kept in the key file, else a new
// random one written there (mode 0600) at first start. Thread-safe after
// construction.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace DevServer {

class ReadAccess {
  public:
    static constexpr const char* READ_COOKIE = "zentlib_read_key";

    // Throws std::runtime_error when the key file cannot be read or written.
    // `required`: whether reads need the key at all (see RequiredFor).
    ReadAccess(bool required, std::optional<std::string> key, const std::filesystem::path& keyFile);
    // A key is needed beyond loopback, unless the caller says otherwise.
    static bool RequiredFor(const std::string& bindAddress, std::optional<bool> asked) {
        return asked.value_or(!IsLoopback(bindAddress));
    }

    bool required() const { return _required; }
    const std::string& key() const { return _key; }
    // True when this start made the key (it is printed once, then kept in the file).
    bool generated() const { return _generated; }
    const std::filesystem::path& keyFile() const { return _keyFile; }

    // Compares in constant time; always true when no key is required.
    bool Matches(std::string_view presented) const;
    // From an Authorization header, a Cookie header and a query value.
    bool Allows(std::string_view authorization, std::string_view cookies,
                std::string_view queryKey) const;

    static bool IsLoopback(const std::string& address);

  private:
    bool _required = false;
    bool _generated = false;
    std::string _key;
    std::filesystem::path _keyFile;
};

}  // namespace DevServer
