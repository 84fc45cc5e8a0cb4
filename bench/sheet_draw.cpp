// Drawing a whole results sheet through the PostScript kit: title, head
// texts, table frame, 30 shaded cells with their numbers and the credit
// line, on the headless machine's screen and into a PostScript file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "framework/ps_kit.h"
#include "platform/machine.h"

namespace {

using kal::PsKit;

// Usable repeatedly on one kit: fill, font and line style are set anew here, and the alignment the
// cells change is put back before the sheet closes.
void DrawSheet(PsKit& k, const std::string& output) {
  k.PsOpen(output);
  k.PsGrayPalette();
  k.PsTranslate(540, 50);
  k.PsRotate(90);
  k.PsSetLineStyle(0, 0, 1);
  k.PsSetFont(4, 0, 6);
  k.PsSetFillStyle(1, 15);
  k.PsBar(1, 1, 640, 480, false);

  const std::string title = "KALVORIN - Lesen von Buchstaben";
  k.PsSetFont(4, 0, 15);
  // Half the width, measured in the font just set; the title then starts at 320 - w, centred on
  // the 640 wide sheet, and its underline reaches 2 units past either end.
  const int w = k.PsTextWidth(title) / 2;
  k.PsText(320 - w, 17, title);
  k.PsLine(318 - w, 20, 322 + w, 20);
  k.PsSetFont(4, 0, 10);
  // Umlauts and sharp s are single code page 437 bytes. A hex escape swallows any hex digit after
  // it, so a following a to f would need a split literal.
  static const char* const kHead[] = {
      "Filename: MUELLER.N01       Datum: 29.02.1996    Zeit: 10:00:00",
      "Patient: Hans M\x81ller",
      "Untersucher: Dr. Gro\xE1",
      "Trialanzahl :   104",
      "Mittelw.: 0.500   Median: 0.500   Standardabw.: 0.100   Variationskoeff.: 20.00 %",
      "Fehlerquote > 25 % bei a,b,\x84",
      "Kommentar: erste Sitzung (ruhig)",
  };
  float y = 34;
  for (const char* t : kHead) {
    k.PsText(20, y, t);
    y += 14;
  }
  k.PsText(285, 47, "Pr\x84sentationszeit : 200 ms");
  k.PsText(285, 61, "Reaktionszeitgrenze : 1500 ms");

  k.PsRectangle(40, 160, 600, 460);
  // Thin rules every 30 units; the thick pass below redraws 280 and 370 and adds 190, which this
  // loop leaves out.
  for (int ly = 220; ly <= 430; ly += 30) k.PsLine(40, ly, 600, ly);
  k.PsSetLineStyle(0, 0, 3);
  for (int ly : {190, 280, 370}) k.PsLine(40, ly, 600, ly);
  k.PsLine(159, 160, 159, 460);
  k.PsSetLineStyle(0, 0, 1);
  for (int lx : {270, 380, 490}) k.PsLine(lx, 160, lx, 460);

  k.PsSetFont(4, 0, 12);
  k.PsSetTextAlign(1, 1);
  for (const char* label : {"Richtig", "Falsch", "Auslasser", "Gesamt"}) k.PsText(300, 175, label);
  static const int kShades[] = {15, 12, 9, 6, 3, 1};
  // Four cells to a row, so 30 cells end with two in the eighth row: cell 29 gives x = 325, cy =
  // 415.
  for (int cell = 0; cell < 30; ++cell) {
    const int x = 215 + 110 * (cell % 4);
    const int cy = 205 + 30 * (cell / 4);
    k.PsSetFillStyle(1, kShades[cell % 6]);
    // Keeps the shade inside the rules: cell 0 covers 161 to 269 by 191 to 219, between the lines
    // at 159, 270, 190 and 220.
    k.PsBar(x - 54, cy - 14, x + 54, cy + 14, false);
    // Back to the sheet's ground fill, leaving a plain field behind the number.
    k.PsSetFillStyle(1, 15);
    k.PsBar(x - 39, cy - 6, x + 39, cy + 6, false);
    k.PsText(x, cy, cell % 2 ? "66.7" : "0.87");
  }
  // The credit's start is computed from its width, so centred alignment would shift it; the next
  // sheet's title relies on this reset too.
  k.PsSetTextAlign(0, 0);
  k.PsSetColor(0);
  k.PsSetFont(4, 0, 9);
  const std::string credit = "KALVORIN - Ergebnisblatt";
  k.PsText((640 - k.PsTextWidth(credit)) / 2, 472, credit);
  k.PsClose(0, 0, 640, 480, 0, true);
}

struct Rig {
  Rig() {
    kal::MachineOptions o;
    o.headless = true;
    o.program_name = "bench_sheet_draw";
    machine = kal::CreateMachine(o);
    kit = std::make_unique<PsKit>(*machine);
    kit->SetDocumentInfo("KALVORIN", "1996-02-29 10:00:00");
    file = (std::filesystem::temp_directory_path() / ("bench_sheet_" + std::to_string(::getpid()) + ".ps")).string();
  }
  ~Rig() { std::remove(file.c_str()); }
  // Declared before the kit, which is built on it, and so destroyed after it.
  std::unique_ptr<kal::Machine> machine;
  std::unique_ptr<PsKit> kit;
  std::string file;
};

void BM_SheetToFile(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    DrawSheet(*rig.kit, rig.file);
    benchmark::DoNotOptimize(rig.kit->document().data());
  }
  // Size of the last sheet alone, not a sum over iterations.
  state.counters["ps_bytes"] = static_cast<double>(rig.kit->document().size());
}
BENCHMARK(BM_SheetToFile)->Unit(benchmark::kMicrosecond);

void BM_SheetScreenOnly(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    DrawSheet(*rig.kit, "");
    benchmark::DoNotOptimize(rig.machine->graphics().pixels().data());
  }
}
BENCHMARK(BM_SheetScreenOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
