#pragma once
// What an ad network stand-in does when asked to load or show an ad: the fill
// model. A scripted model plays one exact sequence per kind of ad (tests); a
// seeded model draws from realistic rates (the demo). Delays are counted on
// the SDK's delivery thread, in its clock (real time unless the SDK was given
// the player's). Both are safe from any thread.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>

namespace Sdk {

enum class AdKind { Interstitial, Rewarded, Banner };
const char* EnumName(AdKind kind);

enum class PaidPrecision { Unknown, Estimated, PublisherProvided, Precise };
const char* EnumName(PaidPrecision precision);

struct LoadOutcome {
    std::chrono::milliseconds delay{0};
    // No fill or a load error, with the network's message; absent: the ad fills.
    std::optional<std::string> error;
};

struct PaidOutcome {
    int64_t micros = 0;
    std::string currency = "USD";
    PaidPrecision precision = PaidPrecision::Precise;
};

struct RewardOutcome {
    std::string type = "coins";
    double amount = 0;
};

struct ShowOutcome {
    // The show fails before opening, with the network's message.
    std::optional<std::string> failure;
    std::chrono::milliseconds openDelay{0};
    std::optional<PaidOutcome> paid;  // raised once the ad opened
    bool click = false;               // the user taps the ad while it is open
    // Rewarded ads: the reward granted before the close; absent means the user
    // closed the ad early.
    std::optional<RewardOutcome> reward;
    std::chrono::milliseconds closeDelay{0};  // after opening
    // The reward is told this long after the close instead of just before it,
    // as some networks do.
    std::optional<std::chrono::milliseconds> rewardAfterClose;
    // A full-screen ad covers the game as on a phone: from its opening to its
    // close it takes the game's focus, and pauses the game too when `pausesGame`
    // (platform/engine/overlays.h).
    bool takesFocus = false;
    bool pausesGame = false;
    // The network tells of the close twice.
    bool closedTwice = false;
};

class AdFillModel {
  public:
    virtual ~AdFillModel() = default;
    // Absent: the request is never answered.
    virtual std::optional<LoadOutcome> NextLoad(AdKind kind) = 0;
    virtual std::optional<ShowOutcome> NextShow(AdKind kind) = 0;
};

// Plays the outcomes given, per kind, in order; once a kind's list is used up
// its requests are never answered, so a test sees exactly what it scripted.
class ScriptedFill : public AdFillModel {
  public:
    ScriptedFill& Load(AdKind kind, LoadOutcome outcome);
    ScriptedFill& Show(AdKind kind, ShowOutcome outcome);
    std::optional<LoadOutcome> NextLoad(AdKind kind) override;
    std::optional<ShowOutcome> NextShow(AdKind kind) override;

  private:
    std::mutex _mutex;
    std::map<AdKind, std::deque<LoadOutcome>> _loads;
    std::map<AdKind, std::deque<ShowOutcome>> _shows;
};

// Rates in [0, 1]; the same seed gives the same sequence of outcomes. The
// defaults are quick, for tests; Phone() is a phone's day.
struct FillRates {
    double noFill = 0.1;
    double showFailure = 0.03;
    double rewardedClosedEarly = 0.25;
    double click = 0.05;
    std::chrono::milliseconds minLoad{200}, maxLoad{1500};
    std::chrono::milliseconds openDelay{50};
    std::chrono::milliseconds minWatch{300}, maxWatch{1200};
    int64_t minMicros = 500, maxMicros = 25000;
    double rewardAmount = 50;
    // Full-screen ads take the game's focus; of those, this share also pauses it.
    bool takesFocus = false;
    double pausesGame = 0;
    // Of the rewards granted, this share is told after the close.
    double rewardAfterClose = 0;
    std::chrono::milliseconds minRewardLateness{100}, maxRewardLateness{600};

    // A phone's: watches of 15 to 30 s, nearly every rewarded video watched to
    // the end, ads that take focus and usually pause the game, a reward now and
    // then told after the close.
    static FillRates Phone();
};

class SeededFill : public AdFillModel {
  public:
    explicit SeededFill(uint32_t seed, FillRates rates = {});
    std::optional<LoadOutcome> NextLoad(AdKind kind) override;
    std::optional<ShowOutcome> NextShow(AdKind kind) override;

  private:
    bool Chance(double rate);
    std::chrono::milliseconds Between(std::chrono::milliseconds low,
                                      std::chrono::milliseconds high);
    const FillRates _rates;
    std::mutex _mutex;
    std::mt19937 _random;
};

}  // namespace Sdk
