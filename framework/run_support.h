// What every test run shares around its trials: the end of the instruction
// screen with the start prompt and countdown, the trial order and how a
// trial's item is drawn, the trial lines held in memory during the run, and
// the graphics screen the stimuli are drawn on.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "framework/program_state.h"

namespace kal {

// --- box lines of the instruction and form screens --------------------------

// "│" + text padded (or cut) to 73 characters + "│": 75 characters.
std::string BoxLine(const std::string& text);
// A box line whose text begins in column 7.
std::string BoxText(const std::string& text);
// "└" + 73 "─" + "┘".
std::string BoxBottom();

// --- instructions and start -------------------------------------------------

// The common instruction lines (kind 1: keys and practice trials, kind 2
// without the keys, kind 0 none), the bottom border and
// "weiter-Leertaste/Ende-ESC"; one key: ESC gives RunStatus 5, any other key
// the countdown (when asked for) and RunStatus 0.
void ShowInstructionFooter(ProgramState& state, int practice, int kind, bool countdown);
// " Mit <Leertaste> starten ! ", one key, and the quick-start file closed.
void WaitSpaceToStart(ProgramState& state);

// --- trial order ------------------------------------------------------------

// Mode 1 asks the order in `row` (and cuts the trial count for orders 2 and
// 3 when there are too few items beyond the reserve), mode 2 reads it from
// the quick-start file and shows it, mode 3 writes it into the quick-start
// file, mode 0 writes its text into the result file.
void ChooseOrder(ProgramState& state, int mode, int row, int reserve);
// The text of mode 0 ("" for values above 3).
std::string OrderText(int order);

// Seeds the generator from the time of day (once, at program start).
void SeedRandom(ProgramState& state);
// A number from 0 to n - 1 from the program's generator.
int Random(ProgramState& state, int n);

// The item (1-based) of trial `trial` (1-based, practice trials included):
// `trial` itself under order 3, else Random(item count) + 1. The result stays
// within 1..item count (0 when there are no items).
int DrawTrialItem(ProgramState& state, int trial);
// Under order 2, after trial `trial` of `total` (trials + practice) when it
// is not the last: the last item moves into slot `item` (1-based) and the
// item count goes down. `items` holds the items in order (index 0 is item
// 1); when it holds exactly the counted items, the last one is released.
// The last remaining item is never removed, so a list shorter than the run
// keeps giving an item. Returns whether an item was removed.
template <typename T>
bool RemoveDrawnItem(ProgramState& state, std::vector<T>& items, int item, int trial, int total) {
  RunState& run = state.run;
  if (run.trial_order != 2 || trial >= total) return false;
  const int n = run.item_count;
  if (n <= 1 || item < 1 || item > n || static_cast<size_t>(n) > items.size()) return false;
  if (item != n) items[static_cast<size_t>(item - 1)] = items[static_cast<size_t>(n - 1)];
  if (items.size() == static_cast<size_t>(n)) items.pop_back();
  run.item_count = n - 1;
  return true;
}

// --- trial lines --------------------------------------------------------------

void ClearTrialLines(ProgramState& state);
// Appends trial_lines.line (cut to 80 characters) to the buffer.
void BufferTrialLine(ProgramState& state);
// Sets the line buffer and buffers it.
void BufferTrialLine(ProgramState& state, const std::string& line);
// Writes the buffered lines to the result file in order and empties the
// buffer; opens the result file for appending when it is not open.
void FlushTrialLines(ProgramState& state);

// Keeps the trials of a run. Made before the first trial; Finish() at the
// normal end writes the buffered lines. When the guard goes away without
// Finish -- a closed window or a termination signal unwinding the run
// (QuitRequest), or any other exception -- it appends the buffered lines to
// the result file, marks the run as broken off (RunStatus 1) when unwinding,
// and closes the file so it is flushed to the disk. A run unwound before its
// trials began (its journal still pending) leaves no file. A write that fails then
// cannot be thrown any more: it is reported on stderr.
class TrialLinesGuard {
 public:
  explicit TrialLinesGuard(ProgramState& state);
  ~TrialLinesGuard();
  TrialLinesGuard(const TrialLinesGuard&) = delete;
  TrialLinesGuard& operator=(const TrialLinesGuard&) = delete;
  // FlushTrialLines; from now on the guard does nothing.
  void Finish();

 private:
  ProgramState& state_;
  int uncaught_;
  bool done_ = false;
};

// Throws QuitRequest when the window was closed or a termination signal
// arrived; the trial loop calls it between trials.
void CheckQuit(ProgramState& state);

// --- the graphics screen of the trials ----------------------------------------

struct DisplayStyle {
  int colour = 8;       // drawing colour (dark grey)
  int background = 15;  // white
  int font = 1;         // 1 triplex, 2 small
  int size = 7;
  int fill = 15;
};

// Opens the graphics screen (palette, style), presents it and waits 2 s.
void OpenTestDisplay(ProgramState& state, const DisplayStyle& style);
void OpenTestDisplay(ProgramState& state, int colour, int background, int font, int size, int fill);
// Sets the text style, colours, fill and line style again (after AskAbort).
void RestoreTestDisplay(ProgramState& state, const DisplayStyle& style);
void RestoreTestDisplay(ProgramState& state, int colour, int background, int font, int size, int fill);

}  // namespace kal
