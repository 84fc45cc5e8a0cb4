// A result file whose times are no plain decimals ("0x10", "inf", "nan",
// 1e300, too wide for the field): the evaluation takes them as no number
// (0), and the sheet prints no "nan", no "inf" and no number wider than its
// field.
#include <gtest/gtest.h>

#include <regex>

#include "support/test_support.h"

namespace kal::test {
namespace {

TEST(OutsideNumbersSheet, GarbageTimesNeverReachTheSheet) {
  ScratchDir dir(/*with_stock_data=*/true);
  dir.Write("Drucker.dat", PrinterSettingsFile());
  std::string file;
  for (const char* l : {"              Buchstaben lesen 1.2 ------------------------------------", "",
                        "        KALVORIN - Reaktionszeittests zur Diagnostik von Lesestorungen", "", "---",
                        "Filename: Bad.n01   Datum: 7.11.1995     Zeit: 14:30", "", "Trials      : 8", "",
                        "Untersucher : U", "Patient     : P", "Kommentar   : K", "",
                        "Darbietungsdauer ( in ms, 0 = unendlich ) : 0",
                        "Reaktionszeit    ( in ms, 0 = unendlich ) : 0", "Maskierung : N", "",
                        "zufaellige Reihenfolge", "", "Testergebnisse :", "================", "1 a    0.500",
                        "1 a     0x10", "1 b    0x1p3", "0 b      inf", "0 c     -nan", "1 c    1e300",
                        "1 d 99999999", "0 d    0.700", "", "Kommentar nach Testende : ", ""}) {
    file += std::string(l) + "\r\n";
  }
  dir.Write("erg_inf/BAD.N01", file);
  const fs::path script = dir.Write("script.txt", "type 2\ntype bad.n01{Enter}\ntype {Enter}\ntype {Enter}\ntype e\n");
  const RunOutcome r = RunBin("kalvorin", dir.path(), HeadlessArgs(script, dir.path() / "screens.log"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string ps = ReadFile(dir.path() / "gstemp.ps");
  ASSERT_FALSE(ps.empty());
  // The texts of the page: "(text) x y T".
  const std::regex text(R"(\(([^()]*)\) [-0-9.]+ [-0-9.]+ T)");
  int texts = 0;
  for (auto it = std::sregex_iterator(ps.begin(), ps.end(), text); it != std::sregex_iterator(); ++it) {
    const std::string t = (*it)[1];
    ++texts;
    EXPECT_EQ(t.find("nan"), std::string::npos) << t;
    EXPECT_EQ(t.find("inf"), std::string::npos) << t;
    // No number longer than the fields of the sheet (a cell, a summary value).
    const std::regex number("[0-9]{7,}");
    EXPECT_FALSE(std::regex_search(t, number)) << t;
  }
  EXPECT_GT(texts, 10);
  // The garbage times count as 0: the mean of the 2 right answers with a
  // time and the others at 0 stays small.
  EXPECT_NE(ps.find("Mittelw.: 0.150"), std::string::npos) << ps.substr(0, 4000);
}

}  // namespace
}  // namespace kal::test
