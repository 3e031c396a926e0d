#pragma once
// The player's preference store: a flat map of text keys to integers or texts
// that survives restarts. Main thread only.
//
// Writes: the player hands a snapshot to the store's one background writer at
// the end of any frame in which the store changed; the file is written whole to
// a temporary file and renamed into place, so a crash leaves the old or the new
// store, never a torn one. Snapshots coalesce (one write runs, the newest
// waits). Save() writes on the calling thread as the newest write (pause and
// quit use it, since the process may be killed right after); no older
// background write can land after it.
//
// Reads: an entry the store cannot hold (under "ints" anything but an integer
// in the int range, under "strings" anything but a text) reads as absent, with a
// warning in the developer log; the other entries still load. A file that does
// not parse, is not an object or is larger than MAX_FILE_BYTES is unreadable:
// it is kept aside as <file>.unreadable and the store starts empty.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "platform/engine/coalescing_writer.h"

namespace Vexel {

class PreferenceStore {
  public:
    static constexpr size_t MAX_FILE_BYTES = 16u << 20;

    // Loads `file` when it exists; an empty path keeps the store in memory only.
    explicit PreferenceStore(std::filesystem::path file);
    // Lets a running background write finish.
    ~PreferenceStore();

    int GetInt(const std::string& key, int defaultValue = 0) const;
    void SetInt(const std::string& key, int value);
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Changed since the last snapshot was taken.
    bool IsDirty() const { return _dirty; }
    // How many changes (sets and deletions) the store has seen: a reader that
    // caches a value need not look it up again while this stays the same.
    uint64_t ChangeCount() const { return _changes; }
    // End of frame: hands a snapshot to the background writer when the store
    // changed. Does no file operation on the calling thread. Rethrows the
    // failure of an earlier background write, after handing the store over again.
    void SaveInBackgroundIfDirty();
    // Hands a snapshot to the background writer now; IsSaved(ticket) tells when
    // it, or a newer one, is on disk.
    uint64_t SaveInBackground();
    bool IsSaved(uint64_t ticket) const { return _writer.Written() >= ticket; }
    // Writes the store now, on the calling thread; throws Vexel::IOException.
    void Save();
    // Teardown: writes on the calling thread if the store changed and waits for
    // the background writer; reports what failed there.
    void Close();
    // Blocks until the background writer has nothing to do (tests).
    void WaitForBackgroundWrites() { _writer.WaitIdle(); }
    // See CoalescingWriter::SetBusyObserver.
    void SetBackgroundBusyObserver(std::function<void(bool busy)> observer) {
        _writer.SetBusyObserver(std::move(observer));
    }

  private:
    using Value = std::variant<int, std::string>;
    using Values = std::map<std::string, Value>;
    static void Write(const std::filesystem::path& file, const Values& values);
    void Load();

    std::filesystem::path _file;
    Values _values;
    bool _dirty = false;
    uint64_t _changes = 0;
    CoalescingWriter _writer;  // last: joined before the rest goes
};

// Static access to the running player's store.
class PlayerPrefs {
  public:
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes the store now, on the calling thread.
    static void Save();
    // Hands the store to the background writer now; see PreferenceStore.
    static uint64_t SaveInBackground();
    static bool IsSaved(uint64_t ticket);
    static uint64_t ChangeCount();
};

}  // namespace Vexel
