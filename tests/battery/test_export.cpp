// The rows the export reads from result files: each test's trial line
// layout, the header's date, time and names, and the CSV fields.
#include <gtest/gtest.h>

#include "battery/export/result_export.h"
#include "platform/cp437.h"

namespace kal {
namespace {

// A result file: the 13 header lines, the test's own lines and the end
// comment.
std::vector<std::string> ResultFile(const std::vector<std::string>& own,
                                    const std::string& line6 = "Filename: Max.x01   Datum: 29.2.2024     Zeit: 23:59") {
  std::vector<std::string> lines = {"            Buchstaben lesen 1.2 ------------------------------------",
                                    "", "credit", "credit", std::string(71, '-'), line6, "",
                                    "Trials      : 1", "", "Untersucher : Frau Kah", "Patient     : Max",
                                    "Kommentar   : ", ""};
  lines.insert(lines.end(), own.begin(), own.end());
  for (const char* l : {"", "Kommentar nach Testende : ", ""}) lines.emplace_back(l);
  return lines;
}

struct LineCase {
  char letter;
  const char* line;
  std::string stimulus;
  const char* outcome;
  long rt;  // -1: none
  std::string group;
};

TEST(Export, TrialLineOfEachTest) {
  const LineCase cases[] = {
      {'n', "1 a    0.523", "a", "1", 523, ""},
      {'n', "2 Q ", "Q", "2", -1, ""},
      {'n', "0 b   12.345", "b", "0", 12345, ""},  // 12.345 s in the 8 columns
      {'c', "1 3 g G    0.800", "g G", "1", 800, "3"},
      {'o', "0   1.020  Baum", "Baum", "0", 1020, ""},
      {'o', "2          Haus", "Haus", "2", -1, ""},
      {'p', "1 2    0.655 Haus", "Haus", "1", 655, "2"},
      {'q', "0 1    1.250", "", "0", 1250, "1"},
      {'r', "1 0 4    0.987 ", "", "1", 987, "0"},
      {'j', "1 1  0.532  BAUM      Baum", "BAUM      Baum", "1", 532, "1"},
      {'j', "2 2         HUND      Mund", "HUND      Mund", "2", -1, "2"},
      // The sentence-picture line as the presenter writes it: a one-digit
      // answer code in column 3, the time in 5..10 (none for an omission).
      {'t', "0 3  0.523", "", "0", 523, "3"},
      {'t', "1 1 12.345", "", "1", 12345, "1"},
      {'t', "2 3 ", "", "2", -1, "3"},
  };
  for (const LineCase& c : cases) {
    const std::string file = std::string("MAX.") + c.letter + "01";
    std::string error;
    const auto run = ParseResultForExport(
        file, ResultFile({"", "Testergebnisse", "==============", c.line}), error);
    ASSERT_TRUE(run.has_value()) << c.line << ": " << error;
    ASSERT_EQ(run->trials.size(), 1u) << c.line;
    const ExportTrial& t = run->trials[0];
    EXPECT_EQ(t.stimulus, c.stimulus) << c.line;
    EXPECT_EQ(t.outcome, c.outcome[0]) << c.line;
    EXPECT_EQ(t.rt_ms.value_or(-1), c.rt) << c.line;
    EXPECT_EQ(t.group, c.group) << c.line;
    EXPECT_EQ(run->date, "2024-02-29");
    EXPECT_EQ(run->time, "23:59");
    EXPECT_EQ(run->patient, "Max");
    EXPECT_EQ(run->examiner, "Frau Kah");
  }
}

TEST(Export, LinesThatCannotBeReadNameTheirLine) {
  const struct {
    char letter;
    const char* line;
    const char* why;
  } cases[] = {
      {'n', "3 a    0.523", "outcome"},
      {'n', "1 a ", "without a reaction time"},
      {'n', "1 a   0,523", "no number"},
      {'c', "1 x A O    0.612", "pair category"},
      {'r', "1 1 x    0.600", "word count"},
      {'t', "1 a  0.500", "answer code"},
      // Kinds the test's evaluation counts in none of its categories.
      {'c', "1 4 A O    0.612", "pair category 4 in column 3 is none of 0 to 3"},
      {'p', "1 3    0.655 Haus", "group 3 in column 3 is none of 1 to 2"},
      {'q', "1 0    0.700", "expected key 0"},
      {'r', "1 2 4    0.600 ", "repetition 2"},
      {'j', "1 0  0.532  BAUM      Baum", "pair type 0"},
      {'t', "1 4  0.500", "answer code 4"},
      {'t', "0 0  0.500", "answer code 0"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto run = ParseResultForExport(std::string("MAX.") + c.letter + "01",
                                          ResultFile({"", "Testergebnisse", "=====", c.line}), error);
    EXPECT_FALSE(run.has_value()) << c.line;
    EXPECT_NE(error.find("line 17"), std::string::npos) << c.line << ": " << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.line << ": " << error;
  }
  std::string error;
  EXPECT_FALSE(ParseResultForExport("MAX.N01", ResultFile({"1 a    0.5"}), error).has_value());
  EXPECT_NE(error.find("Testergebnisse"), std::string::npos) << error;
  EXPECT_FALSE(ParseResultForExport("MAX.N01", ResultFile({"", "Testergebnisse", "="}, "Filename: x"), error)
                   .has_value());
  EXPECT_NE(error.find("date"), std::string::npos) << error;
}

TEST(Export, ResultFileNames) {
  for (const char* name : {"MUELLER.N01", "mueller.t99", "A.G00", "X.j12"}) EXPECT_TRUE(IsResultFileName(name)) << name;
  for (const char* name : {"MUELLER.X01", "MUELLER.N1", "MUELLER.N001", "MUELLER_N01.PDF", "NOTIZ.TXT", ".N01",
                           "MUELLER.NA1", "PROBE.SAT"}) {
    EXPECT_FALSE(IsResultFileName(name)) << name;
  }
}

TEST(Export, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
  EXPECT_EQ(CsvField("Haus"), "Haus");
  EXPECT_EQ(CsvField(""), "");
  EXPECT_EQ(CsvField("Weiß, Jürgen"), "\"Weiß, Jürgen\"");
  EXPECT_EQ(CsvField("Dr. \"Mo\""), "\"Dr. \"\"Mo\"\"\"");
  EXPECT_EQ(CsvField("a\nb"), "\"a\nb\"");
  EXPECT_EQ(CsvHeaderRow(),
            "file,test,patient,examiner,date,time,trial,stimulus,outcome,rt_ms,group,words,position,list,picture\r\n");
}

}  // namespace
}  // namespace kal
