// The evaluation of the word list reading test: a sheet of one or more
// pages with a shaded bar per list and sub-list (right, judged, percentage
// right, the planned words after a break-off), then a chart of the
// percentage right and the mean reaction time over the presented blocks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "battery/evaluation.h"
#include "battery/sheet_common.h"
#include "battery/test_run.h"
#include "battery/word_list/word_list.h"
#include "framework/result_file.h"
#include "framework/sheets.h"
#include "framework/statistics.h"

namespace kal {

namespace {

// Highest block number the sheet keeps values for; numbers come from the file and may lie outside.
constexpr size_t kMaxBlockNumber = 999;

// Where the result file's lines keep what the sheet shows.
const WordListLines& kLists = kWordListLayout.list_lines;
const WordListLines::Labels& kLabels = kLists.labels;
const char kEndCommentStart[] = "Kommentar nach Testende";

// The table's geometry in the frame.
constexpr int kColumnStep = 210, kTopY = 120, kFirstX = 15;
// Columns start at x = 15, 225 and 435; the next, 645, is past the right edge and opens a new
// page.
constexpr int kListBreakY = 400, kColumnEndY = 430, kRightEdge = 640;
// A chart is drawn for at most 76 bars.
constexpr int kNoChartFrom = 77;  // bars

// Brings the text to exactly this width: short text gets blanks, long text is cut.
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Only shortens, unlike Padded.
std::string Cut(std::string text, size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

// The text up to (not including) its first blank.
std::string FirstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

// A block's label line: its short label, its legend and whether it has one.
std::string ShortLabel(const std::string& label) {
  return FirstWord(Columns(label, kLabels.short_column, kLabels.short_width));
}
std::string Legend(const std::string& label) { return Columns(label, kLabels.legend_column, kLabels.legend_width); }
bool HasLegend(const std::string& label) {
  // A blank and a '\0' both count as no legend.
  const char mark = ColumnChar(label, kLabels.legend_mark_column);
  return mark != ' ' && mark != '\0';
}

// Counts of one block, or of all sub-lists of a list.
struct Counts {
  // `planned` stays 0 for a block without an abort line, and Bar then prints no planned number. In
  // the counts of a whole list it grows with every judged word as well.
  int right = 0, judged = 0, omitted = 0, planned = 0;
  double time_sum = 0;
};

// The head of the file, read once.
struct WordListHead {
  std::string list_line, presentation_line, limit_line, masking_line;
  std::string end_time;
  // Selects the column layout of the trial lines for files of version 1.0.
  bool version_10 = false;
};

// Works through the result file once, front to back, while drawing. All methods share the reader's
// position, so each must leave it where the next expects it: the list methods return the first
// line they did not use, and Chart reads on behind the table. The values stored per block number
// on the way supply the points of the chart.
class WordListSheet {
 public:
  WordListSheet(ProgramState& state, ResultsSheet& sheet, WordListHead head)
      : state_(state), sheet_(sheet), ps_(sheet.ps()), head_(std::move(head)),
        percent_(kMaxBlockNumber + 1, 0), mean_(kMaxBlockNumber + 1, 0.0),
        evaluated_(kMaxBlockNumber + 1, false) {}

  // The table from the first list header on, the statistics line, the
  // chart; the sheet is left open.
  void Draw(std::string line) {
    PageHead();
    // The lists end at an empty line or at one that starts with 'K'; a line of another kind is
    // passed over.
    while (!line.empty() && line[0] != 'K') {
      if (line[0] == 'E') {
        line = SimpleList(line);
      } else if (line[0] == 'H') {
        line = ListWithSubLists(line);
      } else {
        line = Next();
      }
    }
    // The samples hold answered words only, so words without an answer do not enter this line.
    const std::string summary = SummariseValues(samples_);
    ps_.PsSetFont(4, 0, 10);
    ps_.PsText(13, 88, summary);
    if (rows_ < kNoChartFrom) Chart();
  }

 private:
  std::string Next() { return ReadResultLine(state_); }

  // Starts a page, writes the head and sets the position back to the first column. It leaves font
  // size 10, which the bar texts rely on.
  void PageHead() {
    const TestHeader& h = state_.header;
    page_ = sheet_.BeginSheetPage(kSheetFile);
    sheet_.SheetTitle(12, 14, 10, "KALVORIN - Lesen der Wortliste");
    char page_text[16];
    std::snprintf(page_text, sizeof page_text, "Seite%3d", page_);
    DrawSheetTexts(sheet_, {
                               {560, 15, page_text},
                               {13, 28, h.file_name + " - " + head_.end_time},
                               {13, 40, h.patient},
                               {13, 52, Cut(h.comment, 35)},
                               {13, 64, head_.presentation_line},
                               {398, 40, h.examiner},
                               {398, 52, head_.list_line},
                               {398, 64, head_.masking_line},
                               {13, 76, head_.limit_line},
                           });
    x_ = kFirstX;
    y_ = kTopY;
    sheet_.SheetCredit();
    ps_.PsSetFont(4, 0, 10);
  }

  void NewPage() {
    PageHead();
    // Tells Chart that this page is still empty and can be used; Bar clears the flag with the next
    // bar.
    new_page_ = true;
  }

  // One trial or abort line of a block; `list` also counts it when given.
  void Count(const std::string& line, Counts& b, Counts* list) {
    const TrialLineLayout& columns = kWordListLayout.TrialFor(head_.version_10);
    const double t = ColumnSeconds(line, columns.time_column, columns.time_width);
    switch (line[0]) {
      case '1':
        // A right answer goes on into the next case, so it also counts as judged and gives a
        // sample.
        ++b.right;
        [[fallthrough]];
      case '0':
        ++b.judged;
        samples_.push_back(t);
        break;
      case '2':
        // A word without an answer is judged but gives no time sample.
        ++b.judged;
        ++b.omitted;
        break;
      case 'A': {
        const int n = QuickNumber(line, kLists.abort_count_column, kLists.abort_count_width);
        // After 12 judged words and an abort line with 8, the block had 20 planned. The list adds
        // only the 8, since its judged words were already counted one by one below.
        b.planned = b.judged + n;
        if (list != nullptr) list->planned += n;
        break;
      }
      default:
        break;
    }
    if (list != nullptr && (line[0] == '0' || line[0] == '1' || line[0] == '2')) {
      list->right += line[0] == '1' ? 1 : 0;
      ++list->judged;
      list->omitted += line[0] == '2' ? 1 : 0;
      ++list->planned;
    }
    b.time_sum += t;
  }

  // The lines of a block up to its empty line.
  Counts ReadBlock(Counts* list) {
    Counts b;
    // The empty line is consumed too, so the next read gives the line after the block.
    for (std::string line = Next(); !line.empty(); line = Next()) Count(line, b, list);
    return b;
  }

  static double BlockMean(const Counts& b) {
    return b.judged - b.omitted > 0 ? b.time_sum / b.judged : 0.0;
  }

  void Store(int number, int percent, double mean) {
    // Numbers outside 1 to 999 are dropped; PercentOf and MeanOf answer 0 for them.
    if (number < 1 || static_cast<size_t>(number) > kMaxBlockNumber) return;
    percent_[static_cast<size_t>(number)] = percent;
    mean_[static_cast<size_t>(number)] = mean;
    evaluated_[static_cast<size_t>(number)] = true;
  }
  int PercentOf(int number) const {
    return number >= 1 && static_cast<size_t>(number) <= kMaxBlockNumber ? percent_[static_cast<size_t>(number)] : 0;
  }
  double MeanOf(int number) const {
    return number >= 1 && static_cast<size_t>(number) <= kMaxBlockNumber ? mean_[static_cast<size_t>(number)] : 0.0;
  }

  std::string SimpleList(const std::string& header) {
    const std::string name = Columns(header, kLists.name_column, 30);
    const int number = QuickNumber(header, kLists.number_column, kLists.number_width);
    const Counts b = ReadBlock(nullptr);
    // Written before Bar is called, because Bar moves x_ and y_ on to the next place.
    ps_.PsText(static_cast<float>(x_ + 3), static_cast<float>(y_ - 8), name);
    Bar(BarText(b.right, b.judged), b.right, b.judged, b.planned, 140, 45, 72);
    ++rows_;
    Store(number, RoundedPercent(b.right, b.judged), BlockMean(b));
    return Next();
  }

  std::string ListWithSubLists(const std::string& header) {
    // A list that would begin low in a column starts in the next one instead, so its name does not
    // stand at the foot without room below.
    if (y_ > kListBreakY) {
      x_ += kColumnStep;
      y_ = kTopY;
      if (x_ > kRightEdge) NewPage();
    }
    ps_.PsText(static_cast<float>(x_ + 3), static_cast<float>(y_ - 8), Columns(header, kLists.main_name_column, 30));
    Counts list;
    bool first = true;
    // Passes over the line between the list header and the header of its first sub-list. If no 'U'
    // line follows, the loop does not run and only an empty total bar is drawn.
    Next();
    std::string line = Next();
    while (!line.empty() && line[0] == 'U') {
      const int number = QuickNumber(line, kLists.number_column, kLists.number_width);
      // With the blank added below, the name takes nine characters, as many as "Gesamt   " in the
      // total bar.
      const std::string name = Padded(Columns(line, kLists.name_column, 8), 8);
      const Counts b = ReadBlock(&list);
      Bar(name + " " + BarText(b.right, b.judged), b.right, b.judged, b.planned, 190, 23, 124);
      ++rows_;
      const int percent = b.judged > 0 ? RoundedPercent(b.right, b.judged) : first ? 0 : PercentOf(number - 1);
      const double mean = b.judged - b.omitted > 0 ? BlockMean(b) : first ? MeanOf(number - 1) : 0.0;
      Store(number, percent, mean);
      first = false;
      line = Next();
    }
    // When all planned words were judged, 30 of 30 for example, the 0 makes Bar leave out the
    // planned number.
    if (list.planned == list.judged) list.planned = 0;
    Bar("Gesamt   " + BarText(list.right, list.judged), list.right, list.judged, list.planned, 190, 45, 124);
    // The line that ended the loop may be the next list's header, so it is handed back and must
    // not be skipped.
    return line;
  }

  // A shaded bar with its text at (x, y), the planned words beside it, and
  // the place of the next bar.
  void Bar(const std::string& text, int right, int judged, int planned, int w, int step, int annotation) {
    // A bar with nothing judged is taken as 100 for its shade and stays white, though its text
    // says 0 %.
    const int p = judged == 0 ? 100 : RoundedPercent(right, judged);
    const float x = static_cast<float>(x_), y = static_cast<float>(y_);
    ps_.PsRectangle(x, y, x + w, y + 23);
    ps_.PsSetFillStyle(1, BarShade(p));
    ps_.PsBar(x + 1, y + 1, x + w - 1, y + 22, false);
    ps_.PsSetFillStyle(1, 15);
    // A white strip inside the shaded area keeps the text readable on dark shades.
    ps_.PsBar(x + 13, y + 6, x + w - 13, y + 16, false);
    ps_.PsText(x + 18, y + 14, text);
    new_page_ = false;
    if (planned > 0) {
      char planned_text[16];
      std::snprintf(planned_text, sizeof planned_text, "/%3d", planned);
      ps_.PsSetFont(4, 0, 6);
      ps_.PsText(x + annotation, y + 14, planned_text);
      // Back to size 10 for the next bar and name.
      ps_.PsSetFont(4, 0, 10);
    }
    y_ += step;
    // With a step of 45 from 120, the seventh bar stands at 390 and the next place would be 435,
    // so a column takes seven bars of simple lists.
    if (y_ > kColumnEndY) {
      x_ += kColumnStep;
      y_ = kTopY;
    }
    // The page is opened as soon as the last column is full, even if no further bar comes; Chart
    // then uses it.
    if (x_ > kRightEdge) NewPage();
  }

  // Colour and line style stay set afterwards, so callers that go on with text or other lines set
  // them again.
  void Line(int colour, int style, float width, float x1, float y1, float x2, float y2) {
    ps_.PsSetColor(colour);
    ps_.PsSetLineStyle(style, 0, width);
    ps_.PsLine(x1, y1, x2, y2);
  }

  // The label at x, centred on it.
  void Label(const std::string& text, float x, float y) {
    // The width is measured in the current font, so the font must be set before the call.
    ps_.PsText(x - static_cast<float>(ps_.PsTextWidth(text)) / 2, y, text);
  }

  struct Point {
    float percent_y = 0, time_y = 0;
  };
  Point PointOf(const std::string& label, double scale) const {
    const int number = QuickNumber(label, kLabels.number_column, kLabels.number_width);
    // 0 % lies at y = 400 and 100 % at 200. With a scale of 100, a mean of 1.5 seconds lies at
    // 250.
    return {static_cast<float>(400 - 2 * PercentOf(number)),
            static_cast<float>(400 - std::lround(MeanOf(number) * scale))};
  }

  void Chart() {
    // An empty page left by the last bar is used; otherwise the chart gets a page of its own.
    if (!new_page_) PageHead();
    double largest = 0;
    for (size_t i = 1; i <= kMaxBlockNumber; ++i) {
      if (evaluated_[i]) largest = std::max(largest, mean_[i]);
    }
    // The next whole second above the largest mean: 1.42 gives 2 and a scale of 100, while exactly
    // 2.0 gives 3. It is at least 1, so the division below never meets 0.
    const int top = static_cast<int>(largest) + 1;
    const double scale = 200.0 / top;

    // Grid, legend samples and frame.
    for (int y = 220; y <= 380; y += 20) Line(8, 3, 1, 60, static_cast<float>(y), 580, static_cast<float>(y));
    Line(8, 0, 1, 60, 200, 580, 200);
    Line(8, 0, 1, 60, 400, 580, 400);
    // The two samples beside the axes use the colours and styles of the curves: 0 and solid for
    // percent, 5 and style 1 for time.
    Line(0, 0, 2, 25, 418, 35, 418);
    Line(5, 1, 2, 610, 418, 620, 418);
    ps_.PsSetColor(0);
    ps_.PsSetLineStyle(0, 0, 2);
    ps_.PsRectangle(60, 190, 580, 410);
    ps_.PsSetLineStyle(0, 0, 1);

    // Axis numbers.
    ps_.PsSetFont(4, 0, 10);
    for (int k = 0; k <= 10; ++k) {
      char percent[16], seconds[32];
      std::snprintf(percent, sizeof percent, "%3d", 10 * k);
      // Ten equal steps up to `top`; for 2 seconds the axis reads 0.00, 0.20 and so on to 2.00.
      std::snprintf(seconds, sizeof seconds, "%4.2f", top / 10.0 * k);
      const float y = static_cast<float>(402 - 20 * k);
      ps_.PsText(33, y, percent);
      ps_.PsText(590, y, seconds);
    }
    ps_.PsSetFont(4, 0, 12);
    ps_.PsText(43, 420, "%");
    ps_.PsText(595, 420, "t");

    // The single point of a chart with one block stands at x = 320.
    int step = 0, x0 = 320;
    if (rows_ > 1) {
      step = 500 / (rows_ - 1);
      x0 = (520 - (rows_ - 1) * step) / 2 + 60;
      for (int k = 0; k < rows_; ++k) {
        const float x = static_cast<float>(x0 + k * step);
        ps_.PsLine(x, 410, x, 414);
      }
    }

    // The labels of the presented blocks, one per bar; a file that holds
    // fewer draws the points it has labels for.
    Next();
    // The second of two lines passed over before the first label.
    Next();
    std::vector<std::string> labels;
    while (static_cast<int>(labels.size()) < rows_) {
      std::string label = Next();
      if (label.empty()) break;
      labels.push_back(std::move(label));
    }

    const bool small = rows_ >= 34;
    const uint16_t legend_size = small ? 4 : 6;
    int legend_x = small ? 20 : 70, legend_y = 96;
    const int legend_column = small ? 150 : 180, legend_line = small ? 5 : 8;
    Point previous;
    if (!labels.empty()) {
      const std::string& first = labels[0];
      previous = PointOf(first, scale);
      if (rows_ == 1) {
        Line(0, 0, 2, 315, previous.percent_y, 325, previous.percent_y);
        Line(5, 1, 2, 315, previous.time_y, 325, previous.time_y);
        Line(0, 0, 1, 320, 410, 320, 415);
        ps_.PsSetFont(4, 0, 10);
        std::string long_label = FirstWord(Columns(first, kLabels.long_column, kLabels.long_width));
        // Without a long label the short one names the block.
        if (long_label.empty()) long_label = ShortLabel(first);
        Label(long_label, 320, 425);
      } else {
        ps_.PsSetFont(4, 0, rows_ < 31 ? 9 : 6);
        Label(ShortLabel(first), static_cast<float>(x0), 427);
      }
      if (HasLegend(first)) {
        ps_.PsSetFont(4, 0, legend_size);
        ps_.PsText(static_cast<float>(legend_x), static_cast<float>(legend_y), Legend(first));
        legend_y += legend_line;
      } else {
        legend_y = 105;
      }
    }
    for (size_t n = 1; n < labels.size(); ++n) {
      // Position counted from 1. The first label is done above, so position 2 draws from x0 to x0
      // + step.
      const int i = static_cast<int>(n) + 1;
      const std::string& label = labels[n];
      if (HasLegend(label)) {
        ps_.PsSetFont(4, 0, legend_size);
        ps_.PsText(static_cast<float>(legend_x), static_cast<float>(legend_y), Legend(label));
        legend_y += legend_line;
        if (legend_y > 190) {
          legend_x += legend_column;
          legend_y = 96;
        }
      }
      ps_.PsSetFont(4, 0, rows_ < 34 ? 9 : 6);
      const Point point = PointOf(label, scale);
      const float xa = static_cast<float>(x0 + (i - 2) * step), xb = static_cast<float>(x0 + (i - 1) * step);
      Line(0, 0, 2, xa, previous.percent_y, xb, point.percent_y);
      Line(5, 1, 2, xa, previous.time_y, xb, point.time_y);
      ps_.PsSetColor(0);
      // Neighbouring labels stand at different heights, so that they do not run into each other
      // when the blocks lie close.
      Label(ShortLabel(label), xb, i % 2 == 0 ? 432 : 422);
      if (i < rows_ && ColumnChar(label, kLabels.separator_column) == 'L') {
        // Halfway between this block and the next; the last block gets no separator, as nothing
        // follows it.
        const float xm = static_cast<float>(x0 + std::lround((i - 0.5) * step));
        Line(8, 0, 1, xm, 400, xm, 200);
        ps_.PsSetColor(0);
        ps_.PsSetLineStyle(0, 0, 2);
      }
      previous = point;
    }

    // The end comment, found after the labels.
    std::string comment;
    while (!state_.result_file.reader.Eof()) {
      comment = Next();
      if (comment.rfind(kEndCommentStart, 0) == 0) break;
      // Leaves the comment empty when the file ends without the heading.
      comment.clear();
    }
    ps_.PsSetFont(4, 0, 8);
    ps_.PsText(40, 446, comment);
    // The line after the heading holds the text and is read only if the heading was found.
    ps_.PsText(40, 455, comment.empty() ? std::string() : Next());
    ps_.PsSetLineStyle(0, 0, 2);
  }

  ProgramState& state_;
  ResultsSheet& sheet_;
  PsKit& ps_;
  WordListHead head_;
  int page_ = 0;
  int x_ = kFirstX, y_ = kTopY;
  // Counts lists and sub-lists but not the total bars, so it matches the labels, one per block.
  int rows_ = 0;
  bool new_page_ = false;
  std::vector<int> percent_;
  std::vector<double> mean_;
  std::vector<bool> evaluated_;
  std::vector<double> samples_;
};

}  // namespace

// 2 of 3 gives 66 with remainder 2, and twice 2 reaches 3, so the result is 67. 1 of 8 is exactly
// 12.5 and becomes 13.
int RoundedPercent(int right, int judged) {
  if (judged <= 0) return 0;
  const long scaled = static_cast<long>(right) * 100;
  long q = scaled / judged;
  // Halves away from zero, as every number a sheet prints without decimals.
  if (2 * (scaled % judged) >= judged) ++q;
  return static_cast<int>(q);
}

int BarShade(int percent) {
  static constexpr int kShades[] = {0, 2, 4, 6, 7, 9, 10, 12, 13, 15};
  if (percent <= 10) return kShades[0];
  if (percent > 100) return kShades[9];
  // 11 to 20 give index 1 and 91 to 100 index 9. The two checks above keep other values from
  // reaching outside the table.
  return kShades[(percent - 1) / 10];
}

std::string BarText(int right, int judged) {
  char text[64];
  if (judged == 0) {
    std::snprintf(text, sizeof text, "%3d /%3d      0 %%", right, judged);
  } else {
    std::snprintf(text, sizeof text, "%3d /%3d    %3d %%", right, judged, RoundedPercent(right, judged));
  }
  return text;
}

void WordListEvaluation(ProgramState& state, const std::string& file_name) {
  if (!OpenResultForEvaluation(state, TestHeaderTitle(kWordListHeader), kWordListLetter, file_name)) return;
  // With an empty name the examiner's choice stands in the header; it is kept for printing at the
  // end.
  const std::string name = file_name.empty() ? state.header.result_file_name : file_name;
  state.header.result_file_name = name;

  WordListHead head;
  head.version_10 = state.header.file_version == 1.0;
  const ParameterBlock p = ReadParameterBlock(state, kWordListLayout, head.version_10);
  head.list_line = Cut(p.Line(ParameterLine::kFile), 30);
  head.presentation_line = Cut(p.Line(ParameterLine::kPresentation), 56);
  head.limit_line = Cut(p.Line(ParameterLine::kLimit), 56);
  head.masking_line = Cut(p.Line(ParameterLine::kMasking), 15);
  // The line after the results head: the end time, or a line before the first list.
  const std::string after_head = ReadResultLine(state);
  std::string first;
  // With an end time line, one more line is passed before the first list header; without it, the
  // header comes directly after the line just read.
  if (!after_head.empty() && after_head[0] == 'U') {
    head.end_time = Columns(after_head, kLists.end_time_column, kLists.end_time_width);
    ReadResultLine(state);
    first = ReadResultLine(state);
  } else {
    first = ReadResultLine(state);
  }

  {
    ResultsSheet sheet(state);
    WordListSheet drawing(state, sheet, std::move(head));
    drawing.Draw(first);
    // Closed only after Draw, which reads up to the end comment.
    state.result_file.reader.Close();
    CloseAndPrintSheet(sheet);
  }
  state.screen.ShowHeader(TestHeaderTitle(kWordListHeader), PrintHeaderCredit(), "F8");
  PrintResultFile(state, name, 'G');
}

}  // namespace kal
