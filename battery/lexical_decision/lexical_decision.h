// The lexical decision test: one word at a time on the graphics screen, the
// patient decides to which of two word groups it belongs (group 1 left,
// group 2 right). The groups are two word lists (by default "NONWORDS" and
// "WORDS") or one assignment file that names both groups and gives every
// word its group ("fixe Abfrage"). Menu key "D" runs it, "F" evaluates a
// stored run; every run that is not deleted at its end is evaluated at once
// and its result file listed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "battery/decision_sheet.h"
#include "battery/result_reader.h"
#include "framework/program_state.h"
#include "units/screen.h"

namespace kal {

inline constexpr char kLexicalDecisionLetter = 'p';
// Where its result files keep the settings and each trial (lexical_decision_layout.cpp).
extern const ResultLayout kLexicalDecisionLayout;
inline constexpr char kLexicalDecisionHeader[] = "   --- Lexical decision ---";

// Refusals of the file choice.
inline constexpr char kLexicalWrongKind[] = "Falsche Dateiart ! Fixe Abfrage nicht m\x94glich !";
inline constexpr char kLexicalSameFile[] = "Nicht selbe Datei zweimal w\x84hlen !";
inline constexpr char kLexicalNoWords[] = "Datei enth\x84lt keine W\x94rter !!! Bitte neu eingeben !!!";

void LexicalDecisionRun(ProgramState& state);
// The evaluation of a result file; an empty name lets the examiner choose.
void LexicalDecisionEvaluation(ProgramState& state, const std::string& file_name);

// --- stimulus files ----------------------------------------------------------------

inline constexpr int kLexicalKindList = 1;
inline constexpr int kLexicalKindAssignment = 2;
inline constexpr size_t kMaxListWords = 500;
inline constexpr size_t kMaxAssignments = 1000;

struct AssignedWord {
  std::string word;
  int group = 1;  // 1 or 2
};

struct AssignmentFile {
  std::string group_name1, group_name2;  // from line 8
  std::vector<AssignedWord> entries;
};

// The words of a word list after its line 6: lines 7 to 9 skipped, then
// characters 1 to 60 of every line (trimmed) up to an empty line, the end
// or 500 words. Empty when the list holds no word.
std::vector<std::string> ReadLexicalWordList(StimulusFile& file);
// An assignment file after its line 6: the group names from line 8, then
// from line 10 the group digit (character 1) and the word (characters 3 to
// 62, trimmed) up to an empty line, the end or 1000 entries. The refusal
// text when an entry has no group digit 1 or 2 or there are no entries
// (else empty).
std::string ReadAssignmentFile(StimulusFile& file, AssignmentFile& out);

// Outcome, blank, group digit, blank, time (8 blanks for no answer in
// time), blank, the word (at most 30 characters).
std::string LexicalTrialLine(int response, int group, const std::string& word, int32_t rt_ms);

// The label of a group on the sheet: the text of a "Wörterdatei n : " line
// from the layout's file column up to the first "." (or the end), at most
// 15 characters.
std::string LexicalGroupLabel(const std::string& line);

}  // namespace kal
