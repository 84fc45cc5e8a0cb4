#include "battery/test_run.h"

#include <exception>

#include "framework/result_file.h"
#include "framework/run_support.h"
#include "framework/sheets.h"
#include "shell/quickstart.h"
#include "units/manual.h"

namespace kal {

namespace {

constexpr size_t kHeaderWidth = 62;

// Keeps the result file of a run consistent when a closed window or a
// termination signal unwinds the run: before the trials the new file is of
// no use and goes, as after ESC at the instructions; once the trials have
// run, whatever was written is closed onto the disk.
class ResultFileKeeper {
 public:
  explicit ResultFileKeeper(ProgramState& state)
      : state_(state), uncaught_(std::uncaught_exceptions()) {}
  ~ResultFileKeeper() {
    if (!armed_ || std::uncaught_exceptions() <= uncaught_) return;
    try {
      if (!trials_done_) {
        DeleteResultFile(state_);
      } else if (state_.result_file.writer.is_open()) {
        state_.result_file.writer.Close();
      }
    } catch (...) {
      // Nothing more can be done while unwinding.
    }
  }
  ResultFileKeeper(const ResultFileKeeper&) = delete;
  ResultFileKeeper& operator=(const ResultFileKeeper&) = delete;

  void Arm() { armed_ = true; }
  void TrialsStarted() { trials_done_ = true; }
  void Disarm() { armed_ = false; }

 private:
  ProgramState& state_;
  int uncaught_;
  bool armed_ = false;
  bool trials_done_ = false;
};

}  // namespace

std::string TestHeaderTitle(const std::string& title) {
  std::string row = title;
  const size_t name = std::char_traits<char>::length(kSystemTitle);
  if (row.size() + 1 + name <= kHeaderWidth) {
    row.resize(kHeaderWidth - name, ' ');
    row += kSystemTitle;
  }
  row.resize(kHeaderWidth, ' ');
  return row;
}

void EnterPresentationTimes(Screen& screen, int column, int first_row, int& presentation_ms, int& limit_ms,
                            char& masking) {
  presentation_ms = screen.ReadInt(column, first_row, 0, kMaxParameterMs, 0);
  EnterLimitAndMasking(screen, column, first_row + 1, first_row + 2, presentation_ms, limit_ms, masking);
}

TrialTiming PresentationTiming(int presentation_ms, int limit_ms) {
  TrialTiming t;
  t.presentation_ms = presentation_ms;
  t.limit_ms = limit_ms;
  return t;
}

void ShowPresentationTimes(Screen& screen, int column, int first_row, int presentation_ms, int limit_ms,
                           char masking) {
  screen.WriteIntAt(column, first_row, presentation_ms);
  screen.WriteIntAt(column, first_row + 1, limit_ms);
  screen.WriteAt(column, first_row + 2, std::string(1, masking));
}

std::string QuickField(const std::string& line, size_t column, size_t length) {
  if (column < 1 || line.size() < column) return std::string();
  std::string field = line.substr(column - 1, length);
  while (!field.empty() && field.back() == ' ') field.pop_back();
  return field;
}

int QuickNumber(const std::string& line, size_t column, size_t length, int max) {
  const std::string field = QuickField(line, column, length);
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size()) return 0;
  long v = 0;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return 0;
    v = v * 10 + (field[i] - '0');
    if (v > max) return 0;
  }
  return static_cast<int>(v);
}

char QuickChar(const std::string& line, size_t column) {
  return column >= 1 && column <= line.size() ? line[column - 1] : ' ';
}

std::string AlignedLabel(const std::string& label, const std::string& model) {
  std::string text = label;
  text.resize(model.find(':'), ' ');
  return text + ": ";
}

void EnterLimitAndMasking(Screen& screen, int column, int limit_row, int masking_row, int presentation_ms,
                          int& limit_ms, char& masking) {
  if (presentation_ms == 0) {
    limit_ms = 0;
    masking = 'N';
    return;
  }
  limit_ms = screen.ReadInt(column, limit_row, 0, kMaxParameterMs, presentation_ms);
  masking = screen.ReadChoice(column, masking_row, 'J', 'N', ' ', 'N');
}

void TestRun::ShowTestHeader() {
  state_.screen.ShowHeader(TestHeaderTitle(Description().header_title), PrintHeaderCredit(), "F8");
}

void TestRun::WriteResultsHead(const std::string& heading) {
  WriteResultLine(state_, "");
  WriteResultLine(state_, heading);
  WriteResultLine(state_, std::string(heading.size(), '='));
}

void TestRun::ShowInstructions() {
  ShowTestHeader();
  Console& c = state_.screen.console();
  c.WriteLn(BoxLine(""));
  for (const std::string& line : Description().instructions) c.WriteLn(BoxText(line));
  ShowInstructionFooter(state_, Description().trials.practice, Description().instruction_kind, Description().countdown);
}

void TestRun::RecordQuickStart() {
  WriteQuickStartHead(state_);
  if (!state_.quick.recording) return;
  const TestInfo* info = FindTestByLetter(Description().letter);
  DosTextWriter& w = state_.quick.writer;
  w.WriteLine(info != nullptr ? info->quick_line : "");
  w.WriteLine("");
  WriteQuickStartSection();
  w.Close();
}

std::string TestRun::Run() {
  ProgramState& s = state_;
  const TestDescription& desc = Description();
  const TestInfo* info = FindTestByLetter(desc.letter);
  s.header.run_status = kRunNormal;
  // F8 on the form and the dialogues of the run shows the test's page.
  s.screen.SetManualPage(TestPage(desc.letter));

  ShowTestHeader();
  ShowTestForm(s, desc.ask_trials);
  ShowParameterForm();
  EnterTestHeader(s, desc.letter, desc.ask_trials && info != nullptr ? info->default_trials : 0);
  if (s.header.file_name.empty()) return std::string();

  s.run.item_count = 0;
  ResultFileKeeper keeper(s);
  if (desc.header_before_parameters) {
    WriteTestHeader(s, info != nullptr ? info->title : "");
    keeper.Arm();
  }
  bool entered = false;
  if (s.quick.pending) {
    entered = ReadQuickStartParameters();
    if (entered) WaitSpaceToStart(s);
    s.quick.reader.Close();
  } else {
    entered = EnterParameters();
  }
  if (!entered) {
    if (desc.header_before_parameters) DeleteResultFile(s);
    keeper.Disarm();
    ReleaseStimuli();
    return std::string();
  }

  if (!desc.header_before_parameters) {
    WriteTestHeader(s, info != nullptr ? info->title : "");
    keeper.Arm();
  }
  WriteParameterLines();
  AfterParameterLines();
  if (s.quick.recording) RecordQuickStart();

  ShowInstructions();
  if (s.header.run_status == kRunRefused) {
    DeleteResultFile(s);
    keeper.Disarm();
    ReleaseStimuli();
    return std::string();
  }

  keeper.TrialsStarted();
  BeforeTrials();
  RunTrials(s, *this, desc.trials);
  ReleaseStimuli();
  s.machine.SetMode(DisplayMode::kText);
  ShowTestHeader();
  ShowTimingCheck(s);
  const bool deleted = AskDeleteResult(s);
  keeper.Disarm();
  return deleted ? std::string() : s.header.result_file_name;
}

}  // namespace kal

