/*
 * Finds a text by name, first among those added in memory and then in the folder.
 */
#include "platform/engine/resources.h"

#include "platform/engine/files.h"
#include "platform/engine/player.h"

namespace Vexel {

std::optional<std::string> ResourceStore::LoadText(const std::string& name) const {
    if (auto it = _memory.find(name); it != _memory.end()) return it->second;
    // On disk, any ".." makes the name absent, even in "a..b".
    if (_folder.empty() || name.find("..") != std::string::npos) return std::nullopt;
    // The empty ending comes last, for a name that carries its own.
    for (const char* ending : {".json", ".txt", ""}) {
        if (auto text = Files::ReadIfExists(_folder / (name + ending))) return text;
    }
    return std::nullopt;
}

std::optional<std::string> Resources::LoadText(const std::string& name) {
    return Player::Current().resources().LoadText(name);
}

}  // namespace Vexel
