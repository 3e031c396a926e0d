// The dev server over real sockets: uploads checked and stored, configuration
// files checked on change, the country table, the loss figures and the live
// stream. Every test runs the server's threads.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <thread>

#include "tests/devserver/devserver_support.h"
#include "tests/support/test_player.h"

namespace {

using DevServerTestSupport::RunningServer;
using DevServerTestSupport::UploadBody;
using nlohmann::ordered_json;

// The loss test asks for beacons with device=device-a and expects one of this run, so the part
// after the double underscore must stay in step with that query.
const char* const RUN_A = "1772366000000__device-a";

void WriteConfig(RunningServer& server, const std::string& name, const std::string& text) {
    // A new modification time even within the file system's time granularity.
    const auto path = server.configDir() / name;
    // Needed before the first write, as a test may not have made the folder yet. Nothing happens
    // if it already exists.
    std::filesystem::create_directories(server.configDir());
    const bool existed = std::filesystem::exists(path);
    // Read before the write, since the write replaces it. A new file has no earlier time, so the
    // value stays at its default and is not used.
    const auto before =
        existed ? std::filesystem::last_write_time(path) : std::filesystem::file_time_type{};
    TestSupport::WriteTextFile(path, text);
    // Two writes within one clock tick leave equal times, and the change would then look like no
    // change. Moving the time one second past the old one makes the second write visible.
    if (existed && std::filesystem::last_write_time(path) == before)
        std::filesystem::last_write_time(path, before + std::chrono::seconds(1));
}

// The expected log line below repeats these four values in this order, and the request list is
// checked against two of them. Change them together.
const char* const CONFIG_QUERY = "?device_id=device-a&system=fizz-bloom&env=dev&app_version=1.4.2";

TEST(DevServerThreaded, AMalformedUploadIsAnsweredWithAnErrorAndStoredNowhere) {
    RunningServer server;
    // The arguments are the run, the first record number, the number of beacons and the batch
    // number: here records 0 to 2 in batch 0.
    ordered_json body = ordered_json::parse(UploadBody(RUN_A, 0, 3, 0));
    // Only the third beacon is spoiled. Its data must be a string that holds JSON, so an object
    // there is refused, and the error names it by its index from zero, beacons[2].
    body["beacons"][2]["data"] = ordered_json::object({{"level_num", 2}});
    auto refused = server.Post("/log/p1", body.dump());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(ordered_json::parse(refused->body)["error"],
              "beacons[2].data: expected a JSON string, got Object");
    EXPECT_EQ(server->store().Totals()["beacons"], 0) << "not even the two good beacons";
    EXPECT_EQ(server->store().Totals()["batches"], 0);
    // The body has not changed since it was posted, so dumping it again gives the same bytes and
    // the logged size can be compared exactly.
    EXPECT_TRUE(server.Logged("logging: refused an upload of " +
                              std::to_string(body.dump().size()) +
                              " bytes: beacons[2].data: expected a JSON string, got Object"));

    // The same run, record numbers and batch number again, now well formed. If the refused upload
    // had left its key behind, this one could pass for a repeat and add nothing. The totals are
    // read straight after the answer, without a wait, so the batch must be stored before the 200
    // is sent.
    auto stored = server.Post("/log/p1", UploadBody(RUN_A, 0, 3, 0));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, 200);
    EXPECT_EQ(stored->body, "{}") << "the library reads the answer as JSON";
    EXPECT_EQ(server->store().Totals()["beacons"], 3) << "an answered batch is a stored batch";
}

TEST(DevServerThreaded, ABodyOverTheBoundIsRefusedBeforeItIsRead) {
    DevServer::DevServerOptions options;
    options.maxBodyBytes = 4096;
    RunningServer server(options);
    const std::string big = UploadBody(RUN_A, 0, 60, 0);
    // Guards the test itself: if the beacons ever became so small that 60 of them fit in 4096
    // bytes, the 413 below would no longer be what is tested.
    ASSERT_GT(big.size(), 4096u);
    auto res = server.Post("/log/p1", big);
    // The client must get a proper answer, not just a broken connection, even though its body was
    // not accepted.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(server->store().Totals()["beacons"], 0);
}

TEST(DevServerThreaded, AConfigurationFileThatStopsParsingKeepsThePreviousOneServed) {
    RunningServer server;
    // The line breaks matter: the refused file below has the same layout, and its error is
    // expected at a given line and column.
    const std::string good = "{\n  \"_version\": \"1.1.0\",\n  \"wheel_of_fortune\": false\n}\n";
    WriteConfig(server, "fizz-bloom.json", good);
    auto first = server.Get(std::string("/config/fizz-bloom/config.json") + CONFIG_QUERY);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    // Compared byte for byte, with spaces and line breaks, so the server must send the file's own
    // text and not JSON it has written anew.
    EXPECT_EQ(first->body, good);
    EXPECT_TRUE(server.Logged(
        "config: GET /config/fizz-bloom/config.json device_id=device-a system=fizz-bloom env=dev "
        "app_version=1.4.2 -> 200, version 1.1.0"))
        << "the four query attributes are logged";

    WriteConfig(server, "fizz-bloom.json",
                "{\n  \"_version\": \"1.2.0\",\n  \"wheel_of_fortune\": null\n}\n");
    auto second = server.Get(std::string("/config/fizz-bloom/config.json") + CONFIG_QUERY);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(second->body, good) << "the previous good file stays served";
    EXPECT_TRUE(server.Logged(
        "config: fizz-bloom.json:3:3: Unsupported property type in config: Null (refused; the "
        "previous good file stays served)"));
    // The folder holds one file, so it is the first entry. Message and line describe the refused
    // text, while the version is still 1.1.0, that of the file being served.
    const ordered_json status = server.GetJson("/api/status")["config"]["files"][0];
    EXPECT_EQ(status["status"], "refused, previous file served");
    EXPECT_EQ(status["message"], "Unsupported property type in config: Null");
    EXPECT_EQ(status["line"], 3);
    EXPECT_EQ(status["version"], "1.1.0");

    // A refusal is not final: the next good text replaces the old one, and version 1.2.0 can be
    // used though a refused file carried it.
    const std::string fixed = "{\"_version\": \"1.2.0\", \"wheel_of_fortune\": true}";
    WriteConfig(server, "fizz-bloom.json", fixed);
    EXPECT_EQ(server.Get("/config/fizz-bloom/config.json")->body, fixed);

    // A missing file is treated differently from a broken one: the last good text is not served
    // after the file is gone.
    std::filesystem::remove(server.configDir() / "fizz-bloom.json");
    EXPECT_EQ(server.Get("/config/fizz-bloom/config.json")->status, 403)
        << "403 is the library's 'no file'";
    const auto requests = server.GetJson("/api/requests")["requests"];
    // Four configuration requests were made: two with the query, one for the fixed file and one
    // after the removal. The calls to /api/status and /api/requests are not in the list.
    ASSERT_EQ(requests.size(), 4u);
    // The newest request comes first, so index 3 is the very first one, which carried the query,
    // and index 0 is the one answered with 403.
    EXPECT_EQ(requests[3]["device_id"], "device-a");
    EXPECT_EQ(requests[3]["app_version"], "1.4.2");
    EXPECT_EQ(requests[0]["status"], 403);
}

TEST(DevServerThreaded, RequestsReachNoFileOutsideTheConfigurationFolder) {
    RunningServer server;
    // A request for /config/NAME/config.json is served from NAME.json, so this file is what the
    // name "secret" would reach in its own folder. Its version 9.0 is the mark looked for in the
    // answers.
    const auto outside = server.dataDir() / "secret.json";
    TestSupport::WriteTextFile(outside, "{\"_version\": \"9.0\"}");
    std::filesystem::create_directories(server.configDir());
    // Here the name itself is harmless and lies inside the folder; only the file behind it is
    // outside. A check of the path's text alone would let it through.
    std::filesystem::create_symlink(outside, server.configDir() / "linked.json");
    // The ways tried are an encoded slash, plain parent dots, a name that starts with a dot, the
    // link, and dots and slash both encoded.
    for (const char* target : {"/config/..%2Fsecret/config.json", "/config/../secret/config.json",
                               "/config/.hidden/config.json", "/config/linked/config.json",
                               "/config/%2e%2e%2fsecret/config.json"}) {
        auto res = server.Get(target);
        ASSERT_TRUE(res) << target;
        // Any status but 200 will do, but the outside file's text must not show up in an error
        // answer either.
        EXPECT_NE(res->status, 200) << target;
        EXPECT_EQ(res->body.find("9.0"), std::string::npos) << target;
    }
}

TEST(DevServerThreaded, TheCountryIsSetForEveryoneOrPerDevice) {
    RunningServer server;
    EXPECT_EQ(server.Get("/country/")->body, R"({"cc":"DE"})");
    auto notJson = server.Post("/api/country", R"({"cc":"FR"})", "text/plain");
    EXPECT_EQ(notJson->status, 415) << "only the viewer's own JSON requests change the table";
    // Post without a content type counts as JSON: this request is accepted where the same body as
    // text/plain got 415.
    EXPECT_EQ(server.Post("/api/country", R"({"cc":"FR"})")->status, 200);
    EXPECT_EQ(server.Post("/api/country", R"({"device_id":"device-b","cc":"JP"})")->status, 200);
    EXPECT_EQ(server.Get("/country/")->body, R"({"cc":"FR"})");
    EXPECT_EQ(server.Get("/country/device-b/")->body, R"({"cc":"JP"})");
    // device-c has no entry of its own and gets the country set for everyone; device-b's entry
    // wins over that one.
    EXPECT_EQ(server.Get("/country/device-c/")->body, R"({"cc":"FR"})");
    auto bad = server.Post("/api/country", R"({"cc":"France"})");
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(ordered_json::parse(bad->body)["error"],
              "not a country code (two or three letters or digits)");
    // A null country removes the device's entry. device-b then follows the general FR, not the DE
    // the server started with.
    EXPECT_EQ(server.Post("/api/country", R"({"device_id":"device-b","cc":null})")->status, 200);
    EXPECT_EQ(server.Get("/country/device-b/")->body, R"({"cc":"FR"})");
}

TEST(DevServerThreaded, LossFiguresCountMissingAndRepeatedNumbersAndLateBeacons) {
    DevServer::DevServerOptions options;
    options.lateMs = 60000;
    RunningServer server(options);
    // Batch 0: records 0-4; batch 1 (records 5-7) never arrives; batch 2: 8-9, sent
    // twice (kept once, counted as a repeat); batch 3: 10-11, waited two minutes
    // on the device.
    ASSERT_EQ(server.Post("/log/p1", UploadBody(RUN_A, 0, 5, 0))->status, 200);
    ASSERT_EQ(server.Post("/log/p1", UploadBody(RUN_A, 8, 2, 2))->status, 200);
    ASSERT_EQ(server.Post("/log/p1", UploadBody(RUN_A, 8, 2, 2))->status, 200);
    ASSERT_EQ(server.Post("/log/p1", UploadBody(RUN_A, 10, 2, 3, 120000))->status, 200);
    // The second run starts at record 100 and batch 9. Gaps are counted from the first number seen
    // in a run, so the numbers below 100 are not missing.
    ASSERT_EQ(server.Post("/log/p1", UploadBody("1772366999999__device-b", 100, 3, 9))->status,
              200);

    const ordered_json runs = server.GetJson("/api/runs")["runs"];
    ASSERT_EQ(runs.size(), 2u);
    // The run of device-b has both the later number in its id and the later upload, and it is
    // listed first, so the first run is at index 1.
    const ordered_json& a = runs[1];
    EXPECT_EQ(a["run_id"], RUN_A);
    EXPECT_EQ(a["beacons"], 9) << "the batch sent twice is stored once";
    // Records 0 to 11 make 12 numbers. 5 + 2 + 2 = 9 were seen, records 5 to 7 are the 3 gaps, and
    // the 2 repeats are records 8 and 9 sent again.
    EXPECT_EQ(a["record"],
              ordered_json::parse(R"({"first":0,"last":11,"seen":9,"gaps":3,"repeats":2})"));
    // Four uploads arrived, the repeated one included, so batches is 4 although only three numbers
    // were seen. Batch 1 is the gap.
    EXPECT_EQ(a["transmit"],
              ordered_json::parse(R"({"first":0,"last":3,"batches":4,"gaps":1,"repeats":1})"));
    // Both beacons of batch 3 waited about 120 seconds, over the 60 second bound set above; the
    // other uploads stay below it.
    EXPECT_EQ(a["late"], 2);
    EXPECT_EQ(a["max_wait_ms"], 120002);
    const ordered_json& b = runs[0];
    EXPECT_EQ(b["record"]["gaps"], 0);
    EXPECT_EQ(b["record"]["repeats"], 0);
    EXPECT_EQ(b["transmit"]["gaps"], 0);
    EXPECT_EQ(b["late"], 0);

    const ordered_json counts = server.GetJson("/api/counts?run=" + std::string(RUN_A))["counts"];
    // The counts add up to the 9 stored beacons, 6 + 3, with the more frequent event first. The
    // single warning is record 4, as the next query shows.
    EXPECT_EQ(counts, ordered_json::parse(R"([{"event":"level.start","count":6,"warn":1,"error":0},
                                              {"event":"app.open","count":3,"warn":0,"error":0}])"));
    const ordered_json warn = server.GetJson("/api/beacons?level=warn&device=device-a")["beacons"];
    ASSERT_EQ(warn.size(), 1u);
    EXPECT_EQ(warn[0]["record_num"], 4);
    const ordered_json timeline = server.GetJson("/api/timeline?run=" + std::string(RUN_A));
    EXPECT_EQ(timeline["beacons"].size(), 9u);
    // Records 0 to 4 fill the indexes 0 to 4, so index 5 holds record 8, the next one that
    // arrived.
    EXPECT_EQ(timeline["beacons"][5]["record_num"], 8) << "ordered by record number";
}

// Reads the live stream on a thread of its own until it has `wanted` events.
class StreamReader {
  public:
    StreamReader(int port, size_t wanted) : _client("127.0.0.1", port), _wanted(wanted) {
        // Set before the thread starts, since only that thread uses the client afterwards. It also
        // limits how long a silent stream can hold up the join in the destructor.
        _client.set_read_timeout(std::chrono::seconds(30));
        _thread = std::thread([this] {
            _client.Get("/api/stream", [this](const char* data, size_t size) {
                std::lock_guard lock(_mutex);
                _text.append(data, size);
                // The first bytes of any kind count as connected, so the server must send
                // something when the stream opens, before there is a beacon.
                _connected = true;
                _changed.notify_all();
                // Returning false makes the client library give up the request, which is how an
                // endless stream is left once enough events are in. The lock taken above is still
                // held here, as Events needs.
                return Events() < _wanted;
            });
            std::lock_guard lock(_mutex);
            // Set however the request ended. Without it a broken connection would leave
            // WaitForEvents waiting out its full time.
            _ended = true;
            _changed.notify_all();
        });
    }
    ~StreamReader() {
        // Waits until the request returns: after the wanted number of events, on a broken stream,
        // or after the read timeout.
        if (_thread.joinable()) _thread.join();
    }
    bool WaitConnected() {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(20), [&] { return _connected; });
    }
    std::string WaitForEvents() {
        std::unique_lock lock(_mutex);
        // The result is not checked here: after a timeout or an early end the text so far is
        // returned, and the caller can show it in its failure message.
        _changed.wait_for(lock, std::chrono::seconds(20),
                          [&] { return Events() >= _wanted || _ended; });
        return _text;
    }

  private:
    // Reads the shared text without locking, so the caller must hold the mutex. The stream
    // callback and the wait condition both do.
    size_t Events() const {
        size_t n = 0;
        for (size_t at = _text.find("data: "); at != std::string::npos;
             at = _text.find("data: ", at + 1))
            ++n;
        return n;
    }
    httplib::Client _client;
    size_t _wanted;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::string _text;
    bool _connected = false;
    bool _ended = false;
    std::thread _thread;
};

TEST(DevServerThreaded, TheLiveStreamCarriesEachStoredBeaconOnce) {
    RunningServer server;
    StreamReader reader(server->port(), 3);
    // The upload must come after the stream is open, since the test expects its beacons as live
    // events.
    ASSERT_TRUE(reader.WaitConnected());
    ASSERT_EQ(server.Post("/log/p1", UploadBody(RUN_A, 20, 3, 4))->status, 200);
    const std::string text = reader.WaitForEvents();
    std::vector<ordered_json> events;
    // The 6 is the length of "data: ". With the mark at 10 and the line's end at 50, the JSON
    // starts at 16 and is 50 - 10 - 6 = 34 characters long.
    for (size_t at = text.find("data: "); at != std::string::npos; at = text.find("data: ", at + 1))
        events.push_back(ordered_json::parse(text.substr(at + 6, text.find('\n', at) - at - 6)));
    ASSERT_EQ(events.size(), 3u) << text;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[static_cast<size_t>(i)]["record_num"], 20 + i);
        EXPECT_EQ(events[static_cast<size_t>(i)]["run_id"], RUN_A);
        EXPECT_EQ(events[static_cast<size_t>(i)]["transmit_num"], 4);
    }
    // In a new store the third beacon has id 3: the ids count stored beacons, not the record
    // numbers 20 to 22.
    EXPECT_NE(text.find("id: 3\n"), std::string::npos) << "ids let a viewer resume";
}

}  // namespace
