#pragma once
// Full-screen views of another activity over the game, an ad network's video
// say. On a phone one takes the game's focus and usually pauses it until it
// closes. Whoever shows one (an SDK stand-in, on its own thread) tells the
// running player here; the player applies what it was told between frames,
// before its next frame, and also while it is paused (the device goes on), with
// the focus and pause notices the game would hear. Shared: it outlives the
// player. Any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Vexel {

class Overlays {
  public:
    using Id = uint64_t;
    struct Notice {
        Id id = 0;
        bool open = false;
        bool pauses = false;  // of an opening: the game is paused while it shows
    };

    // The running player's; null when no player runs.
    static std::shared_ptr<Overlays> Current();
    // A fresh identity for one overlay.
    static Id NewId();

    void Open(Id id, bool pauses);
    // A close of an overlay that is not open is ignored by the player.
    void Close(Id id);

    // --- the player's side ----------------------------------------------------
    // What was told since the last call, in order.
    std::vector<Notice> Take();
    static void SetCurrent(std::shared_ptr<Overlays> overlays);  // null: none

  private:
    std::mutex _mutex;
    std::vector<Notice> _told;
};

}  // namespace Vexel
