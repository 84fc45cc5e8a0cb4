// The run of the word list reading test.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "battery/evaluation.h"
#include "battery/test_run.h"
#include "battery/word_list/word_list.h"
#include "framework/result_file.h"
#include "framework/run_support.h"
#include "framework/sheets.h"
#include "units/screen.h"

namespace kal {

namespace {

constexpr int kHeadLines = 9;
constexpr int kListsPerPage = InputForm::kMaxFields;  // 17
constexpr int kFixationMs = 500;

// Columns and rows of the form (inside the working window).
constexpr int kValueColumn = 61;
constexpr int kFileColumn = 33;
constexpr int kRowPresentation = 8, kRowLimit = 9, kRowMasking = 10, kRowFile = 11;

// The form's rows.
const char kFormPresentation[] = "Darbietungsdauer ( in ms , 0 bedeutet unendlich ) : 0";
const char kFormLimit[] = "Reaktionszeit    ( in ms , 0 bedeutet unendlich ) : 0";
const char kFormMasking[] = "Maskierung ( J/N )";
const char kFormFile[] = "W\x94rterdatei           : WORTLIS1";

// The parameter lines of the result file and the quick-start file.
const char kListLabel[] = "Wortliste   : ";
const char kPresentationLabel[] = "Darbietungsdauer ( in ms, 0 = unendlich ) : ";
const char kLimitLabel[] = "Reaktionszeit    ( in ms, 0 = unendlich ) : ";
const char kMaskingLabel[] = "Maskierung  : ";
constexpr size_t kQuickFileColumn = 15, kQuickFileLength = 12;
constexpr size_t kQuickNumberColumn = 45, kQuickNumberLength = 5;
constexpr size_t kQuickMaskColumn = 15;

const char kSelectionStatus[] = "Mit 0 von Testung ausschliessen, mit <ESC> Auswahl beenden !";

// Places on the graphics screen.
constexpr int kTitleX = 10, kTitleY = 10, kProgressX = 30, kProgressY = 25;
constexpr int kFixX = 310, kFixY = 217;
constexpr int kFixEraseX1 = 308, kFixEraseY1 = 217, kFixEraseX2 = 332, kFixEraseY2 = 277;
constexpr int kWordY = 200, kMaskX = 93;
constexpr int kAreaY1 = 200, kAreaY2 = 300;  // the word's band, also of the start screen
constexpr int kStartTextY = 235;
constexpr int kWordFont = 1, kWordSize = 7, kSmallFont = 2, kTitleSize = 4, kStartSize = 5;
constexpr int kMaxWordWidth = 600;
const char kMask[] = "XXXXXXXXXXXX";

std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text.substr(0, width) : std::string(width - text.size(), ' ') + text;
}

// The word at its place, the list title and the progress above it, the
// fixation mark before it. At the presentation time the word's band turns
// white and, with masking, twelve X stand there in the word's size.
class WordDisplay : public TrialDisplay {
 public:
  WordDisplay(Machine& m, Timer& t) : m_(m), t_(t) {}

  // Outside the timed part: the word, its size and left edge.
  void Set(const std::string& title, const std::string& progress, const std::string& word, bool mask) {
    title_ = title;
    progress_ = progress;
    word_ = word;
    mask_ = mask;
    Graphics& g = m_.graphics();
    size_ = kWordSize;
    for (;;) {
      g.SetTextStyle(kWordFont, size_);
      if (size_ <= 1 || g.TextWidth(word_) < kMaxWordWidth) break;
      --size_;
    }
    left_ = (640 - g.TextWidth(word_)) / 2;
    // The fixation mark's place, widened where the stroked "*" is drawn
    // wider than that, so that the whole mark goes when the word comes.
    g.SetTextStyle(kWordFont, kWordSize);
    fix_right_ = std::max(kFixEraseX2, kFixX + g.TextWidth("*") + 2);
  }
  int size() const { return size_; }
  int left() const { return left_; }

  // The list title and the progress of the trial last set, above the band.
  void DrawTop() {
    Graphics& g = m_.graphics();
    g.SetTextJustify(HJustify::kLeft, VJustify::kTop);
    g.SetTextStyle(kSmallFont, kTitleSize);
    g.OutTextXY(kTitleX, kTitleY, title_);
    g.OutTextXY(kProgressX, kProgressY, progress_);
  }

  // The screen before the tone: cleared, title and progress, the fixation
  // mark, shown for half a second.
  void Prepare() override {
    Graphics& g = m_.graphics();
    g.ClearViewPort();
    DrawTop();
    g.SetTextStyle(kWordFont, kWordSize);
    g.SetFillStyle(FillStyle::kSolid, 15);
    g.OutTextXY(kFixX, kFixY, "*");
    g.SetTextStyle(kWordFont, size_);
    m_.Present();
    t_.WaitMs(kFixationMs);
  }
  void DrawStimulus() override {
    Graphics& g = m_.graphics();
    g.Bar(kFixEraseX1, kFixEraseY1, fix_right_, kFixEraseY2);
    g.OutTextXY(left_, kWordY, word_);
  }
  void Erase() override {
    Graphics& g = m_.graphics();
    g.Bar(0, kAreaY1, 640, kAreaY2);
    if (mask_) g.OutTextXY(kMaskX, kWordY, kMask);
  }

 private:
  Machine& m_;
  Timer& t_;
  std::string title_, progress_, word_;
  bool mask_ = false;
  int size_ = kWordSize;
  int left_ = 0;
  int fix_right_ = kFixEraseX2;
};

struct WordListParameters : PresentationParameters {
  std::string file_name;  // with its extension
};

class WordListTest : public TestRun {
 public:
  explicit WordListTest(ProgramState& state) : TestRun(state), display_(state.machine, state.timer) {
    description_.letter = kWordListLetter;
    description_.header_title = kWordListHeader;
    description_.ask_trials = false;
    description_.instructions = {
        "Hier wird Ihnen jeweils ein Wort gezeigt, das Sie einfach lesen",
        "sollen. Der Therapeut \x81" "berpr\x81" "ft, ob Sie dies richtig (rechte Taste)",
        "oder falsch (linke Taste) gelesen haben.",
        "Eine Wortkategorie bricht man mit Dr\x81" "cken beider Maustasten gleich-",
        "zeitig oder mit der <STRG>-Taste vorzeitig ab.",
    };
    description_.instruction_kind = 2;
    description_.countdown = false;
    description_.trials.practice = 0;
    description_.trials.style = DisplayStyle{8, 15, 1, 7, 15};
  }

 protected:
  const TestDescription& Description() const override { return description_; }

  void ShowParameterForm() override {
    Console& c = state().screen.console();
    const std::string indent = "       ";
    std::string masking = kFormMasking;
    masking.resize(std::string(kFormPresentation).find(':'), ' ');
    c.WriteLn(BoxLine(indent + kFormPresentation));
    c.WriteLn(BoxLine(indent + kFormLimit));
    c.WriteLn(BoxLine(indent + masking + ": N"));
    c.WriteLn(BoxLine(indent + kFormFile));
    c.WriteLn(BoxLine(""));
    c.Write(BoxBottom());
  }

  bool EnterParameters() override {
    Screen& s = state().screen;
    EnterPresentationTimes(s, kValueColumn, kRowPresentation, p_.presentation_ms, p_.limit_ms, p_.masking);
    // Nothing: ESC, or no word list file at all; the run ends before
    // anything is written.
    const std::optional<std::string> file = ChooseStimulusFile(
        state(), {kFileColumn, kRowFile, "WORTLIS1", "lat", "", kHeadLines},
        [this](const std::string&, StimulusFile& in) {
          ReadContents(in);
          return std::string();
        },
        NoStimulusFiles("lat"));
    if (!file) return false;
    p_.file_name = *file;
    return true;
  }

  bool ReadQuickStartParameters() override {
    ProgramState& st = state();
    Screen& s = st.screen;
    StimulusFile& in = st.quick.reader;
    p_.file_name = QuickField(in.ReadLine(), kQuickFileColumn, kQuickFileLength);
    s.WriteAt(kFileColumn, kRowFile, p_.file_name + "        ");
    // A word list file that has gone since the quick start was recorded
    // ends the replay before anything is written.
    if (!OpenQuickStartStimulus(st, "W\x94rterdatei", p_.file_name, kHeadLines)) return false;
    ReadContents(s.stimulus());
    p_.presentation_ms = QuickNumber(in.ReadLine(), kQuickNumberColumn, kQuickNumberLength, kMaxParameterMs);
    p_.limit_ms = QuickNumber(in.ReadLine(), kQuickNumberColumn, kQuickNumberLength, kMaxParameterMs);
    const std::string mask_line = in.ReadLine();
    p_.masking = mask_line.size() >= kQuickMaskColumn ? mask_line[kQuickMaskColumn - 1] : ' ';
    ShowPresentationTimes(s, kValueColumn, kRowPresentation, p_.presentation_ms, p_.limit_ms, p_.masking);
    return true;
  }

  void WriteParameterLines() override {
    ProgramState& st = state();
    WriteResultLine(st, kListLabel + p_.file_name);
    WriteResultLine(st, kPresentationLabel + std::to_string(p_.presentation_ms));
    WriteResultLine(st, kLimitLabel + std::to_string(p_.limit_ms));
    WriteResultLine(st, kMaskingLabel + std::string(1, p_.masking));
    WriteResultsHead("Testergebnisse");
  }

  void AfterParameterLines() override { SelectLists(); }

  void WriteQuickStartSection() override {
    DosTextWriter& w = state().quick.writer;
    w.WriteLine(kListLabel + p_.file_name);
    w.WriteLine(kPresentationLabel + std::to_string(p_.presentation_ms));
    w.WriteLine(kLimitLabel + std::to_string(p_.limit_ms));
    w.WriteLine(kMaskingLabel + std::string(1, p_.masking));
  }

  void ReleaseStimuli() override {
    contents_ = WordListContents{};
    state().screen.stimulus().Close();
  }

  // --- trials ---

  bool HasTrial(int trial, int /*total*/) override {
    if (trial == 1) StartBuffer();
    while (block_ == nullptr || word_ >= block_->words.size()) {
      if (!NextBlock()) return false;
    }
    if (start_screen_due_) ShowStartScreen();
    return true;
  }

  void BeginTrial(int /*trial*/) override {
    top_shown_ = true;
    display_.Set(list_title_, ProgressText(right_, answered_), block_->words[word_], p_.masking == 'J');
  }

  TrialDisplay& Display() override { return display_; }

  TrialTiming Timing() const override {
    TrialTiming t;
    t.presentation_ms = p_.presentation_ms;
    t.limit_ms = p_.limit_ms;
    return t;
  }

  std::string TrialLine(const TrialResult& r) override {
    ++answered_;
    if (r.response == kRespRight) ++right_;
    return WordListTrialLine(r.response, block_->words[word_], r.rt_ms);
  }

  // The open-line rule: a trial line fills the open line and opens a new one.
  void KeepTrialLine(ProgramState& /*state*/, const std::string& line) override { FillOpenLine(line); }

  bool BreakOffPart(int /*trial*/) override {
    // The word shown counts as not judged.
    FillOpenLine(AbortLine(static_cast<int>(block_->words.size() - word_)));
    if (block_->kind != 'E') {
      // The further sub-lists of the list are recorded as skipped.
      const std::vector<WordBlock>& blocks = contents_.blocks;
      while (next_ < blocks.size() && blocks[next_].kind == 'U') {
        const WordBlock& b = blocks[next_++];
        AppendHeader(b.header);
        FillOpenLine(AbortLine(static_cast<int>(b.words.size())));
        Flag(b.number);
      }
    }
    block_ = nullptr;
    // The screen is cleared before the next list's start screen.
    top_shown_ = false;
    return true;
  }

  void EndTrial(int /*trial*/, int /*total*/) override {
    if (block_ != nullptr) ++word_;
    // The end time stands in the buffer from the first trial on, so that a
    // run ended by a closed window keeps the time of its last trial.
    Lines()[0] = EndTimeLine(state().machine.LocalTime());
  }

  void EndTrials() override {
    std::vector<std::string>& lines = Lines();
    lines[0] = EndTimeLine(state().machine.LocalTime());
    const std::vector<std::string> closing = ClosingLines();
    lines.insert(lines.end(), closing.begin(), closing.end());
  }

  // After the lists: two empty lines, the label heading, the labels of the
  // blocks presented (or recorded as skipped), an empty line. The journal
  // holds them too, so that a run killed in a trial reads like one that
  // ended there.
  std::vector<std::string> ClosingLines() const override {
    std::vector<std::string> lines = {std::string(), std::string(), contents_.label_heading};
    for (const std::string& label : contents_.label_lines) {
      const int number = QuickNumber(label, 1, 3);
      if (number >= 1 && static_cast<size_t>(number) < flagged_.size() && flagged_[static_cast<size_t>(number)]) {
        lines.push_back(label);
      }
    }
    lines.emplace_back();
    return lines;
  }

 private:
  void ReadContents(StimulusFile& file) {
    contents_ = ParseWordList(file, kHeadLines + 1);
    file.Close();
    excluded_.assign(contents_.list_names.size(), false);
  }

  // The list selection: the list names in pages of 17, each with a field
  // that "0" excludes the list with.
  void SelectLists() {
    ProgramState& st = state();
    Screen& s = st.screen;
    ShowTestHeader();
    // A file of broken structure is told before the lists are chosen.
    for (const std::string& problem : contents_.problems) ShowPrintMessage(st, problem);
    s.ShowStatus(kSelectionStatus);
    const std::vector<std::string>& names = contents_.list_names;
    for (size_t first = 0; first < names.size(); first += kListsPerPage) {
      const size_t count = std::min(names.size() - first, static_cast<size_t>(kListsPerPage));
      s.OpenFrame(1, 6, 80, 23, 0, false);
      InputForm form(s);
      form.FormReset(48, 7, ' ', true);
      std::array<std::string, kListsPerPage> texts;
      texts.fill("1");
      for (size_t k = 0; k < count; ++k) {
        const int row = static_cast<int>(k) + 1;
        s.WriteAt(3, row, RightAligned(names[first + k], 50) + "  1");
        form.FormAddField(55, row, 1, 1, texts[k], 'N');
      }
      form.FormEdit();
      for (size_t k = 0; k < count; ++k) {
        if (form.results()[k] == "0") excluded_[first + k] = true;
      }
    }
  }

  std::vector<std::string>& Lines() { return state().run.trial_lines.lines; }

  // Line 1 (the end time) and line 2, the open line.
  void StartBuffer() {
    ClearTrialLines(state());
    Lines() = {std::string(), std::string()};
    flagged_.assign(contents_.blocks.size() + 1, false);
    next_ = 0;
    block_ = nullptr;
  }
  void FillOpenLine(const std::string& line) {
    std::string cut = line;
    if (cut.size() > TrialLines::kMaxLength) cut.resize(TrialLines::kMaxLength);
    Lines().back() = std::move(cut);
    Lines().emplace_back();
  }
  // After the open line, which stays empty; a new open line follows.
  void AppendHeader(const std::string& line) {
    Lines().push_back(line);
    Lines().emplace_back();
  }
  void Flag(int number) {
    if (number >= 1 && static_cast<size_t>(number) < flagged_.size()) flagged_[static_cast<size_t>(number)] = true;
  }

  // The next block of a presented list becomes the current one, its header
  // lines recorded; false at the end of the list section.
  bool NextBlock() {
    const std::vector<WordBlock>& blocks = contents_.blocks;
    while (next_ < blocks.size()) {
      const WordBlock& b = blocks[next_++];
      if (b.list >= 1 && excluded_[static_cast<size_t>(b.list - 1)]) continue;
      AppendHeader(b.header);
      if (b.kind == 'E') {
        list_name_ = Columns(b.header, 7, 40);
        list_title_ = list_name_;
      } else if (b.kind == 'H') {
        list_name_ = Columns(b.header, 3, 40);
        AppendHeader(b.sub_header);
        list_title_ = list_name_ + Columns(b.sub_header, 6, 10);
      } else {
        list_title_ = list_name_ + Columns(b.header, 6, 10);
      }
      if (b.kind != 'U') {
        start_title_ = list_name_;
        answered_ = right_ = 0;
        start_screen_due_ = true;
      }
      Flag(b.number);
      block_ = &b;
      word_ = 0;
      return true;
    }
    block_ = nullptr;
    return false;
  }

  // "Liste <name> mit <Taste> starten !" in the word's band; any response
  // starts the list.
  void ShowStartScreen() {
    start_screen_due_ = false;
    Machine& m = state().machine;
    Graphics& g = m.graphics();
    // Only the band is whitened: after a list that ran to its end, its
    // title and progress stay above it (the trial loop has wiped the screen
    // after the last word, so they are put back as they stood). The last
    // word and its mask lay in the band and are gone.
    if (top_shown_) display_.DrawTop();
    top_shown_ = false;
    g.SetFillStyle(FillStyle::kSolid, 15);
    g.Bar(0, kAreaY1, 640, kAreaY2);
    g.SetTextJustify(HJustify::kLeft, VJustify::kTop);
    g.SetTextStyle(kSmallFont, kStartSize);
    const std::string text = "Liste " + start_title_ + " mit <Taste> starten !";
    g.OutTextXY(320 - g.TextWidth(text) / 2, kStartTextY, text);
    m.Present();
    WaitAnyResponse(state());
    g.SetTextStyle(kWordFont, kWordSize);
  }

  TestDescription description_;
  WordListParameters p_;
  WordListContents contents_;
  std::vector<bool> excluded_;  // per list
  std::vector<bool> flagged_;   // per block number (index 0 unused)
  WordDisplay display_;
  size_t next_ = 0;                   // the next block of the file
  const WordBlock* block_ = nullptr;  // the block being presented
  size_t word_ = 0;                   // its word being shown (from 0)
  std::string list_name_, list_title_, start_title_;
  bool start_screen_due_ = false;
  // The screen of the last trial still stands above the band: a list ran
  // to its last word (a break-off clears the screen).
  bool top_shown_ = false;
  int answered_ = 0, right_ = 0;
};

}  // namespace

void WordListRun(ProgramState& state) { RunThenEvaluate<WordListTest>(state, WordListEvaluation); }

}  // namespace kal
