#pragma once
// Whole objects as JSON files in the player's persistent data folder: an object
// named N lives in "N.json", with "/" and NUL in N each replaced by "_". Files
// are UTF-8 without byte order mark, indented by two spaces when prettified,
// one line otherwise, and written to a temporary file renamed over the old one
// so a crash never leaves a torn file. Objects are read with ParseBoundedJson
// (bounded size and depth). I/O and JSON errors propagate to the caller (or
// fault the returned task); a missing file is not an error.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/async/task.h"
#include "zentlib/core/bounded_json.h"
#include "zentlib/core/record_json.h"

namespace Zentro::Zentlib {

class StorageUtils {
  public:
    static std::filesystem::path PathOf(const std::string& objName);

    template <class T>
    static void SaveObjectSync(const T& obj, const std::string& objName, bool prettify) {
        SaveObjectJsonSync(Serialize(obj, prettify), objName);
    }
    static void SaveObjectJsonSync(const std::string& objJson, const std::string& objName);

    // Serialises at once; the task completes when the file is written and closed.
    template <class T>
    static Tasks::Task<void> SaveObject(const T& obj, const std::string& objName, bool prettify) {
        return SaveObjectJson(Serialize(obj, prettify), objName);
    }
    static Tasks::Task<void> SaveObjectJson(std::string objJson, const std::string& objName);

    static std::optional<std::string> LoadObjectJsonSync(const std::string& objName);

    template <class T>
    static T LoadObjectSync(const std::string& objName, T defaultValue) {
        auto text = LoadObjectJsonSync(objName);
        if (!text) return defaultValue;
        return FromJson<T>(ParseBoundedJson(*text));
    }

    template <class T>
    static Tasks::Task<T> LoadObject(std::string objName, T defaultValue) {
        auto text = co_await LoadObjectJson(objName);
        if (!text) co_return defaultValue;
        co_return FromJson<T>(ParseBoundedJson(*text));
    }
    static Tasks::Task<std::optional<std::string>> LoadObjectJson(const std::string& objName);

    static void DeleteObjectSync(const std::string& objName);

    template <class T>
    static std::string Serialize(const T& obj, bool prettify) {
        return prettify ? ToJson(obj).dump(2) : ToJson(obj).dump();
    }
};

}  // namespace Zentro::Zentlib
