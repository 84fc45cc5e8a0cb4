// The rows the export reads from result files: each test's trial line
// layout, the header's date, time and names, and the CSV fields.
#include <gtest/gtest.h>

#include "battery/decision_sheet.h"
#include "battery/export/result_export.h"
#include "battery/letter_comparison/letter_comparison.h"
#include "battery/letter_reading/letter_reading.h"
#include "battery/word_matching/word_matching.h"
#include "battery/word_picture/picture_test.h"
#include "battery/word_reading/word_reading.h"
#include "platform/cp437.h"
#include "platform/files.h"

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
      // Wider than the field's 3 decimals allow: no time, as the evaluation reads it.
      {'n', "1 a 88888888", "\"88888888\" is no number"},
      {'t', "1 1  100.00", "\"100.0\" is no number"},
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

// --- the export's rows against the evaluation's counting ---------------------------

// The trial lines of a result file as the evaluations take them: after the
// rule of "=" up to the first empty line.
std::vector<std::string> TrialLinesOf(const std::vector<std::string>& lines) {
  std::vector<std::string> trials;
  size_t i = 0;
  while (i < lines.size() && (lines[i].empty() || lines[i].find_first_not_of('=') != std::string::npos)) ++i;
  for (++i; i < lines.size() && !lines[i].empty(); ++i) trials.push_back(lines[i]);
  return trials;
}

// The rows of one kind (`group`, or all rows when it is empty) counted as
// the evaluations count: the outcome and, for answered trials, the time.
OutcomeCounts CountRows(const ExportedRun& run, const std::string& group) {
  OutcomeCounts c;
  for (const ExportTrial& t : run.trials) {
    if (!group.empty() && t.group != group) continue;
    c.Add(t.outcome, t.rt_ms ? *t.rt_ms / 1000.0 : 0.0);
  }
  c.Finish();
  return c;
}

void ExpectSameCounts(const OutcomeCounts& rows, const OutcomeCounts& evaluation, const std::string& what) {
  EXPECT_EQ(rows.right, evaluation.right) << what;
  EXPECT_EQ(rows.wrong, evaluation.wrong) << what;
  EXPECT_EQ(rows.omitted, evaluation.omitted) << what;
  EXPECT_EQ(rows.total, evaluation.total) << what;
  EXPECT_NEAR(rows.right_time, evaluation.right_time, 1e-9) << what;
  EXPECT_NEAR(rows.wrong_time, evaluation.wrong_time, 1e-9) << what;
}

// Every real result file of the tests' own end-to-end runs: the export's
// rows give, kind by kind, the counts and mean times the test's evaluation
// computes from the same trial lines.
TEST(Export, RowsOfRealResultFilesCountAsTheEvaluationCounts) {
  const char* const files[] = {
      "letter_reading/MUELLER.N01",  "letter_comparison/MUELLER.C01", "letter_comparison/FOLGE.C01",
      "word_reading/MUELLER.O01",    "lexical_decision/ZWEI.P01",     "lexical_decision/FIX.P01",
      "verbal_comparison/REIM.Q01",  "verbal_comparison/PAARE.Q01",   "word_matching/WORT.R01",
      "word_picture/MUELLER.J01",    "sentence_picture/EINS.T01",     "sentence_picture/ZWEI.T01",
      "sentence_picture/DREI.T01"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const fs::path path = fs::path(KAL_TEST_DATA) / "golden" / name;
    const auto lines = ReadTextLines(path);
    ASSERT_TRUE(lines.has_value());
    std::string error;
    const auto run = ParseResultForExport(path.filename().string(), *lines, error);
    ASSERT_TRUE(run.has_value()) << error;
    const std::vector<std::string> trials = TrialLinesOf(*lines);
    ASSERT_EQ(run->trials.size(), trials.size());
    ASSERT_FALSE(trials.empty());
    switch (run->test) {
      case 'n':
        ExpectSameCounts(CountRows(*run, ""), CountLetterReading("", trials, nullptr).category[2], "all");
        break;
      case 'o':
        ExpectSameCounts(CountRows(*run, ""), CountWordReading(trials, nullptr), "all");
        break;
      case 'c': {
        const LetterComparisonCounts c = CountLetterComparison("", trials, nullptr);
        for (int k = 0; k < 4; ++k) ExpectSameCounts(CountRows(*run, std::to_string(k)), c.category[k], "kind");
        ExpectSameCounts(CountRows(*run, ""), c.category[4], "all");
        break;
      }
      case 'p':
      case 'q': {
        const DecisionCounts c = CountDecisionLines("", trials, nullptr);
        for (int k = 1; k <= 2; ++k) ExpectSameCounts(CountRows(*run, std::to_string(k)), c.category[k - 1], "kind");
        ExpectSameCounts(CountRows(*run, ""), c.category[2], "all");
        break;
      }
      case 'r': {
        const WordMatchingCounts c = CountWordMatching("", trials, nullptr);
        for (int k = 0; k <= 1; ++k) ExpectSameCounts(CountRows(*run, std::to_string(k)), c.category[k], "kind");
        ExpectSameCounts(CountRows(*run, ""), c.category[2], "all");
        // The regions of the copies: seen and found, as the position table.
        std::array<std::array<int, 7>, 7> seen{}, hits{};
        for (const ExportTrial& t : run->trials) {
          if (t.position.empty()) continue;
          const int a = t.position[0] - '0', b = t.position[2] - '0';
          ++seen[a][b];
          if (t.outcome == '1') ++hits[a][b];
        }
        for (int a = 1; a <= 5; ++a) {
          for (int b = 1; b <= 5; ++b) {
            EXPECT_EQ(seen[a][b], c.seen[a][b]) << a << " " << b;
            EXPECT_EQ(hits[a][b], c.hits[a][b]) << a << " " << b;
          }
        }
        break;
      }
      case 'j':
      case 't': {
        const int kinds = run->test == 'j' ? 2 : 3;
        const std::vector<OutcomeCounts> c = CountPictureLines(trials, kinds, nullptr);
        for (int k = 1; k <= kinds; ++k) {
          ExpectSameCounts(CountRows(*run, std::to_string(k)), c[static_cast<size_t>(k - 1)], "kind");
        }
        ExpectSameCounts(CountRows(*run, ""), c[static_cast<size_t>(kinds)], "all");
        break;
      }
      default:
        ADD_FAILURE() << "no evaluation for test " << run->test;
    }
  }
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
