// The run of the word reading test.
#include <optional>
#include <string>
#include <vector>

#include "battery/stimulus_choice.h"
#include "battery/test_run.h"
#include "battery/word_display.h"
#include "battery/word_reading/word_reading.h"
#include "framework/result_file.h"
#include "framework/run_support.h"

namespace kal {

namespace {

// Runs the word reading test as a set of hooks on TestRun. The parameters come from the form or
// from a quick start, are kept in p_, and go out both to the result file and to the quick-start
// section. words_ loads the word file through ReadWords and supplies the word of each trial, which
// BeginTrial keeps in word_ for the display and for the trial line. The lines written here are
// read back by column and by order, so labels, column constants and the result layout have to
// change together.
constexpr int kMaxWords = 999;
// Used twice: ReadWords cuts each line to this length and the display is created for it.
constexpr size_t kMaxWordLength = 60;
constexpr int kWordHeadLines = 9;
constexpr int kPractice = 5;
// Upper bound of both quick-start times; its five digits fill the field width of 5 read there.
constexpr int kMaxMs = 30000;

// The graphics screen: the word's row and the bottom of the band cleared at
// the presentation time. A word is shown whole (up to its 60 characters).
constexpr int kWordY = 200, kBandBottom = 300;

// Columns and rows of the form (inside the working window).
constexpr int kValueColumn = 61, kFileColumn = 33;
// The first four rows match the four lines ShowParameterForm writes in a row; the order goes into
// the second of the blank lines below them.
constexpr int kRowPresentation = 8, kRowLimit = 9, kRowMasking = 10, kRowFile = 11, kRowOrder = 13;

// Quick-start columns.
constexpr size_t kQuickFileColumn = 15, kQuickTimeColumn = 45, kQuickMaskColumn = 15;

// Has no extension; the quick start adds ".WAT" itself.
const char kDefaultWordFile[] = "KURZ";
const char kFormPresentation[] = "Darbietungsdauer ( in ms , 0 bedeutet unendlich ) : ";
const char kFormLimit[] = "Reaktionszeit    ( in ms , 0 bedeutet unendlich ) : ";
const char kFormFile[] = "W\x94rterdatei           : ";
const char kFileLabel[] = "W\x94rterdatei : ";
// This label and the limit label are both 44 characters long, which puts the number in column 45,
// where kQuickTimeColumn and the layout's limit column expect it. The file and masking labels have
// 14 characters, for column 15.
const char kPresentationLabel[] = "Darbietungsdauer ( in ms, 0 = unendlich ) : ";
const char kLimitLabel[] = "Reaktionszeit    ( in ms, 0 = unendlich ) : ";
const char kMaskingLabel[] = "Maskierung  : ";
const char kNoWords[] = "Datei enth\x84lt keine W\x94rter !!! Bitte neu eingeben !!!";

// The starting values equal the 0, 0 and N that the form displays before anything is entered.
struct WordParameters {
  int presentation_ms = 0;  // 0: until the judgement
  int limit_ms = 0;         // 0: no limit
  char masking = 'N';
  std::string file_name;
};

class WordReadingTest : public TestRun {
 public:
  explicit WordReadingTest(ProgramState& state)
      : TestRun(state),
        words_({kFileColumn, kRowFile, kWordHeadLines, kDefaultWordFile, "wat", "W\x94rterdatei", kNoWords,
                &ReadWords}),
        display_(state.machine.graphics(), kMaxWordLength) {
    description_.letter = kWordReadingLetter;
    description_.header_title = kWordReadingHeader;
    description_.header_before_parameters = true;
    // The literals are split after \x81 because a hex escape takes in every hex digit that
    // follows: the b and e of "ber" and the f of "ft" would become part of the character code.
    description_.instructions = {
        "Hier wird Ihnen jeweils ein Wort gezeigt, das Sie einfach lesen",
        "sollen. Der Therapeut \x81" "berpr\x81" "ft, ob Sie dies richtig (rechte Taste)",
        "Taste) oder falsch (linke Taste) gelesen haben.",
    };
    description_.trials.practice = kPractice;
    description_.trials.style = DisplayStyle{8, 15, kWordFont, kWordSize, 15};
  }

 protected:
  const TestDescription& Description() const override { return description_; }

  // Prints defaults as plain text only. The time labels are 52 characters long and the file label
  // 24; the difference of 28 is also that between kValueColumn 61 and kFileColumn 33, so the input
  // fields land on the printed defaults.
  void ShowParameterForm() override {
    Console& c = state().screen.console();
    const std::string indent(7, ' ');
    c.WriteLn(BoxLine(indent + kFormPresentation + "0"));
    c.WriteLn(BoxLine(indent + kFormLimit + "0"));
    c.WriteLn(BoxLine(indent + AlignedLabel("Maskierung ( J/N )", kFormPresentation) + "N"));
    c.WriteLn(BoxLine(indent + kFormFile + kDefaultWordFile));
    for (int i = 0; i < 5; ++i) c.WriteLn(BoxLine(""));
    c.Write(BoxBottom());
  }

  bool EnterParameters() override {
    Screen& s = state().screen;
    EnterPresentationTimes(s, kValueColumn, kRowPresentation, p_.presentation_ms, p_.limit_ms, p_.masking);
    // Nothing: ESC, or no word file at all; the run ends (and its result
    // file, written before the parameters, goes again).
    const std::optional<std::string> file = words_.Pick(state());
    if (!file) return false;
    p_.file_name = *file;
    // The first number tells ChooseOrder its occasion: 1 here at the form, 2 when reading a quick
    // start, 0 for the result file, 3 when writing the quick-start section.
    ChooseOrder(state(), 1, kRowOrder, kPractice);
    return true;
  }

  // Reads the lines in the order WriteQuickStartSection writes them: file, presentation time,
  // limit, masking, order. A word file that cannot be replayed ends it before the times are read.
  bool ReadQuickStartParameters() override {
    ProgramState& st = state();
    Screen& s = st.screen;
    StimulusFile& in = st.quick.reader;
    p_.file_name = QuickField(in.ReadLine(), kQuickFileColumn, 12);
    if (p_.file_name.empty()) p_.file_name = std::string(kDefaultWordFile) + ".WAT";
    s.WriteAt(kFileColumn, kRowFile, p_.file_name);
    if (!words_.Replay(st, p_.file_name)) return false;
    p_.presentation_ms = QuickNumber(in.ReadLine(), kQuickTimeColumn, 5, kMaxMs);
    p_.limit_ms = QuickNumber(in.ReadLine(), kQuickTimeColumn, 5, kMaxMs);
    p_.masking = QuickChar(in.ReadLine(), kQuickMaskColumn);
    ShowPresentationTimes(s, kValueColumn, kRowPresentation, p_.presentation_ms, p_.limit_ms, p_.masking);
    ChooseOrder(st, 2, kRowOrder, kPractice);
    return true;
  }

  // The order of these lines must match the list of parameter lines in kWordReadingLayout, by
  // which the evaluation finds them. The results head comes last, since ReadRunPoint looks for the
  // trial lines after it.
  void WriteParameterLines() override {
    ProgramState& st = state();
    WriteResultLine(st, kFileLabel + p_.file_name);
    WriteResultLine(st, kPresentationLabel + std::to_string(p_.presentation_ms));
    WriteResultLine(st, kLimitLabel + std::to_string(p_.limit_ms));
    WriteResultLine(st, kMaskingLabel + std::string(1, p_.masking));
    ChooseOrder(st, 0, 0, kPractice);
    WriteResultLine(st, "Reihenfolge : " + std::to_string(st.run.trial_order));
    WriteResultsHead("Testergebnisse");
  }

  void WriteQuickStartSection() override {
    ProgramState& st = state();
    DosTextWriter& w = st.quick.writer;
    w.WriteLine(kFileLabel + p_.file_name);
    w.WriteLine(kPresentationLabel + std::to_string(p_.presentation_ms));
    w.WriteLine(kLimitLabel + std::to_string(p_.limit_ms));
    w.WriteLine(kMaskingLabel + std::string(1, p_.masking));
    ChooseOrder(st, 3, 0, kPractice);
  }

  void ReleaseStimuli() override { words_.Release(); }

  // --- trials ---

  void BeginTrial(int trial) override {
    // Kept in a member because TrialLine needs the same word again once the answer is in.
    word_ = words_.Draw(state(), trial, std::string());
    display_.Clear();
    // Only a capital J turns the mask on; any other character means no mask.
    display_.SetMask(p_.masking == 'J');
    display_.Add(word_, kWordY, kBandBottom);
  }

  TrialDisplay& Display() override { return display_; }

  TrialTiming Timing() const override { return PresentationTiming(p_.presentation_ms, p_.limit_ms); }

  std::string TrialLine(const TrialResult& r) override { return WordTrialLine(r.response, word_, r.rt_ms); }

  void EndTrial(int trial, int total) override { words_.AfterTrial(state(), trial, total); }

 private:
  TestDescription description_;
  WordParameters p_;
  StimulusItems<std::string> words_;
  WordDisplay display_;
  std::string word_;
};

}  // namespace

// The line is cut before it is trimmed, so text that starts after column 60 leaves an empty word
// and ends the list. The count is tested before reading, so no line is taken after the 999th word.
std::vector<std::string> ReadWords(StimulusFile& file) {
  std::vector<std::string> words;
  while (!file.Eof() && static_cast<int>(words.size()) < kMaxWords) {
    // Only blanks count: a tab stays part of the word.
    std::string word = TrimBlanks(file.ReadLine().substr(0, kMaxWordLength), " ");
    if (word.empty()) break;
    words.push_back(std::move(word));
  }
  return words;
}

// Builds the columns the layout describes: outcome in 1, time in 2 to 9, a blank in 10, the word
// from 11. An unanswered "Haus" becomes "2", nine blanks and "Haus".
std::string WordTrialLine(int response, const std::string& word, int32_t rt_ms) {
  std::string line;
  line += JudgedOutcome(response);
  // The eight blanks stand in for the missing time and keep the word in column 11.
  line += response == kRespNoAnswer ? std::string(8, ' ') : TrialSeconds(rt_ms);
  line += ' ';
  line += word;
  return line;
}

void WordReadingRun(ProgramState& state) { RunThenEvaluate<WordReadingTest>(state, WordReadingEvaluation); }

}  // namespace kal
