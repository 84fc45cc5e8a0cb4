// How every program of the system starts and ends. The machine options are
// parsed and the machine is made, the program body runs, and whatever ends
// it -- a normal return, a run-time error, a broken script, a wrong command
// line, a closed window -- leaves the screen, the timer and the exit code in
// a defined state. The main program, setup and the presenters all end here.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/machine.h"
#include "units/timer.h"

namespace kal {

constexpr int kExitOk = 0;
constexpr int kExitRunTimeError = 2;   // a failed file or directory operation
constexpr int kExitScriptError = 3;    // the script cannot go on
constexpr int kExitUsage = 64;         // a malformed command line

// What --help says about a program beyond the machine options (UTF-8).
struct ProgramHelp {
  std::string own_args;  // its own arguments in the usage line, "[SCHNELLSTARTDATEI]"
  std::string summary;   // one line: what the program does
  std::string details;   // more lines: its own arguments and options, exit codes
};

// The program itself: gets the machine, its timer and the arguments left
// after the machine options; returns the exit code.
using ProgramBody =
    std::function<int(Machine& machine, Timer& timer, const std::vector<std::string>& args)>;

// Runs body with the program-wide end rules:
//  - normal return: Machine::Shutdown, the body's exit code;
//  - QuitRequest escaping the body (window closed, signal): timer back to
//    standard mode, Shutdown, exit code 0;
//  - RunTimeError: text mode, screen cleared, timer back to standard mode,
//    the error described on stderr and on the text screen, appended to the
//    error log of the program directory; in a window the report stays until
//    a key is pressed (or the window is closed); Shutdown (the report is
//    logged), exit code 2;
//  - ScriptError: its message (naming the script line) on stderr, Shutdown
//    (a parent program learns of the error through the hand-over), exit 3;
//    also when the script cannot be read or parsed as the machine is made;
//  - UsageError: the message and the usage text on stderr, exit 64.
// --help and --version print on stdout and end with exit code 0 before any
// machine is made.
int RunGuarded(int argc, char** argv, const ProgramHelp& help, const ProgramBody& body);
// The same with only the program's own arguments for the usage line.
int RunGuarded(int argc, char** argv, const std::string& own_args, const ProgramBody& body);

// "Aufruf: NAME [machine options] OWN_ARGS" (UTF-8, for stderr).
std::string UsageText(const std::string& program, const std::string& own_args);
// The whole --help text: usage line, summary, every option, details.
std::string HelpText(const std::string& program, const ProgramHelp& help);
// "NAME (KALVORIN-DIAGNOSTIK) 1.2.0" and the licence, for --version.
std::string VersionText(const std::string& program);

// The file in the program directory that every run-time error report is
// appended to, with the date, time and program.
constexpr char kErrorLogName[] = "FEHLER.LOG";

// The run-time error rule on its own: restores text mode and a cleared
// screen, puts the timer back (when there is one), shows the description on
// the screen and returns it as UTF-8 for stderr.
std::string RestoreAfterRunTimeError(Machine& machine, Timer* timer, const RunTimeError& e);

}  // namespace kal
