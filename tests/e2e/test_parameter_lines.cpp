// The evaluations find a result file's trial lines after its results head
// ("Testergebnisse" and its rule), wherever it stands, and its parameter
// lines at their places in the test's layout: a file with a line after the
// ones its run writes is evaluated as the run's own file, one whose last
// parameter line is missing loses none of its trials, and one without a
// results head has none.
#include <gtest/gtest.h>

#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

struct Case {
  char menu_key;         // of the evaluation
  const char* golden;    // the run's own file, tests/data/golden/...
  const char* after = "";  // the keys of what follows the sheet
};

const Case kCases[] = {
    {'2', "letter_reading/MUELLER.N01"}, {'4', "letter_comparison/MUELLER.C01"},
    {'0', "word_picture/MUELLER.J01"},   {'l', "sentence_picture/EINS.T01"},
    {'j', "word_matching/WORT.R01"},     {'f', "lexical_decision/ZWEI.P01", "type {Esc}\ntype {Enter}\n"},
    {'h', "verbal_comparison/REIM.Q01"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.golden; }

std::vector<std::string> CrlfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
    lines.push_back(text.substr(from, at - from));
  }
  return lines;
}

std::string CrlfText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// The place of the empty line before "Testergebnisse": the parameter
// lines end just before it.
size_t ResultsHeadAt(const std::vector<std::string>& lines) {
  for (size_t i = 13; i + 1 < lines.size(); ++i) {
    if (lines[i].empty() && lines[i + 1].rfind("Testergebnisse", 0) == 0) return i;
  }
  return 0;
}

// The trial count of a sheet ("Trialanzahl : 3", "Trials      : 6").
std::string TrialCount(const std::vector<SheetPsText>& texts) {
  for (const SheetPsText& t : texts) {
    if (t.text.rfind("Trial", 0) == 0) return t.text;
  }
  return std::string();
}

class ParameterLines : public MenuRig, public ::testing::WithParamInterface<Case> {
 protected:
  ParameterLines() : MenuRig(!kWithStockData) {}

  // The file under the golden file's name, evaluated: the sheet's PostScript.
  std::string Evaluate(const std::vector<std::string>& lines) {
    const std::string name = fs::path(GetParam().golden).filename().string();
    dir_.Write("erg_inf/" + name, CrlfText(lines));
    const RunOutcome r = MenuRig::Evaluate(GetParam().menu_key, name.substr(0, name.find('.')), GetParam().after);
    EXPECT_EQ(r.exit_code, 0) << Describe(r);
    return ReadFile(dir_.path() / "gstemp.ps");
  }

  std::vector<std::string> Golden() const {
    return CrlfLines(ReadFile(fs::path(KAL_TEST_DATA) / "golden" / GetParam().golden));
  }
};

TEST_P(ParameterLines, ALineAfterTheRunsParameterLinesLeavesTheSheetAsItIs) {
  std::vector<std::string> lines = Golden();
  const size_t head = ResultsHeadAt(lines);
  ASSERT_GT(head, 13u);
  const std::string sheet = Evaluate(lines);
  ASSERT_FALSE(sheet.empty());
  lines.insert(lines.begin() + static_cast<long>(head), "Zusatz      : 1");
  EXPECT_EQ(Evaluate(lines), sheet);
}

TEST_P(ParameterLines, AMissingLastParameterLineLosesNoTrial) {
  std::vector<std::string> lines = Golden();
  const size_t head = ResultsHeadAt(lines);
  ASSERT_GT(head, 13u);
  const std::string count = TrialCount(ParseSheetTexts(Evaluate(lines)));
  ASSERT_FALSE(count.empty());
  lines.erase(lines.begin() + static_cast<long>(head) - 1);
  EXPECT_EQ(TrialCount(ParseSheetTexts(Evaluate(lines))), count);
}

// Without "Testergebnisse" over its rule no line is taken for a trial, as
// the export skips such a file.
TEST_P(ParameterLines, AFileWithoutItsResultsHeadHasNoTrials) {
  std::vector<std::string> lines = Golden();
  const size_t head = ResultsHeadAt(lines);
  ASSERT_GT(head, 13u);
  lines.erase(lines.begin() + static_cast<long>(head) + 1);
  const std::string count = TrialCount(ParseSheetTexts(Evaluate(lines)));
  ASSERT_GE(count.size(), 2u);
  EXPECT_EQ(count.substr(count.size() - 2), " 0") << count;
}

INSTANTIATE_TEST_SUITE_P(EveryTest, ParameterLines, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(1, info.param.menu_key);
                         });

}  // namespace
}  // namespace kal::test
