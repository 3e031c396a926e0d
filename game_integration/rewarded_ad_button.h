#pragma once
// The level screen's "watch a video for coins" button: runs the hub's rewarded
// flow and, when the video was watched to the end, credits the kit's coins for
// a rewarded ad and tells the player in an alert over the level screen. The
// game's music is off around the flow when videos play with sound.
//
// Sits on an object that has the player's standard button; a click starts the
// flow and nothing waits for it. Main thread only.
#include "platform/async/task.h"
#include "platform/engine/scene_object.h"

namespace FizzBloom {

class RewardedAdButton : public Vexel::Component {
  public:
    static constexpr const char* REWARD_TITLE = "Reward";

    // Fire and forget; the flow outlives the button (a scene load may end the
    // button while the video plays) and never touches it after its start.
    void ShowRewardedAd();
    // Credits the coins; the alert only when a level screen is there to carry it.
    static void GrantReward();

    // The flow itself, for those who want to wait for it.
    static Tasks::Task<void> RunRewardedFlow();

  protected:
    void Awake() override;
};

}  // namespace FizzBloom
