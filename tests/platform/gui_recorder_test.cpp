/*
 * Checks how GUI labels and areas are laid out and recorded, by running frames with a component
 * that calls test closures from OnGUI or Update. Each pass starts a new record, and GUI::LastFrame
 * shows the latest one between frames. Calls made outside a pass or out of order throw; when that
 * happens inside a callback, the player logs the exception and the frame still finishes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/exception.h"
#include "platform/engine/gui.h"
#include "tests/support/test_player.h"

using Vexel::GUI;

namespace {

// Runs the given function in its GUI (or per-frame) callback.
class RecorderDrawer : public Vexel::Component {
  public:
    // onUpdate lets a test call the GUI during a frame but outside its GUI pass.
    std::function<void()> onGui, onUpdate;

  protected:
    void OnGUI() override {
        if (onGui) onGui();
    }
    void Update() override {
        if (onUpdate) onUpdate();
    }
};

// The width of 800 is what a laid-out label outside an area takes as its own width.
Vexel::PlayerOptions Options() {
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    options.device.screenWidth = 800;
    options.device.screenHeight = 1400;
    return options;
}

RecorderDrawer* AddRecorderDrawer() {
    return Vexel::GameObject::Create("drawer")->AddComponent<RecorderDrawer>();
}

}  // namespace

TEST(GuiRecorder, RecordsLabelsOfTheLastPassInDrawingOrder) {
    TestSupport::TestPlayer player(Options());
    auto* drawer = AddRecorderDrawer();
    drawer->onGui = [] {
        // Applies to labels drawn without a style of their own, so "third" still uses 20.
        GUI::skin().label.fontSize = 40;
        // The final line break adds no third line: two lines of 48 give a height of 96.
        GUI::Label("first\nsecond\n");
        GUI::Label(Vexel::Rect{10, 20, 300, 50}, "placed");
        GUI::Label("third", GUI::Style{20});
    };
    player->RunFrames(1);

    auto drawn = GUI::LastFrame();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].kind, "Label");
    EXPECT_EQ(drawn[0].text, "first\nsecond\n");
    EXPECT_EQ(drawn[0].fontSize, 40);
    EXPECT_TRUE(drawn[0].automaticLayout);
    // Two lines of ceil(1.2 × 40) each, full screen width, top-left.
    EXPECT_EQ(drawn[0].position, (Vexel::Rect{0, 0, 800, 96}));
    EXPECT_EQ(drawn[1].position, (Vexel::Rect{10, 20, 300, 50}));
    EXPECT_FALSE(drawn[1].automaticLayout);
    // Placed labels do not move the layout cursor.
    EXPECT_EQ(drawn[2].position, (Vexel::Rect{0, 96 + GUI::LAYOUT_SPACING, 800, 24}));
    EXPECT_EQ(drawn[2].fontSize, 20);
}

TEST(GuiRecorder, EachPassReplacesThePreviousRecord) {
    TestSupport::TestPlayer player(Options());
    auto* drawer = AddRecorderDrawer();
    // Counts GUI passes, so the test relies on OnGUI being called once per frame.
    int frame = 0;
    drawer->onGui = [&] {
        ++frame;
        if (frame == 1) GUI::Label("one");
        if (frame == 2) GUI::Label("two");
    };
    player->RunFrames(1);
    ASSERT_EQ(GUI::LastFrame().size(), 1u);
    EXPECT_EQ(GUI::LastFrame()[0].text, "one");
    player->RunFrames(1);
    ASSERT_EQ(GUI::LastFrame().size(), 1u);
    EXPECT_EQ(GUI::LastFrame()[0].text, "two");
    // The third pass draws nothing, and the record must become empty rather than keep "two".
    player->RunFrames(1);
    EXPECT_TRUE(GUI::LastFrame().empty());
}

TEST(GuiRecorder, AreasOffsetAndBoundTheirContent) {
    TestSupport::TestPlayer player(Options());
    AddRecorderDrawer()->onGui = [] {
        GUI::BeginArea(Vexel::Rect{100, 200, 300, 400});
        GUI::Label("in area");
        GUI::Label(Vexel::Rect{5, 6, 7, 8}, "placed in area");
        GUI::EndArea();
        // Once the area ends, layout continues from the screen's own cursor, still at the top
        // because the labels inside did not move it.
        GUI::Label("after");
    };
    player->RunFrames(1);
    auto drawn = GUI::LastFrame();
    ASSERT_EQ(drawn.size(), 3u);
    const float line = 16;  // ceil(1.2 × the default 13)
    EXPECT_EQ(drawn[0].position, (Vexel::Rect{100, 200, 300, line}));
    EXPECT_EQ(drawn[1].position, (Vexel::Rect{105, 206, 7, 8}));
    EXPECT_EQ(drawn[2].position, (Vexel::Rect{0, 0, 800, line}));
    EXPECT_EQ(drawn[2].fontSize, GUI::DEFAULT_FONT_SIZE);
}

TEST(GuiRecorder, DrawingOutsideTheGuiPassFails) {
    TestSupport::TestPlayer player(Options());
    // The exception leaves Update and ends up in the player's log, so RunFrames returns normally.
    AddRecorderDrawer()->onUpdate = [] { GUI::Label("from update"); };
    player->RunFrames(1);
    EXPECT_TRUE(player.Logged(
        Vexel::LogType::Exception,
        "Vexel.InvalidOperationException: GUI.Label can only be called from inside OnGUI"));
    EXPECT_TRUE(GUI::LastFrame().empty());
    // Between frames, too.
    EXPECT_THROW(GUI::Label("between frames"), Vexel::InvalidOperationException);
    EXPECT_THROW(GUI::BeginArea(Vexel::Rect{}), Vexel::InvalidOperationException);
}

TEST(GuiRecorder, EndAreaWithoutBeginAreaFails) {
    TestSupport::TestPlayer player(Options());
    AddRecorderDrawer()->onGui = [] { GUI::EndArea(); };
    player->RunFrames(1);
    EXPECT_TRUE(
        player.Logged(Vexel::LogType::Exception,
                      "Vexel.InvalidOperationException: GUI.EndArea without a matching BeginArea"));
}

TEST(GuiRecorder, ANewPlayerStartsWithAnEmptyRecordAndDefaultSkin) {
    {
        // The inner scope destroys this player before the second is made, so anything left over
        // would have to come from state shared between players.
        TestSupport::TestPlayer first(Options());
        AddRecorderDrawer()->onGui = [] {
            GUI::skin().label.fontSize = 50;
            GUI::Label("old");
        };
        first->RunFrames(1);
        ASSERT_EQ(GUI::LastFrame().size(), 1u);
    }
    TestSupport::TestPlayer second(Options());
    // Checked before the second player runs a frame, since a pass would replace the old record
    // anyway.
    EXPECT_TRUE(GUI::LastFrame().empty());
    // The skin holds 0 by default, and a label drawn with it is recorded at DEFAULT_FONT_SIZE.
    EXPECT_EQ(GUI::skin().label.fontSize, 0);
    AddRecorderDrawer()->onGui = [] { GUI::Label("new"); };
    second->RunFrames(1);
    ASSERT_EQ(GUI::LastFrame().size(), 1u);
    EXPECT_EQ(GUI::LastFrame()[0].text, "new");
    EXPECT_EQ(GUI::LastFrame()[0].fontSize, GUI::DEFAULT_FONT_SIZE);
}
