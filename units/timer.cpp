// The fine timer, the response devices and the tones.
//
// The readings stand for the 32-bit count of timer input pulses (BIOS tick
// word in the high half, the counted-down channel in the low half). Here they
// are derived from the machine's monotonic clock at the same rate, so that
// every difference, the overhead subtraction and the wrap-around behave as
// the counter did.
#include "units/timer.h"

#include <cmath>

namespace kal {

namespace {

// 1193181.667 Hz as an exact fraction: 1193181667 pulses per 1000 s.
constexpr __int128 kPulsesPer1000s = 1193181667;
constexpr __int128 kNsPer1000s = static_cast<__int128>(1000) * 1000000000;

constexpr int64_t kNsPerMs = 1000000;
constexpr int kHeldToneAfterMs = 300;
constexpr int kBeepToneMs = 50;
constexpr int kSilentUpToHz = 18;

}  // namespace

int ResponseOfHeld(const HeldState& held) {
  // The keyboard first, right shift over left shift, both over control.
  if (held.right_shift) return kRespRight;
  if (held.left_shift) return kRespLeft;
  if (held.ctrl) return kRespAbort;
  // The mouse as a button word: bit 0 left, bit 1 right, bit 2 middle.
  int status = (held.mouse_left ? 1 : 0) | (held.mouse_right ? 2 : 0) | (held.mouse_middle ? 4 : 0);
  if (status > 3) return kRespNothing;  // the middle button is involved
  return status;
}

TickReading Timer::TicksOfNs(int64_t ns) {
  __int128 prod = static_cast<__int128>(ns) * kPulsesPer1000s;
  __int128 q = prod / kNsPer1000s;
  if (prod % kNsPer1000s != 0 && prod < 0) --q;  // floor for times before zero
  return static_cast<TickReading>(static_cast<uint64_t>(q) & 0xFFFFFFFFu);
}

void Timer::FineTimerOn() {
  fine_ = true;
  CalibrateTimer();
}

void Timer::FineTimerOff() { fine_ = false; }

TickReading Timer::ReadTicks() { return TicksOfNs(m_.NowNs()); }

void Timer::CalibrateTimer() {
  overhead_ = 32767;
  for (int i = 0; i < 1000; ++i) {
    TickReading a = ReadTicks();
    TickReading b = ReadTicks();
    int32_t d = static_cast<int32_t>(b - a);
    if (d < overhead_) overhead_ = d;
  }
}

double Timer::ElapsedMs(TickReading t0, TickReading t1) const {
  uint32_t d = t1 - (t0 + static_cast<uint32_t>(overhead_));
  int32_t sd = static_cast<int32_t>(d);
  double x = sd >= 0 ? static_cast<double>(sd) : static_cast<double>(sd) + 4294967296.0;
  return x * 1000.0 / kTimerHz;
}

void Timer::WaitMs(int32_t ms) {
  int64_t t0_ns = m_.NowNs();
  TickReading t0 = TicksOfNs(t0_ns);
  if (ms <= 0) return;
  // Idle through most of the wait, then finish on the fine clock so the
  // result is the same as a pure busy wait.
  int64_t idle_until = t0_ns + static_cast<int64_t>(ms) * kNsPerMs - kNsPerMs;
  if (idle_until > t0_ns) m_.IdleUntil(idle_until);
  for (;;) {
    TickReading t1 = ReadTicks();
    if (static_cast<int32_t>(ElapsedMs(t0, t1)) >= ms) return;
  }
}

void Timer::StartClock() {
  present_ns_ = m_.Present();
  m_.BeforeClockReading();
  start_ns_ = m_.NowNs();
  start_ = TicksOfNs(start_ns_);
}

void Timer::StopClock() {
  stop_ns_ = m_.NowNs();
  stop_ = TicksOfNs(stop_ns_);
}

int32_t Timer::ClockMs() const { return static_cast<int32_t>(std::trunc(ElapsedMs(start_, stop_))); }

int Timer::PollResponse() { return ResponseOfHeld(m_.PollHeld()); }

void Timer::WaitRelease() {
  m_.ReleaseResponse();
  TickReading t0 = ReadTicks();
  bool tone = false;
  auto sound_if_long = [&] {
    if (!tone && ElapsedMs(t0, ReadTicks()) > kHeldToneAfterMs) {
      m_.ToneOn(kHeldTooLongHz);
      tone = true;
    }
  };
  // While something is held, rest a little between the looks: nothing here
  // is timed finely, and the CPU is left to the rest of the machine.
  auto rest = [&] { m_.IdleUntil(m_.NowNs() + kNsPerMs / 2); };
  for (;;) {
    HeldState h = m_.PollHeld();
    if (!h.right_shift && !h.left_shift && !h.ctrl) break;
    sound_if_long();
    rest();
  }
  for (;;) {
    HeldState h = m_.PollHeld();
    if (!h.mouse_left && !h.mouse_right && !h.mouse_middle) break;
    sound_if_long();
    rest();
  }
  m_.ToneOff();
}

void Timer::ResetMouse() { m_.ResetMouse(); }

void Timer::Beep(int pause_ms, int hz) {
  bool sound = hz > kSilentUpToHz;
  if (sound) m_.ToneOn(hz);
  WaitMs(kBeepToneMs);
  if (sound) m_.ToneOff();
  WaitMs(pause_ms);
}

}  // namespace kal
