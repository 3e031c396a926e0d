/*
 * An immediate-mode GUI that records what is drawn instead of showing it. During a GUI phase, each
 * element call appends a Drawn entry to the current pass; when the phase ends, that list becomes
 * the last frame. Input works the other way round: PressButton, TypeInto and ReplaceText look for
 * their target in the last frame and queue the input, and the next pass hands it to the matching
 * Button or TextArea call. Areas form a stack that offsets the elements drawn inside them.
 */
#include "platform/engine/gui.h"

#include <charconv>
#include <optional>

#include "platform/engine/exception.h"
#include "platform/engine/player_attached.h"

namespace Vexel {

namespace {

// The rectangle is in screen coordinates, with the offsets of the enclosing areas already added.
struct Area {
    Rect rect;
    float cursorY = 0;  // next automatic-layout position, relative to the area
};

// The index counts text areas in the order they are drawn, from 0. An edit either replaces the
// text or is appended to it.
struct Edit {
    size_t index;
    std::string text;
    bool replace;
};

struct GuiState {
    GUI::Skin skin;
    std::vector<GUI::Drawn> drawing;    // the pass running now
    std::vector<GUI::Drawn> lastFrame;  // the last completed pass
    std::vector<Area> areas;
    // The user's input: queued for the next pass, then held by the pass it is delivered in.
    std::vector<std::string> queuedPresses, presses;
    std::vector<Edit> queuedEdits, edits;
    size_t textAreasDrawn = 0;

    void OnPhase(FramePhase phase, bool begin) {
        if (phase != FramePhase::GUI) return;
        if (begin) {
            BeginPass();
        } else {
            lastFrame = std::move(drawing);
            // A moved-from vector has no guaranteed content, so it is cleared explicitly.
            drawing.clear();
            areas.clear();
            presses.clear();  // input this pass had no element for is dropped
            edits.clear();
        }
    }

    void BeginPass() {
        drawing.clear();
        const DeviceProfile& device = Player::Current().device();
        // The whole screen is the bottom area, so areas.back() is valid throughout a pass. An
        // empty stack means that no pass has begun.
        areas.assign(1, Area{Rect{0, 0, static_cast<float>(device.screenWidth),
                                  static_cast<float>(device.screenHeight)}});
        // Taking over the queue here means that input queued while the pass runs waits for the
        // next one.
        presses = std::move(queuedPresses);
        queuedPresses.clear();
        edits = std::move(queuedEdits);
        queuedEdits.clear();
        textAreasDrawn = 0;
    }

    // An element at (10, 20) in an area at (100, 50) lands at (110, 70). The size is kept, even
    // where it reaches beyond the area.
    Rect Placed(const Rect& position) const {
        const Rect& area = areas.back().rect;
        return Rect{area.x + position.x, area.y + position.y, position.width, position.height};
    }
};

// Every drawing call enters through here, so it fails outside the GUI phase and otherwise finds at
// least the screen area on the stack.
GuiState& StateInPass(const char* operation) {
    GuiState& state = *PlayerAttached<GuiState>();
    if (Player::Current().currentPhase() != FramePhase::GUI)
        throw InvalidOperationException(std::string("GUI.") + operation +
                                        " can only be called from inside OnGUI");
    // The state may have been made inside this very pass.
    if (state.areas.empty()) state.BeginPass();
    return state;
}

int EffectiveSize(const GUI::Style& style) {
    return style.fontSize > 0 ? style.fontSize : GUI::DEFAULT_FONT_SIZE;
}

// An empty text counts as one line, "a\nb" and "a\nb\n" both as two.
int LineCount(const std::string& text) {
    int lines = 1;
    for (char c : text)
        if (c == '\n') ++lines;
    // A trailing line break ends the last line; it does not start a new one.
    if (!text.empty() && text.back() == '\n') --lines;
    return lines;
}

// Cuts a UTF-8 text after `maxChars` characters, never inside one.
std::string CutToCharacters(const std::string& text, int maxChars) {
    if (maxChars < 0) return text;
    int seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and do not count as characters. Cutting
        // "aéb" after 2 skips the second byte of "é" and stops at "b", returning three bytes.
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && seen++ == maxChars) return text.substr(0, i);
    }
    return text;
}

void Record(GuiState& state, GUI::Drawn drawn) {
    // Stores the size in effect, so a style that leaves its size at 0 is still reported with a
    // real one.
    drawn.fontSize = EffectiveSize(drawn.style);
    state.drawing.push_back(std::move(drawn));
}

std::string Number(float value) {
    char buffer[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same float,
    // independent of the locale: 12.5 gives "12.5".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "?";
}

// Escapes line breaks, tabs, quotes and backslashes so that each element stays on one line of the
// description. The limit counts characters, but the size added after a cut is that of the full
// text in bytes.
std::string Shown(const std::string& text) {
    constexpr size_t MAX_SHOWN = 60;
    std::string shown = CutToCharacters(text, MAX_SHOWN);
    const bool cut = shown.size() < text.size();
    std::string out = "\"";
    for (char c : shown) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    out += '"';
    if (cut) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace

const char* TextAnchorName(TextAnchor anchor) {
    switch (anchor) {
        case TextAnchor::UpperLeft:
            return "UpperLeft";
        case TextAnchor::UpperCenter:
            return "UpperCenter";
        case TextAnchor::UpperRight:
            return "UpperRight";
        case TextAnchor::MiddleLeft:
            return "MiddleLeft";
        case TextAnchor::MiddleCenter:
            return "MiddleCenter";
        case TextAnchor::MiddleRight:
            return "MiddleRight";
        case TextAnchor::LowerLeft:
            return "LowerLeft";
        case TextAnchor::LowerCenter:
            return "LowerCenter";
        case TextAnchor::LowerRight:
            return "LowerRight";
    }
    return "UpperLeft";
}

bool GUI::Style::operator==(const Style& other) const {
    // Backgrounds are compared by name, so two objects with the same name are equal. Two absent
    // ones match; one absent and one present do not.
    const bool sameBackground = background && other.background
                                    ? background->name() == other.background->name()
                                    : !background && !other.background;
    return fontSize == other.fontSize && sameBackground && padding == other.padding &&
           clipping == other.clipping && alignment == other.alignment;
}

// Works outside a GUI pass too. The reference leads into the stored state, so a change to it lasts
// for later passes.
GUI::Skin& GUI::skin() {
    return PlayerAttached<GuiState>()->skin;
}

void GUI::Label(const Rect& position, const std::string& text) {
    Label(position, text, skin().label);
}

void GUI::Label(const Rect& position, const std::string& text, const Style& style) {
    GuiState& state = StateInPass("Label");
    Record(state, Drawn{"Label", state.Placed(position), text, 0, false, style});
}

void GUI::Label(const std::string& text) {
    Label(text, skin().label);
}

void GUI::Label(const std::string& text, const Style& style) {
    GuiState& state = StateInPass("Label");
    Area& area = state.areas.back();
    // ceil(1.2 × size), in integers so that 40 gives 48, not 49.
    const int lineHeight = (EffectiveSize(style) * 6 + 4) / 5;
    const float height = static_cast<float>(lineHeight * LineCount(text));
    Record(state,
           Drawn{"Label", Rect{area.rect.x, area.rect.y + area.cursorY, area.rect.width, height},
                 text, 0, true, style});
    // Only automatically placed labels move the cursor, and only that of the innermost area. A new
    // area starts at 0 and leaves the outer cursor where it was.
    area.cursorY += height + LAYOUT_SPACING;
}

void GUI::BeginArea(const Rect& rect) {
    GuiState& state = StateInPass("BeginArea");
    state.areas.push_back(Area{state.Placed(rect)});
}

void GUI::EndArea() {
    GuiState& state = StateInPass("EndArea");
    // The bottom screen area must stay, because placement reads areas.back() without a check.
    if (state.areas.size() <= 1)
        throw InvalidOperationException("GUI.EndArea without a matching BeginArea");
    state.areas.pop_back();
}

bool GUI::Button(const Rect& position, const std::string& text) {
    return Button(position, text, skin().button);
}

bool GUI::Button(const Rect& position, const std::string& text, const Style& style) {
    GuiState& state = StateInPass("Button");
    bool pressed = false;
    // Each press is used up by the first button drawn with its text, so of two buttons with equal
    // text one press reaches only the first. The loop must stop after the erase, which invalidates
    // the iterator.
    for (auto it = state.presses.begin(); it != state.presses.end(); ++it) {
        if (*it == text) {
            state.presses.erase(it);
            pressed = true;
            break;
        }
    }
    Drawn drawn{"Button", state.Placed(position), text, 0, false, style};
    drawn.acted = pressed;
    Record(state, std::move(drawn));
    return pressed;
}

std::string GUI::TextArea(const Rect& position, const std::string& text, int maxLength) {
    return TextArea(position, text, maxLength, skin().textArea);
}

std::string GUI::TextArea(const Rect& position, const std::string& text, int maxLength,
                          const Style& style) {
    GuiState& state = StateInPass("TextArea");
    // Counted for each call, edited or not, so an edit reaches the intended field only if the text
    // areas are drawn in the same order as in the last frame.
    const size_t index = state.textAreasDrawn++;
    std::string shown = text;
    bool edited = false;
    for (const Edit& edit : state.edits) {
        if (edit.index != index) continue;
        // Edits build on each other in the order they were queued: "ab" with "cd" typed and a
        // limit of 3 becomes "abc". Text without an edit is not cut. The result is not kept as
        // input for later passes, so the caller has to store it and pass it in again.
        shown = CutToCharacters(edit.replace ? edit.text : shown + edit.text, maxLength);
        edited = true;
    }
    Drawn drawn{"TextArea", state.Placed(position), shown, 0, false, style};
    // Any negative limit means none and is recorded as -1.
    drawn.maxLength = maxLength < 0 ? -1 : maxLength;
    drawn.acted = edited;
    Record(state, std::move(drawn));
    return shown;
}

std::vector<GUI::Drawn> GUI::LastFrame() {
    return PlayerAttached<GuiState>()->lastFrame;
}

// True means the press was queued, not that it took effect: if the next pass does not draw the
// button, the press is dropped. Before the first completed pass the answer is false.
bool GUI::PressButton(const std::string& text) {
    GuiState& state = *PlayerAttached<GuiState>();
    for (const Drawn& drawn : state.lastFrame) {
        if (drawn.kind == "Button" && drawn.text == text) {
            state.queuedPresses.push_back(text);
            return true;
        }
    }
    return false;
}

namespace {
bool QueueEdit(size_t index, const std::string& text, bool replace) {
    GuiState& state = *PlayerAttached<GuiState>();
    size_t areas = 0;
    // Counts the same elements that TextArea numbers, so with two of them drawn the valid indexes
    // are 0 and 1.
    for (const GUI::Drawn& drawn : state.lastFrame)
        if (drawn.kind == "TextArea") ++areas;
    if (index >= areas) return false;
    state.queuedEdits.push_back(Edit{index, text, replace});
    return true;
}
}  // namespace

bool GUI::TypeInto(size_t index, const std::string& typed) {
    return QueueEdit(index, typed, false);
}

bool GUI::ReplaceText(size_t index, const std::string& text) {
    return QueueEdit(index, text, true);
}

// Writes one line per element, such as: Label (0, 0, 100, 48) "Hi" font 40, laid out. Style
// details and flags appear only where they differ from the plain case, so an absent entry means
// the default.
std::string GUI::Describe(const std::vector<Drawn>& pass) {
    std::string out;
    for (const Drawn& d : pass) {
        out += d.kind + " (" + Number(d.position.x) + ", " + Number(d.position.y) + ", " +
               Number(d.position.width) + ", " + Number(d.position.height) + ") " + Shown(d.text) +
               " font " + std::to_string(d.fontSize);
        // A limit of 0 is a real limit and is printed; only negative values are left out.
        if (d.maxLength >= 0) out += ", max " + std::to_string(d.maxLength);
        if (d.style.alignment != TextAnchor::UpperLeft)
            out += std::string(", ") + TextAnchorName(d.style.alignment);
        if (d.style.padding != RectOffset{})
            out += ", padding " + std::to_string(d.style.padding.left) + " " +
                   std::to_string(d.style.padding.right) + " " +
                   std::to_string(d.style.padding.top) + " " +
                   std::to_string(d.style.padding.bottom);
        if (d.style.clipping == TextClipping::Clip) out += ", clipped";
        if (d.style.background) out += ", background " + d.style.background->name();
        if (d.automaticLayout) out += ", laid out";
        if (d.acted) out += d.kind == "Button" ? ", pressed" : ", edited";
        out += '\n';
    }
    return out;
}

}  // namespace Vexel
