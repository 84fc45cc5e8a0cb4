// Cost of a fine-timer reading and of one period of the response loop.
//
// The reading's cost is what the calibration subtracts; the loop period is
// how finely a response is seen. The window machine opens on the X display
// named by DISPLAY (e.g. Xvfb), without one on SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/machine.h"
#include "units/response_loop.h"
#include "units/timer.h"

namespace {

namespace fs = std::filesystem;

bool HaveDisplay() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

const char* Where(bool headless) {
  if (headless) return "headless";
  return HaveDisplay() ? "X display" : "offscreen driver";
}

std::unique_ptr<kal::Machine> MakeMachine(bool headless, const std::string& script) {
  if (!headless && !HaveDisplay()) setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (std::getenv("SDL_AUDIODRIVER") == nullptr) setenv("SDL_AUDIODRIVER", "dummy", 1);
  kal::MachineOptions o;
  o.headless = headless;
  o.script = script;
  o.program_name = "bench_ticks";
  try {
    return kal::CreateMachine(o);
  } catch (...) {
    return nullptr;
  }
}


fs::path WriteScript(const std::string& name, const std::string& text) {
  fs::path p = fs::temp_directory_path() / name;
  std::ofstream(p) << text;
  return p;
}

void ReadTicks(benchmark::State& state, bool headless) {
  auto m = MakeMachine(headless, "");
  if (!m) {
    state.SkipWithError("machine not available");
    return;
  }
  kal::Timer timer(*m);
  timer.FineTimerOn();
  for (auto _ : state) benchmark::DoNotOptimize(timer.ReadTicks());
  state.counters["overhead_ticks"] = timer.timer_overhead();
  state.SetLabel(Where(headless));
}
BENCHMARK_CAPTURE(ReadTicks, headless, true);
BENCHMARK_CAPTURE(ReadTicks, window, false);

// The work of one poll of the response loop: devices, stop stamp, conversion.
void PollPeriod(benchmark::State& state, bool headless) {
  auto m = MakeMachine(headless, "");
  if (!m) {
    state.SkipWithError("machine not available");
    return;
  }
  kal::Timer timer(*m);
  timer.FineTimerOn();
  timer.StartClock();
  for (auto _ : state) {
    int r = timer.PollResponse();
    timer.StopClock();
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(timer.ClockMs());
  }
  state.SetLabel(Where(headless));
}
BENCHMARK_CAPTURE(PollPeriod, headless, true);
BENCHMARK_CAPTURE(PollPeriod, window, false);

class Square : public kal::TrialDisplay {
 public:
  explicit Square(kal::Machine& m) : m_(m) {}
  void DrawStimulus() override {
    m_.graphics().SetFillStyle(kal::FillStyle::kSolid, 15);
    m_.graphics().Bar(300, 220, 340, 260);
  }
  void Erase() override { m_.graphics().ClearViewPort(); }

 private:
  kal::Machine& m_;
};

// Whole trials on the headless machine: wall time per poll of the loop.
void ResponseLoopHeadless(benchmark::State& state) {
  constexpr int kTrials = 200;
  std::string script;
  for (int i = 0; i < kTrials; ++i) script += "respond left 100\n";
  fs::path p = WriteScript("bench_ticks_script.txt", script);
  auto m = MakeMachine(true, p.string());
  if (!m) {
    state.SkipWithError("machine not available");
    return;
  }
  m->SetMode(kal::DisplayMode::kGraphics);
  kal::Timer timer(*m);
  timer.FineTimerOn();
  Square display(*m);
  kal::TrialTiming timing;
  timing.presentation_ms = 50;
  timing.warning_beep = false;
  int64_t polls = 0;
  double loop_ns = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    kal::TrialResult r = kal::RunResponseLoop(timer, display, timing);
    loop_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    polls += r.polls;
  }
  if (polls > 0) state.counters["wall_ns_per_poll"] = loop_ns / static_cast<double>(polls);
  fs::remove(p);
}
BENCHMARK(ResponseLoopHeadless)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
