// Quick starts through the main menu, headless with a script: recording
// with "C" while the menu refuses other keys, replaying with "A" in the same
// session as the next run number, and the ways a recording or a replay ends
// early (ESC, an empty name, a name that does not exist, all 99 run numbers
// used) -- each leaves the program at its menu, never in a loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "framework/timing_record.h"
#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

// Letter reading from the menu with the built-in alphabet and no
// presentation time: key, header form and the two parameters.
std::string LetterRun(const std::string& name, int trials) {
  return HeaderForm('1', name, trials, "Sitzung") +
         "type {Enter}\n"   // presentation time 0
         "type {Enter}\n";  // letter file: the built-in alphabet
}

// The instruction screen, five practice trials and one recorded trial, no
// end comment, no floppy copy, the sheet looked at and not printed.
const char kTrialsAndEnd[] =
    "type {Space}\n"
    "respond right 300\nrespond right 300\nrespond right 300\n"
    "respond right 300\nrespond right 300\n"
    "respond left 640\n"
    "type {Enter}\n"
    "type {Enter}\n"
    "type {Enter}\n"
    "type {Enter}\n";

class QuickStartMenuRun : public MenuRig {
 protected:
  std::vector<std::string> SatFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      const std::string n = e.path().filename().string();
      if (n.size() > 4 && (n.substr(n.size() - 4) == ".SAT" || n.substr(n.size() - 4) == ".sat")) {
        names.push_back(n);
      }
    }
    return names;
  }
};

TEST_F(QuickStartMenuRun, RecordedWithCThenReplayedWithAInTheSameSession) {
  const RunOutcome r = Run("type c\n"
                           "type {Space}\n"  // the explanation screen
                           "type 2\n"        // an evaluation: refused while recording
                           + LetterRun("Menue", 1) +
                           "type menue{Enter}\n"  // the quick-start file's name
                           + kTrialsAndEnd +
                           "type a\n"
                           "type menue{Enter}\n"
                           "type {Space}\n"  // " Mit <Leertaste> starten ! "
                           + kTrialsAndEnd + "type e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_TRUE(Shown("Bitte Testprogramm für Schnellstart starten - <ESC> Abbruch !"));
  // The refused key left recording on: the run after it wrote the file,
  // and no evaluation was started.
  EXPECT_FALSE(Shown("Name der Datei, die die Auswertungs-Daten enthält:"));
  EXPECT_TRUE(Shown("Name der zu startenden Schnellstartdatei :"));
  EXPECT_EQ(SatFiles(), (std::vector<std::string>{"MENUE.SAT"}));
  const std::vector<std::string> sat = Lines(ReadFile(dir_.path() / "MENUE.SAT"));
  ASSERT_GE(sat.size(), 10u);
  EXPECT_EQ(sat[0], "Schnellstart-Datei : menue.sat");
  EXPECT_EQ(sat[3], "Dateiname     : Menue");
  EXPECT_EQ(sat[9], "1 KALVORIN-Buchstaben-lesen");

  const std::vector<std::string> first = Lines(ReadFile(dir_.data() / "MENUE.N01"));
  const std::vector<std::string> second = Lines(ReadFile(dir_.data() / "MENUE.N02"));
  ASSERT_GE(first.size(), 14u);
  ASSERT_EQ(second.size(), first.size());
  EXPECT_EQ(second[5].rfind("Filename: Menue.n02   Datum: 8.11.1995", 0), 0u) << second[5];
  // Everything the examiner entered comes back, up to the trial lines
  // (whose letters are drawn at random).
  const size_t trials_begin = static_cast<size_t>(
      std::find(first.begin(), first.end(), "================") - first.begin());
  ASSERT_LT(trials_begin, first.size());
  for (size_t i = 6; i <= trials_begin; ++i) EXPECT_EQ(second[i], first[i]) << "line " << i + 1;
  EXPECT_EQ(second[trials_begin + 1].substr(0, 1) + second[trials_begin + 1].substr(4), "0   0.640");
  EXPECT_EQ(second[7], "Trials      : 1");
  EXPECT_EQ(second[9], "Untersucher : Frau Kah");
  EXPECT_FALSE(fs::exists(dir_.data() / "MENUE.N03"));
}

// Ways out of a recording or a replay; the program goes on at its menu.
struct EarlyEndCase {
  const char* what;
  std::function<void(const ScratchDir&)> prepare;
  std::vector<std::string> args;
  std::string script;
  std::string shown;      // a text some screen shows ("" for none)
  std::string not_shown;  // a text no screen shows ("" for none)
  std::vector<std::string> sat_files;
  std::vector<std::string> result_files;
};

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The result files of the data directory (a run's timing record beside its
// result file left out).
std::vector<std::string> ResultFiles(const fs::path& data) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(data)) {
    const std::string name = e.path().filename().string();
    if (!name.ends_with(kTimingRecordSuffix)) names.push_back(name);
  }
  return Sorted(names);
}

// A quick-start file as the program writes it, for the letter reading test.
std::string SatFor(const std::string& name) {
  return "Schnellstart-Datei : probe.sat\r\n====================\r\n\r\n"
         "Dateiname     : " + name + "\r\nTrialanzahl   : 1\r\nUntersucher   : U\r\n"
         "Patientenname : P\r\nKommentar     : K\r\n\r\n1 KALVORIN-Buchstaben-lesen\r\n\r\n"
         "Buchstabendatei : \r\nReihenfolge    : 1\r\n"
         "Darbietungsdauer ( in ms, 0 = unendlich ) : 0\r\n"
         "Reaktionszeit    ( in ms, 0 = unendlich ) : 0\r\nMaskierung : N\r\n";
}

// A status message shown during a pause is not in the screen log (the
// module tests read it); here a script of one menu key "e" shows that
// nothing else waited for a key.
TEST_F(QuickStartMenuRun, EarlyEndsLeaveTheProgramAtItsMenu) {
  const std::vector<EarlyEndCase> cases = {
      {"ESC on the explanation leaves recording off", nullptr, {},
       "type c\ntype {Esc}\ntype e\n", "Der folgende Teil ist ein Hilfsmittel",
       "Bitte Testprogramm für Schnellstart starten", {}, {}},
      {"ESC in the menu ends the recording: the next run asks no name", nullptr, {},
       "type c\ntype {Space}\ntype {Esc}\n" + LetterRun("Ohne", 1) + kTrialsAndEnd + "type e\n",
       "Bitte Testprogramm für Schnellstart starten", "Name unter dem die Schnellstartdatei", {},
       {"OHNE.N01"}},
      {"an empty quick-start name: the run goes on without a file", nullptr, {},
       "type c\ntype {Space}\n" + LetterRun("Leer", 1) + "type {Enter}\n" + kTrialsAndEnd + "type e\n",
       "Name unter dem die Schnellstartdatei gespeichert wird :", "", {}, {"LEER.N01"}},
      {"a name on the command line that does not exist", nullptr, {"xyz"}, "type e\n",
       "", "", {}, {}},
      {"a path on the command line is not followed",
       [](const ScratchDir& d) { d.Write("erg_inf/GEHEIM.SAT", SatFor("Geheim")); }, {"erg_inf/geheim"},
       "type e\n", "", "", {}, {}},
      {"menu key A without any quick-start file", nullptr, {}, "type a\ntype e\n",
       "", "Name der zu startenden", {}, {}},
      {"a replay whose 99 run numbers are all used",
       [](const ScratchDir& d) {
         d.Write("VOLL.SAT", SatFor("Voll"));
         for (int n = 1; n <= 99; ++n) {
           d.Write("erg_inf/VOLL.N" + std::string(n < 10 ? "0" : "") + std::to_string(n), "x\r\n");
         }
       },
       {"voll"}, "type e\n", "", "Mit <Leertaste> starten",
       {"VOLL.SAT"}, {}},
  };
  for (const EarlyEndCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_.data());
    fs::create_directories(dir_.data());
    for (const std::string& n : SatFiles()) fs::remove(dir_.path() / n);
    if (c.prepare) c.prepare(dir_);
    const std::vector<std::string> before = ResultFiles(dir_.data());
    const RunOutcome r = Run(c.script, c.args);
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    if (!c.shown.empty()) {
      EXPECT_TRUE(Shown(c.shown)) << c.shown;
    }
    if (!c.not_shown.empty()) {
      EXPECT_FALSE(Shown(c.not_shown)) << c.not_shown;
    }
    EXPECT_EQ(Sorted(SatFiles()), Sorted(c.sat_files));
    // The result files are those made beforehand plus the ones expected.
    std::vector<std::string> expected = before;
    for (const std::string& f : c.result_files) {
      if (std::find(expected.begin(), expected.end(), f) == expected.end()) expected.push_back(f);
    }
    EXPECT_EQ(ResultFiles(dir_.data()), Sorted(expected));
    // Each run that made a file left its timing record beside it.
    for (const std::string& f : c.result_files) EXPECT_TRUE(fs::exists(TimingRecordPath(dir_.data() / f))) << f;
    ASSERT_FALSE(screens_.empty());
    EXPECT_NE(screens_.back().Text().find("Und tschüss..."), std::string::npos) << screens_.back().Text();
  }
}

}  // namespace
}  // namespace kal::test
