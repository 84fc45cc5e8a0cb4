// The letter reading evaluation of a result file with 999 trials, on the
// headless machine: reading the file, counting, the summary line, and the
// results sheet drawn on the screen and into gstemp.ps (no copies printed).
// Also the counting alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "battery/letter_reading/letter_reading.h"
#include "headless_program.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTrials = 999;
constexpr int kIterations = 200;

std::vector<std::string> TrialLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < kTrials; ++i) {
    const char letter = i % 2 == 0 ? static_cast<char>('a' + i % 26) : static_cast<char>('A' + i % 26);
    char line[32];
    if (i % 17 == 0) {
      std::snprintf(line, sizeof line, "2 %c ", letter);
    } else {
      std::snprintf(line, sizeof line, "%c %c %8.3f", i % 5 == 0 ? '0' : '1', letter, 0.3 + (i % 90) * 0.01);
    }
    lines.push_back(line);
  }
  return lines;
}

// A program directory with the result file, and a script with the keys of
// every evaluation (the sheet looked at, no copies).
struct Place : kal::bench::ScratchProgramDir {
  Place() : ScratchProgramDir("bench_letter_evaluation") {
    std::ofstream f(dir / "erg_inf" / "BENCH.N01", std::ios::binary);
    const char* head[] = {
        "              Buchstaben lesen 1.2 ------------------------------------", "", "", "",
        "-----------------------------------------------------------------------",
        "Filename: Bench.n01   Datum: 8.11.1995     Zeit: 9:05", "", "Trials      : 999", "",
        "Untersucher : Bench", "Patient     : Bench", "Kommentar   : 999 Trials", "",
        "Darbietungsdauer ( in ms, 0 = unendlich ) : 300",
        "Reaktionszeit    ( in ms, 0 = unendlich ) : 1500", "Maskierung : J", "Buchstabendatei :",
        "zufaellige Reihenfolge mit Wiederholung", "", "Testergebnisse :", "================"};
    for (const char* l : head) f << l << "\r\n";
    for (const std::string& l : TrialLines()) f << l << "\r\n";
    f << "\r\nKommentar nach Testende : fertig\r\n\r\n";
    std::ofstream s(dir / "script.txt");
    for (int i = 0; i < kIterations + 10; ++i) s << "type {Enter}\ntype {Enter}\n";
  }
};

void BM_LetterReadingEvaluation999(benchmark::State& state) {
  Place place;
  kal::bench::HeadlessProgram program(place.dir, place.dir / "script.txt", "bench_letter_evaluation");
  kal::ProgramState& st = program.state;
  for (auto _ : state) kal::LetterReadingEvaluation(st, "BENCH.N01");
  state.SetLabel(std::to_string(fs::file_size(place.dir / "gstemp.ps")) + " bytes of PostScript");
}
BENCHMARK(BM_LetterReadingEvaluation999)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void BM_CountLetterReading999(benchmark::State& state) {
  const std::vector<std::string> lines = TrialLines();
  std::vector<double> samples;
  samples.reserve(kTrials);
  for (auto _ : state) {
    samples.clear();
    kal::LetterReadingCounts c =
        kal::CountLetterReading("Reaktionszeit    ( in ms, 0 = unendlich ) : 1500", lines, &samples);
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(kal::LetterErrorLine(c));
  }
}
BENCHMARK(BM_CountLetterReading999)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
