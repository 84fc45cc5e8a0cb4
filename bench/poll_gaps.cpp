// The distribution of the gaps between two polls of the response loop on
// the window machine (the X display named by DISPLAY, else SDL's offscreen
// driver), with and without the real-time mode, on an idle machine and with
// stress-ng loading all cores but one.
//
// One iteration stands for one trial: 500 ms of polls (PollHeld and the
// clock, as the response loop does, with the loop's rhythm of rests at
// real-time priority) after a rest of 450 ms (the warning tone's pause);
// the long rows poll 2500 ms, as long trials with answers up to 2.9 s do,
// once with the rhythm and once without it (the kernel's real-time
// throttling then shows as a gap of about 50 ms). Counters, over the
// iterations:
//   le200us_pct  share of trials whose largest gap was at most 200 µs
//   over1ms      trials whose largest gap exceeded 1 ms (the timing check)
//   p99_us       99th percentile of the trials' largest gaps
//   max_us       the largest gap of all
// The label names the mode the trials ran in (see RealTimeStatus). The
// clock_only rows poll nothing but the clock: the floor the machine itself
// sets (interrupts, the host of a virtual machine taking the core away).
//
//   DISPLAY=:96 build/bin/bench_poll_gaps     (as root or with the rights
//   of the README's timing section, for the real-time rows)
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/realtime_mode.h"

extern char** environ;

namespace {

constexpr int64_t kShortNs = 500000000, kLongNs = 2500000000;
constexpr int kRestMs = 450;

// stress-ng on all cores but one, for as long as the object lives.
class Stress {
 public:
  Stress() {
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const std::string workers = std::to_string(cores - 1);
    const char* argv[] = {"stress-ng", "--cpu", workers.c_str(), "--quiet", nullptr};
    if (posix_spawnp(&pid_, "stress-ng", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the workers start
  }
  ~Stress() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

void BM_PollGaps(benchmark::State& state, bool realtime, bool stress, bool clock_only = false,
                 int64_t trial_ns = kShortNs, bool rhythm = true) {
  if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 1);
  kal::MachineOptions o;
  o.program_name = "bench_poll_gaps";
  std::unique_ptr<kal::Machine> m = kal::CreateMachine(o);
  m->SetMode(kal::DisplayMode::kGraphics);
  m->Present();
  std::unique_ptr<Stress> load;
  if (stress) {
    load = std::make_unique<Stress>();
    if (!load->running()) {
      state.SkipWithError("stress-ng could not be started");
      return;
    }
  }
  std::unique_ptr<kal::RealTimeMode> mode;
  if (realtime) mode = std::make_unique<kal::RealTimeMode>(*m);
  if (!rhythm) m->SetPollRhythm({});

  std::vector<int64_t> largest;
  for (auto _ : state) {
    state.PauseTiming();
    const timespec rest{0, kRestMs * 1000000L};
    nanosleep(&rest, nullptr);
    state.ResumeTiming();
    kal::SoundHold quiet(*m);  // as the response loop holds it
    const int64_t start = m->NowNs();
    int64_t last = start, max_gap = 0;
    for (;;) {
      if (!clock_only) benchmark::DoNotOptimize(m->PollHeld());
      const int64_t now = m->NowNs();
      max_gap = std::max(max_gap, now - last);
      last = now;
      if (now - start >= trial_ns) break;
      m->RestPoller(now);
    }
    largest.push_back(max_gap);
  }
  const std::string label = mode ? mode->status().Describe() : std::string("normal");
  mode.reset();
  std::sort(largest.begin(), largest.end());
  const size_t n = largest.size();
  if (n == 0) return;
  const double small = static_cast<double>(std::count_if(largest.begin(), largest.end(),
                                                         [](int64_t g) { return g <= 200000; }));
  state.counters["le200us_pct"] = 100.0 * small / static_cast<double>(n);
  state.counters["over1ms"] = static_cast<double>(
      std::count_if(largest.begin(), largest.end(), [](int64_t g) { return g > 1000000; }));
  state.counters["p99_us"] = static_cast<double>(largest[std::min(n - 1, (n * 99 + 99) / 100 - 1)]) / 1000.0;
  state.counters["max_us"] = static_cast<double>(largest.back()) / 1000.0;
  state.SetLabel(label + (stress ? ", stress-ng" : ", idle") + (clock_only ? ", clock only" : "") +
                 (trial_ns == kLongNs ? (rhythm ? ", long" : ", long, no rests") : ""));
}

BENCHMARK_CAPTURE(BM_PollGaps, normal_idle, false, false)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PollGaps, realtime_idle, true, false)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PollGaps, normal_stress, false, true)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PollGaps, realtime_stress, true, true)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PollGaps, clock_only_realtime_idle, true, false, true)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PollGaps, clock_only_realtime_stress, true, true, true)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PollGaps, normal_long_idle, false, false, false, kLongNs)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PollGaps, realtime_long_idle, true, false, false, kLongNs)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PollGaps, realtime_long_idle_no_rests, true, false, false, kLongNs, false)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
