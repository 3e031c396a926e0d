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
#include <fstream>
#include <thread>

#include "tests/devserver/devserver_support.h"
#include "tests/support/test_player.h"

namespace {

using DevServerTestSupport::GameRun;
using DevServerTestSupport::PlayGame;
using DevServerTestSupport::RunningServer;
using nlohmann::ordered_json;

const char* const CHROMIUM = "/usr/bin/chromium";

std::string DecodeBase64(const std::string& in) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    // Each character adds six bits, and a byte is taken from the top as soon as eight are there.
    // For "TWFu", T (19) and W (22) make 12 bits, 1238; shifted right by 4 that is 77, the letter
    // M, and 4 bits wait for the next character. The whole gives "Man".
    for (char c : in) {
        const size_t d = alphabet.find(c);
        if (d == std::string::npos) continue;  // padding
        // Bits already written are not cleared; they move up and out of the unsigned value, and
        // the mask below keeps them out of the byte.
        value = (value << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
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
        // When a pipe cannot be made, _pid stays -1 and started() says false.
        if (pipe(toBrowser) != 0 || pipe(fromBrowser) != 0) return;
        _pid = fork();
        if (_pid == 0) {
            dup2(toBrowser[0], 3);
            dup2(fromBrowser[1], 4);
            const int quiet = open("/dev/null", O_WRONLY);
            // The browser's own output would otherwise be mixed into the test's.
            dup2(quiet, 1);
            dup2(quiet, 2);
            // The child inherits the test's open descriptors, the dev server's sockets and the
            // other pipe ends among them. A copy held by the browser would keep those open after
            // this process closes its own.
            for (int fd = 5; fd < 1024; ++fd) close(fd);
            const std::string profile = "--user-data-dir=" + _profile.string();
            execl(CHROMIUM, CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu",
                  "--disable-dev-shm-usage", "--no-first-run", "--no-default-browser-check",
                  "--remote-debugging-pipe", "--window-size=1400,1100", profile.c_str(),
                  "about:blank", static_cast<char*>(nullptr));
            // Reached when execl fails. _exit leaves without running the test process's exit
            // handlers or flushing its copied output buffers a second time.
            _exit(127);
        }
        // These two ends belong to the browser. While this process held the write end of the
        // answers, read could not report the end of file when the browser exits.
        close(toBrowser[0]);
        close(fromBrowser[1]);
        _out = toBrowser[1];
        _in = fromBrowser[0];
    }
    ~HeadlessBrowser() {
        if (_pid > 0) {
            // The browser is first asked to close and then has about 5 seconds (50 times 100 ms)
            // to exit before it is killed. Both ways end in waitpid, so no zombie process is left.
            Send("Browser.close", ordered_json::object(), false);
            for (int i = 0; i < 50; ++i) {
                if (waitpid(_pid, nullptr, WNOHANG) == _pid) {
                    // Once the process has been reaped its number may be given to another, so it
                    // is forgotten here and the kill below is skipped.
                    _pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (_pid > 0) {
                kill(_pid, SIGKILL);
                waitpid(_pid, nullptr, 0);
            }
        }
        if (_out >= 0) close(_out);
        if (_in >= 0) close(_in);
    }

    // The command's "result", or null when the browser did not answer in time.
    ordered_json Send(const std::string& method, ordered_json params, bool inSession = true) {
        // Ids count up, so an answer can be matched to its command. Commands run one after
        // another: Send does not return before the answer, a failure or the 30 second deadline.
        ordered_json message = {
            {"id", ++_nextId}, {"method", method}, {"params", std::move(params)}};
        // Commands to the browser itself, such as opening a tab, pass false. The others go to the
        // page that Open attached to.
        if (inSession && !_session.empty()) message["sessionId"] = _session;
        // Adding the character '\0' makes the NUL part of the string, so size() counts it and it
        // is written along with the text.
        const std::string text = message.dump() + '\0';
        if (write(_out, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return nullptr;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // One read can bring several messages or a part of one. What follows the first NUL
            // stays in _buffer, also for the next call of Send.
            const size_t end = _buffer.find('\0');
            if (end != std::string::npos) {
                // With exceptions turned off, text that does not parse gives a value that is not
                // an object, and it is dropped like an unrelated message.
                ordered_json answer = ordered_json::parse(_buffer.substr(0, end), nullptr, false);
                _buffer.erase(0, end + 1);
                // Events from the browser carry no id and count as -1; an answer to an earlier
                // command that ran out of time has a smaller id. Both are skipped.
                if (answer.is_object() && answer.value("id", -1) == _nextId)
                    return answer.contains("result") ? answer["result"] : ordered_json(nullptr);
                continue;
            }
            pollfd p{_in, POLLIN, 0};
            // The short wait brings the loop back to the deadline check at least every 200 ms
            // while the browser is silent.
            if (poll(&p, 1, 200) <= 0) continue;
            char chunk[65536];
            const ssize_t n = read(_in, chunk, sizeof chunk);
            // Zero means the browser closed its end, so no answer can follow.
            if (n <= 0) return nullptr;
            _buffer.append(chunk, static_cast<size_t>(n));
        }
        return nullptr;
    }

    bool Open(const std::string& url) {
        // Opening takes two commands: one makes the tab, the other attaches to it. With flatten
        // set, the page's messages share this pipe and are told apart by the session id kept here.
        // True means attached; the page may still be loading.
        const ordered_json target = Send("Target.createTarget", {{"url", url}}, false);
        if (!target.is_object()) return false;
        const ordered_json attached = Send(
            "Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, false);
        if (!attached.is_object()) return false;
        _session = attached["sessionId"];
        return true;
    }

    // The page's answer to a JavaScript expression that yields JSON text.
    ordered_json Evaluate(const std::string& expression) {
        const ordered_json r =
            Send("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
        // A script that throws, for instance because an element is not there yet, yields no string
        // value. The caller gets null and can simply ask again.
        if (!r.is_object() || !r["result"].contains("value") || !r["result"]["value"].is_string())
            return nullptr;
        return ordered_json::parse(r["result"]["value"].get<std::string>(), nullptr, false);
    }

    bool Screenshot(const std::filesystem::path& file) {
        const ordered_json shot = Send("Page.captureScreenshot", {{"format", "png"}});
        if (!shot.is_object()) return false;
        // The picture arrives as base64 text inside the JSON answer. The temporary stream is
        // closed at the end of the statement, so the file is complete on return.
        std::ofstream(file, std::ios::binary) << DecodeBase64(shot["data"]);
        return true;
    }

    // Tells that the fork succeeded; whether the browser answers shows in Open.
    bool started() const { return _pid > 0; }

  private:
    std::filesystem::path _profile;
    pid_t _pid = -1;
    int _out = -1, _in = -1;
    int _nextId = 0;
    std::string _session;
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

template <class Pred>
ordered_json WaitForPage(HeadlessBrowser& browser, Pred done) {
    ordered_json state;
    // Up to 300 tries with 100 ms between them, so 30 seconds plus the time the answers take. When
    // the condition is not met, the last state is returned all the same, possibly null, so a test
    // can print what the page showed.
    for (int i = 0; i < 300; ++i) {
        state = browser.Evaluate(PAGE_STATE);
        // The check for an object comes first because the conditions index into the state.
        if (state.is_object() && done(state)) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return state;
}

TEST(ViewerBrowserThreaded, TheViewerShowsTheBeaconsCountsAndLossFiguresLive) {
    if (access(CHROMIUM, X_OK) != 0)
        GTEST_SKIP() << "Chromium is not installed (" << CHROMIUM
                     << "); ./dev test installs Debian's package \"chromium\"";
    RunningServer server;
    // Declared after the server, so the browser is closed while the server still runs.
    std::unique_ptr<HeadlessBrowser> browser;
    int64_t storedWhenConnected = -1;
    int64_t storedWhenShown = -1;
    ordered_json shown;
    const GameRun run = PlayGame(
        {server->LoggingUrl(), server->ConfigUrl(), server->CountryUrl()}, 3, 40, [&](int stretch) {
            // The game stands still while this function runs, as it is called between two
            // stretches on the thread that plays. A failed ASSERT in here leaves just this
            // function: the game plays on, and the checks after PlayGame still run.
            if (stretch == 0) {
                browser = std::make_unique<HeadlessBrowser>();
                ASSERT_TRUE(browser->started());
                ASSERT_TRUE(browser->Open(server->BaseUrl() + "/"))
                    << "Chromium did not open the page";
                const ordered_json state = WaitForPage(
                    *browser, [](const ordered_json& s) { return s["loaded"] && s["connected"]; });
                ASSERT_TRUE(state.is_object() && state["connected"]) << state.dump();
                // Read once the page is connected, so beacons stored later have to come through
                // the stream. One stored between the connection and this line is in both numbers,
                // which is why the live count is compared with "at least".
                storedWhenConnected = server->store().Totals()["beacons"];
            }
            if (stretch == 1 && browser) {
                // The stretch's beacons reached the page through the live stream,
                // and the figures followed. Uploads already on their way may still
                // land while the game waits here, so the server is asked again each time.
                shown = WaitForPage(*browser, [&](const ordered_json& s) {
                    const int64_t stored = server->store().Totals()["beacons"];
                    // Kept for the checks after the game, which need the total belonging to the
                    // state that was accepted and not the larger one at the end.
                    storedWhenShown = stored;
                    const ordered_json newest = server.GetJson("/api/beacons?limit=1")["beacons"];
                    // The order matters: newest must be known not to be empty before its first
                    // element is read, and likewise the loss table.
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
    EXPECT_EQ(shown["total"], std::to_string(storedWhenShown)) << shown.dump();
    EXPECT_GE(shown["live"].get<int64_t>(), storedWhenShown - storedWhenConnected) << shown.dump();
    const ordered_json runs = server.GetJson("/api/runs")["runs"];
    const ordered_json counts = server.GetJson("/api/counts")["counts"];
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_GT(shown["live"].get<int64_t>(), 0) << shown.dump();
    // The table shows 300 rows at most: a total of 120 gives 120 rows, a total of 412 gives 300.
    // An empty total counts as 0.
    EXPECT_EQ(shown["rows"],
              std::min<int64_t>(300, shown["total"].get<std::string>().empty()
                                         ? 0
                                         : std::stoll(shown["total"].get<std::string>())));
    EXPECT_FALSE(shown["firstEvent"].get<std::string>().empty());
    ASSERT_EQ(shown["loss"].size(), 1u) << shown.dump();
    EXPECT_EQ(shown["loss"][0]["run"], run.runId);
    // The figures come from data attributes of the row, which are text, so they are compared with
    // "0" and not with a number.
    EXPECT_EQ(shown["loss"][0]["missing"], "0");
    EXPECT_EQ(shown["loss"][0]["repeated"], "0");
    ASSERT_FALSE(shown["counts"].empty());
    // Counts at the moment the page was read: the game had paused, so they are the
    // counts of everything stored by then.
    int64_t countedOnPage = 0;
    for (const auto& c : shown["counts"]) countedOnPage += c[1].get<int64_t>();
    // The page's counts are held against the page's own total. The server's counts were read after
    // the third stretch and the quit, when more may have been stored.
    EXPECT_EQ(std::to_string(countedOnPage), shown["total"]);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::current_path() / "devserver-viewer.png"));
    EXPECT_GT(counts.size(), 5u);
}

}  // namespace
