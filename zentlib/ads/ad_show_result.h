#pragma once
// The outcome of one show; travels by name (the payload key "result").
namespace Zentro::Zentlib {

enum class AdShowResult { Failed = 0, Skipped = 1, Finished = 2 };

const char* EnumName(AdShowResult result);

}  // namespace Zentro::Zentlib
