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

// The columns of one test's trial line (1-based). Every trial line starts
// with its outcome digit in column 1.
struct TrialLineLayout {
  size_t time_column = 0, time_width = 0;  // reaction time in seconds, 3 decimals
  DigitField kind;
  TextField stimulus;
  DigitField words;                                    // word matching: words shown
  size_t first_region_column = 0, second_region_column = 0;  // word matching: copies' regions
  TextField picture;                                   // word-picture: the picture name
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
};

struct ResultLayout {
  char letter = 0;  // lower-case test letter
  ParameterLayout parameters;
  TrialLineLayout trial;
  // Files of version 1.0 whose trial lines keep another layout (word list
  // reading); unset: the same for every version.
  std::optional<TrialLineLayout> trial_version_10;
  // Trial lines grouped under list headers (word list reading).
  bool word_lists = false;

  const TrialLineLayout& TrialFor(bool version_10) const {
    return version_10 && trial_version_10 ? *trial_version_10 : trial;
  }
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
