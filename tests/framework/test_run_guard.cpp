/*
 * Runs RunGuarded inside the test process with small bodies that return, throw or fail, and checks
 * the exit code, the stderr text and the logged screens. Guard builds the argument vector,
 * captures stderr around the call and hands all three results back in a GuardRun. The
 * malformed-option test builds its own arguments and calls RunGuarded directly.
 */
#include "framework/run_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

#include "platform/cp437.h"
#include "support/test_support.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Runs RunGuarded headless with a screen log; stderr is captured.
struct GuardRun {
  int code = -1;
  std::string err;
  std::string screens;
};

GuardRun Guard(const ProgramBody& body, std::vector<std::string> extra_args = {}) {
  test::ScratchDir dir;
  const fs::path script = dir.Write("script.txt", "");
  const fs::path screens = dir.path() / "screens.log";
  std::vector<std::string> args = {"prog"};
  for (const std::string& a : test::HeadlessArgs(script, screens)) args.push_back(a);
  for (const std::string& a : extra_args) args.push_back(a);
  // These pointers lead into the strings of args, so args must be complete by now: a later
  // push_back could move the strings and leave argv dangling.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null that main's argv also has; the count passed below is args.size(), which
  // leaves it out.
  argv.push_back(nullptr);
  GuardRun r;
  ::testing::internal::CaptureStderr();
  r.code = RunGuarded(static_cast<int>(args.size()), argv.data(), "[ARG]", body);
  r.err = ::testing::internal::GetCapturedStderr();
  // A run that ended without making a log gives an empty string.
  r.screens = fs::exists(screens) ? test::ReadFile(screens) : std::string();
  return r;
}

TEST(RunGuarded, NormalEndGivesTheBodysCodeAndItsArguments) {
  std::vector<std::string> seen;
  const GuardRun r = Guard(
      [&](Machine&, Timer&, const std::vector<std::string>& args) {
        seen = args;
        return 7;
      },
      {"TEST", "more"});
  EXPECT_EQ(r.code, 7);
  // The program name and the headless options that Guard put in front are gone; the body sees only
  // its own two arguments.
  EXPECT_EQ(seen, (std::vector<std::string>{"TEST", "more"}));
  EXPECT_EQ(r.err, "");
}

TEST(RunGuarded, RunTimeErrorRestoresTheScreenAndReportsOnBoth) {
  // The body has no return statement, so its int result must be spelled out to fit ProgramBody.
  const GuardRun r = Guard([](Machine& m, Timer& t, const std::vector<std::string>&) -> int {
    t.FineTimerOn();
    m.SetMode(DisplayMode::kGraphics);
    m.console().Write("alter Bildschirminhalt");
    FailRunTime(kDosPathNotFound, "erg_inf\\MUELLER.N01", 2);
  });
  EXPECT_EQ(r.code, kExitRunTimeError);
  // Built from the same code, path and system error that the body fails with. The text is CP437
  // and is converted before each comparison.
  const std::string text = DescribeRunTimeError(
      RunTimeError{kDosPathNotFound, "erg_inf\\MUELLER.N01", SystemErrorText(2)});
  EXPECT_THAT(r.err, HasSubstr(Cp437ToUtf8(text)));
  EXPECT_THAT(r.err, HasSubstr("prog: "));
  // The last logged screen is the text screen with the report only.
  const auto screens = test::ParseScreenLog(r.screens);
  ASSERT_FALSE(screens.empty()) << r.screens;
  EXPECT_THAT(screens.back().title, HasSubstr("screen"));
  // A long report wraps at column 80 onto the next row.
  EXPECT_EQ(screens.back().Row(1) + screens.back().Row(2), Cp437ToUtf8(text));
  EXPECT_EQ(screens.back().Text().find("alter Bildschirminhalt"), std::string::npos);
}

TEST(RunGuarded, EachWayOutHasItsExitCode) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    int code;
    // Matched as a substring, so the empty string of the quit case accepts whatever stderr holds.
    const char* err_part;
  };
  const Case cases[] = {
      {"script", [] { throw ScriptError{"script.txt line 4: expected a key"}; }, kExitScriptError,
       "script.txt line 4: expected a key"},
      {"usage", [] { throw UsageError{"ten arguments expected"}; }, kExitUsage, "Aufruf: prog"},
      {"quit", [] { throw QuitRequest{}; }, kExitOk, ""},
      {"other", [] { throw std::runtime_error("kaputt"); }, kExitRunTimeError, "kaputt"},
  };
  for (const Case& c : cases) {
    const GuardRun r = Guard([&](Machine&, Timer&, const std::vector<std::string>&) -> int {
      c.fail();
      // Not reached, since each case throws.
      return 0;
    });
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_THAT(r.err, HasSubstr(c.err_part)) << c.name;
  }
}

TEST(RunGuarded, MalformedMachineOptionGivesUsage) {
  std::vector<std::string> args = {"prog", "--now", "gestern"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  bool ran = false;
  ::testing::internal::CaptureStderr();
  const int code = RunGuarded(3, argv.data(), "[ARG]", [&](Machine&, Timer&, const std::vector<std::string>&) {
    ran = true;
    return 0;
  });
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, kExitUsage);
  // The bad value ends the run before the body is called.
  EXPECT_FALSE(ran);
  EXPECT_THAT(err, HasSubstr("gestern"));
  EXPECT_THAT(err, HasSubstr("Aufruf: prog [--headless]"));
  // The third argument of RunGuarded turns up in the usage text.
  EXPECT_THAT(err, HasSubstr("[ARG]"));
}

}  // namespace
}  // namespace kal
