// The timing self-check of a PC (`--check-timing`, in every program of the
// system): about 30 s of measurements that tell whether reaction times
// taken on this PC can be trusted, with a verdict in German on the screen
// and in a report file in the program directory.
//
// It measures the clock (resolution and the cost of a reading), the poll
// gaps of the program's own response loop in the real-time mode of the
// trials beside those of a bare clock loop in the same period (windows of
// 600 ms with rests of 500 ms between them, as trials come), the frame
// interval and present latency of the screen, and whether the real-time
// mode could be entered; if not, the lines that grant it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/realtime_mode.h"
#include "units/timer.h"

namespace kal {

namespace fs = std::filesystem;

// The largest gap of each window of a poll loop, summed up.
struct GapFigures {
  int windows = 0;
  int at_most_200us = 0;  // windows whose largest gap was <= 200 us
  int above_1ms = 0;      // windows whose largest gap was > 1 ms
  int64_t median_ns = 0;  // of the windows' largest gaps
  int64_t largest_ns = 0;
  double Share200() const { return windows > 0 ? 100.0 * at_most_200us / windows : 0.0; }
};
// Sums up the windows' largest gaps.
GapFigures SumUpGaps(std::vector<int64_t> window_gaps_ns);

struct TimingFigures {
  int64_t clock_resolution_ns = 0;
  int64_t clock_read_ns = 0;      // median cost of one reading
  GapFigures loop;                // the program's response loop
  GapFigures bare;                // a bare clock loop beside it
  int frames = 0;
  int64_t frame_interval_ns = 0;  // median between two presents
  int64_t present_latency_ns = 0; // median from the present call to its return
  RealTimeStatus realtime;
  // When the real-time mode was not reached: what grants it.
  std::string grant_limits;       // the lines of a limits.d file
  std::string grant_limits_file;  // where they go
  std::string grant_setcap;       // or the command for the program file
};

enum class Fitness { kFit, kLimited, kUnfit };

struct TimingVerdict {
  Fitness fitness = Fitness::kUnfit;
  std::vector<std::string> reasons;  // the figures that decided it (CP437)
};

struct SelfCheckSettings {
  int windows = 20;
  int window_ms = 600;
  int rest_ms = 500;
  int frames = 60;
};

// "geeignet", "eingeschränkt geeignet", "nicht geeignet" (CP437).
std::string FitnessText(Fitness f);

// The verdict from the figures: geeignet when the loop had a gap above
// 1 ms in at most 5 % of its windows, no gap above 200 us in at least 90 %,
// was not worse than the bare loop beside it by more than 3 points and 2
// windows above 1 ms, and the clock resolves 1 us; nicht geeignet when
// more than 10 % of its windows had a gap above 1 ms, a gap exceeded 20 ms
// or the clock is coarser than 1 ms; else eingeschränkt geeignet.
TimingVerdict JudgeTiming(const TimingFigures& f);

// Measures. On a machine with a virtual clock (headless) the bare loop
// reads that clock after the program's loop instead of beside it.
TimingFigures MeasureTiming(Machine& machine, Timer& timer, const SelfCheckSettings& settings);

// The report: figures and verdict as CP437 lines.
std::vector<std::string> TimingReport(const TimingFigures& f, const TimingVerdict& v);

inline constexpr int kExitTimingLimited = 4, kExitTimingUnfit = 5;

// The report file in the program directory.
inline constexpr char kTimingReportFile[] = "ZEITTEST.TXT";

// The whole self-check: measures, writes the report file, shows the report
// and waits for a key. Returns the exit code: 0 geeignet, 4 eingeschränkt
// geeignet, 5 nicht geeignet (2 and 3 stay a run-time and a script error).
int RunTimingSelfCheck(Machine& machine, Timer& timer, const fs::path& program_dir,
                       const SelfCheckSettings& settings = {});

}  // namespace kal
