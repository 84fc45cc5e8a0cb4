#include "presenter/picture_trials.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

#include "framework/program_state.h"
#include "framework/result_file.h"
#include "framework/run_support.h"
#include "framework/run_timing.h"
#include "framework/sheets.h"
#include "framework/trial_journal.h"
#include "platform/cp437.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/realtime_mode.h"
#include "presenter/picture_display.h"
#include "units/response_loop.h"
#include "units/manual.h"

namespace kal {

namespace {

constexpr int kWordCapacity = 501;
constexpr int kSentenceCapacity = 999;
constexpr size_t kHeadLines = 9;
constexpr size_t kLineCut = 80;
constexpr size_t kNameCut = 12;
constexpr size_t kTextCut = 60;
constexpr size_t kPictureName = 8;
constexpr int kFirstTextSize = 9;
constexpr int64_t kNsPerMs = 1000000;
constexpr size_t kHeaderWidth = 62;

constexpr Rgb6 kAbortRed{50, 0, 0};
constexpr int kAbortBarColour = 4;
constexpr int kAbortTextColour = 15;
constexpr int kAbortBoxWidth = 747;

const char kAbortQuestion[] = "Soll ich wirklich abbrechen (J/N) ? N";
const char kDeleteQuestion[] = "Soll ich die Datei l\x94schen (J/N) ? N";
const char kCredit[] = "KALVORIN-DIAGNOSTIK 1.2";

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Characters from column `column` (1-based), at most `length` of them.
std::string Columns(const std::string& line, size_t column, size_t length) {
  if (line.size() < column) return std::string();
  return line.substr(column - 1, length);
}

int DigitAt(const std::string& line, size_t column) {
  if (line.size() < column) return 0;
  const char c = line[column - 1];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// The onset that starts the reaction-time clock must reach the screen in the
// one frame that StartClock presents, so the trial draws it with the
// display's changes that present nothing (LoadPictureColours, BlankPicture,
// WhitenTextStrip): no earlier frame shows half of it and no second present
// delays the clock by a frame. The same changes draw the frame that takes
// the stimulus away; it is prepared before the onset, and inside the
// response loop it is only handed to the screen.

// Lets time pass until the clock started last shows ms; idles through most
// of it and finishes on the fine clock.
void WaitClockMs(Timer& timer, int32_t ms) {
  Machine& m = timer.machine();
  const int64_t idle_until = timer.clock_start_ns() + int64_t{ms} * kNsPerMs - kNsPerMs;
  if (idle_until > m.NowNs()) m.IdleUntil(idle_until);
  for (;;) {
    timer.StopClock();
    if (timer.ClockMs() >= ms) return;
  }
}

std::string HeaderTitle(PresenterVariant v) {
  std::string title = v == PresenterVariant::kWordPicture ? "  --- Wort-Bild ---" : "  --- Satz-Bild ---";
  const std::string credit = kCredit;
  title.resize(kHeaderWidth - credit.size(), ' ');
  return title + credit;
}

// One run of the presenter: the stimulus list, the picture screen and the
// trial loop.
class PictureRun {
 public:
  PictureRun(PresenterVariant v, const PresenterArgs& args, ProgramState& state, PictureDisplay& display)
      : v_(v), a_(args), shape_(*ShapeOfMode(v, args.mode)), state_(state), d_(display),
        m_(state.machine), timer_(state.timer), timing_(state.machine, PresenterName(v), 0) {}

  void LoadStimuli(const fs::path& program_dir) {
    std::optional<fs::path> file;
    if (!a_.stimulus_file.empty() && IsSafeDosName(a_.stimulus_file))
      file = FindFileNoCase(program_dir, a_.stimulus_file);
    std::error_code ec;
    if (file && !fs::is_regular_file(*file, ec)) file.reset();
    if (!file) FailRunTime(kDosFileNotFound, "Stimulusdatei " + a_.stimulus_file, ENOENT);
    std::optional<std::vector<std::string>> lines = ReadTextLines(*file);
    if (!lines) FailRunTime(kDosAccessDenied, "Stimulusdatei " + a_.stimulus_file, errno);
    items_ = ParseStimulusLines(v_, *lines, a_.order != 0);
    if (items_.empty()) FailRunTime(kDosReadFault, "Stimulusdatei " + a_.stimulus_file + " ohne Eintr\x84ge");
  }

  // The trial loop; returns whether the run was aborted. Each trial's line
  // is made durable in the journal after the trial.
  bool RunTrials(TrialJournal& journal) {
    RunState& run = state_.run;
    run.trial_order = a_.order;
    run.item_count = static_cast<int>(items_.size());
    const int total = a_.trials + kPracticeTrials;
    timing_.SetResultFile(ResultFilePath(state_, a_.result_file));
    if (total > 0) {
      run.trial_lines.lines.reserve(static_cast<size_t>(std::max(a_.trials, 0)));
    }
    top_y_ = shape_ == TrialShape::kTogether ? static_cast<int>(std::lround(d_.max_y() / 6.0 * 5.0))
                                             : d_.max_y() / 2 - 4;
    // Real-time mode from the first trial to the end of the last.
    RealTimeMode realtime(m_);
    timing_.SetMode(realtime.status().Describe());
    for (int k = 1; k <= total; ++k) {
      RunTrial(k, total);
      d_.ClearPictureScreen();
      if (journal.Record(state_)) timing_.SetJournalNs(m_.NowNs());
    }
    realtime.Leave();
    // The main program shows the timing check's count at the end of the run.
    m_.AddFlaggedTrials(timing_.flagged());
    return aborted_;
  }

  // The timing log and the timing record (beside the result file, when it
  // is still there).
  void WriteTiming() { timing_.Write(); }

 private:
  void RunTrial(int& k, int total) {
    // 1. The trial's clock, the warning tone.
    timer_.StartClock();
    timer_.Beep(0, kWarnHz);

    // 2. The entry.
    const int i = DrawTrialItem(state_, k);
    const PictureStimulus& entry = items_[static_cast<size_t>(i - 1)];

    // 3. The word and the answer expected.
    const std::string* text = &entry.text;
    int expected = entry.answer;
    if (v_ == PresenterVariant::kWordPicture) {
      if (shape_ == TrialShape::kPictureAlone) {
        expected = 1;  // the right key marks a correct naming
      } else if (a_.order == 0) {
        expected = 1;
        // A list of one entry has no other word to pair with.
        if (Random(state_, 2) != 1 && state_.run.item_count > 1) {
          int j = i;
          while (j == i) j = Random(state_, state_.run.item_count) + 1;
          text = &items_[static_cast<size_t>(j - 1)].text;
          expected = 0;
        }
      }
    }

    // 4. The largest size at which the text fits.
    if (shape_ != TrialShape::kPictureAlone) FitText(*text);

    // 5. Picture file, release of the keys, hidden decoding.
    d_.ClearPictureScreen();
    d_.OpenPicture(entry.picture);
    timer_.WaitRelease();
    if (shape_ != TrialShape::kTextThenPicture) d_.DrawPictureHidden();

    // 6. The pause counts from the start of the trial.
    WaitClockMs(timer_, a_.pause_ms);

    // 7. and 8. The first stimulus of a two-stimulus mode and the pause
    // after it, which counts from the frame that took it away.
    if (shape_ == TrialShape::kTextThenPicture || shape_ == TrialShape::kPictureThenText) {
      if (shape_ == TrialShape::kTextThenPicture) {
        DrawText(*text, false);
        m_.Present();
      } else {
        d_.ShowPicture();
      }
      timer_.WaitMs(a_.first_ms);
      if (shape_ == TrialShape::kTextThenPicture) {
        d_.WhitenTextStrip();
      } else {
        d_.BlankPicture();
      }
      timer_.StartClock();
      if (shape_ == TrialShape::kTextThenPicture) d_.DrawPictureHidden();
      WaitClockMs(timer_, a_.gap_ms);
    }

    // 9. The stimulus the response answers, drawn for one frame.
    switch (shape_) {
      case TrialShape::kTextThenPicture:
      case TrialShape::kPictureAlone:
        d_.LoadPictureColours();
        break;
      case TrialShape::kPictureThenText:
        DrawText(*text, false);
        break;
      case TrialShape::kTogether:
        d_.LoadPictureColours();
        DrawText(*text, true);
        break;
    }

    // 10. and 11. The reaction time counts from the present of that frame.
    TrialResult res = RespondLoop();
    timing_.Add(k, res, res.response != kRespAbort && k > kPracticeTrials);

    // 12. The abort question; the trial gives no line.
    if (res.response == kRespAbort) {
      if (AskAbortOnPicture()) {
        k = total;
        aborted_ = true;
        state_.header.run_status = kRunBrokenOff;
      }
    } else if (k > kPracticeTrials) {
      // 13. The trial line.
      const int response = res.response == kRespLeft || res.response == kRespRight ? res.response : 0;
      const char correctness = TrialCorrectness(v_, response, expected);
      const std::optional<int> rt = response != 0 ? std::optional<int>(res.rt_ms) : std::nullopt;
      if (v_ == PresenterVariant::kWordPicture) {
        BufferTrialLine(state_, WordPictureTrialLine(correctness, expected != 0 ? 1 : 2, rt, entry.picture, *text));
      } else {
        BufferTrialLine(state_, SentencePictureTrialLine(correctness, expected, rt));
      }
    }

    // 14. Without repetition the entry leaves the list.
    RemoveDrawnItem(state_, items_, i, k, total);
  }

  void FitText(const std::string& text) {
    int size = kFirstTextSize;
    d_.SetTextSize(size);
    int w = d_.TextWidth(text);
    int x = (d_.max_x() - w) / 2;
    while (x <= 0 && size > 1) {
      --size;
      d_.SetTextSize(size);
      w = d_.TextWidth(text);
      x = (d_.max_x() - w) / 2;
    }
    text_size_ = size;
    d_.text_strip() = TextStrip{x, top_y_, w};
  }

  void DrawText(const std::string& text, bool erase_first) {
    d_.SetRgb(kTextColour, kBlack6);
    d_.SetColor(kTextColour);
    if (erase_first) d_.WhitenTextStrip();
    d_.SetTextSize(text_size_);
    const TextStrip& s = d_.text_strip();
    d_.OutTextXY(s.x, s.y, text);
  }

  // Draws the frame that takes the last stimulus off the screen; it is
  // prepared before the onset and handed over inside the response loop.
  void DrawDisplayEnd() {
    switch (shape_) {
      case TrialShape::kTextThenPicture:
      case TrialShape::kPictureAlone:
        d_.BlankPicture();
        break;
      case TrialShape::kPictureThenText:
        d_.WhitenTextStrip();
        break;
      case TrialShape::kTogether:
        d_.BlankPicture();
        d_.WhitenTextStrip();
        break;
    }
  }

  // Steps 10 and 11: clock start with the present of the stimulus, then
  // polling until a response, the limit or an abort. Nothing here allocates
  // or writes.
  TrialResult RespondLoop() {
    TrialResult res;
    m_.BeginPreparedFrame();
    DrawDisplayEnd();
    m_.EndPreparedFrame();
    timer_.StartClock();
    res.onset_ns = timer_.clock_present_ns();
    m_.BeginResponse(timer_.clock_start_ns(), a_.limit_ms);
    const SoundHold quiet(m_);  // until the trial's result is taken, a moment after the loop

    const int32_t display_ms = a_.second_ms;
    const int32_t limit_ms = a_.limit_ms;
    bool display_ended = false;
    int64_t erase_request_ns = 0;
    int64_t last_poll_ns = 0, polls = 0, max_gap_ns = 0;
    int r = kRespNothing;
    int32_t t = 0;
    for (;;) {
      r = timer_.PollResponse();
      timer_.StopClock();
      const int64_t poll_ns = timer_.clock_stop_ns();
      if (polls > 0 && poll_ns - last_poll_ns > max_gap_ns) max_gap_ns = poll_ns - last_poll_ns;
      last_poll_ns = poll_ns;
      ++polls;
      t = timer_.ClockMs();
      if (!display_ended && t >= display_ms) {
        display_ended = true;
        erase_request_ns = m_.PresentPrepared();
      }
      if (r != kRespNothing) break;
      if (limit_ms != 0 && t >= limit_ms) break;
      if (m_.QuitRequested()) {  // the window was closed, or a signal
        r = kRespAbort;
        break;
      }
      m_.RestPoller(poll_ns);
    }

    m_.SettlePreparedFrame();
    res.response = r;
    res.polls = polls;
    res.max_gap_ns = max_gap_ns;
    if (r == kRespLeft || r == kRespRight) {
      res.rt_ms = t;
      res.response_ns = last_poll_ns;
    }
    if (display_ended) {
      const int64_t shown = m_.LastPresentNs();
      res.offset_ns = shown > 0 ? shown : erase_request_ns;
    }
    res.timing_flags = TimingFlagsOf(res, res.onset_ns);
    return res;
  }

  // The question drawn over the stimulus; true on "J".
  bool AskAbortOnPicture() {
    d_.SetTextSize(kFirstTextSize);
    d_.SetRgb(kAbortBarColour, kAbortRed);
    d_.SetRgb(kAbortTextColour, kWhite6);
    const int x0 = (d_.max_x() - kAbortBoxWidth) / 2;
    const int yc = d_.max_y() / 2;
    d_.SetFillColor(kAbortBarColour);
    d_.Bar(x0, yc - 22, x0 + 703, yc + 25);
    d_.SetColor(kAbortTextColour);
    d_.Rectangle(x0 + 3, yc - 20, x0 + 700, yc + 23);
    d_.Rectangle(x0 + 6, yc - 18, x0 + 697, yc + 21);
    d_.OutTextXY(x0 + 25, yc - 15, kAbortQuestion);
    m_.Present();
    // Keys typed during the trial do not answer the question.
    m_.FlushKeys();
    const int key = m_.ReadKey();
    if (key == 0) {
      m_.ReadKey();  // the scan code of an extended key
      return false;
    }
    return key == 'J' || key == 'j';
  }

  PresenterVariant v_;
  PresenterArgs a_;
  TrialShape shape_;
  ProgramState& state_;
  PictureDisplay& d_;
  Machine& m_;
  Timer& timer_;
  std::vector<PictureStimulus> items_;
  RunTiming timing_;
  int top_y_ = 0;
  int text_size_ = kFirstTextSize;
  bool aborted_ = false;
};

// Writes the timing log and record also when the run is left by a closed
// window or an error, like the trial lines.
class TimingGuard {
 public:
  explicit TimingGuard(PictureRun& run) : run_(run) {}
  ~TimingGuard() {
    if (done_) return;
    try {
      run_.WriteTiming();
    } catch (...) {
    }
  }
  void Finish() {
    done_ = true;
    run_.WriteTiming();
  }

 private:
  PictureRun& run_;
  bool done_ = false;
};

}  // namespace

const char* PresenterName(PresenterVariant v) {
  return v == PresenterVariant::kWordPicture ? "kalwb2" : "kalSB2";
}

std::string PresenterUsage(PresenterVariant v) {
  (void)v;
  return "MODUS REIHENFOLGE PAUSE ZEIT1 STIMULIPAUSE ZEIT2 REAKTIONSZEIT TRIALS STIMULUSDATEI ERGEBNISDATEI";
}

long ConvertArgument(const std::string& text) {
  size_t p = 0;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    negative = text[p] == '-';
    ++p;
  }
  if (p == text.size()) return 0;
  long value = 0;
  for (; p < text.size(); ++p) {
    const char c = text[p];
    if (c < '0' || c > '9') return 0;
    if (value > (std::numeric_limits<long>::max() - (c - '0')) / 10) return 0;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::optional<TrialShape> ShapeOfMode(PresenterVariant v, int mode) {
  switch (mode) {
    case 1: return TrialShape::kTextThenPicture;
    case 2: return TrialShape::kPictureThenText;
    case 3: return v == PresenterVariant::kWordPicture ? TrialShape::kPictureAlone : TrialShape::kTogether;
    case 4:
      if (v == PresenterVariant::kWordPicture) return TrialShape::kTogether;
      return std::nullopt;
    default: return std::nullopt;
  }
}

bool IsSingleStimulus(TrialShape shape) {
  return shape == TrialShape::kPictureAlone || shape == TrialShape::kTogether;
}

PresenterArgs ParsePresenterArgs(PresenterVariant v, const std::vector<std::string>& args) {
  if (args.size() != 10) {
    throw UsageError{"zehn Argumente erwartet, " + std::to_string(args.size()) + " erhalten"};
  }
  auto int16 = [](long x) { return static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>(x & 0xFFFF))); };
  auto uint16 = [](long x) { return static_cast<int>(static_cast<uint16_t>(x & 0xFFFF)); };
  auto byte = [](long x) { return static_cast<int>(static_cast<uint8_t>(x & 0xFF)); };
  PresenterArgs a;
  a.mode = int16(ConvertArgument(args[0]));
  a.order = byte(ConvertArgument(args[1]));
  a.pause_ms = uint16(ConvertArgument(args[2]));
  a.first_ms = uint16(ConvertArgument(args[3]));
  a.gap_ms = uint16(ConvertArgument(args[4]));
  a.second_ms = uint16(ConvertArgument(args[5]));
  a.limit_ms = uint16(ConvertArgument(args[6]));
  a.trials = int16(ConvertArgument(args[7]));
  a.stimulus_file = Cut(LooksLikeUtf8(args[8]) ? Utf8ToCp437(args[8]) : args[8], kNameCut);
  a.result_file = Cut(LooksLikeUtf8(args[9]) ? Utf8ToCp437(args[9]) : args[9], kNameCut);
  const std::optional<TrialShape> shape = ShapeOfMode(v, a.mode);
  if (!shape) {
    throw UsageError{"Pr\x84sentationsart " + std::to_string(a.mode) + " gibt es nicht (1 bis " +
                     (v == PresenterVariant::kWordPicture ? "4" : "3") + ")"};
  }
  if (IsSingleStimulus(*shape)) a.second_ms = a.first_ms;
  return a;
}

std::vector<PictureStimulus> ParseStimulusLines(PresenterVariant v, const std::vector<std::string>& lines,
                                                bool read_answer) {
  const size_t capacity = v == PresenterVariant::kWordPicture ? kWordCapacity : kSentenceCapacity;
  std::vector<PictureStimulus> items;
  for (size_t n = kHeadLines; n < lines.size() && items.size() < capacity; ++n) {
    const std::string line = Cut(lines[n], kLineCut);
    if (line.empty()) break;
    PictureStimulus s;
    if (v == PresenterVariant::kWordPicture) {
      s.picture = Columns(line, 1, kPictureName);
      s.answer = read_answer ? DigitAt(line, 9) : 0;
      s.text = Cut(Trim(Columns(line, 10, kTextCut)), kTextCut);
    } else {
      s.answer = DigitAt(line, 1);
      s.picture = Columns(line, 3, kPictureName);
      s.text = Cut(Trim(Columns(line, 12, kTextCut)), kTextCut);
    }
    items.push_back(std::move(s));
  }
  return items;
}

namespace {
std::string RtText(std::optional<int> rt_ms, bool blanks_when_none) {
  if (!rt_ms) return blanks_when_none ? std::string(6, ' ') : std::string();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%6.3f", *rt_ms / 1000.0);
  return buf;
}
}  // namespace

std::string WordPictureTrialLine(char correctness, int pair_type, std::optional<int> rt_ms,
                                 const std::string& picture, const std::string& word) {
  std::string name = picture;
  if (name.size() < kPictureName) name.resize(kPictureName, ' ');
  std::string line = std::string(1, correctness) + " " + std::to_string(pair_type) + " " + RtText(rt_ms, true) +
                     "  " + name + "  " + word;
  return Cut(line, kLineCut);
}

std::string SentencePictureTrialLine(char correctness, int answer_code, std::optional<int> rt_ms) {
  return Cut(std::string(1, correctness) + " " + std::to_string(answer_code) + " " + RtText(rt_ms, false), kLineCut);
}

char TrialCorrectness(PresenterVariant v, int response, int expected) {
  if (response != kRespLeft && response != kRespRight) return '2';
  if (v == PresenterVariant::kWordPicture) return response - 1 == expected ? '1' : '0';
  const bool fits = expected == 1;
  const bool misfits = expected >= 2;
  return (response == kRespRight && fits) || (response == kRespLeft && misfits) ? '1' : '0';
}

int RunPresenter(PresenterVariant v, Machine& machine, Timer& timer, const std::vector<std::string>& args) {
  // A wrong command line is told before the screen changes.
  const PresenterArgs a = ParsePresenterArgs(v, args);

  ProgramDirs dirs;
  dirs.program = fs::current_path();
  const std::optional<fs::path> data = FindFileNoCase(dirs.program, "erg_inf");
  dirs.data = data ? *data : dirs.program / "erg_inf";
  Screen screen(machine, timer, dirs);
  ProgramState state(machine, timer, screen, dirs);
  state.header.result_file_name = a.result_file;
  state.header.file_name = a.result_file;
  // The closing dialogues show the test's manual page on F8.
  screen.SetManualPage(TestPage(v == PresenterVariant::kWordPicture ? 'j' : 't'));

  // Start-up.
  SeedRandom(state);
  PictureDisplay display(machine);
  display.InitPictureScreen();
  timer.FineTimerOn();
  PictureRun run(v, a, state, display);
  run.LoadStimuli(dirs.program);
  const std::optional<fs::path> pcx = FindFileNoCase(dirs.program, "pcx");
  display.SetPictureDir(pcx ? *pcx : dirs.program / "pcx");
  // The trial lines can only be appended to the file the main program made:
  // when it is not there, the run would be in vain.
  if (!ResultFileExists(state, a.result_file))
    FailRunTime(kDosFileNotFound, "Ergebnisdatei " + a.result_file, ENOENT);
  // The run's own file, also when another program replaces it under its
  // name meanwhile (the lines then go on into it, see WriteResultLine).
  if (!state.result_file.lock.FollowResult(ResultFilePath(state, a.result_file)))
    FailRunTime(kDosAccessDenied, "Ergebnisdatei " + a.result_file, errno);

  bool aborted = false;
  {
    // Trials done so far reach the file also when a closed window or a
    // signal ends the run.
    // The timing guard first: on an unwind the trial lines reach the file
    // before the record is written beside it.
    TimingGuard timing(run);
    TrialLinesGuard lines(state);
    TrialJournal journal;
    journal.Start(state);
    aborted = run.RunTrials(journal);

    // End of the run.
    machine.SetMode(DisplayMode::kText);
    screen.ShowHeader(HeaderTitle(v), PrintHeaderCredit(), "F8");
    bool deleted = false;
    if (aborted) {
      screen.OpenFrame(19, 7, 62, 9, 4, true);
      screen.WriteAt(5, 2, kDeleteQuestion);
      if (screen.ReadChoice(40, 2, 'J', 'N', ' ', 'N') == 'J') {
        ClearTrialLines(state);
        DeleteResultFile(state);
        deleted = true;
      }
    }
    lines.Finish();
    if (!deleted) {
      if (state.result_file.writer.is_open()) state.result_file.writer.Close();
      RemoveJournal(state);
    }
    timing.Finish();
  }
  timer.FineTimerOff();
  return 0;
}

}  // namespace kal
