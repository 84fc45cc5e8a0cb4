// The word reading test: one word at a time, centred on the graphics
// screen; the examiner judges the patient's reading (right: read correctly,
// left: read wrongly). Menu key "5" runs it, "6" evaluates a stored run;
// every run that is not deleted at its end is evaluated at once. Its sheet
// shows the single result beside the chart of all runs of the patient, and
// the result file is listed and can be printed as text afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "battery/evaluation.h"
#include "battery/result_reader.h"
#include "framework/program_state.h"

namespace kal {

class Graphics;
class ResultsSheet;

inline constexpr char kWordReadingLetter = 'o';
// Where its result files keep the settings and each trial (word_reading_layout.cpp).
extern const ResultLayout kWordReadingLayout;
inline constexpr char kWordReadingHeader[] = "   --- Lesen von W\x94rtern ---";

// The whole run, then the evaluation of its result file.
void WordReadingRun(ProgramState& state);
// The evaluation of a result file; an empty name lets the examiner choose.
void WordReadingEvaluation(ProgramState& state, const std::string& file_name);

// --- pieces of the run -----------------------------------------------------------

// The words of a word file after its head: columns 1..60 of each line
// without its outer blanks, up to the first empty line, the end, or 999
// words. A line of blanks only ends the words like an empty one.
std::vector<std::string> ReadWords(StimulusFile& file);

// The trial line: outcome, the time (eight blanks for outcome "2"), a blank
// and the word.
std::string WordTrialLine(int response, const std::string& word, int32_t rt_ms);

// --- the evaluation --------------------------------------------------------------

// Counts of the trial lines; the means are final. Reaction times of judged
// trials go into `samples` in order.
OutcomeCounts CountWordReading(const std::vector<std::string>& trial_lines, std::vector<double>* samples);

// --- the overall result over runs ----------------------------------------------------

// One run of the chart.
struct RunPoint {
  std::string date;             // day and month, e.g. "12.3"
  double mean_all = 0;          // seconds, judged trials
  double mean_correct = 0;      // seconds, trials read correctly
  int percent_correct = 0;      // of all trials
};

// The runs of the series the file/date line ("Filename: Mueller.o03 ...")
// belongs to: Mueller.o01, Mueller.o02, ... in the data directory up to the
// first number without a file. A file without trial lines is no run and is
// passed over.
std::vector<RunPoint> ReadSeriesRuns(const ProgramState& state, const std::string& file_date_line);
// One run from the lines of its result file; false when it holds no trial line.
bool ReadRunPoint(const std::vector<std::string>& lines, RunPoint& point);

// The chart's range of times: the lowest and highest value, a tenth of the
// range (scale) and the step between runs.
struct ChartScale {
  double lowest = 0;
  double highest = 0;
  double scale = 0;
  double step = 0;
};
ChartScale ScaleRuns(const std::vector<RunPoint>& runs);

// The chart "Gesamtergebnis aus <S> Sitzungen" on the right half of the
// open sheet; nothing for no run.
void DrawOverallResult(ResultsSheet& sheet, const std::vector<RunPoint>& runs);

}  // namespace kal
