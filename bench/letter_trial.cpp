// Trials of the letter reading test on the window machine (the X display
// named by DISPLAY, e.g. Xvfb; without one SDL's offscreen driver):
//  - TrialLoop: whole trials through RunResponseLoop, the letter taken away
//    and masked at 200 ms, ended by the 400 ms limit; counters: the mean
//    poll period and the largest gap between two polls of each trial
//    (median and largest over the trials).
//  - PollPeriod: the loop's body (poll, clock stop, clock conversion,
//    checks) repeated with every gap kept: median, 99th percentile and
//    largest gap.
//  - ScriptedResponse: trials answered by a script ("respond right 137")
//    in real time: the recorded reaction time minus the scripted one, and
//    how late the poll saw the response (µs after its scripted moment).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/machine.h"
#include "units/response_loop.h"
#include "units/timer.h"

namespace {

constexpr int kScriptedMs = 137;

std::unique_ptr<kal::Machine> MakeWindow(const std::string& script = {}) {
  if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (std::getenv("SDL_AUDIODRIVER") == nullptr) setenv("SDL_AUDIODRIVER", "dummy", 1);
  kal::MachineOptions o;
  o.program_name = "bench_letter_trial";
  o.script = script;
  auto m = kal::CreateMachine(o);
  m->SetMode(kal::DisplayMode::kGraphics);
  kal::Graphics& g = m->graphics();
  g.SetPalette(0, kal::StandardPalette()[15]);
  g.SetBkColor(15);
  g.SetColor(8);
  g.SetFillStyle(kal::FillStyle::kSolid, 15);
  g.SetTextStyle(kal::kTriplexFont, 7);
  g.ClearDevice();
  m->Present();
  return m;
}

const char* Where() { return std::getenv("DISPLAY") ? "X display" : "offscreen driver"; }

// The letter at (300, 180); its place erased and "XXX" drawn at (260, 180).
class Letter : public kal::TrialDisplay {
 public:
  explicit Letter(kal::Graphics& g) : g_(g) {}
  void DrawStimulus() override { g_.OutTextXY(300, 180, "m"); }
  void Erase() override {
    g_.Bar(295, 180, 370, 260);
    g_.OutTextXY(260, 180, "XXX");
  }

 private:
  kal::Graphics& g_;
};

int64_t Percentile(std::vector<int64_t> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

void BM_TrialLoop(benchmark::State& state) {
  auto m = MakeWindow();
  kal::Timer timer(*m);
  timer.FineTimerOn();
  Letter letter(m->graphics());
  kal::TrialTiming timing;
  timing.presentation_ms = 200;
  timing.limit_ms = 400;
  timing.warning_beep = false;
  std::vector<int64_t> max_gaps, periods;
  for (auto _ : state) {
    const kal::TrialResult r = kal::RunResponseLoop(timer, letter, timing);
    state.PauseTiming();
    max_gaps.push_back(r.max_gap_ns);
    periods.push_back(r.polls > 0 ? (timer.clock_stop_ns() - timer.clock_start_ns()) / r.polls : 0);
    m->graphics().ClearViewPort();
    m->Present();
    state.ResumeTiming();
  }
  state.counters["period_median_ns"] = static_cast<double>(Percentile(periods, 0.5));
  state.counters["max_gap_median_us"] = static_cast<double>(Percentile(max_gaps, 0.5)) / 1000;
  state.counters["max_gap_largest_us"] = static_cast<double>(Percentile(max_gaps, 1.0)) / 1000;
  state.SetLabel(Where());
}
BENCHMARK(BM_TrialLoop)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

void BM_PollPeriod(benchmark::State& state) {
  auto m = MakeWindow();
  kal::Timer timer(*m);
  timer.FineTimerOn();
  timer.StartClock();
  constexpr size_t kGaps = 1 << 20;
  std::vector<int64_t> gaps(kGaps);
  size_t n = 0;
  int64_t last = 0;
  int limit_ms = 1 << 30;
  for (auto _ : state) {
    int r = timer.PollResponse();
    timer.StopClock();
    const int32_t ms = timer.ClockMs();
    if (ms > limit_ms) r = kal::kRespNoAnswer;
    if (r == kal::kRespNothing && m->QuitRequested()) r = kal::kRespAbort;
    benchmark::DoNotOptimize(r);
    const int64_t now = timer.clock_stop_ns();
    if (last != 0 && n < kGaps) gaps[n++] = now - last;
    last = now;
  }
  gaps.resize(n);
  state.counters["median_ns"] = static_cast<double>(Percentile(gaps, 0.5));
  state.counters["p99_ns"] = static_cast<double>(Percentile(gaps, 0.99));
  state.counters["largest_us"] = static_cast<double>(Percentile(gaps, 1.0)) / 1000;
  state.SetLabel(Where());
}
BENCHMARK(BM_PollPeriod)->MinTime(2.0)->UseRealTime();

void BM_ScriptedResponse(benchmark::State& state) {
  const int trials = static_cast<int>(state.max_iterations);
  const std::filesystem::path script =
      std::filesystem::temp_directory_path() / ("bench_letter_trial_" + std::to_string(getpid()) + ".txt");
  {
    std::ofstream out(script);
    for (int i = 0; i < trials + 1; ++i) out << "respond right " << kScriptedMs << "\n";
  }
  auto m = MakeWindow(script.string());
  kal::Timer timer(*m);
  timer.FineTimerOn();
  Letter letter(m->graphics());
  kal::TrialTiming timing;
  timing.warning_beep = false;
  std::vector<int64_t> rt_error_ms, late_us;
  for (auto _ : state) {
    const kal::TrialResult r = kal::RunResponseLoop(timer, letter, timing);
    state.PauseTiming();
    rt_error_ms.push_back(r.rt_ms - kScriptedMs);
    late_us.push_back((r.response_ns - timer.clock_start_ns() - kScriptedMs * 1000000LL) / 1000);
    m->graphics().ClearViewPort();
    m->Present();
    state.ResumeTiming();
  }
  std::filesystem::remove(script);
  state.counters["rt_minus_scripted_ms_median"] = static_cast<double>(Percentile(rt_error_ms, 0.5));
  state.counters["rt_minus_scripted_ms_largest"] = static_cast<double>(Percentile(rt_error_ms, 1.0));
  state.counters["seen_late_us_median"] = static_cast<double>(Percentile(late_us, 0.5));
  state.counters["seen_late_us_p99"] = static_cast<double>(Percentile(late_us, 0.99));
  state.SetLabel(Where());
}
BENCHMARK(BM_ScriptedResponse)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
