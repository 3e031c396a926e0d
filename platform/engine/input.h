#pragma once
// Touches and keys as the current frame sees them; tests and the demo set them.
#include <set>

namespace Vexel {

enum class KeyCode { None, T, Escape, Space, Return, Back };

class InputState {
  public:
    int touchCount = 0;
    std::set<KeyCode> keysDown;
};

class Input {
  public:
    static int touchCount();
    static bool GetKey(KeyCode key);
    // For whoever plays the part of the user.
    static void SetTouchCount(int count);
    static void SetKey(KeyCode key, bool down);
};

}  // namespace Vexel
