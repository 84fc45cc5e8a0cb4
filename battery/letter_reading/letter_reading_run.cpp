// The run of the letter reading test.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "battery/letter_reading/letter_reading.h"
#include "battery/test_run.h"
#include "framework/result_file.h"
#include "framework/run_support.h"

namespace kal {

namespace {

// ReadLetters stops after this many letters; further lines of the file stay unread.
constexpr int kMaxLetters = 999;
constexpr int kLetterHeadLines = 9;
// The description and the four ChooseOrder calls all take this value, so the practice count is
// changed here and nowhere else.
constexpr int kPractice = 5;
constexpr int kMaxMs = 30000;  // the largest time the form takes

// Places on the graphics screen.
constexpr int kLetterX = 300, kLetterY = 180;
// The area starts five pixels left of the letter. The mask starts further left, at 260, and is
// written after the area is whitened.
constexpr int kEraseX1 = 295, kEraseY1 = 180, kEraseX2 = 360, kEraseY2 = 260;
constexpr int kMaskX = 260, kMaskY = 180;

// Columns and rows of the form (inside the working window).
constexpr int kValueColumn = 53;
// The file label takes 7 + 17 characters and the frame one more, which leaves one blank before
// column 27.
constexpr int kFileColumn = 27;
constexpr int kRowPresentation = 8, kRowFile = 12, kRowOrder = 13;

// This label and the next have 44 characters each, so the number starts in column 45. Both
// kLetterReadingLayout and the quick start read it there, so a change of length has to be made in
// all of them.
const char kPresentationLabel[] = "Darbietungsdauer ( in ms, 0 = unendlich ) : ";
const char kLimitLabel[] = "Reaktionszeit    ( in ms, 0 = unendlich ) : ";
// With 13 characters the J or N stands in column 14, where the quick start reads it.
const char kMaskingLabel[] = "Maskierung : ";
const char kFileLabel[] = "Buchstabendatei :";
const char kNoLetters[] = "Datei enth\x84lt keine Buchstaben !!! Bitte neu eingeben !!!";

// The letter at its place; at the presentation time its area turns white
// and, with masking, "XXX" stands there instead.
class LetterDisplay : public TrialDisplay {
 public:
  explicit LetterDisplay(Graphics& g) : g_(g) {}
  // Outside the timed part: the letter, the mask, and how far the area to
  // be erased reaches. It is the letter's place (295, 180)-(360, 260),
  // widened where a stroked letter is drawn wider than that, so that the
  // whole letter goes.
  void Set(char letter, bool mask) {
    // The array holds one character without a terminating zero, hence the explicit length 1
    // wherever it is drawn or measured.
    letter_[0] = letter;
    mask_ = mask;
    // A letter 70 pixels wide gives 300 + 70 + 2 = 372 as the right edge; up to a width of 58 the
    // edge stays at 360.
    erase_right_ = std::max(kEraseX2, kLetterX + g_.TextWidth(std::string_view(letter_, 1)) + 2);
  }
  // With left and top justification the point (300, 180) is the letter's upper left corner, which
  // is what the erased area is worked out from.
  void DrawStimulus() override {
    g_.SetTextJustify(HJustify::kLeft, VJustify::kTop);
    g_.OutTextXY(kLetterX, kLetterY, std::string_view(letter_, 1));
  }
  // The mask has to follow the bar, since the two areas overlap and the bar would wipe part of it
  // out.
  void Erase() override {
    g_.Bar(kEraseX1, kEraseY1, erase_right_, kEraseY2);
    if (mask_) g_.OutTextXY(kMaskX, kMaskY, "XXX");
  }

 private:
  Graphics& g_;
  char letter_[1] = {' '};
  bool mask_ = false;
  int erase_right_ = kEraseX2;
};

// The form and the quick start are two ways to fill the same p_ and letters_. BeginTrial then
// hands the drawn letter to the display and keeps a copy in letter_, from which TrialLine writes
// the result.
class LetterReadingTest : public TestRun {
 public:
  explicit LetterReadingTest(ProgramState& state)
      : TestRun(state),
        letters_({kFileColumn, kRowFile, kLetterHeadLines, "", "zat", "Buchstabendatei", kNoLetters, &ReadLetters}),
        display_(state.machine.graphics()) {
    description_.letter = kLetterReadingLetter;
    description_.header_title = kLetterReadingHeader;
    description_.instructions = {
        "Hier wird Ihnen jeweils ein Buchstabe gezeigt, den Sie einfach",
        "lesen sollen. Der Therapeut entscheidet, ob Sie richtig (rechte",
        "Taste) oder falsch (linke Taste) gelesen haben.",
    };
    description_.trials.practice = kPractice;
    description_.trials.style = DisplayStyle{8, 15, 1, 7, 15};
  }

 protected:
  const TestDescription& Description() const override { return description_; }

  // The first line written lands on row 8 and the file label on row 12. The row constants above
  // depend on this order of lines, so a line added here shifts them.
  void ShowParameterForm() override {
    Console& c = state().screen.console();
    c.WriteLn(BoxLine(std::string("       ") + kPresentationLabel + "0"));
    c.WriteLn(BoxLine(std::string("       ") + kLimitLabel + "0"));
    c.WriteLn(BoxLine("       " + AlignedLabel("Maskierung", kPresentationLabel) + "N"));
    c.WriteLn(BoxLine(""));
    c.WriteLn(BoxLine(std::string("       ") + kFileLabel));
    c.WriteLn(BoxLine("       (nichts bedeutet zuf\x84llige Auswahl)"));
    c.WriteLn(BoxLine(""));
    c.WriteLn(BoxLine(""));
    c.WriteLn(BoxLine(""));
    c.Write(BoxBottom());
  }

  // An empty file name selects the built-in alphabet. No order is asked for then, because
  // UseAlphabet sets it.
  bool EnterParameters() override {
    Screen& s = state().screen;
    EnterPresentationTimes(s, kValueColumn, kRowPresentation, p_.presentation_ms, p_.limit_ms, p_.masking);
    // A file without a single letter would leave the trials nothing to show.
    const std::optional<std::string> file = letters_.Pick(state());
    if (!file) return false;  // ESC: back to the menu
    p_.file_name = *file;
    if (p_.file_name.empty()) {
      UseAlphabet();
      return true;
    }
    // The second argument names the occasion: 1 on the form, 2 in a quick start, 0 among the
    // result file's parameter lines and 3 in the quick-start section.
    ChooseOrder(state(), 1, kRowOrder, kPractice);
    return true;
  }

  // The lines are taken in the order in which WriteQuickStartSection puts them down: file, order,
  // presentation time, limit, masking. The reader moves on with each line, so both methods have to
  // change together.
  bool ReadQuickStartParameters() override {
    ProgramState& st = state();
    Screen& s = st.screen;
    StimulusFile& in = st.quick.reader;
    // The quick-start line has the 17 characters of the label and a blank, so the name begins in
    // column 19. Twelve characters hold a DOS name of 8 + 1 + 3.
    p_.file_name = QuickField(in.ReadLine(), 19, 12);
    s.WriteAt(kFileColumn, kRowFile, p_.file_name);
    if (p_.file_name.empty()) {
      UseAlphabet();
    } else {
      if (!letters_.Replay(st, p_.file_name)) return false;
    }
    // This runs for the alphabet as well, just as WriteQuickStartSection calls it in both cases.
    ChooseOrder(st, 2, kRowOrder, kPractice);
    p_.presentation_ms = QuickNumber(in.ReadLine(), 45, 5, kMaxMs);
    p_.limit_ms = QuickNumber(in.ReadLine(), 45, 5, kMaxMs);
    p_.masking = QuickChar(in.ReadLine(), 14);
    ShowPresentationTimes(s, kValueColumn, kRowPresentation, p_.presentation_ms, p_.limit_ms, p_.masking);
    return true;
  }

  // The order of these lines is the one listed in kLetterReadingLayout, by which the evaluation
  // finds them.
  void WriteParameterLines() override {
    ProgramState& st = state();
    WriteResultLine(st, kPresentationLabel + std::to_string(p_.presentation_ms));
    WriteResultLine(st, kLimitLabel + std::to_string(p_.limit_ms));
    WriteResultLine(st, kMaskingLabel + std::string(1, p_.masking));
    // Without a file an empty line is still written, so that the order line keeps its place as the
    // fifth.
    WriteResultLine(st, p_.file_name.empty() ? std::string() : kFileLabel + p_.file_name);
    ChooseOrder(st, 0, 0, kPractice);
    WriteResultsHead("Testergebnisse :");
  }

  void WriteQuickStartSection() override {
    ProgramState& st = state();
    DosTextWriter& w = st.quick.writer;
    // The extra blank is what puts the name in column 19; the result file's line has none.
    w.WriteLine(std::string(kFileLabel) + " " + p_.file_name);
    ChooseOrder(st, 3, 0, kPractice);
    w.WriteLine(kPresentationLabel + std::to_string(p_.presentation_ms));
    w.WriteLine(kLimitLabel + std::to_string(p_.limit_ms));
    w.WriteLine(kMaskingLabel + std::string(1, p_.masking));
  }

  void ReleaseStimuli() override { letters_.Release(); }

  // --- trials ---

  void BeginTrial(int trial) override {
    const char letter = letters_.Draw(state(), trial, ' ');
    // Any character other than a capital J means no masking.
    display_.Set(letter, p_.masking == 'J');
    letter_ = letter;
  }

  TrialDisplay& Display() override { return display_; }

  TrialTiming Timing() const override { return PresentationTiming(p_.presentation_ms, p_.limit_ms); }

  std::string TrialLine(const TrialResult& r) override { return LetterTrialLine(r.response, letter_, r.rt_ms); }

  void EndTrial(int trial, int total) override { letters_.AfterTrial(state(), trial, total); }

 private:
  // The count and the order are set here because EnterParameters skips ChooseOrder for the
  // alphabet.
  void UseAlphabet() {
    letters_.Use(BuiltInAlphabet());
    state().run.item_count = static_cast<int>(letters_.items().size());
    state().run.trial_order = 0;
  }

  TestDescription description_;
  LetterParameters p_;
  StimulusItems<char> letters_;
  LetterDisplay display_;
  char letter_ = ' ';
};

}  // namespace

// 52 letters, capitals first; the loops rely on each alphabet being contiguous in the character
// set.
std::vector<char> BuiltInAlphabet() {
  std::vector<char> letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters.push_back(c);
  for (char c = 'a'; c <= 'z'; ++c) letters.push_back(c);
  return letters;
}

// Each line gives its first character, whatever follows it. The first empty line ends the list,
// and a letter that stands on several lines is kept as often as it occurs.
std::vector<char> ReadLetters(StimulusFile& file) {
  std::vector<char> letters;
  while (!file.Eof() && static_cast<int>(letters.size()) < kMaxLetters) {
    const std::string line = file.ReadLine();
    if (line.empty()) break;
    letters.push_back(line[0]);
  }
  return letters;
}

// A letter g answered after 523 ms gives the outcome digit, " g " and "   0.523", which puts the
// time in columns 5 to 12. An omission ends with the blank in column 4, and the reader takes the
// missing field as no time.
std::string LetterTrialLine(int response, char letter, int32_t rt_ms) {
  std::string line;
  line += JudgedOutcome(response);
  line += ' ';
  line += letter;
  line += ' ';
  if (response != kRespNoAnswer) line += TrialSeconds(rt_ms);
  return line;
}

void LetterReadingRun(ProgramState& state) { RunThenEvaluate<LetterReadingTest>(state, LetterReadingEvaluation); }

}  // namespace kal
