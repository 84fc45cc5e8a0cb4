// F8 in the real programs, headless with a script and the stock pages: on
// the main menu, on a test's form with a half-typed field, in an
// evaluation's file question and in setup (F7 and F8), each back with ESC to
// the same screen; during a run's trials F8 opens nothing and changes
// neither the result file nor the reaction times.
#include <gtest/gtest.h>

#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

class ManualRun : public MenuRig {
 protected:
  // Indices of the logged screens that show the manual with this title.
  std::vector<size_t> ManualScreens(const std::string& title) const {
    std::vector<size_t> found;
    for (size_t i = 0; i < screens_.size(); ++i) {
      if (screens_[i].Row(2).find("Handbuch - " + title) != std::string::npos) found.push_back(i);
    }
    return found;
  }
  // The screens around a stretch of viewer screens [first, last]: the one
  // before it and the one after it must be the same.
  void ExpectSameScreenAround(size_t first, size_t last) const {
    ASSERT_GE(first, 1u);
    ASSERT_LT(last + 1, screens_.size());
    EXPECT_EQ(screens_[last + 1].Text(), screens_[first - 1].Text())
        << "before:\n" << screens_[first - 1].Text() << "\nafter:\n" << screens_[last + 1].Text();
  }
};

TEST_F(ManualRun, OnTheMenuAndBack) {
  const RunOutcome r = Run("type {F8}\ntype {PgDn}\ntype {Esc}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<size_t> viewer = ManualScreens("Übersicht und Hauptmenü");
  ASSERT_EQ(viewer, (std::vector<size_t>{1, 2}));
  EXPECT_NE(screens_[0].Text().find("Hauptmenü"), std::string::npos);
  EXPECT_NE(screens_[1].Text().find("KALVORIN-DIAGNOSTIK ist eine Sammlung"), std::string::npos);
  EXPECT_EQ(screens_[1].Text().find("KALVORIN-DIAGNOSTIK ist eine Sammlung") ==
                screens_[2].Text().find("KALVORIN-DIAGNOSTIK ist eine Sammlung"),
            false);  // PgDn scrolled on
  ExpectSameScreenAround(1, 2);
}

TEST_F(ManualRun, OnATestFormWithAHalfTypedFieldAndBack) {
  const RunOutcome r = Run(
      "type 1\n"
      "type MUEL{F8}\n"
      "type {Esc}\n"
      "type LER\n"
      "type {Backspace}{Backspace}{Backspace}{Backspace}{Backspace}{Backspace}{Backspace}{Enter}\n"  // no name: back
      "type e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<size_t> viewer = ManualScreens("Test: Buchstaben lesen");
  ASSERT_EQ(viewer.size(), 1u);
  const LoggedScreen& before = screens_[viewer[0] - 1];
  EXPECT_NE(before.Row(6).find("MUEL"), std::string::npos) << before.Text();
  ExpectSameScreenAround(viewer[0], viewer[0]);
  // The field goes on from what was typed before F8.
  EXPECT_NE(screens_[viewer[0] + 4].Row(6).find("MUELLER"), std::string::npos) << screens_[viewer[0] + 4].Text();
  EXPECT_TRUE(fs::is_empty(dir_.data()));
}

TEST_F(ManualRun, InAnEvaluationsFileQuestion) {
  const RunOutcome r = Run("type 0\ntype {F8}\ntype {Esc}\ntype {Esc}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<size_t> viewer = ManualScreens("Test: Wort-Bild");
  ASSERT_EQ(viewer.size(), 1u);
  ExpectSameScreenAround(viewer[0], viewer[0]);
}

TEST_F(ManualRun, InSetupWithItsOwnF7AndWithF8) {
  const RunOutcome r = Run("type s\ntype {F7}\ntype {Esc}\ntype {F8}\ntype {Tab}\ntype {Esc}\ntype {Esc}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<size_t> viewer = ManualScreens("Setup und Drucken");
  ASSERT_EQ(viewer.size(), 2u);
  ExpectSameScreenAround(viewer[0], viewer[0]);
  // Tab walked on to the next page; ESC still comes back to setup's screen.
  ASSERT_EQ(ManualScreens("Export der Daten").size(), 1u);
  ExpectSameScreenAround(viewer[1], viewer[1] + 1);
  EXPECT_NE(screens_[viewer[0] - 1].Text().find("<F7> Handbuch"), std::string::npos);
}

// One letter reading run of three trials; the patient breaks off in the
// second (which is lost) and the examiner goes on with `key` at the abort
// question on the graphics screen (every key but "J" goes on).
std::string RunWithAbortQuestion(const std::string& key) {
  return HeaderForm('1', "Zeit", 3) + "type {Enter}\ntype {Enter}\ntype {Space}\n"
         "respond right 300\nrespond right 300\nrespond right 300\nrespond right 300\nrespond right 300\n"
         "respond right 611\n"
         "respond ctrl 100\n"
         "type " + key + "\n"
         "respond left 822\n"
         "type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\ntype e\n";
}

TEST_F(ManualRun, F8DuringTheTrialsOpensNothingAndChangesNoResult) {
  const fs::path plain_log = dir_.path() / "plain.tsv";
  const RunOutcome plain = Run(RunWithAbortQuestion("n"), {"--timing-log", plain_log.string()});
  ASSERT_EQ(plain.exit_code, 0) << Describe(plain);
  const std::string plain_file = ReadFile(dir_.data() / "ZEIT.N01");
  fs::remove(dir_.data() / "ZEIT.N01");

  const fs::path f8_log = dir_.path() / "f8.tsv";
  const RunOutcome f8 = Run(RunWithAbortQuestion("{F8}"), {"--timing-log", f8_log.string()});
  ASSERT_EQ(f8.exit_code, 0) << Describe(f8);
  EXPECT_TRUE(ManualScreens("").empty());
  EXPECT_EQ(ReadFile(dir_.data() / "ZEIT.N01"), plain_file);
  EXPECT_NE(plain_file.find("0.822"), std::string::npos) << plain_file;

  const std::vector<TimingRow> a = ReadTimingLog(plain_log), b = ReadTimingLog(f8_log);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.size(), 8u);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(b[i].trial, a[i].trial);
    EXPECT_EQ(b[i].rt, a[i].rt) << "trial " << a[i].trial;
    EXPECT_EQ(b[i].response - b[i].onset, a[i].response - a[i].onset) << "trial " << a[i].trial;
  }
}

}  // namespace
}  // namespace kal::test
