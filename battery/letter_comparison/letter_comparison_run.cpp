// The run of the letter comparison test.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "battery/letter_comparison/letter_comparison.h"
#include "battery/test_run.h"
#include "framework/result_file.h"
#include "framework/run_support.h"

namespace kal {

namespace {

// Runs the test: settings come from the form or a quick-start section, and each trial shows a pair
// and stores the decision as a fixed-column line. LetterComparisonTest supplies the steps to the
// TestRun base class and keeps the settings in p_, where an empty file name selects PairGenerator
// instead of a pair file. BeginTrial stores the pair and hands it to PairDisplay; TrialLine later
// judges the key against that same stored pair. The quick-start writer and reader, and the result
// lines and their layout, depend on identical line order and label widths.
constexpr int kMaxPairs = 999;
constexpr int kPairHeadLines = 9;
constexpr int kPractice = 5;
constexpr int kMaxMs = 30000;
constexpr int kMinPairedMs = 100;      // mode 2: the first letter needs a time
constexpr int kDefaultPairedMs = 200;
constexpr int kDefaultPauseMs = 500;

// Presentation modes.
constexpr int kTogether = 1, kOneAfterOther = 2;

// Places on the graphics screen.
constexpr int kFirstX = 135, kSecondX = 475, kLetterY = 200, kLetterBottom = 280;
constexpr int kFirstEraseRight = 200;
// The erasing bars start 5 to the left of their letters (130 for 135, 470 for 475), and the masks
// 40 to the left.
constexpr int kBothEraseLeft = 130, kSecondEraseLeft = 470, kEraseRight = 545;
constexpr int kFirstMaskX = 95, kSecondMaskX = 435;

// Columns and rows of the form (inside the working window).
constexpr int kValueColumn = 58, kFileColumn = 27, kLabelColumn = 9;
constexpr int kRowMode = 8, kRowPresentation = 9, kRowLimit = 10, kRowMasking = 11, kRowPause = 12,
              kRowFile = 14, kRowOrder = 15;

// Quick-start columns.
constexpr size_t kQuickFileColumn = 19, kQuickValueColumn = 50, kQuickMaskColumn = 14, kQuickPauseColumn = 41;

// Label lengths are part of the file format. This one and the next two are 49 characters long, so
// the value stands in column 50, where quick start and evaluation look for it. On the form, column
// 9 plus 49 gives the value column 58.
const char kModeLabel[] = "Darbietung ( 1 - zusammen   2 - nacheinander ) : ";
const char kPresentationLabel[] = "Darbietungsdauer ( in ms, 0 = unendlich )      : ";
const char kLimitLabel[] = "Reaktionszeit    ( in ms, 0 = unendlich )      : ";
// 13 characters, which puts the value in column 14 for the quick-start reader; likewise the pause
// line has 40 for column 41 and the file label 18 for column 19.
const char kMaskingLabel[] = "Maskierung : ";
const char kPauseLine[] = "Pause zwischen den Darbietungen in ms : ";
const char kPauseFormLabel[] = "Pause zwischen den Darbietungen in ms          : ";
const char kPauseReplayLabel[] = "Pause zwischen Stimuli ( in ms )               : ";
const char kFileLabel[] = "Buchstabendatei : ";
const char kNoPairs[] = "Datei enth\x84lt keine Buchstabenpaare !!! Bitte neu eingeben !!!";

// The letter groups of the built-in same-letter pairs, lower case.
constexpr char kSimilarGroup[] = "ckopsuvwxz";
// The two groups divide the alphabet, 10 letters above and 16 here. PairGenerator::Next repeats
// these lengths as its draw limits, so a letter moved from one group to the other changes both
// numbers there.
constexpr char kDissimilarGroup[] = "abdefghijlmnqrty";

// Letter numbers of the built-in pairs: 0..25 "A".."Z", 26..51 "a".."z".
char LetterOfNumber(int n) { return n < 26 ? static_cast<char>('A' + n) : static_cast<char>('a' + n - 26); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Filled by EnterParameters or ReadQuickStartParameters before the trials and then only read. The
// pause matters only while mode is 2; the result lines and the display ignore it otherwise.
struct PairParameters {
  int mode = kTogether;
  int presentation_ms = 0;  // 0: until the decision
  int limit_ms = 0;         // 0: no limit
  char masking = 'N';
  int pause_ms = 0;         // mode 2 only
  std::string file_name;    // empty: the built-in pairs
};

// The pair at its places. Together: both letters, then the clock starts.
// One after the other: the first letter for the presentation time, its
// place cleared (or masked), the pause, then the second letter and the
// clock. At the presentation time what is still shown goes.
class PairDisplay : public TrialDisplay {
 public:
  PairDisplay(Machine& machine, Timer& timer) : m_(machine), timer_(timer), g_(machine.graphics()) {}

  // Call this before each DrawStimulus: it replaces the letters and measures them, so the graphics
  // font must already be the one used for drawing.
  void Set(const LetterPair& pair, const PairParameters& p) {
    first_[0] = pair.first;
    second_[0] = pair.second;
    paired_ = p.mode == kOneAfterOther;
    mask_ = p.masking == 'J';
    presentation_ms_ = p.presentation_ms;
    pause_ms_ = p.pause_ms;
    // A stroked letter drawn wider than its place still goes whole.
    first_right_ = std::max(kFirstEraseRight, kFirstX + g_.TextWidth(std::string_view(first_, 1)) + 2);
    // The fixed edge is a minimum. A letter 60 wide would end at 537 and keeps 545; one 70 wide
    // moves the edge to 475 + 70 + 2 = 547.
    second_right_ = std::max(kEraseRight, kSecondX + g_.TextWidth(std::string_view(second_, 1)) + 2);
  }

  void DrawStimulus() override {
    g_.SetTextJustify(HJustify::kLeft, VJustify::kTop);
    g_.OutTextXY(kFirstX, kLetterY, std::string_view(first_, 1));
    if (paired_) {
      // The first letter must be presented before the wait, or its presentation time would pass
      // without it on the screen.
      m_.Present();
      timer_.WaitMs(presentation_ms_);
      // The bar comes before the mask, which it would otherwise partly wipe out. The following
      // Present makes the change visible before the pause begins.
      g_.Bar(kFirstX, kLetterY, first_right_, kLetterBottom);
      if (mask_) g_.OutTextXY(kFirstMaskX, kLetterY, "XXX");
      m_.Present();
      timer_.WaitMs(pause_ms_);
    }
    // The second letter is only drawn; no Present or wait follows here, so showing it and starting
    // the clock are left to the caller. With the default times, mode 2 spends 200 + 500 = 700 ms
    // in this method before reaching this line.
    g_.OutTextXY(kSecondX, kLetterY, std::string_view(second_, 1));
  }

  void Erase() override {
    // Together, one bar starting at 130 removes both letters. One after the other, the first place
    // was already cleared, so the bar starts at 470 and leaves a mask standing there untouched.
    g_.Bar(paired_ ? kSecondEraseLeft : kBothEraseLeft, kLetterY, second_right_, kLetterBottom);
    if (!mask_) return;
    // In mode 2 DrawStimulus has already put up the first mask, so only the mode with both letters
    // at once needs it here.
    if (!paired_) g_.OutTextXY(kFirstMaskX, kLetterY, "XXX");
    g_.OutTextXY(kSecondMaskX, kLetterY, "XXX");
  }

 private:
  Machine& m_;
  Timer& timer_;
  Graphics& g_;
  // One character without a terminator, so each use passes an explicit length of 1 to string_view.
  char first_[1] = {' '};
  char second_[1] = {' '};
  bool paired_ = false;
  bool mask_ = false;
  int presentation_ms_ = 0, pause_ms_ = 0;
  int first_right_ = kFirstEraseRight, second_right_ = kEraseRight;
};

// The steps share p_ for the settings and pair_ for the current trial. pair_ must stay unchanged
// from BeginTrial until TrialLine has used it.
class LetterComparisonTest : public TestRun {
 public:
  explicit LetterComparisonTest(ProgramState& state)
      : TestRun(state),
        pairs_({kFileColumn, kRowFile, kPairHeadLines, "", "gat", "Buchstabendatei", kNoPairs, &ReadLetterPairs}),
        display_(state.machine, state.timer) {
    description_.letter = kLetterComparisonLetter;
    description_.header_title = kLetterComparisonHeader;
    description_.instructions = {
        "Hier wird Ihnen je ein Buchstabenpaar gezeigt. Je nach Schwierig-",
        "keitgrad sehen Sie diese zusammen oder nacheinander. Sie sollen",
        "entscheiden, ob es sich um dieselben Buchstaben handelt (z.B.A + a",
        "oder B + B, rechte Taste) oder ob die Buchstaben verschieden sind",
        "(z.B. A + O, linke Taste).",
    };
    description_.trials.practice = kPractice;
    description_.trials.style = DisplayStyle{8, 15, 1, 7, 15};
  }

 protected:
  const TestDescription& Description() const override { return description_; }

  // The order of these lines has to agree with the kRow constants, because the input fields are
  // placed by row number: the mode line is row 8, the file line row 14.
  void ShowParameterForm() override {
    Console& c = state().screen.console();
    const std::string indent(kLabelColumn - 2, ' ');
    c.WriteLn(BoxLine(indent + kModeLabel + "1"));
    c.WriteLn(BoxLine(indent + kPresentationLabel + "0"));
    c.WriteLn(BoxLine(indent + kLimitLabel + "0"));
    c.WriteLn(BoxLine(indent + AlignedLabel("Maskierung", kModeLabel) + "N"));
    // This is the pause row. It stays blank until mode 2 is chosen, when EnterParameters writes
    // its label and default over it.
    c.WriteLn(BoxLine(""));
    c.WriteLn(BoxLine(""));
    c.WriteLn(BoxLine(indent + "Buchstabendatei :"));
    c.WriteLn(BoxLine(indent + "(nichts bedeutet zuf\x84llige Auswahl)"));
    c.WriteLn(BoxLine(""));
    c.WriteLn(BoxLine(""));
    c.WriteLn(BoxLine(""));
    c.Write(BoxBottom());
  }

  bool EnterParameters() override {
    Screen& s = state().screen;
    p_.mode = s.ReadInt(kValueColumn, kRowMode, kTogether, kOneAfterOther, kTogether);
    // In mode 2 the first letter disappears after a fixed time, so 0 for "until the decision" is
    // not offered and the range starts at 100 ms.
    if (p_.mode == kOneAfterOther) {
      p_.presentation_ms = s.ReadInt(kValueColumn, kRowPresentation, kMinPairedMs, kMaxMs, kDefaultPairedMs);
    } else {
      p_.presentation_ms = s.ReadInt(kValueColumn, kRowPresentation, 0, kMaxMs, 0);
    }
    EnterLimitAndMasking(s, kValueColumn, kRowLimit, kRowMasking, p_.presentation_ms, p_.limit_ms, p_.masking);
    if (p_.mode == kOneAfterOther) {
      s.WriteAt(kLabelColumn, kRowPause, std::string(kPauseFormLabel) + std::to_string(kDefaultPauseMs));
      p_.pause_ms = s.ReadInt(kValueColumn, kRowPause, 0, kMaxMs, kDefaultPauseMs);
    }
    const std::optional<std::string> file = pairs_.Pick(state());
    if (!file) return false;  // ESC: back to the menu
    p_.file_name = *file;
    // Built-in pairs are drawn at random as the run goes on, so the question about the order is
    // skipped for them.
    if (p_.file_name.empty()) {
      UseBuiltInPairs();
      return true;
    }
    // The second argument tells the occasion: 1 for the form, 2 for reading a quick-start section,
    // 3 for writing one, 0 for the parameter lines of the result file.
    ChooseOrder(state(), 1, kRowOrder, kPractice);
    return true;
  }

  // Lines are taken in exactly the order in which WriteQuickStartSection puts them out: file,
  // order, mode, presentation time, limit, masking and, in mode 2, the pause. An added or moved
  // line must change in both methods.
  bool ReadQuickStartParameters() override {
    ProgramState& st = state();
    Screen& s = st.screen;
    StimulusFile& in = st.quick.reader;
    p_.file_name = QuickField(in.ReadLine(), kQuickFileColumn, 12);
    s.WriteAt(kFileColumn, kRowFile, p_.file_name);
    if (p_.file_name.empty()) {
      UseBuiltInPairs();
    } else {
      if (!pairs_.Replay(st, p_.file_name)) return false;
    }
    // Also called for built-in pairs, because the writer makes its matching call in every case;
    // skipping it on one side would put the following lines out of step.
    ChooseOrder(st, 2, kRowOrder, kPractice);
    // Anything other than '2' counts as both letters together.
    p_.mode = QuickChar(in.ReadLine(), kQuickValueColumn) == '2' ? kOneAfterOther : kTogether;
    p_.presentation_ms = QuickNumber(in.ReadLine(), kQuickValueColumn, 5, kMaxMs);
    p_.limit_ms = QuickNumber(in.ReadLine(), kQuickValueColumn, 5, kMaxMs);
    p_.masking = QuickChar(in.ReadLine(), kQuickMaskColumn);
    s.WriteIntAt(kValueColumn, kRowMode, p_.mode);
    s.WriteIntAt(kValueColumn, kRowPresentation, p_.presentation_ms);
    s.WriteIntAt(kValueColumn, kRowLimit, p_.limit_ms);
    s.WriteAt(kValueColumn, kRowMasking, std::string(1, p_.masking));
    // The pause line is absent in mode 1, so the end of the section is tested first and a missing
    // or empty line gives a pause of 0.
    const std::string pause_line = in.Eof() ? std::string() : in.ReadLine();
    p_.pause_ms = 0;
    if (!pause_line.empty()) {
      p_.pause_ms = QuickNumber(pause_line, kQuickPauseColumn, 5, kMaxMs);
      s.WriteAt(kLabelColumn, kRowPause, std::string(kPauseReplayLabel) + std::to_string(p_.pause_ms));
    }
    return true;
  }

  void WriteParameterLines() override {
    ProgramState& st = state();
    WriteResultLine(st, p_.mode == kOneAfterOther ? "Darbietung nacheinander" : "Darbietung zusammen");
    WriteResultLine(st, kPresentationLabel + std::to_string(p_.presentation_ms));
    WriteResultLine(st, kLimitLabel + std::to_string(p_.limit_ms));
    WriteResultLine(st, kMaskingLabel + std::string(1, p_.masking));
    // An empty line stands in for a setting that does not apply, here and for the file below. The
    // evaluation's layout lists the lines in a fixed order, so leaving one out would shift those
    // after it.
    WriteResultLine(st, p_.mode == kOneAfterOther ? kPauseLine + std::to_string(p_.pause_ms) : std::string());
    WriteResultLine(st, p_.file_name.empty() ? std::string() : kFileLabel + p_.file_name);
    ChooseOrder(st, 0, 0, kPractice);
    WriteResultsHead("Testergebnisse :");
  }

  void WriteQuickStartSection() override {
    ProgramState& st = state();
    DosTextWriter& w = st.quick.writer;
    w.WriteLine(kFileLabel + p_.file_name);
    ChooseOrder(st, 3, 0, kPractice);
    w.WriteLine(kModeLabel + std::to_string(p_.mode));
    w.WriteLine(kPresentationLabel + std::to_string(p_.presentation_ms));
    w.WriteLine(kLimitLabel + std::to_string(p_.limit_ms));
    w.WriteLine(kMaskingLabel + std::string(1, p_.masking));
    if (p_.mode == kOneAfterOther) w.WriteLine(kPauseLine + std::to_string(p_.pause_ms));
  }

  // The balance must start from zero counts, or pairs of an earlier series would steer the kinds
  // of this one.
  void BeforeTrials() override { generator_.Reset(); }

  void ReleaseStimuli() override { pairs_.Release(); }

  // --- trials ---

  void BeginTrial(int trial) override {
    pair_ = p_.file_name.empty() ? generator_.Next(state().run.random, trial, kPractice)
                                 : pairs_.Draw(state(), trial, LetterPair{});
    display_.Set(pair_, p_);
  }

  TrialDisplay& Display() override { return display_; }

  TrialTiming Timing() const override { return PresentationTiming(p_.presentation_ms, p_.limit_ms); }

  std::string TrialLine(const TrialResult& r) override {
    return PairTrialLine(PairOutcome(r.response, pair_.category), pair_, r.rt_ms);
  }

  void EndTrial(int trial, int total) override {
    // Only pairs from a file have list bookkeeping to do after a trial; the generator updates its
    // counts when it draws.
    if (!p_.file_name.empty()) pairs_.AfterTrial(state(), trial, total);
  }

 private:
  // Clears the list and the shared item count and order, so that nothing from a previously chosen
  // file remains in the run data.
  void UseBuiltInPairs() {
    pairs_.Use({});
    state().run.item_count = 0;
    state().run.trial_order = 0;
  }

  TestDescription description_;
  PairParameters p_;
  StimulusItems<LetterPair> pairs_;
  PairGenerator generator_;
  PairDisplay display_;
  LetterPair pair_;
};

}  // namespace

std::vector<LetterPair> ReadLetterPairs(StimulusFile& file) {
  std::vector<LetterPair> pairs;
  while (!file.Eof() && static_cast<int>(pairs.size()) < kMaxPairs) {
    const std::string line = file.ReadLine();
    if (line.empty()) break;
    const char digit = line[0];
    // The length test stands before the reads at index 2 and 4, which are columns 3 and 5. "2 a A"
    // gives a similar pair of 'a' and 'A'; "2 a" is too short and is skipped without counting
    // towards the 999.
    if (digit < '0' || digit > '3' || line.size() < 5 || line[2] == ' ' || line[4] == ' ') continue;
    pairs.push_back(LetterPair{line[2], line[4], digit - '0'});
  }
  return pairs;
}

int PairGenerator::Category(RandomGenerator& random, int trial) const {
  if (trial % 3 == 0 && trial > 10) {
    // Every third trial goes to the same-letter kind that lags furthest
    // behind a third of the different pairs.
    int m = (counts_[kPairDifferent] + 1) / 3;  // nearest whole number of count / 3
    // Different stays the choice if no kind lags. Before trial 12, counts of 4, 1, 0, 1 give m = 5
    // / 3 = 1, so similar with 0 is taken. Lowering m at each hit finds the smallest count, and
    // the strict comparison gives a tie to the earlier kind.
    int category = kPairDifferent;
    for (int k = kPairSame; k <= kPairDissimilar; ++k) {
      if (counts_[static_cast<size_t>(k)] < m) {
        category = k;
        m = counts_[static_cast<size_t>(k)];
      }
    }
    return category;
  }
  // Three of the six numbers lead to different letters and one to each same-letter kind, the same
  // 3 : 1 ratio that the balancing above aims for.
  switch (random.Random(6)) {
    case 3: return kPairSame;
    case 4: return kPairSimilar;
    case 5: return kPairDissimilar;
    default: return kPairDifferent;
  }
}

LetterPair PairGenerator::Next(RandomGenerator& random, int trial, int practice) {
  LetterPair pair;
  pair.category = Category(random, trial);
  switch (pair.category) {
    case kPairSimilar:
      pair.first = kSimilarGroup[random.Random(10)];
      pair.second = Upper(pair.first);
      break;
    case kPairDissimilar:
      pair.first = kDissimilarGroup[random.Random(16)];
      pair.second = Upper(pair.first);
      break;
    case kPairSame:
      pair.first = pair.second = LetterOfNumber(random.Random(52));
      break;
    default: {
      // The second number is drawn again while it names the same letter in either case: with p =
      // 3, 'D', both 3 and 29, 'd', are refused. 50 of 52 numbers remain, so the loop soon ends.
      const int p = random.Random(52);
      int q = p;
      while (q == p || q == p + 26 || q == p - 26) q = random.Random(52);
      pair.first = LetterOfNumber(p);
      pair.second = LetterOfNumber(q);
      break;
    }
  }
  // The similar and dissimilar pairs are built with the lower case first; the swap puts the
  // capital first in about half of them. It is drawn for every kind, so each pair uses up this
  // random number.
  if (random.Random(2) == 1) std::swap(pair.first, pair.second);
  // With 5 practice trials, trial 6 is the first to count. Practice pairs follow the same draw but
  // leave the balance alone.
  if (trial > practice) ++counts_[static_cast<size_t>(pair.category)];
  return pair;
}

// Every part has a fixed width because the evaluation reads by column: "1 2 a A " fills columns 1
// to 8 and the time begins in column 9.
std::string PairTrialLine(char outcome, const LetterPair& pair, int32_t rt_ms) {
  std::string line;
  line += outcome;
  line += ' ';
  line += static_cast<char>('0' + pair.category);
  line += ' ';
  line += pair.first;
  line += ' ';
  line += pair.second;
  line += ' ';
  if (outcome != '2') line += TrialSeconds(rt_ms);
  return line;
}

char PairOutcome(int response, int category) {
  return DecidedOutcome(response, category == kPairDifferent ? ExpectedKey::kLeft : ExpectedKey::kRight);
}

void LetterComparisonRun(ProgramState& state) {
  RunThenEvaluate<LetterComparisonTest>(state, LetterComparisonEvaluation);
}

}  // namespace kal
