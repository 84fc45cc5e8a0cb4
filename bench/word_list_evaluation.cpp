// The word list reading evaluation of a result file with 100 lists of 999
// words each, on the headless machine: reading the file, counting, the
// statistics line, and the sheet of five table pages (no chart with 77 bars
// or more) drawn on the screen and into gstemp.ps, the screen listing left
// at its first page, no copies printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "battery/word_list/word_list.h"
#include "headless_program.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLists = 100;
constexpr int kWords = 999;
constexpr int kIterations = 10;
// Keys of one evaluation: four more pages, the last page, no copies, the
// listing left, no copies of it.
constexpr int kKeysPerRun = 8;

struct Place : kal::bench::ScratchProgramDir {
  Place() : ScratchProgramDir("bench_word_list_evaluation") {
    std::ofstream f(dir / "erg_inf" / "BENCH.G01", std::ios::binary);
    const char* head[] = {
        "               Wortliste lesen 1.2 ------------------------------------", "", "", "",
        "-----------------------------------------------------------------------",
        "Filename: Bench.g01   Datum: 8.11.1995     Zeit: 9:05", "", "Trials      : 0", "",
        "Untersucher : Bench", "Patient     : Bench", "Kommentar   : 100 Listen", "",
        "Wortliste   : BENCH.LAT", "Darbietungsdauer ( in ms, 0 = unendlich ) : 300",
        "Reaktionszeit    ( in ms, 0 = unendlich ) : 2000", "Maskierung  : J", "", "Testergebnisse",
        "==============", "Uhrzeit bei Testende : 11:40", ""};
    for (const char* l : head) f << l << "\r\n";
    for (int list = 1; list <= kLists; ++list) {
      char line[96];
      std::snprintf(line, sizeof line, "E %3d Liste %d", list, list);
      f << line << "\r\n";
      for (int w = 0; w < kWords; ++w) {
        const char outcome = w % 17 == 0 ? '2' : w % 5 == 0 ? '0' : '1';
        std::string trial = std::string(1, outcome) + " Wort" + std::to_string(w);
        trial.resize(66, ' ');
        if (outcome == '2') {
          trial += "       ";
        } else {
          std::snprintf(line, sizeof line, "%7.3f", 0.3 + (w % 90) * 0.01);
          trial += line;
        }
        f << trial << "\r\n";
      }
      f << "\r\n";
    }
    f << "\r\n\r\nNr    Kurz\r\n";
    for (int b = 1; b <= kLists; ++b) f << (b < 10 ? "  " : b < 100 ? " " : "") << b << "   L" << b << "\r\n";
    f << "\r\n\r\nKommentar nach Testende : fertig\r\n\r\n";
    std::ofstream s(dir / "script.txt");
    for (int i = 0; i < (kIterations + 2) * kKeysPerRun; ++i) {
      s << ((i % kKeysPerRun) == 6 ? "type {Esc}\n" : "type {Enter}\n");
    }
  }
};

void BM_WordListEvaluation100x999(benchmark::State& state) {
  Place place;
  kal::bench::HeadlessProgram program(place.dir, place.dir / "script.txt", "bench_word_list_evaluation");
  kal::ProgramState& st = program.state;
  for (auto _ : state) kal::WordListEvaluation(st, "BENCH.G01");
  state.SetLabel(std::to_string(fs::file_size(place.dir / "gstemp.ps")) + " bytes of PostScript, " +
                 std::to_string(fs::file_size(place.dir / "erg_inf" / "BENCH.G01")) + " bytes of result file");
}
BENCHMARK(BM_WordListEvaluation100x999)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

}  // namespace

BENCHMARK_MAIN();
