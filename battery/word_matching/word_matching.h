// The word matching test: four or five words scattered over the graphics
// screen; is one of them shown twice (right) or every word only once
// (left)? The words stay until the answer. Menu key "I" runs it, "J"
// evaluates a stored run; every run that is not deleted at its end is
// evaluated at once. The evaluation reports, besides right, wrong and
// omitted answers, how well repetitions were found for every pair of screen
// regions in which the two copies stood.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "battery/evaluation.h"
#include "battery/result_reader.h"
#include "framework/program_state.h"

namespace kal {

inline constexpr char kWordMatchingLetter = 'r';
// Where its result files keep the settings and each trial (word_matching_layout.cpp).
extern const ResultLayout kWordMatchingLayout;
// The title of the test's header box.
inline constexpr char kWordMatchingHeader[] = "   --- Word matching ---";

// Menu key "I": the whole run, then the evaluation of its result file.
void WordMatchingRun(ProgramState& state);
// Menu key "J" (empty name: the examiner picks a stored run), or after a run.
void WordMatchingEvaluation(ProgramState& state, const std::string& file_name);

// --- pieces of the run -----------------------------------------------------------

inline constexpr int kMatchingMaxWords = 999;
inline constexpr size_t kMatchingWordLength = 15;
// A display holds up to five different words: a file with fewer cannot fill it.
inline constexpr int kMatchingMinWords = 5;
inline constexpr int kRegions = 5;

// The words of a word file after its head: each line's first 15
// characters, blanks trimmed at both ends, up to the first empty line, the
// end, or 999 words.
std::vector<std::string> ReadMatchingWords(StimulusFile& file);

// A position code (region x 10 + sub-position: 11..14, 21..24, 31,
// 41..44, 51..54) and its anchor point on the 640 x 480 screen.
struct ScreenPoint {
  int x = 0, y = 0;
};
ScreenPoint PositionAnchor(int code);
inline int RegionOf(int code) { return code / 10; }

// What one display shows: the words in order with their position codes;
// with a repeated word the last two words are the same.
struct MatchingDisplay {
  bool twice = false;
  int count = 0;                  // 4 or 5
  std::array<int, 5> word{};      // word numbers (1-based)
  std::array<int, 5> position{};  // position codes
};

// The regions' counts of words placed in the recorded trials of a run (a
// centre word counts 4, any other 1); index 0 is region 1.
using RegionCounters = std::array<int, kRegions>;

// Draws the display of trial `trial` (1-based, practice trials included)
// from the program's generator over `words` words; recorded trials add
// their words to the counters, and in every third recorded trial the first
// two words go to the least-used regions.
MatchingDisplay DrawMatchingDisplay(ProgramState& state, int trial, int practice, int words,
                                    RegionCounters& counters);

// The trial line: outcome, repeated or not, number of words, the time in 8
// columns (blank without an answer), a blank, and with a repeated word the
// region digits of its two copies, the one of the smaller position code
// first.
std::string WordMatchingTrialLine(int response, const MatchingDisplay& display, int32_t rt_ms);

// --- the evaluation --------------------------------------------------------------

// Counts of a stored run. Category 0 "einmal" (all words once), 1
// "zweimal" (a word twice), 2 both; the tables are indexed [first region
// 1..5, 6 the sums][second region 1..5, 6 the sums], index 0 unused.
struct WordMatchingCounts {
  std::array<OutcomeCounts, 3> category{};
  std::array<std::array<uint16_t, 7>, 7> seen{};
  std::array<std::array<uint16_t, 7>, 7> hits{};
  bool omission_column = false;
};

// Counts the trial lines (the reaction-time line decides the omission
// column); means and table sums are final. Reaction times of answered
// trials go into `samples` in order. Lines that are no trial line of this
// test (an outcome other than 0, 1, 2, or column 3 neither 0 nor 1) count
// nothing; region digits outside 1..5 stay out of the tables.
WordMatchingCounts CountWordMatching(const std::string& reaction_time_line,
                                     const std::vector<std::string>& trial_lines,
                                     std::vector<double>* samples);

class ResultsSheet;
// The cell of the position table for first region b and second region a
// (x its left edge): the share of repetitions found, shaded, with
// "hits/seen" and the percentage; crossed out when nothing was seen.
void PositionCell(ResultsSheet& sheet, int x, int b, uint16_t hits, uint16_t seen);

}  // namespace kal
