// The rig of the end-to-end tests that run the main program headless from
// its menu in a scratch program directory with the stock data: the script
// run, the result files, the screen log.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace kal::test {

// The trial lines of a result file: between the rule under the results
// heading (e.g. "================") and the next empty line.
std::vector<std::string> TrialLinesOf(const std::string& file, const std::string& rule = "================");

// The 13 header lines of a result file written by hand (UTF-8): the test's
// title, the file name, 16 trials, examiner "Dr. Weiß", patient "Jürgen",
// comment "Handarbeit", dated 7.11.1995 14:30.
std::vector<std::string> HandMadeHeader(const std::string& title, const std::string& file_name);
// UTF-8 lines as a DOS text file (CP437, CRLF).
std::string DosText(const std::vector<std::string>& lines);

class MenuRig : public ::testing::Test {
 protected:
  MenuRig();

  // Runs kalvorin with the script; extra machine options and the program's
  // own arguments follow the headless options. The screen log is parsed.
  RunOutcome Run(const std::string& script, std::vector<std::string> extra = {},
                 std::vector<std::string> own_args = {});
  // A result file in erg_inf.
  std::string Result(const std::string& name) const;
  static std::string Describe(const RunOutcome& r);
  // The first / last logged screen whose text contains `what`, or nullptr.
  const LoggedScreen* FirstScreenWith(const std::string& what) const;
  const LoggedScreen* LastScreenWith(const std::string& what) const;

  ScratchDir dir_;
  std::vector<LoggedScreen> screens_;
};

}  // namespace kal::test
