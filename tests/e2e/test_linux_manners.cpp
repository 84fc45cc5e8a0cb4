// How the four programs behave as Linux programs: --help and --version,
// getopt-style options, no display, and a run-time error in a window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/run_guard.h"
#include "platform/process.h"
#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunBin;
using test::RunOutcome;
using test::ScratchDir;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LinuxManners, HelpAndVersionOfEveryProgramOnStdout) {
  struct Case {
    const char* program;
    std::vector<std::string> own;  // what only this program's help names
  };
  const Case cases[] = {
      {"kalvorin", {"--export-csv", "--check-timing", "SCHNELLSTARTDATEI"}},
      {"setup", {"Drucker.dat"}},
      {"kalwb2", {"STIMULUSDATEI ERGEBNISDATEI"}},
      {"kalSB2", {"STIMULUSDATEI ERGEBNISDATEI"}},
  };
  const std::vector<std::string> every_option = {"--headless", "--script", "--screens", "--frames", "--now",
                                                 "--timing-log", "--help", "--version", "--handoff",
                                                 "--script-pos", "--clock-ns", "--screen-count", "--frame-count"};
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    for (const char* help : {"--help", "-h"}) {
      const RunOutcome r = RunBin(c.program, dir.path(), {help});
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out.rfind(std::string("Aufruf: ") + c.program + " [--headless]", 0), 0u) << r.out;
      for (const std::string& o : every_option) EXPECT_TRUE(Contains(r.out, o)) << o << "\n" << r.out;
      for (const std::string& o : c.own) EXPECT_TRUE(Contains(r.out, o)) << o << "\n" << r.out;
      EXPECT_TRUE(Contains(r.out, "Exit-Status: 0")) << r.out;
    }
    for (const char* version : {"--version", "-V"}) {
      const RunOutcome r = RunBin(c.program, dir.path(), {version});
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out.rfind(std::string(c.program) + " (KALVORIN-DIAGNOSTIK) " KAL_VERSION "\n", 0), 0u) << r.out;
      EXPECT_TRUE(Contains(r.out, "GPL")) << r.out;
    }
  }
  // Neither made a file in the program directory (no machine was made).
  EXPECT_EQ(test::CountFiles(dir.path()), 1u);
}

TEST(LinuxManners, OptionsWithEqualsSignsAndWrongOnes) {
  ScratchDir dir;
  dir.Write("Drucker.dat", test::PrinterSettingsFile());
  const fs::path script = dir.Write("end.txt", "type E\n");
  const fs::path screens = dir.path() / "screens.log";
  // --opt=value, as getopt_long takes it, and an unambiguous abbreviation.
  RunOutcome r = RunBin("kalvorin", dir.path(),
                        {"--headl", "--script=" + script.string(), "--screens=" + screens.string(),
                         "--now=1995-11-08 09:05:00"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Contains(ReadFile(screens), "Und tsch")) << ReadFile(screens);

  struct Bad {
    std::vector<std::string> args;
    const char* message;
  };
  const Bad bad[] = {
      {{"--bogus"}, "unbekannte oder mehrdeutige Option --bogus"},
      {{"--frame=x"}, "mehrdeutige Option --frame=x"},  // --frames or --frame-count
      {{"--headless", "--script"}, "--script braucht einen Wert"},
      {{"--now=gestern"}, "\"gestern\" ist kein Datum"},
      {{"-x"}, "Option -x"},
  };
  for (const Bad& b : bad) {
    // Headless first: a line taken for good ends at the first key read
    // (nothing scripted) instead of waiting in a window.
    std::vector<std::string> args = b.args;
    if (args.front() != "--headless") args.insert(args.begin(), "--headless");
    r = RunBin("kalvorin", dir.path(), args);
    EXPECT_EQ(r.exit_code, kExitUsage) << b.args[0];
    EXPECT_TRUE(Contains(r.err, b.message)) << r.err;
    EXPECT_TRUE(Contains(r.err, "Aufruf: kalvorin")) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Runs a program with the display variables removed from its environment
// (through env(1), an argument vector) and SDL_VIDEODRIVER as given.
RunOutcome RunWithoutDisplay(const fs::path& dir, const std::string& video_driver,
                             const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};
  if (!video_driver.empty()) all.push_back("SDL_VIDEODRIVER=" + video_driver);
  // A hanging program is stopped after 20 s (exit 124): it never would be.
  all.insert(all.end(), {"timeout", "20", std::string(KAL_BIN_DIR) + "/kalvorin"});
  all.insert(all.end(), args.begin(), args.end());
  RunOptions opt;
  opt.capture = true;
  opt.working_dir = dir.string();
  const ProgramResult p = RunProgram("env", all, opt);
  return RunOutcome{p.exit_code, p.out, p.err};
}

TEST(LinuxManners, WithoutADisplayTheProgramEndsAtOnceWithItsOwnMessage) {
  ScratchDir dir;
  dir.Write("Drucker.dat", test::PrinterSettingsFile());
  const fs::path script = dir.Write("end.txt", "type E\n");
  // SDL would open its invisible offscreen window and wait there.
  RunOutcome r = RunWithoutDisplay(dir.path(), "", {});
  EXPECT_EQ(r.exit_code, kExitRunTimeError) << r.err;
  EXPECT_TRUE(Contains(r.err, "kalvorin: Kein Bildschirm gefunden")) << r.err;
  EXPECT_TRUE(Contains(r.err, "--headless")) << r.err;
  // Asked for by name, the drivers without a screen still serve (tests,
  // demonstrations with a script).
  for (const char* driver : {"dummy", "offscreen"}) {
    r = RunWithoutDisplay(dir.path(), driver, {"--script", script.string()});
    EXPECT_EQ(r.exit_code, 0) << driver << ": " << r.err;
  }
}

// The window machine: a real X display when there is one, else SDL's dummy
// driver asked for by name.
RunOutcome RunInWindow(const fs::path& dir, const std::vector<std::string>& args) {
  RunOptions opt;
  opt.capture = true;
  opt.working_dir = dir.string();
  if (std::getenv("DISPLAY") == nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr)
    opt.extra_env.push_back("SDL_VIDEODRIVER=dummy");
  const ProgramResult p = RunProgram(std::string(KAL_BIN_DIR) + "/kalvorin", args, opt);
  return RunOutcome{p.exit_code, p.out, p.err};
}

// Pixels of a frame's text rows [first, last] (1-based, 16 pixels each)
// that differ from the top-left pixel (the black background).
size_t LitPixels(const RgbaImage& frame, int first, int last) {
  size_t lit = 0;
  const uint32_t background = frame.At(frame.width - 1, frame.height / 2);
  for (int y = (first - 1) * 16; y < last * 16 && y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) lit += frame.At(x, y) != background;
  return lit;
}

TEST(LinuxManners, ARunTimeErrorInAWindowStaysOnTheScreenUntilAKey) {
  ScratchDir dir;
  dir.Write("Drucker.dat", test::PrinterSettingsFile());
  fs::copy_file(fs::path(KAL_TEST_DATA) / "golden/letter_reading/MUELLER.N01", dir.data() / "MUELLER.N01");
  // The sheet cannot be written: its file name is taken by a directory.
  fs::create_directory(dir.path() / "gstemp.ps");
  const fs::path frames = dir.path() / "frames";
  const fs::path screens = dir.path() / "screens.log";
  // The evaluation of letter reading for Mueller; the last key answers the
  // report.
  const fs::path script = dir.Write("script.txt", "type 2\ntype mueller{Enter}\ntype x\n");
  const RunOutcome r = RunInWindow(dir.path(), {"--script", script.string(), "--screens", screens.string(),
                                                "--frames", frames.string()});
  EXPECT_EQ(r.exit_code, kExitRunTimeError) << r.err;
  EXPECT_TRUE(Contains(r.err, "Laufzeitfehler")) << r.err;
  EXPECT_TRUE(Contains(r.err, "Anlegen von " + (dir.path() / "gstemp.ps").string() + " (Ist ein Verzeichnis)")) << r.err;

  // The program waited for the key on the report's screen.
  const std::vector<test::LoggedScreen> logged = test::ParseScreenLog(ReadFile(screens));
  ASSERT_GE(logged.size(), 2u);
  const test::LoggedScreen& waiting = logged[logged.size() - 2];
  EXPECT_EQ(waiting.Row(1).rfind("Laufzeitfehler", 0), 0u) << waiting.Text();
  EXPECT_EQ(waiting.Row(25), "Bitte eine Taste dr\xC3\xBC" "cken ...") << waiting.Text();

  // And the window showed it: the report at the top, the prompt at the
  // bottom, nothing of the menu between them.
  const std::vector<test::Frame> shown = test::ReadFrames(frames);
  ASSERT_FALSE(shown.empty());
  const RgbaImage& last = shown.back().image;
  EXPECT_GT(LitPixels(last, 1, 1), 0u);
  EXPECT_EQ(LitPixels(last, 4, 23), 0u);
  EXPECT_GT(LitPixels(last, 25, 25), 0u);

  // The report is kept in the program directory, for the owner only.
  const fs::path log = dir.path() / kErrorLogName;
  ASSERT_TRUE(fs::exists(log));
  const std::string logged_text = ReadFile(log);
  EXPECT_TRUE(Contains(logged_text, " kalvorin: Laufzeitfehler")) << logged_text;
  EXPECT_TRUE(Contains(logged_text, "gstemp.ps")) << logged_text;
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second error is appended, not written over.
  const RunOutcome again = RunInWindow(dir.path(), {"--script", script.string()});
  EXPECT_EQ(again.exit_code, kExitRunTimeError) << again.err;
  EXPECT_EQ(test::Lines(ReadFile(log)).size(), 2u) << ReadFile(log);
}

TEST(LinuxManners, AnOpenDataDirectoryIsNarrowedAtStartAndTheMenuSaysSo) {
  ScratchDir dir;
  dir.Write("Drucker.dat", test::PrinterSettingsFile());
  ASSERT_EQ(::chmod(dir.data().c_str(), 0755), 0);
  const fs::path script = dir.Write("end.txt", "type E\n");
  const fs::path screens = dir.path() / "screens.log";
  RunOutcome r = RunBin("kalvorin", dir.path(), test::HeadlessArgs(script, screens));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(dir.data().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::vector<test::LoggedScreen> logged = test::ParseScreenLog(ReadFile(screens));
  ASSERT_FALSE(logged.empty());
  EXPECT_TRUE(Contains(logged.front().Row(25), "erg_inf war f\xC3\xBCr andere zug\xC3\xA4nglich (755), jetzt 700"))
      << logged.front().Text();
  // The next start has nothing to say.
  fs::remove(screens);
  r = RunBin("kalvorin", dir.path(), test::HeadlessArgs(script, screens));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Contains(ReadFile(screens), "Hauptmen"));
  EXPECT_FALSE(Contains(ReadFile(screens), "zug\xC3\xA4nglich")) << ReadFile(screens);
}

}  // namespace
}  // namespace kal
