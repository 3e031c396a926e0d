// The viewer in a real browser: headless Chromium (Debian's package, which
// ./dev test installs) loads the page while the game plays against the dev
// server, and the page shows the beacons as they arrive, the counts and the
// loss figures. Driven through the DevTools protocol over a pipe (no
// WebSocket needed); a screenshot is kept as devserver-viewer.png in the test's
// working folder under the build tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/devserver/devserver_support.h"
#include "tests/support/test_player.h"

namespace {

using DevServerTestSupport::GameRun;
using DevServerTestSupport::PlayGame;
using DevServerTestSupport::RunningServer;
using nlohmann::ordered_json;

// Both tests look for an executable here and skip themselves without one; the constructor below
// runs it by this path.
const char* const CHROMIUM = "/usr/bin/chromium";

// Collects six bits per character and gives out a byte whenever eight are there. For "TWFu", T is
// 19 and W is 22, together 1238 in twelve bits; shifted right by the four left over, that gives
// 77, the letter M, and the whole comes out as "Man".
std::string DecodeBase64(const std::string& in) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : in) {
        const size_t d = alphabet.find(c);
        // Characters outside the alphabet are passed over. Bits left at the end, such as the last
        // four of "TQ==", never reach eight and are dropped.
        if (d == std::string::npos) continue;  // padding
        value = (value << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Bits already given out stay in the value and are shifted off its top in time; the
            // mask keeps them out of this byte.
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

// Chromium with --remote-debugging-pipe reads commands on its fd 3 and writes
// answers on its fd 4, each message a JSON text ended by a NUL byte.
class HeadlessBrowser {
  public:
    HeadlessBrowser() : _profile(TestSupport::MakeTempDir("zentlib-chromium")) {
        int toBrowser[2], fromBrowser[2];
        // Without both pipes nothing is started: _pid stays -1 and started() answers false.
        if (pipe(toBrowser) != 0 || pipe(fromBrowser) != 0) return;
        _pid = fork();
        if (_pid == 0) {
            dup2(toBrowser[0], 3);
            dup2(fromBrowser[1], 4);
            // The browser's own messages go to /dev/null, so they do not mix with the test's
            // output.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            // The child inherits the test's open descriptors, the server's sockets and the
            // original pipe ends among them. Were it to keep a write end of its own command pipe,
            // it would never see that pipe end.
            for (int fd = 5; fd < 1024; ++fd) close(fd);
            const std::string profile = "--user-data-dir=" + _profile.string();
            // Returns only if the browser could not be run. The argument list has to end with a
            // null pointer of type char*, hence the cast.
            execl(CHROMIUM, CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu",
                  "--disable-dev-shm-usage", "--no-first-run", "--no-default-browser-check",
                  "--remote-debugging-pipe", "--window-size=1400,1100", profile.c_str(),
                  "about:blank", static_cast<char*>(nullptr));
            // Not exit(), which would run the test process's exit handlers and flush its buffered
            // output a second time from the child.
            _exit(127);
        }
        // The parent lets go of the child's ends. With the write end still open here, reading
        // would not report the end of the stream after the browser's exit, and Send() would sit
        // out its time limit.
        close(toBrowser[0]);
        close(fromBrowser[1]);
        _out = toBrowser[1];
        _in = fromBrowser[0];
    }
    ~HeadlessBrowser() {
        if (_pid > 0) {
            // Asks the browser to close, outside any page's session, and then gives it up to 50
            // waits of 100 ms, about five seconds, before killing it. The pipes are closed last,
            // as this command still needs them.
            Send("Browser.close", ordered_json::object(), false);
            for (int i = 0; i < 50; ++i) {
                if (waitpid(_pid, nullptr, WNOHANG) == _pid) {
                    // Marks the process as already collected, so the code below does not signal a
                    // process id the system may have given to another process.
                    _pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (_pid > 0) {
                kill(_pid, SIGKILL);
                // Collects the killed process, which would otherwise stay behind as a zombie.
                waitpid(_pid, nullptr, 0);
            }
        }
        if (_out >= 0) close(_out);
        if (_in >= 0) close(_in);
    }

    // The command's "result", or null when the browser did not answer in time.
    ordered_json Send(const std::string& method, ordered_json params, bool inSession = true) {
        // Ids start at 1 and grow with each command, which is how the answer is found among
        // everything else the browser writes.
        ordered_json message = {
            {"id", ++_nextId}, {"method", method}, {"params", std::move(params)}};
        // Once Open() has attached to a page, commands are addressed to it unless the caller asks
        // for the browser as a whole.
        if (inSession && !_session.empty()) message["sessionId"] = _session;
        // The NUL that ends a message becomes part of the string, so text.size() below counts it
        // and it is written along.
        const std::string text = message.dump() + '\0';
        if (write(_out, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return nullptr;
        // Each command has 30 seconds. The poll below wakes after 200 ms at most, so the limit is
        // noticed even while the browser is silent.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // A read may bring half a message or several at once, so whole ones are cut from the
            // buffer and the rest stays for the next round or the next call.
            const size_t end = _buffer.find('\0');
            if (end != std::string::npos) {
                ordered_json answer = ordered_json::parse(_buffer.substr(0, end), nullptr, false);
                _buffer.erase(0, end + 1);
                // Events carry no id and count as -1, which matches no command. A late answer to
                // an earlier command that timed out has a smaller id and is dropped here too. An
                // answer without a result, such as an error, gives null.
                if (answer.is_object() && answer.value("id", -1) == _nextId)
                    return answer.contains("result") ? answer["result"] : ordered_json(nullptr);
                // Looks for a further message in the buffer first: poll() knows nothing of bytes
                // that were already read and would wait for new ones.
                continue;
            }
            pollfd p{_in, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char chunk[65536];
            const ssize_t n = read(_in, chunk, sizeof chunk);
            // The browser has closed its end or reading failed, so no answer can come any more.
            if (n <= 0) return nullptr;
            _buffer.append(chunk, static_cast<size_t>(n));
        }
        return nullptr;
    }

    // Creates a tab for the URL and attaches to it. With "flatten" the page's messages travel over
    // the same pipe, told apart by the session id. True means attached, not loaded: callers poll
    // the page's state for that.
    bool Open(const std::string& url) {
        const ordered_json target = Send("Target.createTarget", {{"url", url}}, false);
        if (!target.is_object()) return false;
        const ordered_json attached = Send(
            "Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, false);
        if (!attached.is_object()) return false;
        // From here on Send() addresses its commands to this page by default.
        _session = attached["sessionId"];
        return true;
    }

    // The page's answer to a JavaScript expression that yields JSON text.
    ordered_json Evaluate(const std::string& expression) {
        const ordered_json r =
            Send("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
        // The outer "result" was already taken off by Send(); this one describes the expression's
        // value. Null comes back unless that value is a string, so expressions run just for their
        // effect end in '0'.
        if (!r.is_object() || !r["result"].contains("value") || !r["result"]["value"].is_string())
            return nullptr;
        // Text that is not JSON gives a discarded value instead of an exception; it is no object,
        // so the waiting helpers simply try again.
        return ordered_json::parse(r["result"]["value"].get<std::string>(), nullptr, false);
    }

    bool Screenshot(const std::filesystem::path& file) {
        const ordered_json shot = Send("Page.captureScreenshot", {{"format", "png"}});
        if (!shot.is_object()) return false;
        std::ofstream(file, std::ios::binary) << DecodeBase64(shot["data"]);
        return true;
    }

    // Says that the process was forked, not that Chromium runs: if it could not be executed,
    // Open() finds out by getting no answer.
    bool started() const { return _pid > 0; }

  private:
    // A fresh folder per browser, so no settings or pages of an earlier run come in.
    std::filesystem::path _profile;
    pid_t _pid = -1;
    int _out = -1, _in = -1;
    int _nextId = 0;
    std::string _session;
    // What was read but not yet taken as a message, kept from one Send() to the next.
    std::string _buffer;
};

// What the page shows, read from its own elements.
const char* const PAGE_STATE = R"(JSON.stringify({
  loaded: !!window.viewer && !!viewer.loaded,
  connected: !!window.viewer && viewer.connected,
  live: window.viewer ? viewer.liveReceived : 0,
  total: document.getElementById('total-beacons').textContent,
  rows: document.querySelectorAll('#beacons tbody tr').length,
  firstEvent: (document.querySelector('#beacons tbody tr td:nth-child(3)') || {}).textContent || '',
  firstId: Number((document.querySelector('#beacons tbody tr') || {dataset: {}}).dataset.id || 0),
  counts: [...document.querySelectorAll('#counts tbody tr')].map(r =>
    [r.cells[0].textContent, Number(r.cells[1].textContent)]),
  loss: [...document.querySelectorAll('#loss-table tbody tr')].map(r =>
    ({run: r.dataset.run, missing: r.dataset.missing, repeated: r.dataset.repeated,
      beacons: Number(r.cells[2].textContent)}))
}))";

// Asks the page up to 300 times with 100 ms between, which makes 30 seconds of pauses plus the
// time of the answers. The predicate sees only objects, so it may index them freely. The last
// state is returned even if the predicate never held, so callers have to check it again.
template <class Pred>
ordered_json WaitForPage(HeadlessBrowser& browser, Pred done) {
    ordered_json state;
    for (int i = 0; i < 300; ++i) {
        state = browser.Evaluate(PAGE_STATE);
        if (state.is_object() && done(state)) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return state;
}

TEST(ViewerBrowserThreaded, TheViewerShowsTheBeaconsCountsAndLossFiguresLive) {
    if (access(CHROMIUM, X_OK) != 0)
        GTEST_SKIP() << "Chromium is not installed (" << CHROMIUM
                     << "); ./dev test installs Debian's package \"chromium\"";
    // Declared before the browser, so the browser is destroyed first and its page goes away while
    // the server still exists.
    RunningServer server;
    std::unique_ptr<HeadlessBrowser> browser;
    int64_t storedWhenConnected = -1;
    int64_t storedWhenShown = -1;
    ordered_json shown;
    const GameRun run = PlayGame(
        {server->LoggingUrl(), server->ConfigUrl(), server->CountryUrl()}, 3, 40, [&](int stretch) {
            if (stretch == 0) {
                browser = std::make_unique<HeadlessBrowser>();
                // An ASSERT in here leaves the lambda and not the test; the game goes on, and the
                // checks after it run as well.
                ASSERT_TRUE(browser->started());
                ASSERT_TRUE(browser->Open(server->BaseUrl() + "/"))
                    << "Chromium did not open the page";
                const ordered_json state = WaitForPage(
                    *browser, [](const ordered_json& s) { return s["loaded"] && s["connected"]; });
                ASSERT_TRUE(state.is_object() && state["connected"]) << state.dump();
                // Counted after the page has connected. A beacon stored in between is in this
                // figure and also reaches the page live, so the live count may exceed the
                // difference: with 100 stored here, one of them seen live, and 140 later, the page
                // has 41 and not 40. That is why it is compared with >=.
                storedWhenConnected = server->store().Totals()["beacons"];
            }
            if (stretch == 1 && browser) {
                // The stretch's beacons reached the page through the live stream,
                // and the figures followed. Uploads already on their way may still
                // land while the game waits here, so the server is asked again each time.
                shown = WaitForPage(*browser, [&](const ordered_json& s) {
                    const int64_t stored = server->store().Totals()["beacons"];
                    // Keeps the count the last look at the page was compared with, as the checks
                    // after the game need the figure that belongs to that state and not a newer
                    // one.
                    storedWhenShown = stored;
                    const ordered_json newest = server.GetJson("/api/beacons?limit=1")["beacons"];
                    // Holds once the total, the newest row's id and the run's loss figure all
                    // agree with what is stored. Matching one alone could catch the page between
                    // two of its updates.
                    return stored > storedWhenConnected && !newest.empty() &&
                           s["live"].get<int64_t>() >= stored - storedWhenConnected &&
                           s["total"] == std::to_string(stored) &&
                           s["firstId"] == newest[0]["id"] && !s["loss"].empty() &&
                           s["loss"][0]["beacons"] == stored;
                });
                browser->Screenshot(std::filesystem::current_path() / "devserver-viewer.png");
            }
        });
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(shown.is_object()) << "the page never answered";
    // Repeats part of what was waited for, because WaitForPage() also returns after its time has
    // run out.
    EXPECT_EQ(shown["total"], std::to_string(storedWhenShown)) << shown.dump();
    EXPECT_GE(shown["live"].get<int64_t>(), storedWhenShown - storedWhenConnected) << shown.dump();
    const ordered_json runs = server.GetJson("/api/runs")["runs"];
    const ordered_json counts = server.GetJson("/api/counts")["counts"];
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_GT(shown["live"].get<int64_t>(), 0) << shown.dump();
    // The table holds at most 300 rows: a total of 412 shows 300, a total of 120 shows them all.
    // An empty text is caught first, since std::stoll throws on it.
    EXPECT_EQ(shown["rows"],
              std::min<int64_t>(300, shown["total"].get<std::string>().empty()
                                         ? 0
                                         : std::stoll(shown["total"].get<std::string>())));
    EXPECT_FALSE(shown["firstEvent"].get<std::string>().empty());
    ASSERT_EQ(shown["loss"].size(), 1u) << shown.dump();
    EXPECT_EQ(shown["loss"][0]["run"], run.runId);
    EXPECT_EQ(shown["loss"][0]["missing"], "0");
    EXPECT_EQ(shown["loss"][0]["repeated"], "0");
    ASSERT_FALSE(shown["counts"].empty());
    // Counts at the moment the page was read: the game had paused, so they are the
    // counts of everything stored by then.
    int64_t countedOnPage = 0;
    // Each beacon has to be counted in exactly one row, so the rows add up to the total.
    for (const auto& c : shown["counts"]) countedOnPage += c[1].get<int64_t>();
    EXPECT_EQ(std::to_string(countedOnPage), shown["total"]);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::current_path() / "devserver-viewer.png"));
    EXPECT_GT(counts.size(), 5u);
}

// The analyst's panels, read from the page's own cells.
const char* const ANALYST_STATE = R"(JSON.stringify({
  ready: !!window.viewer && !!viewer.loaded &&
    document.querySelectorAll('#variants tbody tr').length > 1 &&
    !!document.getElementById('series-caption'),
  variants: [...document.querySelectorAll('#variants tbody tr')].map(r =>
    [r.dataset.key, ...[...r.cells].slice(2, 9).map(c => c.textContent),
     JSON.parse(r.cells[9].dataset.micros)]),
  networks: [...document.querySelectorAll('#revenue-networks tbody tr')].map(r =>
    [r.cells[0].textContent, Number(r.dataset.micros), Number(r.cells[2].textContent)]),
  days: [...document.querySelectorAll('#revenue-days tbody tr')].map(r =>
    [r.cells[0].textContent, r.cells[1].textContent, Number(r.dataset.micros)]),
  funnel: [...document.querySelectorAll('#funnel .funnel-step')].map(s => Number(s.dataset.count)),
  seriesDay: document.getElementById('series-caption').dataset.day,
  seriesBeacons: Number(document.getElementById('series-caption').dataset.beacons),
  seriesMinutes: JSON.parse(document.getElementById('series-caption').dataset.minutes),
  devices: [...document.querySelectorAll('#devices tbody tr')].map(r =>
    [r.dataset.device, r.cells[1].textContent]),
  shown: Object.fromEntries([...document.querySelectorAll('.shown[id]')].map(p =>
    [p.id, [Number(p.dataset.count), Number(p.dataset.total), p.textContent]])),
  runNames: [...document.querySelectorAll('#loss-table tbody tr')].map(r => r.cells[0].textContent)
}))";

// The fallbacks keep the expression from throwing before the timeline exists: it then gives 0, an
// empty text and false. A throw would make Evaluate() return null and hide the other fields.
// "later" is true only while the button is there and enabled.
const char* const TIMELINE_STATE = R"(JSON.stringify({
  count: Number((document.getElementById('timeline-shown') || {dataset: {}}).dataset.count || 0),
  total: Number((document.getElementById('timeline-shown') || {dataset: {}}).dataset.total || 0),
  text: (document.getElementById('timeline-shown') || {}).textContent || '',
  later: !!document.getElementById('timeline-later') &&
    !document.getElementById('timeline-later').disabled
}))";

// Works as WaitForPage() does, with the expression chosen by the caller: the same 300 tries, and
// the last state returned even when the condition was not met.
ordered_json WaitFor(HeadlessBrowser& browser, const char* expression,
                     const std::function<bool(const ordered_json&)>& done) {
    ordered_json state;
    for (int i = 0; i < 300; ++i) {
        state = browser.Evaluate(expression);
        if (state.is_object() && done(state)) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return state;
}

std::string FigureText(int64_t n) {
    return std::to_string(n);
}

// Has to match the page's text to the character, dash and blanks included. A null rate, with
// nothing to divide by, gives "– (of 0)"; a rate of 0.5 of 4 gives "50.0 % (of 4)".
std::string RateText(const ordered_json& r) {
    if (r["rate"].is_null()) return "– (of 0)";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %% (of %lld)", 100 * r["rate"].get<double>(),
                  static_cast<long long>(r["of"].get<int64_t>()));
    return text;
}

// A variant's row as the page must show it, from the store's answer.
ordered_json VariantRow(const std::string& key, const ordered_json& f) {
    ordered_json money = ordered_json::array();
    // One triple of currency, micros and events per entry, the form the page keeps in its revenue
    // cell's data.
    for (const auto& r : f["revenue"]) money.push_back({r["currency"], r["micros"], r["events"]});
    // The order is that of the "variants" rows in ANALYST_STATE: the key, then the seven cells
    // that slice(2, 9) takes, then the money. A column added to the page's table shifts both.
    return {key,
            FigureText(f["devices"]),
            FigureText(f["sessions"]),
            FigureText(f["levels"]["started"]),
            FigureText(f["levels"]["won"]),
            FigureText(f["levels"]["lost"]),
            RateText(f["win_rate"]),
            FigureText(f["rewarded_finished"]),
            money};
}

TEST(ViewerBrowserThreaded, TheAnalystsPanelsShowTheStoresFiguresAndSayWhatTheyLeaveOut) {
    if (access(CHROMIUM, X_OK) != 0)
        GTEST_SKIP() << "Chromium is not installed (" << CHROMIUM
                     << "); ./dev test installs Debian's package \"chromium\"";
    RunningServer server;
    // A short game (today's data) and four devices of known figures on two
    // earlier days, one of them without experiments.
    const GameRun game =
        PlayGame({server->LoggingUrl(), server->ConfigUrl(), server->CountryUrl()}, 1, 30);
    ASSERT_TRUE(game.started);
    // Sent straight to the server rather than through a game, and before the browser opens, so the
    // page finds these figures on its first load.
    for (const auto& body : DevServerTestSupport::AnalystFixture::Uploads())
        ASSERT_EQ(server.Post("/log/p1", body)->status, 200);

    HeadlessBrowser browser;
    ASSERT_TRUE(browser.started());
    ASSERT_TRUE(browser.Open(server->BaseUrl() + "/"));
    // Ready takes more than one variant row and the series caption, since the caption's data is
    // parsed by the same expression.
    const ordered_json page =
        WaitFor(browser, ANALYST_STATE, [](const ordered_json& s) { return s["ready"] == true; });
    ASSERT_TRUE(page.is_object() && page["ready"] == true) << page.dump();
    browser.Screenshot(std::filesystem::current_path() / "devserver-analyst.png");

    // Per variant, and the row of the beacons without experiments.
    const ordered_json variants = server.GetJson("/api/variants");
    // Built in the order of the server's answer, with the row of beacons without experiments last
    // and under an empty key. The comparison is of whole arrays, so the page's order counts too.
    ordered_json expected = ordered_json::array();
    for (const auto& v : variants["variants"])
        expected.push_back(VariantRow(
            v["experiment"].get<std::string>() + "=" + v["variant"].get<std::string>(), v));
    expected.push_back(VariantRow("", variants["without_experiments"]));
    EXPECT_EQ(page["variants"], expected);
    EXPECT_GE(variants["without_experiments"]["devices"], 2) << "device-c and device-d";

    // Revenue per network and per day.
    const ordered_json revenue = server.GetJson("/api/revenue");
    ordered_json networks = ordered_json::array(), days = ordered_json::array();
    for (const auto& n : revenue["by_network"])
        networks.push_back({n["network"], n["micros"], n["events"]});
    for (const auto& d : revenue["by_day"]) days.push_back({d["day"], d["network"], d["micros"]});
    EXPECT_EQ(page["networks"], networks);
    EXPECT_EQ(page["days"], days);
    EXPECT_GE(days.size(), 3u);

    // The funnel, and beacons per minute of the day the page shows.
    const ordered_json funnel = server.GetJson("/api/funnel");
    // The braces make an array of three figures. The parentheses around them are for the macro,
    // which would otherwise take the commas for its own.
    EXPECT_EQ(page["funnel"], (ordered_json{funnel["plays"]["ready"], funnel["plays"]["started"],
                                            funnel["plays"]["won"]}));
    // Asks for the day the page chose, so the two series can be compared; the check below then
    // confirms that this is also the day the server picks when none is named.
    const ordered_json series =
        server.GetJson("/api/series?day=" + page["seriesDay"].get<std::string>());
    EXPECT_EQ(page["seriesBeacons"], series["beacons"]);
    ordered_json minutes = ordered_json::array();
    for (const auto& m : series["minutes"]) minutes.push_back({m["start_ms"], m["beacons"]});
    EXPECT_EQ(page["seriesMinutes"], minutes);
    EXPECT_EQ(page["seriesDay"], server.GetJson("/api/series")["day"]) << "the newest day first";

    // Every device, the one whose configuration failed among them, with why.
    const ordered_json devices = server.GetJson("/api/devices");
    // Asserted first, because the loop below reads the page's list with the server's indexes.
    ASSERT_EQ(page["devices"].size(), devices["devices"].size());
    // The four devices of the uploads and the one that played the game.
    EXPECT_EQ(devices["total"], 5);
    // Set when the loop meets device-c. Without it, a list lacking that device would pass with the
    // reason never looked at.
    bool failedShown = false;
    for (size_t i = 0; i < devices["devices"].size(); ++i) {
        EXPECT_EQ(page["devices"][i][0], devices["devices"][i]["device_id"]);
        if (page["devices"][i][0] == "device-c") {
            failedShown = true;
            EXPECT_NE(page["devices"][i][1].get<std::string>().find("Connection refused"),
                      std::string::npos)
                << page["devices"][i].dump();
        }
    }
    EXPECT_TRUE(failedShown);

    // Every bounded list says how much of it is shown.
    const ordered_json sizes = server.GetJson("/api/sizes");
    const ordered_json totals = server.GetJson("/api/status")["totals"];
    // Each entry of "shown" is the number of rows shown, the number there are and the text, so [1]
    // is compared with the server's total and [0] with the page's own limit.
    EXPECT_EQ(page["shown"]["beacons-shown"][1], totals["beacons"]) << page["shown"].dump();
    EXPECT_EQ(page["shown"]["beacons-shown"][0],
              std::min<int64_t>(300, totals["beacons"].get<int64_t>()));
    EXPECT_EQ(page["shown"]["runs-shown"][1], sizes["runs"]);
    EXPECT_EQ(page["shown"]["devices-shown"][1], 5);
    EXPECT_EQ(page["shown"]["variants-shown"][1], variants["total"]);
    EXPECT_EQ(page["shown"]["requests-shown"][1], sizes["config_requests"]);
    EXPECT_EQ(page["shown"]["revenue-shown"][1], revenue["days_total"]);
    // Runs by their start time and number, not their raw milliseconds.
    for (const auto& name : page["runNames"]) {
        // The number is the start time as it stands in the uploads' run ids; a name containing it
        // would be the bare id.
        EXPECT_EQ(name.get<std::string>().find("1772366000000"), std::string::npos) << name;
        EXPECT_NE(name.get<std::string>().find(" · run "), std::string::npos) << name;
    }

    // The beacons in pages, each saying which of them it shows.
    const int64_t stored = totals["beacons"];
    // More than 40, so that the second page of 20 is a full one with further beacons after it.
    ASSERT_GT(stored, 40);
    // Goes to the newest page and, when that has arrived, to the older one. The expression's own
    // value is '0' and comes back at once, before the pages are there, so the text is waited for
    // below.
    browser.Evaluate(
        "viewer.maxRows = 20; pageBeacons('newest').then(() => pageBeacons('older')); '0'");
    const std::string older =
        "showing beacons 21–40 of " + std::to_string(stored) + ", newest first";
    const ordered_json paged = WaitFor(browser, ANALYST_STATE, [&](const ordered_json& s) {
        return s["shown"]["beacons-shown"][2] == older;
    });
    EXPECT_EQ(paged["shown"]["beacons-shown"][2], older) << paged["shown"].dump();
    EXPECT_EQ(paged["shown"]["beacons-shown"][0], 20);

    // A run's timeline in pages, each saying which part of the run it is.
    browser.Evaluate(
        "viewer.timelineLimit = 4; document.getElementById('f-run').value = "
        "'1772366000000__device-a'; filtersChanged(); '0'");
    // The total of 10 marks the moment when the chosen run's timeline has replaced what was there
    // before.
    const ordered_json first =
        WaitFor(browser, TIMELINE_STATE, [](const ordered_json& s) { return s["total"] == 10; });
    // The limit of 4 leaves six of the run's ten beacons for later pages, so the button for later
    // ones must be enabled.
    EXPECT_EQ(first["count"], 4) << first.dump();
    EXPECT_TRUE(first["later"]) << first.dump();
    EXPECT_NE(first["text"].get<std::string>().find("showing 4 of 10 beacons"), std::string::npos)
        << first.dump();
    browser.Evaluate("document.getElementById('timeline-later').click(); '0'");
    // Waits for the text to name record 4. With four records to a page and numbers from 0, the
    // first page ends at record 3 and the second is 4–7.
    const ordered_json second = WaitFor(browser, TIMELINE_STATE, [](const ordered_json& s) {
        return s["text"].get<std::string>().find("records 4") != std::string::npos;
    });
    EXPECT_NE(second["text"].get<std::string>().find("records 4–7"), std::string::npos)
        << second.dump();
}

}  // namespace
