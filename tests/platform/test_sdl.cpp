// The window machine on SDL's offscreen video driver: it opens, draws,
// presents, polls, maps keys to DOS codes and follows a script in real time.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/resource.h>

#include <cstdlib>
#include <functional>
#include <filesystem>

#include "platform/machine_common.h"
#include "platform/render.h"
#include "platform/sdl_machine.h"
#include "support/test_support.h"

namespace kal {
namespace {

using test::ScratchDir;

constexpr int64_t kMs = 1000000;

class SdlMachineTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
  std::unique_ptr<Machine> Make(const std::function<void(MachineOptions&)>& tweak = {}) {
    MachineOptions o;
    o.program_name = "test";
    if (tweak) tweak(o);
    return CreateMachine(o);
  }
  ScratchDir dir;
};

void PushKeyDown(SDL_Keycode k, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = k;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

void PushText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  SDL_PushEvent(&e);
}

TEST_F(SdlMachineTest, OpensDrawsPresentsAndPolls) {
  auto m = Make([&](MachineOptions& o) { o.frames = (dir.path() / "f").string(); });
  ASSERT_FALSE(m->headless());
  m->SetMode(DisplayMode::kGraphics);
  m->graphics().SetFillStyle(FillStyle::kSolid, 2);
  m->graphics().Bar(0, 0, 99, 99);
  int64_t before = m->NowNs();
  int64_t shown = m->Present();
  EXPECT_GE(shown, before);
  RgbaImage img;
  ASSERT_TRUE(ReadPng(FramePath((dir.path() / "f").string(), 1), img));
  Rgb green = StandardPalette()[2];
  EXPECT_EQ(img.At(50, 50), PackRgba(green.r, green.g, green.b));

  m->graphics().ClearDevice();
  int64_t asked = m->PresentNoWait();
  HeldState h{};
  while (m->LastPresentNs() == 0 && m->NowNs() < asked + 5000 * kMs) h = m->PollHeld();
  EXPECT_GE(m->LastPresentNs(), asked);
  EXPECT_FALSE(h.left_shift || h.right_shift || h.ctrl || h.mouse_left || h.mouse_right);
  m->ToneOn(880);
  m->ToneOff();
  m->Shutdown();
}

TEST_F(SdlMachineTest, AHeldSoundThreadFillsNoBufferUntilItIsLetGo) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto m = Make();
  auto* sdl = dynamic_cast<SdlMachine*>(m.get());
  ASSERT_NE(sdl, nullptr);
  ASSERT_TRUE(sdl->audio_open());
  auto wait_for_more = [&](long than) {
    const int64_t deadline = m->NowNs() + 3000 * kMs;
    while (sdl->audio_buffers() <= than && m->NowNs() < deadline) SDL_Delay(5);
    return sdl->audio_buffers() > than;
  };
  // A buffer about every 11 ms while the sound runs.
  ASSERT_TRUE(wait_for_more(2));
  m->HoldSound(true);
  SDL_Delay(30);  // a buffer being filled when the hold came is finished
  const long held = sdl->audio_buffers();
  SDL_Delay(200);
  EXPECT_EQ(sdl->audio_buffers(), held);
  m->HoldSound(false);
  EXPECT_TRUE(wait_for_more(held));
  m->HoldSound(false);  // a release without a hold does nothing
  m->Shutdown();
}

TEST_F(SdlMachineTest, BusyWaitsKeepTheCoreThroughAWait) {
  auto m = Make();
  m->SetMode(DisplayMode::kGraphics);
  // How often the calling thread went to sleep during a wait of 60 ms.
  auto sleeps_in_wait = [&] {
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    const int64_t until = m->NowNs() + 60 * kMs;
    while (m->NowNs() < until) m->IdleUntil(until);
    getrusage(RUSAGE_THREAD, &after);
    return after.ru_nvcsw - before.ru_nvcsw;
  };
  EXPECT_GE(sleeps_in_wait(), 6);  // naps of 5 ms
  m->SetBusyWaits(true);
  EXPECT_LE(sleeps_in_wait(), 1);
  m->SetBusyWaits(false);
  EXPECT_GE(sleeps_in_wait(), 6);
  m->Shutdown();
}

TEST_F(SdlMachineTest, KeysBecomeDosCodes) {
  auto m = Make();
  PushText("a");
  PushKeyDown(SDLK_F1);
  PushText("\xC3\xA4\xC3\x9C\xE2\x82\xAC");  // ä Ü and the euro sign, which DOS lacks
  PushKeyDown(SDLK_RETURN);
  PushKeyDown(SDLK_F11);  // fullscreen: not a key for the program
  PushKeyDown(SDLK_DELETE);
  PushKeyDown(SDLK_ESCAPE);
  PushKeyDown(SDLK_BACKSPACE);
  PushKeyDown(SDLK_c, KMOD_LCTRL);
  std::vector<int> got;
  for (int i = 0; i < 11; ++i) got.push_back(m->ReadKey());
  EXPECT_EQ(got, (std::vector<int>{'a', 0, 59, 0x84, 0x9A, 13, 0, 83, 27, 8, 3}));
  PushText("x");
  EXPECT_TRUE(m->KeyPressed());
  m->FlushKeys();
  EXPECT_FALSE(m->KeyPressed());
}

// A press and its release that arrive in one batch of events (a touchpad
// tap, a quick key stroke) still answer the next poll once, and a tap let go
// before a trial's clock started does not answer that trial.
TEST_F(SdlMachineTest, TapShorterThanOnePumpAnswersOnce) {
  auto m = Make();
  struct Case {
    const char* name;
    std::function<void()> tap;
    bool HeldState::*field;
  };
  const Case cases[] = {
      {"right button",
       [] {
         SDL_Event e{};
         e.type = SDL_MOUSEBUTTONDOWN;
         e.button.button = SDL_BUTTON_RIGHT;
         e.button.state = SDL_PRESSED;
         SDL_PushEvent(&e);
       },
       &HeldState::mouse_right},
      {"left shift", [] { PushKeyDown(SDLK_LSHIFT); }, &HeldState::left_shift},
      {"right shift", [] { PushKeyDown(SDLK_RSHIFT); }, &HeldState::right_shift},
      {"control", [] { PushKeyDown(SDLK_RCTRL); }, &HeldState::ctrl},
  };
  for (const Case& c : cases) {
    m->BeginResponse(m->NowNs(), 0);
    c.tap();
    EXPECT_TRUE(m->PollHeld().*c.field) << c.name;
    EXPECT_FALSE(m->PollHeld().*c.field) << c.name << ": seen only once";
    c.tap();
    m->BeginResponse(m->NowNs(), 0);
    SDL_PumpEvents();
    EXPECT_FALSE(m->PollHeld().*c.field) << c.name << ": tapped before the clock started";
  }
}

TEST_F(SdlMachineTest, ClosingTheWindowEndsTheKeyRead) {
  auto m = Make();
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  EXPECT_THROW(m->ReadKey(), QuitRequest);
  EXPECT_TRUE(m->QuitRequested());
  m->ClearQuitRequest();
  EXPECT_FALSE(m->QuitRequested());
}

TEST_F(SdlMachineTest, ScriptStandsInForKeyboardAndMouseInRealTime) {
  std::string log = (dir.path() / "screens.txt").string();
  std::string script = dir.Write("s.kal", "type {F2}z\nrespond right 40\ntype q\n").string();
  auto m = Make([&](MachineOptions& o) {
    o.script = script;
    o.screens = log;
  });
  PushText("k");  // real keys are not taken while a script runs
  m->console().Write("Hallo");
  EXPECT_EQ(m->ReadKey(), 0);
  EXPECT_EQ(m->ReadKey(), 60);
  EXPECT_EQ(m->ReadKey(), 'z');
  int64_t start = m->NowNs();
  m->BeginResponse(start, 0);
  int64_t seen = 0;
  while (m->NowNs() < start + 5000 * kMs) {
    if (m->PollHeld().right_shift) {
      seen = m->NowNs();
      break;
    }
  }
  ASSERT_NE(seen, 0);
  EXPECT_GE(seen, start + 40 * kMs);
  EXPECT_TRUE(m->PollHeld().right_shift);  // held until release
  m->ReleaseResponse();
  EXPECT_FALSE(m->PollHeld().right_shift);
  EXPECT_EQ(m->ReadKey(), 'q');
  EXPECT_THROW(m->ReadKey(), ScriptError);
  std::string text = test::ReadFile(log);
  EXPECT_EQ(text.rfind("== screen 1 ==\nHallo\n", 0), 0u) << text;
}

}  // namespace
}  // namespace kal
