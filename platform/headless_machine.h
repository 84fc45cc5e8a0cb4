// The headless machine: no window and no sound, a virtual clock, and a
// script for the keys and responses. End-to-end tests and installation
// checks without a display run on it.
//
// The virtual clock advances by a small fixed step at every read and jumps
// over idle waits, so scripted reaction times come out exact.
#pragma once
#include <memory>

#include "platform/machine.h"
#include "platform/machine_common.h"
#include "platform/script.h"

namespace kal {

class FrameRenderer;
struct RgbaImage;

class HeadlessMachine : public Machine {
 public:
  // Where the virtual clock starts when no hand-over says otherwise; the
  // date and time of --now belong to this moment.
  static constexpr int64_t kClockOrigin = 1000000000;
  // The clock advances this much at every read.
  static constexpr int64_t kClockStepNs = 1000;

  // Throws ScriptError when the script cannot be read or parsed.
  explicit HeadlessMachine(MachineOptions options);
  ~HeadlessMachine() override;

  int64_t NowNs() override { return clock_ += kClockStepNs; }
  void IdleUntil(int64_t deadline_ns) override;
  CivilSeconds WallClock(int* hundredths) override;

  int ReadKey() override;
  bool KeyPressed() override;
  void FlushKeys() override {}

  HeldState PollHeld() override;
  void BeginResponse(int64_t start_ns, int limit_ms) override;
  void BeforeClockReading() override { clock_ += TakeScriptedLateness(player_, &late_pos_); }
  void ReleaseResponse() override { response_ = ScriptedResponse{}; }

  void ToneOn(int) override {}
  void ToneOff() override {}

  void SetMode(DisplayMode mode) override { mode_ = mode; }
  int64_t Present() override;
  int64_t PresentNoWait() override;
  int64_t LastPresentNs() override { return last_present_ns_; }
  bool RealTimeTrials() const override { return false; }
  void TakePreparedFrame() override;
  int64_t SubmitPreparedFrame() override;

  bool QuitRequested() override { return TerminationSignalled(); }
  void ClearQuitRequest() override {}
  bool Terminating() override { return TerminationSignalled(); }

  int RunChild(const std::string& path, const std::vector<std::string>& args) override;
  void LogScreen() override;
  void Shutdown() override;

  // State a child hands back (and tests look at).
  long script_position() const { return player_.position(); }
  long screens_logged() const { return screen_count_; }
  long frames_written() const { return frame_count_; }

 private:
  // Writes the display (or, with prepared, the prepared frame) as the next frame file.
  void WriteFrame(bool prepared = false);
  [[noreturn]] void Fail(ScriptError e);
  Handoff State() const;

  int64_t clock_;
  CivilSeconds now_base_;
  ScriptPlayer player_;
  int pending_scan_ = -1;  // second half of an extended key
  // The response of the current response loop.
  ScriptedResponse response_;
  int64_t last_present_ns_ = 0;
  long screen_count_;
  long frame_count_;
  bool shut_down_ = false;
  std::string script_error_;  // a script error this program ended on
  std::unique_ptr<FrameRenderer> renderer_;  // made when the first frame is written
  std::unique_ptr<FrameSnapshot> snapshot_;
  std::unique_ptr<FrameSnapshot> prepared_;  // a frame prepared ahead (with --frames)
  // A scripted stall of the current response loop: its second poll comes
  // this much later than its first.
  int64_t stall_ns_ = 0;
  long late_pos_ = -1;  // script position whose `late` was taken
  long polls_ = 0;  // polls since the response loop began
  std::unique_ptr<RgbaImage> image_;
};

}  // namespace kal
