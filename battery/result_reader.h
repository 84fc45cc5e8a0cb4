// How the battery reads its result files back: each test folder declares
// once where its parameter lines keep the run's settings and where its
// trial line keeps each field (a ResultLayout); the evaluations count from
// those columns, and ReadRecordedRun turns a whole file into the header's
// names, the settings and one record per trial for the CSV export and the
// fuzz targets.
//
// The layouts of the nine tests are declared beside each test
// (kLetterReadingLayout in letter_reading.h, ...); ResultLayoutOf finds one
// by its test letter.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kal {

// A one-digit field of a trial line: the kind, group or answer of a trial,
// and the digits the test's evaluation counts (a line with another digit
// there counts for none of its categories). Column 0: the test has none.
struct DigitField {
  size_t column = 0;
  const char* name = "";
  char low = '0', high = '9';
};

// A text field of a trial line: from `column`, at most `length` characters,
// trimmed of blanks or kept as the file holds it. Column 0: none.
struct TextField {
  size_t column = 0;
  size_t length = std::string::npos;
  bool trimmed = true;
};

// Every trial line of every test starts with its outcome digit: 0 wrong,
// 1 right, 2 omitted.
constexpr size_t kOutcomeColumn = 1;

// The columns of one test's trial line (1-based), after the outcome.
struct TrialLineLayout {
  size_t time_column = 0, time_width = 0;  // reaction time in seconds, 3 decimals
  DigitField kind;
  TextField stimulus;
  DigitField words;                                    // word matching: words shown
  size_t first_region_column = 0, second_region_column = 0;  // word matching: copies' regions
  TextField picture;                                   // word-picture: the picture name
};

// The parameter lines a run writes between the header and the results
// head, by what they hold; a test declares them in the order it writes them
// and an evaluation takes each from its place.
enum class ParameterLine {
  kPresentation,        // presentation time (the first stimulus's in the picture tests)
  kLimit,               // reaction-time limit
  kMasking,
  kFile,                // the stimulus file (the first of two), or the group name
  kSecondFile,          // lexical decision: the second word file or group name
  kOrder,               // the trial order text
  kOrderNumber,         // word reading: "Reihenfolge : " and the order's number
  kMode,                // the presentation mode
  kPause,               // the pause before a trial (letter comparison: between the letters)
  kGap,                 // picture tests: the pause between the two stimuli
  kSecondPresentation,  // picture tests: the second stimulus's time
};

// Where the parameter lines (between the header and "Testergebnisse") keep
// the run's settings. A line "label : value" is found by the start of its
// label; nullptr: the test writes no such line.
struct ParameterLayout {
  const char* presentation = nullptr;  // presentation time in ms (0 = no end)
  const char* limit = nullptr;         // reaction-time limit in ms (0 = none)
  size_t limit_column = 0;             // the limit's first digit
  const char* masking = nullptr;       // J or N
  const char* stimulus_file = nullptr; // every line of that label, in order
  // The lines that name the presentation mode, for modes 1, 2, ... (whole
  // lines, as the run writes them); empty: the test has one mode.
  std::vector<std::string> modes;
  // The lines in the order the run writes them.
  std::vector<ParameterLine> lines;
  // The first column of the file's name (or group name) in the kFile and
  // kSecondFile lines, for a sheet that prints the name alone; 0: none.
  size_t file_column = 0;
};

// True when `head` and `rule` are the results head's title and rule: the
// trial lines begin on the line after the rule.
bool IsResultsHead(const std::string& head, const std::string& rule);

// The lines of a word list run around its trial lines (1-based columns):
// the end time after the results head, each list's header ("E nnn name", a
// list with sub-lists "H name" and its sub-lists "U nnn name") and the
// abort line of a list broken off.
struct WordListLines {
  size_t end_time_column = 0, end_time_width = 0;        // "Uhrzeit bei Testende : 9:05"
  size_t number_column = 0, number_width = 0;            // the block number of an E or U header
  size_t name_column = 0;                                // the name after it
  size_t main_name_column = 0;                           // the name of an H header
  size_t abort_count_column = 0, abort_count_width = 0;  // "Abbruch": the words not shown
  // The label lines of the blocks, which the run copies from the word list
  // file into the label section after the lists.
  struct Labels {
    size_t number_column = 0, number_width = 0;        // the block number
    size_t short_column = 0, short_width = 0;          // the short label, up to its first blank
    size_t long_column = 0, long_width = 0;            // the long label, for a lone block
    size_t legend_mark_column = 0;                     // not blank: the line holds a legend
    size_t legend_column = 0, legend_width = 0;        // the legend
    size_t separator_column = 0;                       // "L": a separator after the block
  } labels;
};

struct ResultLayout {
  char letter = 0;  // lower-case test letter
  ParameterLayout parameters;
  TrialLineLayout trial;
  // Files of version 1.0 whose trial lines keep another layout (word list
  // reading); unset: the same for every version.
  std::optional<TrialLineLayout> trial_version_10;
  // Files of version 1.0 whose parameter lines are others (word list
  // reading: no limit line); unset: parameters.lines for every version.
  std::optional<std::vector<ParameterLine>> parameter_lines_version_10;
  // Trial lines grouped under list headers (word list reading).
  bool word_lists = false;
  WordListLines list_lines;

  const TrialLineLayout& TrialFor(bool version_10) const {
    return version_10 && trial_version_10 ? *trial_version_10 : trial;
  }
  const std::vector<ParameterLine>& ParameterLinesFor(bool version_10) const {
    return version_10 && parameter_lines_version_10 ? *parameter_lines_version_10 : parameters.lines;
  }
};

// The parameter lines of one result file as an evaluation reads them: the
// lines between the header and the results head (the empty line before it
// left out), each found at its place in the test's order.
struct ParameterBlock {
  std::vector<ParameterLine> order;
  std::vector<std::string> lines;  // CP437, as the file holds them

  // The line of that kind; empty when the test writes none or the file
  // ends its parameter lines before its place.
  const std::string& Line(ParameterLine which) const;
};

// The layout of a test by its letter (either case); nullptr for none of the nine.
const ResultLayout* ResultLayoutOf(char letter);

// The settings of a run as its parameter lines hold them (CP437 texts);
// empty where the test keeps no such setting or the line cannot be read.
struct RunSettings {
  std::string presentation_ms, limit_ms;  // decimal digits
  std::string masking;                    // as written (J, N)
  std::string mode;                       // 1, 2, ... in the order of ParameterLayout::modes
  std::string stimulus_file;              // several files joined by " / "
  std::string order;                      // 1 random with repetition, 2 without, 3 fixed
};

// Reads the settings from the parameter lines of a result file.
RunSettings ReadRunSettings(const ParameterLayout& layout, const std::vector<std::string>& parameter_lines);

// One recorded trial read back (texts UTF-8).
struct RecordedTrial {
  std::string stimulus;
  char outcome = '2';          // '1' right, '0' wrong, '2' omitted
  std::optional<long> rt_ms;   // none for an omission
  std::string group, words, position, list, picture;
};

// A result file read back whole (texts UTF-8).
struct RecordedRun {
  std::string file;  // name as on disk
  char test = 0;     // lower-case test letter
  std::string run;   // the two digits of the name's extension
  std::string patient, examiner, date, time;
  RunSettings settings;  // UTF-8
  std::vector<RecordedTrial> trials;
};

// True for NAME.<test letter><two digits> (either case) of the nine tests.
bool IsResultFileName(const std::string& name);

// Reads one trial line by its layout, as strictly as a record for analysis
// must be: the outcome digit, the kind digits the evaluation counts and a
// plain time for an answered trial. False, with the reason in `why`, for a
// line that is none of the test's trial lines.
bool ReadRecordedTrial(const TrialLineLayout& layout, const std::string& line, RecordedTrial& trial,
                       std::string& why);

// Reads a result file given as its lines (CP437, as ReadTextLines gives
// them). On failure returns nothing and says why in `error`, in German and
// UTF-8 ("Zeile 25: ...").
std::optional<RecordedRun> ReadRecordedRun(const std::string& file_name, const std::vector<std::string>& lines,
                                           std::string& error);

}  // namespace kal
