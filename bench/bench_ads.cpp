// Main-thread cost of the ad provider base: one network event handled (state
// looked up, payload built, ad event tracked), the same event handed over from
// the main loop's inbox in a frame (against an empty frame), and one show
// request whose provider closes the ad at once.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/async/main_loop.h"
#include "tests/support/test_player.h"
#include "zentlib/ads/base_ads.h"
#include "zentlib/bootstrap/zentlib_infra.h"

using namespace Zentro::Zentlib;

namespace {

class BenchAds : public BaseAds {
  public:
    BenchAds() : BaseAds("Bench", false) {}
    std::optional<bool> IsActuallyShowingVideo() override { return false; }
    using BaseAds::BaseAdOpenAndVisible;

  protected:
    void DoInit() override {}
    void DoShowBanner() override {}
    void DoHideBanner() override {}
    bool IsReadyInAdSystem(AdType) override { return true; }
    void DoShowVideo(AdType type) override {
        BaseAdFinishedAndClosed(type, AdShowResult::Finished);
    }
    ordered_json GetNotReadyEventData(AdType) override { return nullptr; }
    ordered_json GetAdSystemCommonEventData() override { return nullptr; }
};

struct World {
    World() {
        setenv("ZENTLIB_LOGGING_URL", "http://127.0.0.1:9", 1);
        auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir("zentlib-bench"));
        options.device = Vexel::DeviceProfile::AndroidPhone();
        player = std::make_unique<Vexel::Player>(options);
        infra = std::make_unique<ZentlibInfra>("fizz-bloom");
        ads.Init();
        ads.showTimeoutSeconds = 0;  // no timer per request: the request alone is measured
    }
    std::unique_ptr<Vexel::Player> player;
    std::unique_ptr<ZentlibInfra> infra;
    BenchAds ads;
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_AdEventHandledOnTheMainThread(benchmark::State& state) {
    World& world = TheWorld();
    for (auto _ : state) world.ads.BaseAdOpenAndVisible(AdType::VideoInterstitial);
}
BENCHMARK(BM_AdEventHandledOnTheMainThread);

void BM_AdEventPostedAndHandledInAFrame(benchmark::State& state) {
    World& world = TheWorld();
    for (auto _ : state) {
        Tasks::MainLoop::PostToCurrent(
            [&world] { world.ads.BaseAdOpenAndVisible(AdType::VideoInterstitial); });
        world.player->RunFrames(1);
    }
}
BENCHMARK(BM_AdEventPostedAndHandledInAFrame);

void BM_EmptyFrame(benchmark::State& state) {
    World& world = TheWorld();
    for (auto _ : state) world.player->RunFrames(1);
}
BENCHMARK(BM_EmptyFrame);

void BM_ShowVideoClosedAtOnce(benchmark::State& state) {
    World& world = TheWorld();
    for (auto _ : state) {
        auto show = world.ads.ShowVideo(AdType::VideoRewarded, "Game_Rewarded", 0);
        benchmark::DoNotOptimize(show.Result());
    }
}
BENCHMARK(BM_ShowVideoClosedAtOnce);

}  // namespace
