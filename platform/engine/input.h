#pragma once
// Touches and keys as the current frame sees them; tests and the demo set them,
// frame by frame or through a script laid out in advance. Main thread only.
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace Vexel {

enum class KeyCode { None, T, Escape, Space, Return, Back };

// The user's part for runs of frames, by the player's frame numbers (the first
// frame is 1), both ends included. A frame takes the touch count of the last
// touch span added that covers it and the keys of every key span that covers
// it; a frame no span covers has no touches and no keys down.
class InputScript {
  public:
    InputScript& Touches(uint64_t firstFrame, uint64_t lastFrame, int count);
    InputScript& HoldKey(uint64_t firstFrame, uint64_t lastFrame, KeyCode key);
    int TouchCountAt(uint64_t frame) const;
    std::set<KeyCode> KeysAt(uint64_t frame) const;

  private:
    struct Span {
        uint64_t first, last;
        std::optional<int> touches;
        std::optional<KeyCode> key;
        bool Covers(uint64_t frame) const { return first <= frame && frame <= last; }
    };
    std::vector<Span> _spans;
};

class InputState {
  public:
    int touchCount = 0;
    std::set<KeyCode> keysDown;
    // While set, it decides the input of each frame as the frame begins (after
    // the clocks advance); setting touches or keys by hand changes the running
    // frame only.
    std::optional<InputScript> script;
    void BeginFrame(uint64_t frame);
};

class Input {
  public:
    static int touchCount();
    static bool GetKey(KeyCode key);
    // For whoever plays the part of the user.
    static void SetTouchCount(int count);
    static void SetKey(KeyCode key, bool down);
    static void Play(InputScript script);
};

}  // namespace Vexel
