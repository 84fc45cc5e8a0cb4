// The lexical decision test (menu key "D") and the verbal comparison
// judgement test ("G") run from the main menu, headless with a script: the
// result files of both file kinds of each test against golden files, the
// refusals of the file choice, and quick starts recorded and replayed.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

const char kRule[] = "==============";
// End comment (two lines), no floppy copy, the sheet looked at, no copies.
const char kEndAndSheet[] =
    "type gut mitgearbeitet{Enter}\n"
    "type {Enter}\n"
    "type {Enter}\n"
    "type {Enter}\n"
    "type {Enter}\n";
// The lexical decision evaluation lists the result file after its sheet:
// leave the listing, no copies.
const char kListing[] = "type {Esc}\ntype {Enter}\n";
const char kMenuEnd[] = "type e\n";

// Five practice answers, then the given ones.
std::string Responses(const std::vector<std::string>& recorded) {
  std::string s;
  for (int i = 0; i < 5; ++i) s += "respond left 400\n";
  for (const std::string& r : recorded) s += "respond " + r + "\n";
  return s;
}

// The word lines of a stock file from line 10 on (up to an empty line).
std::set<std::string> StockWords(const std::string& name, size_t from_column = 1) {
  std::set<std::string> words;
  const std::vector<std::string> lines = Lines(ReadFile(fs::path(KAL_STOCK_DATA) / name));
  for (size_t i = 9; i < lines.size() && !lines[i].empty(); ++i) words.insert(lines[i].substr(from_column - 1));
  return words;
}

// A stimulus file: five free lines, line 6 with the kind in column 17,
// lines 7 to 9, then the entries (CP437, CRLF).
std::string StimulusText(const std::string& kind_line, const std::string& line8,
                         const std::vector<std::string>& entries) {
  std::vector<std::string> lines = {"Kopf", "", "", "", "", kind_line, "", line8, "----"};
  lines.insert(lines.end(), entries.begin(), entries.end());
  std::string out;
  for (const std::string& l : lines) out += Cp(l) + "\r\n";
  return out;
}

class DecisionRuns : public MenuRig {};

TEST_F(DecisionRuns, LexicalDecisionWithTwoWordListsGivesTheGoldenResultFile) {
  const RunOutcome r = Run(HeaderForm('D', "Zwei", 4) +
                           "type 300{Enter}\n"   // presentation time
                           "type 2000{Enter}\n"  // limit
                           "type J\n"            // masking
                           "type {Enter}\n"      // file 1: NONWORDS
                           "type {Enter}\n"      // file 2: WORDS
                           + kStart + Responses({"left 523", "right 612", "none", "right 1500"}) + kEndAndSheet +
                           kListing + kMenuEnd);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("ZWEI.P01");
  EXPECT_EQ(CompareWithGolden(file, "lexical_decision/ZWEI.P01"), "");

  const std::vector<std::string> lines = Lines(file);
  EXPECT_EQ(lines[13], Cp("Wörterdatei 1 : NONWORDS.TAT"));
  EXPECT_EQ(lines[14], Cp("Wörterdatei 2 : WORDS.TAT"));
  EXPECT_EQ(lines[15], Cp("zufällige Reihenfolge mit Wiederholung"));
  EXPECT_EQ(lines[18], "Maskierung  : J");
  // Every word comes from the list of its group; the outcome says whether
  // the answer was that group's key; an omission has 8 blanks as its time.
  const std::set<std::string> nonwords = StockWords("NONWORDS.TAT"), words = StockWords("WORDS.TAT");
  const std::vector<std::string> trials = TrialLinesOf(file, kRule);
  ASSERT_EQ(trials.size(), 4u);
  const int answers[] = {1, 2, 0, 2};
  const char* times[] = {"   0.523", "   0.612", "        ", "   1.500"};
  for (size_t i = 0; i < trials.size(); ++i) {
    const std::string& t = trials[i];
    ASSERT_GE(t.size(), 14u) << t;
    const char group = t[2];
    EXPECT_TRUE(group == '1' || group == '2') << t;
    EXPECT_EQ((group == '1' ? nonwords : words).count(t.substr(13)), 1u) << t;
    const char outcome = answers[i] == 0 ? '2' : (answers[i] == group - '0' ? '1' : '0');
    EXPECT_EQ(t[0], outcome) << t;
    EXPECT_EQ(t.substr(4, 8), times[i]) << t;
  }
  // The listing of the result file followed the sheet.
  EXPECT_NE(FirstScreenWith("Testergebnisse"), nullptr);
}

TEST_F(DecisionRuns, LexicalDecisionWithAnAssignmentFileInFileOrderCutsTheTrialsToTheEntries) {
  // 40 entries, 100 trials, order 3: 35 trials; practice shows entries 1 to
  // 5, the recorded trials entries 6 to 40.
  std::vector<std::string> answers;
  for (int i = 0; i < 35; ++i) answers.push_back(i % 2 == 0 ? "left 450" : "right 550");
  const RunOutcome r = Run(HeaderForm('D', "Fix", 100) +
                           "type {Enter}\n"         // presentation time 0
                           "type fixwort{Enter}\n"  // the assignment file
                           "type 3{Enter}\n"        // file order
                           + kStart + Responses(answers) + kEndAndSheet + kListing + kMenuEnd);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("FIX.P01");
  EXPECT_EQ(CompareWithGolden(file, "lexical_decision/FIX.P01"), "");
  const std::vector<std::string> lines = Lines(file);
  EXPECT_EQ(lines[7], "Trials      : 35");
  EXPECT_EQ(lines[13], Cp("Wörterdatei 1 : Pseudowörter"));
  EXPECT_EQ(lines[14], Cp("Wörterdatei 2 : Wörter"));
  EXPECT_EQ(lines[15], "fixe Reihenfolge");

  const std::vector<std::string> entries = Lines(ReadFile(fs::path(KAL_STOCK_DATA) / "FIXWORT.TAT"));
  const std::vector<std::string> trials = TrialLinesOf(file, kRule);
  ASSERT_EQ(trials.size(), 35u);
  for (size_t i = 0; i < trials.size(); ++i) {
    const std::string& entry = entries[9 + 5 + i];  // line 10 is entry 1
    EXPECT_EQ(trials[i].substr(13), entry.substr(2)) << i;
    EXPECT_EQ(trials[i][2], entry[0]) << i;
    const char key = i % 2 == 0 ? '1' : '2';
    EXPECT_EQ(trials[i][0], key == entry[0] ? '1' : '0') << trials[i];
  }
  // The group names label the sheet's rows.
  const std::string sheet = ReadFile(dir_.path() / "gstemp.ps");
  EXPECT_NE(sheet.find("(Pseudow\\224rter)"), std::string::npos);
  EXPECT_NE(sheet.find("(W\\224rter)"), std::string::npos);
}

TEST_F(DecisionRuns, LexicalDecisionWithoutRepetitionShowsEveryEntryOnce) {
  // 40 entries, order 2: 35 recorded trials after 5 practice ones use every
  // entry once.
  std::vector<std::string> answers(35, "right 500");
  const RunOutcome r = Run(HeaderForm('D', "Ohne", 100) + "type {Enter}\ntype fixwort{Enter}\ntype 2{Enter}\n" +
                           kStart + Responses(answers) + kEndAndSheet + kListing + kMenuEnd);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> trials = TrialLinesOf(Result("OHNE.P01"), kRule);
  ASSERT_EQ(trials.size(), 35u);
  std::set<std::string> shown;
  for (const std::string& t : trials) shown.insert(t.substr(13));
  EXPECT_EQ(shown.size(), 35u);
  EXPECT_EQ(Lines(Result("OHNE.P01"))[15], Cp("zufällige Reihenfolge ohne Wiederholung"));
}

TEST_F(DecisionRuns, LexicalDecisionRefusesUnusableFilesAndAsksAgain) {
  dir_.Write("OHNEART.TAT", StimulusText("Dateiart      : ?", "", {"Haus"}));
  dir_.Write("ART7.TAT", StimulusText("Dateiart      : 7", "", {"Haus"}));
  dir_.Write("LUECKE.TAT", StimulusText("Dateiart      : 2", "Gruppe 1       :eins         Gruppe 2zwei",
                                        {"1 Haup", "2 Haus", "Bolm"}));
  dir_.Write("KLEIN.TAT", StimulusText("Dateiart      : 2", "Gruppe 1       :eins         Gruppe 2zwei",
                                       {"1 Haup", "2 Haus", "1 Bolm"}));
  dir_.Write("LEER.TAT", StimulusText("Dateiart      : 1", "", {}));
  const RunOutcome r = Run(HeaderForm('D', "Falsch", 10) +
                           "type {Enter}\n"
                           "type ohneart{Enter}\ntype art7{Enter}\ntype luecke{Enter}\ntype klein{Enter}\n"
                           "type leer{Enter}\ntype gibtsnicht{Enter}\n"
                           "type {Enter}\n"            // file 1: NONWORDS
                           "type fixwort{Enter}\n"     // an assignment file as file 2
                           "type nonwords{Enter}\n"    // file 1 again
                           "type {Enter}\n"            // WORDS
                           "type {Esc}\n"              // leave at the instructions
                           + kMenuEnd);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const char* messages[] = {
      "Dateiart fehlt (Zeile 6, Spalte 17) !!! Bitte neu eingeben !!!",
      "Unbekannte Dateiart (Zeile 6, Spalte 17) !!! Bitte neu eingeben !!!",
      "Zeile 12 ohne Gruppenziffer 1 oder 2 !!! Bitte neu eingeben !!!",
      "Zu wenige Einträge (mindestens 6) !!! Bitte neu eingeben !!!",
      "Datei enthält keine Wörter !!! Bitte neu eingeben !!!",
      "Datei existiert nicht !!! Bitte neu eingeben !!!",
      "Falsche Dateiart ! Fixe Abfrage nicht möglich !",
      "Nicht selbe Datei zweimal wählen !",
  };
  for (const char* m : messages) EXPECT_NE(FirstScreenWith(m), nullptr) << m;
  // ESC at the instructions erased the result file.
  EXPECT_TRUE(fs::is_empty(dir_.data()));
}

// Every file question has a way out: without a file of the kind the test
// says so and goes back to the menu; ESC at the second file of lexical
// decision goes back to the first, ESC there back to the menu. Nothing is
// written into the data directory.
TEST_F(DecisionRuns, FileQuestionsWithoutAUsableFileLeadBackToTheMenu) {
  struct Case {
    const char* name;
    char key;
    std::vector<const char*> removed;
    const char* keys;  // after the presentation time
    std::vector<const char*> messages;
  };
  const Case cases[] = {
      {"no TAT", 'D', {"NONWORDS.TAT", "WORDS.TAT", "FIXWORT.TAT"}, "",
       {"Keine Wörterdatei (*.TAT) vorhanden - Test nicht möglich !"}},
      {"no RAT", 'G', {"REIME1.RAT", "PAARE1.RAT"}, "",
       {"Keine Wörterdatei (*.RAT) vorhanden - Test nicht möglich !"}},
      // NONWORDS as file 1, no WORDS: asked again, ESC to file 1, ESC out.
      {"no WORDS.TAT", 'D', {"WORDS.TAT"}, "type {Enter}\ntype {Enter}\ntype {Esc}\ntype {Esc}\n",
       {"Datei existiert nicht !!! Bitte neu eingeben !!!"}},
      // NONWORDS the only word file: no second one, back to file 1.
      {"one TAT", 'D', {"WORDS.TAT", "FIXWORT.TAT"}, "type {Enter}\ntype {Esc}\n",
       {"Keine zweite Wörterdatei (*.TAT) vorhanden !"}},
      // ESC at the first file with every file there.
      {"ESC", 'G', {}, "type {Esc}\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : c.removed) fs::remove(dir_.path() / f);
    const RunOutcome r = Run(HeaderForm(c.key, "Ohne", 10) + "type {Enter}\n" + c.keys + "type e\n");
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    for (const char* m : c.messages) EXPECT_NE(FirstScreenWith(m), nullptr) << m;
    EXPECT_TRUE(fs::is_empty(dir_.data()));
    // The main menu comes again after the test's form (the key "e" there
    // ends the program).
    auto last = screens_.rbegin();
    while (last != screens_.rend() && last->Text().find("tsch\u00fcss") != std::string::npos) ++last;
    ASSERT_NE(last, screens_.rend());
    EXPECT_NE(last->Text().find("Hauptmen\u00fc"), std::string::npos) << last->Text();
    for (const char* f : {"NONWORDS.TAT", "WORDS.TAT", "FIXWORT.TAT", "REIME1.RAT", "PAARE1.RAT"}) {
      fs::copy_file(fs::path(KAL_STOCK_DATA) / f, dir_.path() / f, fs::copy_options::overwrite_existing);
    }
  }
}

TEST_F(DecisionRuns, VerbalComparisonWithAGroupFileGivesTheGoldenResultFile) {
  const RunOutcome r = Run(HeaderForm('G', "Reim", 4) +
                           "type 500{Enter}\n"
                           "type 3000{Enter}\n"
                           "type J\n"
                           "type {Enter}\n"  // REIME1
                           + kStart + Responses({"left 523", "right 612", "none", "right 1500"}) + kEndAndSheet +
                           kMenuEnd);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("REIM.Q01");
  EXPECT_EQ(CompareWithGolden(file, "verbal_comparison/REIM.Q01"), "");
  const std::vector<std::string> lines = Lines(file);
  EXPECT_EQ(lines[13], Cp("Wörterdatei : REIME1.RAT"));
  EXPECT_EQ(lines[14], Cp("zufällige Reihenfolge mit Wiederholung"));
  const std::vector<std::string> trials = TrialLinesOf(file, kRule);
  ASSERT_EQ(trials.size(), 4u);
  const int answers[] = {1, 2, 0, 2};
  for (size_t i = 0; i < trials.size(); ++i) {
    const std::string& t = trials[i];
    ASSERT_EQ(t.size(), 12u) << t;
    const char expected = t[2];
    EXPECT_TRUE(expected == '1' || expected == '2') << t;
    const char outcome = answers[i] == 0 ? '2' : (answers[i] == expected - '0' ? '1' : '0');
    EXPECT_EQ(t[0], outcome) << t;
  }
  EXPECT_EQ(trials[2].substr(4), "        ");
}

TEST_F(DecisionRuns, VerbalComparisonWithAPairFileInFileOrderTakesTheAnswersOfThePairs) {
  // Pairs 6 to 9 of the stock pair file have the answers 0 1 0 1: right
  // answers are left, right, left, right.
  const RunOutcome r = Run(HeaderForm('G', "Paare", 4) +
                           "type {Enter}\n"
                           "type paare1{Enter}\n"
                           "type 3{Enter}\n"
                           + kStart + Responses({"left 700", "left 800", "left 900", "right 1000"}) + kEndAndSheet +
                           kMenuEnd);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("PAARE.Q01");
  EXPECT_EQ(CompareWithGolden(file, "verbal_comparison/PAARE.Q01"), "");
  EXPECT_EQ(TrialLinesOf(file, kRule),
            (std::vector<std::string>{"1 1    0.700", "0 2    0.800", "1 1    0.900", "1 2    1.000"}));
  EXPECT_EQ(Lines(file)[14], "fixe Reihenfolge");
}

TEST_F(DecisionRuns, VerbalComparisonRefusesFilesFromWhichNoPairCanBeShown) {
  dir_.Write("EINE.RAT", StimulusText("Dateiart      : 1", "", {"Haus", "Maus", "Laus"}));
  dir_.Write("EINZELN.RAT", StimulusText("Dateiart      : 1", "", {"Haus", "Maus", "", "Hand"}));
  dir_.Write("KAPUTT.RAT", StimulusText("Dateiart      : 2", "", {"1 Haus                            Maus", "Hand"}));
  dir_.Write("WENIG.RAT", StimulusText("Dateiart      : 2", "", {"1 Haus                            Maus"}));
  dir_.Write("ART3.RAT", StimulusText("Dateiart      : 3", "", {"Haus"}));
  dir_.Write("KEINE.RAT", StimulusText("Dateiart      : -", "", {"Haus"}));
  const RunOutcome r = Run(HeaderForm('G', "Falsch", 10) +
                           "type {Enter}\n"
                           "type eine{Enter}\ntype einzeln{Enter}\ntype kaputt{Enter}\ntype wenig{Enter}\n"
                           "type art3{Enter}\ntype keine{Enter}\n"
                           "type {Enter}\n"  // REIME1
                           "type {Esc}\n" + kMenuEnd);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const char* messages[] = {
      "Mindestens 2 Wortgruppen nötig !!! Bitte neu eingeben !!!",
      "Wortgruppe 2 hat weniger als 2 Wörter !!! Bitte neu eingeben !!!",
      "Zeile 11: Antwort 0/1 und zwei Wörter erwartet !!!",
      "Zu wenige Wortpaare (mindestens 6) !!! Bitte neu eingeben !!!",
      "Unbekannte Dateiart (Zeile 6, Spalte 17) !!! Bitte neu eingeben !!!",
      "Dateiart fehlt (Zeile 6, Spalte 17) !!! Bitte neu eingeben !!!",
  };
  for (const char* m : messages) EXPECT_NE(FirstScreenWith(m), nullptr) << m;
  EXPECT_TRUE(fs::is_empty(dir_.data()));
}

// Each run is recorded into a quick-start file (golden), then replayed:
// the replay writes the same parameter lines into the next run's file.
TEST_F(DecisionRuns, QuickStartsOfBothTestsAreRecordedAndReplayed) {
  struct Case {
    char key;
    const char* name;
    std::string parameters;  // after the header form
    const char* sat;         // golden quick-start file
    std::string after;       // after the answers
    const char* first;
    const char* second;
    size_t parameter_lines;  // lines 14 .. after the header
  };
  const Case cases[] = {
      {'D', "Lex", "type 400{Enter}\ntype {Enter}\ntype J\ntype {Enter}\ntype {Enter}\n", "lexical_decision/LEX.SAT",
       std::string(kEndAndSheet) + kListing, "LEX.P01", "LEX.P02", 6},
      {'D', "Fest", "type {Enter}\ntype fixwort{Enter}\ntype 2{Enter}\n", "lexical_decision/FEST.SAT",
       std::string(kEndAndSheet) + kListing, "FEST.P01", "FEST.P02", 6},
      {'G', "Paar", "type 450{Enter}\ntype 2500{Enter}\ntype N\ntype paare1{Enter}\ntype 2{Enter}\n",
       "verbal_comparison/PAAR.SAT", kEndAndSheet, "PAAR.Q01", "PAAR.Q02", 5},
      {'G', "Gruppe", "type {Enter}\ntype reime1{Enter}\n", "verbal_comparison/GRUPPE.SAT", kEndAndSheet, "GRUPPE.Q01",
       "GRUPPE.Q02", 5},
  };
  for (const Case& c : cases) {
    const std::string answers = Responses({"left 611", "right 822"});
    std::string sat_name = std::string(c.name) + "q";
    const RunOutcome rec = Run("type c\ntype {Space}\n" + HeaderForm(c.key, c.name, 2) + c.parameters + "type " +
                               sat_name + "{Enter}\n" + kStart + answers + c.after + kMenuEnd);
    ASSERT_EQ(rec.exit_code, 0) << c.name << "\n" << Describe(rec);
    std::string upper = sat_name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string sat = ReadFile(dir_.path() / (upper + ".SAT"));
    EXPECT_EQ(CompareWithGolden(sat, c.sat), "") << c.name;

    const RunOutcome rep = Run("type {Space}\n" + std::string(kStart) + answers + c.after + kMenuEnd, {}, {sat_name});
    ASSERT_EQ(rep.exit_code, 0) << c.name << "\n" << Describe(rep);
    const std::vector<std::string> a = Lines(Result(c.first));
    const std::vector<std::string> b = Lines(Result(c.second));
    ASSERT_GE(a.size(), 14 + c.parameter_lines) << c.name;
    ASSERT_EQ(a.size(), b.size()) << c.name;
    for (size_t i = 13; i < 13 + c.parameter_lines; ++i) EXPECT_EQ(b[i], a[i]) << c.name << " line " << i + 1;
    EXPECT_EQ(TrialLinesOf(Result(c.second), kRule).size(), 2u) << c.name;
  }
}

TEST_F(DecisionRuns, ReplayWithAnUnusableStimulusFileWritesNothing) {
  dir_.Write("EINE.RAT", StimulusText("Dateiart      : 1", "", {"Haus", "Maus", "Laus"}));
  struct Case {
    const char* section;  // the test's lines of the quick-start file (UTF-8)
    const char* message;
  };
  const Case cases[] = {
      {"D Lexical decision\r\n\r\nWörterdatei 1 : GONE.TAT\r\nWörterdatei 2 : WORDS.TAT\r\nReihenfolge    : 0\r\n",
       "Datei GONE.TAT existiert leider nicht !"},
      {"D Lexical decision\r\n\r\nWörterdatei 1 : NONWORDS.TAT\r\n\r\nReihenfolge    : 0\r\n",
       "Schnellstart ohne Wörterdatei 2 !"},
      {"D Lexical decision\r\n\r\nWörterdatei 1 : NONWORDS.TAT\r\nWörterdatei 2 : FIXWORT.TAT\r\nReihenfolge    : 0\r\n",
       "Falsche Dateiart ! Fixe Abfrage nicht möglich !"},
      {"G verbales Vergleichsurteil\r\n\r\nWörterdatei : EINE.RAT\r\n",
       "Mindestens 2 Wortgruppen nötig !!! Bitte neu eingeben !!!"},
  };
  for (const Case& c : cases) {
    dir_.Write("WEG.SAT", Cp(std::string("Schnellstart-Datei : weg.sat\r\n====================\r\n\r\n"
                                         "Dateiname     : Weg\r\nTrialanzahl   : 3\r\nUntersucher   : U\r\n"
                                         "Patientenname : P\r\nKommentar     : K\r\n\r\n") +
                             c.section +
                             "Darbietungsdauer ( in ms, 0 = unendlich ) : 0\r\n"
                             "Reaktionszeit    ( in ms, 0 = unendlich ) : 0\r\nMaskierung    : N\r\n"));
    const RunOutcome r = Run("type e\n", {}, {"weg"});
    ASSERT_EQ(r.exit_code, 0) << c.message << "\n" << Describe(r);
    EXPECT_NE(FirstScreenWith(c.message), nullptr) << c.message;
    EXPECT_TRUE(fs::is_empty(dir_.data())) << c.message;
    EXPECT_NE(LastScreenWith("Hauptmenü"), nullptr) << c.message;
  }
}

}  // namespace
}  // namespace kal::test
