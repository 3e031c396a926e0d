#pragma once
// Accumulates how long named sections of infrastructure work take: a total in
// milliseconds and a count per name, until the next flush takes them. The
// beacon pipeline flushes once per beacon, so each measurement rides on
// exactly one beacon. Sections may start and end on any thread.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace Zentro::Zentlib {

class ProfilingUtils {
  public:
    // Per section name: [0] total milliseconds, [1] number of measurements.
    using SectionStats = std::map<std::string, std::array<int32_t, 2>>;

    // One running measurement; ending it (Dispose or destruction, whichever
    // comes first) adds it to the totals once. A moved-from handle records nothing.
    class SectionProfiler {
      public:
        explicit SectionProfiler(std::string sectionName);
        ~SectionProfiler() { Dispose(); }
        SectionProfiler(SectionProfiler&& other) noexcept;
        SectionProfiler& operator=(SectionProfiler&&) = delete;
        SectionProfiler(const SectionProfiler&) = delete;
        SectionProfiler& operator=(const SectionProfiler&) = delete;

        void Dispose();

      private:
        std::string name;
        int64_t startTimeMs;
        bool _running = true;
    };

    // Starts measuring now, in Unix milliseconds: `auto s =
    // ProfilingUtils::ProfileSection("FetchGeo");`
    [[nodiscard]] static SectionProfiler ProfileSection(std::string sectionName);

    // The totals since the previous flush (possibly empty); accumulation then
    // starts again from nothing.
    static SectionStats FlushSections();

  private:
    static void AddSectionMeasurement(const std::string& name, int32_t durationMs);

    // The run's totals (the run's state, runtime.h).
    struct State;
    static State& St();
};

}  // namespace Zentro::Zentlib
