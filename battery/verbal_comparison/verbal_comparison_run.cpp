// The run of the verbal comparison judgement test.
#include <string>
#include <vector>

#include "battery/decision_run.h"
#include "battery/stimulus_choice.h"
#include "battery/verbal_comparison/verbal_comparison.h"
#include "framework/result_file.h"
#include "framework/run_support.h"

namespace kal {

namespace {

constexpr int kFileColumn = 23;
constexpr int kRowFile = 12, kRowOrder = 13;
// The label in kFileLabel is 14 characters long, so the file name of a quick-start line begins in
// column 15. A longer or shorter label moves this column.
constexpr size_t kQuickFileColumn = 15, kQuickFileLength = 12, kQuickMaskColumn = 15;
// Tops of the two words and the bottoms of their bands.
constexpr int kFirstTop = 130, kFirstBandBottom = 210, kSecondTop = 290, kSecondBandBottom = 370;

// Used for the form, the result file and the quick-start section alike; \x94 is the CP437 code of
// the umlaut.
const char kFileLabel[] = "W\x94rterdatei : ";
const char kNoPairs[] = "Datei enth\x84lt keine Wortpaare !!! Bitte neu eingeben !!!";

// Trims before cutting, so that leading blanks do not use up the 30 characters. A text of blanks
// becomes empty, which the readers below take as the end of a group or as a lacking word.
std::string CutWord(const std::string& text) { return TrimBlanks(text).substr(0, kMaxVerbalWord); }

// Fills in the steps of DecisionTestRun for word pairs. The check made by CheckFile sets
// pairs_file_ and loads groups_ or pairs_, so a file must have been accepted before any step that
// branches on the kind. BeginTrial leaves item_ and expected_ for TrialLine and EndTrial of the
// same trial.
class VerbalComparisonTest : public DecisionTestRun {
 public:
  explicit VerbalComparisonTest(ProgramState& state)
      : DecisionTestRun(state, kVerbalComparisonLetter, kVerbalComparisonHeader,
                        {
                            "Hier werden Ihnen jeweils 2 W\x94rter gezeigt. Sie sollen feststellen,",
                            "ob diese der selben Wortgruppe angeh\x94ren (rechte Taste) oder aus",
                            "verschiedenen Wortgruppen (linke Taste) stammen.",
                        }) {}

 protected:
  void ShowParameterForm() override {
    Console& c = state().screen.console();
    ShowPresentationRows();
    c.WriteLn(BoxLine(std::string("       ") + kFileLabel + "REIME1"));
    // The four empty rows keep the box in shape; the order question is placed on the first of
    // them, row 13.
    for (int row = 13; row <= 16; ++row) c.WriteLn(BoxLine(""));
    c.Write(BoxBottom());
  }

  bool EnterParameters() override {
    EnterPresentation();
    // ESC at the file goes back to the menu.
    file_ = ChooseKindedStimulusFile(state(), {kFileColumn, kRowFile, "REIME1", "rat", ""}, CheckFile(),
                                     NoStimulusFiles("rat"));
    if (file_.empty()) return false;
    if (pairs_file_) {
      state().run.item_count = static_cast<int>(pairs_.size());
      // The second argument selects what ChooseOrder does: 1 in the form, 2 in the quick start, 0
      // for the result file and 3 for the quick-start section.
      ChooseOrder(state(), 1, kRowOrder, kDecisionPractice);
    } else {
      state().run.trial_order = 0;
    }
    return true;
  }

  // Takes the lines in the sequence in which WriteQuickStartSection writes them: the file, the
  // order for a pair file only, then the presentation. Both methods must change together, or later
  // lines are read as the wrong setting.
  bool ReadQuickStartParameters() override {
    ProgramState& st = state();
    file_ = QuickField(st.quick.reader.ReadLine(), kQuickFileColumn, kQuickFileLength);
    st.screen.WriteAt(kFileColumn, kRowFile, file_);
    // A refused file ends the quick start before the order and presentation lines are read.
    if (!ReopenKindedStimulusFile(st, file_, CheckFile())) return false;
    if (pairs_file_) {
      st.run.item_count = static_cast<int>(pairs_.size());
      ChooseOrder(st, 2, kRowOrder, kDecisionPractice);
    } else {
      // Pairs from groups are always drawn at random.
      st.run.trial_order = 0;
    }
    ReadQuickPresentation(kQuickMaskColumn);
    return true;
  }

  // The sequence must match the parameter lines listed in kVerbalComparisonLayout, by which the
  // evaluation finds them. The order is therefore written for group files too, unlike in the
  // quick-start section.
  void WriteParameterLines() override {
    ProgramState& st = state();
    WriteResultLine(st, kFileLabel + file_);
    ChooseOrder(st, 0, 0, kDecisionPractice);
    WritePresentationLines();
    WriteResultsHead("Testergebnisse");
  }

  void WriteQuickStartSection() override {
    ProgramState& st = state();
    st.quick.writer.WriteLine(kFileLabel + file_);
    if (pairs_file_) ChooseOrder(st, 3, 0, kDecisionPractice);
    WriteQuickPresentation(kMaskingLine);
  }

  void ReleaseStimuli() override {
    groups_.clear();
    pairs_.clear();
    // clear() alone keeps the capacity; this asks for the memory of up to 999 pairs to be given
    // back.
    pairs_.shrink_to_fit();
  }

  // --- trials ---

  void BeginTrial(int trial) override {
    ProgramState& st = state();
    // These point into groups_ or pairs_ and are needed only until Add has copied the texts.
    const std::string* first = nullptr;
    const std::string* second = nullptr;
    if (pairs_file_) {
      // The item number counts from 1, hence the minus 1 at the index.
      item_ = DrawTrialItem(st, trial);
      const WordPair& pair = pairs_[static_cast<size_t>(item_ - 1)];
      first = &pair.first;
      second = &pair.second;
      expected_ = pair.expected;
    } else {
      // Every trial draws afresh from all groups and nothing is used up, so a pair can come again.
      const DrawnPair d = DrawGroupPair(st.run.random, groups_);
      first = &groups_[static_cast<size_t>(d.group1)][static_cast<size_t>(d.word1)];
      second = &groups_[static_cast<size_t>(d.group2)][static_cast<size_t>(d.word2)];
      expected_ = d.expected;
    }
    // Must come before Add, which ignores words once two are placed; without it the second trial
    // would still show the words of the first.
    display_.Clear();
    display_.Add(*first, kFirstTop, kFirstBandBottom);
    display_.Add(*second, kSecondTop, kSecondBandBottom);
    display_.SetMask(p_.masking == 'J');
  }

  std::string TrialLine(const TrialResult& r) override { return VerbalTrialLine(r.response, expected_, r.rt_ms); }

  // The pair is taken out only now, because TrialLine and the display belong to the item while the
  // trial lasts. Group files have no items to remove.
  void EndTrial(int trial, int total) override {
    if (pairs_file_) RemoveDrawnItem(state(), pairs_, item_, trial, total);
  }

 private:
  // The returned function holds `this`, so it must not outlive the test. An empty text accepts the
  // file, any other text is the refusal.
  StimulusCheck CheckFile() {
    return [this](const std::string&, int kind, StimulusFile& file) -> std::string {
      if (kind < 0) return kKindNoDigit;
      if (kind == kVerbalKindGroups) {
        pairs_file_ = false;
        return ReadWordGroups(file, groups_);
      }
      if (kind != kVerbalKindPairs) return kKindUnknown;
      pairs_file_ = true;
      std::string refusal = ReadWordPairs(file, pairs_);
      // One pair more than the practice trials is the least, so that a recorded trial is left
      // after practice.
      if (refusal.empty() && pairs_.size() <= static_cast<size_t>(kDecisionPractice)) {
        refusal = "Zu wenige Wortpaare (mindestens " + std::to_string(kDecisionPractice + 1) +
                  ") !!! Bitte neu eingeben !!!";
      }
      return refusal;
    };
  }

  std::string file_;
  bool pairs_file_ = false;
  std::vector<std::vector<std::string>> groups_;
  std::vector<WordPair> pairs_;
  int item_ = 0;
  ExpectedKey expected_ = ExpectedKey::kLeft;
};

}  // namespace

std::string ReadWordGroups(StimulusFile& file, std::vector<std::vector<std::string>>& groups) {
  groups.clear();
  file.Skip(3);  // lines 7 to 9
  while (!file.Eof() && groups.size() < kMaxGroups) {
    std::string word = CutWord(file.ReadLine());
    if (word.empty()) break;  // a second empty line ends the list
    std::vector<std::string> group;
    for (;;) {
      // Words past the hundredth are still read but dropped; otherwise the rest of a long group
      // would count as the next group.
      if (group.size() < kMaxGroupWords) group.push_back(word);
      if (file.Eof()) break;
      word = CutWord(file.ReadLine());
      if (word.empty()) break;
    }
    groups.push_back(std::move(group));
  }
  if (groups.size() < 2) {
    return "Mindestens 2 Wortgruppen n\x94tig !!! Bitte neu eingeben !!!";
  }
  // A related pair needs two different words of one group, so a single short group refuses the
  // whole file.
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].size() < 2) {
      return "Wortgruppe " + std::to_string(g + 1) + " hat weniger als 2 W\x94rter !!! Bitte neu eingeben !!!";
    }
  }
  return "";
}

std::string ReadWordPairs(StimulusFile& file, std::vector<WordPair>& pairs) {
  pairs.clear();
  file.Skip(3);  // lines 7 to 9
  int line_number = 9;
  while (!file.Eof() && pairs.size() < kMaxPairs) {
    const std::string line = file.ReadLine();
    ++line_number;
    // Past this check the line has at least one character, which line[0] below needs.
    if (TrimBlanks(line).empty()) break;
    WordPair pair;
    pair.first = CutWord(Columns(line, 3, 30));
    pair.second = CutWord(Columns(line, 35, 30));
    const char digit = line[0];
    if ((digit != '0' && digit != '1') || pair.first.empty() || pair.second.empty()) {
      return "Zeile " + std::to_string(line_number) + ": Antwort 0/1 und zwei W\x94rter erwartet !!!";
    }
    pair.expected = digit == '1' ? ExpectedKey::kRight : ExpectedKey::kLeft;
    pairs.push_back(std::move(pair));
  }
  return pairs.empty() ? kNoPairs : "";
}

DrawnPair DrawGroupPair(RandomGenerator& random, const std::vector<std::vector<std::string>>& groups) {
  DrawnPair d;
  const int group_count = static_cast<int>(groups.size());
  // Random(2) gives 0 or 1, so related and unrelated pairs are equally likely whatever the sizes
  // of the groups.
  const bool same = random.Random(2) == 1;
  d.group1 = random.Random(group_count);
  d.word1 = random.Random(static_cast<int>(groups[static_cast<size_t>(d.group1)].size()));
  if (same) {
    d.group2 = d.group1;
    const int words = static_cast<int>(groups[static_cast<size_t>(d.group1)].size());
    // Draws again until the word differs from the first. The test on the count ends the loop for a
    // group of one word, where no other word could ever come.
    do {
      d.word2 = random.Random(words);
    } while (d.word2 == d.word1 && words > 1);
    d.expected = ExpectedKey::kRight;
  } else {
    do {
      d.group2 = random.Random(group_count);
    } while (d.group2 == d.group1 && group_count > 1);
    d.word2 = random.Random(static_cast<int>(groups[static_cast<size_t>(d.group2)].size()));
    d.expected = ExpectedKey::kLeft;
  }
  return d;
}

// Response 2 with the right key expected after 523 ms gives "1 2    0.523". The time fills columns
// 5 to 12, where kVerbalComparisonLayout looks for it; the blanks of an unanswered trial keep that
// width.
std::string VerbalTrialLine(int response, ExpectedKey expected, int32_t rt_ms) {
  std::string line;
  line += DecidedOutcome(response, expected);
  line += ' ';
  line += static_cast<char>('0' + static_cast<int>(expected));
  line += ' ';
  line += response == kRespNoAnswer ? std::string(8, ' ') : TrialSeconds(rt_ms);
  return line;
}

void VerbalComparisonRun(ProgramState& state) { RunThenEvaluate<VerbalComparisonTest>(state, VerbalComparisonEvaluation); }

}  // namespace kal
