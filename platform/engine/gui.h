#pragma once
// A minimal immediate-mode GUI: labels, buttons and text areas. Drawing is
// valid only inside a component's OnGUI callback (the player's GUI pass);
// elsewhere it throws. The headless back end draws nothing on a screen: it
// records each element of the pass, and the record of the last completed pass
// stays readable until the next one ends.
//
// Whoever plays the user acts on what the last pass showed: a press of a button
// or typing into a text area is delivered in the next pass, where that button
// returns true or that area returns the edited text; input the next pass has
// no element for is dropped. Main thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/texture.h"

namespace Vexel {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// Space between an element's edges and its text.
struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const RectOffset&) const = default;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
// Overflow: text past the element's edges is still drawn; Clip: it is cut off.
enum class TextClipping { Overflow, Clip };

const char* TextAnchorName(TextAnchor anchor);

class GUI {
  public:
    struct Style {
        int fontSize = 0;                           // 0: the default size
        std::shared_ptr<const Texture> background;  // drawn behind the element; null: none
        RectOffset padding;
        TextClipping clipping = TextClipping::Overflow;
        TextAnchor alignment = TextAnchor::UpperLeft;
        // Backgrounds compare by texture name.
        bool operator==(const Style& other) const;
    };
    struct Skin {
        Style label;
        Style button{0, nullptr, RectOffset{6, 6, 3, 3}, TextClipping::Clip,
                     TextAnchor::MiddleCenter};
        Style textArea{0, nullptr, RectOffset{3, 3, 3, 3}, TextClipping::Clip,
                       TextAnchor::UpperLeft};
    };
    // One recorded element.
    struct Drawn {
        std::string kind;  // "Label", "Button", "TextArea"
        Rect position;     // on the screen, areas applied
        std::string text;  // a text area's text after this pass's edits
        int fontSize = 0;  // the size it was drawn with
        bool automaticLayout = false;
        Style style;         // as given
        int maxLength = -1;  // text areas: the most characters an edit leaves; -1: no limit
        bool acted = false;  // a button that returned true, a text area that was edited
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

    // True in the pass that delivers a press of this button.
    static bool Button(const Rect& position, const std::string& text);
    static bool Button(const Rect& position, const std::string& text, const Style& style);
    // Shows `text` and returns it as edited in this pass (unchanged when it was
    // not). An edit never leaves more than `maxLength` characters (Unicode
    // characters of the UTF-8 text; -1: no limit): what goes past is cut off.
    static std::string TextArea(const Rect& position, const std::string& text, int maxLength = -1);
    static std::string TextArea(const Rect& position, const std::string& text, int maxLength,
                                const Style& style);

    // What the last completed GUI pass drew, in drawing order.
    static std::vector<Drawn> LastFrame();

    // --- the user's side -----------------------------------------------------
    // Presses the first button with this text in the next pass; false (and
    // nothing) when the last pass showed no such button.
    static bool PressButton(const std::string& text);
    // Types at the end of, or replaces the whole text of, the text area that
    // was the `index`-th (from 0) of the last pass; false (and nothing) when it
    // had no such area. Edits to one area in one pass apply in order.
    static bool TypeInto(size_t index, const std::string& typed);
    static bool ReplaceText(size_t index, const std::string& text);

    // A pass as text, one element per line: kind, rectangle, text (escaped, long
    // texts shortened), font size and what the style sets.
    static std::string Describe(const std::vector<Drawn>& pass);
};

}  // namespace Vexel
