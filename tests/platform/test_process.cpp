/*
 * Runs small system programs through RunProgram and checks what comes back: whether the program
 * started, its exit code and its two captured outputs. The tests go from plain arguments to large
 * input, failing programs, and a changed directory or environment. A program that could not be
 * started is kept apart from one that ran and failed. The last tests cover finding programs on the
 * path and the directory of the running one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.h"

namespace kal {
namespace {

RunOptions Capture() {
  RunOptions o;
  o.capture = true;
  return o;
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
  // No shell between: blanks, quotes and dollar signs stay as they are.
  auto r = RunProgram("printf", {"[%s][%s][%s]", "a b", "$HOME", "'x;y'"}, Capture());
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "[a b][$HOME]['x;y']");
  EXPECT_EQ(r.err, "");
}

TEST(Process, InputIsFedAndBothPipesAreRead) {
  // More than a pipe holds in each direction, so a program blocking on one
  // pipe would hang a reader that does not serve all of them.
  std::string input;
  for (int i = 0; input.size() < 3 * 1024 * 1024; ++i) input += "Zeile " + std::to_string(i) + "\n";
  RunOptions o = Capture();
  o.input = input;
  // tee copies its input to both outputs, so all three pipes carry the full 3 MiB at the same
  // time.
  auto r = RunProgram("tee", {"/dev/stderr"}, o);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.size(), input.size());
  // Compared as a plain truth value, so a failure does not print megabytes of text.
  EXPECT_TRUE(r.out == input);
  EXPECT_TRUE(r.err == input);
}

TEST(Process, ChildThatIgnoresItsInputDoesNotBreakTheCaller) {
  RunOptions o = Capture();
  // The program ends without reading, so the pipe closes while input is still waiting. Writing to
  // it then raises SIGPIPE, which by default would end the caller.
  o.input = std::string(8 * 1024 * 1024, 'x');
  auto r = RunProgram("true", {}, o);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Process, ExitCodesAndErrorOutput) {
  auto f = RunProgram("false", {}, Capture());
  EXPECT_TRUE(f.started);
  EXPECT_EQ(f.exit_code, 1);
  auto c = RunProgram("cat", {"/nonexistent/kal-file"}, Capture());
  EXPECT_TRUE(c.started);
  EXPECT_NE(c.exit_code, 0);
  EXPECT_NE(c.err.find("kal-file"), std::string::npos);
  EXPECT_EQ(c.out, "");
}

TEST(Process, MissingProgramIsNotStarted) {
  for (const std::string& p : {std::string("kal-no-such-program"), std::string("/nonexistent/bin/prog"),
                               std::string("/etc/hostname") /* not executable */}) {
    auto r = RunProgram(p, {}, Capture());
    EXPECT_FALSE(r.started) << p;
    // -1 cannot be a real exit code, which on this system lies between 0 and 255.
    EXPECT_EQ(r.exit_code, -1) << p;
  }
}

TEST(Process, WorkingDirectoryAndEnvironment) {
  RunOptions o = Capture();
  o.working_dir = "/usr";
  // The -P option prints the path without symbolic links, which is why the expected path is
  // resolved as well.
  auto pwd = RunProgram("pwd", {"-P"}, o);
  EXPECT_EQ(pwd.out, std::filesystem::canonical("/usr").string() + "\n");

  o.working_dir = "/nonexistent/dir";
  // A directory that cannot be entered counts as not started; the program must not run somewhere
  // else instead.
  EXPECT_FALSE(RunProgram("pwd", {}, o).started);

  RunOptions e = Capture();
  e.extra_env = {"KAL_TEST_VALUE=eins zwei", "LANG=C"};
  auto env = RunProgram("env", {}, e);
  EXPECT_NE(env.out.find("\nKAL_TEST_VALUE=eins zwei\n"), std::string::npos);
  // The search starts just behind the beginning of the first entry, so it finds only a second one.
  EXPECT_EQ(env.out.find("LANG=", env.out.find("LANG=C") + 1), std::string::npos);  // replaced, not doubled
}

TEST(Process, FindOnPath) {
  auto cat = FindOnPath("cat");
  ASSERT_TRUE(cat.has_value());
  EXPECT_EQ(std::filesystem::path(*cat).filename(), "cat");
  EXPECT_TRUE(std::filesystem::path(*cat).is_absolute());
  EXPECT_FALSE(FindOnPath("kal-no-such-program").has_value());
  // A full path is not searched for but comes back as it is.
  EXPECT_EQ(FindOnPath(*cat), cat);
  EXPECT_FALSE(FindOnPath("").has_value());
}

TEST(Process, ExecutableDirHoldsTheRunningProgram) {
  std::filesystem::path dir = ExecutableDir();
  EXPECT_TRUE(dir.is_absolute());
  EXPECT_TRUE(std::filesystem::exists(dir / "test_platform"));
}

}  // namespace
}  // namespace kal
