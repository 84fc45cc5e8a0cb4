#include "framework/run_guard.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "framework/date_time.h"
#include "framework/timing_self_check.h"
#include "platform/cp437.h"
#include "platform/files.h"

#ifndef KAL_VERSION
#define KAL_VERSION "0"
#endif

namespace kal {

namespace {

std::string BaseName(const char* argv0) {
  if (argv0 == nullptr) return "kalvorin";
  return std::filesystem::path(argv0).filename().string();
}

// A text for stderr: UTF-8 stays as it is, CP437 is converted.
std::string ForTerminal(const std::string& text) {
  return LooksLikeUtf8(text) ? text : Cp437ToUtf8(text);
}

// A text for the text screen: CP437 stays as it is, UTF-8 is converted.
std::string ForScreen(const std::string& text) {
  return LooksLikeUtf8(text) ? Utf8ToCp437(text) : text;
}

void PrintLine(const std::string& program, const std::string& utf8) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), utf8.c_str());
  std::fflush(stderr);
}

// Work that must not stop the way out when it fails itself.
template <typename F>
void Quietly(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

// Appends the report to the error log of the program directory, so it is
// still there after the window has closed. The reports name result files,
// that is patients: the log is private like them.
void AppendToErrorLog(const std::filesystem::path& program_dir, Machine& machine, const std::string& program,
                      const std::string& utf8) {
  if (program_dir.empty()) return;
  const int fd = OpenPrivateFile(program_dir / kErrorLogName, PrivateOpen::kAppend);
  if (fd < 0) return;
  const DateTime t = machine.LocalTime();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  const std::string line = stamp + program + ": " + utf8 + "\n";
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// In a window the report stays on the screen until the examiner presses a
// key: a program started from the desktop would otherwise vanish without a
// word. A headless run has no one to read it; a script that has run out or
// a closed window ends the wait as well.
void HoldReport(Machine& machine) {
  if (machine.headless()) return;
  Quietly([&] {
    Console& c = machine.console();
    c.GotoXY(1, Console::kRows);
    c.Write(ForScreen("Bitte eine Taste dr\xC3\xBC" "cken ..."));
    machine.Present();
    machine.FlushKeys();
    if (machine.ReadKey() == 0) machine.ReadKey();  // an extended key's second code
  });
}

}  // namespace

std::string UsageText(const std::string& program, const std::string& own_args) {
  std::string text = "Aufruf: " + program + " " + MachineOptionsSynopsis();
  if (!own_args.empty()) text += " " + own_args;
  return text;
}

std::string HelpText(const std::string& program, const ProgramHelp& help) {
  std::string text = UsageText(program, help.own_args) + "\n";
  if (!help.summary.empty()) text += help.summary + "\n";
  text += "\nOptionen (auch in der Form --option=WERT):\n" + MachineOptionsHelp();
  if (!help.details.empty()) text += "\n" + help.details;
  text +=
      "\nExit-Status: 0 in Ordnung, 2 Laufzeitfehler (auch in " + std::string(kErrorLogName) +
      " im Programmverzeichnis), 3 Skriptfehler, 64 falscher Aufruf.\n"
      "Programmverzeichnis ist das aktuelle Verzeichnis; kalvorin-start legt ~/kalvorin an und startet darin.\n";
  return text;
}

std::string VersionText(const std::string& program) {
  return program + " (KALVORIN-DIAGNOSTIK) " KAL_VERSION "\n"
         "Lizenz GPLv3+: GNU GPL Version 3 oder neuer <https://gnu.org/licenses/gpl.html>.\n"
         "Dies ist freie Software: Sie d\xC3\xBCrfen sie \xC3\xA4ndern und weitergeben. Es gibt keine Garantie.\n";
}

std::string RestoreAfterRunTimeError(Machine& machine, Timer* timer, const RunTimeError& e) {
  const std::string description = DescribeRunTimeError(e);
  Quietly([&] { machine.ToneOff(); });
  Quietly([&] { machine.SetMode(DisplayMode::kText); });
  if (timer != nullptr) Quietly([&] { timer->FineTimerOff(); });
  Quietly([&] {
    Console& c = machine.console();
    c.Window(1, 1, Console::kCols, Console::kRows);
    c.TextBackground(0);
    c.TextColor(7);
    c.ClrScr();
    c.WriteLn(ForScreen(description));
    machine.Present();
  });
  return ForTerminal(description);
}

int RunGuarded(int argc, char** argv, const std::string& own_args, const ProgramBody& body) {
  return RunGuarded(argc, argv, ProgramHelp{own_args, "", ""}, body);
}

int RunGuarded(int argc, char** argv, const ProgramHelp& help, const ProgramBody& body) {
  const std::string& own_args = help.own_args;
  std::string program = BaseName(argc > 0 ? argv[0] : nullptr);
  MachineOptions options;
  std::vector<std::string> args;
  try {
    args = ParseMachineOptions(argc, argv, options);
  } catch (const UsageError& e) {
    PrintLine(program, ForTerminal(e.message));
    std::fprintf(stderr, "%s\n", UsageText(program, own_args).c_str());
    return kExitUsage;
  }
  if (!options.program_name.empty()) program = options.program_name;
  if (options.help || options.version) {
    const std::string text = options.help ? HelpText(program, help) : VersionText(program);
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitOk : kExitRunTimeError;
  }

  std::unique_ptr<Machine> machine;
  try {
    machine = CreateMachine(options);
  } catch (const RunTimeError& e) {
    PrintLine(program, ForTerminal(DescribeRunTimeError(e)));
    return kExitRunTimeError;
  } catch (const ScriptError& e) {
    // The machine reads its script when it is made: a malformed line ends
    // the program here, naming the line, before anything was shown.
    PrintLine(program, ForTerminal(e.message));
    return kExitScriptError;
  } catch (const std::exception& e) {
    PrintLine(program, ForTerminal(e.what()));
    return kExitRunTimeError;
  }

  Timer timer(*machine);
  // The program's own clock offset lives in the program directory, the
  // current directory at start.
  std::error_code ec;
  const std::filesystem::path program_dir = std::filesystem::current_path(ec);
  if (!ec) LoadClockOffset(*machine, program_dir);
  try {
    // --check-timing: the timing self-check of the PC instead of the
    // program (the same in every program of the system, setup included).
    const int code = options.check_timing ? RunTimingSelfCheck(*machine, timer, program_dir)
                                         : body(*machine, timer, args);
    machine->Shutdown();
    return code;
  } catch (const QuitRequest&) {
    // Reached only where a program has no dialogue to go back to.
    Quietly([&] { timer.FineTimerOff(); });
    Quietly([&] { machine->Shutdown(); });
    return kExitOk;
  } catch (const RunTimeError& e) {
    const std::string report = RestoreAfterRunTimeError(*machine, &timer, e);
    PrintLine(program, report);
    AppendToErrorLog(ec ? std::filesystem::path() : program_dir, *machine, program, report);
    HoldReport(*machine);
    // The last screen (with the report) is logged and a parent program
    // gets the hand-over state back, so one script keeps driving the run.
    Quietly([&] { machine->Shutdown(); });
    return kExitRunTimeError;
  } catch (const ScriptError& e) {
    Quietly([&] { machine->ToneOff(); });
    Quietly([&] { timer.FineTimerOff(); });
    PrintLine(program, ForTerminal(e.message));
    // The hand-over carries the error back to a parent program, which then
    // ends on it as well.
    Quietly([&] { machine->Shutdown(); });
    return kExitScriptError;
  } catch (const UsageError& e) {
    PrintLine(program, ForTerminal(e.message));
    std::fprintf(stderr, "%s\n", UsageText(program, own_args).c_str());
    return kExitUsage;
  } catch (const std::exception& e) {
    // Anything else that escapes a module ends the program the same way as
    // a run-time error, so the screen and the timer are never left behind.
    RunTimeError unexpected{0, "Interner Fehler", e.what()};
    const std::string report = RestoreAfterRunTimeError(*machine, &timer, unexpected);
    PrintLine(program, report);
    AppendToErrorLog(ec ? std::filesystem::path() : program_dir, *machine, program, report);
    HoldReport(*machine);
    Quietly([&] { machine->Shutdown(); });
    return kExitRunTimeError;
  }
}

}  // namespace kal
