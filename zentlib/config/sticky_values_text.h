#pragma once
// The device's sticky file as text, for testers who read or replace it in the
// admin console. Changing the file changes nothing in memory: the values take
// effect at the next start. Main thread (the files live in the player's
// persistent data folder).
#include <optional>
#include <string>

namespace Zentro::Zentlib {

// Storage names of the two files the configuration keeps on the device
// ("<name>.json" in the persistent data folder).
inline constexpr const char* CachedConfigSettingsStorageName = "CachedConfigSettings";
inline constexpr const char* StickyConfigValuesStorageName = "StickyConfigValues";

// The stored sticky file's text, or absent when there is none.
std::optional<std::string> GetStickyValuesJson();

// Stores the text unchanged as the sticky file once it reads as a sticky map
// ({key: {"value": any, "experimentName": text}}). Text that does not throws
// the reader's failure (JsonReaderException or JsonSerializationException) and
// the file stays as it was. The file is replaced whole, never torn.
void SetStickyValuesJson(const std::string& json);

}  // namespace Zentro::Zentlib
