// What every evaluation of the battery shares: finding and opening the
// result file, reading its parameter and trial lines, counting right, wrong
// and omitted trials with their reaction-time means, the trial-count line of
// the sheet and the list of letters read wrongly too often.
//
// An evaluation runs like this:
//
//     if (!OpenResultForEvaluation(state, title, 'n', file_name)) return;
//     ParameterBlock params = ReadParameterBlock(state, kLetterReadingLayout);
//     std::vector<std::string> trials = ReadTrialLines(state);
//     ReadEndComment(state);
//     ... count, summarise, draw the sheet ...
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "battery/result_reader.h"
#include "framework/program_state.h"

namespace kal {

// Shows the test's header, then opens the named result file, or lets the
// examiner pick one of the test letter when the name is empty, and reads its
// header. False when no file was chosen or it cannot be opened: the
// evaluation then does nothing.
bool OpenResultForEvaluation(ProgramState& state, const std::string& header_title, char letter,
                             const std::string& file_name);

// The next line of the open result file (empty at its end).
std::string ReadResultLine(ProgramState& state);
// The next n lines.
std::vector<std::string> ReadResultLines(ProgramState& state, int n);
void SkipResultLines(ProgramState& state, int n);
// Skips lines up to and including the first that equals `line` (or to the end).
void SkipThroughLine(ProgramState& state, const std::string& line);
// The parameter lines after the header, up to the results head, in the
// order of the test's layout (of files of version 1.0 when `version_10`);
// the file is left at the first trial line after the head, wherever it
// stands. A file without a results head has as many parameter lines as the
// layout names and no trial line (the file is left at its end).
ParameterBlock ReadParameterBlock(ProgramState& state, const ResultLayout& layout, bool version_10 = false);
// Trial lines up to the empty line before the end comment (which is read
// too) or the end of the file.
std::vector<std::string> ReadTrialLines(ProgramState& state);

// Characters from column `column` (1-based), at most `length` of them;
// empty when the line is shorter.
std::string Columns(const std::string& line, size_t column, size_t length);
// The character in column `column` (1-based), or '\0' beyond the line.
char ColumnChar(const std::string& line, size_t column);
// The number in the given columns (blanks around it allowed), in seconds as
// written in a trial line: a plain decimal from 0 to what the field holds
// with 3 decimals (9999.999 in 8 columns). 0 when there is none: hex,
// exponents, "inf", "nan", signs below 0 and values too wide are none.
double ColumnSeconds(const std::string& line, size_t column, size_t length);

// The statistics line of the reaction times of a run (SummaryLine): the
// times become the sample set, at most the 999 a run can record.
std::string SampleSummary(const std::vector<double>& times);

// "Trialanzahl :" and the count right-aligned in 6 columns.
std::string TrialCountLine(int total);

// Right, wrong and omitted trials of one category and their reaction times.
// Add the trials, then Finish once: the sums become means and the total
// takes in the omissions.
struct OutcomeCounts {
  uint16_t right = 0;
  uint16_t wrong = 0;
  uint16_t omitted = 0;
  uint16_t total = 0;        // after Finish: right + wrong + omitted
  double right_time = 0;     // sum, after Finish the mean (seconds)
  double wrong_time = 0;
  double overall_time = 0;   // after Finish: mean of right and wrong

  // outcome '1' right, '0' wrong, '2' omitted (its time is not used);
  // any other outcome counts nothing.
  void Add(char outcome, double seconds);
  // Counts and sums of another category added to these (before Finish).
  void Include(const OutcomeCounts& other);
  void Finish();
};

// The last category is the sum of all before it: they are added into it
// in order, then every category is finished.
void FinishWithTotal(std::span<OutcomeCounts> categories);

// Whether a run had a reaction-time limit, which gives its sheet the
// omissions column: the limit's line holds a digit other than 0 in column
// `column`.
bool HadTimeLimit(const std::string& limit_line, size_t column);

// The outcome of a trial line (column 1): '1' right, '0' wrong, '2'
// omitted; '\0' when the line is no trial line.
char TrialOutcome(const std::string& line);

// The reaction time of a trial line in the given columns, in seconds; 0 for
// an omission, whose time is not used. The time of a right or wrong trial
// also goes into `samples` (when given).
double TrialTime(const std::string& line, char outcome, size_t column, size_t width,
                 std::vector<double>* samples);

// One letter of the error list: how often it was shown and read wrongly.
struct LetterErrors {
  char letter = 0;
  int trials = 0;
  int errors = 0;
};

// "Fehlerquote > 25 % bei " and every letter (in the given order) with at
// least one trial whose errors x 100 / trials exceed 25, separated by ",";
// at most 50 characters, the rest cut off.
std::string ErrorLetterLine(const std::vector<LetterErrors>& letters);

}  // namespace kal
