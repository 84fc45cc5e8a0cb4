#include "framework/run_guard.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

#include "framework/date_time.h"
#include "framework/timing_self_check.h"
#include "platform/cp437.h"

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

}  // namespace

std::string UsageText(const std::string& program, const std::string& own_args) {
  std::string text = "Aufruf: " + program +
                     " [--headless] [--script DATEI] [--screens DATEI] [--frames VERZEICHNIS]"
                     " [--now \"JJJJ-MM-TT HH:MM:SS\"] [--timing-log DATEI] [--check-timing]";
  if (!own_args.empty()) text += " " + own_args;
  return text;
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

  std::unique_ptr<Machine> machine;
  try {
    machine = CreateMachine(options);
  } catch (const RunTimeError& e) {
    PrintLine(program, ForTerminal(DescribeRunTimeError(e)));
    return kExitRunTimeError;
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
    PrintLine(program, RestoreAfterRunTimeError(*machine, &timer, e));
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
    PrintLine(program, RestoreAfterRunTimeError(*machine, &timer, unexpected));
    Quietly([&] { machine->Shutdown(); });
    return kExitRunTimeError;
  }
}

}  // namespace kal
