// A malformed line in a --script file ends every program of the system with
// exit code 3 and a message naming the file and the line, before anything is
// shown: never an abort.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace kal::test {
namespace {

TEST(ScriptErrors, AMalformedLineEndsEveryProgramWithCode3AndTheLine) {
  struct Case {
    const char* what;
    std::string script;
    std::string line;  // "script.txt:N"
  };
  const Case cases[] = {
      {"an unknown event", "type a\n# comment\nklick links\n", "script.txt:3"},
      {"a response without its time", "respond left\n", "script.txt:1"},
      {"an unclosed key name", "type {Ente\n", "script.txt:1"},
  };
  for (const char* program : {"kalvorin", "setup", "kalwb2", "kalSB2"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + ", " + c.what);
      ScratchDir dir(/*with_stock_data=*/true);
      const fs::path script = dir.Write("script.txt", c.script);
      const RunOutcome r = RunBin(program, dir.path(), {"--headless", "--script", script.string()});
      EXPECT_EQ(r.exit_code, 3) << r.err;
      EXPECT_NE(r.err.find(c.line + ": "), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace kal::test
