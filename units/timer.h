// The fine timer, the response devices and the tones.
//
// A TickReading counts timer input pulses at 1193181.667 Hz in 32 bits and
// wraps about every hour; the wrap-around arithmetic of ElapsedMs relies on
// that. Here the readings are derived from the machine's monotonic clock.
#pragma once
#include <cstdint>

#include "platform/machine.h"

namespace kal {

using TickReading = uint32_t;

constexpr double kTimerHz = 1193181.667;

// ResponseCode values.
constexpr int kRespNothing = 0;
constexpr int kRespLeft = 1;
constexpr int kRespRight = 2;
constexpr int kRespAbort = 3;
constexpr int kRespNoAnswer = 4;

// Pause and frequency of the program's tones.
constexpr int kWarnPauseMs = 450, kWarnHz = 880;   // before each trial
constexpr int kMessageHz = 220;                    // status-line message
constexpr int kQuestionHz = 200;                   // abort question, end comment
constexpr int kReminderHz = 440;                   // setup reminder
constexpr int kHeldTooLongHz = 2000;               // WaitRelease after 300 ms

// Response code of a held state, with the precedence of the devices: right
// shift, left shift, control; then the mouse (left 1, right 2, both 3; the
// middle button involved: 0).
int ResponseOfHeld(const HeldState& held);

class Timer {
 public:
  explicit Timer(Machine& machine) : m_(machine) {}

  void FineTimerOn();   // fine mode, then CalibrateTimer
  void FineTimerOff();  // standard mode
  TickReading ReadTicks();
  void CalibrateTimer();
  // Milliseconds from t0 to t1 (t0 taken first), one wrap handled.
  double ElapsedMs(TickReading t0, TickReading t1) const;
  void WaitMs(int32_t ms);
  void StartClock();  // presents pending drawing first, then reads the clock
  void StopClock();
  int32_t ClockMs() const;

  int PollResponse();  // 0..3, without waiting
  void WaitRelease();
  void ResetMouse();
  void Beep(int pause_ms, int hz);

  int32_t timer_overhead() const { return overhead_; }
  TickReading clock_start() const { return start_; }
  TickReading clock_stop() const { return stop_; }
  // Monotonic ns of the clock start and stop readings (for the timing log).
  int64_t clock_start_ns() const { return start_ns_; }
  int64_t clock_stop_ns() const { return stop_ns_; }
  // What the present in StartClock returned: when the frame reached the screen.
  int64_t clock_present_ns() const { return present_ns_; }
  bool fine_mode() const { return fine_; }
  Machine& machine() { return m_; }

  // Converts a monotonic time to a TickReading.
  static TickReading TicksOfNs(int64_t ns);

 private:
  Machine& m_;
  int32_t overhead_ = 0;
  TickReading start_ = 0, stop_ = 0;
  int64_t start_ns_ = 0, stop_ns_ = 0, present_ns_ = 0;
  bool fine_ = false;
};

}  // namespace kal
