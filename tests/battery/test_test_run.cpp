// The shared run of a test, with a small probe test plugged into it: the
// order of the hooks, practice and recorded trials, the result file when
// the header is written before the parameters, and refused parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battery/test_run.h"
#include "framework/framework_rig.h"
#include "framework/result_file.h"

namespace kal {
namespace {

using test::FrameworkRig;
using test::Scripted;

// Drives TestRun::Run with keys and responses from a script. FrameworkRig supplies the program
// state, the probe plugs its own hooks and a plain bar as stimulus into the run, and several hooks
// append to a shared log. The cases compare that log, the returned file name and the data
// directory with what the script should lead to. The rig must be built first and outlive the
// probe, which keeps references into its state. The last case checks the outcome digit alone,
// without a rig.
class Bar : public TrialDisplay {
 public:
  explicit Bar(Graphics& g) : g_(g) {}
  void DrawStimulus() override { g_.Bar(10, 10, 20, 20); }

 private:
  Graphics& g_;
};

// A test of word-reading letter with one practice trial; it logs its hooks.
class ProbeTest : public TestRun {
 public:
  ProbeTest(ProgramState& state, bool header_first, bool accept)
      : TestRun(state), bar_(state.machine.graphics()), accept_(accept) {
    // Becomes the first character of the result file's extension: the name probe gives probe.o01.
    description_.letter = 'o';
    description_.header_title = "   --- Probe ---";
    description_.header_before_parameters = header_first;
    description_.instructions = {"Eine Zeile Anleitung."};
    description_.trials.practice = 1;
  }
  std::vector<std::string> log;

 protected:
  const TestDescription& Description() const override { return description_; }
  void ShowParameterForm() override { state().screen.console().Write(BoxBottom()); }
  bool EnterParameters() override {
    // Looks for the file at the moment the parameters are asked for, so the log shows whether the
    // header was already written.
    log.push_back(std::string("parameters, file ") +
                  (ResultFileExists(state(), state().header.file_name) ? "there" : "not there"));
    return accept_;
  }
  bool ReadQuickStartParameters() override { return false; }
  void WriteParameterLines() override {
    log.push_back("parameter lines");
    WriteResultLine(state(), "Probe : 1");
    // Adds three lines (an empty one, the title, its underline), which puts the first trial line
    // at index 17.
    WriteResultsHead("Testergebnisse");
  }
  void WriteQuickStartSection() override {}
  void BeforeTrials() override { log.push_back("before trials"); }
  void ReleaseStimuli() override { log.push_back("release"); }
  void BeginTrial(int trial) override { log.push_back("trial " + std::to_string(trial)); }
  TrialDisplay& Display() override { return bar_; }
  TrialTiming Timing() const override {
    TrialTiming t;
    t.limit_ms = 1000;
    return t;
  }
  std::string TrialLine(const TrialResult& r) override {
    // Returns before a time is added. An answered trial gets one: left after 250 ms gives "0"
    // followed by "   0.250".
    if (r.response == kRespNoAnswer) return "2";
    return std::string(1, JudgedOutcome(r.response)) + TrialSeconds(r.rt_ms);
  }
  void EndTrial(int trial, int total) override {
    log.push_back("end " + std::to_string(trial) + " of " + std::to_string(total));
  }

 private:
  TestDescription description_;
  Bar bar_;
  bool accept_;
};

// The first entry is the name, from which the file name is formed. These keys alone carry a run as
// far as EnterParameters.
const char kHeaderKeys[] =
    "type probe{Enter}\n"
    "type 2{Enter}\n"
    "type U{Enter}\n"
    "type P{Enter}\n"
    "type K{Enter}\n";

TEST(TestRunTest, PracticeThenRecordedTrialsThenTheEndDialogues) {
  FrameworkRig rig(std::string(kHeaderKeys) +
                   "type {Space}\n"            // instructions
                   "respond right 100\n"       // practice
                   "respond left 250\n"
                   "respond none\n"            // the limit ends it
                   "type {Enter}\ntype {Enter}\n");  // no end comment, no floppy copy
  ProgramState& st = rig.state();
  ProbeTest probe(st, /*header_first=*/false, /*accept=*/true);
  std::string result;
  Scripted([&] { result = probe.Run(); });
  EXPECT_EQ(result, "probe.o01");
  EXPECT_EQ(probe.log, (std::vector<std::string>{"parameters, file not there", "parameter lines", "before trials",
                                                 "trial 1", "end 1 of 3", "trial 2", "end 2 of 3", "trial 3",
                                                 "end 3 of 3", "release"}));
  const std::optional<std::vector<std::string>> lines = ReadTextLines(rig.data() / "PROBE.O01");
  ASSERT_TRUE(lines.has_value());
  // 13 header lines, 1 parameter line, 3 for the results head, 2 recorded trials and 3 closing
  // lines. The practice response of 100 ms leaves no line, so index 17 already holds the 250 ms
  // trial.
  ASSERT_EQ(lines->size(), 13u + 1 + 3 + 2 + 3);
  EXPECT_EQ((*lines)[0].substr(0, 34), "                  W\x94rter lesen 1.2");
  EXPECT_EQ((*lines)[13], "Probe : 1");
  EXPECT_EQ((*lines)[14], "");
  EXPECT_EQ((*lines)[15], "Testergebnisse");
  EXPECT_EQ((*lines)[16], "==============");
  EXPECT_EQ((*lines)[17], "0   0.250");
  EXPECT_EQ((*lines)[18], "2");  // no time for no answer
  EXPECT_EQ((*lines)[20], "Kommentar nach Testende : ");
  EXPECT_EQ(st.machine.mode(), DisplayMode::kText);
}

// The header file exists while the parameters are asked for and is gone after the refusal. The
// stimuli are released even though no trial was prepared.
TEST(TestRunTest, HeaderFirstAndRefusedParametersLeaveNoFile) {
  FrameworkRig rig(kHeaderKeys);
  ProgramState& st = rig.state();
  ProbeTest probe(st, /*header_first=*/true, /*accept=*/false);
  // Starts as something other than empty, so that the empty name below must come from Run.
  std::string result = "?";
  Scripted([&] { result = probe.Run(); });
  EXPECT_EQ(result, "");
  EXPECT_EQ(probe.log, (std::vector<std::string>{"parameters, file there", "release"}));
  EXPECT_FALSE(ResultFileExists(st, "probe.o01"));
}

// An empty name stops the run so early that not even the release hook is called.
TEST(TestRunTest, NoNameEndsBeforeTheParameters) {
  FrameworkRig rig("type {Enter}\n");
  ProbeTest probe(rig.state(), false, true);
  std::string result = "?";
  Scripted([&] { result = probe.Run(); });
  EXPECT_EQ(result, "");
  EXPECT_TRUE(probe.log.empty());
}

TEST(DecidedOutcomeTest, ResponseAgainstExpectedKey) {
  struct Case { int response; ExpectedKey expected; char outcome; };
  const Case cases[] = {
      {kRespLeft, ExpectedKey::kLeft, '1'},   {kRespRight, ExpectedKey::kLeft, '0'},
      {kRespRight, ExpectedKey::kRight, '1'}, {kRespLeft, ExpectedKey::kRight, '0'},
      {kRespNoAnswer, ExpectedKey::kLeft, '2'}, {kRespNoAnswer, ExpectedKey::kRight, '2'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecidedOutcome(c.response, c.expected), c.outcome) << c.response;
  }
  // An expected key that is neither 1 nor 2 never matches.
  EXPECT_EQ(DecidedOutcome(kRespLeft, 0), '0');
  EXPECT_EQ(DecidedOutcome(kRespRight, 3), '0');
}

}  // namespace
}  // namespace kal
