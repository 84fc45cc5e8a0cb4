// Choosing a test's stimulus file in its field of the form, with a way out
// (ESC goes back; without a file of the extension the test says so), and
// the stimulus files whose line 6 names their kind (character 17, a digit),
// as the decision tests keep them: choosing such a file until one can be
// used, and reopening the file a replayed quick start names. A test says
// what it accepts in a StimulusCheck: it reads the entries and returns the
// refusal message, or nothing.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/program_state.h"

namespace kal {

// Character 17 of line 6 holds the kind of the file.
inline constexpr size_t kStimulusKindColumn = 17;
inline constexpr int kStimulusKindLine = 6;

// Refusals every such file can meet.
inline constexpr char kKindNoDigit[] = "Dateiart fehlt (Zeile 6, Spalte 17) !!! Bitte neu eingeben !!!";
inline constexpr char kKindUnknown[] = "Unbekannte Dateiart (Zeile 6, Spalte 17) !!! Bitte neu eingeben !!!";

// The kind of a stimulus file from its line 6: the value of the digit in
// column 17, or -1 when there is no digit there.
int StimulusKind(const std::string& line6);

// The text of an entry: blanks (and tabs) at both ends removed; `blanks`
// names the characters that count as blanks.
std::string TrimBlanks(const std::string& text, std::string_view blanks = " \t");

// Reads the entries of a chosen file and says whether the test can use them:
// an empty text accepts the file, any other text is the refusal shown in the
// status line. `name` is the file name (upper case, with extension); the
// file stands after its head lines.
using StimulusReader = std::function<std::string(const std::string& name, StimulusFile& file)>;

// The same for a file whose line 6 names its kind: `kind` is that of
// StimulusKind (-1: no digit); the file stands after its line 6.
using StimulusCheck = std::function<std::string(const std::string& name, int kind, StimulusFile& file)>;

// Where and what the form asks.
struct StimulusField {
  int column = 1;
  int row = 1;
  // Taken for an empty answer (without extension). Empty: the test has
  // stimuli of its own, and an empty answer chooses them.
  std::string default_name;
  std::string extension;     // e.g. "tat"
  // A file that cannot be chosen here (the other file of the run, upper
  // case with extension), or empty.
  std::string excluded;
  int head_lines = kStimulusKindLine - 1;  // lines before the entries
};

// "Keine Wörterdatei (*.TAT) vorhanden - Test nicht möglich !": the run
// cannot start without a file of that extension.
std::string NoStimulusFiles(const std::string& extension);

// The file question of a test's form: PickStimulusFile in the field until a
// file is found that `read` accepts; every refusal is shown in the status
// line and the field is asked again, a default that does not exist
// included ("Datei existiert nicht !!! Bitte neu eingeben !!!"). Return
// takes the default. Returns the chosen name (the file is closed), an empty
// name when the field has no default and the answer was empty (the test's
// own stimuli), or nothing for back: ESC in the field, or, where a file is
// needed (the field has a default), no file of the extension other than
// the excluded one to choose from, which `none_message` then tells in the
// status line for three seconds.
std::optional<std::string> ChooseStimulusFile(ProgramState& state, const StimulusField& field,
                                              const StimulusReader& read, const std::string& none_message);

// ChooseStimulusFile for a file whose line 6 names its kind (lines 1 to 5
// are skipped, whatever the field says). Empty means back.
std::string ChooseKindedStimulusFile(ProgramState& state, const StimulusField& field,
                                     const StimulusCheck& check, const std::string& none_message);

// The file a replayed quick start names, opened and checked as above. A
// name that is no file of the program directory, or a refusal, is shown in
// the status line for two seconds and gives false: the replay then ends
// before anything is written.
bool ReopenKindedStimulusFile(ProgramState& state, const std::string& name, const StimulusCheck& check);

// A replay that cannot go on: the message in the status line for two
// seconds (and in the screen log); the test's ReadQuickStartParameters then
// returns false, so the replay ends before anything is written.
void RefuseQuickStart(ProgramState& state, const std::string& message);
// Opens the stimulus file that a replayed quick start names in the program
// directory, its first `skip` lines read (Screen::stimulus()). A name that
// is no file there (gone since the quick start was recorded, or never one)
// is refused with "<label> <name> existiert leider nicht !" and gives false.
bool OpenQuickStartStimulus(ProgramState& state, const std::string& label, const std::string& name, int skip);

}  // namespace kal
