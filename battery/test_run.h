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
#include <string>
#include <vector>

#include "battery/trial.h"
#include "framework/program_state.h"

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

// The title row of a test's header: the title, and the system's name at the
// right end, 62 characters.
std::string TestHeaderTitle(const std::string& title);

// --- reading a quick-start section ------------------------------------------------

// Characters from column `column` (1-based), at most `length`, trailing
// blanks removed.
std::string QuickField(const std::string& line, size_t column, size_t length);
// The whole number in those columns (blanks around it allowed); 0 when the
// field holds no plain decimal number from 0 to `max` (the range of the
// entry field the value stands for).
int QuickNumber(const std::string& line, size_t column, size_t length, int max = 65535);

}  // namespace kal
