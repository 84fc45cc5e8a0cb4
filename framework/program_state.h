// The program-wide state: one object that a program creates once and hands
// down to every module (header values, quick-start flags, printer settings,
// the devices and the screen kit).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/run_lock.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "units/screen.h"
#include "units/timer.h"

namespace kal {

// The system's name with its version, and its credit text (CP437). Every
// header box, sheet and test page builds its credit line from these two.
inline constexpr const char* kSystemTitle = "KALVORIN-DIAGNOSTIK 1.2";
inline constexpr const char* kSystemCreditText = "Reaktionszeit-Tests zur Diagnose von Lesest\x94rungen";

// Printer and backup settings as read from "Drucker.dat".
struct PrinterSettings {
  char kind = 'S';                 // 'F' colour, 'S' black-and-white
  std::string device = "djet500";  // Ghostscript device, or "prn"
  char backup_confirm = 'J';
  char backup_drive = 'A';
  char floppy_format = '1';
};

// The header values shared by the tests, the evaluations and the quick start.
struct TestHeader {
  std::string file_name;         // patient name during entry, then the full name; after reading: header line 6
  std::string result_file_name;  // the full file name as written (e.g. "Mueller.n01"; upper case on disk)
  int trials = 0;                // without the practice trials
  std::string trials_line;       // after reading: header line 8
  std::string examiner;
  std::string patient;
  std::string comment;
  double file_version = 1.0;
  std::string end_comment;
  int run_status = 0;            // 0 normal, 1 broken off, 5 refused on the instruction screen
};

// The values of a loaded quick-start file and its open position.
struct QuickStart {
  bool pending = false;
  bool recording = false;
  char key = 0;
  std::string name;       // at most 12
  int trials = 0;         // -1: the file held no number there (the test's default is taken)
  std::string examiner;   // at most 40
  std::string patient;    // at most 40
  std::string comment;    // at most 60
  // The quick-start file being read (replay) or written (recording).
  StimulusFile reader;
  DosTextWriter writer;
};

// The result file of the current run: written from WriteTestHeader until
// CloseResultFile, or read from ReadTestHeader until ReadEndComment. Only
// one result file is open at a time.
struct ResultFileIo {
  // Held by the run writing the file (framework/run_lock.h); released after
  // the writer has gone.
  RunLock lock;
  DosTextWriter writer;
  StimulusFile reader;  // the lines of the file being read, in order
};

// The program's own pseudo-random generator: a 32-bit seed, each draw
// seed := seed * 134775813 + 1 (mod 2^32), result floor(seed * n / 2^32).
class RandomGenerator {
 public:
  void Seed(uint32_t seed) { seed_ = seed; }
  // High word: seconds * 256 + hundredths; low word: hours * 256 + minutes.
  void SeedFromTime(const DateTime& t) {
    const uint32_t high = static_cast<uint32_t>(t.second * 256 + t.hundredths) & 0xFFFFu;
    const uint32_t low = static_cast<uint32_t>(t.hour * 256 + t.minute) & 0xFFFFu;
    seed_ = (high << 16) | low;
  }
  uint32_t seed() const { return seed_; }
  // A number from 0 to n - 1 (0 when n is 0 or less; the seed moves on anyway).
  int Random(int n) {
    seed_ = seed_ * 134775813u + 1u;
    if (n <= 0) return 0;
    return static_cast<int>((static_cast<uint64_t>(seed_) * static_cast<uint64_t>(n)) >> 32);
  }

 private:
  uint32_t seed_ = 0;
};

// The trial lines of a run, held in memory while the trials run and written
// to the result file afterwards. `line` is the line being built.
struct TrialLines {
  static constexpr size_t kMaxLength = 80;
  std::string line;
  std::vector<std::string> lines;
};

// What the trial loop of a test shares with the run support.
struct RunState {
  RandomGenerator random;
  int trial_order = 1;  // 1 random with repetition, 2 without, 3 fixed; 0 like 1
  int item_count = 0;   // stimulus items loaded; order 2 lowers it during the run
  TrialLines trial_lines;
};

struct ProgramState {
  ProgramState(Machine& m, Timer& t, Screen& s, ProgramDirs d)
      : machine(m), timer(t), screen(s), dirs(std::move(d)) {}
  Machine& machine;
  Timer& timer;
  Screen& screen;
  ProgramDirs dirs;
  PrinterSettings printer;
  TestHeader header;
  QuickStart quick;
  char menu_key = 0;
  // A status-line text for the next main menu (e.g. trials recovered at start).
  std::string status_notice;
  ResultFileIo result_file;
  RunState run;
};

}  // namespace kal
