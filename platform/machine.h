// The machine the programs run on: screens, clock, keyboard, held response
// devices, speaker and child programs. Two backends implement it: a window
// (SDL2) and a headless machine with a virtual clock and a script for input.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/picture_screen.h"

namespace kal {

enum class DisplayMode { kText, kGraphics, kPicture };

// Held state of the response devices at one moment.
struct HeldState {
  bool left_shift = false;
  bool right_shift = false;
  bool ctrl = false;
  bool mouse_left = false;
  bool mouse_right = false;
  bool mouse_middle = false;
};

// Seconds of a civil date and time counted like Unix time but without a
// time zone (the wall clock as the programs show it).
using CivilSeconds = int64_t;

// Local date and time as the programs read it.
struct DateTime {
  int year = 1995, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  int weekday = 0;  // 0 Sunday .. 6 Saturday
};

// Command-line options shared by all four programs; they stand before the
// program's own arguments.
struct MachineOptions {
  bool headless = false;
  std::string script;       // --script FILE
  std::string screens;      // --screens FILE
  std::string frames;       // --frames DIR
  std::string now;          // --now "YYYY-MM-DD HH:MM:SS"
  std::string timing_log;   // --timing-log FILE
  bool check_timing = false;  // --check-timing: the timing self-check instead of the program
  // Hand-over between a parent and the programs it starts (internal).
  std::string handoff;      // --handoff FILE: the child writes its end state here
  long script_pos = 0;      // --script-pos N: events of the script already consumed
  int64_t clock_ns = -1;    // --clock-ns T: virtual clock to continue from
  long screen_count = 0;    // --screen-count N: screens already logged
  long frame_count = 0;     // --frame-count N: frames already written
  std::string program_name; // argv[0]'s base name, for messages
  bool help = false;        // --help, -h: the help on stdout, nothing else
  bool version = false;     // --version, -V
};

// Parses and removes the machine options from argv; returns the remaining
// arguments (the program's own). Throws UsageError on a malformed option.
std::vector<std::string> ParseMachineOptions(int argc, char** argv, MachineOptions& out);

// The options a person uses, "[--headless] [--script DATEI] ...", and one
// line of help for each option, internal ones included (UTF-8).
std::string MachineOptionsSynopsis();
std::string MachineOptionsHelp();

// Key codes as DOS delivers them: a character, or 0 followed by a scan code.
namespace key {
constexpr int kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27, kSpace = 32;
constexpr int kF1 = 59, kF7 = 65, kF8 = 66, kF10 = 68, kF11 = 133, kF12 = 134;
constexpr int kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77;
constexpr int kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
}  // namespace key

class Machine {
 public:
  virtual ~Machine() = default;

  Console& console() { return console_; }
  Graphics& graphics() { return graphics_; }
  PictureScreen& picture() { return picture_; }
  const MachineOptions& options() const { return options_; }
  bool headless() const { return options_.headless; }

  // --- clock -------------------------------------------------------------
  // Monotonic nanoseconds. Headless: a virtual clock that advances by a
  // small fixed step at every read.
  virtual int64_t NowNs() = 0;
  // Lets time pass until the clock reaches deadline_ns without burning the
  // CPU needlessly (headless: the clock jumps there). May return a little
  // early in the window; callers finish the wait by polling NowNs.
  virtual void IdleUntil(int64_t deadline_ns) = 0;
  // While set, IdleUntil keeps looking at the window without resting in
  // between. A run's polling thread at normal priority then holds its core
  // from the first trial to the last: a core left idle for moments between
  // the trials is where the kernel puts other tasks' wake-ups, which at the
  // same priority share the core with the next trial's polls. Set and reset
  // by RealTimeMode.
  void SetBusyWaits(bool on) { busy_waits_ = on; }
  bool busy_waits() const { return busy_waits_; }
  // Date and time of day as every program reads it: the machine's wall
  // clock (headless: --now plus virtual time elapsed) moved by the
  // program's own clock offset. The one place where that offset applies.
  DateTime LocalTime();
  // The program's own clock offset in seconds (set from the program
  // directory at start and by the date and time dialogue); the system
  // clock itself is never changed.
  void SetClockOffset(CivilSeconds seconds) { clock_offset_ = seconds; }
  CivilSeconds clock_offset() const { return clock_offset_; }
  // The wall clock without the program's offset, and its hundredths.
  virtual CivilSeconds WallClock(int* hundredths) = 0;

  // --- keyboard ----------------------------------------------------------
  // Blocks until a key is available and returns it: a character code, or 0
  // after which the next call returns the scan code. Logs the screen first
  // when --screens is set. Throws QuitRequest after the window was closed
  // or a termination signal arrived.
  virtual int ReadKey() = 0;
  // True when ReadKey would return at once.
  virtual bool KeyPressed() = 0;
  // Empties the key buffer (script keys are never buffered, so they stay).
  virtual void FlushKeys() = 0;

  // --- response devices --------------------------------------------------
  // Takes in pending input events and returns the held state. Never blocks,
  // never allocates.
  virtual HeldState PollHeld() = 0;
  // A trial's response loop begins: its clock started at start_ns; limit_ms
  // is its reaction-time limit (0: none). Headless: takes the script's next
  // `respond` event; a loop that can never end is a script error.
  virtual void BeginResponse(int64_t start_ns, int limit_ms) = 0;
  // The program waits for release: a scripted response is let go.
  virtual void ReleaseResponse() = 0;
  // Reset of the pointing device (nothing to do on most backends).
  virtual void ResetMouse() {}
  // While a timed response is polled the sound thread is held still (see
  // SoundHold); no tone sounds meanwhile. Nothing to do without sound.
  virtual void HoldSound(bool hold) { (void)hold; }

  // --- speaker -----------------------------------------------------------
  virtual void ToneOn(int hz) = 0;
  virtual void ToneOff() = 0;

  // --- display -----------------------------------------------------------
  virtual void SetMode(DisplayMode mode) = 0;
  DisplayMode mode() const { return mode_; }
  // Shows what was drawn and returns once it is on the screen (after the
  // flip with vsync); the monotonic time of that moment is returned.
  virtual int64_t Present() = 0;
  // Called by the clock start between the present of the stimulus and the
  // clock reading: a scripted `late` holds the thread up here once.
  virtual void BeforeClockReading() {}
  // Asks for a present without making the caller wait for the frame; used
  // inside a response loop so the polls never go blind. Returns the time
  // the request was made; PresentedAt tells when it reached the screen.
  virtual int64_t PresentNoWait() = 0;
  // Monotonic time when the last frame requested by PresentNoWait was shown
  // (0 while it is pending). Safe to call from the response loop.
  virtual int64_t LastPresentNs() = 0;

  // --- a frame prepared ahead ----------------------------------------------
  // The frame that takes a stimulus away (erase, mask) is drawn and taken
  // before the stimulus is shown, so that the response loop only hands it
  // over. Between BeginPreparedFrame and EndPreparedFrame the caller draws
  // that frame; EndPreparedFrame keeps it and puts the display back as it
  // was before (both outside the timed part: they copy). PresentPrepared,
  // inside the loop, asks for it without waiting, copying or allocating and
  // returns the time of the request (LastPresentNs tells when it was shown).
  // SettlePreparedFrame after the loop makes the display what the frame
  // showed when it was presented, and drops it when it was not.
  void BeginPreparedFrame();
  void EndPreparedFrame();
  int64_t PresentPrepared();
  void SettlePreparedFrame();

  // The thread that draws frames (0: none); the real-time mode gives it a
  // core of its own.
  virtual int PresentThreadId() const { return 0; }
  // Whether the trials run in the real-time mode (platform/realtime_mode.h):
  // not on the virtual clock, where real time does not matter.
  virtual bool RealTimeTrials() const { return true; }

  // --- the polling thread's rhythm -----------------------------------------
  // Set by the real-time mode while the polling thread runs at real-time
  // priority, so that no core's real-time budget is ever used up: once the
  // thread has polled free_run_ns without a pause, it moves from core a to
  // core b and back after every run_ns of polling (b >= 0: two cores of its
  // own), or else it gives its core back for rest_ns after every run_ns
  // (rest_ns 0: neither).
  struct PollRhythm {
    int64_t free_run_ns = 0, run_ns = 0, rest_ns = 0;
    int cpu_a = -1, cpu_b = -1;
  };
  void SetPollRhythm(const PollRhythm& r) {
    rhythm_ = r;
    poll_cpu_ = r.cpu_a;
    poll_busy_since_ns_ = poll_last_ns_ = poll_rested_ns_ = 0;
  }
  // Called by the response loop after its poll at poll_ns: moves or rests
  // when it is due. A pause of more than kPollPauseNs since the last call
  // (the thread slept between two trials) begins a free run. Never
  // allocates.
  void RestPoller(int64_t poll_ns);
  static constexpr int64_t kPollPauseNs = 300000000;

  // --- the timing check --------------------------------------------------
  // Recorded trials whose polls had a gap above 1 ms, counted during a run
  // (a child program hands its count back) until the end of the run takes
  // them.
  void AddFlaggedTrials(long n) { flagged_trials_ += n; }
  long TakeFlaggedTrials() {
    const long n = flagged_trials_;
    flagged_trials_ = 0;
    return n;
  }

  // --- program state -----------------------------------------------------
  // True after the window was closed (or a termination signal arrived)
  // and the program has not yet answered.
  virtual bool QuitRequested() = 0;
  virtual void ClearQuitRequest() = 0;
  // True when a termination signal (SIGTERM, SIGINT, SIGHUP) arrived: the
  // program must keep its data and end.
  virtual bool Terminating() = 0;

  // Runs another program of the system (setup, a presenter) beside the
  // executable: the window hides meanwhile, the machine options are handed
  // on and the script position and virtual clock come back afterwards.
  // Returns the child's exit code, kChildEndedAbnormally when it ended
  // without one (killed by a signal, crashed), or -1 when it could not be
  // started.
  virtual int RunChild(const std::string& path, const std::vector<std::string>& args) = 0;

  // Writes the screen to the --screens log now (also done before each key
  // read and at the end).
  virtual void LogScreen() = 0;
  // Called once when the program ends normally: logs the last screen,
  // writes the hand-over file, stops the tone.
  virtual void Shutdown() = 0;

 protected:
  explicit Machine(MachineOptions options) : options_(std::move(options)) {}
  Console console_;
  Graphics graphics_;
  PictureScreen picture_;
  MachineOptions options_;
  DisplayMode mode_ = DisplayMode::kText;
  CivilSeconds clock_offset_ = 0;
  long flagged_trials_ = 0;
  PollRhythm rhythm_;
  bool busy_waits_ = false;
  int poll_cpu_ = -1;
  int64_t poll_busy_since_ns_ = 0, poll_last_ns_ = 0, poll_rested_ns_ = 0;

  // The backends' part of a prepared frame: take the display as it is now
  // as the prepared frame, and hand it over.
  virtual void TakePreparedFrame() = 0;
  virtual int64_t SubmitPreparedFrame() = 0;

 private:
  // The display of the mode from before the prepared frame was drawn; after
  // EndPreparedFrame the prepared frame's display.
  void SwapAside();
  std::unique_ptr<Graphics> aside_graphics_;
  std::unique_ptr<PictureScreen> aside_picture_;
  bool prepared_ = false, prepared_shown_ = false;
};

// Creates the backend the options ask for (headless or window).
std::unique_ptr<Machine> CreateMachine(const MachineOptions& options);

// The window was closed or the program was told to end while it waited for
// a key: unwinds to the main loop, which keeps the data and goes on.
struct QuitRequest {};

// RunChild's code for a child that was started but ended without an exit
// code of its own (a signal, a crash).
inline constexpr int kChildEndedAbnormally = 128;

// The script cannot go on: ends the program with exit code 3.
struct ScriptError {
  std::string message;  // names the script line
};

struct UsageError {
  std::string message;
};

// Holds the machine's sound thread still for as long as it lives: around
// the polls of a timed response. The sound device asks for a buffer about
// 94 times a second; each time its thread wakes, and at normal priority
// the scheduler may put it on the polling thread's core, which then sees a
// gap. Nothing sounds inside a response loop (the warning tone ends
// before the stimulus), so the device simply runs dry until the release.
class SoundHold {
 public:
  explicit SoundHold(Machine& m) : m_(m) { m_.HoldSound(true); }
  ~SoundHold() { m_.HoldSound(false); }
  SoundHold(const SoundHold&) = delete;
  SoundHold& operator=(const SoundHold&) = delete;

 private:
  Machine& m_;
};

}  // namespace kal
