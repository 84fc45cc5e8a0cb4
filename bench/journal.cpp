// The trial journal on this machine's disk:
//  - Append: one trial's line appended to the journal and made durable
//    (write + fdatasync), as the trial loop does between two trials; the
//    argument is the number of records the journal holds already, to show
//    that an append does not grow with the journal.
//  - Start: a run's journal begun (the result file's head made durable, the
//    journal created with its head, the directory synced).
// The files go to KAL_BENCH_DIR (default /var/tmp), a real disk rather than
// a memory file system, since the disk's flush is what is measured.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "framework/program_state.h"
#include "framework/result_file.h"
#include "framework/run_support.h"
#include "framework/trial_journal.h"
#include "platform/machine.h"
#include "units/screen.h"
#include "units/timer.h"

namespace {

namespace fs = std::filesystem;

// A headless program with a scratch program directory on the disk.
class Program {
 public:
  Program() {
    const char* base = std::getenv("KAL_BENCH_DIR");
    std::random_device rd;
    dir_ = fs::path(base != nullptr ? base : "/var/tmp") / ("kal-bench-journal-" + std::to_string(rd()));
    fs::create_directories(dir_ / "erg_inf");
    std::ofstream(dir_ / "script.txt") << "";
    kal::MachineOptions o;
    o.headless = true;
    o.script = (dir_ / "script.txt").string();
    o.now = "1995-11-08 09:05:00";
    machine_ = kal::CreateMachine(o);
    timer_ = std::make_unique<kal::Timer>(*machine_);
    const kal::ProgramDirs dirs{dir_, dir_ / "erg_inf"};
    screen_ = std::make_unique<kal::Screen>(*machine_, *timer_, dirs);
    state_ = std::make_unique<kal::ProgramState>(*machine_, *timer_, *screen_, dirs);
  }
  ~Program() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  kal::ProgramState& state() { return *state_; }

  // A new result file with its head, as a test writes it before its trials.
  void NewResultFile(int run) {
    kal::ProgramState& s = *state_;
    s.header.file_name = kal::RunFileName("Bench", 'n', run);
    kal::WriteTestHeader(s, "Buchstaben lesen");
    for (int i = 0; i < 8; ++i) kal::WriteResultLine(s, "Darbietungsdauer ( in ms, 0 = unendlich ) : 0");
    kal::ClearTrialLines(s);
  }
  void DropResultFile() {
    kal::ClearTrialLines(*state_);
    kal::DeleteResultFile(*state_);
  }

 private:
  fs::path dir_;
  std::unique_ptr<kal::Machine> machine_;
  std::unique_ptr<kal::Timer> timer_;
  std::unique_ptr<kal::Screen> screen_;
  std::unique_ptr<kal::ProgramState> state_;
};

void Append(benchmark::State& bench) {
  Program p;
  p.NewResultFile(1);
  kal::TrialJournal journal;
  journal.Start(p.state());
  for (int64_t i = 0; i < bench.range(0); ++i) kal::BufferTrialLine(p.state(), "1 A    0.523");
  journal.Record(p.state());
  for (auto _ : bench) {
    kal::BufferTrialLine(p.state(), "1 A    0.523");
    if (!journal.Record(p.state())) bench.SkipWithError("nothing written");
  }
  p.DropResultFile();
}
BENCHMARK(Append)->Arg(0)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void Start(benchmark::State& bench) {
  Program p;
  int run = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    p.NewResultFile(1 + (run++ % 90));
    bench.ResumeTiming();
    kal::TrialJournal journal;
    journal.Start(p.state());
    bench.PauseTiming();
    p.DropResultFile();
    bench.ResumeTiming();
  }
}
BENCHMARK(Start)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
