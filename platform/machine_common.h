// Pieces both machine backends share: the screen log, frame files, the
// hand-over file between a parent and a child program, the termination
// signals and the date and time arithmetic.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/script.h"

namespace kal {

// --- date and time ------------------------------------------------------
// Parses "YYYY-MM-DD HH:MM:SS"; nothing when malformed or out of range.
std::optional<CivilSeconds> ParseNow(const std::string& text);
std::string FormatNow(CivilSeconds s);
// The seconds of a calendar date and time; nothing when the day does not
// exist in the (Gregorian) calendar or a field is out of range.
std::optional<CivilSeconds> CivilFromParts(int year, int month, int day, int hour, int minute, int second);
DateTime DateTimeOf(CivilSeconds s, int hundredths);
// The system's local wall clock now, and its hundredths of a second.
CivilSeconds RealLocalNow(int* hundredths = nullptr);

// --- termination signals -----------------------------------------------
// Installs handlers for SIGTERM, SIGINT and SIGHUP that only set a flag.
void InstallTerminationHandlers();
bool TerminationSignalled();

// --- hand-over between a parent and a child program ---------------------
struct Handoff {
  long script_pos = 0;
  int64_t clock_ns = -1;
  long screen_count = 0;
  long frame_count = 0;
  std::string script_error;  // set when the child ended on a script error
  long flagged_trials = 0;   // the timing check's count of the child's run
};
void WriteHandoff(const std::string& path, const Handoff& h);
std::optional<Handoff> ReadHandoff(const std::string& path);

// Arguments that hand the machine options on to a child program, followed
// by the child's own arguments.
std::vector<std::string> ChildArguments(const MachineOptions& o, const std::string& now,
                                        const std::string& handoff_file, const Handoff& state,
                                        const std::vector<std::string>& args);
// A fresh empty file for a child's hand-over (in the temp directory).
std::string MakeHandoffFile();
// Runs a program of the system with the machine options handed on through a
// fresh hand-over file, which is removed afterwards. Returns the child's exit
// code (-1 when it could not be started); back gets the state the child
// handed back, if it wrote one.
int RunChildProgram(const std::string& path, const MachineOptions& o, const std::string& now,
                    const Handoff& state, const std::vector<std::string>& args,
                    std::optional<Handoff>& back);

// --- screen log -----------------------------------------------------------
// Appends one screen to the --screens file: "== screen N ==" and the 25
// rows, "== graphics N ==" and the texts drawn since the last clear, or
// "== picture N ==".
void AppendScreenLog(const std::string& path, long number, DisplayMode mode, const Console& console,
                     const Graphics& graphics);

// --- what a present shows ---------------------------------------------------
// A copy of the display taken when a frame is presented, so it can be
// rendered later (on another thread) while the program draws on.
struct FrameSnapshot {
  DisplayMode mode = DisplayMode::kText;
  std::array<Console::Cell, Console::kCols * Console::kRows> cells{};
  int cursor_col = 1, cursor_row = 1;
  bool cursor_visible = false;
  bool blink_on = true;    // blinking characters shown in this frame
  bool cursor_on = true;   // the cursor's blink phase
  int width = 0, height = 0;          // graphics and picture modes
  std::vector<uint8_t> indices;       // width * height palette indices
  std::array<Rgb, 256> palette{};     // 8-bit colours of the indices
  uint64_t generation = 0;            // graphics or picture generation

  FrameSnapshot();  // reserves room for the largest mode
  // Takes the current display of the mode (with_pixels false: all but the
  // pixels, enough for Same). Does not allocate once the buffers have their size.
  void Take(DisplayMode m, const Console& c, const Graphics& g, const PictureScreen& p, bool with_pixels = true);
  // True when the display would look the same as this snapshot.
  bool Same(DisplayMode m, const Console& c, const Graphics& g, const PictureScreen& p) const;
};

// A scripted response is held this long after its moment, as by a press
// that a poll sees just after it; it keeps the truncated reaction time
// exact against the timer's rounding to whole counts, in the window as on
// the virtual clock.
constexpr int64_t kResponseLagNs = 10000;

// --- scripted responses ------------------------------------------------------
// The response of one response loop as the script gives it.
struct ScriptedResponse {
  bool active = false;  // something will be held
  int64_t at_ns = 0;    // from this moment
  HeldState held{};
  int64_t stall_ns = 0;  // the loop's second poll comes this much after its first
};
// Takes the script's next event for a response loop whose clock started at
// start_ns: it must be a `respond` (waits before it are taken as passed, so
// a response comes no earlier than their end). A response is seen lag_ns
// after its moment. Throws ScriptError for anything else, for the end of
// the script and for `respond none` in a loop without a limit.
ScriptedResponse TakeScriptedResponse(ScriptPlayer& player, int64_t now_ns, int64_t start_ns, int limit_ms,
                                      int64_t lag_ns);

// The hold-up a scripted `late` asks of the clock start now: the late_ms
// of the script's next response (in ns), once per script event (*taken_pos
// keeps the position it was taken at); 0 when there is none.
int64_t TakeScriptedLateness(const ScriptPlayer& player, long* taken_pos);

// Name of frame number n in the --frames directory.
std::string FramePath(const std::string& dir, long n);

}  // namespace kal
