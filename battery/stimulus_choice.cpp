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

// Whether the program directory holds a file of the field's extension that
// can be chosen there (not the excluded one).
bool AnyChoosableFile(ProgramState& state, const StimulusField& field) {
  Screen& s = state.screen;
  s.CollectNames(state.dirs.program, "*." + field.extension);
  const std::vector<std::string>& names = s.names().names;
  return std::any_of(names.begin(), names.end(), [&](const std::string& base) {
    return field.excluded.empty() || Cp437Upper(base + "." + field.extension) != field.excluded;
  });
}

// Reads line 6 of an open stimulus file (it stands after line 5) and runs
// the check.
StimulusReader KindedReader(const StimulusCheck& check) {
  return [&check](const std::string& name, StimulusFile& file) {
    const int kind = StimulusKind(file.ReadLine());
    return check(name, kind, file);
  };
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

std::optional<std::string> ChooseStimulusFile(ProgramState& state, const StimulusField& field,
                                              const StimulusReader& read, const std::string& none_message) {
  Screen& s = state.screen;
  // A test with stimuli of its own can always run; one that needs a file
  // could only ask for ever when there is none to choose.
  const bool needed = !field.default_name.empty();
  if (needed && !AnyChoosableFile(state, field)) {
    ShowPrintMessage(state, none_message);
    return std::nullopt;
  }
  for (;;) {
    const std::string name =
        s.PickStimulusFile(field.column, field.row, field.head_lines, "", field.default_name, field.extension);
    StimulusFile& file = s.stimulus();
    // ESC gives an empty text like Return, and the default was taken (and
    // opened, when it is there): ESC means back all the same.
    if (s.text_escaped()) {
      file.Close();
      s.ShowStatus(kHelpKey);
      return std::nullopt;
    }
    if (name.empty() && !needed) return name;
    std::string refusal = kNoSuchFile;
    if (!name.empty()) {
      refusal = read(name, file);
      file.Close();
    }
    if (refusal.empty()) return name;
    s.ShowStatus(refusal);
  }
}

std::string ChooseKindedStimulusFile(ProgramState& state, const StimulusField& field,
                                     const StimulusCheck& check, const std::string& none_message) {
  StimulusField kinded = field;
  // Lines 1 to 5 are skipped; line 6 names the kind.
  kinded.head_lines = kStimulusKindLine - 1;
  return ChooseStimulusFile(state, kinded, KindedReader(check), none_message).value_or(std::string());
}

bool ReopenKindedStimulusFile(ProgramState& state, const std::string& name, const StimulusCheck& check) {
  if (!OpenQuickStartStimulus(state, "Datei", name, kStimulusKindLine - 1)) return false;
  StimulusFile& file = state.screen.stimulus();
  const std::string refusal = KindedReader(check)(name, file);
  file.Close();
  if (refusal.empty()) return true;
  RefuseQuickStart(state, refusal);
  return false;
}

void RefuseQuickStart(ProgramState& state, const std::string& message) {
  state.screen.ShowStatus(message);
  // No key is waited for: the message goes into the screen log here.
  state.machine.LogScreen();
  state.timer.WaitMs(kReplayMessageMs);
}

bool OpenQuickStartStimulus(ProgramState& state, const std::string& label, const std::string& name, int skip) {
  std::optional<fs::path> path;
  if (IsSafeDosName(name)) path = FindFileNoCase(state.dirs.program, name);
  std::error_code ec;
  if (!path || !fs::is_regular_file(*path, ec)) {
    RefuseQuickStart(state, label + " " + name + " existiert leider nicht !");
    return false;
  }
  state.screen.OpenStimulusFile(skip, name, "");
  return true;
}

}  // namespace kal
