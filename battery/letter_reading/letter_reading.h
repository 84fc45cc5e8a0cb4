// The letter reading test: one letter at a time on the graphics screen, the
// examiner judges the patient's reading (right: read correctly, left: read
// wrongly). Menu key "1" runs it, "2" evaluates a stored run; every run that
// is not deleted at its end is evaluated at once.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "battery/evaluation.h"
#include "battery/result_reader.h"
#include "battery/test_run.h"
#include "framework/program_state.h"

namespace kal {

inline constexpr char kLetterReadingLetter = 'n';
// Where its result files keep the settings and each trial (letter_reading_layout.cpp).
extern const ResultLayout kLetterReadingLayout;
// The title of the test's header box.
inline constexpr char kLetterReadingHeader[] = "  --- Lesen von Buchstaben ---";

// The whole run, then the evaluation of its result file.
void LetterReadingRun(ProgramState& state);
// The evaluation of a result file; an empty name lets the examiner choose.
void LetterReadingEvaluation(ProgramState& state, const std::string& file_name);

// --- pieces of the run -----------------------------------------------------------

struct LetterParameters : PresentationParameters {
  std::string file_name;  // letter file, empty: the built-in alphabet
};

// "A".."Z", then "a".."z".
std::vector<char> BuiltInAlphabet();
// The letters of a letter file after its head: the first character of each
// line, up to the first empty line, the end, or 999 letters.
std::vector<char> ReadLetters(StimulusFile& file);

// The trial line: outcome, blank, letter, blank, and the time unless the
// outcome is "2" (no judgement in time).
std::string LetterTrialLine(int response, char letter, int32_t rt_ms);

// --- the evaluation --------------------------------------------------------------

// Category 0 lower case, 1 upper case, 2 both ("Gesamt").
struct LetterReadingCounts {
  std::array<OutcomeCounts, 3> category{};
  // Index 0..25 "a".."z", 26..51 "A".."Z".
  std::array<int, 52> letter_trials{};
  std::array<int, 52> letter_wrong{};
  bool omission_column = false;
};

// Counts the trial lines (the reaction-time line decides the omission
// column); the means are final. Reaction times of right and wrong trials go
// into `samples` in order.
LetterReadingCounts CountLetterReading(const std::string& reaction_time_line,
                                       const std::vector<std::string>& trial_lines,
                                       std::vector<double>* samples);
// "Fehlerquote > 25 % bei " and the letters read wrongly too often.
std::string LetterErrorLine(const LetterReadingCounts& counts);

}  // namespace kal
