#include "shell/quickstart.h"

namespace kal {

// Placeholders until the quick-start files are built.
void ArmQuickStartRecording(ProgramState&) {}
void WriteQuickStartHead(ProgramState& state) { state.quick.recording = false; }
void StartQuickStart(ProgramState&) {}
void LoadQuickStart(ProgramState&, const std::string&) {}
void ApplyQuickStartHeader(ProgramState&) {}

}  // namespace kal
