// The word reading evaluation of the last of 99 runs of one patient, each
// with 999 trials, on the headless machine: reading the file, counting, the
// single result and the chart of all 99 runs (each of their files read)
// drawn on the screen and into gstemp.ps, and the listing of the file left
// at its first page (no copies printed). Also the reading of the series
// alone.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "battery/word_reading/word_reading.h"
#include "framework/program_state.h"
#include "platform/machine.h"
#include "units/screen.h"
#include "units/timer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 99;
constexpr int kTrials = 999;
constexpr int kIterations = 20;

void WriteRun(const fs::path& file, int run) {
  std::ofstream f(file, std::ios::binary);
  char line[96];
  std::snprintf(line, sizeof line, "Filename: Bench.o%02d   Datum: %d.%d.1995     Zeit: 9:05", run, run % 28 + 1,
                run % 12 + 1);
  const std::string head[] = {
      "                  W\x94rter lesen 1.2 ------------------------------------", "", "", "",
      "-----------------------------------------------------------------------", line, "", "Trials      : 999", "",
      "Untersucher : Bench", "Patient     : Bench", "Kommentar   : 999 Trials", "",
      "W\x94rterdatei : KURZ.WAT", "Darbietungsdauer ( in ms, 0 = unendlich ) : 300",
      "Reaktionszeit    ( in ms, 0 = unendlich ) : 1500", "Maskierung  : J", "fixe Reihenfolge",
      "Reihenfolge : 3", "", "Testergebnisse", "=============="};
  for (const std::string& l : head) f << l << "\r\n";
  for (int i = 0; i < kTrials; ++i) {
    if ((i + run) % 17 == 0) {
      f << "2         Wort" << i << "\r\n";
      continue;
    }
    std::snprintf(line, sizeof line, "%c%8.3f Wort%d", (i + run) % 5 == 0 ? '0' : '1',
                  0.4 + ((i * 7 + run) % 90) * 0.01, i);
    f << line << "\r\n";
  }
  f << "\r\nKommentar nach Testende : fertig\r\n\r\n";
}

// A program directory with the 99 runs, and a script with the keys of every
// evaluation: the sheet looked at, no copies, ESC in the listing, no copies.
struct Place {
  fs::path dir;
  Place() {
    dir = fs::temp_directory_path() / ("bench_word_evaluation_" + std::to_string(getpid()));
    fs::create_directories(dir / "erg_inf");
    char name[16];
    for (int run = 1; run <= kRuns; ++run) {
      std::snprintf(name, sizeof name, "BENCH.O%02d", run);
      WriteRun(dir / "erg_inf" / name, run);
    }
    std::ofstream s(dir / "script.txt");
    for (int i = 0; i < kIterations + 10; ++i) s << "type {Enter}\ntype {Enter}\ntype {Esc}\ntype {Enter}\n";
  }
  ~Place() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

struct Program {
  std::unique_ptr<kal::Machine> machine;
  std::unique_ptr<kal::Timer> timer;
  std::unique_ptr<kal::Screen> screen;
  std::unique_ptr<kal::ProgramState> state;
  explicit Program(const Place& place) {
    kal::MachineOptions o;
    o.headless = true;
    o.script = (place.dir / "script.txt").string();
    o.now = "1995-11-08 09:05:00";
    o.program_name = "bench_word_evaluation";
    machine = kal::CreateMachine(o);
    timer = std::make_unique<kal::Timer>(*machine);
    const kal::ProgramDirs dirs{place.dir, place.dir / "erg_inf"};
    screen = std::make_unique<kal::Screen>(*machine, *timer, dirs);
    state = std::make_unique<kal::ProgramState>(*machine, *timer, *screen, dirs);
  }
};

void BM_WordReadingEvaluation99Runs(benchmark::State& state) {
  Place place;
  Program p(place);
  for (auto _ : state) kal::WordReadingEvaluation(*p.state, "BENCH.O99");
  state.SetLabel(std::to_string(fs::file_size(place.dir / "gstemp.ps")) + " bytes of PostScript");
}
BENCHMARK(BM_WordReadingEvaluation99Runs)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void BM_ReadSeriesRuns99(benchmark::State& state) {
  Place place;
  Program p(place);
  const std::string line = "Filename: Bench.o99   Datum: 1.1.1995     Zeit: 9:05";
  for (auto _ : state) {
    std::vector<kal::RunPoint> runs = kal::ReadSeriesRuns(*p.state, line);
    if (runs.size() != kRuns) state.SkipWithError("not all runs found");
    benchmark::DoNotOptimize(runs);
  }
}
BENCHMARK(BM_ReadSeriesRuns99)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
