// The window machine (SDL2): one resizable window showing the text screen
// or the current graphics mode scaled to fit with the screen's 4:3 aspect
// kept, the keyboard mapped to DOS key codes, the shift keys, Ctrl and the
// mouse buttons as held response devices, and the speaker as a square wave.
//
// Frames are drawn and flipped by a present thread that owns the renderer,
// so a present that waits for the vertical retrace never blocks the
// response loop's polls. The main thread owns the window and its events.
#pragma once
#include <SDL.h>

#include <array>
#include <atomic>
#include <memory>

#include "platform/machine.h"
#include "platform/machine_common.h"
#include "platform/script.h"

namespace kal {

class PresentThread;

class SdlMachine : public Machine {
 public:
  // Throws std::runtime_error when no window can be opened; ScriptError
  // when the script cannot be read.
  explicit SdlMachine(MachineOptions options);
  ~SdlMachine() override;

  int64_t NowNs() override;
  void IdleUntil(int64_t deadline_ns) override;
  CivilSeconds WallClock(int* hundredths) override;

  int ReadKey() override;
  bool KeyPressed() override;
  void FlushKeys() override;

  HeldState PollHeld() override;
  void BeginResponse(int64_t start_ns, int limit_ms) override;
  void HoldSound(bool hold) override;
  void BeforeClockReading() override;
  void ReleaseResponse() override { response_ = ScriptedResponse{}; }

  void ToneOn(int hz) override;
  void ToneOff() override;

  void SetMode(DisplayMode mode) override { mode_ = mode; }
  int64_t Present() override;
  int64_t PresentNoWait() override;
  int64_t LastPresentNs() override;
  int PresentThreadId() const override;

  bool QuitRequested() override { return close_requested_.load() || TerminationSignalled(); }
  void ClearQuitRequest() override { close_requested_ = false; }
  bool Terminating() override { return TerminationSignalled(); }

  int RunChild(const std::string& path, const std::vector<std::string>& args) override;
  void LogScreen() override;
  void Shutdown() override;

  // What the backend runs on (for messages and benchmarks).
  std::string RendererName() const;
  bool audio_open() const { return audio_device_ != 0; }
  // Buffers the sound thread has filled so far.
  long audio_buffers() const { return audio_buffers_.load(); }

 private:
  static int SDLCALL EventFilter(void* self, SDL_Event* e);
  static void SDLCALL AudioCallback(void* self, Uint8* stream, int len);

  void OpenAudio();
  void DrainEvents();  // takes queued events in without waiting
  void HandleEvent(const SDL_Event& e);
  void PushKey(int code);
  void PushExtended(int scan) { PushKey(0); PushKey(scan); }
  void ToggleFullscreen();
  void CheckQuit();
  [[noreturn]] void Fail(ScriptError e);
  // Shows the current display when it differs from what was last shown
  // (the text screen also when its blink phase changes).
  void Refresh();
  int64_t Submit(bool wait, bool frame_file);
  void TakePreparedFrame() override;
  int64_t SubmitPreparedFrame() override;
  bool BlinkOn(int64_t now) const;
  Handoff State() const;

  SDL_Window* window_ = nullptr;
  std::unique_ptr<PresentThread> presenter_;
  std::unique_ptr<FrameSnapshot> staging_;  // filled here, handed to the present thread
  std::unique_ptr<FrameSnapshot> shown_;    // what was last shown, without its pixels
  bool shown_valid_ = false;
  // A frame prepared ahead, and the same without its pixels for shown_.
  std::unique_ptr<FrameSnapshot> ahead_, ahead_shown_;
  bool fullscreen_ = false;

  // Keys typed, waiting to be read: a fixed ring so polling never allocates.
  std::array<int16_t, 256> keys_{};
  unsigned key_head_ = 0, key_tail_ = 0;
  int pending_scan_ = -1;  // second half of a scripted extended key

  std::atomic<bool> close_requested_{false};
  // Presses seen since the last poll, so that a tap shorter than one event
  // pump (a touchpad tap, a press and release in one batch) still answers.
  HeldState pressed_since_poll_;

  SDL_AudioDeviceID audio_device_ = 0;
  bool sound_held_ = false;  // the audio device is locked (HoldSound)
  int audio_rate_ = 48000;
  std::atomic<int> tone_hz_{0};
  std::atomic<long> audio_buffers_{0};
  double tone_phase_ = 0;  // used by the audio thread only

  ScriptPlayer player_;
  ScriptedResponse response_;
  int64_t stall_ns_ = 0;  // a scripted stall of the current response loop
  long late_pos_ = -1;    // script position whose `late` was taken
  long polls_ = 0;        // polls since the response loop began
  std::string script_error_;
  CivilSeconds time_offset_ = 0;  // --now minus the real local time
  long screen_count_;
  long frame_count_;
  bool shut_down_ = false;
};

}  // namespace kal
