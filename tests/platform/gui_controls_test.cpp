/*
 * Runs a player frame by frame with a component whose OnGUI calls a drawing function supplied by
 * the test, and checks what the GUI buttons and text areas return and record. Input queued between
 * frames takes effect when the next pass draws the matching control, whose return value carries
 * the press or the edited text. GUI::LastFrame then gives the elements of that pass in drawing
 * order. Input tests therefore run one frame to show the controls, queue input, run another frame
 * and only then look.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/exception.h"
#include "platform/engine/gui.h"
#include "tests/support/test_player.h"

using Vexel::GUI;
using Vexel::Rect;

namespace {

// Tests set the closure after the component is added, so an empty one must be tolerated. The
// closures capture test locals by reference, so no frame may run once those locals are gone.
class Drawer : public Vexel::Component {
  public:
    std::function<void()> onGui;

  protected:
    void OnGUI() override {
        if (onGui) onGui();
    }
};

Vexel::PlayerOptions Screen(int width, int height) {
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    options.device.screenWidth = width;
    options.device.screenHeight = height;
    return options;
}

// Called only after a TestPlayer has been constructed, since the object belongs to a running
// player.
Drawer* AddDrawer() {
    return Vexel::GameObject::Create("drawer")->AddComponent<Drawer>();
}

// A panel of a button and two text areas, as a tester's tool would draw it.
struct Panel {
    // Fed back into its text area on each pass, so an edit delivered once stays.
    std::string edited = "abc";
    int presses = 0;
    // Receives the second area's result, but Draw passes "fixed" again each time, so an edit there
    // lasts one pass.
    std::string lastBlock;
    void Draw() {
        if (GUI::Button(Rect{10, 10, 200, 50}, "Save")) ++presses;
        edited = GUI::TextArea(Rect{10, 70, 200, 100}, edited, 5);
        lastBlock = GUI::TextArea(Rect{220, 70, 200, 100}, "fixed");
    }
};

}  // namespace

TEST(GuiControls, APressReachesTheButtonInTheNextPassOnly) {
    TestSupport::TestPlayer player(Screen(800, 600));
    Panel panel;
    AddDrawer()->onGui = [&] { panel.Draw(); };
    // A press is accepted only for a button text that the last pass showed; with no pass run, even
    // a correct name is refused.
    EXPECT_FALSE(GUI::PressButton("Save")) << "nothing was shown yet";
    player->RunFrames(1);
    EXPECT_FALSE(GUI::PressButton("Load")) << "no such button was shown";
    EXPECT_TRUE(GUI::PressButton("Save"));
    EXPECT_EQ(panel.presses, 0) << "a press is delivered by a pass";
    player->RunFrames(1);
    EXPECT_EQ(panel.presses, 1);
    // One button and two areas in drawing order, so index 0 is the button.
    ASSERT_EQ(GUI::LastFrame().size(), 3u);
    EXPECT_TRUE(GUI::LastFrame()[0].acted);
    // Two more passes draw the same button, so a press that was not used up would be counted
    // again.
    player->RunFrames(2);
    EXPECT_EQ(panel.presses, 1) << "one press, one true";
    EXPECT_FALSE(GUI::LastFrame()[0].acted);
}

TEST(GuiControls, APressThatTheNextPassHasNoButtonForIsDropped) {
    TestSupport::TestPlayer player(Screen(800, 600));
    bool show = true;
    int presses = 0;
    AddDrawer()->onGui = [&] {
        // The short circuit skips the Button call altogether while show is false, so that pass has
        // nothing to take the press.
        if (show && GUI::Button(Rect{0, 0, 10, 10}, "Close")) ++presses;
    };
    player->RunFrames(1);
    ASSERT_TRUE(GUI::PressButton("Close"));
    show = false;
    player->RunFrames(1);
    // The button comes back for two passes; a press kept for later would be counted here.
    show = true;
    player->RunFrames(2);
    EXPECT_EQ(presses, 0);
}

TEST(GuiControls, TypingEditsTheChosenAreaWithinItsMaximumLength) {
    struct Case {
        const char* name;
        // A function rather than a result, because input can only be queued once a pass has shown
        // the areas.
        std::function<bool()> act;
        std::string edited, block;
    };
    // The first area holds "abc" with a limit of 5, so typing "defgh" has room for two characters
    // and gives "abcde". The umlaut case keeps five characters that take ten bytes in UTF-8, which
    // a limit in bytes would cut short. In the "in order" case both edits wait for the same pass,
    // and "q" followed by "rs" gives "qrs".
    const Case cases[] = {
        {"typed at the end", [] { return GUI::TypeInto(0, "de"); }, "abcde", "fixed"},
        {"cut at the limit", [] { return GUI::TypeInto(0, "defgh"); }, "abcde", "fixed"},
        {"replaced", [] { return GUI::ReplaceText(0, "xy"); }, "xy", "fixed"},
        {"replaced and cut", [] { return GUI::ReplaceText(0, "123456"); }, "12345", "fixed"},
        {"characters, not bytes", [] { return GUI::ReplaceText(0, "äöüßéx"); }, "äöüßé", "fixed"},
        {"in order", [] { return GUI::ReplaceText(0, "q") && GUI::TypeInto(0, "rs"); }, "qrs",
         "fixed"},
        {"the second area", [] { return GUI::TypeInto(1, "!"); }, "abc", "fixed!"},
    };
    // Each case gets its own player and panel, so no text or queued edit carries over from the one
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TestPlayer player(Screen(800, 600));
        Panel panel;
        AddDrawer()->onGui = [&] { panel.Draw(); };
        player->RunFrames(1);
        ASSERT_TRUE(c.act());
        player->RunFrames(1);
        EXPECT_EQ(panel.edited, c.edited);
        EXPECT_EQ(panel.lastBlock, c.block);
        auto drawn = GUI::LastFrame();
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_EQ(drawn[1].text, c.edited) << "the record shows the edited text";
        EXPECT_EQ(drawn[1].maxLength, 5);
        // An area drawn without a limit is recorded with -1.
        EXPECT_EQ(drawn[2].maxLength, -1);
        // Nothing is queued for this pass, so "fixed!" from the last case falls back to the
        // "fixed" that Draw passes in.
        player->RunFrames(1);
        EXPECT_EQ(panel.lastBlock, "fixed") << "an area whose edits are not kept shows its text";
        // The index counts text areas only: the record has three elements, but 0 and 1 are the
        // only valid indexes.
        EXPECT_FALSE(GUI::TypeInto(2, "x")) << "the pass had two areas";
    }
}

TEST(GuiControls, StylesAreRecordedAsGivenAndTheSkinGivesTheDefaults) {
    TestSupport::TestPlayer player(Screen(800, 600));
    GUI::Style custom{30, Vexel::Texture::grayTexture(), Vexel::RectOffset{1, 2, 3, 4},
                      Vexel::TextClipping::Clip, Vexel::TextAnchor::LowerRight};
    AddDrawer()->onGui = [&] {
        GUI::Button(Rect{1, 2, 3, 4}, "styled", custom);
        GUI::Button(Rect{1, 2, 3, 4}, "plain");
        GUI::TextArea(Rect{1, 2, 3, 4}, "area");
    };
    player->RunFrames(1);
    auto drawn = GUI::LastFrame();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].style, custom);
    EXPECT_EQ(drawn[0].fontSize, 30);
    EXPECT_EQ(drawn[1].style, GUI::skin().button);
    EXPECT_EQ(drawn[1].style.alignment, Vexel::TextAnchor::MiddleCenter);
    // The element's own fontSize is the size in effect, which is the default here because neither
    // the call nor the skin sets one.
    EXPECT_EQ(drawn[1].fontSize, GUI::DEFAULT_FONT_SIZE);
    EXPECT_EQ(drawn[2].style, GUI::skin().textArea);
    EXPECT_EQ(drawn[2].kind, "TextArea");
    // Backgrounds compare by texture name.
    GUI::Style white{30, Vexel::Texture::whiteTexture()};
    // A separate texture object with the same name, so equality cannot come from sharing a
    // pointer.
    GUI::Style alsoWhite{30, std::make_shared<const Vexel::Texture>("white")};
    EXPECT_EQ(white, alsoWhite);
    EXPECT_FALSE(white == custom);
    // The sizes match, so the missing background alone must make these differ.
    EXPECT_FALSE(white == GUI::Style{30});
}

TEST(GuiControls, APassPrintsAsOneLinePerElement) {
    TestSupport::TestPlayer player(Screen(800, 600));
    AddDrawer()->onGui = [] {
        // The fractional height checks that 40.5 keeps its decimal while whole numbers print
        // without one. Zero padding and overflow clipping do not appear in the printed line.
        GUI::Button(Rect{10, 20, 300, 40.5f}, "Go",
                    GUI::Style{50,
                               Vexel::Texture::grayTexture(),
                               {},
                               Vexel::TextClipping::Overflow,
                               Vexel::TextAnchor::MiddleCenter});
        // The quotes and the line break in the text must come out escaped, or the element would
        // take more than one line.
        GUI::TextArea(
            Rect{0, 0, 5, 6}, "line \"one\"\nline two", 20000,
            GUI::Style{
                15, Vexel::Texture::whiteTexture(), {10, 10, 10, 10}, Vexel::TextClipping::Clip});
        // Seventy characters exceed the 60 that are printed, so the line ends the text early and
        // gives its full length in bytes.
        GUI::Label(std::string(70, 'x'));
    };
    player->RunFrames(1);
    EXPECT_EQ(GUI::Describe(GUI::LastFrame()),
              "Button (10, 20, 300, 40.5) \"Go\" font 50, MiddleCenter, background gray\n"
              "TextArea (0, 0, 5, 6) \"line \\\"one\\\"\\nline two\" font 15, max 20000, "
              "padding 10 10 10 10, clipped, background white\n"
              "Label (0, 0, 800, 16) \"" +
                  std::string(60, 'x') + "\"... (70 bytes) font 13, laid out\n");
}

TEST(GuiControls, ButtonsAndAreasFollowTheEnclosingArea) {
    TestSupport::TestPlayer player(Screen(800, 600));
    AddDrawer()->onGui = [] {
        GUI::BeginArea(Rect{100, 200, 300, 300});
        GUI::Button(Rect{5, 6, 7, 8}, "in");
        GUI::TextArea(Rect{1, 1, 2, 2}, "");
        GUI::EndArea();
    };
    player->RunFrames(1);
    auto drawn = GUI::LastFrame();
    ASSERT_EQ(drawn.size(), 2u);
    // Only the area's origin is added, 100 + 5 and 200 + 6; the size stays as given.
    EXPECT_EQ(drawn[0].position, (Rect{105, 206, 7, 8}));
    EXPECT_EQ(drawn[1].position, (Rect{101, 201, 2, 2}));
}

TEST(GuiControls, ButtonsAndAreasOutsideTheGuiPassFail) {
    // No frame is run: the test body itself is outside a pass even though a player exists.
    TestSupport::TestPlayer player(Screen(800, 600));
    EXPECT_THROW(GUI::Button(Rect{}, "x"), Vexel::InvalidOperationException);
    EXPECT_THROW(GUI::TextArea(Rect{}, "x"), Vexel::InvalidOperationException);
}

// The tester console's layout: on a screen of SW × SH, H = SH / 11, W = SW - 20,
// C = (SW - 30) / 2, seven elements top to bottom; a press of "Logs Only" hides
// every element after it but "Close" in that same pass.
namespace {
struct ConsoleLayout {
    bool logsOnly = false;
    std::string sticky = R"({"a":1})";
    int closes = 0;
    GUI::Style button{50,
                      Vexel::Texture::grayTexture(),
                      {},
                      Vexel::TextClipping::Overflow,
                      Vexel::TextAnchor::MiddleCenter};
    GUI::Style area{
        15, Vexel::Texture::whiteTexture(), {10, 10, 10, 10}, Vexel::TextClipping::Clip};

    // The flag is tested again before each group because the first button can set it halfway
    // through the pass. On the pass of the press "Logs Only" is still drawn; on later passes the
    // short circuit leaves it out too.
    void Draw() {
        const auto& device = Vexel::Player::Current().device();
        const int sw = device.screenWidth, sh = device.screenHeight;
        // Integer division drops the remainder: 1920 / 11 gives 174, not 174.5, and the expected
        // positions depend on that.
        const int rowHeight = sh / 11, halfWidth = (sw - 30) / 2;  // whole pixels
        const float h = static_cast<float>(rowHeight), c = static_cast<float>(halfWidth);
        const float w = static_cast<float>(sw - 20);
        if (!logsOnly && GUI::Button(Rect{10, 10, w, h}, "Logs Only", button)) logsOnly = true;
        if (!logsOnly) GUI::Button(Rect{10, h + 20, w, h}, "Clear Perfs", button);
        if (!logsOnly) {
            // With h = 174 and c = 525 this area starts at y = 2 * 174 + 30 = 378 and is 870 high;
            // its neighbour starts at x = 545.
            sticky = GUI::TextArea(Rect{10, 2 * h + 30, c, 5 * h}, sticky, 20000, area);
            GUI::TextArea(Rect{c + 20, 2 * h + 30, c, 5 * h}, "exp: b", 20000, area);
        }
        if (!logsOnly) GUI::Button(Rect{10, 7 * h + 40, w, h}, "Update Sticky Config", button);
        if (!logsOnly) GUI::Button(Rect{10, 8 * h + 50, w, h}, "Clear Sticky Config", button);
        // Has no guard and takes its position from h alone, so it stays at 9 * 174 + 60 = 1626
        // when the others are hidden.
        if (GUI::Button(Rect{10, 9 * h + 60, w, h}, "Close", button)) ++closes;
    }
};
}  // namespace

TEST(GuiControls, TheConsoleLayoutOnAPortraitPhoneIsRecordedExactly) {
    TestSupport::TestPlayer player(Screen(1080, 1920));
    ConsoleLayout console;
    AddDrawer()->onGui = [&] { console.Draw(); };
    player->RunFrames(1);

    struct Expected {
        const char* kind;
        const char* text;
        Rect position;
    };
    // H 174, W 1060, C 525.
    const Expected expected[] = {
        {"Button", "Logs Only", {10, 10, 1060, 174}},
        {"Button", "Clear Perfs", {10, 194, 1060, 174}},
        {"TextArea", R"({"a":1})", {10, 378, 525, 870}},
        {"TextArea", "exp: b", {545, 378, 525, 870}},
        {"Button", "Update Sticky Config", {10, 1258, 1060, 174}},
        {"Button", "Clear Sticky Config", {10, 1442, 1060, 174}},
        {"Button", "Close", {10, 1626, 1060, 174}},
    };
    auto drawn = GUI::LastFrame();
    ASSERT_EQ(drawn.size(), std::size(expected));
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(drawn[i].kind, expected[i].kind);
        EXPECT_EQ(drawn[i].text, expected[i].text);
        EXPECT_EQ(drawn[i].position, expected[i].position);
        EXPECT_EQ(drawn[i].style,
                  drawn[i].kind == std::string("Button") ? console.button : console.area);
    }
    EXPECT_EQ(drawn[2].maxLength, 20000);

    // Index 0 is the first text area, whatever buttons are drawn before it.
    ASSERT_TRUE(GUI::ReplaceText(0, R"({"a":2})"));
    player->RunFrames(1);
    EXPECT_EQ(console.sticky, R"({"a":2})");

    ASSERT_TRUE(GUI::PressButton("Logs Only"));
    player->RunFrames(1);
    drawn = GUI::LastFrame();
    ASSERT_EQ(drawn.size(), 2u) << "the rest hides in the pass of the press";
    EXPECT_EQ(drawn[0].text, "Logs Only");
    EXPECT_TRUE(drawn[0].acted);
    EXPECT_EQ(drawn[1].text, "Close");
    EXPECT_EQ(drawn[1].position, (Rect{10, 1626, 1060, 174})) << "Close does not move";

    // Accepted because the last pass showed "Close"; "Logs Only" is no longer drawn when this
    // press is delivered.
    ASSERT_TRUE(GUI::PressButton("Close"));
    player->RunFrames(1);
    EXPECT_EQ(console.closes, 1);
}
