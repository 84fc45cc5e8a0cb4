/*
 * Runs a program against a virtual clock and a script in place of keyboard, display and real time.
 * Key reads and response loops take events from player_ and move clock_ forward to the moment
 * these are due. Frames and screen logs are written only if their paths are set in the options.
 * Clock, script position and counters travel between parent and child programs as a Handoff, so a
 * chain of programs continues one script on one time line.
 */
#include "platform/headless_machine.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/process.h"
#include "platform/render.h"

namespace kal {

// A negative clock_ns means no clock was handed over. A date that is absent or does not parse
// falls back to the real local time. now_base_ belongs to kClockOrigin, not to the current clock,
// so a child given the same date and an advanced clock arrives at matching wall time.
HeadlessMachine::HeadlessMachine(MachineOptions options)
    : Machine(std::move(options)),
      clock_(options_.clock_ns >= 0 ? options_.clock_ns : kClockOrigin),
      screen_count_(options_.screen_count),
      frame_count_(options_.frame_count) {
  std::optional<CivilSeconds> now = options_.now.empty() ? std::nullopt : ParseNow(options_.now);
  now_base_ = now ? *now : RealLocalNow();
  // The programs this one starts continue from the same date and time.
  options_.now = FormatNow(now_base_);
  if (!options_.script.empty()) player_ = ScriptPlayer(Script::Load(options_.script), options_.script_pos);
}

HeadlessMachine::~HeadlessMachine() {
  // A program that ends without Shutdown (a script error, an error report)
  // still tells its parent where it stopped.
  if (!shut_down_ && !options_.handoff.empty()) WriteHandoff(options_.handoff, State());
}

// A deadline already past changes nothing, so the clock does not run backwards.
void HeadlessMachine::IdleUntil(int64_t deadline_ns) { clock_ = std::max(clock_, deadline_ns); }

CivilSeconds HeadlessMachine::WallClock(int* hundredths) {
  int64_t elapsed = NowNs() - kClockOrigin;
  // Rounds down for times before the origin too, which keeps rem in 0..999999999. An elapsed time
  // of -1 ns gives secs = -1 and 99 hundredths, where plain division would give second 0 and a
  // negative remainder.
  int64_t secs = elapsed >= 0 ? elapsed / 1000000000 : -((-elapsed + 999999999) / 1000000000);
  int64_t rem = elapsed - secs * 1000000000;
  if (hundredths) *hundredths = static_cast<int>(rem / 10000000);
  return now_base_ + secs;
}

// The message is stored before the throw so that the hand-over written by the destructor can carry
// it to the parent.
void HeadlessMachine::Fail(ScriptError e) {
  script_error_ = e.message;
  throw e;
}

int HeadlessMachine::ReadKey() {
  if (Terminating()) throw QuitRequest{};
  NowNs();  // a key read takes time like any look at the machine
  // An extended key takes two reads: 0 first, then its code. The second half is delivered here,
  // before any frame, log entry or script event, so one key press logs the screen once.
  if (pending_scan_ >= 0) {
    int c = pending_scan_;
    pending_scan_ = -1;
    return c;
  }
  // Skips the frame if the display still equals the last one written.
  if (!options_.frames.empty() && (!snapshot_ || !snapshot_->Same(mode_, console_, graphics_, picture_)))
    WriteFrame();
  LogScreen();
  if (!player_.active())
    Fail(ScriptError{options_.program_name + ": the program waits for a key, but no script was given"});
  int64_t ready = clock_;
  const ScriptEvent* e = player_.SkipWaits(clock_, &ready);
  clock_ = std::max(clock_, ready);
  if (e == nullptr) Fail(player_.EndError("the program waits for a key"));
  if (e->kind != ScriptEvent::Kind::kKey)
    Fail(player_.Error(*e, std::string("the program waits for a key, but the script has ") +
                               ScriptKindName(e->kind)));
  // Copied because the event is still needed after Consume moves the player on.
  ScriptEvent k = *e;
  player_.Consume();
  if (k.extended) {
    pending_scan_ = k.code;
    return 0;
  }
  return k.code;
}

// Reports true only if the upcoming event is a key. Unlike ReadKey it does not move the clock on
// to that event; the small step of NowNs lets a polling loop make progress.
bool HeadlessMachine::KeyPressed() {
  if (Terminating()) return true;  // the key read that follows ends the wait
  NowNs();                         // looking takes time, so waits elapse
  if (pending_scan_ >= 0) return true;
  if (!player_.active()) return false;
  int64_t ready;
  const ScriptEvent* e = player_.Upcoming(clock_, &ready);
  return e != nullptr && e->kind == ScriptEvent::Kind::kKey;
}

HeldState HeadlessMachine::PollHeld() {
  // A scripted stall: the clock jumps between the loop's first two polls.
  if (++polls_ == 2 && stall_ns_ > 0) {
    clock_ += stall_ns_;
    stall_ns_ = 0;
  }
  if (response_.active && clock_ >= response_.at_ns) return response_.held;
  return HeldState{};
}

void HeadlessMachine::BeginResponse(int64_t start_ns, int limit_ms) {
  // Clears the previous answer first, so that an early return or an error cannot leave it active
  // for PollHeld.
  response_ = ScriptedResponse{};
  if (!player_.active()) {
    if (limit_ms > 0) return;  // nothing answers; the loop ends by its limit
    Fail(ScriptError{options_.program_name +
                     ": a response loop without a time limit begins, but no script was given"});
  }
  try {
    response_ = TakeScriptedResponse(player_, clock_, start_ns, limit_ms, kResponseLagNs);
  } catch (ScriptError& e) {
    Fail(std::move(e));
  }
  polls_ = 0;
  stall_ns_ = response_.stall_ns;
}

void HeadlessMachine::WriteFrame(bool prepared) {
  if (!renderer_) {
    renderer_ = std::make_unique<FrameRenderer>();
    snapshot_ = std::make_unique<FrameSnapshot>();
    image_ = std::make_unique<RgbaImage>();
  }
  if (prepared && prepared_) {
    // Swapping makes the submitted frame the one ReadKey compares with, and leaves the older
    // snapshot in prepared_ for reuse. TakePreparedFrame must therefore come before each
    // submission. If none was ever taken, the current display is written.
    std::swap(snapshot_, prepared_);
  } else {
    snapshot_->Take(mode_, console_, graphics_, picture_);
  }
  renderer_->Render(*snapshot_, *image_);
  std::string error;
  // The count rises only on success, so a failed write is reported and its number used again for
  // the next frame.
  if (!WritePng(FramePath(options_.frames, frame_count_ + 1), *image_, &error)) {
    std::fprintf(stderr, "%s: %s\n", options_.program_name.c_str(), error.c_str());
    return;
  }
  ++frame_count_;
}

int64_t HeadlessMachine::Present() {
  if (!options_.frames.empty()) WriteFrame();
  return NowNs();
}

int64_t HeadlessMachine::PresentNoWait() {
  if (!options_.frames.empty()) WriteFrame();
  last_present_ns_ = NowNs();
  return last_present_ns_;
}

void HeadlessMachine::TakePreparedFrame() {
  if (options_.frames.empty()) return;
  if (!prepared_) prepared_ = std::make_unique<FrameSnapshot>();
  prepared_->Take(mode_, console_, graphics_, picture_);
}

int64_t HeadlessMachine::SubmitPreparedFrame() {
  if (!options_.frames.empty()) WriteFrame(true);
  last_present_ns_ = NowNs();
  return last_present_ns_;
}

void HeadlessMachine::LogScreen() {
  if (options_.screens.empty()) return;
  ++screen_count_;
  AppendScreenLog(options_.screens, screen_count_, mode_, console_, graphics_);
}

Handoff HeadlessMachine::State() const {
  Handoff h;
  h.script_pos = player_.position();
  h.clock_ns = clock_;
  h.screen_count = screen_count_;
  h.frame_count = frame_count_;
  h.script_error = script_error_;
  h.flagged_trials = flagged_trials_;
  return h;
}

int HeadlessMachine::RunChild(const std::string& path, const std::vector<std::string>& args) {
  std::optional<Handoff> back;
  const int code = RunChildProgram(path, options_, options_.now, State(), args, back);
  if (back) {
    player_.SetPosition(back->script_pos);
    // Taking the larger value keeps clock and numbering from going back behind what this program
    // has already reached.
    clock_ = std::max(clock_, back->clock_ns);
    screen_count_ = std::max(screen_count_, back->screen_count);
    frame_count_ = std::max(frame_count_, back->frame_count);
    flagged_trials_ += back->flagged_trials;
    // Raised only after the merge, so this program's own hand-over reports the child's position.
    // The exit code is then not returned.
    if (!back->script_error.empty()) Fail(ScriptError{back->script_error});
  }
  return code;
}

void HeadlessMachine::Shutdown() {
  if (shut_down_) return;
  // Logged before State is taken, so the count handed over includes this last screen.
  LogScreen();
  if (!options_.handoff.empty()) WriteHandoff(options_.handoff, State());
  shut_down_ = true;
}

}  // namespace kal
