/*
 * Drives the scripted InstallAttribution SDK from configuration through Start to its deliveries
 * and teardown. The script holds the attribution text, its delay and the delays of the consent
 * changes; the retrieve and consent switches, read at Start, decide which of these are delivered.
 * Handlers run on the SDK's own thread and write to a journal, which the tests read after
 * WaitForDeliveries. Sleeping holds the deliveries back, and a single instance may exist at a
 * time.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/engine/exception.h"
#include "platform/sdk/install_attribution.h"
#include "tests/platform/sdk_test_support.h"

using Sdk::InstallAttribution;
using namespace std::chrono_literals;

namespace {

using SdkTests::WAIT;

// What the handlers heard, and on which thread.
using Heard = SdkTests::Journal;

// The handlers hold the journal by shared pointer, so it stays alive for as long as the SDK keeps
// them. Call this before Start if the first deliveries are to be heard.
void Subscribe(InstallAttribution& sdk, const std::shared_ptr<Heard>& heard) {
    sdk.SetAttributionHandler([heard](const std::string& a) { heard->Add("attribution " + a); });
    sdk.SetConsentStatusChangeHandler([heard] { heard->Add("consent"); });
}

}  // namespace

TEST(InstallAttribution, RecordsEveryCallInTheOrderItWasMade) {
    InstallAttribution sdk;
    sdk.SetLogLevel(InstallAttribution::LogLevel::Warn);
    sdk.SetAppGuid("test-app-guid");
    sdk.SetRetrieveAttribution(true);
    sdk.SetIntelligentConsentManagement(false);
    sdk.SetPartnerName("");
    sdk.SetPartnerApp("partner app");
    sdk.SetSleep(false);
    sdk.SetAppLimitAdTracking(false);
    sdk.SetAttributionHandler([](const std::string&) {});
    sdk.SetConsentStatusChangeHandler(nullptr);
    sdk.Start();
    EXPECT_EQ(sdk.GetAttribution(), "") << "nothing is retrieved without a scripted result";
    sdk.Start();
    // Handlers are recorded by presence, as "handler" or "none" for null. GetAttribution is
    // recorded too although it only reads, and a repeated Start gets its own entry.
    EXPECT_EQ(sdk.Calls(), (std::vector<std::string>{
                               "SetLogLevel(Warn)",
                               "SetAppGuid(test-app-guid)",
                               "SetRetrieveAttribution(true)",
                               "SetIntelligentConsentManagement(false)",
                               "SetPartnerName()",
                               "SetPartnerApp(partner app)",
                               "SetSleep(false)",
                               "SetAppLimitAdTracking(false)",
                               "SetAttributionHandler(handler)",
                               "SetConsentStatusChangeHandler(none)",
                               "Start()",
                               "GetAttribution()",
                               "Start()",
                           }));
}

TEST(InstallAttribution, OneRunsAtATimeAndTheLibraryFindsIt) {
    EXPECT_EQ(InstallAttribution::TryCurrent(), nullptr);
    EXPECT_THROW(InstallAttribution::Current(), Vexel::InvalidOperationException);
    {
        InstallAttribution sdk;
        EXPECT_EQ(&InstallAttribution::Current(), &sdk);
        // The constructor throws, so no second object exists and there is no destructor run that
        // could clear the registration of the first.
        EXPECT_THROW(InstallAttribution second, Vexel::InvalidOperationException);
        EXPECT_EQ(&InstallAttribution::Current(), &sdk) << "a refused second one changes nothing";
    }
    EXPECT_EQ(InstallAttribution::TryCurrent(), nullptr);
    // Destroying the first instance freed the place, so a new one can be made and becomes the
    // current one.
    InstallAttribution again;
    EXPECT_EQ(InstallAttribution::TryCurrent(), &again);
}

TEST(InstallAttributionThreaded, DeliversOnItsOwnThreadInDueOrder) {
    auto heard = std::make_shared<Heard>();
    // Attribution is due at 20 ms and the consent changes at 5 ms and 40 ms, so the attribution
    // must arrive between the two consent events.
    InstallAttribution sdk({R"({"network":"organic"})", 20ms, {5ms, 40ms}});
    sdk.SetRetrieveAttribution(true);
    sdk.SetIntelligentConsentManagement(true);
    Subscribe(sdk, heard);
    // Retrieval begins with Start, so the scripted text is not readable yet even though the switch
    // is on.
    EXPECT_EQ(sdk.GetAttribution(), "");
    sdk.Start();
    ASSERT_TRUE(sdk.WaitForDeliveries(WAIT));

    EXPECT_EQ(heard->Events(), (std::vector<std::string>{
                                   "consent", R"(attribution {"network":"organic"})", "consent"}));
    EXPECT_EQ(sdk.GetAttribution(), R"({"network":"organic"})");
    // The journal keeps the thread of each event; all of them must be the SDK's delivery thread
    // and none the test's.
    for (auto id : heard->threads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, sdk.deliveryThreadId());
    }
}

TEST(InstallAttributionThreaded, DeliversOnlyWhatItsStartConfigurationAskedFor) {
    struct Case {
        bool retrieve, manageConsent;
        std::vector<std::string> events;
        std::string attribution;
    };
    // Consent is due at 1 ms and attribution at 10 ms, which fixes their order when both are on.
    // With retrieval off, the text stays empty for GetAttribution as well, not just for the
    // handler.
    const Case cases[] = {
        {true, true, {"consent", "attribution ok"}, "ok"},
        {true, false, {"attribution ok"}, "ok"},
        {false, true, {"consent"}, ""},
        {false, false, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "retrieve " << c.retrieve << ", consent " << c.manageConsent);
        auto heard = std::make_shared<Heard>();
        InstallAttribution sdk({"ok", 10ms, {1ms}});
        sdk.SetRetrieveAttribution(c.retrieve);
        sdk.SetIntelligentConsentManagement(c.manageConsent);
        Subscribe(sdk, heard);
        sdk.Start();
        // Read once at start: turning both on afterwards changes nothing.
        sdk.SetRetrieveAttribution(true);
        sdk.SetIntelligentConsentManagement(true);
        ASSERT_TRUE(sdk.WaitForDeliveries(WAIT));
        EXPECT_EQ(heard->Events(), c.events);
        EXPECT_EQ(sdk.GetAttribution(), c.attribution);
    }
}

TEST(InstallAttributionThreaded, TheHandlerSetAtDeliveryTimeIsTheOneCalled) {
    auto heard = std::make_shared<Heard>();
    InstallAttribution sdk({"late", 0ms, {}});
    sdk.SetRetrieveAttribution(true);
    sdk.SetSleep(true);  // holds the delivery until the handlers are swapped
    sdk.SetAttributionHandler([heard](const std::string& a) { heard->Add("first " + a); });
    sdk.Start();
    // Replaces the handler after Start but before waking. Hearing "second late" alone shows that
    // the handler is looked up when the delivery runs, not stored at Start.
    sdk.SetAttributionHandler([heard](const std::string& a) { heard->Add("second " + a); });
    sdk.SetSleep(false);
    ASSERT_TRUE(sdk.WaitForDeliveries(WAIT));
    EXPECT_EQ(heard->Events(), std::vector<std::string>{"second late"});
}

TEST(InstallAttributionThreaded, WithoutAHandlerTheResultIsStillRetrieved) {
    InstallAttribution sdk({"kept", 0ms, {}});
    sdk.SetRetrieveAttribution(true);
    sdk.Start();
    // With no handler to signal the test, waiting for the deliveries is the way to know that the
    // text has been stored.
    ASSERT_TRUE(sdk.WaitForDeliveries(WAIT));
    EXPECT_EQ(sdk.GetAttribution(), "kept");
}

TEST(InstallAttributionThreaded, AnSdkStartedAsleepBeginsItsWorkWhenWoken) {
    auto heard = std::make_shared<Heard>();
    InstallAttribution sdk({"woken", 0ms, {}});
    sdk.SetRetrieveAttribution(true);
    sdk.SetSleep(true);
    Subscribe(sdk, heard);
    sdk.Start();
    // Returns true although the SDK was started, because a sleeping SDK has queued nothing to wait
    // for.
    ASSERT_TRUE(sdk.WaitForDeliveries(WAIT));
    EXPECT_TRUE(heard->Events().empty()) << "asleep: nothing was scheduled";
    EXPECT_EQ(sdk.GetAttribution(), "");
    // Waking queues what Start left undone, so Start need not be called again.
    sdk.SetSleep(false);
    ASSERT_TRUE(sdk.WaitForDeliveries(WAIT));
    EXPECT_EQ(heard->Events(), std::vector<std::string>{"attribution woken"});
}

TEST(InstallAttributionThreaded, TeardownDropsPendingDeliveriesAndWaitsForARunningOne) {
    auto heard = std::make_shared<Heard>();
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // Consent is due at once and attribution in an hour: one delivery can be caught running while
    // the other is certain to be still pending.
    auto sdk = std::make_unique<InstallAttribution>(
        InstallAttribution::Script{"never", std::chrono::hours(1), {0ms}});
    sdk->SetRetrieveAttribution(true);
    sdk->SetIntelligentConsentManagement(true);
    sdk->SetAttributionHandler([heard](const std::string& a) { heard->Add(a); });
    sdk->SetConsentStatusChangeHandler([&entered, released, finished] {
        entered.set_value();
        // Blocks the delivery thread inside the handler, so that the SDK is torn down around a
        // delivery that has already begun.
        released.wait();
        finished->store(true);
    });
    sdk->Start();
    // Without this wait the SDK could be destroyed before the consent delivery started, and it
    // would then be dropped rather than waited for.
    entered.get_future().wait();
    // The consent handler is running; the attribution is an hour away.
    std::thread destroyer([&] {
        // The release has to come before the reset: destruction waits for the running handler,
        // which itself waits for this promise, so the opposite order would never finish.
        release.set_value();
        sdk.reset();
    });
    destroyer.join();
    EXPECT_TRUE(finished->load()) << "the running delivery ended before the SDK did";
    EXPECT_TRUE(heard->Events().empty()) << "the pending delivery was dropped";
    EXPECT_EQ(InstallAttribution::TryCurrent(), nullptr);
}
