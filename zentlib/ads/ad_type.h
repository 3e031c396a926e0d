#pragma once
// The kinds of ad a provider knows; values travel by name in ad events.
namespace Zentro::Zentlib {

enum class AdType { None = 0, Banner = 1, VideoInterstitial = 2, VideoRewarded = 3, Native = 4 };

const char* EnumName(AdType type);

}  // namespace Zentro::Zentlib
