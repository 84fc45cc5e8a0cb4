// The run of the lexical decision test.
#include <string>
#include <vector>

#include "battery/decision_run.h"
#include "battery/lexical_decision/lexical_decision.h"
#include "battery/stimulus_choice.h"
#include "battery/trial.h"
#include "framework/result_file.h"
#include "framework/run_support.h"

namespace kal {

namespace {

// Places of the form (working window).
constexpr int kFileColumn = 45;
// Rows 12 and 13 are the two group lines of ShowParameterForm. The order goes to row 15, one of
// the empty lines below them.
constexpr int kRowFile1 = 12, kRowFile2 = 13, kRowOrder = 15;
// Quick-start columns.
constexpr size_t kQuickFileColumn = 17, kQuickFileLength = 12, kQuickSecondMark = 13, kQuickMaskColumn = 17;
// The word's top and the bottom of the band whitened at the presentation time.
constexpr int kWordTop = 200, kWordBandBottom = 300;
constexpr size_t kMaxWordLength = 60;
constexpr size_t kGroupNameLength = 13;

// Each of the two labels has 16 characters, with the list number in column 13 and the name from
// column 17. The quick start and the result layout both read by these columns.
const char kFile1Label[] = "W\x94rterdatei 1 : ";
const char kFile2Label[] = "W\x94rterdatei 2 : ";
// The blanks stretch the label to 16 characters, so that J or N stands in column 17
// (kQuickMaskColumn).
const char kQuickMaskingLabel[] = "Maskierung    : ";
const char kMissingSecondList[] = "Schnellstart ohne W\x94rterdatei 2 !";
const char kNoSecondFile[] = "Keine zweite W\x94rterdatei (*.TAT) vorhanden !";

// One entry more than the practice trials is the least that CheckFile1 accepts.
std::string TooFewEntries() {
  return "Zu wenige Eintr\x84ge (mindestens " + std::to_string(kDecisionPractice + 1) +
         ") !!! Bitte neu eingeben !!!";
}

// The test works in one of two modes, kept in fixed_ and set by the kind of file 1. With a fixed
// assignment the words come from assigned_ and there is no second file; otherwise they come from
// the two lists in lists_.
class LexicalDecisionTest : public DecisionTestRun {
 public:
  explicit LexicalDecisionTest(ProgramState& state)
      : DecisionTestRun(state, kLexicalDecisionLetter, kLexicalDecisionHeader,
                        {
                            "Hier wird Ihnen jeweils ein Wort gezeigt. Sie sollen feststellen,",
                            "ob diese der ersten Liste (linke Taste) oder der zweiten Liste",
                            "(rechte Taste) angeh\x94rt.",
                        }) {}

 protected:
  void ShowParameterForm() override {
    Console& c = state().screen.console();
    ShowPresentationRows();
    c.WriteLn(BoxLine("       W\x94rtergruppe 1 (linke  Taste)     : NONWORDS"));
    c.WriteLn(BoxLine("       W\x94rtergruppe 2 (rechte Taste)     : WORDS"));
    for (int row = 14; row <= 17; ++row) c.WriteLn(BoxLine(""));
    c.Write(BoxBottom());
  }

  // The checks passed to the file choice also load the words, so fixed_ and the lists are already
  // set when a choice returns.
  bool EnterParameters() override {
    EnterPresentation();
    // ESC at the first file goes back to the menu, at the second file back
    // to the first.
    for (;;) {
      file1_ = ChooseKindedStimulusFile(state(), {kFileColumn, kRowFile1, "NONWORDS", "tat", ""}, CheckFile1(),
                                        NoStimulusFiles("tat"));
      if (file1_.empty()) return false;
      if (fixed_) break;
      // ChooseOrder is not called for two word lists, so a value left by an earlier run has to be
      // replaced here.
      state().run.trial_order = 0;
      file2_ = ChooseKindedStimulusFile(state(), {kFileColumn, kRowFile2, "WORDS", "tat", file1_}, CheckFile2(),
                                        kNoSecondFile);
      if (file2_.empty()) {
        // The blanks bring the text to 12 characters, enough to cover a full DOS file name left in
        // the field.
        state().screen.WriteAt(kFileColumn, kRowFile2, "WORDS       ");
        continue;
      }
      state().screen.ShowStatus(kHelpKey);
      return true;
    }
    ShowGroupNames();
    state().run.item_count = static_cast<int>(assigned_.entries.size());
    ChooseOrder(state(), 1, kRowOrder, kDecisionPractice);
    return true;
  }

  // The sequence of reads mirrors WriteQuickStartSection: two file lines, the order, then the
  // presentation settings.
  bool ReadQuickStartParameters() override {
    ProgramState& st = state();
    Screen& s = st.screen;
    StimulusFile& in = st.quick.reader;
    file1_ = QuickField(in.ReadLine(), kQuickFileColumn, kQuickFileLength);
    s.WriteAt(kFileColumn, kRowFile1, file1_);
    if (!ReopenKindedStimulusFile(st, file1_, CheckFile1())) return false;
    // The second line is read in either mode, since a fixed assignment has an empty line there.
    // Skipping it would shift everything that follows.
    const std::string second = in.ReadLine();
    if (fixed_) {
      ShowGroupNames();
      st.run.item_count = static_cast<int>(assigned_.entries.size());
    } else {
      // The 2 in column 13 is the list number of the label; it tells a real second file line from
      // an empty one.
      if (ColumnChar(second, kQuickSecondMark) != '2') {
        RefuseQuickStart(st, kMissingSecondList);
        return false;
      }
      file2_ = QuickField(second, kQuickFileColumn, kQuickFileLength);
      s.WriteAt(kFileColumn, kRowFile2, file2_);
      if (!ReopenKindedStimulusFile(st, file2_, CheckFile2())) return false;
    }
    ChooseOrder(st, 2, kRowOrder, kDecisionPractice);
    // Two word lists are always drawn at random with repetition.
    if (!fixed_) st.run.trial_order = 0;
    ReadQuickPresentation(kQuickMaskColumn);
    return true;
  }

  // In fixed mode the group names stand where the file names would. The evaluation takes its row
  // labels from these lines and needs no case of its own for that.
  void WriteParameterLines() override {
    ProgramState& st = state();
    WriteResultLine(st, kFile1Label + (fixed_ ? assigned_.group_name1 : file1_));
    WriteResultLine(st, kFile2Label + (fixed_ ? assigned_.group_name2 : file2_));
    ChooseOrder(st, 0, 0, kDecisionPractice);
    WritePresentationLines();
    WriteResultsHead("Testergebnisse");
  }

  void WriteQuickStartSection() override {
    ProgramState& st = state();
    DosTextWriter& w = st.quick.writer;
    // Here the file's own name is written in fixed mode too, not the group names, because a replay
    // has to open the file again.
    w.WriteLine(kFile1Label + file1_);
    w.WriteLine(fixed_ ? std::string() : kFile2Label + file2_);
    ChooseOrder(st, 3, 0, kDecisionPractice);
    WriteQuickPresentation(kQuickMaskingLabel);
  }

  // word_ points into these vectors, so neither the display nor TrialLine may use it after this
  // call.
  void ReleaseStimuli() override {
    lists_[0].clear();
    lists_[1].clear();
    assigned_.entries.clear();
    assigned_.entries.shrink_to_fit();
  }

  // --- trials ---

  void BeginTrial(int trial) override {
    ProgramState& st = state();
    if (fixed_) {
      item_ = DrawTrialItem(st, trial);
      // DrawTrialItem counts from 1, the vector from 0.
      const AssignedWord& e = assigned_.entries[static_cast<size_t>(item_ - 1)];
      group_ = e.group;
      word_ = &e.word;
    } else {
      // The group is drawn first and the word second, so a long list does not make its group more
      // frequent. With lists of 10 and 500 words, a single word of the short list turns up about
      // 50 times as often as one of the long list.
      group_ = Random(st, 2) + 1;
      const std::vector<std::string>& list = lists_[static_cast<size_t>(group_ - 1)];
      word_ = &list[static_cast<size_t>(Random(st, static_cast<int>(list.size())))];
    }
    display_.Clear();
    display_.Add(*word_, kWordTop, kWordBandBottom);
    display_.SetMask(p_.masking == 'J');
  }

  // word_ has to be valid still, so the line must be built before EndTrial, which can change the
  // entries it points into.
  std::string TrialLine(const TrialResult& r) override {
    return LexicalTrialLine(r.response, group_, *word_, r.rt_ms);
  }

  void EndTrial(int trial, int total) override {
    // Word lists are left as they are, which is why their words can come up again.
    if (fixed_) RemoveDrawnItem(state(), assigned_.entries, item_, trial, total);
  }

 private:
  // File 1: a word list (list 1) or an assignment file.
  StimulusCheck CheckFile1() {
    return [this](const std::string&, int kind, StimulusFile& file) -> std::string {
      if (kind < 0) return kKindNoDigit;
      if (kind == kLexicalKindList) {
        fixed_ = false;
        lists_[0] = ReadLexicalWordList(file);
        return lists_[0].empty() ? kLexicalNoWords : "";
      }
      if (kind != kLexicalKindAssignment) return kKindUnknown;
      fixed_ = true;
      std::string refusal = ReadAssignmentFile(file, assigned_);
      // A file with just enough entries for the practice trials is refused, as nothing would be
      // left for the test proper.
      if (refusal.empty() && assigned_.entries.size() <= static_cast<size_t>(kDecisionPractice)) {
        refusal = TooFewEntries();
      }
      return refusal;
    };
  }

  // File 2: a word list other than file 1 (list 2).
  StimulusCheck CheckFile2() {
    // The name is compared before anything is read, so a refused repetition leaves lists_[1]
    // untouched.
    return [this](const std::string& name, int kind, StimulusFile& file) -> std::string {
      if (name == file1_) return kLexicalSameFile;
      if (kind < 0) return kKindNoDigit;
      if (kind == kLexicalKindAssignment) return kLexicalWrongKind;
      if (kind != kLexicalKindList) return kKindUnknown;
      lists_[1] = ReadLexicalWordList(file);
      return lists_[1].empty() ? kLexicalNoWords : "";
    };
  }

  void ShowGroupNames() {
    Screen& s = state().screen;
    s.WriteAt(kFileColumn, kRowFile1, assigned_.group_name1);
    s.WriteAt(kFileColumn, kRowFile2, assigned_.group_name2);
  }

  std::string file1_, file2_;
  bool fixed_ = false;
  std::vector<std::string> lists_[2];
  AssignmentFile assigned_;
  // The number drawn in fixed mode, counted from 1; EndTrial passes it on to have the same entry
  // removed.
  int item_ = 0;
  int group_ = 1;
  const std::string* word_ = nullptr;
};

}  // namespace

std::vector<std::string> ReadLexicalWordList(StimulusFile& file) {
  std::vector<std::string> words;
  file.Skip(3);  // lines 7 to 9
  while (!file.Eof() && words.size() < kMaxListWords) {
    const std::string word = TrimBlanks(file.ReadLine().substr(0, kMaxWordLength));
    if (word.empty()) break;
    words.push_back(word);
  }
  return words;
}

std::string ReadAssignmentFile(StimulusFile& file, AssignmentFile& out) {
  // Clears what an earlier file left behind. After a refusal the entries read so far remain in
  // out, so callers have to go by the returned text.
  out = AssignmentFile{};
  file.Skip(1);  // line 7
  const std::string names = file.ReadLine();
  out.group_name1 = TrimBlanks(Columns(names, 17, kGroupNameLength));
  out.group_name2 = TrimBlanks(Columns(names, 38, kGroupNameLength));
  file.Skip(1);  // line 9
  int line_number = 9;
  while (!file.Eof() && out.entries.size() < kMaxAssignments) {
    const std::string line = file.ReadLine();
    ++line_number;
    if (TrimBlanks(line).empty()) break;
    // The line is known to hold a character other than a blank, so the first one exists.
    const char digit = line[0];
    if (digit != '1' && digit != '2') {
      return "Zeile " + std::to_string(line_number) + " ohne Gruppenziffer 1 oder 2 !!! Bitte neu eingeben !!!";
    }
    const std::string word = TrimBlanks(Columns(line, 3, kMaxWordLength));
    if (word.empty()) {
      return "Zeile " + std::to_string(line_number) + " ohne Wort !!! Bitte neu eingeben !!!";
    }
    out.entries.push_back({word, digit - '0'});
  }
  return out.entries.empty() ? kLexicalNoWords : "";
}

// An omission gets 8 blanks in place of the time, so the word starts in column 14 for every
// outcome: 1 + 1 + 1 + 1 + 8 + 1 characters come before it.
std::string LexicalTrialLine(int response, int group, const std::string& word, int32_t rt_ms) {
  std::string line;
  line += DecidedOutcome(response, group);
  line += ' ';
  line += static_cast<char>('0' + group);
  line += ' ';
  line += response == kRespNoAnswer ? std::string(8, ' ') : TrialSeconds(rt_ms);
  line += ' ';
  line += word.substr(0, kShownWordLength);
  return line;
}

void LexicalDecisionRun(ProgramState& state) { RunThenEvaluate<LexicalDecisionTest>(state, LexicalDecisionEvaluation); }

}  // namespace kal
