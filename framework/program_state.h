// The program-wide state: one object that a program creates once and hands
// down to every module (header values, quick-start flags, printer settings,
// the devices and the screen kit).
#pragma once
#include <string>

#include "platform/files.h"
#include "platform/machine.h"
#include "units/screen.h"
#include "units/timer.h"

namespace kal {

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
  std::string result_file_name;  // the full file name as written (e.g. "MUELLER.N01")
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
  int trials = 0;
  std::string examiner;   // at most 40
  std::string patient;    // at most 40
  std::string comment;    // at most 60
  // The quick-start file being read (replay) or written (recording).
  StimulusFile reader;
  DosTextWriter writer;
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
};

}  // namespace kal
