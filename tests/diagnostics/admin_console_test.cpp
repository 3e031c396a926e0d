// The testers' console: what its first frame does, the panel it draws, the log
// snapshot it shows and the actions that end the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/gui.h"
#include "platform/engine/http/scripted_facility.h"
#include "platform/engine/preferences.h"
#include "platform/engine/resources.h"
#include "tests/diagnostics/admin_test_support.h"
#include "tests/support/scoped_http.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/config/remote_config_base.h"
#include "zentlib/config/sticky_values_text.h"
#include "zentlib/core/storage_utils.h"

using namespace AdminTests;
using Vexel::GUI;
using Vexel::Rect;
using Zentro::Zentlib::BeaconSender;
using Zentro::Zentlib::ConfigBase;
using Zentro::Zentlib::ConfigType;
using Zentro::Zentlib::ordered_json;
using Zentro::Zentlib::RemoteConfigBase;
using Zentro::Zentlib::StickyConfigValuesStorageName;
using Zentro::Zentlib::StorageUtils;
using Zentro::Zentlib::ZentlibInfra;

namespace {

// Adjacent raw strings join into one JSON object, with the space after the comma kept. Tests
// compare this text byte for byte, and the loader tests expect its values 5 and 90 in the
// experiments block.
const std::string STICKY =
    R"({"ads_admob_fail_max_retries": {"value": 5, "experimentName": "ads_admob_fail_max_retries"},)"
    R"( "ads_video_min_cooldown_sec": {"value": 90, "experimentName": "ads_video_min_cooldown_sec"}})";
// Shares no field with STICKY, so a test that finds this text knows it came from the edit and not
// from what was stored at the start.
const std::string OTHER_STICKY =
    R"({"ads_source": {"value": "VideoNetAds", "experimentName": "ads_source"}})";

// Asks the library on each call, so tests can tell what is stored from the console's own copy in
// stickyConfig. Nothing stored gives nullopt, which is not the same result as a stored "{}".
std::optional<std::string> StoredSticky() {
    return Zentro::Zentlib::GetStickyValuesJson();
}

// Base of the fixtures below. A derived fixture that needs another screen or resources folder must
// pass its options up here, because the player is built before any derived member exists.
struct ConsoleFixture : ::testing::Test {
    explicit ConsoleFixture(Vexel::PlayerOptions options = Options())
        : player(std::move(options)) {}
    // Declared before the view, so it is destroyed after it.
    TestSupport::TestPlayer player;
    View view;

    // The first scene, after its first frame: the console is hidden and registered.
    void StartScene(std::optional<std::string> sticky = std::nullopt) {
        // Has to come before the scene is loaded: the console reads the stored text on its first
        // frame and keeps that copy. With nullopt nothing is written, which is how tests get a
        // console without text areas.
        if (sticky) StorageUtils::SaveObjectJsonSync(*sticky, StickyConfigValuesStorageName);
        view = LoadFirstScene(*player);
        player->RunFrames(1);
    }
    // Opens the console as the service does at the end of the gesture; the
    // frame that follows draws it.
    void Open() {
        // Skips the touch gesture, which has its own test below. GUI::LastFrame() shows the panel
        // only once a frame has run after this call.
        AdminService::Instance().ShowAdminUI();
        player->RunFrames(1);
    }
    // The frame run after the press lets the console act on it, so callers can check the outcome
    // at once. A failed ASSERT leaves only this helper; the calling test carries on.
    void Press(const std::string& button) {
        ASSERT_TRUE(GUI::PressButton(button)) << button << " was not shown";
        player->RunFrames(1);
    }
    // Texts in drawing order. Callers take back() to find "Close", the last element of the panel,
    // so something must have been drawn: back() on an empty vector is undefined.
    static std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (auto& drawn : GUI::LastFrame()) texts.push_back(drawn.text);
        return texts;
    }
    // Exceptions in the developer log whose text has `part`.
    std::vector<std::string> Exceptions(const std::string& part) const {
        // An empty part is found in every string, so Exceptions("") returns all the logged
        // exceptions, and tests use it to require that there were none.
        std::vector<std::string> found;
        for (auto& message : player.LogMessages(Vexel::LogType::Exception))
            if (message.find(part) != std::string::npos) found.push_back(message);
        return found;
    }
};

// ---------------------------------------------------------------- first frame

TEST_F(ConsoleFixture, TheFirstFrameReadsTheStickyValuesRegistersAndHidesTheConsole) {
    StartScene(STICKY);
    EXPECT_EQ(AdminService::Instance().AdminCanvas, view.console);
    EXPECT_EQ(view.console->stickyConfig, STICKY);
    EXPECT_FALSE(view.object->activeSelf());
    EXPECT_TRUE(view.object->survivesSceneLoad());
    // The enabled canvas and the hidden text are checked separately: being enabled does not mean
    // that anything is on the screen.
    EXPECT_TRUE(view.canvas->enabled()) << "the canvas is turned on for good";
    EXPECT_FALSE(view.console->ShowEnabled);
    EXPECT_FALSE(Vexel::Canvas::IsShown(*view.text));
    EXPECT_TRUE(GUI::LastFrame().empty());
    EXPECT_EQ(view.text->text, "designed text") << "filled only when the console opens";
    EXPECT_EQ(AdminShows(), 0);

    // Styles: buttons 50, grey, centred; both text areas 15, white, 10 inside, clipped.
    EXPECT_EQ(view.console->buttonStyle.fontSize, 50);
    EXPECT_EQ(view.console->buttonStyle.background, Vexel::Texture::grayTexture());
    EXPECT_EQ(view.console->buttonStyle.alignment, Vexel::TextAnchor::MiddleCenter);
    for (const GUI::Style* style : {&view.console->textAreaStyle, &view.console->textBlockStyle}) {
        EXPECT_EQ(style->fontSize, 15);
        EXPECT_EQ(style->background, Vexel::Texture::whiteTexture());
        EXPECT_EQ(style->padding, (Vexel::RectOffset{10, 10, 10, 10}));
        EXPECT_EQ(style->clipping, Vexel::TextClipping::Clip);
    }
}

TEST_F(ConsoleFixture, TheConsoleSurvivesASceneLoadAndStillOpens) {
    StartScene();
    // The new scene creates nothing but a board, so a console that is found afterwards can only be
    // the one carried over from the first scene.
    player->world().RegisterScene("Level", [] { Vexel::GameObject::Create("Board"); });
    player->world().LoadScene("Level");
    player->RunFrames(2);
    ASSERT_EQ(player->world().activeSceneName(), "Level");
    ASSERT_FALSE(view.console->IsDestroyed());
    Open();
    EXPECT_TRUE(view.object->activeSelf());
    EXPECT_EQ(Texts().back(), "Close");
}

// ---------------------------------------------------------------- layout

struct Expected {
    const char* kind;
    std::string text;
    Rect position;
};

// Compares the whole pass in drawing order, so an extra, missing or swapped element fails. The
// size is asserted first because the loop indexes both lists by the same i.
void ExpectPass(const std::vector<Expected>& expected) {
    auto drawn = GUI::LastFrame();
    ASSERT_EQ(drawn.size(), expected.size()) << GUI::Describe(drawn);
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(drawn[i].kind, expected[i].kind);
        EXPECT_EQ(drawn[i].text, expected[i].text);
        EXPECT_EQ(drawn[i].position, expected[i].position);
        // The style checks follow the kind that was drawn: whatever is not a button must look like
        // a text area, including the 20000 limit on its length.
        if (drawn[i].kind == std::string("Button")) {
            EXPECT_EQ(drawn[i].fontSize, 50);
            // Asserted, not just expected, because the next line dereferences the pointer.
            ASSERT_NE(drawn[i].style.background, nullptr);
            EXPECT_EQ(drawn[i].style.background->name(), "gray");
            EXPECT_EQ(drawn[i].style.alignment, Vexel::TextAnchor::MiddleCenter);
        } else {
            EXPECT_EQ(drawn[i].fontSize, 15);
            ASSERT_NE(drawn[i].style.background, nullptr);
            EXPECT_EQ(drawn[i].style.background->name(), "white");
            EXPECT_EQ(drawn[i].style.padding, (Vexel::RectOffset{10, 10, 10, 10}));
            EXPECT_EQ(drawn[i].style.clipping, Vexel::TextClipping::Clip);
            EXPECT_EQ(drawn[i].maxLength, 20000);
        }
    }
}

// Rows are H high with gaps of 10: 10, then 10 + 174 + 10 = 194, then 378. The text areas take
// five row heights, 870, and end at 1248, so the next button is at 1258. The second column starts
// at 10 + 525 + 10 = 545 and ends at 1070, level with the buttons.
TEST_F(ConsoleFixture, OnAPortraitPhoneTheSevenElementsAreWhereTheyBelong) {
    StartScene(STICKY);
    Open();
    // H 174, W 1060, C 525.
    ExpectPass({
        {"Button", "Logs Only", {10, 10, 1060, 174}},
        {"Button", "Clear Perfs", {10, 194, 1060, 174}},
        {"TextArea", STICKY, {10, 378, 525, 870}},
        {"TextArea", "", {545, 378, 525, 870}},
        {"Button", "Update Sticky Config", {10, 1258, 1060, 174}},
        {"Button", "Clear Sticky Config", {10, 1442, 1060, 174}},
        {"Button", "Close", {10, 1626, 1060, 174}},
    });
    EXPECT_TRUE(Vexel::Canvas::IsShown(*view.text));
}

// The place of the text areas stays empty: "Update Sticky Config" is still at 1258 and does not
// move up to 378. Only nullopt removes them; a stored "{}" still gives both.
TEST_F(ConsoleFixture, WithoutStoredStickyValuesTheTextAreasAreAbsent) {
    StartScene();
    EXPECT_EQ(view.console->stickyConfig, std::nullopt);
    Open();
    ExpectPass({
        {"Button", "Logs Only", {10, 10, 1060, 174}},
        {"Button", "Clear Perfs", {10, 194, 1060, 174}},
        {"Button", "Update Sticky Config", {10, 1258, 1060, 174}},
        {"Button", "Clear Sticky Config", {10, 1442, 1060, 174}},
        {"Button", "Close", {10, 1626, 1060, 174}},
    });
}

// The expected sizes are written out as numbers instead of being computed from width and height,
// so the test does not repeat the console's arithmetic.
struct ScreenCase {
    const char* name;
    int width, height;
    float h, w, c;  // as the rows come out of the integer divisions
};

// GoogleTest prints the parameter of a failed case through this operator; without one it would
// fall back to dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ScreenCase& c) {
    return out << c.name;
}

class ConsoleScreens : public ConsoleFixture, public testing::WithParamInterface<ScreenCase> {
  public:
    // GetParam is static and is set before the fixture is constructed, so it can already be used
    // here to choose the screen for the player in the base class.
    ConsoleScreens() : ConsoleFixture(Options(GetParam().width, GetParam().height)) {}
};

// The same layout as on the portrait phone, in terms of H, W and C. The text areas start after two
// rows, at 2H + 30, and take 5H, which with one more gap puts the next button at 7H + 40.
TEST_P(ConsoleScreens, RowsComeFromWholeDivisionsOfTheScreen) {
    const ScreenCase& s = GetParam();
    StartScene("{}");
    Open();
    ExpectPass({
        {"Button", "Logs Only", {10, 10, s.w, s.h}},
        {"Button", "Clear Perfs", {10, s.h + 20, s.w, s.h}},
        {"TextArea", "{}", {10, 2 * s.h + 30, s.c, 5 * s.h}},
        {"TextArea", "", {s.c + 20, 2 * s.h + 30, s.c, 5 * s.h}},
        {"Button", "Update Sticky Config", {10, 7 * s.h + 40, s.w, s.h}},
        {"Button", "Clear Sticky Config", {10, 8 * s.h + 50, s.w, s.h}},
        {"Button", "Close", {10, 9 * s.h + 60, s.w, s.h}},
    });
}

// All four rows fit H = height / 11, W = width - 20 and C = (width - 30) / 2 in whole numbers. The
// odd screen shows the rounding: 1930 / 11 gives 175 and 1051 / 2 gives 525, so its two columns
// and their gap take 1060, one less than W.
INSTANTIATE_TEST_SUITE_P(
    Screens, ConsoleScreens,
    testing::Values(ScreenCase{"Phone1080x1920", 1080, 1920, 174, 1060, 525},
                    ScreenCase{"Odd1081x1930", 1081, 1930, 175, 1061, 525},
                    ScreenCase{"Small720x1280", 720, 1280, 116, 700, 345},
                    ScreenCase{"Landscape1920x1080", 1920, 1080, 98, 1900, 945}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

TEST_F(ConsoleFixture, LogsOnlyHidesTheRestInThatPassAndReopeningGivesTheFullPanel) {
    StartScene(STICKY);
    Open();
    // In the pass of the press the first button has been drawn before its action hides the rest,
    // so it still appears next to "Close". It is gone only in the following pass. "Close" keeps
    // its place at 1626 throughout.
    Press("Logs Only");
    ExpectPass({
        {"Button", "Logs Only", {10, 10, 1060, 174}},
        {"Button", "Close", {10, 1626, 1060, 174}},
    });
    EXPECT_TRUE(GUI::LastFrame()[0].acted);
    player->RunFrames(1);
    ExpectPass({{"Button", "Close", {10, 1626, 1060, 174}}});
    EXPECT_TRUE(Vexel::Canvas::IsShown(*view.text)) << "the log stays";

    Press("Close");
    EXPECT_FALSE(view.object->activeSelf());
    EXPECT_FALSE(Vexel::Canvas::IsShown(*view.text));
    // One more frame is needed before the pass is empty, because the frame that handled the press
    // still drew the panel.
    player->RunFrames(1);
    EXPECT_TRUE(GUI::LastFrame().empty());

    Open();
    EXPECT_FALSE(view.console->logsOnly);
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"Logs Only", "Clear Perfs", STICKY, "",
                                        "Update Sticky Config", "Clear Sticky Config", "Close"}));
    // One event for each opening; neither "Logs Only" nor "Close" adds another.
    EXPECT_EQ(AdminShows(), 2);
    EXPECT_FALSE(player->hasQuit());
}

// ---------------------------------------------------------------- opening

TEST_F(ConsoleFixture, TheGestureOpensTheConsoleWithTheInfoEventAndCloseHidesIt) {
    StartScene(STICKY);
    // The hold starts with the next frame to run. After 21 frames the console is still hidden, and
    // the 22nd opens it, so exactly 5 seconds of holding are not yet enough.
    const uint64_t from = player->frameCount() + 1;
    Vexel::Input::Play(Vexel::InputScript().Touches(from, from + 21, 5));
    player->RunFrames(21);
    EXPECT_FALSE(view.object->activeSelf()) << "5 s after the hold began";
    player->RunFrames(1);
    ASSERT_TRUE(view.object->activeSelf());
    EXPECT_TRUE(view.console->ShowEnabled);
    EXPECT_EQ(Texts().back(), "Close");

    auto lines = BeaconSender::GetSentBeaconStrings();
    ASSERT_EQ(AdminShows(), 1);
    // rfind with position 0 looks only at the start of the string, so this tests a prefix. In the
    // next check the closing tag straight after the event name shows that no payload was written
    // between them.
    EXPECT_EQ(lines.back().rfind("<color=green>[i ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("] <b>admin.show</b> </color>"), std::string::npos)
        << "info level, no payload: " << lines.back();
    EXPECT_TRUE(LoggedContaining(player, Vexel::LogType::Log, "[info LOG "));

    player->RunFrames(1);
    Press("Close");
    EXPECT_FALSE(view.object->activeSelf());
    EXPECT_FALSE(player->hasQuit());
    // More frames after closing show that the gesture which has already fired does not open the
    // console a second time.
    player->RunFrames(10);
    EXPECT_FALSE(view.object->activeSelf());
    EXPECT_EQ(AdminShows(), 1);
    EXPECT_EQ(StoredSticky(), STICKY) << "closing changes nothing stored";
}

TEST_F(ConsoleFixture, TheLogShowsTheCachedLinesNewestFirstAsTheyWereWhenItOpened) {
    StartScene();
    for (const char* event : {"level.start", "level.won", "level.next"})
        BeaconSender::Info(event, ordered_json{{"level_num", 4}});
    Open();
    // Taken after opening, so it holds the three game events and the console's own, four in all.
    // The expected text joins them in reverse with "\r\n" and has no line break at the end.
    const auto lines = BeaconSender::GetSentBeaconStrings();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(view.text->text,
              lines[3] + "\r\n" + lines[2] + "\r\n" + lines[1] + "\r\n" + lines[0]);
    // Newest first: the console's own event, then the game's in reverse.
    const std::vector<std::string> order{"admin.show", "level.next", "level.won", "level.start"};
    // Each search starts where the previous event was found, so an event that is out of order is
    // not found at all.
    size_t at = 0;
    for (auto& event : order) {
        const size_t found = view.text->text.find("<b>" + event + "</b>", at);
        ASSERT_NE(found, std::string::npos) << event;
        at = found;
    }

    // Sent while the console is open: the text is a snapshot, and three more frames must not bring
    // this line in.
    BeaconSender::Info("level.lost");
    player->RunFrames(3);
    const std::string shown = view.text->text;
    EXPECT_EQ(shown.find("level.lost"), std::string::npos) << "not refreshed while open";

    Press("Close");
    Open();
    // The newest line on reopening is the second admin.show, so level.lost comes below it. The
    // last check makes sure that joining the lines leaves no blank one.
    EXPECT_EQ(view.text->text.rfind(BeaconSender::GetSentBeaconStrings().back() + "\r\n", 0), 0u);
    EXPECT_NE(view.text->text.find("<b>level.lost</b>"), std::string::npos);
    EXPECT_EQ(view.text->text.find("\r\n\r\n"), std::string::npos);
}

TEST_F(ConsoleFixture, TheEditedStickyTextSurvivesClosingAndIsNotReadAgain) {
    StartScene(STICKY);
    Open();
    // ReplaceText and TypeInto count text areas only, so 0 is the sticky editor and 1 the
    // experiments block. In LastFrame(), which counts buttons too, the same two are elements 2 and
    // 3.
    ASSERT_TRUE(GUI::ReplaceText(0, OTHER_STICKY));
    player->RunFrames(1);
    EXPECT_EQ(view.console->stickyConfig, OTHER_STICKY);
    ASSERT_TRUE(GUI::TypeInto(1, "typed into the experiments"));
    player->RunFrames(1);
    EXPECT_EQ(GUI::LastFrame()[3].text, "typed into the experiments") << "shown in that pass";
    player->RunFrames(1);
    EXPECT_EQ(GUI::LastFrame()[3].text, "") << "and then discarded";

    Press("Close");
    // Changes the stored text while the console is closed. If the console read it again on
    // opening, the editor would show "{}" instead of the edited text.
    StorageUtils::SaveObjectJsonSync("{}", StickyConfigValuesStorageName);
    Open();
    EXPECT_EQ(GUI::LastFrame()[2].text, OTHER_STICKY);
    EXPECT_EQ(StoredSticky(), "{}") << "editing stores nothing";
}

// ---------------------------------------------------------------- the actions

TEST_F(ConsoleFixture, ClearPerfsDeletesEveryStoredPreferenceThenQuits) {
    Vexel::PlayerPrefs::SetInt("runs_seen", 7);
    Vexel::PlayerPrefs::SetString("country_code", "DE");
    Vexel::PlayerPrefs::SetString("zentro_long_first_run_unix_time_ms", "1772366400000");
    StartScene(STICKY);
    Open();
    // Makes sure the key exists before the press, so that its absence afterwards is due to the
    // deletion.
    ASSERT_TRUE(Vexel::PlayerPrefs::HasKey("records_sent")) << "the opening event counted";
    Press("Clear Perfs");
    EXPECT_TRUE(player->hasQuit());
    for (const char* key : {"runs_seen", "country_code", "zentro_long_first_run_unix_time_ms",
                            "records_sent", "last_session_num"})
        EXPECT_FALSE(Vexel::PlayerPrefs::HasKey(key)) << key;
    EXPECT_EQ(StoredSticky(), STICKY) << "files are not preferences";

    // What the next run finds on the disk.
    Vexel::PreferenceStore reread(player.dataDir() / "prefs.json");
    // A new store opened on the same file shows that the deletion reached the disk and not just
    // the preferences in memory.
    EXPECT_FALSE(reread.HasKey("runs_seen"));
    EXPECT_FALSE(reread.HasKey("country_code"));
}

TEST_F(ConsoleFixture, UpdateStickyConfigStoresTheEditedTextThenQuits) {
    StartScene(STICKY);
    Open();
    ASSERT_TRUE(GUI::ReplaceText(0, OTHER_STICKY));
    // Lets the console take the typed text into stickyConfig before the button is pressed, since
    // that copy is what gets stored.
    player->RunFrames(1);
    Press("Update Sticky Config");
    EXPECT_TRUE(player->hasQuit());
    EXPECT_EQ(StoredSticky(), OTHER_STICKY) << "stored as typed, byte for byte";
    EXPECT_TRUE(Exceptions("").empty());
}

// In both optionals nullopt and an empty string differ: typed = "" empties the editor, while typed
// = nullopt leaves it untouched.
struct RefusedCase {
    const char* name;
    std::optional<std::string> stored;  // the sticky file before the run; absent: none
    std::optional<std::string> typed;   // what the tester leaves in the editor
    const char* failure;                // in the developer log's exception text
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
    return out << c.name;
}

class RefusedStickyText : public ConsoleFixture, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedStickyText, WritesNothingDoesNotQuitAndLogsTheFailure) {
    const RefusedCase& c = GetParam();
    StartScene(c.stored);
    Open();
    // Without stored values no text area is drawn and ReplaceText would have nothing to replace,
    // so such a case must leave typed absent.
    if (c.typed) {
        ASSERT_TRUE(GUI::ReplaceText(0, *c.typed));
        player->RunFrames(1);
    }
    Press("Update Sticky Config");
    // An exception that broke off the pass would leave out the buttons drawn after this one,
    // "Close" among them.
    EXPECT_EQ(Texts().back(), "Close") << "the pass of the press goes on to the end";
    player->RunFrames(3);
    EXPECT_FALSE(player->hasQuit());
    // For the case without stored values this also means that the refused update has not created a
    // file.
    EXPECT_EQ(StoredSticky(), c.stored) << "the file is as it was";
    // Exactly one after four frames: the failure is logged for the press and not again in each
    // later pass.
    EXPECT_EQ(Exceptions(c.failure).size(), 1u)
        << testing::PrintToString(player.LogMessages(Vexel::LogType::Exception));
    EXPECT_EQ(Texts().back(), "Close") << "the console stays open";
    EXPECT_TRUE(view.object->activeSelf());
}

// Text that does not parse, the empty string included, fails as a reader exception. Text that
// parses but has the wrong shape, an array or an entry that is not an object, fails as a
// serialization exception. Having no text at all is a third failure, raised without any parsing.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedStickyText,
    testing::Values(
        RefusedCase{"NotJson", STICKY, "not json", "Zentro.Zentlib.JsonReaderException"},
        RefusedCase{"Empty", STICKY, "", "Zentro.Zentlib.JsonReaderException"},
        RefusedCase{"AnArray", STICKY, "[1, 2]", "Zentro.Zentlib.JsonSerializationException"},
        RefusedCase{"AnEntryThatIsNoObject", STICKY, R"({"ads_source": "AdMob"})",
                    "Zentro.Zentlib.JsonSerializationException"},
        RefusedCase{"NoStoredValuesAndSoNoText", std::nullopt, std::nullopt,
                    "Vexel.ArgumentException: There is no sticky values text to store"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- with the loader

// A resources folder with the game's server settings and a default file of the
// library's own fields, in which the named fields are experiments of two variants.
std::filesystem::path Resources(const ordered_json& experiments) {
    // Works in a temporary folder, so the shared test resources are never changed.
    auto dir = TestSupport::MakeTempDir("admin-resources");
    std::filesystem::copy_file(
        std::filesystem::path(ZENTLIB_TEST_RESOURCES) / "zentlib_settings.json",
        dir / "zentlib_settings.json");
    std::ifstream in(std::filesystem::path(ZENTLIB_TEST_RESOURCES) / "config.json");
    ordered_json config = ordered_json::parse(in);
    // A plain value first; the loop below replaces it when the caller makes this field an
    // experiment.
    config["ads_video_min_cooldown_sec"] = 60;
    for (auto& [field, variants] : experiments.items()) config[field] = variants;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the player gets to read it.
    std::ofstream(dir / "config.json") << config.dump(2);
    return dir;
}

// The start-up's part: the infrastructure object holding the configuration
// loader, whose remote file never comes.
struct LoaderFixture : ConsoleFixture {
    // The braces build two kinds of JSON: a list of pairs that start with a string becomes an
    // object, while pairs that start with a number stay arrays, so the first field holds
    // [[3,1],[5,1]].
    explicit LoaderFixture(const ordered_json& experiments =
                               {
                                   {"ads_admob_fail_max_retries", {{3, 1}, {5, 1}}},
                                   {"ads_video_min_cooldown_sec", {{60, 3}, {90, 1}}},
                               })
        : ConsoleFixture(WithResources(Resources(experiments))) {}
    // Static because it runs while the base class is still being initialized: the resources folder
    // has to be in the options before the player is constructed.
    static Vexel::PlayerOptions WithResources(std::filesystem::path dir) {
        auto options = Options();
        options.resourcesDir = std::move(dir);
        return options;
    }
    // The order of the members matters: the facility is declared before the object that installs
    // it, so it is destroyed after it, and all of them go before the player in the base class.
    Vexel::Http::ScriptedFacility http;
    TestSupport::ScopedHttp httpInstalled{http};
    std::unique_ptr<ZentlibInfra> infra;
    std::unique_ptr<RemoteConfigBase> loader;

    void StartWithLoader(std::optional<std::string> sticky) {
        // Stored before the loader exists, so that it finds the choices of an earlier run.
        // StartScene is then called without a text and leaves them alone.
        if (sticky) StorageUtils::SaveObjectJsonSync(*sticky, StickyConfigValuesStorageName);
        http.Answer("*", Vexel::Http::ScriptedAnswer::NetworkFailure());
        infra = std::make_unique<ZentlibInfra>("fizz-bloom");
        loader = std::make_unique<RemoteConfigBase>(ConfigType::Of<ConfigBase>(),
                                                    "http://config.test/fizz-bloom/config.json");
        infra->RemoteConfigBase = loader.get();
        StartScene();
        // Every request is answered with a network failure, yet loading still has to finish; the
        // tests go on only once it has signalled that.
        ASSERT_TRUE(player->RunUntil([] { return RemoteConfigBase::LoadDoneEvent().IsSet(); }, 10));
        // The stage writes the cache and sticky values on a worker after it signals;
        // give those writes real time to land, so that a deletion is not overtaken.
        player->RunUntil([] { return false; }, 0.5);
    }
    // The static pointer outlives the fixture, while infra is destroyed with it right after
    // TearDown. Clearing it keeps later tests, such as the one that needs no loader, from finding
    // this object.
    void TearDown() override { ZentlibInfra::Instance = nullptr; }
};

TEST_F(LoaderFixture, TheExperimentsBlockHasOneLinePerExperimentOfThisDevice) {
    StartWithLoader(STICKY);
    Open();
    auto drawn = GUI::LastFrame();
    ASSERT_EQ(drawn.size(), 7u);
    // 5 and 90 come from STICKY and not from the first variants, 3 and 60, so the line shows the
    // stored choice. There is no line break after the last experiment.
    EXPECT_EQ(drawn[3].text, "ads_admob_fail_max_retries: 5\nads_video_min_cooldown_sec: 90")
        << "the stored choices, in field order";
    EXPECT_EQ(drawn[3].position, (Rect{545, 378, 525, 870}));
}

// TEST_F constructs its fixture without arguments, so another set of experiments needs a type of
// its own.
struct NoExperiments : LoaderFixture {
    NoExperiments() : LoaderFixture(ordered_json::object()) {}
};

TEST_F(NoExperiments, TheExperimentsBlockOfADeviceInNoneIsEmpty) {
    // An empty object is still a text, so both text areas are drawn and the block can be checked
    // for being empty and not missing.
    StartWithLoader("{}");
    ASSERT_TRUE(loader->SelectedExperimentValues().empty());
    Open();
    auto drawn = GUI::LastFrame();
    ASSERT_EQ(drawn.size(), 7u);
    EXPECT_EQ(drawn[3].kind, "TextArea");
    EXPECT_EQ(drawn[3].text, "");
}

TEST_F(LoaderFixture, ClearStickyConfigDeletesTheStoredValuesThenQuits) {
    StartWithLoader(STICKY);
    // The values must still be there after the loader has run; otherwise finding none at the end
    // would prove nothing about the button.
    ASSERT_TRUE(StoredSticky());
    Vexel::PlayerPrefs::SetInt("runs_seen", 3);
    Open();
    Press("Clear Sticky Config");
    EXPECT_TRUE(player->hasQuit());
    EXPECT_EQ(StoredSticky(), std::nullopt);
    EXPECT_TRUE(Vexel::PlayerPrefs::HasKey("runs_seen")) << "preferences are kept";
}

TEST_F(LoaderFixture, ClearStickyConfigThatCannotDeleteDoesNotQuit) {
    StartWithLoader(std::nullopt);
    // A folder where the file belongs cannot be deleted as one.
    const auto path = StorageUtils::PathOf(StickyConfigValuesStorageName);
    // Removes a file that may already be there, since no folder could be created in its place. The
    // inner folder keeps the outer one from being empty, as an empty folder can be deleted by some
    // of the calls that delete files.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path / "inside");
    Open();
    Press("Clear Sticky Config");
    EXPECT_EQ(Texts().back(), "Close") << "the pass of the press goes on to the end";
    player->RunFrames(2);
    EXPECT_FALSE(player->hasQuit());
    EXPECT_EQ(Exceptions("Vexel.IOException: Could not delete").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
}

// This fixture creates neither the infrastructure object nor a loader, so the deletion has to work
// on the stored values alone and must not log an exception on the way.
TEST_F(ConsoleFixture, ClearStickyConfigWithoutALoaderStillDeletesTheStoredValuesThenQuits) {
    StartScene(STICKY);
    ASSERT_EQ(StoredSticky(), STICKY);
    Open();
    Press("Clear Sticky Config");
    EXPECT_TRUE(player->hasQuit());
    EXPECT_EQ(StoredSticky(), std::nullopt);
    EXPECT_TRUE(Exceptions("").empty());
}

}  // namespace
