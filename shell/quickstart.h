// Quick-start files: recording a test's entries and replaying them.
#pragma once
#include <string>

#include "framework/program_state.h"

namespace kal {

// Explanation screen; recording is switched on unless it is left with ESC.
void ArmQuickStartRecording(ProgramState& state);
// Asks the file name and writes the head (lines 1 to 9); an empty name ends recording.
void WriteQuickStartHead(ProgramState& state);
// Asks for the name of an existing file and loads it.
void StartQuickStart(ProgramState& state);
// Loads the file (".sat" appended when the name has no dot); on success the
// quick start is pending and the file stays open at its line 12.
void LoadQuickStart(ProgramState& state, const std::string& name);
// Copies the quick-start values into the test header values.
void ApplyQuickStartHeader(ProgramState& state);

}  // namespace kal
