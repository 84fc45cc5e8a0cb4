// The run of a picture test as the main program does it: the entry screen
// of the settings, the result file head, the start of the presenter that
// shows the pictures and measures the responses, and the end comment; and
// the reading of such a result file for its evaluation.
//
// What differs between the word-picture and the sentence-picture test is
// told by a PictureTestKind; the word-picture test is one of them.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "framework/program_state.h"
#include "battery/evaluation.h"
#include "battery/result_reader.h"
#include "framework/statistics.h"

namespace kal {

// The settings of one run (the order and the number of trials live in the
// shared test state).
struct PictureTestSettings {
  int mode = 1;          // presentation mode of the presenter
  int pause_ms = 500;    // before each trial
  int first_ms = 500;    // display time of the first stimulus
  int gap_ms = 0;        // between the stimuli (two-stimulus modes only)
  int second_ms = 0;     // display time of the second stimulus (two-stimulus modes only)
  int limit_ms = 3000;   // reaction-time limit, 0: none
  std::string stimulus_file;  // with extension, at most 12 characters
};

// What makes a picture test (texts in CP437).
// The label of a picture test's mode line in its result file.
inline constexpr char kPictureModeLabel[] = "Pr\x84sentation   : ";

struct PictureTestKind {
  char letter;                  // of its result files
  const char* title;            // header line 1 of the result file
  const char* header_start;     // first header line of its screens begins so
  const char* presenter;        // program beside the main executable
  int modes;                    // modes 1..modes
  std::vector<std::string> mode_names;     // result file, after "Präsentation   : "
  std::vector<bool> two_stimulus;          // per mode (index 0 is mode 1)
  const char* mode_row;         // entry screen row 8
  int default_first_ms, default_second_ms;
  const char* file_row;         // entry screen row 16 label up to the name
  const char* file_label;       // result file "Wortbild-Datei : "
  const char* default_file;     // "WORTBIL1"
  const char* extension;        // "vat"
  bool may_lack_answers;        // a blank column 9 of the first entry: order 0
  std::vector<std::string> instructions;  // from column 7 of the frame lines
  const char* quick_line;       // line 10 of a quick-start file
};

// The first line of the test's screens: its start, then the system's name, 62 characters.
std::string PictureTestTitle(const PictureTestKind& kind);

// Result file lines 2 to 10 (after the header): presentation, stimulus file,
// order, the five times (empty lines for gap and second time in
// single-stimulus modes), an empty line, "Testergebnisse :", 16 "=".
std::vector<std::string> PictureSettingsLines(const PictureTestKind& kind, const PictureTestSettings& s, int order);
// The lines of the quick-start entry after its order line: the time lines,
// gap and second time only in the two-stimulus modes.
std::vector<std::string> PictureTimeLines(const PictureTestKind& kind, const PictureTestSettings& s);
// The presenter's ten arguments.
std::vector<std::string> PresenterArguments(const PictureTestSettings& s, int order, int trials,
                                            const std::string& result_file);

// Runs one test from the entry screen to the end comment; returns the result
// file name when there is one to evaluate, else an empty text.
std::string RunPictureTest(ProgramState& state, const PictureTestKind& kind);

// --- evaluation ------------------------------------------------------------------

// A stored run as its evaluation sees it.
struct PictureResult {
  ParameterBlock settings;             // the eight settings lines (items 2 to 9), cut
  bool limit = false;                  // a reaction-time limit was set: "Auslasser" shown
  std::vector<OutcomeCounts> counts;   // categories 1..n, then all of them (index n)
  SampleList samples;                  // reaction times of the answered trials, summarised
};

// Opens the result file (or lets the examiner pick one of the test's
// letter when the name is empty) and reads the settings lines, the trial
// lines up to the first empty line and the end comment; categories by the
// digit in column 3 of a trial line. False when no file was chosen.
bool ReadPictureResult(ProgramState& state, const PictureTestKind& kind, const std::string& file_name,
                       int categories, PictureResult& result);
// --- results sheet ---------------------------------------------------------------

class ResultsSheet;

// Where a picture test's sheet puts the cells of its table: row block r
// (1-based) has its count at count_y + r x step, its percentage at
// percent_y + r x step and its time at time_y + r x step; the column heads
// stand at head_y.
struct PictureTableLayout {
  int count_y = 0, percent_y = 0, time_y = 0, step = 0;
  int half_height = 12;
  int time_scheme = 1;
  int head_y = 0;
};

// The cells of blocks 1..rows (block r shows result.counts[r - 1]; the
// shares of the "Gesamt" column are of block `rows`), before the fixed
// parts of the sheet.
void DrawPictureCells(ResultsSheet& sheet, const PictureResult& result, int rows, const PictureTableLayout& layout);
// The column heads "Richtig", "Falsch", "Auslasser" (only with the limit)
// and "Gesamt".
void DrawPictureColumnHeads(ResultsSheet& sheet, const PictureResult& result, const PictureTableLayout& layout);
// The head of the sheet: the title, the left text column (file, "Trialanzahl
// : " and total, patient, examiner, presentation, stimulus file, order,
// summary, comment and the end comment, in a smaller font when it is long),
// the right column of the five times in the same font, and the credit.
void DrawPictureSheetHead(ResultsSheet& sheet, const TestHeader& header, const PictureResult& result, int total,
                          const std::string& title);

// Counts of trial lines ("c t rrrrrr...", the columns of `layout`):
// categories 1..n and the sum of them, finished; every answered line
// (column 1 not "2") goes into samples.
std::vector<OutcomeCounts> CountPictureLines(const TrialLineLayout& layout, const std::vector<std::string>& lines,
                                             int categories, SampleList* samples);

// The parameter lines of a picture test's result files (its layout).
ParameterLayout PictureParameterLayout(const PictureTestKind& kind);

}  // namespace kal
