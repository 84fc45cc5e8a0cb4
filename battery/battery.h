// The tests of the battery and their evaluations, reached from the main menu.
#pragma once
#include "framework/program_state.h"

namespace kal {

// Runs the test run or evaluation of a menu key. Returns false when the key
// belongs to no test that is built (the menu then simply comes back).
bool DispatchBatteryKey(ProgramState& state, char key);

}  // namespace kal
