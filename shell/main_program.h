// The body of the main program: start-up, the main loop with its menu and
// dispatch, the printer settings and the exit screen.
#pragma once
#include <string>
#include <vector>

#include "framework/program_state.h"

namespace kal {

// The header lines of the main menu, 62 characters each (CP437).
std::string MainTitle(const DateTime& now);
std::string CreditLine();

// "Mi 8.11.1995   9:05" right-aligned in exactly 22 characters.
std::string DateTimeStamp(const DateTime& now);
std::string DateTimeStamp(Machine& machine);

// The menu keys that start a test run (the only keys a quick start records).
bool IsQuickStartTestKey(char key);

// Draws the main menu below the header and returns the key pressed, read
// without echo. An extended key gives 0, which selects nothing.
char MainMenu(ProgramState& state);

// Settings from the lines of "Drucker.dat"; whatever a line does not hold
// keeps its default.
PrinterSettings ParsePrinterSettings(const std::vector<std::string>& lines);
// Reads "Drucker.dat" in the program directory into state.printer; when it
// cannot be read: the setup reminder, a tone, a wait for Return, defaults.
void ReadPrinterSettings(ProgramState& state);
// Runs the setup program beside this executable, then reads the settings again.
void RunSetup(ProgramState& state);
// The black screen with "Und tschüss...".
void ShowExitScreen(ProgramState& state);

// Steps 10 and 11 of a pass: which quick-start flags survive the pass.
void EndPassFlags(QuickStart& quick, char menu_key);

// Start-up: screen cleared, flags reset, quick start from the first argument,
// printer settings. Returns false when the program must end at once (a
// termination signal).
bool StartUp(ProgramState& state, const std::vector<std::string>& args);
// The main loop until "E"; then the timer back to standard mode.
void MainLoop(ProgramState& state);
// StartUp and MainLoop; the program's exit code.
int RunMainProgram(ProgramState& state, const std::vector<std::string>& args);

}  // namespace kal
