// Presenting a 640 x 480 graphics frame on the window machine (SDL's
// offscreen driver, or the X display named by DISPLAY, e.g. Xvfb):
//  - Present: until the frame is on the screen (after the flip);
//  - PresentNoWait: what the request costs the caller;
//  - polls while a PresentNoWait frame goes out: the largest gap between
//    two polls (max_gap_us) and the time until the frame was shown.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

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
void BM_PollGapDuringPresentNoWait(benchmark::State& state) {
  auto m = MakeWindow();
  int i = 0;
  int64_t max_gap = 0, sum_shown = 0, frames = 0, polls = 0;
  for (auto _ : state) {
    Draw(m->graphics(), i++);
    int64_t last = m->NowNs();
    int64_t asked = m->PresentNoWait();
    int64_t now = m->NowNs();
    max_gap = std::max(max_gap, now - last);
    last = now;
    // Poll until the frame is on the screen, and a little beyond.
    int64_t shown = 0;
    while (shown == 0 || now < shown + 2000000) {
      benchmark::DoNotOptimize(m->PollHeld());
      now = m->NowNs();
      max_gap = std::max(max_gap, now - last);
      last = now;
      ++polls;
      if (shown == 0) shown = m->LastPresentNs();
    }
    sum_shown += shown - asked;
    ++frames;
  }
  state.counters["max_gap_us"] = static_cast<double>(max_gap) / 1000.0;
  state.counters["shown_after_ms"] = frames ? static_cast<double>(sum_shown) / frames / 1e6 : 0;
  state.counters["polls"] = static_cast<double>(polls);
  state.SetLabel(Where());
}
BENCHMARK(BM_PollGapDuringPresentNoWait)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
