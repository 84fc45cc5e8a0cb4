// The run of the word matching test.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "battery/stimulus_choice.h"
#include "battery/test_run.h"
#include "battery/word_display.h"
#include "battery/word_matching/word_matching.h"
#include "framework/result_file.h"
#include "framework/run_support.h"

namespace kal {

namespace {

// Runs the test: it asks for or replays the settings, draws a random display for each trial and
// writes the result lines. WordMatchingTest supplies the steps that TestRun calls. BeginTrial lets
// DrawMatchingDisplay choose words and positions, then WordsDisplay works out sizes and
// coordinates, and TrialLine later reports the same display, which is kept in shown_. The region
// counters live for one run and steer the balanced trials. All random choices come from the
// program's generator, so adding, dropping or reordering a draw changes the displays that follow.
constexpr int kWordHeadLines = 9;
constexpr int kPractice = 5;
constexpr int kMaxMs = 30000;
constexpr int kBalanceEvery = 3;  // every third recorded trial places its first two words

// The words on the graphics screen: small stroked font, at most size 7, a
// word at most 125 pixels wide (half of it below 63).
constexpr int kFont = 2, kLargestSize = 7, kNarrowerThan = 126;
// These limits keep words apart and on the screen. A word 125 pixels wide at x anchor 80 starts no
// further left than 80 - 62 - 17 = 1, and at 560 it ends at pixel 639 at most. Anchors side by
// side in a region are 160 apart, which leaves a small gap even when both words shift towards each
// other.
constexpr int kJitterX = 17, kJitterY = 14;

// Columns and rows of the form (inside the working window).
constexpr int kLimitColumn = 61, kLimitRow = 8;
// The columns follow from the form text: 7 blanks and the 14 characters of kFileLabel put the
// value in column 22 of the line, and the box's left side makes it 23.
constexpr int kFileColumn = 23, kFileRow = 10;
// Columns of the quick-start section's values.
constexpr size_t kQuickFileColumn = 15, kQuickFileLength = 12;
// Five characters are enough for the largest limit, 30000.
constexpr size_t kQuickLimitColumn = 45, kQuickLimitLength = 5;

const char kFormLimitLabel[] = "Reaktionszeit    ( in ms , 0 bedeutet unendlich ) : ";
// The escape is a single byte, the o umlaut of the DOS code page, so the label has 14 characters
// and the file name starts in column 15.
const char kFileLabel[] = "W\x94rterdatei : ";
// The label has 44 characters, so the number starts in column 45. The quick-start reader and
// kWordMatchingLayout both look for it there; a label of another length would need both changed.
const char kLimitLabel[] = "Reaktionszeit    ( in ms, 0 = unendlich ) : ";
const char kDefaultFile[] = "WORDS1";
const char kExtension[] = "mat";
const char kTooFewWords[] = "Datei enth\x84lt weniger als 5 W\x94rter !!! Bitte neu eingeben !!!";

// Anchor points of the sub-positions of regions 1..5 (the centre has one).
constexpr ScreenPoint kAnchors[kRegions][4] = {
    {{80, 300}, {240, 300}, {80, 420}, {240, 420}},
    {{80, 60}, {240, 60}, {80, 180}, {240, 180}},
    {{320, 240}, {320, 240}, {320, 240}, {320, 240}},
    {{400, 60}, {560, 60}, {400, 180}, {560, 180}},
    {{400, 300}, {560, 300}, {400, 420}, {560, 420}},
};
constexpr int kCentre = 3;

// The centre's row in kAnchors repeats one point only to fill the array, so 31 is the single valid
// code of region 3.
int SubPositions(int region) { return region == kCentre ? 1 : 4; }

// The region of a uniform draw v in 1..17: four values for each corner
// region, one for the centre.
int RegionOfDraw(int v) {
  // There are 17 positions in all, and a corner's four values are later spread over its four
  // sub-positions, so without balancing each free position is equally likely. A draw of 11 gives
  // region 4.
  if (v <= 4) return 1;
  if (v <= 8) return 2;
  if (v <= 12) return 4;
  if (v <= 16) return 5;
  return kCentre;
}

// Only the first upto entries are looked at; those behind them are not placed yet.
bool Taken(const MatchingDisplay& d, int upto, int code) {
  for (int k = 0; k < upto; ++k) {
    if (d.position[static_cast<size_t>(k)] == code) return true;
  }
  return false;
}

// The least-used region (lowest number on a tie) that still has a free
// position in this display: the centre, with its single position, cannot
// take both balanced words.
int LeastUsedRegion(const MatchingDisplay& d, int upto, const RegionCounters& counters) {
  int best = 0;
  // With counters 3, 2, 1, 2, 4 the first word goes to region 3, whose counter then rises to 5.
  // For the second word the centre is full, and regions 2 and 4 tie at 2, so region 2 is taken.
  for (int region = 1; region <= kRegions; ++region) {
    bool free = false;
    for (int sub = 1; sub <= SubPositions(region); ++sub) free = free || !Taken(d, upto, region * 10 + sub);
    if (!free) continue;
    if (best == 0 || counters[static_cast<size_t>(region - 1)] < counters[static_cast<size_t>(best - 1)]) {
      best = region;
    }
  }
  return best;
}

// Where each word of the display stands and at what size (worked out
// before the clock starts; the words are drawn after it).
class WordsDisplay : public TrialDisplay {
 public:
  explicit WordsDisplay(Graphics& g) : g_(g) {}
  void Set(const MatchingDisplay& d, const std::vector<std::string>& words, ProgramState& state) {
    count_ = d.count;
    for (int k = 0; k < d.count; ++k) {
      Placed& p = placed_[static_cast<size_t>(k)];
      const int number = d.word[static_cast<size_t>(k)];
      // A number outside the list gives an empty word instead of reading past its end.
      p.word = number >= 1 && number <= static_cast<int>(words.size()) ? words[static_cast<size_t>(number - 1)]
                                                                        : std::string();
      const WordFit fit = FitWord(g_, kFont, p.word, kLargestSize, kNarrowerThan);
      p.size = fit.size;
      const int half = fit.width / 2;
      const ScreenPoint anchor = PositionAnchor(d.position[static_cast<size_t>(k)]);
      // The draw covers 35 values, shifted to -17..17, so the anchor stays the middle of the
      // range.
      const int jx = Random(state, 2 * kJitterX + 1) - kJitterX;
      const int jy = Random(state, 2 * kJitterY + 1) - kJitterY;
      p.x = anchor.x - half + jx;
      // Only x is centred on the anchor. The text is drawn with top justification, so y is the
      // upper edge of the word.
      p.y = anchor.y + jy;
    }
  }
  void DrawStimulus() override {
    g_.SetTextJustify(HJustify::kLeft, VJustify::kTop);
    // After a display of five words, one of four leaves an old fifth entry behind; count_ keeps it
    // from being drawn.
    for (int k = 0; k < count_; ++k) {
      const Placed& p = placed_[static_cast<size_t>(k)];
      g_.SetTextStyle(kFont, p.size);
      g_.OutTextXY(p.x, p.y, p.word);
    }
  }

 private:
  struct Placed {
    std::string word;
    int size = kLargestSize;
    int x = 0, y = 0;
  };
  Graphics& g_;
  std::array<Placed, 5> placed_{};
  int count_ = 0;
};

class WordMatchingTest : public TestRun {
 public:
  explicit WordMatchingTest(ProgramState& state)
      : TestRun(state),
        // Five different words are needed for a display.
        words_({kFileColumn, kFileRow, kWordHeadLines, kDefaultFile, kExtension, "W\x94rterdatei", kTooFewWords,
                &ReadMatchingWords, static_cast<size_t>(kMatchingMinWords)}),
        display_(state.machine.graphics()) {
    description_.letter = kWordMatchingLetter;
    description_.header_title = kWordMatchingHeader;
    description_.instructions = {
        "Hier werden Ihnen jeweils mehrere W\x94rter gezeigt. Sie sollen fest-",
        "stellen, ob eines dieser W\x94rter zweimal (rechte Taste) oder jedes",
        "Wort nur einmal zu sehen ist (linke Taste).",
    };
    description_.trials.practice = kPractice;
    description_.trials.style = DisplayStyle{8, 15, kFont, kLargestSize, 15};
  }

 protected:
  const TestDescription& Description() const override { return description_; }

  void ShowParameterForm() override {
    Console& c = state().screen.console();
    c.WriteLn(BoxLine(std::string("       ") + kFormLimitLabel + "0"));
    c.WriteLn(BoxLine(""));
    c.WriteLn(BoxLine(std::string("       ") + kFileLabel + kDefaultFile));
    c.WriteLn(BoxLine(""));
    c.Write(BoxBottom());
  }

  bool EnterParameters() override {
    Screen& s = state().screen;
    limit_ms_ = s.ReadInt(kLimitColumn, kLimitRow, 0, kMaxMs, 0);
    // Nothing: ESC, or no word file at all.
    const std::optional<std::string> file = words_.Pick(state());
    if (!file) return false;
    file_name_ = *file;
    return true;
  }

  bool ReadQuickStartParameters() override {
    ProgramState& st = state();
    Screen& s = st.screen;
    StimulusFile& in = st.quick.reader;
    // The lines must be read in the order in which WriteQuickStartSection writes them, file first
    // and limit second. If the word file cannot be replayed, the limit line stays unread.
    file_name_ = QuickField(in.ReadLine(), kQuickFileColumn, kQuickFileLength);
    s.WriteAt(kFileColumn, kFileRow, file_name_);
    if (!words_.Replay(st, file_name_)) return false;
    limit_ms_ = QuickNumber(in.ReadLine(), kQuickLimitColumn, kQuickLimitLength, kMaxMs);
    s.WriteIntAt(kLimitColumn, kLimitRow, limit_ms_);
    return true;
  }

  void WriteParameterLines() override {
    WriteResultLine(state(), kFileLabel + file_name_);
    // The evaluation finds the limit by its column, so the number must follow the label directly.
    WriteResultLine(state(), kLimitLabel + std::to_string(limit_ms_));
    WriteResultsHead("Testergebnisse");
  }

  void WriteQuickStartSection() override {
    DosTextWriter& w = state().quick.writer;
    w.WriteLine(kFileLabel + file_name_);
    w.WriteLine(kLimitLabel + std::to_string(limit_ms_));
  }

  // Balancing works within one run; counts left from an earlier run would steer the first balanced
  // trials.
  void BeforeTrials() override { counters_.fill(0); }

  void ReleaseStimuli() override { words_.Release(); }

  // --- trials ---

  void BeginTrial(int trial) override {
    shown_ = DrawMatchingDisplay(state(), trial, kPractice, static_cast<int>(words_.items().size()), counters_);
    display_.Set(shown_, words_.items(), state());
  }

  TrialDisplay& Display() override { return display_; }

  TrialTiming Timing() const override {
    TrialTiming t;
    t.presentation_ms = 0;  // the words stay until the answer
    t.limit_ms = limit_ms_;
    // The measured time includes drawing the words, which is why fitting and placing are done
    // beforehand in Set.
    t.clock_before_draw = true;
    return t;
  }

  std::string TrialLine(const TrialResult& r) override { return WordMatchingTrialLine(r.response, shown_, r.rt_ms); }

 private:
  TestDescription description_;
  int limit_ms_ = 0;
  std::string file_name_;
  StimulusItems<std::string> words_;
  RegionCounters counters_{};
  // Filled by BeginTrial and read by TrialLine, so it must not change between the two.
  MatchingDisplay shown_;
  WordsDisplay display_;
};

}  // namespace

std::vector<std::string> ReadMatchingWords(StimulusFile& file) {
  std::vector<std::string> words;
  while (!file.Eof() && static_cast<int>(words.size()) < kMatchingMaxWords) {
    const std::string line = file.ReadLine();
    if (line.empty()) break;
    // Only blanks count: a tab stays part of the word.
    words.push_back(TrimBlanks(line.substr(0, kMatchingWordLength), " "));
  }
  return words;
}

ScreenPoint PositionAnchor(int code) {
  const int region = RegionOf(code), sub = code % 10;
  // An invalid code such as 32 gives the point 0, 0. Code 44 is valid and leads to kAnchors[3][3],
  // the point 560, 180.
  if (region < 1 || region > kRegions || sub < 1 || sub > SubPositions(region)) return ScreenPoint{};
  return kAnchors[region - 1][sub - 1];
}

MatchingDisplay DrawMatchingDisplay(ProgramState& state, int trial, int practice, int words,
                                    RegionCounters& counters) {
  MatchingDisplay d;
  d.twice = Random(state, 2) == 1;
  d.count = 4 + Random(state, 2);
  const bool recorded = trial > practice;
  // Trial numbers include the five practice trials, so the balanced ones are 6, 9, 12 and so on,
  // beginning with the first recorded trial.
  const bool balancing = recorded && trial % kBalanceEvery == 0;
  for (int k = 0; k < d.count; ++k) {
    int code = 0;
    do {
      // In a balanced trial a retry keeps the region and redraws only the sub-position. It can end
      // because LeastUsedRegion returns a region that still has a free one.
      const int region = balancing && k < 2 ? LeastUsedRegion(d, k, counters) : RegionOfDraw(1 + Random(state, 17));
      code = region * 10 + (region == kCentre ? 1 : 1 + Random(state, 4));
    } while (Taken(d, k, code));
    d.position[static_cast<size_t>(k)] = code;
    // Counting right after each placement lets the second balanced word take the first into
    // account. The weight of 4 offsets the centre having one position against a corner's four.
    if (recorded) counters[static_cast<size_t>(RegionOf(code) - 1)] += RegionOf(code) == kCentre ? 4 : 1;
  }
  // Different words; there are at least as many as a display holds.
  for (int k = 0; k < d.count; ++k) {
    int number = 0;
    do {
      // The test k < words ends the retries when no unused number is left: with three words, the
      // fourth is accepted as a duplicate instead of looping forever.
      number = 1 + Random(state, words);
    } while (k < words && std::find(d.word.begin(), d.word.begin() + k, number) != d.word.begin() + k);
    d.word[static_cast<size_t>(k)] = number;
  }
  // Numbers 7, 12, 3, 9, 4 become 7, 12, 3, 9, 9. The positions were drawn separately and remain
  // different, so the copies never cover the same spot.
  if (d.twice) d.word[static_cast<size_t>(d.count - 1)] = d.word[static_cast<size_t>(d.count - 2)];
  return d;
}

std::string WordMatchingTrialLine(int response, const MatchingDisplay& d, int32_t rt_ms) {
  std::string line;
  line += DecidedOutcome(response, d.twice ? ExpectedKey::kRight : ExpectedKey::kLeft);
  line += ' ';
  line += d.twice ? '1' : '0';
  line += ' ';
  line += static_cast<char>('0' + d.count);
  line += ' ';
  // The blanks keep the width of a time, so the regions stay in columns 16 and 18 for the
  // evaluation.
  line += response == kRespNoAnswer ? std::string(8, ' ') : TrialSeconds(rt_ms);
  line += ' ';
  if (d.twice && d.count >= 2) {
    // The copies are the last two words. With positions 44 and 12 the line ends in "1 4",
    // whichever was placed first.
    const int a = d.position[static_cast<size_t>(d.count - 2)], b = d.position[static_cast<size_t>(d.count - 1)];
    line += static_cast<char>('0' + RegionOf(std::min(a, b)));
    line += ' ';
    line += static_cast<char>('0' + RegionOf(std::max(a, b)));
  }
  return line;
}

void WordMatchingRun(ProgramState& state) { RunThenEvaluate<WordMatchingTest>(state, WordMatchingEvaluation); }

}  // namespace kal
