// kalwb2 and kalSB2 run headless with a script, as the main program starts
// them: the trial lines of every presentation mode, the display times in
// the timing log and the frames, random pairing, order without repetition,
// N = 0, the abort question and the delete question, and wrong starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <map>
#include <set>
#include <sstream>

#include "framework/timing_record.h"
#include "platform/render.h"
#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

const char kHead[] = "Kopf der Ergebnisdatei\r\n";
const char kResult[] = "TEST.J01";

std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

std::vector<std::string> Head() { return std::vector<std::string>(9, "Kopfzeile"); }

// Eight entries with answers; trials 6 to 8 of a fixed order use the last three.
std::string WordFile() {
  std::vector<std::string> l = Head();
  for (const char* e : {"HAUS    1Haus", "AUTO    0Zug", "BALL    1Ball", "MOND    0Stern", "KATZE   1Katze",
                        "SCHLUESS1Schl\x81ssel", "FISCH   0Tisch", "HUND    1Hund"})
    l.push_back(e);
  return Crlf(l);
}

std::string SentenceFile() {
  std::vector<std::string> l = Head();
  for (const char* e : {"1 HAUS     Das Haus hat ein rotes Dach.", "2 AUTO     Das Auto ist gr\x81n.",
                        "3 BALL     Der Ball isst Suppe.", "1 MOND     Neben dem Mond stehen Sterne.",
                        "2 KATZE    Die Katze schl\x84" "ft.", "1 SCHLUESS Der Schl\x81ssel ist gelb.",
                        "2 FISCH    Der Fisch liegt auf einem Teller.", "3 HUND     Der Hund kocht."})
    l.push_back(e);
  return Crlf(l);
}

std::string Responses(const std::vector<std::string>& events) {
  std::string s;
  for (const std::string& e : events) s += e + "\n";
  return s;
}

std::vector<std::string> Repeat(const std::string& event, int n) { return std::vector<std::string>(n, event); }

class PresenterRun : public MenuRig {
 protected:
  PresenterRun() : MenuRig(kWithStockData, /*printer_device=*/"") {
    dir_.Write(std::string("erg_inf/") + kResult, kHead);
    dir_.Write("BILDER.VAT", WordFile());
    dir_.Write("SAETZE.XAT", SentenceFile());
  }

  // Runs the presenter with the machine options, then its ten arguments.
  RunOutcome Run(const std::string& program, const std::string& script, const std::vector<std::string>& args,
                 std::vector<std::string> options = {}) {
    options.insert(options.end(), args.begin(), args.end());
    return RunScript(program, script, options);
  }
  static std::vector<std::string> Args(int mode, int order, int trials, const std::string& file,
                                       int limit = 3000, int first = 400, int second = 600) {
    return {std::to_string(mode), std::to_string(order), "500", std::to_string(first), "300",
            std::to_string(second), std::to_string(limit), std::to_string(trials), file, kResult};
  }
  // What the presenter appended to the result file.
  std::vector<std::string> Appended() const {
    const std::string text = dir_.Read(std::string("erg_inf/") + kResult);
    EXPECT_EQ(text.rfind(kHead, 0), 0u) << "the head was changed";
    return Lines(text.substr(std::min(text.size(), sizeof kHead - 1)));
  }
};

// Five practice trials, then a right answer after 523 ms, a left one after
// 612 ms and none within the limit.
const std::vector<std::string> kEightTrials = {
    "respond right 300", "respond right 300", "respond right 300", "respond right 300", "respond right 300",
    "respond right 523", "respond left 612",  "respond none"};
const int kRt[] = {300, 300, 300, 300, 300, 523, 612, -1};

struct ModeCase {
  const char* program;
  int mode;
  std::vector<std::string> lines;
  int display_ms;  // how long the stimulus the response answers stays
};

TEST_F(PresenterRun, EveryModeGivesItsTrialLinesAndTakesTheStimulusAwayInTime) {
  const std::vector<std::string> word_lines = {"1 1  0.523  SCHLUESS  Schl\x81ssel", "1 2  0.612  FISCH     Tisch",
                                               "2 1         HUND      Hund"};
  // The picture alone is named: the right key is correct, whatever the file says.
  const std::vector<std::string> naming_lines = {"1 1  0.523  SCHLUESS  Schl\x81ssel",
                                                 "0 1  0.612  FISCH     Tisch", "2 1         HUND      Hund"};
  const std::vector<std::string> sentence_lines = {"1 1  0.523", "1 2  0.612", "2 3 "};
  const ModeCase cases[] = {
      {"kalwb2", 1, word_lines, 600},       {"kalwb2", 2, word_lines, 600},
      {"kalwb2", 3, naming_lines, 400},     {"kalwb2", 4, word_lines, 400},
      {"kalSB2", 1, sentence_lines, 600},   {"kalSB2", 2, sentence_lines, 600},
      {"kalSB2", 3, sentence_lines, 400},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " mode " + std::to_string(c.mode));
    dir_.Write(std::string("erg_inf/") + kResult, kHead);
    const fs::path timing = dir_.path() / ("timing_" + std::string(c.program) + std::to_string(c.mode) + ".tsv");
    const std::string file = std::string(c.program) == "kalwb2" ? "BILDER.VAT" : "SAETZE.XAT";
    const RunOutcome r =
        Run(c.program, Responses(kEightTrials), Args(c.mode, 3, 3, file), {"--timing-log", timing.string()});
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    EXPECT_EQ(Appended(), c.lines);

    // One row per trial; the stimulus went at its display time unless the
    // response came first, and the reaction time counts from its onset.
    const std::vector<TimingRow> rows = ReadTimingLog(timing);
    ASSERT_EQ(rows.size(), 8u);
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE("trial " + std::to_string(rows[i].trial));
      EXPECT_EQ(rows[i].trial, static_cast<int>(i) + 1);
      EXPECT_EQ(rows[i].rt, kRt[i]);
      if (kRt[i] >= 0) {
        EXPECT_GE(rows[i].response - rows[i].onset, kRt[i] * 1000LL);
        EXPECT_LT(rows[i].response - rows[i].onset, kRt[i] * 1000LL + 1000);
      }
      if (kRt[i] >= 0 && kRt[i] < c.display_ms) {
        EXPECT_EQ(rows[i].offset, -1);
      } else {
        ASSERT_GE(rows[i].offset, 0);
        EXPECT_GE(rows[i].offset - rows[i].onset, c.display_ms * 1000LL);
        EXPECT_LT(rows[i].offset - rows[i].onset, c.display_ms * 1000LL + 1000);
      }
    }
    // The timing record beside the result file: one row per trial line,
    // numbered from 1, with the times of the log's recorded rows.
    const std::optional<TimingRecord> record =
        ParseTimingRecord(ReadFile(TimingRecordPath(dir_.path() / "erg_inf" / kResult)));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->result_name, kResult);
    ASSERT_EQ(record->rows.size(), c.lines.size());
    const size_t practice = rows.size() - c.lines.size();
    for (size_t i = 0; i < record->rows.size(); ++i) {
      const TimingRecordRow& row = record->rows[i];
      EXPECT_EQ(row.trial, static_cast<int>(i) + 1);
      EXPECT_EQ(row.onset_us, rows[practice + i].onset);
      EXPECT_EQ(row.rt_ms.value_or(-1), rows[practice + i].rt);
      EXPECT_EQ(row.flag, "");
    }
    // The closing screen of the presenter.
    const LoggedScreen* last = screens_.empty() ? nullptr : &screens_.back();
    ASSERT_NE(last, nullptr);
    const std::string title =
        std::string(c.program) == "kalwb2" ? "   ║    --- Wort-Bild --- " : "   ║    --- Satz-Bild --- ";
    EXPECT_EQ(last->Row(2).rfind(title, 0), 0u) << last->Row(2);
  }
}

// What one frame of the picture screen shows.
enum class Seen { kWhite, kText, kPicture, kPictureAndText };

const char* Name(Seen s) {
  switch (s) {
    case Seen::kWhite: return "W";
    case Seen::kText: return "T";
    case Seen::kPicture: return "P";
    case Seen::kPictureAndText: return "PT";
  }
  return "?";
}

// A picture has colours; text is black; the text below the picture stands
// at 5/6 of the height.
Seen Classify(const RgbaImage& img) {
  bool colour = false, ink = false, low_ink = false;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const uint32_t p = img.At(x, y) & 0xFFFFFFu;
      if (p == 0xFFFFFFu) continue;
      ink = true;
      const uint8_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
      if (r != g || g != b) colour = true;
      if (y >= 600 && y <= 700) low_ink = true;
    }
  }
  if (colour) return low_ink ? Seen::kPictureAndText : Seen::kPicture;
  return ink ? Seen::kText : Seen::kWhite;
}

// The picture-screen frames of a run, equal neighbours taken as one.
std::string FrameSequence(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::string seq;
  std::string last;
  for (const fs::path& f : files) {
    RgbaImage img;
    if (!ReadPng(f.string(), img)) {
      ADD_FAILURE() << "cannot read " << f;
      continue;
    }
    if (img.width != 1024 || img.height != 768) continue;  // the text screen
    const std::string s = Name(Classify(img));
    if (s == last) continue;
    seq += (seq.empty() ? "" : " ") + s;
    last = s;
  }
  return seq;
}

// How many different frames showed the picture: one when it appears whole
// with one colour-table load and leaves with one.
size_t DistinctPictureFrames(const fs::path& dir) {
  std::set<std::vector<uint32_t>> seen;
  for (const auto& e : fs::directory_iterator(dir)) {
    RgbaImage img;
    if (!ReadPng(e.path().string(), img) || img.width != 1024) continue;
    const Seen s = Classify(img);
    if (s == Seen::kPicture || s == Seen::kPictureAndText) seen.insert(img.pixels);
  }
  return seen.size();
}

TEST_F(PresenterRun, FramesShowTheStimuliOfEachModeInTurn) {
  struct Case {
    const char* program;
    int mode;
    const char* sequence;
  };
  // Start-up white, the trial's start, the stimuli, white again.
  for (const Case& c : {Case{"kalwb2", 1, "W T W P W"}, Case{"kalwb2", 2, "W P W T W"}, Case{"kalwb2", 3, "W P W"},
                        Case{"kalwb2", 4, "W PT W"}, Case{"kalSB2", 1, "W T W P W"}, Case{"kalSB2", 2, "W P W T W"},
                        Case{"kalSB2", 3, "W PT W"}}) {
    SCOPED_TRACE(std::string(c.program) + " mode " + std::to_string(c.mode));
    const fs::path frames = dir_.path() / ("frames_" + std::string(c.program) + std::to_string(c.mode));
    fs::create_directories(frames);
    const std::string file = std::string(c.program) == "kalwb2" ? "BILDER.VAT" : "SAETZE.XAT";
    // N = -4: a single (practice) trial.
    const RunOutcome r = Run(c.program, "respond right 900\n", Args(c.mode, 3, -4, file), {"--frames", frames.string()});
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    EXPECT_EQ(FrameSequence(frames), c.sequence);
    EXPECT_EQ(DistinctPictureFrames(frames), 1u) << "no frame shows the picture while it is drawn";
    EXPECT_TRUE(Appended().empty());
  }
}

// The ink of the text on the frames that show only text: left and right
// columns and height of each such frame, in order.
struct Ink {
  int left = 0, right = -1, top = 0, bottom = -1;
  bool operator==(const Ink&) const = default;
};

std::vector<Ink> TextInk(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<Ink> out;
  for (const fs::path& f : files) {
    RgbaImage img;
    if (!ReadPng(f.string(), img) || img.width != 1024 || Classify(img) != Seen::kText) continue;
    Ink ink{img.width, -1, img.height, -1};
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        if ((img.At(x, y) & 0xFFFFFFu) != 0xFFFFFFu) {
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x);
          ink.top = std::min(ink.top, y);
          ink.bottom = std::max(ink.bottom, y);
        }
    if (out.empty() || !(out.back() == ink)) out.push_back(ink);
  }
  return out;
}

TEST_F(PresenterRun, AWordTooWideIsDrawnAtTheLargestSizeThatFitsAndTheNextStartsAtNine) {
  // 52 characters without descenders: too wide for size 9 on 1024 columns,
  // narrow enough for size 8.
  std::string wide;
  for (int i = 0; i < 13; ++i) wide += "Haus";
  std::vector<std::string> l = Head();
  l.push_back("HAUS    1" + wide);
  l.push_back("HAUS    1Haus");
  dir_.Write("BREIT.VAT", Crlf(l));
  const fs::path frames = dir_.path() / "frames";
  fs::create_directories(frames);
  // Mode 2: the word comes alone after the picture. Two practice trials.
  const RunOutcome r = Run("kalwb2", "respond right 900\nrespond right 900\n", Args(2, 3, -3, "BREIT.VAT"),
                           {"--frames", frames.string()});
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<Ink> ink = TextInk(frames);
  ASSERT_EQ(ink.size(), 2u);
  const Ink& big = ink[0];
  const Ink& small = ink[1];
  // The wide word lies inside the screen, centred, and at size 9 (3/2.5
  // times as wide) it would not.
  EXPECT_GT(big.left, 0);
  EXPECT_LT(big.right, 1023);
  EXPECT_NEAR(big.left + big.right, 1023, 4);
  EXPECT_GT((big.right - big.left + 1) * 3.0 / 2.5, 1023.0);
  // Both words stand at the same top y; "Haus" is drawn at size 9 again,
  // its letters 3/2.5 times as high as those of the wide word (size 8).
  const double big_height = big.bottom - big.top + 1, small_height = small.bottom - small.top + 1;
  EXPECT_NEAR(small_height / big_height, 3.0 / 2.5, 0.1);
  EXPECT_NEAR(small.left + small.right, 1023, 4);
}

TEST_F(PresenterRun, ResponseBeforeTheDisplayEndsLeavesTheStimulusUntilTheNextTrial) {
  const fs::path frames = dir_.path() / "frames";
  fs::create_directories(frames);
  const fs::path timing = dir_.path() / "timing.tsv";
  const RunOutcome r = Run("kalwb2", "respond right 100\nrespond right 900\n", Args(3, 3, -3, "BILDER.VAT"),
                           {"--frames", frames.string(), "--timing-log", timing.string()});
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<TimingRow> rows = ReadTimingLog(timing);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].offset, -1);  // never taken away inside the trial
  EXPECT_GE(rows[1].offset, 0);
  // The first picture stays on until the second trial starts.
  EXPECT_EQ(FrameSequence(frames), "W P W P W");
}

TEST_F(PresenterRun, RandomPairingShowsOwnOrForeignWordsAndScoresThem) {
  // No answer column: order 0 pairs each picture with its own word or with
  // the word of another entry, the pair type telling which.
  std::vector<std::string> l = Head();
  std::map<std::string, std::string> own;
  const char* entries[][2] = {{"HAUS    ", "Haus"}, {"AUTO    ", "Auto"}, {"BALL    ", "Ball"},
                              {"MOND    ", "Mond"}, {"KATZE   ", "Katze"}, {"FISCH   ", "Fisch"}};
  for (const auto& e : entries) {
    l.push_back(std::string(e[0]) + " " + e[1]);
    own[e[0]] = e[1];
  }
  dir_.Write("OHNE.VAT", Crlf(l));
  const int n = 40;
  const RunOutcome r = Run("kalwb2", Responses(Repeat("respond right 250", n + 5)), Args(1, 0, n, "OHNE.VAT"));
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> lines = Appended();
  ASSERT_EQ(lines.size(), static_cast<size_t>(n));
  int matching = 0, foreign = 0;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    ASSERT_GE(line.size(), 23u);
    const std::string picture = line.substr(12, 8);
    const std::string word = line.substr(22);
    ASSERT_EQ(own.count(picture), 1u);
    if (line[2] == '1') {
      ++matching;
      EXPECT_EQ(word, own[picture]);
      EXPECT_EQ(line[0], '1');  // right key on a matching pair
    } else {
      ASSERT_EQ(line[2], '2');
      ++foreign;
      EXPECT_NE(word, own[picture]);
      bool known = false;
      for (const auto& e : own) known = known || e.second == word;
      EXPECT_TRUE(known) << "a word of another entry";
      EXPECT_EQ(line[0], '0');  // right key on a pair that does not belong together
    }
  }
  EXPECT_GT(matching, 0);
  EXPECT_GT(foreign, 0);

  // Naming the picture alone: always its own word, pair type 1.
  dir_.Write(std::string("erg_inf/") + kResult, kHead);
  const RunOutcome named = Run("kalwb2", Responses(Repeat("respond right 250", 15)), Args(3, 0, 10, "OHNE.VAT"));
  ASSERT_EQ(named.exit_code, 0) << Describe(named);
  for (const std::string& line : Appended()) {
    ASSERT_GE(line.size(), 23u);
    EXPECT_EQ(line.substr(0, 4), "1 1 ") << line;
    EXPECT_EQ(line.substr(22), own[line.substr(12, 8)]) << line;
  }
}

TEST_F(PresenterRun, WithoutRepetitionNoEntryComesTwice) {
  // Thirty entries, each word once; 25 recorded trials use all 30 with the
  // practice trials. With repetition some word comes back.
  std::vector<std::string> l = Head();
  const char* pictures[] = {"HAUS    ", "AUTO    ", "BALL    ", "MOND    ", "KATZE   "};
  for (int i = 1; i <= 30; ++i) l.push_back(std::string(pictures[i % 5]) + "1Wort" + std::to_string(i));
  dir_.Write("DREISSIG.VAT", Crlf(l));
  for (int order : {2, 1}) {
    SCOPED_TRACE("order " + std::to_string(order));
    dir_.Write(std::string("erg_inf/") + kResult, kHead);
    const RunOutcome r = Run("kalwb2", Responses(Repeat("respond left 200", 30)), Args(2, order, 25, "DREISSIG.VAT"));
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    const std::vector<std::string> lines = Appended();
    ASSERT_EQ(lines.size(), 25u);
    std::set<std::string> words;
    for (const std::string& line : lines) words.insert(line.substr(22));
    if (order == 2) {
      EXPECT_EQ(words.size(), 25u);
    } else {
      EXPECT_LT(words.size(), 25u);
    }
  }
}

TEST_F(PresenterRun, NoRecordedTrialsAppendNothing) {
  struct Case {
    int trials;
    int responses;
  };
  // N = 0: the five practice trials run; N + 5 <= 0: no trial at all.
  for (const Case& c : {Case{0, 5}, Case{-5, 0}, Case{-100, 0}}) {
    SCOPED_TRACE("N = " + std::to_string(c.trials));
    const fs::path timing = dir_.path() / ("timing" + std::to_string(c.trials) + ".tsv");
    // A response more than the trials take: it must stay unused.
    const RunOutcome r = Run("kalwb2", Responses(Repeat("respond right 300", c.responses)) + "type x\n",
                             Args(1, 1, c.trials, "BILDER.VAT"), {"--timing-log", timing.string()});
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    EXPECT_EQ(dir_.Read(std::string("erg_inf/") + kResult), kHead);
    EXPECT_EQ(ReadTimingLog(timing).size(), static_cast<size_t>(c.responses));
  }
}

// The dark red of the abort question's bar (6-bit 50 shown in 8 bits).
bool AbortBoxShown(const RgbaImage& img) {
  const uint32_t p = img.At((1023 - 747) / 2 + 1, 767 / 2);
  return (p & 0xFFFFFFu) == (PackRgba(Expand6(50), 0, 0) & 0xFFFFFFu);
}

TEST_F(PresenterRun, AbortKeepsOrDeletesTheLinesSoFar) {
  struct Case {
    const char* abort_event;
    const char* delete_answer;
    bool kept;
  };
  const Case cases[] = {{"respond both 300", "N", true}, {"respond ctrl 300", "{Enter}", true},
                        {"respond both 300", "j", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.abort_event) + " / " + c.delete_answer);
    dir_.Write(std::string("erg_inf/") + kResult, kHead);
    const fs::path frames = dir_.path() / ("frames_abort_" + std::to_string(c.kept) + c.delete_answer);
    fs::create_directories(frames);
    std::vector<std::string> events = Repeat("respond right 300", 5);
    events.push_back("respond right 523");
    events.push_back(c.abort_event);
    events.push_back("type J");  // break off
    events.push_back(std::string("type ") + c.delete_answer);
    // The frames of one case show where the question was drawn.
    const bool with_frames = &c == &cases[0];
    const RunOutcome r = Run("kalwb2", Responses(events), Args(2, 3, 10, "BILDER.VAT"),
                             with_frames ? std::vector<std::string>{"--frames", frames.string()}
                                         : std::vector<std::string>{});
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    EXPECT_EQ(fs::exists(dir_.data() / kResult), c.kept);
    if (c.kept) {
      EXPECT_EQ(Appended(), std::vector<std::string>{"1 1  0.523  SCHLUESS  Schl\x81ssel"});
    }
    const LoggedScreen* question = LastScreenWith("Soll ich die Datei löschen (J/N) ?");
    ASSERT_NE(question, nullptr);
    EXPECT_NE(question->Text().find("--- Wort-Bild ---"), std::string::npos);

    // The question was drawn on the picture screen, over the stimulus.
    if (!with_frames) continue;
    bool shown = false;
    for (const auto& e : fs::directory_iterator(frames)) {
      RgbaImage img;
      if (ReadPng(e.path().string(), img) && img.width == 1024 && AbortBoxShown(img)) shown = true;
    }
    EXPECT_TRUE(shown);
  }
}

TEST_F(PresenterRun, AbortAnsweredNoGoesOnWithoutThatTrial) {
  std::vector<std::string> events = Repeat("respond right 300", 5);
  events.push_back("respond both 200");
  events.push_back("type n");
  events.push_back("respond left 612");
  events.push_back("respond right 700");
  const RunOutcome r = Run("kalwb2", Responses(events), Args(1, 3, 3, "BILDER.VAT"));
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  // Trial 6 has no line; no delete question was asked.
  EXPECT_EQ(Appended(), (std::vector<std::string>{"1 2  0.612  FISCH     Tisch", "1 1  0.700  HUND      Hund"}));
  EXPECT_EQ(LastScreenWith("Soll ich die Datei"), nullptr);
}

TEST_F(PresenterRun, MissingPictureIsRunAndRecordedAsUsual) {
  dir_.Write("FEHLT.VAT", Crlf({"1", "2", "3", "4", "5", "6", "7", "8", "9", "GIBTSNIX1Nichts"}));
  const RunOutcome r = Run("kalwb2", Responses(Repeat("respond right 450", 6)), Args(3, 3, 1, "FEHLT.VAT"));
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_EQ(Appended(), std::vector<std::string>{"1 1  0.450  GIBTSNIX  Nichts"});
}

TEST_F(PresenterRun, WrongStartsEndWithoutTouchingTheResultFile) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int exit_code;
  };
  const Case cases[] = {
      {"kalwb2", {"1", "3", "500"}, 64},                                 // not ten arguments
      {"kalwb2", Args(5, 3, 3, "BILDER.VAT"), 64},                       // no such mode
      {"kalSB2", Args(4, 3, 3, "SAETZE.XAT"), 64},
      {"kalwb2", Args(1, 3, 3, "FEHLT.VAT"), 2},                         // no stimulus file
      {"kalwb2", Args(1, 3, 3, "../BILDER.VAT"), 2},                     // not a plain name
      {"kalwb2", {"1", "3", "500", "400", "300", "600", "3000", "3", "BILDER.VAT", "KEINE.J01"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args.back());
    const RunOutcome r = Run(c.program, Responses(kEightTrials), c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << Describe(r);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(dir_.Read(std::string("erg_inf/") + kResult), kHead);
    EXPECT_FALSE(fs::exists(dir_.data() / "KEINE.J01"));
  }
}

TEST_F(PresenterRun, TerminationSignalKeepsTheTrialsDone) {
  // Trials 6 and 7 are answered; trial 8 has no limit and waits for an
  // answer hours away when the presenter is told to end.
  const std::string until_trial_8 = Responses(Repeat("respond right 300", 5)) + "respond right 432\nrespond left 876\n";
  // The frames shown until trial 8 waits for its answer: the same run with a
  // script that ends there stops in that wait (exit code 3).
  const fs::path shown = dir_.path() / "shown";
  fs::create_directories(shown);
  ASSERT_EQ(Run("kalwb2", until_trial_8, Args(1, 3, 3, "BILDER.VAT", 0), {"--frames", shown.string()}).exit_code, 3);
  const size_t in_trial_8 = CountFiles(shown);
  ASSERT_GT(in_trial_8, 0u);
  dir_.Write(std::string("erg_inf/") + kResult, kHead);

  const fs::path script = dir_.Write("script.txt", until_trial_8 + "respond right 100000000\n");
  const fs::path frames = dir_.path() / "frames";
  fs::create_directories(frames);
  std::vector<std::string> args = {std::string(KAL_BIN_DIR) + "/kalwb2", "--headless", "--script", script.string(),
                                   "--frames", frames.string()};
  for (const std::string& a : Args(1, 3, 3, "BILDER.VAT", 0)) args.push_back(a);
  const pid_t pid = SpawnQuiet(args, dir_.path());
  ASSERT_GT(pid, 0);
  // It sits in trial 8 once it has shown as many frames, however slowly a
  // busy machine lets it get there.
  ASSERT_TRUE(WaitForFrames(pid, frames, in_trial_8)) << CountFiles(frames) << " of " << in_trial_8 << " frames";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Appended(), (std::vector<std::string>{"1 1  0.432  SCHLUESS  Schl\x81ssel", "1 2  0.876  FISCH     Tisch"}));
}

}  // namespace
}  // namespace kal::test
