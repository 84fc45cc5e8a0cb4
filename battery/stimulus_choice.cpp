#include "battery/stimulus_choice.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "framework/sheets.h"
#include "platform/cp437.h"
#include "platform/files.h"

namespace kal {

namespace {

constexpr int kReplayMessageMs = 2000;
const char kNoSuchFile[] = "Datei existiert nicht !!! Bitte neu eingeben !!!";

// Reads line 6 of the open stimulus file (it stands after line 5) and runs
// the check; the file is closed afterwards.
std::string CheckOpenFile(ProgramState& state, const std::string& name, const StimulusCheck& check) {
  StimulusFile& file = state.screen.stimulus();
  const int kind = StimulusKind(file.ReadLine());
  std::string refusal = check(name, kind, file);
  file.Close();
  return refusal;
}

}  // namespace

int StimulusKind(const std::string& line6) {
  if (line6.size() < kStimulusKindColumn) return -1;
  const char c = line6[kStimulusKindColumn - 1];
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

std::string TrimBlanks(const std::string& text, std::string_view blanks) {
  const size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) return std::string();
  const size_t end = text.find_last_not_of(blanks);
  return text.substr(begin, end - begin + 1);
}

std::string NoStimulusFiles(const std::string& extension) {
  return "Keine W\x94rterdatei (*." + Cp437Upper(extension) + ") vorhanden - Test nicht m\x94glich !";
}

std::string ChooseKindedStimulusFile(ProgramState& state, const StimulusField& field,
                                     const StimulusCheck& check, const std::string& none_message) {
  Screen& s = state.screen;
  // Without a file to choose the question could only be asked for ever.
  s.CollectNames(state.dirs.program, "*." + field.extension);
  const std::vector<std::string>& names = s.names().names;
  const bool any = std::any_of(names.begin(), names.end(), [&](const std::string& base) {
    return field.excluded.empty() || Cp437Upper(base + "." + field.extension) != field.excluded;
  });
  if (!any) {
    ShowPrintMessage(state, none_message);
    return std::string();
  }
  for (;;) {
    // Lines 1 to 5 are skipped; line 6 names the kind.
    const std::string name = s.PickStimulusFile(field.column, field.row, kStimulusKindLine - 1, "",
                                                field.default_name, field.extension);
    if (s.text_escaped()) {
      s.stimulus().Close();
      s.ShowStatus(kHelpKey);
      return std::string();
    }
    const std::string refusal = name.empty() ? std::string(kNoSuchFile) : CheckOpenFile(state, name, check);
    if (refusal.empty()) return name;
    s.ShowStatus(refusal);
  }
}

bool ReopenKindedStimulusFile(ProgramState& state, const std::string& name, const StimulusCheck& check) {
  Screen& s = state.screen;
  std::optional<fs::path> path;
  if (IsSafeDosName(name)) path = FindFileNoCase(state.dirs.program, name);
  std::error_code ec;
  const bool found = path && fs::is_regular_file(*path, ec);
  std::string refusal = "Datei " + name + " existiert leider nicht !";
  if (found) {
    s.OpenStimulusFile(kStimulusKindLine - 1, name, "");
    refusal = CheckOpenFile(state, name, check);
  }
  if (refusal.empty()) return true;
  ShowReplayRefusal(state, refusal);
  return false;
}

void ShowReplayRefusal(ProgramState& state, const std::string& message) {
  state.screen.ShowStatus(message);
  // No key is waited for: the message goes into the screen log here.
  state.machine.LogScreen();
  state.timer.WaitMs(kReplayMessageMs);
}

}  // namespace kal
