// The letter comparison test: a pair of letters, shown together or one
// after the other; the patient decides whether they are the same letter
// whatever their case (right) or different letters (left). Menu key "3"
// runs it, "4" evaluates a stored run; every run that is not deleted at its
// end is evaluated at once.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "battery/evaluation.h"
#include "battery/result_reader.h"
#include "framework/program_state.h"

namespace kal {

inline constexpr char kLetterComparisonLetter = 'c';
// Where its result files keep the settings and each trial (letter_comparison_layout.cpp).
extern const ResultLayout kLetterComparisonLayout;
inline constexpr char kLetterComparisonHeader[] = "  --- Vergleichen von Buchstaben ---";

// The whole run, then the evaluation of its result file.
void LetterComparisonRun(ProgramState& state);
// The evaluation of a result file; an empty name lets the examiner choose.
void LetterComparisonEvaluation(ProgramState& state, const std::string& file_name);

// --- pieces of the run -----------------------------------------------------------

// Kinds of pair, the digit of the trial line.
enum PairCategory : int {
  kPairDifferent = 0,  // "Ungleich": two different letters, case ignored (left)
  kPairSame = 1,       // "Gleich": the same character twice (right)
  kPairSimilar = 2,    // "Ähnlich": lower and upper case of a letter, shapes alike (right)
  kPairDissimilar = 3, // "Unähnlich": lower and upper case, shapes unlike (right)
};

struct LetterPair {
  char first = ' ';
  char second = ' ';
  int category = kPairDifferent;
};

// The pairs of a pair file after its head: column 1 the category digit,
// column 3 the first, column 5 the second letter; up to the first empty
// line, the end, or 999 pairs. A line whose column 1 is no digit 0..3 or
// that lacks a letter in column 3 or 5 holds no pair and is passed over.
std::vector<LetterPair> ReadLetterPairs(StimulusFile& file);

// The built-in pairs: the category of trial `trial` (1-based, practice
// trials included) by the balancing rule or a draw, then its letters. The
// counts of the categories drawn for recorded trials steer the balance.
class PairGenerator {
 public:
  LetterPair Next(RandomGenerator& random, int trial, int practice);
  const std::array<int, 4>& counts() const { return counts_; }
  void Reset() { counts_ = {}; }

 private:
  int Category(RandomGenerator& random, int trial) const;
  std::array<int, 4> counts_{};
};

// The trial line: outcome, category, both letters, and the time unless the
// outcome is "2" (the line then ends with the blank in column 8).
std::string PairTrialLine(char outcome, const LetterPair& pair, int32_t rt_ms);
// The outcome of a decision on a pair: "2" no answer in time, "1" right for
// a same-letter pair or left for different letters, else "0".
char PairOutcome(int response, int category);

// --- the evaluation --------------------------------------------------------------

// Columns 0..3 by category ("Ungleich", "Gleich", "Ähnlich", "Unähnlich"),
// 4 "Gesamt".
struct LetterComparisonCounts {
  std::array<OutcomeCounts, 5> category{};
  std::array<int, 26> letter_trials{};  // A..Z, either case
  std::array<int, 26> letter_errors{};  // trials with an outcome other than "1"
  bool omission_column = false;
};

// Counts the trial lines (the reaction-time line decides the omission
// column); the means are final. Reaction times of decided trials go into
// `samples` in order.
LetterComparisonCounts CountLetterComparison(const std::string& reaction_time_line,
                                             const std::vector<std::string>& trial_lines,
                                             std::vector<double>* samples);
// "Fehlerquote > 25 % bei " and the letters A..Z compared wrongly too often.
std::string PairErrorLine(const LetterComparisonCounts& counts);

}  // namespace kal
