/*
 * Walks an opened result file from front to back through the one reader in the program state and
 * turns its trial lines into counts, mean times and text lines for a sheet. The reading calls
 * build on each other's position: the parameter block stops at the first trial line, the trial
 * lines stop behind the blank line that ends them. Outcome counts hold sums until they are
 * finished, and means from then on.
 */
#include "battery/evaluation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/result_file.h"
#include "framework/sheets.h"
#include "framework/statistics.h"
#include "units/manual.h"
#include "platform/numbers.h"

namespace kal {

namespace {

constexpr size_t kErrorLineMax = 50;
constexpr int kErrorShareAbove = 25;  // per cent

std::string PadTitle(std::string title) {
  title.resize(62, ' ');
  return title;
}

}  // namespace

bool OpenResultForEvaluation(ProgramState& state, const std::string& header_title, char letter,
                             const std::string& file_name) {
  state.screen.SetManualPage(TestPage(letter));
  state.screen.ShowHeader(PadTitle(header_title), PrintHeaderCredit(), "F8");
  if (file_name.empty()) return !SelectResultFile(state, letter, true).empty();
  state.header.file_name = file_name;
  return ReadTestHeader(state) == 0;
}

std::string ReadResultLine(ProgramState& state) { return state.result_file.reader.ReadLine(); }

std::vector<std::string> ReadResultLines(ProgramState& state, int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) lines.push_back(ReadResultLine(state));
  return lines;
}

void SkipResultLines(ProgramState& state, int n) { state.result_file.reader.Skip(n); }

void SkipThroughLine(ProgramState& state, const std::string& line) {
  StimulusFile& in = state.result_file.reader;
  while (!in.Eof()) {
    if (in.ReadLine() == line) return;
  }
}

ParameterBlock ReadParameterBlock(ProgramState& state, const ResultLayout& layout, bool version_10) {
  StimulusFile& in = state.result_file.reader;
  ParameterBlock block;
  block.order = layout.ParameterLinesFor(version_10);
  const size_t start = in.Tell();
  while (!in.Eof()) {
    std::string line = in.ReadLine();
    const size_t next = in.Tell();
    // A head takes two lines to recognise, so a line is tested with its successor, and without a
    // match the reader goes back to that successor. For "a", "", "Testergebnisse", rule, the third
    // pair matches while the block holds "a" and "", and the blank is then dropped.
    if (!in.Eof() && IsResultsHead(line, in.ReadLine())) {
      // The empty line before the head belongs to it.
      if (!block.lines.empty() && block.lines.back().empty()) block.lines.pop_back();
      return block;
    }
    in.Seek(next);
    block.lines.push_back(std::move(line));
  }
  // No results head: the lines of the layout's parameters, and no trial line.
  in.Seek(start);
  // The loop after this drains the file, so a following ReadTrialLines returns nothing instead of
  // taking leftover lines for trials.
  block.lines = ReadResultLines(state, static_cast<int>(block.order.size()));
  while (!in.Eof()) in.ReadLine();
  return block;
}

std::vector<std::string> ReadTrialLines(ProgramState& state) {
  StimulusFile& in = state.result_file.reader;
  std::vector<std::string> lines;
  while (!in.Eof()) {
    std::string line = in.ReadLine();
    if (line.empty()) break;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string Columns(const std::string& line, size_t column, size_t length) {
  if (column < 1 || line.size() < column) return std::string();
  return line.substr(column - 1, length);
}

char ColumnChar(const std::string& line, size_t column) {
  return column >= 1 && column <= line.size() ? line[column - 1] : '\0';
}

// The extra 0.0005 is half a unit of the last decimal, which keeps binary rounding from rejecting
// the largest value, 9999.999 in 8 columns. An unreadable field and a recorded zero both give 0.0.
double ColumnSeconds(const std::string& line, size_t column, size_t length) {
  // A time as a trial line holds it: a plain decimal that fits the field
  // with 3 decimals, never negative. Anything else holds no number.
  const std::optional<double> v = PlainDecimal(Columns(line, column, length), 0.0, FieldMaximum(length, 3) + 0.0005);
  return v ? *v : 0.0;
}

std::string SampleSummary(const std::vector<double>& times) {
  SampleList samples;
  samples.Reset();
  for (double t : times) samples.AddSample(t);
  samples.SummariseSamples();
  return samples.SummaryLine();
}

std::string TrialCountLine(int total) {
  char text[32];
  std::snprintf(text, sizeof text, "Trialanzahl :%6d", total);
  return text;
}

void OutcomeCounts::Add(char outcome, double seconds) {
  switch (outcome) {
    case '0':
      ++wrong;
      wrong_time += seconds;
      break;
    case '1':
      ++right;
      right_time += seconds;
      break;
    case '2':
      ++omitted;
      break;
    default:
      break;
  }
}

void OutcomeCounts::Include(const OutcomeCounts& other) {
  right = static_cast<uint16_t>(right + other.right);
  wrong = static_cast<uint16_t>(wrong + other.wrong);
  omitted = static_cast<uint16_t>(omitted + other.omitted);
  right_time += other.right_time;
  wrong_time += other.wrong_time;
}

// The order matters: total first holds only the answered trials as divisor, and the overall sum is
// taken before the two times become means. With 3 right (1.5 s), 1 wrong (0.9 s) and 2 omitted,
// the means are 0.5, 0.9 and 2.4 / 4 = 0.6, and total ends at 6. A second call would divide the
// means again.
void OutcomeCounts::Finish() {
  total = static_cast<uint16_t>(right + wrong);
  overall_time = right_time + wrong_time;
  if (right != 0) right_time /= right;
  if (wrong != 0) wrong_time /= wrong;
  if (total != 0) overall_time /= total;
  total = static_cast<uint16_t>(total + omitted);
}

// The last element must come in empty, as whatever it holds is counted too. Finishing waits until
// all are included, because Include adds sums, not means.
void FinishWithTotal(std::span<OutcomeCounts> categories) {
  if (categories.empty()) return;
  OutcomeCounts& total = categories.back();
  for (size_t k = 0; k + 1 < categories.size(); ++k) total.Include(categories[k]);
  for (OutcomeCounts& c : categories) c.Finish();
}

bool HadTimeLimit(const std::string& limit_line, size_t column) {
  const char digit = ColumnChar(limit_line, column);
  return digit != '\0' && digit != '0';
}

char TrialOutcome(const std::string& line) {
  const char outcome = ColumnChar(line, kOutcomeColumn);
  return outcome == '0' || outcome == '1' || outcome == '2' ? outcome : '\0';
}

// Only '2' is held back from the samples, so a caller must drop lines with outcome '\0' first. An
// unreadable time still enters as 0.0, which keeps one sample per answered trial.
double TrialTime(const std::string& line, char outcome, size_t column, size_t width,
                 std::vector<double>* samples) {
  if (outcome == '2') return 0.0;
  const double seconds = ColumnSeconds(line, column, width);
  if (samples != nullptr) samples->push_back(seconds);
  return seconds;
}

// One error in 4 trials gives 100 against 100 and stays out; one in 3 gives 100 against 75 and is
// listed. The opening text takes 23 characters, so 14 letters with their 13 commas just fill the
// 50.
std::string ErrorLetterLine(const std::vector<LetterErrors>& letters) {
  std::string line = "Fehlerquote > 25 % bei ";
  bool first = true;
  for (const LetterErrors& l : letters) {
    if (l.trials < 1) continue;
    // errors * 100 / trials > 25, in whole numbers so 25 % itself stays out.
    if (static_cast<long>(l.errors) * 100 <= static_cast<long>(kErrorShareAbove) * l.trials) continue;
    if (!first) line += ',';
    line += l.letter;
    first = false;
  }
  if (line.size() > kErrorLineMax) line.resize(kErrorLineMax);
  return line;
}

}  // namespace kal
