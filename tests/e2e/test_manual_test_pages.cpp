// F8 on the form of each test run by the main program and in its
// evaluation's file choice: the viewer shows that test's page
// (handbuch/test_<letter>.txt) and ESC brings back exactly the screen that
// was there; the screen log of the real program, headless with a script.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace kal::test {
namespace {

struct PageCase {
  char menu_key;
  char letter;             // the test's result-file letter: its page
  const char* screen;      // in the header box of the test's screens
  const char* page_title;  // the page's first line
  const char* result_file; // under tests/data/golden, listed in the evaluation's choice (or none)
};

const PageCase kCases[] = {
    {'3', 'c', "Vergleichen von Buchstaben", "Test: Buchstaben vergleichen", nullptr},
    {'4', 'c', "Vergleichen von Buchstaben", "Test: Buchstaben vergleichen", "letter_comparison/MUELLER.C01"},
    {'5', 'o', "Lesen von W\xC3\xB6rtern", "Test: W\xC3\xB6rter lesen", nullptr},
    {'6', 'o', "Lesen von W\xC3\xB6rtern", "Test: W\xC3\xB6rter lesen", "word_reading/MUELLER.O01"},
    {'D', 'p', "Lexical decision", "Test: Lexical decision", nullptr},
    {'F', 'p', "Lexical decision", "Test: Lexical decision", "lexical_decision/ZWEI.P01"},
    {'G', 'q', "verbales Vergleichsurteil", "Test: verbales Vergleichsurteil", nullptr},
    {'H', 'q', "verbales Vergleichsurteil", "Test: verbales Vergleichsurteil", "verbal_comparison/REIM.Q01"},
    {'I', 'r', "Word matching", "Test: Word matching", nullptr},
    {'J', 'r', "Word matching", "Test: Word matching", "word_matching/WORT.R01"},
    {'K', 't', "Satz-Bild", "Test: Satz-Bild", nullptr},
    {'L', 't', "Satz-Bild", "Test: Satz-Bild", "sentence_picture/EINS.T01"},
};

TEST(ManualOfEachTest, F8OnTheFormAndTheFileChoiceShowsTheTestsPageAndEscReturns) {
  for (const PageCase& c : kCases) {
    SCOPED_TRACE(std::string("menu key ") + c.menu_key);
    ScratchDir dir(/*with_stock_data=*/true);
    dir.Write("Drucker.dat", PrinterSettingsFile());
    std::string listed;
    if (c.result_file != nullptr) {
      const fs::path file = fs::path(KAL_TEST_DATA) / "golden" / c.result_file;
      fs::copy_file(file, dir.data() / file.filename());
      listed = file.stem().string();
    }
    // The key, F8 at the first field (the file name, or the choice of
    // files), back with ESC, ESC again leaves the screen, "e" ends.
    std::vector<LoggedScreen> screens;
    const RunOutcome r = RunScripted(
        dir, std::string("type ") + c.menu_key + "\ntype {F8}\ntype {Esc}\ntype {Esc}\ntype e\n", &screens);
    ASSERT_EQ(r.exit_code, 0) << r.err;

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
    EXPECT_NE(page.Row(3).find(std::string("handbuch/test_") + c.letter + ".txt"), std::string::npos)
        << page.Text();
    EXPECT_EQ(page.Text().find("fehlt im Programmverzeichnis"), std::string::npos) << page.Text();

    // F8 was pressed on the test's own screen, and ESC brought it back.
    const LoggedScreen& before = screens[v - 1];
    EXPECT_NE(before.Row(2).find(c.screen), std::string::npos) << before.Text();
    if (!listed.empty()) {
      EXPECT_NE(before.Text().find(listed), std::string::npos) << before.Text();
    } else {
      EXPECT_NE(before.Text().find("Name des Datenfiles"), std::string::npos) << before.Text();
    }
    EXPECT_EQ(screens[v + 1].Text(), before.Text()) << "before:\n" << before.Text() << "\nafter:\n"
                                                   << screens[v + 1].Text();
    // Nothing was written: the form was left before a result file was made.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.data())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, listed.empty() ? 0u : 1u);
  }
}

}  // namespace
}  // namespace kal::test
