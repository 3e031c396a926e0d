/*
 * Open and Close only queue notices under a mutex; the player drains them between frames or while
 * paused, so focus and pause callbacks never run inside these calls.
 */
#include "platform/engine/overlays.h"

#include <atomic>
#include <utility>

namespace Vexel {

namespace {
std::mutex g_currentMutex;
std::shared_ptr<Overlays> g_current;
std::atomic<Overlays::Id> g_nextId{1};
}  // namespace

std::shared_ptr<Overlays> Overlays::Current() {
    std::lock_guard lock(g_currentMutex);
    // The copy shares ownership, so a caller can still use it after the player ends.
    return g_current;
}

void Overlays::SetCurrent(std::shared_ptr<Overlays> overlays) {
    std::lock_guard lock(g_currentMutex);
    g_current = std::move(overlays);
}

Overlays::Id Overlays::NewId() {
    return g_nextId.fetch_add(1);
}

void Overlays::Open(Id id, bool pauses) {
    std::lock_guard lock(_mutex);
    _told.push_back({id, true, pauses});
}

void Overlays::Close(Id id) {
    std::lock_guard lock(_mutex);
    _told.push_back({id, false, false});
}

std::vector<Overlays::Notice> Overlays::Take() {
    std::lock_guard lock(_mutex);
    // Leaves an empty queue, so each notice is handed out once.
    return std::exchange(_told, {});
}

}  // namespace Vexel
