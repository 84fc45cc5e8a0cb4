// The main program run headless with a script: the menu, its redraw, the
// exit, and the ways start-up can go wrong.
#include <gtest/gtest.h>

#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

class MenuRun : public MenuRig {
 protected:
  MenuRun() : MenuRig(!kWithStockData) {}
};

TEST_F(MenuRun, MenuMatchesGoldenScreen) {
  const RunOutcome r = Run("type e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  ASSERT_GE(screens_.size(), 2u);
  const std::string diff = CompareWithGolden(screens_[0].Text(), "menu.screen");
  EXPECT_TRUE(diff.empty()) << diff << "\n" << screens_[0].Text();
}

TEST_F(MenuRun, KeysOutsideTheTableRedrawTheMenu) {
  for (const char* key : {"{Esc}", "x", "{F1}"}) {
    const RunOutcome r = Run(std::string("type ") + key + "\ntype e\n");
    ASSERT_EQ(r.exit_code, 0) << key << "\n" << Describe(r);
    ASSERT_EQ(screens_.size(), 3u) << key;
    EXPECT_EQ(screens_[1].Text(), screens_[0].Text()) << key;
    EXPECT_NE(screens_[0].Text().find("Hauptmenü"), std::string::npos);
  }
}

TEST_F(MenuRun, EitherCaseOfEEndsWithTheExitScreen) {
  for (const char* key : {"e", "E"}) {
    const RunOutcome r = Run(std::string("type ") + key + "\n");
    ASSERT_EQ(r.exit_code, 0) << key << "\n" << Describe(r);
    ASSERT_FALSE(screens_.empty());
    const LoggedScreen& last = screens_.back();
    EXPECT_EQ(last.Row(3), "Und tschüss...") << last.Text();
    // The black frame covers rows 2 to 25: only the header's top border stays.
    EXPECT_EQ(last.Row(2), "");
    EXPECT_EQ(last.Row(1).rfind("   ╔═", 0), 0u) << last.Text();
    for (size_t row = 4; row <= 25; ++row) EXPECT_EQ(last.Row(row), "") << "row " << row;
  }
}

TEST_F(MenuRun, MissingDataDirectoryIsNamed) {
  fs::remove_all(dir_.data());
  const RunOutcome r = Run("type e\n");
  EXPECT_EQ(r.exit_code, 2) << Describe(r);  // a run-time error: path not found
  EXPECT_NE(r.err.find("Laufzeitfehler 3"), std::string::npos) << Describe(r);
  EXPECT_NE(r.err.find((dir_.path() / "erg_inf").string() + " fehlt"), std::string::npos) << Describe(r);
  // The installed program has no README: it names the start command, and
  // the system's text is German.
  EXPECT_NE(r.err.find("kalvorin-start legt das Programmverzeichnis ~/kalvorin an"), std::string::npos)
      << Describe(r);
  EXPECT_NE(r.err.find("(Datei oder Verzeichnis nicht gefunden)"), std::string::npos) << Describe(r);
}

TEST_F(MenuRun, ExhaustedScriptEndsWithCodeThree) {
  const RunOutcome r = Run("# one key only\ntype {Esc}\n");
  EXPECT_EQ(r.exit_code, 3) << Describe(r);
  EXPECT_NE(r.err.find("script.txt:2"), std::string::npos) << Describe(r);
}

TEST_F(MenuRun, MissingSettingsFileShowsTheReminderBeforeTheMenu) {
  fs::remove(dir_.path() / "Drucker.dat");
  const RunOutcome r = Run("type {Enter}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  ASSERT_EQ(screens_.size(), 3u);
  const LoggedScreen& reminder = screens_[0];
  // Centred: (80 - 61) div 2 blanks before the 61 characters.
  EXPECT_EQ(reminder.Row(25), std::string(9, ' ') + "Bitte bei nächster Gelegenheit Setup durchführen !!! <Return>")
      << reminder.Text();
  for (size_t row = 1; row < 25; ++row) EXPECT_EQ(reminder.Row(row), "") << "row " << row;
  EXPECT_NE(screens_[1].Text().find("Hauptmenü"), std::string::npos) << screens_[1].Text();
}

}  // namespace
}  // namespace kal::test
