// The overall result of the word reading test: every run of the patient in
// this test, found by its run number, drawn as three curves (mean time of
// all judged words, of the words read correctly, and the share read
// correctly) on the right half of the results sheet.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "battery/evaluation.h"
#include "battery/sheet_common.h"
#include "battery/word_reading/word_reading.h"
#include "framework/result_file.h"
#include "framework/sheets.h"
#include "platform/files.h"

namespace kal {

namespace {

constexpr int kMaxRuns = 99;
constexpr size_t kDateLine = 6;  // the file/date/time line of the header
const char kFilePrefix[] = "Filename: ";

// Chart geometry in the 640 x 480 frame.
constexpr int kLeft = 295, kTop = 185, kRight = 605, kBottom = 425;
constexpr int kFirstX = 305, kWidth = 290, kBaseY = 405, kGridTop = 205, kGridStep = 20;
constexpr int kCentreX = 450;
// Means closer than half a millisecond (the precision of the files) are equal.
constexpr double kEqualMeans = 0.0005;

// The series of the file/date line: its file name without the run number
// ("Filename: Mueller.o03   Datum: ..." -> "Mueller.o").
std::string SeriesName(const std::string& file_date_line, const std::string& fallback) {
  std::string name;
  if (file_date_line.rfind(kFilePrefix, 0) == 0) {
    name = file_date_line.substr(sizeof kFilePrefix - 1);
    const size_t blank = name.find(' ');
    if (blank != std::string::npos) name.resize(blank);
  } else {
    name = fallback;  // a header line not in its place: the file's own name
  }
  if (name.size() < 2) return std::string();
  name.resize(name.size() - 2);
  return name;
}

// "12.3" of "... Datum: 12.3.1995 ...": the five characters from 7 after
// "Datum:" up to the second point.
std::string DateLabel(const std::string& line) {
  const size_t at = line.find("Datum:");
  if (at == std::string::npos) return std::string();
  const std::string five = Columns(line, at + 8, 5);
  const size_t first = five.find('.');
  const size_t second = first == std::string::npos ? first : five.find('.', first + 1);
  return second == std::string::npos ? five : five.substr(0, second);
}

int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

bool ReadRunPoint(const std::vector<std::string>& lines, RunPoint& point) {
  point = RunPoint{};
  if (lines.size() >= kDateLine) point.date = DateLabel(lines[kDateLine - 1]);
  // The trial lines follow the results head.
  size_t i = std::min(kDateLine, lines.size());
  while (i + 1 < lines.size() && !IsResultsHead(lines[i], lines[i + 1])) ++i;
  if (i + 1 >= lines.size()) return false;  // no trial lines
  int trials = 0, omitted = 0, correct = 0;
  double sum_all = 0, sum_correct = 0;
  for (i += 2; i < lines.size() && !lines[i].empty(); ++i) {
    const char outcome = TrialOutcome(lines[i]);
    if (outcome == '\0') continue;  // no trial line
    ++trials;
    if (outcome == '2') {
      ++omitted;
      continue;
    }
    const double seconds = ColumnSeconds(lines[i], kWordReadingLayout.trial.time_column, kWordReadingLayout.trial.time_width);
    sum_all += seconds;
    if (outcome == '1') {
      ++correct;
      sum_correct += seconds;
    }
  }
  if (trials == 0) return false;
  point.mean_correct = correct > 0 ? sum_correct / correct : 0;
  point.mean_all = trials > omitted ? sum_all / (trials - omitted) : 0;
  point.percent_correct = Round(correct * 100.0 / trials);
  return true;
}

std::vector<RunPoint> ReadSeriesRuns(const ProgramState& state, const std::string& file_date_line) {
  std::vector<RunPoint> runs;
  const std::string series = SeriesName(file_date_line, state.header.result_file_name);
  if (series.empty()) return runs;
  for (int n = 1; n <= kMaxRuns; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", n);
    const std::string name = series + number;
    std::optional<fs::path> path;
    if (IsSafeDosName(name)) path = FindFileNoCase(state.dirs.data, name);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) break;  // the series ends at the first gap
    const std::optional<std::vector<std::string>> lines = ReadPatientTextLines(*path);
    if (!lines) break;
    RunPoint point;
    // A run without a trial line is no run; the search goes on.
    if (ReadRunPoint(*lines, point)) runs.push_back(point);
  }
  return runs;
}

ChartScale ScaleRuns(const std::vector<RunPoint>& runs) {
  ChartScale s;
  s.lowest = 2000;
  s.highest = 0;
  for (const RunPoint& r : runs) {
    for (double v : {r.mean_all, r.mean_correct}) {
      s.lowest = std::min(s.lowest, v);
      s.highest = std::max(s.highest, v);
    }
  }
  const size_t n = runs.size();
  // One run, or all means alike: the middle of the range is the mean
  // itself; a mean of 0 (nothing judged) stands at the foot of 0..1 s.
  auto centre_on = [&s](double v) {
    if (v > 0) {
      s.scale = v / 6;
      s.lowest = v - 5 * s.scale;
    } else {
      s.scale = 0.1;
      s.lowest = 0;
    }
    s.highest = s.lowest + 10 * s.scale;
  };
  if (n == 1) {
    centre_on(runs[0].mean_all);
  } else if (n > 1) {
    s.scale = (s.highest - s.lowest) / 10;
    s.step = static_cast<double>(kWidth) / static_cast<double>(n - 1);
    // The files hold times to the millisecond: means that differ by less
    // than half of one (3 x 0.700 / 3 against 0.700) are equal, and a
    // spread of binary noise must not stretch over the whole chart.
    if (!(s.highest - s.lowest >= kEqualMeans)) centre_on(s.highest);
  }
  return s;
}

void DrawOverallResult(ResultsSheet& sheet, const std::vector<RunPoint>& runs) {
  if (runs.empty()) return;
  PsKit& ps = sheet.ps();
  const int count = static_cast<int>(runs.size());
  const ChartScale s = ScaleRuns(runs);
  auto x_of = [&s](int n) { return static_cast<float>(kFirstX + Round(s.step * (n - 1))); };
  auto y_of = [&s](double v) { return static_cast<float>(kBaseY - Round((v - s.lowest) / s.scale * 20)); };
  auto y_percent = [](int p) { return static_cast<float>(kBaseY - 2 * p); };
  auto centred = [&ps](float x, float y, const std::string& text) {
    ps.PsText(x - static_cast<float>(ps.PsTextWidth(text) / 2), y, text);
  };

  ps.PsRectangle(kLeft, kTop, kRight, kBottom);
  ps.PsSetFont(4, 0, 14);
  centred(kCentreX, 177, "Gesamtergebnis aus " + std::to_string(count) + " Sitzungen");
  ps.PsText(272, 187, "t");
  ps.PsText(614, 187, "%");

  // Legend.
  SheetLineWidth(sheet, 3);
  ps.PsSetColor(0);
  ps.PsLine(60, 435, 75, 435);
  ps.PsSetColor(8);
  ps.PsLine(60, 445, 75, 445);
  ps.PsSetColor(4);
  ps.PsLine(60, 455, 75, 455);
  ps.PsSetColor(0);
  ps.PsSetFont(4, 0, 8);
  ps.PsText(80, 437, "Durchschnittszeit gesamt gelesen");
  ps.PsText(80, 447, "Durchschnittszeit richtig gelesen");
  ps.PsText(80, 457, "Prozentzahl richtig gelesen");

  // Grid: times on the left, percentages on the right.
  ps.PsSetLineStyle(2, 0, 1);
  for (int g = 0; g <= 10; ++g) {
    char time[32], percent[16];
    std::snprintf(time, sizeof time, "%5.3f", s.highest - s.scale * g);
    std::snprintf(percent, sizeof percent, "%3d", (10 - g) * 10);
    const float y = static_cast<float>(kGridTop + kGridStep * g);
    ps.PsText(265, y + 2, time);
    ps.PsText(610, y + 2, percent);
    ps.PsLine(kLeft, y, kRight, y);
  }
  ps.PsSetLineStyle(0, 0, 1);

  // The axis of the runs: ticks, and date labels where there is room.
  if (count > 1) {
    float label_y = 0;
    for (int n = 1; n <= count; ++n) {
      const float x = x_of(n);
      if (count <= 100 || (count <= 200 && n % 2 == 1) || n % 4 == 1) ps.PsLine(x, 425, x, 427);
      const bool labelled = count <= 20 || (count <= 40 && n % 2 == 1) || (count <= 80 && n % 4 == 1) ||
                            (count <= 160 && n % 8 == 1) || (count <= 320 && n % 16 == 1) || n % 32 == 1;
      if (!labelled) continue;
      label_y = label_y == 0 ? 443 : (label_y == 438 ? 448 : 438);
      centred(x, label_y, runs[static_cast<size_t>(n - 1)].date);
      ps.PsLine(x, 427, x, 429);
    }
  } else {
    centred(kCentreX, 440, runs[0].date);
    ps.PsLine(kCentreX, 425, kCentreX, 429);
  }

  // The curves.
  ps.PsSetLineStyle(0, 0, count <= 60 ? 3 : 1);
  if (count == 1) {
    const RunPoint& r = runs[0];
    ps.PsSetColor(0);
    ps.PsLine(447, y_of(r.mean_all), 453, y_of(r.mean_all));
    ps.PsSetColor(8);
    ps.PsLine(447, y_of(r.mean_correct), 453, y_of(r.mean_correct));
    ps.PsSetLineStyle(0, 0, 2);
    ps.PsSetColor(4);
    float yp = y_percent(r.percent_correct);
    if (yp == 305) yp = 307;  // clear of the mark of the mean time in the middle
    ps.PsLine(449, yp, 455, yp);
  } else {
    for (int n = 1; n < count; ++n) {
      const RunPoint& a = runs[static_cast<size_t>(n - 1)];
      const RunPoint& b = runs[static_cast<size_t>(n)];
      ps.PsSetColor(0);
      ps.PsLine(x_of(n), y_of(a.mean_all), x_of(n + 1), y_of(b.mean_all));
      ps.PsSetColor(8);
      ps.PsLine(x_of(n), y_of(a.mean_correct), x_of(n + 1), y_of(b.mean_correct));
      ps.PsSetColor(4);
      ps.PsLine(x_of(n), y_percent(a.percent_correct), x_of(n + 1), y_percent(b.percent_correct));
    }
  }
  ps.PsSetColor(0);
}

}  // namespace kal
