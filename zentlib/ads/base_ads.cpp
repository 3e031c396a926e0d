/*
 * Runs show requests and network callbacks against one State record per ad type. ShowVideo starts
 * a ready ad and suspends its caller on the record's completionTask; a close or failure callback
 * later reaches HandleAdCleanup, which frees the record and resumes the caller. A request that
 * finds no ad fails at once but may leave a time window, which HandleDelayedShow uses when
 * BaseAdLoadedAndReady arrives. Init must come first, because it creates the records that the
 * other methods look up.
 */
#include "zentlib/ads/base_ads.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/async/delay.h"
#include "platform/async/main_loop.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "platform/engine/time.h"
#include "zentlib/analytics/zentro_analytics.h"

namespace Zentro::Zentlib {

namespace {
bool FullScreen(AdType type) {
    return type == AdType::VideoInterstitial || type == AdType::VideoRewarded;
}
}  // namespace

BaseAds::BaseAds(std::string adsystem, bool testMode)
    : _adsystem(std::move(adsystem)), _testMode(testMode) {}

BaseAds::~BaseAds() {
    // A requester still waiting hears `Failed` rather than never: its
    // suspended request would otherwise hold itself alive for good.
    for (auto& [type, state] : _states) {
        // Moving the source out leaves the record empty before the requester is told.
        if (auto pending = std::move(state.completionTask))
            pending->TrySetResult(AdShowResult::Failed);
    }
}

// The same clock as the cooldown test in AdsSystem, so end_time can be compared with its readings
// directly.
float BaseAds::Now() {
    return static_cast<float>(Vexel::Time::realtimeSinceStartup());
}

// Looks up without inserting, so a call before Init throws instead of silently working on a fresh
// record.
BaseAds::State& BaseAds::StateOf(AdType type) {
    auto it = _states.find(type);
    if (it == _states.end())
        throw Vexel::InvalidOperationException(std::string("The ad provider has no state for ") +
                                               EnumName(type) + ": Init() must come first");
    return it->second;
}

const BaseAds::State& BaseAds::GetState(AdType type) const {
    // The cast only reuses the lookup, which changes nothing, and the result goes out as const.
    return const_cast<BaseAds*>(this)->StateOf(type);
}

void BaseAds::OnMainThread(std::function<void()> work) {
    Tasks::RunOnMainLoopWhileAlive(AliveToken(), std::move(work));
}

// --- read-only members -----------------------------------------------------------

float BaseAds::LastFullscreenEndTime() const {
    // Before the first close both values are the lowest float, so the time since then is huge and
    // no cooldown blocks the first ad.
    return std::max(GetState(AdType::VideoInterstitial).end_time,
                    GetState(AdType::VideoRewarded).end_time);
}

bool BaseAds::IsVideoPlaying() {
    // The records cover the time between a request and the network opening the ad; the network's
    // own answer adds what the records miss. An absent answer counts as no.
    return StateOf(AdType::VideoInterstitial).is_showing ||
           StateOf(AdType::VideoRewarded).is_showing || IsActuallyShowingVideo().value_or(false);
}

bool BaseAds::IsBannerShowing() const {
    return GetState(AdType::Banner).is_showing;
}

bool BaseAds::IsRewardedAdReady() {
    return IsReadyInAdSystem(AdType::VideoRewarded);
}

bool BaseAds::IsInterstitialAdReady() {
    return IsReadyInAdSystem(AdType::VideoInterstitial);
}

bool BaseAds::IsReadyByState(AdType type) const {
    return GetState(type).is_ready;
}

void BaseAds::Init() {
    std::map<AdType, State> states;
    for (AdType type : {AdType::None, AdType::Banner, AdType::VideoInterstitial,
                        AdType::VideoRewarded, AdType::Native})
        states.emplace(type, State{});
    // The records are in place before DoInit, since a callback raised during it may already look
    // one up.
    _states = std::move(states);
    DoInit();
}

// --- payloads --------------------------------------------------------------------

std::optional<float> BaseAds::GetPlayTime(const State& state) const {
    // Without a start time the payload carries a null playTime.
    if (!state.start_time) return std::nullopt;
    return Now() - *state.start_time;
}

ordered_json BaseAds::GetEventData(AdType type, const ordered_json& extra) {
    const State& state = StateOf(type);
    ordered_json base = ordered_json::object();
    base["adsystem"] = _adsystem;
    base["type"] = EnumName(type);
    base["sourceEvent"] = state.sourceEvent.value_or("N/A");
    base["ad_num"] = state.ad_num;
    const auto playTime = GetPlayTime(state);
    // Short, as the library writes floats everywhere: 0.2, not 0.20000000298023224.
    base["playTime"] =
        playTime ? ordered_json(FloatAsShortDouble(*playTime)) : ordered_json(nullptr);
    const ordered_json common = GetAdSystemCommonEventData();
    if (extra.is_null() && common.is_null()) return base;
    // Later arguments win: the provider's common data overrides extra, and the base keys override
    // both. An extra key named like a base key, such as "type", is therefore lost.
    return ZentroAnalytics::Merge(ZentroAnalytics::Merge(extra, common), base);
}

// --- show requests ---------------------------------------------------------------

void BaseAds::StartShowing(AdType type, State& state) {
    state.is_showing = true;
    state.opened = false;
    // Lets the timer below recognise its own show. Show 1 starts at 0 s and closes, show 2 starts
    // at 590 s; when the first timer fires at 600 s it holds 1 while the record says 2, so it
    // leaves show 2 alone.
    const int serial = ++state.show_serial;
    if (showTimeoutSeconds <= 0) return;
    // Copied so that the message reports the bound this show was given, even if the member changes
    // meanwhile.
    const float timeout = showTimeoutSeconds;
    Tasks::WeakHandle alive = AliveToken();
    Tasks::Delay(timeout, Tasks::TimeKind::Real).OnCompleted([this, alive, type, serial, timeout] {
        // Must precede StateOf, which reads a member of a provider that may be gone.
        if (!alive.IsAlive()) return;
        State& guarded = StateOf(type);
        // An opened show is the network's to close, however long it stays open.
        if (!guarded.is_showing || guarded.show_serial != serial || guarded.opened) return;
        char message[160];
        std::snprintf(message, sizeof message,
                      "Show timed out: the network reported no open, close or failure within %g s",
                      timeout);
        // Ends the show like a reported failure: error event, idle record, requester resumed with
        // Failed. The provider hook comes after, when the type is already free again.
        BaseAdLoadFailedError(type, message);
        OnShowTimedOut(type);
    });
}

// Completes when the ad closes, fails or times out, or with Failed at once on an overlap or when
// no ad is ready. A positive maxDelay does not make the caller wait: it only permits a later show,
// whose result this caller does not receive.
Tasks::Task<AdShowResult> BaseAds::ShowVideo(AdType type, std::string sourceEvent, float maxDelay) {
    State& state = StateOf(type);
    const bool networkShowing = IsActuallyShowingVideo().value_or(false);
    if (networkShowing || state.is_showing) {
        ordered_json extra = ordered_json::object();
        // The record still holds the earlier request's sourceEvent, so the refused one is reported
        // under its own key.
        extra["overlap_source"] = networkShowing ? "adsystem" : "state";
        extra["overlap_sourceEvent"] = sourceEvent;
        ZentroAnalytics::Ads_Overlapping(GetEventData(type, extra));
        co_return AdShowResult::Failed;
    }
    // Set only after the overlap check, so a refused request does not rename the running show.
    state.sourceEvent = sourceEvent;
    if (IsReadyInAdSystem(type)) {
        state.start_time = Now();
        _lastType = type;
        StartShowing(type, state);
        auto pending = std::make_shared<Tasks::TaskCompletionSource<AdShowResult>>();
        // Taken before DoShowVideo because a close inside that call moves the source out of the
        // record; the task can still be awaited afterwards.
        Tasks::Task<AdShowResult> completion = pending->GetTask();
        try {
            ZentroAnalytics::Ads_RequestShow(GetEventData(type));
            // Has to be stored before DoShowVideo, or a close during that call would find nobody
            // to resolve.
            state.completionTask = pending;
            DoShowVideo(type);
        } catch (...) {
            // A show that never started must not keep the type showing.
            if (state.completionTask == pending) state.completionTask.reset();
            state.is_showing = false;
            throw;
        }
        // A provider that closed the ad inside DoShowVideo has resolved it already.
        AdShowResult result = co_await completion;
        co_return result;
    }
    // Overwrites the window of an earlier request, so a new request with 0 also cancels a delayed
    // show still pending.
    state.maxDelayToShowWhenReady = maxDelay;
    if (maxDelay > 0) {
        // Start of the window that HandleDelayedShow measures.
        state.start_time = Now();
        _lastType = type;
        ZentroAnalytics::Ads_NotReadyWithDelay(GetEventData(type, GetNotReadyEventData(type)));
    } else {
        state.start_time.reset();
        ZentroAnalytics::Ads_NotReady(GetEventData(type, GetNotReadyEventData(type)));
    }
    co_return AdShowResult::Failed;
}

void BaseAds::HandleDelayedShow(AdType type, State& state) {
    // Only interstitials are shown late. A rewarded request that found no ad has already told its
    // caller Failed, so no reward flow would be waiting for the video.
    if (type != AdType::VideoInterstitial || state.maxDelayToShowWhenReady <= 0) return;
    // With a request at 100 and a delay of 5, a load at 103 shows the ad, and so does one at
    // exactly 105; a load at 106 finds the window expired.
    if (state.start_time && Now() - *state.start_time > state.maxDelayToShowWhenReady) {
        // The window has expired: it ends here, so later loads stay quiet.
        state.maxDelayToShowWhenReady = 0;
        ZentroAnalytics::Ads_NotReadyDelayTooShort(GetEventData(type, GetNotReadyEventData(type)));
        return;
    }
    if (IsReadyInAdSystem(type)) {
        // Used once: the next load is not shown without a request.
        state.maxDelayToShowWhenReady = 0;
        // What a request would have checked, checked now: the window may end long
        // after the request, with another full-screen ad open or a cooldown running.
        std::string refusal;
        // Looks at both full-screen types, because a rewarded video may have started since the
        // request.
        if (IsVideoPlaying())
            refusal = "a full-screen ad is on screen";
        else if (_delayedShowCheck)
            refusal = _delayedShowCheck();
        if (!refusal.empty()) {
            Vexel::Debug::Log("Not showing the delayed interstitial: " + refusal);
            return;
        }
        // No completionTask is set: the original caller was answered long ago, and HandleAdCleanup
        // accepts an empty one.
        StartShowing(type, state);
        ZentroAnalytics::Ads_ShowDelayed(GetEventData(type));
        DoShowVideo(type);
    } else {
        // The window stays open here, so a later load within it can still show the ad.
        ZentroAnalytics::Warn("ads_not_ready_after_load");
    }
}

void BaseAds::HandleAdCleanup(State& state, AdShowResult result) {
    state.completionState = result;
    // Taken out before resolving, so a requester that resumes and starts another show can store a
    // new source without this cleanup clearing it.
    auto pending = std::move(state.completionTask);
    state.completionTask.reset();
    // The record is idle before the requester can resume, and stays consistent
    // even if resolving fails.
    if (result != AdShowResult::Failed) state.ad_num += 1;
    state.is_showing = false;
    if (pending) pending->TrySetResult(state.completionState);
}

// --- banners ---------------------------------------------------------------------

bool BaseAds::TryShowBanner(const std::string& sourceEvent, bool first) {
    Vexel::Debug::Log("TryShowBanner");
    State& state = StateOf(AdType::Banner);
    state.sourceEvent = sourceEvent;
    // A false return makes the banner loop try again. Only the first miss is reported; at one try
    // every 0.2 s, each later one would otherwise add about five events a second.
    if (!IsReadyInAdSystem(AdType::Banner)) {
        state.start_time.reset();
        if (first)
            ZentroAnalytics::Ads_NotReady(
                GetEventData(AdType::Banner, GetNotReadyEventData(AdType::Banner)));
        return false;
    }
    state.is_showing = true;
    state.start_time = Now();
    ZentroAnalytics::Ads_RequestShow(GetEventData(AdType::Banner));
    DoShowBanner();
    return true;
}

void BaseAds::HideBanner() {
    DoHideBanner();
    StateOf(AdType::Banner).is_showing = false;
}

void BaseAds::ShowBanner() {}

// --- network-event handlers ----------------------------------------------------------

void BaseAds::BaseAdLoading(AdType type) {
    OnMainThread([this, type] { StateOf(type).is_ready = false; });
}

void BaseAds::BaseAdLoadedAndReady(AdType type) {
    OnMainThread([this, type] {
        State& state = StateOf(type);
        ZentroAnalytics::Ads_Ready(GetEventData(type));
        // Must be set before HandleDelayedShow, or a provider that answers readiness through
        // IsReadyByState would still say no.
        state.is_ready = true;
        HandleDelayedShow(type, state);
    });
}

void BaseAds::BaseAdLoadFailedError(AdType type, std::string message) {
    OnMainThread([this, type, message = std::move(message)] {
        ordered_json extra = ordered_json::object();
        extra["message"] = message;
        ZentroAnalytics::Ads_Error(GetEventData(type, extra));
        // end_time and ad_num stay as they were, so a failure neither starts a cooldown nor counts
        // as a show.
        HandleAdCleanup(StateOf(type), AdShowResult::Failed);
    });
}

void BaseAds::BaseAdOpenAndVisible(AdType type) {
    OnMainThread([this, type] {
        State& state = StateOf(type);
        // Turns the time-out off for this show. An open that arrives when nothing is showing
        // leaves the flag alone but is still reported.
        if (state.is_showing) state.opened = true;
        ZentroAnalytics::Ads_Start(GetEventData(type));
    });
}

void BaseAds::BaseAdFinishedAndClosed(AdType type, AdShowResult result) {
    OnMainThread([this, type, result] {
        State& state = StateOf(type);
        // A show that is not running cannot close: counting it would move the
        // cooldown and count a show nobody saw. (Banners close after the game
        // has hidden them, so they are not held to this.)
        if (FullScreen(type) && !state.is_showing) {
            Vexel::Debug::Log(std::string("Ignoring a close of ") + EnumName(type) +
                              ": no show of that type is running");
            return;
        }
        // Set before the cleanup resumes the requester, so a request made right after the close
        // already meets the new cooldown.
        state.end_time = Now();
        ordered_json extra = ordered_json::object();
        extra["result"] = EnumName(result);
        ZentroAnalytics::Ads_Finish(GetEventData(type, extra));
        // Passes the network's result to the requester; Game_Rewarded grants its reward on
        // Finished alone.
        HandleAdCleanup(state, result);
    });
}

// Only reports the event. The requester learns its outcome from the close, not from here.
void BaseAds::BaseUserEarnedReward(Reward reward) {
    OnMainThread([this, reward = std::move(reward)] {
        ordered_json extra = ordered_json::object();
        extra["reward_amount"] = reward.Amount;
        extra["reward_type"] = reward.Type;
        ZentroAnalytics::Ads_UserEarnedReward(GetEventData(AdType::VideoRewarded, extra));
    });
}

void BaseAds::BaseAdClickLeavingApplication(AdType type) {
    OnMainThread([this, type] { ZentroAnalytics::Ads_DefiniteClick(GetEventData(type)); });
}

void BaseAds::BaseAdPaidRevenue(AdType type, int64_t microValue, std::string currency,
                                std::string precision) {
    // The strings are moved into the closure because the work may run later, after the callback
    // has returned.
    OnMainThread(
        [this, type, microValue, currency = std::move(currency), precision = std::move(precision)] {
            ordered_json extra = ordered_json::object();
            extra["microValue"] = microValue;
            extra["currency"] = currency;
            extra["precision"] = precision;
            ZentroAnalytics::Ads_PaidRevenue(GetEventData(type, extra));
        });
}

// Reports only: is_showing and the waiting requester stay untouched until a close, failure or
// time-out ends the show.
void BaseAds::BaseAdAbort(AdType type) {
    OnMainThread([this, type] { ZentroAnalytics::Ads_Abort(GetEventData(type)); });
}

}  // namespace Zentro::Zentlib
