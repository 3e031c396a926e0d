/*
 * Turns ad types and show results into the names used in event data, so changing a string here
 * changes what is sent.
 */
#include "zentlib/ads/ad_show_result.h"
#include "zentlib/ads/ad_type.h"

namespace Zentro::Zentlib {

const char* EnumName(AdType type) {
    switch (type) {
        case AdType::None:
            return "None";
        case AdType::Banner:
            return "Banner";
        case AdType::VideoInterstitial:
            return "VideoInterstitial";
        case AdType::VideoRewarded:
            return "VideoRewarded";
        case AdType::Native:
            return "Native";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; without a default
    // case, compilers can warn about a forgotten enumerator.
    return "None";
}

const char* EnumName(AdShowResult result) {
    switch (result) {
        case AdShowResult::Failed:
            return "Failed";
        case AdShowResult::Skipped:
            return "Skipped";
        case AdShowResult::Finished:
            return "Finished";
    }
    return "Failed";
}

}  // namespace Zentro::Zentlib
