#pragma once
// A minimal immediate-mode GUI. Drawing is valid only inside a component's
// OnGUI callback (the player's GUI pass); elsewhere it throws. The headless
// back end draws nothing on a screen: it records each element of the pass, and
// the record of the last completed pass stays readable until the next one ends.
// Main thread only.
#include <string>
#include <vector>

namespace Vexel {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

class GUI {
  public:
    struct Style {
        int fontSize = 0;  // 0: the default size
    };
    struct Skin {
        Style label;
    };
    // One recorded element.
    struct Drawn {
        std::string kind;  // "Label"
        Rect position;
        std::string text;
        int fontSize = 0;  // the size it was drawn with
        bool automaticLayout = false;
    };

    static constexpr int DEFAULT_FONT_SIZE = 13;
    static constexpr float LAYOUT_SPACING = 4;

    // The skin in use; changes last until changed again.
    static Skin& skin();

    static void Label(const Rect& position, const std::string& text);
    static void Label(const Rect& position, const std::string& text, const Style& style);
    // Automatic layout: elements go top to bottom from the top-left corner of
    // the current area (the screen, or the innermost BeginArea), each as wide
    // as the area and one line of its font size high per line of text.
    static void Label(const std::string& text);
    static void Label(const std::string& text, const Style& style);
    static void BeginArea(const Rect& area);
    static void EndArea();

    // What the last completed GUI pass drew, in drawing order.
    static std::vector<Drawn> LastFrame();
};

}  // namespace Vexel
