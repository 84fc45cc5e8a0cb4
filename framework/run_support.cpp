/*
 * Carries a run from the start prompt to its stored trials, working on a shared ProgramState.
 * ChooseOrder sets the order and may lower the trial count, DrawTrialItem then picks items by that
 * order, and finished lines collect in memory until FlushTrialLines writes them. TrialLinesGuard
 * does that writing when the run ends early. Screen texts are bytes of code page 437, one byte for
 * one column, so string lengths serve as widths.
 */
#include "framework/run_support.h"

#include <cstdio>
#include <exception>

#include "framework/result_file.h"
#include "framework/trial_journal.h"
#include "platform/cp437.h"
#include "platform/fatal.h"

namespace kal {

namespace {

constexpr char kVertical = '\xB3';     // │
constexpr char kHorizontal = '\xC4';   // ─
constexpr char kBottomLeft = '\xC0';   // └
constexpr char kBottomRight = '\xD9';  // ┘
constexpr int kBoxInside = 73;
constexpr int kCountdownFrom = 5;
constexpr int kOpenPauseMs = 2000;
constexpr int kStatusPauseMs = 2000;

const char kTooFewItems[] = "Zu wenig Druchg\x84nge in Datei vorhanden ! Trialanzahl daher vermindert !";

std::string OrderName(int order) {
  switch (order) {
    case 1: return "zuf\x84llig mit Wiederholung";
    case 2: return "zuf\x84llig ohne Wiederholung";
    case 3: return "fixe Reihenfolge";
    default: return "";
  }
}

void ApplyStyle(Graphics& g, const DisplayStyle& style) {
  g.SetTextStyle(style.font, style.size);
  g.SetColor(style.colour);
  // As on the PC, the background colour is what palette entry 0 shows: with
  // 15 the whole screen turns white.
  g.SetBkColor(style.background);
  // Entry 0 becomes a copy of the entry named by the low four bits of background, so the palette
  // has to be filled before this. The mask keeps the index within 0 to 15.
  g.SetPalette(0, g.palette()[static_cast<size_t>(style.background & 15)]);
  g.SetFillStyle(FillStyle::kSolid, style.fill);
  g.SetLineStyle(LineStyle::kSolid, 1);
}

}  // namespace

// --- box lines ------------------------------------------------------------------

std::string BoxLine(const std::string& text) {
  std::string inside = text;
  inside.resize(kBoxInside, ' ');
  return std::string(1, kVertical) + inside + kVertical;
}

std::string BoxText(const std::string& text) { return BoxLine("     " + text); }

std::string BoxBottom() {
  return std::string(1, kBottomLeft) + std::string(kBoxInside, kHorizontal) + kBottomRight;
}

// --- instructions and start ---------------------------------------------------------

void ShowInstructionFooter(ProgramState& state, int practice, int kind, bool countdown) {
  Screen& s = state.screen;
  Console& c = s.console();
  if (kind != 0) c.WriteLn(BoxLine(""));
  if (kind == 1) {
    c.WriteLn(BoxText("Als Tasten benutzen Sie bitte die Maus- oder Shifttasten f\x81r links"));
    // The literal is split after the escape because the c that follows is a hex digit and would be
    // read as part of it.
    c.WriteLn(BoxText("und rechts und f\x81r den vorzeitigen Abbruch dr\x81" "cken Sie die <STRG>-"));
    c.WriteLn(BoxText("Taste oder beide Maustasten gleichzeitig."));
    if (practice != 0) {
      char number[8];
      std::snprintf(number, sizeof number, "%2d", practice);
      c.WriteLn(std::string(1, kVertical) + "     Die ersten " + number +
                " Durchg\x84nge sind Probedurchg\x84nge.                      " + kVertical);
    }
  }
  if (kind != 0) {
    c.WriteLn(BoxText("Bitte versuchen Sie m\x94glichst fehlerfrei, aber dennoch schnell zu"));
    c.WriteLn(BoxText("reagieren. Wenn Sie keine Fragen mehr haben, k\x94nnen Sie jetzt mit"));
    c.WriteLn(BoxText("der Leertaste das Programm starten oder mit <ESC> abbrechen."));
  }
  c.WriteLn(BoxBottom());
  c.WriteLn();
  c.ClrEol();
  s.OpenFrame(46, 23, 76, 23, 0, false);
  c.Write("weiter-Leertaste/Ende-ESC");
  // Keys typed while the text was being drawn are dropped, so the answer comes from a key pressed
  // after the prompt.
  s.FlushKeys();
  if (s.ReadKeyCode() == key::kEsc) {
    state.header.run_status = kRunRefused;
    return;
  }
  if (countdown) {
    for (int n = kCountdownFrom; n >= 1; --n) {
      c.GotoXY(1, 1);
      // At 5 the text takes 15 characters, the dots 5 and the blanks 6, together the 26 that are
      // cleared after the loop. Each step has one dot less, and the blanks wipe out the one left
      // from before.
      c.Write(std::to_string(n) + " Sekunden noch" + std::string(static_cast<size_t>(n), '.') + "      ");
      state.timer.WaitMs(1000);
    }
  }
  c.GotoXY(1, 1);
  c.Write(std::string(26, ' '));
  s.SetWindow(1, 1, 80, 25, 0);
  state.header.run_status = kRunNormal;
}

// Everything wanted from the quick-start file must have been read before this call, as it closes
// the reader.
void WaitSpaceToStart(ProgramState& state) {
  Console& c = state.screen.console();
  c.Window(1, 1, 80, 25);
  c.GotoXY(25, 23);
  c.Write(" Mit <Leertaste> starten ! ");
  state.screen.ReadKeyCode();
  state.quick.reader.Close();
}

// --- trial order ---------------------------------------------------------------------

std::string OrderText(int order) {
  switch (order) {
    case 0:
    case 1: return "zuf\x84llige Reihenfolge mit Wiederholung";
    case 2: return "zuf\x84llige Reihenfolge ohne Wiederholung";
    case 3: return "fixe Reihenfolge";
    default: return "";
  }
}

void ChooseOrder(ProgramState& state, int mode, int row, int reserve) {
  Screen& s = state.screen;
  Console& c = s.console();
  RunState& run = state.run;
  switch (mode) {
    case 1: {
      c.GotoXY(1, row);
      c.WriteLn(std::string(1, kVertical) + "       Reihenfolge     : 1                     ");
      c.WriteLn(std::string(1, kVertical) + "       1 - zuf\x84llig mit Wiederholung    3 - fixe Reihenfolge");
      c.Write(std::string(1, kVertical) + "       2 - zuf\x84llig ohne Wiederholung");
      run.trial_order = s.ReadInt(27, row, 1, 3, 1);
      if (run.trial_order == 1) return;
      int& trials = state.header.trials;
      // With 40 items, a reserve of 5 and 50 trials, the count drops to 35. A list smaller than
      // the reserve is passed over, as the difference would be negative.
      if (run.item_count >= reserve && run.item_count - reserve < trials) {
        trials = run.item_count - reserve;
        s.WriteIntAt(32, 3, trials);
        s.ShowStatus(kTooFewItems);
        state.timer.WaitMs(kStatusPauseMs);
        s.ShowStatus(kHelpKey);
      }
      return;
    }
    case 2: {
      const std::string line = state.quick.reader.ReadLine();
      // Mode 3 writes 17 characters before the number, so the digit is at index 17. A shorter line
      // or another character there gives order 0, for which no name is shown.
      const char digit = line.size() >= 18 ? line[17] : ' ';
      run.trial_order = (digit >= '0' && digit <= '9') ? digit - '0' : 0;
      if (run.trial_order >= 1 && run.trial_order <= 3) {
        c.GotoXY(1, row);
        c.Write(std::string(1, kVertical) + "       Reihenfolge     : " + OrderName(run.trial_order));
      }
      return;
    }
    case 3:
      state.quick.writer.WriteLine("Reihenfolge    : " + std::to_string(run.trial_order));
      return;
    case 0:
      if (run.trial_order >= 0 && run.trial_order <= 3) WriteResultLine(state, OrderText(run.trial_order));
      return;
    default:
      return;
  }
}

void SeedRandom(ProgramState& state) { state.run.random.SeedFromTime(state.machine.LocalTime()); }

int Random(ProgramState& state, int n) { return state.run.random.Random(n); }

// Orders other than 3 draw at random. Under order 2 repeats are avoided because RemoveDrawnItem
// shrinks item_count between trials, so the result is a slot of the current list and must be used
// before the removal.
int DrawTrialItem(ProgramState& state, int trial) {
  const int n = state.run.item_count;
  if (state.run.trial_order == 3) {
    if (n <= 0) return 0;
    if (trial >= 1 && trial <= n) return trial;
    // A list shorter than the run starts again from its first item.
    return ((trial - 1) % n + n) % n + 1;
  }
  const int r = state.run.random.Random(n) + 1;
  return n > 0 ? r : 0;
}

// --- trial lines ------------------------------------------------------------------------

void ClearTrialLines(ProgramState& state) {
  state.run.trial_lines.lines.clear();
  state.run.trial_lines.line.clear();
}

void BufferTrialLine(ProgramState& state) {
  TrialLines& t = state.run.trial_lines;
  std::string line = t.line;
  if (line.size() > TrialLines::kMaxLength) line.resize(TrialLines::kMaxLength);
  t.lines.push_back(std::move(line));
}

void BufferTrialLine(ProgramState& state, const std::string& line) {
  state.run.trial_lines.line = line;
  BufferTrialLine(state);
}

void FlushTrialLines(ProgramState& state) {
  // The lines leave the buffer before they are written, so a write that
  // fails (a run-time error) never writes them twice.
  std::vector<std::string> lines;
  lines.swap(state.run.trial_lines.lines);
  for (const std::string& line : lines) WriteResultLine(state, line);
}

// Keeps the number of exceptions already in flight, so that the destructor can tell a new one from
// one under way when the guard was made.
TrialLinesGuard::TrialLinesGuard(ProgramState& state)
    : state_(state), uncaught_(std::uncaught_exceptions()) {}

void TrialLinesGuard::Finish() {
  // Set before the flush, so that a write error thrown from it does not make the destructor flush
  // again.
  done_ = true;
  FlushTrialLines(state_);
}

TrialLinesGuard::~TrialLinesGuard() {
  if (done_) return;
  const bool unwinding = std::uncaught_exceptions() > uncaught_;
  // An exception leaving this destructor would end the program at once, so write errors stop in
  // the handlers below.
  try {
    ResultFileIo& rf = state_.result_file;
    if (unwinding) state_.header.run_status = kRunBrokenOff;
    if (unwinding && rf.lock.pending() && state_.run.trial_lines.lines.empty()) {
      // Broken off before the trials began: the file holds no trial and
      // would only take the run number.
      DiscardResultFile(state_, ResultFilePath(state_, state_.header.result_file_name));
      return;
    }
    FlushTrialLines(state_);
    if (unwinding && rf.writer.is_open()) {
      // ResultAt compares with the locked descriptor, so it has to be asked before Release.
      // Without a held descriptor there is nothing to compare, and the file counts as the run's
      // own.
      const bool own = rf.lock.result_fd() < 0 ||
                       rf.lock.ResultAt(ResultFilePath(state_, state_.header.result_file_name)) == RunFileState::kOwn;
      rf.writer.Close();
      // Every line is in the closed file: the trial journal is done with
      // (it stays when the file's name no longer leads to this run's file).
      if (own) RemoveJournal(state_);
      // Released last, so that other programs see the run as busy until the file is closed and the
      // journal dealt with.
      rf.lock.Release();
    }
  } catch (const RunTimeError& e) {
    std::fprintf(stderr, "%s\n", Cp437ToUtf8(DescribeRunTimeError(e)).c_str());
  } catch (...) {
    std::fprintf(stderr, "Trials konnten nicht in %s geschrieben werden\n",
                 Cp437ToUtf8(state_.header.result_file_name).c_str());
  }
}

void CheckQuit(ProgramState& state) {
  if (state.machine.QuitRequested() || state.machine.Terminating()) throw QuitRequest{};
}

// --- the graphics screen ------------------------------------------------------------------

void OpenTestDisplay(ProgramState& state, const DisplayStyle& style) {
  Machine& m = state.machine;
  m.SetMode(DisplayMode::kGraphics);
  Graphics& g = m.graphics();
  const auto& standard = StandardPalette();
  g.ResetPalette();
  for (int i = 1; i < 16; ++i) g.SetPalette(i, standard[static_cast<size_t>(i)]);
  // Only a starting value: ApplyStyle reads the entries set above and puts the background colour
  // here, standard colour 15 for the default style.
  g.SetPalette(0, standard[8]);
  ApplyStyle(g, style);
  g.ClearDevice();
  m.Present();
  state.timer.WaitMs(kOpenPauseMs);
}

void OpenTestDisplay(ProgramState& state, int colour, int background, int font, int size, int fill) {
  OpenTestDisplay(state, DisplayStyle{colour, background, font, size, fill});
}

// Leaves the picture as it is: unlike OpenTestDisplay it does not reset the palette, clear,
// present or wait.
void RestoreTestDisplay(ProgramState& state, const DisplayStyle& style) {
  ApplyStyle(state.machine.graphics(), style);
}

void RestoreTestDisplay(ProgramState& state, int colour, int background, int font, int size, int fill) {
  RestoreTestDisplay(state, DisplayStyle{colour, background, font, size, fill});
}

}  // namespace kal
