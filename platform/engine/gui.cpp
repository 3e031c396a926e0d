#include "platform/engine/gui.h"

#include "platform/engine/exception.h"
#include "platform/engine/player_attached.h"

namespace Vexel {

namespace {

struct Area {
    Rect rect;
    float cursorY = 0;  // next automatic-layout position, relative to the area
};

struct GuiState {
    GUI::Skin skin;
    std::vector<GUI::Drawn> drawing;    // the pass running now
    std::vector<GUI::Drawn> lastFrame;  // the last completed pass
    std::vector<Area> areas;

    void OnPhase(FramePhase phase, bool begin) {
        if (phase != FramePhase::GUI) return;
        if (begin) {
            drawing.clear();
            const DeviceProfile& device = Player::Current().device();
            areas.assign(1, Area{Rect{0, 0, static_cast<float>(device.screenWidth),
                                      static_cast<float>(device.screenHeight)}});
        } else {
            lastFrame = std::move(drawing);
            drawing.clear();
            areas.clear();
        }
    }
};

GuiState& StateInPass(const char* operation) {
    GuiState& state = *PlayerAttached<GuiState>();
    if (Player::Current().currentPhase() != FramePhase::GUI)
        throw InvalidOperationException(std::string("GUI.") + operation +
                                        " can only be called from inside OnGUI");
    // The state may have been made inside this very pass.
    if (state.areas.empty()) state.OnPhase(FramePhase::GUI, true);
    return state;
}

int EffectiveSize(const GUI::Style& style) {
    return style.fontSize > 0 ? style.fontSize : GUI::DEFAULT_FONT_SIZE;
}

int LineCount(const std::string& text) {
    int lines = 1;
    for (char c : text)
        if (c == '\n') ++lines;
    // A trailing line break ends the last line; it does not start a new one.
    if (!text.empty() && text.back() == '\n') --lines;
    return lines;
}

void Record(GuiState& state, const Rect& position, const std::string& text, const GUI::Style& style,
            bool layout) {
    state.drawing.push_back(GUI::Drawn{"Label", position, text, EffectiveSize(style), layout});
}

}  // namespace

GUI::Skin& GUI::skin() {
    return PlayerAttached<GuiState>()->skin;
}

void GUI::Label(const Rect& position, const std::string& text) {
    Label(position, text, skin().label);
}

void GUI::Label(const Rect& position, const std::string& text, const Style& style) {
    GuiState& state = StateInPass("Label");
    const Rect& area = state.areas.back().rect;
    Record(state, Rect{area.x + position.x, area.y + position.y, position.width, position.height},
           text, style, false);
}

void GUI::Label(const std::string& text) {
    Label(text, skin().label);
}

void GUI::Label(const std::string& text, const Style& style) {
    GuiState& state = StateInPass("Label");
    Area& area = state.areas.back();
    // ceil(1.2 × size), in integers so that 40 gives 48, not 49.
    const float height = static_cast<float>((EffectiveSize(style) * 6 + 4) / 5 * LineCount(text));
    Record(state, Rect{area.rect.x, area.rect.y + area.cursorY, area.rect.width, height}, text,
           style, true);
    area.cursorY += height + LAYOUT_SPACING;
}

void GUI::BeginArea(const Rect& rect) {
    GuiState& state = StateInPass("BeginArea");
    const Rect& outer = state.areas.back().rect;
    state.areas.push_back(Area{Rect{outer.x + rect.x, outer.y + rect.y, rect.width, rect.height}});
}

void GUI::EndArea() {
    GuiState& state = StateInPass("EndArea");
    if (state.areas.size() <= 1)
        throw InvalidOperationException("GUI.EndArea without a matching BeginArea");
    state.areas.pop_back();
}

std::vector<GUI::Drawn> GUI::LastFrame() {
    return PlayerAttached<GuiState>()->lastFrame;
}

}  // namespace Vexel
