#include "shell/main_program.h"

#include <array>

#include "backup/backup_menu.h"
#include "battery/battery.h"
#include "battery/export/result_export.h"
#include "battery/result_reader.h"
#include "framework/sheets.h"
#include "framework/trial_journal.h"
#include "shell/data_privacy.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "shell/quickstart.h"
#include "units/manual.h"

namespace kal {

namespace {

// The system's texts are written here as UTF-8 and used as CP437.
std::string T(std::string_view utf8) { return Utf8ToCp437(utf8); }

constexpr int kMenuWidth = 69;
constexpr size_t kSettingsLineMax = 80;

// A menu line inside the double-line box: the borders and blanks between.
std::string BoxRow(const std::string& left_edge, char fill, const std::string& right_edge) {
  return BoxLine(left_edge, fill, right_edge, kMenuWidth);
}

std::string EntryRow(const std::string& left_entry, const std::string& right_entry) {
  std::string row = BoxRow(T("║"), ' ', T("║"));
  if (!left_entry.empty()) row = PlaceText(row, 5, T(left_entry));
  if (!right_entry.empty()) row = PlaceText(row, 39, T(right_entry));
  return row;
}

std::vector<std::string> MenuLines() {
  const std::string top = BoxRow(T("╔"), T("═")[0], T("╗"));
  const std::string separator = BoxRow(T("╟"), T("─")[0], T("╢"));
  const std::string bottom = BoxRow(T("╚"), T("═")[0], T("╝"));
  const std::string empty = BoxRow(T("║"), ' ', T("║"));
  static const std::array<std::array<const char*, 2>, 12> kEntries = {{
      {"1 - Buchstaben lesen", "G - verbales Vergleichsurteil"},
      {"2 - Buchst. lesen-Auswertung", "H - verbales Vgl.-Auswertung"},
      {"3 - Buchstaben vergleichen", "I - Word matching"},
      {"4 - Buchst.vergleichen-Auswertung", "J - Word matching-Auswertung"},
      {"5 - Wörter lesen", "K - Satz-Bild"},
      {"6 - Wörter lesen-Auswertung", "L - Satz-Bild-Auswertung"},
      {"7 - Wortliste lesen", ""},
      {"8 - Wortliste-Auswertung", ""},
      {"9 - Wort-Bild", "A - Schnelltest starten"},
      {"0 - Wort-Bild-Auswertung", "C - Schnelltest schreiben"},
      {"D - Lexical decision", "B - Backup"},
      {"F - Lexical decision-Auswertung", "S - Setup"},
  }};
  std::vector<std::string> lines;
  lines.push_back(top);
  lines.push_back(PlaceText(empty, 33, T("Hauptmenü")));
  lines.push_back(separator);
  for (const auto& e : kEntries) lines.push_back(EntryRow(e[0], e[1]));
  lines.back() = PlaceText(lines.back(), 52, "E - Ende");
  lines.push_back(separator);
  lines.push_back(PlaceText(empty, 25, "Ihre Eingabe :"));
  lines.push_back(bottom);
  return lines;
}

bool IsBatteryKey(char key) {
  if (key >= '0' && key <= '9') return true;
  switch (key) {
    case 'D': case 'F': case 'G': case 'H': case 'I': case 'J': case 'K': case 'L':
    case 'd': case 'f': case 'g': case 'h': case 'i': case 'j': case 'k': case 'l':
      return true;
    default:
      return false;
  }
}

// Runs what the key selects; true when the loop ends.
bool Dispatch(ProgramState& state, char key) {
  switch (key) {
    case 'E': case 'e':
      ShowExitScreen(state);
      return true;
    case 'A': case 'a':
      state.screen.SetManualPage(kPageQuickStart);
      StartQuickStart(state);
      return false;
    case 'C': case 'c':
      state.screen.SetManualPage(kPageQuickStart);
      ArmQuickStartRecording(state);
      return false;
    case 'B': case 'b':
      BackupMenu(state);
      return false;
    case 'S': case 's':
      RunSetup(state);
      return false;
    default:
      if (IsBatteryKey(key)) {
        DispatchBatteryKey(state, static_cast<char>(Cp437Upper(static_cast<uint8_t>(key))));
      }
      return false;
  }
}

// A key read was interrupted by a closed window or a signal: true when the
// program has to end (a signal), otherwise the request is answered.
bool MustEndAfterQuit(Machine& machine) {
  if (machine.Terminating()) return true;
  machine.ClearQuitRequest();
  return false;
}

}  // namespace

std::string DateTimeStamp(const DateTime& now) {
  static const std::array<const char*, 7> kDays = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  std::string year = std::to_string(now.year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  std::string minute = std::to_string(now.minute);
  if (minute.size() < 2) minute.insert(0, 1, '0');
  std::string text = std::string(kDays[static_cast<size_t>(((now.weekday % 7) + 7) % 7)]) + " " +
                     std::to_string(now.day) + "." + std::to_string(now.month) + "." + year +
                     "   " + std::to_string(now.hour) + ":" + minute;
  if (text.size() > 22) text.resize(22);
  return std::string(22 - text.size(), ' ') + text;
}

std::string DateTimeStamp(Machine& machine) { return DateTimeStamp(machine.LocalTime()); }

std::string MainTitle(const DateTime& now) { return PadText(kSystemTitle, 40) + DateTimeStamp(now); }

// The credit line of every header box: the same one the print dialogues show.
std::string CreditLine() { return PrintHeaderCredit(); }

bool IsQuickStartTestKey(char key) {
  switch (key) {
    case '1': case '3': case '5': case '7': case '9':
    case 'D': case 'G': case 'I': case 'K':
    case 'd': case 'g': case 'i': case 'k':
      return true;
    default:
      return false;
  }
}

char MainMenu(ProgramState& state) {
  Screen& screen = state.screen;
  Console& console = screen.console();
  screen.SetWindow(5, 6, 79, 23, 4);
  const std::vector<std::string> lines = MenuLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    // The last line has no line end, so the window does not scroll.
    if (i + 1 < lines.size()) {
      console.WriteLn(lines[i]);
    } else {
      console.Write(lines[i]);
    }
  }
  console.GotoXY(40, 17);
  const int code = screen.ReadKeyCode();
  // Extended keys are no menu choices.
  return code > 255 ? '\0' : static_cast<char>(code);
}

PrinterSettings ParsePrinterSettings(const std::vector<std::string>& lines) {
  PrinterSettings p;
  auto line = [&](size_t number) -> std::string {
    if (number > lines.size()) return {};
    return lines[number - 1].substr(0, kSettingsLineMax);
  };
  auto column = [&](size_t number, size_t col, char& out) {
    const std::string text = line(number);
    if (text.size() >= col) out = text[col - 1];
  };
  column(4, 1, p.kind);
  const std::string device_line = line(5);
  if (device_line.size() > 17) {
    std::string device = device_line.substr(17, 10);
    while (!device.empty() && device.back() == ' ') device.pop_back();
    if (!device.empty()) p.device = device;
  }
  column(7, 19, p.backup_confirm);
  column(8, 19, p.backup_drive);
  column(9, 19, p.floppy_format);
  return p;
}

void ReadPrinterSettings(ProgramState& state) {
  std::optional<std::vector<std::string>> lines;
  if (auto file = FindFileNoCase(state.dirs.program, "Drucker.dat")) lines = ReadTextLines(*file);
  if (lines) {
    state.printer = ParsePrinterSettings(*lines);
    return;
  }
  // The defaults are in force at once, also when the wait below is cut short.
  state.printer = PrinterSettings{};
  state.screen.ShowStatus(T("Bitte bei nächster Gelegenheit Setup durchführen !!! <Return>"));
  state.timer.Beep(0, kReminderHz);
  while (state.screen.ReadKeyCode() != key::kEnter) {
  }
}

void RunSetup(ProgramState& state) {
  // Setup writes "Drucker.dat" into its current directory, the program
  // directory; its exit code is of no interest.
  state.machine.RunChild((fs::path(ExecutableDir()) / "setup").string(), {});
  ReadPrinterSettings(state);
}

void ShowExitScreen(ProgramState& state) {
  state.screen.OpenFrame(1, 2, 80, 25, 0, false);
  Console& console = state.screen.console();
  console.WriteLn();
  console.WriteLn(T("Und tschüss..."));
}

void EndPassFlags(QuickStart& quick, char menu_key) {
  if (menu_key != 'C' && menu_key != 'c' && menu_key != 'X') quick.recording = false;
  if (menu_key != 'A' && menu_key != 'a') {
    quick.pending = false;
    // A replayed file that its test did not close is closed here.
    if (quick.reader.is_open()) quick.reader.Close();
  }
}

bool StartUp(ProgramState& state, const std::vector<std::string>& args) {
  state.screen.ClearWholeScreen();
  state.screen.SetManualPage(kPageMenu);
  state.quick.pending = false;
  state.quick.recording = false;
  // Trials of a run that ended without closing its result file (a hard
  // kill, a crash, a power cut) go into their file before anything else;
  // the menu says which file got how many back.
  RemoveStaleBackupWork(state.dirs);  // copies a killed backup or restore left
  // Trials are counted as the export reads them (a journal also holds a
  // test's other buffered lines: list headers, labels, an end time).
  const TrialCounter count = [](const std::string& name, const std::vector<std::string>& lines) {
    std::string error;
    const std::optional<RecordedRun> run = ReadRecordedRun(name, lines, error);
    return run ? std::optional<size_t>(run->trials.size()) : std::nullopt;
  };
  state.status_notice = RecoveryMessage(RecoverJournals(state.dirs.data, count));
  // erg_inf for its owner (or its group) only; the menu says when it was open.
  if (const std::string note = NarrowDataDirectory(state.dirs.data); !note.empty())
    state.status_notice = state.status_notice.empty() ? note : (state.status_notice + "; " + note).substr(0, 80);
  // Seeded once for the whole run.
  state.run.random.SeedFromTime(state.machine.LocalTime());
  try {
    if (!args.empty()) LoadQuickStart(state, args.front());
    ReadPrinterSettings(state);
  } catch (const QuitRequest&) {
    if (MustEndAfterQuit(state.machine)) return false;
  }
  return true;
}

void MainLoop(ProgramState& state) {
  Machine& machine = state.machine;
  Screen& screen = state.screen;
  QuickStart& quick = state.quick;
  for (;;) {
    state.timer.FineTimerOn();
    state.timer.ResetMouse();
    // A module that was left by a closed window may have kept its graphics.
    if (machine.mode() != DisplayMode::kText) machine.SetMode(DisplayMode::kText);
    // Every pass comes back to the menu's own page of the manual.
    screen.SetManualPage(kPageMenu);
    screen.ShowHeader(MainTitle(machine.LocalTime()), CreditLine(), "F8");
    if (quick.recording) {
      screen.ShowStatus(T("Bitte Testprogramm für Schnellstart starten - <ESC> Abbruch !"));
    }
    if (!state.status_notice.empty()) {
      screen.ShowStatus(state.status_notice);
      state.status_notice.clear();
    }
    // A file that replays "A" would load itself forever: it shows the menu.
    if (quick.pending && (quick.key == 'A' || quick.key == 'a')) {
      quick.pending = false;
      if (quick.reader.is_open()) quick.reader.Close();
    }

    char menu_key = 0;
    if (quick.pending) {
      menu_key = quick.key;
    } else {
      try {
        menu_key = MainMenu(state);
      } catch (const QuitRequest&) {
        menu_key = 'E';  // closing the window at the menu ends the program
      }
    }
    if (quick.recording && menu_key == key::kEsc) quick.recording = false;
    if (quick.recording && !IsQuickStartTestKey(menu_key)) {
      screen.ShowStatus(T("Nur Testprogramm für Schnellstart starten !!!"));
      state.timer.WaitMs(1000);
      menu_key = 'X';
    }
    state.menu_key = menu_key;

    bool end = false;
    try {
      end = Dispatch(state, menu_key);
    } catch (const QuitRequest&) {
      // A closed window ends the dialogue; a signal ends the program.
      if (MustEndAfterQuit(machine)) {
        if (machine.mode() != DisplayMode::kText) machine.SetMode(DisplayMode::kText);
        ShowExitScreen(state);
        end = true;
      }
    }
    EndPassFlags(quick, menu_key);
    if (end) break;
  }
}

int RunMainProgram(ProgramState& state, const std::vector<std::string>& args) {
  if (StartUp(state, args)) MainLoop(state);
  state.timer.FineTimerOff();
  state.timer.ResetMouse();
  return 0;
}

}  // namespace kal
