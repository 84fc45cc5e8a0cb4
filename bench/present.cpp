// Presenting a 640 x 480 graphics frame on the window machine (SDL's
// offscreen driver, or the X display named by DISPLAY, e.g. Xvfb):
//  - Present: until the frame is on the screen (after the flip);
//  - PresentNoWait: what the request costs the caller;
//  - polls while a PresentNoWait frame goes out: the gaps between two
//    polls, against the same polling without a frame going out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/machine.h"

namespace {

std::unique_ptr<kal::Machine> MakeWindow() {
  if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 1);
  kal::MachineOptions o;
  o.program_name = "bench_present";
  auto m = kal::CreateMachine(o);
  m->SetMode(kal::DisplayMode::kGraphics);
  return m;
}

const char* Where() { return std::getenv("DISPLAY") ? "X display" : "offscreen driver"; }

// A frame that differs from the one before.
void Draw(kal::Graphics& g, int i) {
  g.SetFillStyle(kal::FillStyle::kSolid, 1 + i % 14);
  g.Bar(100 + i % 200, 100, 400 + i % 200, 300);
}

void BM_PresentGraphicsFrame(benchmark::State& state) {
  auto m = MakeWindow();
  int i = 0;
  for (auto _ : state) {
    Draw(m->graphics(), i++);
    benchmark::DoNotOptimize(m->Present());
  }
  state.SetLabel(Where());
}
BENCHMARK(BM_PresentGraphicsFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_PresentNoWaitRequest(benchmark::State& state) {
  auto m = MakeWindow();
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Draw(m->graphics(), i++);
    m->Present();  // nothing pending: measure the request alone
    state.ResumeTiming();
    benchmark::DoNotOptimize(m->PresentNoWait());
  }
  state.SetLabel(Where());
}
BENCHMARK(BM_PresentNoWaitRequest)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// The response loop's case: polls go on while the erasing frame goes out.
// Reported per frame: the largest gap between two polls, from the request
// until 2 ms after the frame was shown (median, 99th percentile, largest),
// and how many frames had a gap above 1 ms. With `present` off the same
// windows are polled without a frame going out: what the machine itself
// (other processes, a virtual CPU's pauses) does to the polls.
void PollGap(benchmark::State& state, bool present) {
  auto m = MakeWindow();
  int i = 0;
  std::vector<int64_t> per_frame;
  per_frame.reserve(1 << 16);
  int64_t sum_shown = 0;
  for (auto _ : state) {
    Draw(m->graphics(), i++);
    int64_t last = m->NowNs(), begin = last, max_gap = 0;
    int64_t asked = present ? m->PresentNoWait() : last;
    int64_t now = m->NowNs();
    max_gap = now - last;
    last = now;
    int64_t shown = present ? 0 : begin + 2000000;
    while (shown == 0 || now < shown + 2000000) {
      benchmark::DoNotOptimize(m->PollHeld());
      now = m->NowNs();
      max_gap = std::max(max_gap, now - last);
      last = now;
      if (shown == 0) shown = m->LastPresentNs();
    }
    if (!present) {
      state.PauseTiming();
      m->Present();
      state.ResumeTiming();
    }
    sum_shown += shown - asked;
    if (per_frame.size() < per_frame.capacity()) per_frame.push_back(max_gap);
  }
  std::sort(per_frame.begin(), per_frame.end());
  auto pct = [&](double p) {
    return per_frame.empty() ? 0.0 : per_frame[static_cast<size_t>(p * (per_frame.size() - 1))] / 1000.0;
  };
  state.counters["gap_p50_us"] = pct(0.5);
  state.counters["gap_p99_us"] = pct(0.99);
  state.counters["gap_max_us"] = pct(1.0);
  state.counters["frames_over_1ms"] =
      static_cast<double>(per_frame.end() - std::upper_bound(per_frame.begin(), per_frame.end(), 1000000));
  if (present) state.counters["shown_after_ms"] = static_cast<double>(sum_shown) / state.iterations() / 1e6;
  state.SetLabel(Where());
}
void BM_PollGapDuringPresentNoWait(benchmark::State& state) { PollGap(state, true); }
void BM_PollGapWithoutPresent(benchmark::State& state) { PollGap(state, false); }
BENCHMARK(BM_PollGapDuringPresentNoWait)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_PollGapWithoutPresent)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
