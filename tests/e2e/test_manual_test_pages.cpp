// F8 on the form of each test run by the main program and in its
// evaluation's file choice: the viewer shows that test's page
// (handbuch/test_<letter>.txt) and ESC brings back exactly the screen that
// was there; the screen log of the real program, headless with a script.
#include <gtest/gtest.h>

#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

// A test run by the main program: its menu keys of the run and of the
// evaluation, its result-file letter (its page), the title in the header
// box of its screens, the page's first line, and a result file (under
// tests/data/golden) for the evaluation's choice to list.
struct PageCase {
  char run_key, evaluation_key;
  char letter;
  const char* screen;
  const char* page_title;
  const char* result_file;
};

const PageCase kTests[] = {
    {'3', '4', 'c', "Vergleichen von Buchstaben", "Test: Buchstaben vergleichen", "letter_comparison/MUELLER.C01"},
    {'5', '6', 'o', "Lesen von W\xC3\xB6rtern", "Test: W\xC3\xB6rter lesen", "word_reading/MUELLER.O01"},
    {'D', 'F', 'p', "Lexical decision", "Test: Lexical decision", "lexical_decision/ZWEI.P01"},
    {'G', 'H', 'q', "verbales Vergleichsurteil", "Test: verbales Vergleichsurteil", "verbal_comparison/REIM.Q01"},
    {'I', 'J', 'r', "Word matching", "Test: Word matching", "word_matching/WORT.R01"},
    {'K', 'L', 't', "Satz-Bild", "Test: Satz-Bild", "sentence_picture/EINS.T01"},
};

class ManualOfEachTest : public MenuRig, public ::testing::WithParamInterface<PageCase> {
 protected:
  // F8 at the first field after the menu key (the file name of the form, or
  // the choice of files of the evaluation), back with ESC; ESC again leaves
  // the screen and "e" ends the program. The form comes first, so that the
  // result file the evaluation lists is the only one in erg_inf.
  void ExpectPageAndReturn(bool evaluation);
};

void ManualOfEachTest::ExpectPageAndReturn(bool evaluation) {
  const PageCase& c = GetParam();
  const char menu_key = evaluation ? c.evaluation_key : c.run_key;
  SCOPED_TRACE(std::string("menu key ") + menu_key);
  ScratchDir& dir = dir_;
  std::string listed;
  if (evaluation) {
    const fs::path file = fs::path(KAL_TEST_DATA) / "golden" / c.result_file;
    fs::copy_file(file, dir.data() / file.filename());
    listed = file.stem().string();
  }
  const RunOutcome r = Run(std::string("type ") + menu_key + "\ntype {F8}\ntype {Esc}\ntype {Esc}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<LoggedScreen>& screens = screens_;

  std::vector<size_t> viewer;
  for (size_t i = 0; i < screens.size(); ++i) {
    if (screens[i].Row(2).find("Handbuch - ") != std::string::npos) viewer.push_back(i);
  }
  ASSERT_EQ(viewer.size(), 1u);
  const size_t v = viewer[0];
  ASSERT_GE(v, 1u);
  ASSERT_LT(v + 1, screens.size());
  const LoggedScreen& page = screens[v];
  EXPECT_NE(page.Row(2).find(std::string("Handbuch - ") + c.page_title), std::string::npos) << page.Text();
  EXPECT_NE(page.Row(2).find(")  "), std::string::npos) << "title cut: " << page.Row(2);
  EXPECT_NE(page.Row(3).find(std::string("handbuch/test_") + c.letter + ".txt"), std::string::npos) << page.Text();
  EXPECT_EQ(page.Text().find("fehlt im Programmverzeichnis"), std::string::npos) << page.Text();

  // F8 was pressed on the test's own screen, and ESC brought it back.
  const LoggedScreen& before = screens[v - 1];
  EXPECT_NE(before.Row(2).find(c.screen), std::string::npos) << before.Text();
  EXPECT_NE(before.Text().find(evaluation ? listed : std::string("Name des Datenfiles")), std::string::npos)
      << before.Text();
  EXPECT_EQ(screens[v + 1].Text(), before.Text()) << "before:\n" << before.Text() << "\nafter:\n"
                                                 << screens[v + 1].Text();
  // Nothing was written: the form was left before a result file was made.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir.data())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, evaluation ? 1u : 0u);
}

TEST_P(ManualOfEachTest, F8OnTheFormAndTheFileChoiceShowsTheTestsPageAndEscReturns) {
  ExpectPageAndReturn(/*evaluation=*/false);
  ExpectPageAndReturn(/*evaluation=*/true);
}

INSTANTIATE_TEST_SUITE_P(EveryTest, ManualOfEachTest, ::testing::ValuesIn(kTests),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                           return std::string(1, info.param.letter);
                         });

}  // namespace
}  // namespace kal::test
