// The word list reading test: whole word lists, one after the other, one
// word at a time on the graphics screen; the patient reads it aloud and the
// examiner judges the reading (right: read correctly, left: read wrongly).
// Both buttons or Ctrl break off the current list (with its sub-lists) and
// the run goes on with the next list. Menu key "7" runs it, "8" evaluates a
// stored run; every run that is not deleted at its end is evaluated at once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "battery/result_reader.h"
#include "framework/program_state.h"

namespace kal {

inline constexpr char kWordListLetter = 'g';
// Where its result files keep the settings and each trial (word_list_layout.cpp).
extern const ResultLayout kWordListLayout;
// The title of the test's header box.
inline constexpr char kWordListHeader[] = "   --- Lesen von Liste ---";

// The whole run, then the evaluation of its result file.
void WordListRun(ProgramState& state);
// The evaluation of a result file; an empty name lets the examiner choose.
void WordListEvaluation(ProgramState& state, const std::string& file_name);

// --- the word list file ------------------------------------------------------------

// One empty-line-separated block of the list section.
struct WordBlock {
  // 'E' a simple list, 'H' a list with sub-lists together with its first
  // sub-list, 'U' a further sub-list.
  char kind = 'E';
  std::string header;      // the "E", "H" or "U" header line as it stands
  std::string sub_header;  // 'H': the header line of its first sub-list
  std::vector<std::string> words;
  int list = 0;    // the list (1 ..) it belongs to; 0 for a sub-list before any list
  int number = 0;  // block count in file order, from 1
};

// The list and label sections of a word list file.
struct WordListContents {
  std::vector<WordBlock> blocks;
  // The name of each list ("E" and "H" headers) as the selection shows it.
  std::vector<std::string> list_names;
  std::string label_heading;             // the first line of the label section
  std::vector<std::string> label_lines;  // BlockLabelLines up to an empty line
  // What is wrong with the file's structure, one message each (CP437), with
  // the line number in the file.
  std::vector<std::string> problems;
};

// Reads the list and label sections from the current position of `file`
// (the first line after the nine head lines); lines are taken up to 80
// characters, words up to 60 without their outer blanks.
//
// Bad structure gives defined blocks and a message: a block without words
// is kept (its header is recorded, no word is shown); a header line that is
// neither "E", "H" nor "U" (a label line where a header is expected) ends
// the list section there and becomes the heading of the label section; a
// file that ends inside a list ends that list with the words read so far.
WordListContents ParseWordList(StimulusFile& file, int first_line_number);

// --- lines of the result file ----------------------------------------------------

// Outcome, blank, the word padded to column 66, and the time in seconds
// (width 7, 3 decimals), or seven blanks when no judgement came in time.
std::string WordListTrialLine(int response, const std::string& word, int32_t rt_ms);
// "Abbruch" and the words not judged, right-aligned in 3 columns.
std::string AbortLine(int not_judged);
// "Uhrzeit bei Testende : " with the hour and the minute (two digits).
std::string EndTimeLine(const DateTime& now);
// right x 100 / answered, rounded, in 4 columns and " %"; empty while
// nothing was answered.
std::string ProgressText(int right, int answered);

// --- the evaluation ------------------------------------------------------------------

// Percentage right rounded with halves away from zero (the bar text, its
// shade and the chart agree); 0 when nothing was judged.
int RoundedPercent(int right, int judged);
// The grey shade of a table bar for its percentage (0 darkest .. 15 white).
int BarShade(int percent);
// The text inside a bar: right, " /", judged, four blanks, the percentage
// and " %".
std::string BarText(int right, int judged);

}  // namespace kal
