#include "battery/word_picture/picture_test.h"

#include "battery/stimulus_choice.h"
#include "battery/test_run.h"
#include "framework/result_file.h"
#include "framework/run_support.h"
#include "platform/process.h"
#include "framework/sheets.h"
#include "battery/sheet_common.h"
#include "framework/trial_journal.h"
#include "shell/quickstart.h"
#include "units/manual.h"

namespace kal {

namespace {

constexpr int kDefaultTrials = 100;
constexpr int kPractice = 5;  // practice trials, also the reserve of the order question
constexpr int kReserve = kPractice;
constexpr int kModeRow = 8, kPauseRow = 10, kFirstRow = 11, kGapRow = 12, kSecondRow = 13, kLimitRow = 14;
constexpr int kFileRow = 16, kOrderRow = 17, kBottomRow = 20;
constexpr int kHeadLines = 9;
constexpr int kValueColumn = 62, kFileColumn = 33;
constexpr size_t kQuickValueColumn = 40, kQuickValueLength = 5;
constexpr size_t kQuickModeColumn = 18, kQuickFileColumn = 18, kQuickFileLength = 12;
constexpr int kStatusPauseMs = 2000;
constexpr int kMaxTimeMs = 30000, kMaxLimitMs = 10000;

// The columns of the sheet's table (centres) and the cells' half-width and size.
constexpr int kRightColumn = 236, kWrongColumn = 340, kOmittedColumn = 444, kTotalColumn = 548;
constexpr int kCellHalfWidth = 51, kCellSize = 12;

const char kPauseLabel[] = "Durchgangspause (in ms)              : ";
const char kFirstLabel[] = "Pr\x84sentationszeit 1.Stimulus (in ms) : ";
const char kGapLabel[] = "Stimuli-Pause (in ms)                : ";
const char kSecondLabel[] = "Pr\x84sentationszeit 2.Stimulus (in ms) : ";
const char kLimitLabel[] = "Reaktionszeit (in ms, 0 = unendlich) : ";

// The texts of the entry screen rows 10 to 14, up to the value.
const char* const kTimeRows[] = {
    "Pause vor Durchgang ( in ms )                      : ",
    "Darbietungsdauer 1. Stimulus ( in ms )             : ",
    "Pause zwischen Stimuli ( in ms )                   : ",
    "Darbietungsdauer 2. Stimulus ( in ms )             : ",
    "Reaktionszeit ( in ms , 0 bedeutet unendlich )     : ",
};

bool TwoStimulus(const PictureTestKind& kind, int mode) {
  return mode >= 1 && mode <= static_cast<int>(kind.two_stimulus.size()) && kind.two_stimulus[mode - 1];
}

std::string ModeName(const PictureTestKind& kind, int mode) {
  if (mode < 1 || mode > static_cast<int>(kind.mode_names.size())) return std::string();
  return kind.mode_names[static_cast<size_t>(mode - 1)];
}

// A frame line whose text begins in column 9.
std::string EntryLine(const std::string& text) { return BoxLine("       " + text); }

void WriteRow(Console& c, int row, const std::string& line) {
  c.GotoXY(1, row);
  c.Write(line);
}

void ShowEntryRows(ProgramState& state, const PictureTestKind& kind) {
  Console& c = state.screen.console();
  const PictureTestSettings defaults{1, 500, kind.default_first_ms, 500, kind.default_second_ms, 3000, {}};
  const int values[] = {defaults.pause_ms, defaults.first_ms, defaults.gap_ms, defaults.second_ms,
                        defaults.limit_ms};
  WriteRow(c, kModeRow, EntryLine(std::string(kind.mode_row) + "1"));
  WriteRow(c, kModeRow + 1, BoxLine(""));
  for (int i = 0; i < 5; ++i) WriteRow(c, kPauseRow + i, EntryLine(kTimeRows[i] + std::to_string(values[i])));
  WriteRow(c, kLimitRow + 1, BoxLine(""));
  WriteRow(c, kFileRow, EntryLine(std::string(kind.file_row) + kind.default_file));
  for (int row = kOrderRow; row < kBottomRow; ++row) WriteRow(c, row, BoxLine(""));
  WriteRow(c, kBottomRow, BoxBottom());
}

void BlankTwoStimulusRows(Console& c) {
  WriteRow(c, kGapRow, BoxLine(""));
  WriteRow(c, kSecondRow, BoxLine(""));
}

// Settings from the quick-start file, shown at their places. False when
// the stimulus file it names is not there: the replay ends before anything
// is written (the presenter could not show a single trial).
bool ReadQuickSettings(ProgramState& state, const PictureTestKind& kind, PictureTestSettings& st) {
  Screen& s = state.screen;
  Console& c = s.console();
  StimulusFile& in = state.quick.reader;
  const char mode = ColumnChar(in.ReadLine(), kQuickModeColumn);
  st.mode = mode >= '0' && mode <= '9' ? mode - '0' : 0;
  st.stimulus_file = QuickField(in.ReadLine(), kQuickFileColumn, kQuickFileLength);
  s.WriteAt(kFileColumn, kFileRow, st.stimulus_file);
  const std::string label = kind.file_label;
  if (!OpenQuickStartStimulus(state, TrimBlanks(label.substr(0, label.find(':'))), st.stimulus_file, kHeadLines)) {
    in.Close();
    return false;
  }
  s.stimulus().Close();
  ChooseOrder(state, 2, kOrderRow, kReserve);
  // Each value within the range of its entry field.
  auto number = [&](int max) { return QuickNumber(in.ReadLine(), kQuickValueColumn, kQuickValueLength, max); };
  st.pause_ms = number(kMaxTimeMs);
  st.first_ms = number(kMaxTimeMs);
  const bool two = TwoStimulus(kind, st.mode);
  if (two) {
    st.gap_ms = number(kMaxTimeMs);
    st.second_ms = number(kMaxTimeMs);
  }
  st.limit_ms = number(kMaxLimitMs);

  s.WriteIntAt(kValueColumn, kModeRow, st.mode);
  s.WriteIntAt(kValueColumn, kPauseRow, st.pause_ms);
  s.WriteIntAt(kValueColumn, kFirstRow, st.first_ms);
  if (two) {
    s.WriteIntAt(kValueColumn, kGapRow, st.gap_ms);
    s.WriteIntAt(kValueColumn, kSecondRow, st.second_ms);
  } else {
    BlankTwoStimulusRows(c);
  }
  s.WriteIntAt(kValueColumn, kLimitRow, st.limit_ms);
  s.WriteAt(kFileColumn, kFileRow, st.stimulus_file);
  WaitSpaceToStart(state);
  return true;
}

// Settings entered by the examiner; false when the run goes back to the
// menu (ESC at the stimulus file, or no stimulus file there).
bool EnterSettings(ProgramState& state, const PictureTestKind& kind, PictureTestSettings& st) {
  Screen& s = state.screen;
  Console& c = s.console();
  st.mode = s.ReadInt(kValueColumn, kModeRow, 1, kind.modes, 1);
  const bool two = TwoStimulus(kind, st.mode);
  if (!two) BlankTwoStimulusRows(c);
  st.pause_ms = s.ReadInt(kValueColumn, kPauseRow, 0, kMaxTimeMs, 500);
  st.first_ms = s.ReadInt(kValueColumn, kFirstRow, 10, kMaxTimeMs, kind.default_first_ms);
  if (two) {
    st.gap_ms = s.ReadInt(kValueColumn, kGapRow, 0, kMaxTimeMs, 500);
    st.second_ms = s.ReadInt(kValueColumn, kSecondRow, 10, kMaxTimeMs, kind.default_second_ms);
  }
  st.limit_ms = s.ReadInt(kValueColumn, kLimitRow, 0, kMaxLimitMs, 3000);

  // Lines 1 to 9 are the head; the 10th is the first entry. Nothing: ESC,
  // or no stimulus file at all.
  bool answers = true;
  int count = 0;
  const StimulusField field{kFileColumn, kFileRow, kind.default_file, kind.extension, "", kHeadLines};
  const std::optional<std::string> file = ChooseStimulusFile(
      state, field,
      [&](const std::string&, StimulusFile& in) {
        const std::string first = in.ReadLine();
        // No answer column: the word is paired at random.
        answers = !(kind.may_lack_answers && (first.size() < 9 || first[8] == ' '));
        count = first.empty() ? 0 : 1;
        while (answers && count > 0 && !in.Eof()) {
          if (in.ReadLine().empty()) break;
          ++count;
        }
        return std::string();
      },
      NoStimulusFiles(kind.extension));
  if (!file) return false;
  st.stimulus_file = *file;
  if (!answers) {
    state.run.trial_order = 0;
    return true;
  }
  state.run.item_count = count;
  ChooseOrder(state, 1, kOrderRow, kReserve);
  return true;
}

void WriteQuickStartEntry(ProgramState& state, const PictureTestKind& kind, const PictureTestSettings& st) {
  DosTextWriter& w = state.quick.writer;
  w.WriteLine(kind.quick_line);
  w.WriteLine("");
  w.WriteLine(kPictureModeLabel + std::to_string(st.mode) + " " + ModeName(kind, st.mode));
  w.WriteLine(kind.file_label + st.stimulus_file);
  ChooseOrder(state, 3, kOrderRow, kReserve);
  for (const std::string& line : PictureTimeLines(kind, st)) w.WriteLine(line);
  w.Close();
}

void ShowInstructions(ProgramState& state, const PictureTestKind& kind) {
  Screen& s = state.screen;
  Console& c = s.console();
  s.ShowHeader(PictureTestTitle(kind), PrintHeaderCredit(), "F8");
  c.WriteLn(BoxLine(""));
  for (const std::string& line : kind.instructions) c.WriteLn(BoxText(line));
  ShowInstructionFooter(state, kPractice, 1, true);
}

}  // namespace

std::string PictureTestTitle(const PictureTestKind& kind) { return TestHeaderTitle(kind.header_start); }

std::vector<std::string> PictureTimeLines(const PictureTestKind& kind, const PictureTestSettings& s) {
  // Gap and second time only where there is a second stimulus: the replay
  // reads the limit from the line after the first time then.
  std::vector<std::string> lines{kPauseLabel + std::to_string(s.pause_ms), kFirstLabel + std::to_string(s.first_ms)};
  if (TwoStimulus(kind, s.mode)) {
    lines.push_back(kGapLabel + std::to_string(s.gap_ms));
    lines.push_back(kSecondLabel + std::to_string(s.second_ms));
  }
  lines.push_back(kLimitLabel + std::to_string(s.limit_ms));
  return lines;
}

std::vector<std::string> PictureSettingsLines(const PictureTestKind& kind, const PictureTestSettings& s, int order) {
  std::vector<std::string> lines;
  lines.push_back(kPictureModeLabel + ModeName(kind, s.mode));
  lines.push_back(kind.file_label + s.stimulus_file);
  lines.push_back(OrderText(order));
  // In the quick-start file the time lines have no empty lines in their
  // place; the result file keeps its fixed rows.
  const bool two = TwoStimulus(kind, s.mode);
  lines.push_back(kPauseLabel + std::to_string(s.pause_ms));
  lines.push_back(kFirstLabel + std::to_string(s.first_ms));
  lines.push_back(two ? kGapLabel + std::to_string(s.gap_ms) : std::string());
  lines.push_back(two ? kSecondLabel + std::to_string(s.second_ms) : std::string());
  lines.push_back(kLimitLabel + std::to_string(s.limit_ms));
  lines.push_back("");
  lines.push_back("Testergebnisse :");
  lines.push_back(std::string(16, '='));
  return lines;
}

std::vector<std::string> PresenterArguments(const PictureTestSettings& s, int order, int trials,
                                            const std::string& result_file) {
  return {std::to_string(s.mode),     std::to_string(order),     std::to_string(s.pause_ms),
          std::to_string(s.first_ms), std::to_string(s.gap_ms),  std::to_string(s.second_ms),
          std::to_string(s.limit_ms), std::to_string(trials),    s.stimulus_file,
          result_file};
}

std::string RunPictureTest(ProgramState& state, const PictureTestKind& kind) {
  Screen& s = state.screen;
  TestHeader& h = state.header;
  h.run_status = kRunNormal;
  s.SetManualPage(TestPage(kind.letter));
  s.ShowHeader(PictureTestTitle(kind), PrintHeaderCredit(), "F8");
  ShowTestForm(state, true);
  ShowEntryRows(state, kind);
  EnterTestHeader(state, kind.letter, kDefaultTrials);
  if (h.file_name.empty()) return std::string();

  PictureTestSettings st;
  const bool entered = state.quick.pending ? ReadQuickSettings(state, kind, st) : EnterSettings(state, kind, st);
  if (!entered) return std::string();
  const int order = state.run.trial_order;

  WriteTestHeader(state, kind.title);
  for (const std::string& line : PictureSettingsLines(kind, st, order)) WriteResultLine(state, line);
  state.result_file.writer.Close();

  if (state.quick.recording) {
    WriteQuickStartHead(state);
    if (state.quick.recording) WriteQuickStartEntry(state, kind, st);
  }

  ShowInstructions(state, kind);
  if (h.run_status == kRunRefused) {
    DeleteResultFile(state);
    return std::string();
  }

  // The presenter runs in the program directory (the current directory of
  // this program) and appends its trial lines to the result file.
  const fs::path presenter = fs::path(ExecutableDir()) / kind.presenter;
  state.machine.TakeFlaggedTrials();  // the timing check counts this run only
  // The presenter holds the run's locks too while it runs.
  state.result_file.lock.ShareWithChildren(true);
  const int code = state.machine.RunChild(presenter.string(),
                                          PresenterArguments(st, order, h.trials, h.result_file_name));
  state.result_file.lock.ShareWithChildren(false);
  if (code < 0) {
    // Without the presenter the run never took place. (A presenter that
    // started and was killed or crashed is no such case: its trials so far
    // are in the file or its journal.)
    s.ShowStatus("Das Bildprogramm " + std::string(kind.presenter) + " kann nicht gestartet werden !");
    state.timer.WaitMs(kStatusPauseMs);
    s.ShowStatus("F8");
    DeleteResultFile(state);
    return std::string();
  }
  // A presenter that ended without closing the file (killed, crashed)
  // left its trials in the journal: they go into the file now, and the
  // run ends as one broken off (one that had not begun its trials leaves
  // no file).
  if (JournalExists(state.dirs.data, h.result_file_name)) {
    if (auto j = FindFileNoCase(state.dirs.data, h.result_file_name + kJournalSuffix))
      RecoverJournal(*j, false, &state.result_file.lock);
  }
  // The examiner may have deleted the file after an aborted run.
  if (!ResultFileExists(state, h.result_file_name)) {
    state.result_file.lock.Release();
    return std::string();
  }

  s.ShowHeader(PictureTestTitle(kind), PrintHeaderCredit(), "F8");
  ShowTimingCheck(state);
  CloseResultFile(state);
  return h.result_file_name;
}

// --- results sheet ---------------------------------------------------------------

void DrawPictureCells(ResultsSheet& sheet, const PictureResult& result, int rows, const PictureTableLayout& layout) {
  const OutcomeCounts& shown_total = result.counts[static_cast<size_t>(rows - 1)];
  const bool limit = result.limit;
  const CellGeometry cells{kCellHalfWidth, layout.half_height, kCellSize};
  for (int r = 1; r <= rows; ++r) {
    const OutcomeCounts& c = result.counts[static_cast<size_t>(r - 1)];
    const int count_y = layout.count_y + layout.step * r, percent_y = layout.percent_y + layout.step * r;
    const int time_y = layout.time_y + layout.step * r;
    cells.Count(sheet, kRightColumn, count_y, c.right);
    cells.Percent(sheet, kRightColumn, percent_y, 1, c.right, c.total);
    cells.Time(sheet, kRightColumn, time_y, layout.time_scheme, c.right_time);
    cells.Count(sheet, kWrongColumn, count_y, c.wrong);
    cells.Percent(sheet, kWrongColumn, percent_y, limit ? 3 : 2, c.wrong, c.total);
    cells.Time(sheet, kWrongColumn, time_y, layout.time_scheme, c.wrong_time);
    if (limit) {
      cells.Count(sheet, kOmittedColumn, count_y, c.omitted);
      cells.Percent(sheet, kOmittedColumn, percent_y, 3, c.omitted, c.total);
    }
    cells.Count(sheet, kTotalColumn, count_y, c.total);
    cells.Percent(sheet, kTotalColumn, percent_y, 0, c.total, shown_total.total);
    cells.Time(sheet, kTotalColumn, time_y, layout.time_scheme, c.overall_time);
  }
}

void DrawPictureColumnHeads(ResultsSheet& sheet, const PictureResult& result, const PictureTableLayout& layout) {
  sheet.SheetLabel(kRightColumn, layout.head_y, 12, "Richtig");
  sheet.SheetLabel(kWrongColumn, layout.head_y, 12, "Falsch");
  if (result.limit) sheet.SheetLabel(kOmittedColumn, layout.head_y, 12, "Auslasser");
  sheet.SheetLabel(kTotalColumn, layout.head_y, 12, "Gesamt");
}

void DrawPictureSheetHead(ResultsSheet& sheet, const TestHeader& header, const PictureResult& result, int total,
                          const std::string& title) {
  PsKit& ps = sheet.ps();
  const ParameterBlock& set = result.settings;
  using L = ParameterLine;
  sheet.SheetTitle(13, 14, 11, title);
  ps.PsSetColor(0);
  DrawSheetTexts(sheet, {
                            {20, 27, header.file_name},
                            {20, 44, "Trialanzahl : " + std::to_string(total)},
                            {20, 61, header.patient},
                            {20, 78, header.examiner},
                            {20, 95, set.Line(L::kMode)},
                            {20, 112, set.Line(L::kFile)},
                            {20, 129, set.Line(L::kOrder)},
                            {20, 146, result.samples.SummaryLine()},
                            {20, 163, header.comment},
                        });
  // A long end comment takes a smaller font, and the right column with it.
  ps.PsSetFont(4, 0, EndCommentSize(header.end_comment, 80, 8, EndCommentSize(header.end_comment, 66, 10, 11)));
  DrawSheetTexts(sheet, {
                            {20, 180, header.end_comment},
                            {307, 44, set.Line(L::kPause)},
                            {307, 61, set.Line(L::kPresentation)},
                            {307, 78, set.Line(L::kGap)},
                            {307, 95, set.Line(L::kSecondPresentation)},
                            {307, 112, set.Line(L::kLimit)},
                        });
  sheet.SheetCredit();
}

// --- evaluation ------------------------------------------------------------------

std::vector<OutcomeCounts> CountPictureLines(const TrialLineLayout& layout, const std::vector<std::string>& lines,
                                             int categories, SampleList* samples) {
  std::vector<OutcomeCounts> counts(static_cast<size_t>(categories) + 1);
  for (const std::string& line : lines) {
    const char outcome = TrialOutcome(line);
    const char c = ColumnChar(line, layout.kind.column);
    const int category = c >= '1' && c <= '9' ? c - '0' : 0;
    const double rt = ColumnSeconds(line, layout.time_column, layout.time_width);
    if (category >= 1 && category <= categories) counts[static_cast<size_t>(category - 1)].Add(outcome, rt);
    if (outcome != '2' && samples != nullptr) samples->AddSample(rt);
  }
  FinishWithTotal(counts);
  return counts;
}

bool ReadPictureResult(ProgramState& state, const PictureTestKind& kind, const std::string& file_name,
                       int categories, PictureResult& result) {
  if (!OpenResultForEvaluation(state, PictureTestTitle(kind), kind.letter, file_name)) return false;
  const ResultLayout& layout = *ResultLayoutOf(kind.letter);
  result.settings = ReadParameterBlock(state, layout);
  // The lines of mode, file and order are cut at 40 characters, the times at 45.
  result.settings.lines.resize(result.settings.order.size());
  for (size_t i = 0; i < result.settings.lines.size(); ++i) {
    const ParameterLine kind_of_line = result.settings.order[i];
    const bool text = kind_of_line == ParameterLine::kMode || kind_of_line == ParameterLine::kFile ||
                      kind_of_line == ParameterLine::kOrder;
    const size_t cut = text ? 40 : 45;
    if (result.settings.lines[i].size() > cut) result.settings.lines[i].resize(cut);
  }
  result.limit = ColumnChar(result.settings.Line(ParameterLine::kLimit), layout.parameters.limit_column) != '0';
  const std::vector<std::string> lines = ReadTrialLines(state);
  ReadEndComment(state);
  result.samples.Reset();
  result.counts = CountPictureLines(layout.trial, lines, categories, &result.samples);
  result.samples.SummariseSamples();
  return true;
}

}  // namespace kal
