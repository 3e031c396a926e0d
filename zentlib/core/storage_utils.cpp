/*
 * Maps object names to files and reads, writes or deletes them as finished JSON text. The
 * synchronous calls do the file work on the calling thread, the task versions on a worker; both
 * share the path rule and the size limit for reading.
 */
#include "zentlib/core/storage_utils.h"

#include "platform/async/worker_pool.h"
#include "platform/engine/exception.h"
#include "platform/engine/files.h"
#include "platform/engine/player.h"
#include "zentlib/core/bounded_json.h"

namespace Zentro::Zentlib {

std::filesystem::path StorageUtils::PathOf(const std::string& objName) {
    std::string file = objName;
    // A "/" left in would address a subfolder: "a/b" becomes "a_b.json", the same file the name
    // "a_b" gets.
    for (char& c : file)
        if (c == '/' || c == '\0') c = '_';
    return Vexel::Player::Current().persistentDataPath() / (file + ".json");
}

void StorageUtils::SaveObjectJsonSync(const std::string& objJson, const std::string& objName) {
    Vexel::Files::WriteAtomically(PathOf(objName), objJson);
}

Tasks::Task<void> StorageUtils::SaveObjectJson(std::string objJson, const std::string& objName) {
    // Resolved before the worker starts, as PathOf asks for the current player and objName is only
    // a reference; the job owns all it needs.
    auto path = PathOf(objName);
    return Tasks::RunOnWorker(
        [path, text = std::move(objJson)] { Vexel::Files::WriteAtomically(path, text); });
}

std::optional<std::string> StorageUtils::LoadObjectJsonSync(const std::string& objName) {
    // Stored objects are JSON documents: no larger than the parser would accept,
    // and never read whole before that is known.
    return Vexel::Files::ReadIfExists(PathOf(objName), MAX_JSON_TEXT_BYTES);
}

Tasks::Task<std::optional<std::string>> StorageUtils::LoadObjectJson(const std::string& objName) {
    auto path = PathOf(objName);
    return Tasks::RunOnWorker(
        [path] { return Vexel::Files::ReadIfExists(path, MAX_JSON_TEXT_BYTES); });
}

void StorageUtils::DeleteObjectSync(const std::string& objName) {
    std::error_code ec;
    // With an error code, remove leaves ec clear for an absent file, so only real failures throw.
    std::filesystem::remove(PathOf(objName), ec);
    if (ec)
        throw Vexel::IOException("Could not delete '" + PathOf(objName).string() +
                                 "': " + ec.message());
}

}  // namespace Zentro::Zentlib
