// One poll of the response devices and the clock, as the response loop
// does it: PollHeld followed by NowNs. On the window machine (SDL's
// offscreen driver, or the X display named by DISPLAY) and on the headless
// machine.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "platform/machine.h"
#include "units/timer.h"

namespace {

std::unique_ptr<kal::Machine> MakeMachine(bool headless) {
  if (!headless && std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 1);
  kal::MachineOptions o;
  o.headless = headless;
  o.program_name = "bench_poll";
  return kal::CreateMachine(o);
}

void BM_PollWindow(benchmark::State& state) {
  auto m = MakeMachine(false);
  m->SetMode(kal::DisplayMode::kGraphics);
  m->Present();
  for (auto _ : state) {
    kal::HeldState h = m->PollHeld();
    int64_t now = m->NowNs();
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(now);
  }
  state.SetLabel(std::getenv("DISPLAY") ? "X display" : "offscreen driver");
}
BENCHMARK(BM_PollWindow)->Repetitions(3);

void BM_PollHeadless(benchmark::State& state) {
  auto m = MakeMachine(true);
  for (auto _ : state) {
    kal::HeldState h = m->PollHeld();
    int64_t now = m->NowNs();
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(now);
  }
}
BENCHMARK(BM_PollHeadless);

// PollResponse itself: the held state read and turned into a response code.
void BM_PollResponse(benchmark::State& state, bool headless) {
  auto m = MakeMachine(headless);
  if (!headless) {
    m->SetMode(kal::DisplayMode::kGraphics);
    m->Present();
  }
  kal::Timer timer(*m);
  for (auto _ : state) benchmark::DoNotOptimize(timer.PollResponse());
  if (!headless) state.SetLabel(std::getenv("DISPLAY") ? "X display" : "offscreen driver");
}
BENCHMARK_CAPTURE(BM_PollResponse, window, false)->Repetitions(3);
BENCHMARK_CAPTURE(BM_PollResponse, headless, true);

}  // namespace

BENCHMARK_MAIN();
