#pragma once
// Whole-file reads and crash-safe whole-file writes.
#include <filesystem>
#include <optional>
#include <string>

namespace Vexel::Files {

// Writes `text` to a temporary file beside `path`, flushes it to the disk and
// renames it over `path`, so a crash leaves either the old or the new file,
// never a torn one. Throws Vexel::IOException on failure (the old file stays).
void WriteAtomically(const std::filesystem::path& path, const std::string& text);

// The whole file, or nothing when it does not exist. Throws Vexel::IOException
// when it exists but cannot be read.
std::optional<std::string> ReadIfExists(const std::filesystem::path& path);

}  // namespace Vexel::Files
