#pragma once
// Read-only text resources shipped with the application, by name without the
// file ending: a resource "config" is the file "config.json" (or "config.txt")
// in the player's resources folder. Tests may add resources in memory.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace Vexel {

class ResourceStore {
  public:
    explicit ResourceStore(std::filesystem::path folder) : _folder(std::move(folder)) {}
    std::optional<std::string> LoadText(const std::string& name) const;
    void Add(const std::string& name, std::string text) { _memory[name] = std::move(text); }

  private:
    std::filesystem::path _folder;
    std::map<std::string, std::string> _memory;
};

class Resources {
  public:
    // The text, or nothing when no such resource ships.
    static std::optional<std::string> LoadText(const std::string& name);
};

}  // namespace Vexel
