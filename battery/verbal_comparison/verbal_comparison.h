// The verbal comparison judgement test: two words at a time, one above the
// other; the patient decides whether they belong to the same word group
// (right key, "Zusammenhang") or not (left key, "kein Zusammenhang"). The
// word file ("rat", by default "REIME1") is a group file, from which the
// pairs are drawn at random, or a pair file that gives every pair with its
// answer. Menu key "G" runs it, "H" evaluates a stored run; every run that
// is not deleted at its end is evaluated at once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "battery/decision_sheet.h"
#include "battery/result_reader.h"
#include "battery/trial.h"
#include "framework/program_state.h"
#include "units/screen.h"

namespace kal {

inline constexpr char kVerbalComparisonLetter = 'q';
// Where its result files keep the settings and each trial (verbal_comparison_layout.cpp).
extern const ResultLayout kVerbalComparisonLayout;
inline constexpr char kVerbalComparisonHeader[] = "   --- verbales Vergleichsurteil ---";

void VerbalComparisonRun(ProgramState& state);
// The evaluation of a result file; an empty name lets the examiner choose.
void VerbalComparisonEvaluation(ProgramState& state, const std::string& file_name);

// --- word files ----------------------------------------------------------------------

inline constexpr int kVerbalKindGroups = 1;
inline constexpr int kVerbalKindPairs = 2;
inline constexpr size_t kMaxGroups = 20;
inline constexpr size_t kMaxGroupWords = 100;
inline constexpr size_t kMaxPairs = 999;
inline constexpr size_t kMaxVerbalWord = 30;

struct WordPair {
  std::string first, second;
  ExpectedKey expected = ExpectedKey::kLeft;  // answer digit 1: right, 0: left
};

// The groups of a group file after its line 6 (lines 7 to 9 skipped):
// words one per line (trimmed, cut to 30), each group ended by an empty
// line, the list by a second one, the end or 20 groups; at most 100 words
// a group. The refusal text when pairs cannot be drawn from them (fewer
// than two groups, a group of fewer than two words), else empty.
std::string ReadWordGroups(StimulusFile& file, std::vector<std::vector<std::string>>& groups);
// The pairs of a pair file after its line 6 (lines 7 to 9 skipped): answer
// digit in character 1, the words in characters 3 to 32 and 35 to 64, up to
// an empty line, the end or 999 pairs. The refusal text when a line has no
// answer digit 0 or 1 or lacks a word, or there are no pairs, else empty.
std::string ReadWordPairs(StimulusFile& file, std::vector<WordPair>& pairs);

// A pair drawn from a group file: "same" 0 or 1 with equal chance, a group
// and a word of it; then a word of another group (same 0) or another word
// of the same group (same 1). The groups must be as ReadWordGroups accepts
// them.
struct DrawnPair {
  int group1 = 0, word1 = 0, group2 = 0, word2 = 0;  // 0-based
  ExpectedKey expected = ExpectedKey::kLeft;          // right when both come from one group
};
DrawnPair DrawGroupPair(RandomGenerator& random, const std::vector<std::vector<std::string>>& groups);

// Outcome, blank, expected key digit, blank, time (8 blanks for no answer
// in time).
std::string VerbalTrialLine(int response, ExpectedKey expected, int32_t rt_ms);

}  // namespace kal
