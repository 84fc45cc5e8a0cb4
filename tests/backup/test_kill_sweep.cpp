// A sample of the kill-point sweep (scripts/sweep-backup): the main
// program killed at every 9th of the file-changing calls of a daily backup
// and of a daily restore on a floppy image; the next start must find a
// whole backup on the floppy, no torn file in erg_inf and no work directory
// left. The whole sweep (every call) runs outside CI.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

TEST(KillSweepTest, SampleOfKillPointsLeavesEveryBackupRestorableAndNoScratchCopy) {
  const fs::path script = fs::path(KAL_TEST_DATA).parent_path().parent_path() / "scripts" / "sweep-backup";
  RunOptions o;
  o.capture = true;
  o.input = std::string();
  // A machine that forbids tracing (no ptrace in a container) cannot sweep.
  const ProgramResult probe = RunProgram("strace", {"-o", "/dev/null", "true"}, o);
  if (!probe.started || probe.exit_code != 0) GTEST_SKIP() << "strace cannot trace here: " << probe.err;
  const ProgramResult r = RunProgram(script.string(), {"--bin", KAL_BIN_DIR, "--every", "9"}, o);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // It did kill: the summary counts the points.
  EXPECT_NE(r.out.find("kill points: 0 unrestorable, 0 torn, 0 with scratch copies left, 0 with erg_inf changed"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find(" 0 kill points"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kal::test
