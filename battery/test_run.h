// The run of a test, shared by every test the main program runs itself:
//
//   header and form -> result-file name, trials, examiner, patient, comment
//   -> the test's parameters (asked, or read from a replayed quick start)
//   -> result file with its header and parameter lines -> quick-start
//   section when recording -> instructions (ESC erases the file) -> graphics
//   display -> practice and recorded trials -> trial lines written -> end
//   dialogues (delete question after an abort, end comment, floppy copy).
//
// A test derives from TestRun, describes itself in a TestDescription and fills
// in the hooks: its form rows, its parameters, its result-file and
// quick-start lines, and (as a TrialSource) its trials. Run() returns the
// name of the result file to evaluate, or empty when there is none.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "battery/stimulus_choice.h"
#include "battery/trial.h"
#include "framework/program_state.h"
#include "framework/run_support.h"

namespace kal {

struct TestDescription {
  char letter = 0;                 // test letter of the result files
  std::string header_title;        // title of the header box, e.g. "  --- Lesen von Buchstaben ---"
  bool ask_trials = true;          // the form has the trial-count line
  // The result file is created before the parameters are asked (and erased
  // again when the parameters end the run).
  bool header_before_parameters = false;
  std::vector<std::string> instructions;  // lines of the instruction box (from column 7)
  int instruction_kind = 1;        // ShowInstructionFooter: 1 with the keys, 2 without
  bool countdown = true;           // the 5-second countdown after the start key
  TrialRunSettings trials;         // practice trials and the graphics screen
};

class TestRun : public TrialSource {
 public:
  explicit TestRun(ProgramState& state) : state_(state) {}
  ~TestRun() override = default;
  TestRun(const TestRun&) = delete;
  TestRun& operator=(const TestRun&) = delete;

  // The whole run; the result file to evaluate, or empty (no name given,
  // ESC at the instructions, the file deleted after an abort).
  std::string Run();

 protected:
  virtual const TestDescription& Description() const = 0;
  // The test's rows of the form, written at the cursor below the common form
  // lines (down to the bottom border of the box).
  virtual void ShowParameterForm() = 0;
  // Asks the parameters in the form. False: the run ends before anything
  // is written.
  virtual bool EnterParameters() = 0;
  // Reads the parameters from the replayed quick-start file and shows them
  // in the form (WaitSpaceToStart follows). False: the run ends before
  // anything is written.
  virtual bool ReadQuickStartParameters() = 0;
  // The result-file lines after the header, down to the line before the
  // first trial line (WriteResultsHead).
  virtual void WriteParameterLines() = 0;
  // After the parameter lines, before the quick-start section is recorded:
  // choices of the run that are not recorded in a quick start (the lists of
  // a word list).
  virtual void AfterParameterLines() {}
  // The test's lines of the quick-start file after its test line and the
  // empty line.
  virtual void WriteQuickStartSection() = 0;
  // Just before the first trial (after the instructions).
  virtual void BeforeTrials() {}
  // The stimuli are no longer needed (end of the trials, or no trials).
  virtual void ReleaseStimuli() {}

  ProgramState& state() { return state_; }
  const ProgramState& state() const { return state_; }

  // The header box with the test's title and its credit.
  void ShowTestHeader();
  // An empty line, then the heading of the trial lines and its rule, e.g.
  // "Testergebnisse :" and "================".
  void WriteResultsHead(const std::string& heading);

 private:
  void ShowInstructions();
  void RecordQuickStart();

  ProgramState& state_;
};

// Runs a test and, unless its result file went (no name, ESC at the
// instructions, deleted after an abort), evaluates the file just written.
template <typename Test>
void RunThenEvaluate(ProgramState& state, void (*evaluate)(ProgramState&, const std::string&)) {
  std::string result;
  {
    Test test(state);
    result = test.Run();
  }
  if (!result.empty()) evaluate(state, result);
}

// The title row of a test's header: the title, and the system's name at the
// right end, 62 characters.
std::string TestHeaderTitle(const std::string& title);

// --- presentation time, limit and masking ------------------------------------------

// The presentation time, the reaction-time limit and the masking of a test
// that shows its stimulus for a set time.
struct PresentationParameters {
  int presentation_ms = 0;  // 0: shown until the answer
  int limit_ms = 0;         // 0: no limit
  char masking = 'N';       // 'J' draws the mask
};

// Asks them in three form rows from first_row, their values in `column`:
// the presentation time (0..30000 ms, default 0); when it is not 0 the
// reaction-time limit (default the presentation time) and the masking
// ("J", "N" or blank; Return gives "N"), otherwise limit 0 and "N".
void EnterPresentationTimes(Screen& screen, int column, int first_row, int& presentation_ms, int& limit_ms,
                            char& masking);
// Shows the three values in those rows (a replayed quick start).
void ShowPresentationTimes(Screen& screen, int column, int first_row, int presentation_ms, int limit_ms,
                           char masking);
// The timing of a trial with those values: the stimulus shown for
// presentation_ms (0: until the answer), the answer awaited for limit_ms
// (0: without a limit).
TrialTiming PresentationTiming(int presentation_ms, int limit_ms);

// The largest presentation time and time limit the shared form takes
// (EnterPresentationTimes); a quick start holds no larger one.
inline constexpr int kMaxParameterMs = 30000;

// --- reading a quick-start section ------------------------------------------------

// Characters from column `column` (1-based), at most `length`, trailing
// blanks removed.
std::string QuickField(const std::string& line, size_t column, size_t length);
// The whole number in those columns (blanks around it allowed); 0 when the
// field holds no plain decimal number from 0 to `max` (the range of the
// entry field the value stands for).
int QuickNumber(const std::string& line, size_t column, size_t length, int max = 65535);
// The character in column `column` (1-based), blank beyond the line.
char QuickChar(const std::string& line, size_t column);

// The items of a stimulus file (letters, pairs, words) after its head.
template <typename T>
using ReadItems = std::vector<T> (*)(StimulusFile& file);

// The items of a test's stimulus file (letters, pairs, words) and the
// drawing of its trials from them: the file is asked in its field of the
// form (ChooseStimulusFile) or named by a replayed quick start, each trial
// draws an item (DrawTrialItem) and, after it, the drawn item leaves the
// run under order 2 (RemoveDrawnItem).
template <typename T>
class StimulusItems {
 public:
  struct Field {
    int column = 1, row = 1;    // the file's field in the form
    int head_lines = 0;         // lines before the items
    std::string default_name;   // taken for an empty answer ("": the test's own items)
    std::string extension;      // e.g. "zat"
    std::string what;           // the file's name in a replay's refusal
    std::string empty_message;  // a file with fewer than min_items items
    ReadItems<T> read = nullptr;
    size_t min_items = 1;       // the fewest items the test can run with
  };

  explicit StimulusItems(Field field) : field_(std::move(field)) {}

  // Asks the file in its field and reads its items; a file with too few
  // items is told (empty_message) and the field asked again. Returns the
  // file name, with the item count of the run set; an empty name when the
  // field has no default and no file was named (the test's own items); or
  // nothing for back (ESC in the field, or no file of the extension when the
  // test needs one: then the test cannot run, and says so).
  std::optional<std::string> Pick(ProgramState& state) {
    const StimulusField field{field_.column, field_.row, field_.default_name, field_.extension, "",
                              field_.head_lines};
    std::optional<std::string> name = ChooseStimulusFile(
        state, field,
        [this](const std::string&, StimulusFile& file) {
          items_ = field_.read(file);
          return items_.size() >= field_.min_items ? std::string() : field_.empty_message;
        },
        NoStimulusFiles(field_.extension));
    if (name && !name->empty()) state.run.item_count = static_cast<int>(items_.size());
    return name;
  }
  // The items of the file a replayed quick start names
  // (OpenQuickStartStimulus). A file with too few items is told for two
  // seconds: false, and the replay ends before anything is written.
  bool Replay(ProgramState& state, const std::string& name) {
    if (!OpenQuickStartStimulus(state, field_.what, name, field_.head_lines)) return false;
    items_ = field_.read(state.screen.stimulus());
    state.screen.stimulus().Close();
    if (items_.size() < field_.min_items) {
      RefuseQuickStart(state, field_.empty_message);
      return false;
    }
    state.run.item_count = static_cast<int>(items_.size());
    return true;
  }
  // Items of the test's own instead of a file (the item count is not set).
  void Use(std::vector<T> items) { items_ = std::move(items); }
  const std::vector<T>& items() const { return items_; }

  // The item of trial `trial`; `none` when the number drawn is no item.
  T Draw(ProgramState& state, int trial, const T& none) {
    drawn_ = DrawTrialItem(state, trial);
    return drawn_ >= 1 && drawn_ <= static_cast<int>(items_.size()) ? items_[static_cast<size_t>(drawn_ - 1)] : none;
  }
  // After trial `trial` of `total`: the drawn item leaves the run under order 2.
  void AfterTrial(ProgramState& state, int trial, int total) {
    RemoveDrawnItem(state, items_, drawn_, trial, total);
  }
  void Release() {
    items_.clear();
    items_.shrink_to_fit();
  }

 private:
  Field field_;
  std::vector<T> items_;
  int drawn_ = 0;
};

// --- the parameter form -----------------------------------------------------------

// `label` padded so that its ": " stands under the colon of `model`.
std::string AlignedLabel(const std::string& label, const std::string& model);

// The reaction-time limit and the masking of a test with a presentation
// time: when it is not 0, the limit (0..30000, default the presentation
// time) and the masking ("J", "N" or blank, Return "N") are asked in their
// rows of `column`; with 0, the limit is 0 and the masking "N".
void EnterLimitAndMasking(Screen& screen, int column, int limit_row, int masking_row, int presentation_ms,
                          int& limit_ms, char& masking);

}  // namespace kal
