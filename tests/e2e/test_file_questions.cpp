// The stimulus file question of every test, run from the main menu headless
// with a script: without a file of the test's kind it says so and goes back
// to the menu; ESC at the question goes back to the menu; a default that is
// not there, or cannot be used, is refused by Return and left with ESC; a
// replayed quick start naming a file that is not there ends at once. In each
// case the menu comes again and nothing is left in the data directory.
#include <gtest/gtest.h>

#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

const char kNoSuchFile[] = "Datei existiert nicht !!! Bitte neu eingeben !!!";

// One test and the way to its file question.
struct FileQuestion {
  const char* test;
  std::string header;   // menu key and header form
  std::string to_file;  // the parameters before the file question, each its default
  const char* extension;
  const char* default_file;  // upper case with extension; nullptr: the test has stimuli of its own
  // The refusal of a default file with nothing but its head lines; nullptr
  // where the test takes such a file.
  const char* headless_refusal = nullptr;
};

std::vector<FileQuestion> Questions() {
  const std::string one = "type {Enter}\n";
  return {
      {"letter reading", HeaderForm('1', "Frage", 3), one, "ZAT", nullptr},
      {"letter comparison", HeaderForm('3', "Frage", 3), one + one, "GAT", nullptr},
      {"word reading", HeaderForm('5', "Frage", 3), one, "WAT", "KURZ.WAT",
       "Datei enthält keine Wörter !!! Bitte neu eingeben !!!"},
      // The word list form has no trial count.
      {"word list", "type 7\ntype Frage{Enter}\ntype Frau Kah{Enter}\ntype Max{Enter}\ntype Listen{Enter}\n", one,
       "LAT", "WORTLIS1.LAT"},
      {"word picture", HeaderForm('9', "Frage", 3), PictureSettings(1, {500, 400, 300, 600, 3000}), "VAT",
       "WORTBIL1.VAT"},
      {"lexical decision", HeaderForm('D', "Frage", 3), one, "TAT", "NONWORDS.TAT",
       "Dateiart fehlt (Zeile 6, Spalte 17) !!! Bitte neu eingeben !!!"},
      {"verbal comparison", HeaderForm('G', "Frage", 3), one, "RAT", "REIME1.RAT",
       "Dateiart fehlt (Zeile 6, Spalte 17) !!! Bitte neu eingeben !!!"},
      {"word matching", HeaderForm('I', "Frage", 3), one, "MAT", "WORDS1.MAT",
       "Datei enthält weniger als 5 Wörter !!! Bitte neu eingeben !!!"},
      {"sentence picture", HeaderForm('K', "Frage", 3), PictureSettings(3, {100, 250, 1500}), "XAT",
       "SATZBIL1.XAT"},
  };
}

bool HasExtension(const fs::path& p, const std::string& extension) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == "." + extension;
}

class FileQuestionRun : public MenuRig {
 protected:
  // The files of a kind in the program directory.
  std::vector<fs::path> FilesOf(const std::string& extension) const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      if (HasExtension(e.path(), extension)) files.push_back(e.path());
    }
    return files;
  }
  // Puts the stock files of a kind back, and nothing else of that kind.
  void RestoreStock(const std::string& extension) {
    for (const fs::path& f : FilesOf(extension)) fs::remove(f);
    for (const auto& e : fs::directory_iterator(KAL_STOCK_DATA)) {
      if (HasExtension(e.path(), extension)) fs::copy_file(e.path(), dir_.path() / e.path().filename());
    }
  }
  // Empties the data directory, so that every case starts afresh.
  void ClearData() {
    for (const auto& e : fs::directory_iterator(dir_.data())) fs::remove_all(e.path());
  }
  // The run ended at the main menu (the key "e" there ends the program),
  // with nothing in the data directory.
  void ExpectBackAtTheMenuWithNothingWritten(const RunOutcome& r) {
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    EXPECT_TRUE(fs::is_empty(dir_.data()));
    auto last = screens_.rbegin();
    while (last != screens_.rend() && last->Text().find("tsch\u00fcss") != std::string::npos) ++last;
    ASSERT_NE(last, screens_.rend());
    EXPECT_NE(last->Text().find("Hauptmen\u00fc"), std::string::npos) << last->Text();
  }
};

TEST_F(FileQuestionRun, EveryFileQuestionHasAWayBackToTheMenu) {
  enum Situation { kNoFileOfTheKind, kEscAtTheQuestion, kDefaultMissingThenEsc, kDefaultRefusedThenEsc };
  struct Case {
    Situation situation;
    const char* name;
    const char* keys;  // at the file question
  };
  const Case cases[] = {
      {kNoFileOfTheKind, "no file of the kind", ""},
      {kEscAtTheQuestion, "ESC", "type {Esc}\n"},
      // Return takes the default, which is refused; ESC leaves.
      {kDefaultMissingThenEsc, "default missing, Return, ESC", "type {Enter}\ntype {Esc}\n"},
      // The default is there but cannot be used: Return is refused again.
      {kDefaultRefusedThenEsc, "default refused, Return, Return, ESC", "type {Enter}\ntype {Enter}\ntype {Esc}\n"},
  };
  for (const FileQuestion& q : Questions()) {
    for (const Case& c : cases) {
      // A test with stimuli of its own runs without a file and has no default.
      if (q.default_file == nullptr && c.situation != kEscAtTheQuestion) continue;
      if (q.headless_refusal == nullptr && c.situation == kDefaultRefusedThenEsc) continue;
      SCOPED_TRACE(std::string(q.test) + ": " + c.name);
      if (c.situation == kNoFileOfTheKind) {
        for (const fs::path& f : FilesOf(q.extension)) fs::remove(f);
      } else if (c.situation == kDefaultMissingThenEsc) {
        fs::rename(dir_.path() / q.default_file, dir_.path() / (std::string("ANDERE.") + q.extension));
      } else if (c.situation == kDefaultRefusedThenEsc) {
        dir_.Write(q.default_file, DosText(std::vector<std::string>(9, "Kopf")));
      }
      const RunOutcome r = Run(q.header + q.to_file + c.keys + "type e\n");
      ExpectBackAtTheMenuWithNothingWritten(r);
      if (c.situation == kNoFileOfTheKind) {
        const std::string message =
            std::string("Keine Wörterdatei (*.") + q.extension + ") vorhanden - Test nicht möglich !";
        EXPECT_NE(FirstScreenWith(message), nullptr) << message;
      } else if (c.situation == kDefaultMissingThenEsc) {
        EXPECT_NE(FirstScreenWith(kNoSuchFile), nullptr);
      } else if (c.situation == kDefaultRefusedThenEsc) {
        EXPECT_NE(FirstScreenWith(q.headless_refusal), nullptr) << q.headless_refusal;
      } else {
        EXPECT_EQ(FirstScreenWith(kNoSuchFile), nullptr);
      }
      RestoreStock(q.extension);
      ClearData();
    }
  }
}

TEST_F(FileQuestionRun, AReplayNamingAFileThatIsNotThereEndsAtOnce) {
  struct Case {
    const char* test;
    const char* test_line;
    std::vector<std::string> section;  // the file's line first (the picture tests: after the mode)
    const char* message;
  };
  const Case cases[] = {
      {"letter reading", "1 KALVORIN-Buchstaben-lesen", {"Buchstabendatei : WEG.ZAT", "Reihenfolge    : 1"},
       "Buchstabendatei WEG.ZAT existiert leider nicht !"},
      {"letter comparison", "3 KALVORIN-Buchstaben-vergleichen", {"Buchstabendatei : WEG.GAT", "Reihenfolge    : 1"},
       "Buchstabendatei WEG.GAT existiert leider nicht !"},
      {"word reading", "5 Wörter lesen", {"Wörterdatei : WEG.WAT"}, "Wörterdatei WEG.WAT existiert leider nicht !"},
      {"word list", "7 Wortliste lesen", {"Wortliste   : WEG.LAT"}, "Wörterdatei WEG.LAT existiert leider nicht !"},
      {"word picture", "9 Wort-Bild", {"Präsentation   : 1 Bild + Wort", "Wortbild-Datei : WEG.VAT",
                                         "Reihenfolge    : 1"},
       "Wortbild-Datei WEG.VAT existiert leider nicht !"},
      {"lexical decision", "D Lexical decision", {"Wörterdatei 1 : WEG.TAT", "Wörterdatei 2 : WORDS.TAT"},
       "Datei WEG.TAT existiert leider nicht !"},
      {"verbal comparison", "G verbales Vergleichsurteil", {"Wörterdatei : WEG.RAT"},
       "Datei WEG.RAT existiert leider nicht !"},
      {"word matching", "I Word matching", {"Wörterdatei : WEG.MAT"}, "Wörterdatei WEG.MAT existiert leider nicht !"},
      {"sentence picture", "K Satz-Bild", {"Präsentation   : 3 Satz + Bild", "Satzbild-Datei : WEG.XAT",
                                             "Reihenfolge    : 1"},
       "Satzbild-Datei WEG.XAT existiert leider nicht !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test);
    std::vector<std::string> lines = {"Schnellstart-Datei : weg.sat", "====================", "",
                                      "Dateiname     : Weg", "Trialanzahl   : 3", "Untersucher   : U",
                                      "Patientenname : P", "Kommentar     : K", "", c.test_line, ""};
    lines.insert(lines.end(), c.section.begin(), c.section.end());
    dir_.Write("WEG.SAT", DosText(lines));
    // No key is read before the menu: the replay ends by itself.
    const RunOutcome r = Run("type e\n", {}, {"weg"});
    ExpectBackAtTheMenuWithNothingWritten(r);
    EXPECT_NE(log_.find(c.message), std::string::npos) << c.message;
    ClearData();
  }
}

}  // namespace
}  // namespace kal::test
