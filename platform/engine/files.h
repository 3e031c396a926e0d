#pragma once
// Whole-file reads and crash-safe whole-file writes. Any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Vexel::Files {

// Writes `text` to a temporary file beside `path` (named `path` + ".tmp" +
// process id + "_" + a sequence number), flushes it to the disk and renames it
// over `path`, so a crash leaves either the old or the new file, never a torn
// one. Throws Vexel::IOException on failure (the old file stays).
void WriteAtomically(const std::filesystem::path& path, const std::string& text);

// The whole file, or nothing when it does not exist. Throws Vexel::IOException
// when it exists but cannot be read, or holds more than `maxBytes`.
std::optional<std::string> ReadIfExists(const std::filesystem::path& path,
                                        size_t maxBytes = std::numeric_limits<size_t>::max());

// The file's first `maxBytes` bytes (all of it when it is shorter), or nothing
// when it does not exist. Throws Vexel::IOException when it cannot be read.
std::optional<std::string> ReadPrefixIfExists(const std::filesystem::path& path, size_t maxBytes);

// Whether `name` is the temporary file name WriteAtomically uses beside some file.
bool IsTemporaryName(const std::string& name);

// Removes the temporary files that interrupted WriteAtomically calls left in
// `folder` (not in its subfolders), except those of processes still running.
// Nothing else is touched. Returns the paths removed.
std::vector<std::filesystem::path> RemoveLeftoverTemporaries(const std::filesystem::path& folder);

// How many of the operations above have run, in all threads and in the calling
// thread; lets a test prove that some thread touched no file.
uint64_t OperationCount();
uint64_t OperationCountOnThisThread();
// How many WriteAtomically calls (each a wait for the disk: it syncs the file)
// the calling thread has made.
uint64_t WriteCountOnThisThread();

}  // namespace Vexel::Files
