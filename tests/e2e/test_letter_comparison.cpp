// The letter comparison test run from the main menu, headless with a
// script: both presentation modes against golden result files (with the
// frames of one after the other), the pair file in fixed order cutting the
// trials, short and empty pair files, a quick start recorded and replayed,
// and the evaluation's sheet of a file written by hand, of one without a
// limit, and of cut or garbled files.
#include <gtest/gtest.h>

#include "support/menu_rig.h"
#include "support/sheet_ps.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

// End comment (none), no floppy copy, sheet looked at, no copies, menu end.
const char kEndAndSheet[] = "type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\ntype e\n";

class LetterComparisonRun : public MenuRig {
 protected:
  // The pairs on the graphics screens logged with a letter at (475, 200),
  // as "first second" (a graphics screen is logged at the abort question).
  std::vector<std::string> ShownPairs() const {
    std::vector<std::string> shown;
    for (const LoggedScreen& s : screens_) {
      if (s.title.rfind("== graphics", 0) != 0) continue;
      std::string first, second;
      for (const std::string& row : s.rows) {
        if (row.rfind("135,200: ", 0) == 0) first = row.substr(9);
        if (row.rfind("475,200: ", 0) == 0) second = row.substr(9);
      }
      if (!second.empty()) shown.push_back(first + " " + second);
    }
    return shown;
  }
};

// The pairs of the stock pair file as trial-line columns "c f s".
std::vector<std::string> StockPairs(const ScratchDir& dir) {
  const std::vector<std::string> lines = Lines(dir.Read("PAARE1.GAT"));
  std::vector<std::string> pairs;
  for (size_t i = 9; i < lines.size(); ++i) {
    if (!lines[i].empty()) pairs.push_back(lines[i]);
  }
  return pairs;
}

TEST_F(LetterComparisonRun, TogetherGivesTheGoldenResultFile) {
  // Mode 1 with the built-in pairs; the generator is seeded from the fixed
  // time of the run, so the pairs are those of the golden file.
  const RunOutcome r = Run(HeaderForm('3', "M\xC3\xBCller", 6) +
                           "type {Enter}\n"   // mode 1
                           "type {Enter}\n"   // presentation 0: no limit, no masking
                           "type {Enter}\n"   // no pair file: built-in pairs
                           + kStart + kPractice +
                           "respond right 523\nrespond left 1234\nrespond right 5\nrespond left 800\n"
                           "respond right 29999\nrespond left 640\n"
                           "type gut{Enter}\ntype zweite Zeile{Enter}\n"
                           "type {Enter}\ntype {Enter}\ntype {Enter}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("MUELLER.C01");
  EXPECT_EQ(CompareWithGolden(file, "letter_comparison/MUELLER.C01"), "");
  const std::vector<std::string> lines = Lines(file);
  ASSERT_GE(lines.size(), 22u);
  EXPECT_EQ(lines[13], "Darbietung zusammen");
  EXPECT_EQ(lines[17], "");  // no pause line in mode 1
  EXPECT_EQ(lines[18], "");  // no pair file
  EXPECT_EQ(lines[19], Cp("zufällige Reihenfolge mit Wiederholung"));
  // Each trial line: the outcome agrees with the kind of pair and the key.
  const char keys[] = {'r', 'l', 'r', 'l', 'r', 'l'};
  const std::vector<std::string> trials = TrialLinesOf(file);
  ASSERT_EQ(trials.size(), 6u);
  for (size_t i = 0; i < trials.size(); ++i) {
    ASSERT_EQ(trials[i].size(), 16u) << trials[i];
    const bool same = trials[i][2] != '0';
    EXPECT_EQ(trials[i][0], (same == (keys[i] == 'r')) ? '1' : '0') << trials[i];
  }
  // The evaluation followed.
  const LoggedScreen* sheet = LastScreenWith("KALVORIN - Vergleichen von Buchstaben");
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(sheet->Text().find("Trialanzahl :     6"), std::string::npos) << sheet->Text();
}

TEST_F(LetterComparisonRun, FormShowsItsRowsAndModeTwoAsksThePause) {
  const RunOutcome r = Run(HeaderForm('3', "Form", 0) + "type 2{Enter}\ntype 50{Enter}\ntype {Enter}\n"
                           "type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\n" + kStart + kPractice +
                           kEndAndSheet);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const LoggedScreen* form = FirstScreenWith("Name des Datenfiles");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Row(2), "   ║    --- Vergleichen von Buchstaben ---   KALVORIN-DIAGNOSTIK 1.2  ║");
  EXPECT_EQ(form->Row(12), "│       Darbietung ( 1 - zusammen   2 - nacheinander ) : 1                │");
  EXPECT_EQ(form->Row(13), "│       Darbietungsdauer ( in ms, 0 = unendlich )      : 0                │");
  EXPECT_EQ(form->Row(14), "│       Reaktionszeit    ( in ms, 0 = unendlich )      : 0                │");
  EXPECT_EQ(form->Row(15), "│       Maskierung                                     : N                │");
  EXPECT_EQ(form->Row(18), "│       Buchstabendatei :                                                 │");
  EXPECT_EQ(form->Row(19), "│       (nichts bedeutet zufällige Auswahl)                               │");
  EXPECT_EQ(form->Row(23).substr(0, 3), "└");
  // Mode 2 refuses a presentation time below 100 and proposes 200, then
  // asks the pause with 500 proposed.
  EXPECT_NE(FirstScreenWith("Falsche Eingabe !!! Bitte wiederholen !!!"), nullptr);
  const LoggedScreen* pause = FirstScreenWith("Pause zwischen den Darbietungen in ms          : 500");
  ASSERT_NE(pause, nullptr);
  const std::vector<std::string> lines = Lines(Result("FORM.C01"));
  EXPECT_EQ(lines[13], "Darbietung nacheinander");
  EXPECT_EQ(lines[14], "Darbietungsdauer ( in ms, 0 = unendlich )      : 200");
  EXPECT_EQ(lines[15], "Reaktionszeit    ( in ms, 0 = unendlich )      : 200");
  EXPECT_EQ(lines[16], "Maskierung : N");
  EXPECT_EQ(lines[17], "Pause zwischen den Darbietungen in ms : 500");
  const LoggedScreen* instructions = LastScreenWith("weiter-Leertaste/Ende-ESC");
  ASSERT_NE(instructions, nullptr);
  EXPECT_EQ(instructions->Row(6), "│     Hier wird Ihnen je ein Buchstabenpaar gezeigt. Je nach Schwierig-   │");
  EXPECT_EQ(instructions->Row(10), "│     (z.B. A + O, linke Taste).                                          │");
}

// Frames of one after the other, at the letters' places.
bool FirstShown(const Frame& f) { return f.Inked(135, 200, 200, 280); }
bool FirstMasked(const Frame& f) { return f.Inked(96, 205, 130, 275); }
bool SecondShown(const Frame& f) { return f.Inked(475, 200, 545, 280); }
bool SecondMasked(const Frame& f) { return f.Inked(436, 205, 470, 275); }

TEST_F(LetterComparisonRun, OneAfterTheOtherGivesTheGoldenResultFileAndItsFrames) {
  const fs::path frames = dir_.path() / "frames";
  fs::create_directories(frames);
  const fs::path timing = dir_.path() / "timing.tsv";
  const RunOutcome r = Run(HeaderForm('3', "Folge", 3) +
                               "type 2{Enter}\n"     // one after the other
                               "type 200{Enter}\n"   // presentation time
                               "type 1500{Enter}\n"  // limit
                               "type j\n"            // masking
                               "type 500{Enter}\n"   // pause
                               "type {Enter}\n"      // built-in pairs
                               + kStart + kPractice +
                               "respond right 450\nrespond none\nrespond left 700\n" + kEndAndSheet,
                           {"--frames", frames.string(), "--timing-log", timing.string()});
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("FOLGE.C01");
  EXPECT_EQ(CompareWithGolden(file, "letter_comparison/FOLGE.C01"), "");
  const std::vector<std::string> trials = TrialLinesOf(file);
  ASSERT_EQ(trials.size(), 3u);
  EXPECT_EQ(trials[1].substr(0, 1), "2");
  EXPECT_EQ(trials[1].size(), 8u);  // no time: the line ends with the blank in column 8

  // Each trial: the first letter alone, then the mask in its place and
  // nothing on the right, then the second letter beside the mask, and at
  // 200 ms the mask in the second letter's place too.
  const std::vector<Frame> all = ReadFrames(frames);
  int sequences = 0;
  for (size_t i = 0; i + 3 < all.size(); ++i) {
    if (!all[i].graphics() || !FirstShown(all[i]) || SecondShown(all[i]) || FirstMasked(all[i])) continue;
    const Frame& pause = all[i + 1];
    const Frame& second = all[i + 2];
    const Frame& masked = all[i + 3];
    EXPECT_TRUE(FirstMasked(pause) && !SecondShown(pause) && !SecondMasked(pause)) << i;
    EXPECT_TRUE(SecondShown(second) && FirstMasked(second) && !SecondMasked(second)) << i;
    EXPECT_TRUE(SecondMasked(masked) && FirstMasked(masked)) << i;
    ++sequences;
  }
  EXPECT_EQ(sequences, 8);
  // The clock starts with the second letter: it goes 200 ms after that.
  const std::vector<TimingRow> rows = ReadTimingLog(timing);
  ASSERT_EQ(rows.size(), 8u);
  for (const TimingRow& row : rows) {
    EXPECT_GE(row.offset - row.onset, 200000) << row.trial;
    EXPECT_LT(row.offset - row.onset, 201000) << row.trial;
  }
  EXPECT_EQ(rows[5].rt, 450);
  // The onsets of two trials lie at least the first letter, the pause, the
  // tone and its pause apart.
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i].onset - rows[i - 1].onset, 1200000) << i;
}

TEST_F(LetterComparisonRun, PairFileInFixedOrderCutsTheTrialsAndKeepsItsOrder) {
  // 48 pairs, 5 in reserve: 100 trials become 43.
  std::string script = HeaderForm('3', "Fix", 100) + "type {Enter}\ntype {Enter}\ntype paare1{Enter}\ntype 3{Enter}\n" +
                       kStart;
  // The practice trials each end in the abort question ("N"), which logs
  // the pair on the screen.
  for (int i = 0; i < 5; ++i) script += "respond ctrl 50\ntype n\n";
  for (int i = 0; i < 43; ++i) script += "respond right 400\n";
  const RunOutcome r = Run(script + kEndAndSheet);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("FIX.C01");
  const std::vector<std::string> lines = Lines(file);
  EXPECT_EQ(lines[7], "Trials      : 43");
  EXPECT_EQ(lines[18], "Buchstabendatei : PAARE1.GAT");
  EXPECT_EQ(lines[19], "fixe Reihenfolge");
  const std::vector<std::string> pairs = StockPairs(dir_);
  ASSERT_EQ(pairs.size(), 48u);
  const std::vector<std::string> trials = TrialLinesOf(file);
  ASSERT_EQ(trials.size(), 43u);
  for (size_t i = 0; i < trials.size(); ++i) {
    const std::string& pair = pairs[i + 5];
    EXPECT_EQ(trials[i].substr(2, 5), pair) << i;
    // Right is the answer for the same letter only.
    EXPECT_EQ(trials[i][0], pair[0] == '0' ? '0' : '1') << trials[i];
    EXPECT_EQ(trials[i].substr(8), "   0.400");
  }
  // The practice trials showed pairs 1 to 5.
  const std::vector<std::string> shown = ShownPairs();
  ASSERT_GE(shown.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(shown[i], pairs[i].substr(2)) << i;
}

TEST_F(LetterComparisonRun, AFileWithFewerPairsThanTheReserveStillRuns) {
  std::string head;
  for (int i = 0; i < 9; ++i) head += "Kopf\r\n";
  dir_.Write("DREI.GAT", head + "0 A O\r\n1 B B\r\n3 a A\r\n");
  dir_.Write("LEER.GAT", head);
  // The empty file is refused, the short one taken: too few pairs to cut
  // by, the fixed order starts again from its first pair.
  std::string script = HeaderForm('3', "Drei", 4) + "type {Enter}\ntype {Enter}\ntype leer{Enter}\ntype drei{Enter}\n"
                       "type 3{Enter}\n" + kStart;
  for (int i = 0; i < 9; ++i) script += "respond right 300\n";
  const RunOutcome r = Run(script + kEndAndSheet);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_NE(LastScreenWith("Datei enthält keine Buchstabenpaare !!! Bitte neu eingeben !!!"), nullptr);
  const std::vector<std::string> trials = TrialLinesOf(Result("DREI.C01"));
  ASSERT_EQ(trials.size(), 4u);
  // Trials 6 to 9 show pairs 3, 1, 2, 3.
  EXPECT_EQ(trials[0].substr(0, 7), "1 3 a A");
  EXPECT_EQ(trials[1].substr(0, 7), "0 0 A O");
  EXPECT_EQ(trials[2].substr(0, 7), "1 1 B B");
  EXPECT_EQ(trials[3].substr(0, 7), "1 3 a A");
}

TEST_F(LetterComparisonRun, QuickStartRecordedThenReplayedWithTheNextRunNumber) {
  const std::string responses = std::string(kPractice) + "respond right 611\nrespond left 822\n";
  const RunOutcome rec = Run("type c\ntype {Space}\n" + HeaderForm('3', "Schnell", 2) +
                             "type 2{Enter}\n"      // one after the other
                             "type 300{Enter}\n"
                             "type {Enter}\n"       // limit: the presentation time
                             "type j\n"
                             "type 400{Enter}\n"    // pause
                             "type paare1{Enter}\n"
                             "type 2{Enter}\n"      // without repetition
                             "type probe{Enter}\n"  // the quick-start file
                             + kStart + responses + kEndAndSheet);
  ASSERT_EQ(rec.exit_code, 0) << Describe(rec);
  const fs::path sat = dir_.path() / "PROBE.SAT";
  ASSERT_TRUE(fs::exists(sat));
  EXPECT_EQ(CompareWithGolden(ReadFile(sat), "letter_comparison/PROBE.SAT"), "");

  const RunOutcome rep = Run("type {Space}\n" + std::string(kStart) + responses + kEndAndSheet, {}, {"probe"});
  ASSERT_EQ(rep.exit_code, 0) << Describe(rep);
  const std::vector<std::string> first = Lines(Result("SCHNELL.C01"));
  const std::vector<std::string> second = Lines(Result("SCHNELL.C02"));
  ASSERT_GE(first.size(), 23u);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(second[5].substr(0, 22), "Filename: Schnell.c02 ");
  for (size_t i = 6; i < 23; ++i) EXPECT_EQ(second[i], first[i]) << "line " << i + 1;
  EXPECT_EQ(first[13], "Darbietung nacheinander");
  EXPECT_EQ(first[14], "Darbietungsdauer ( in ms, 0 = unendlich )      : 300");
  EXPECT_EQ(first[15], "Reaktionszeit    ( in ms, 0 = unendlich )      : 300");
  EXPECT_EQ(first[16], "Maskierung : J");
  EXPECT_EQ(first[17], "Pause zwischen den Darbietungen in ms : 400");
  EXPECT_EQ(first[18], "Buchstabendatei : PAARE1.GAT");
  EXPECT_EQ(first[19], Cp("zufällige Reihenfolge ohne Wiederholung"));
  // The replay showed the stored entries in the form.
  const LoggedScreen* form = LastScreenWith("Mit <Leertaste> starten !");
  ASSERT_NE(form, nullptr);
  EXPECT_NE(form->Row(12).find(": 2"), std::string::npos) << form->Text();
  EXPECT_NE(form->Row(13).find(": 300"), std::string::npos) << form->Text();
  EXPECT_NE(form->Row(15).find(": J"), std::string::npos) << form->Text();
  EXPECT_NE(form->Row(16).find("Pause zwischen Stimuli ( in ms )               : 400"), std::string::npos)
      << form->Text();
  EXPECT_NE(form->Row(18).find("PAARE1.GAT"), std::string::npos) << form->Text();
  EXPECT_NE(form->Row(19).find("zufällig ohne Wiederholung"), std::string::npos) << form->Text();
}

// --- the evaluation ----------------------------------------------------------------

std::vector<std::string> Header(const std::string& file_name) {
  return HandMadeHeader("Buchstabenvergleich", file_name, 10, 11);
}

// Different: 2 right (0.4, 0.6), 1 wrong (0.8), 1 omitted; same: 1 right
// (0.5); similar: 1 right (0.7), 1 wrong (1.1); dissimilar: 2 right (0.6,
// 0.9), 1 omitted. All: 6 right mean 3.7 / 6, 2 wrong mean 0.95, overall
// 5.6 / 8 = 0.70, total 10.
std::vector<std::string> HandMadeRun(const std::string& limit, const std::string& end_comment) {
  std::vector<std::string> lines = Header("Hand.c01");
  const std::vector<std::string> rest = {
      "Darbietung nacheinander",
      "Darbietungsdauer ( in ms, 0 = unendlich )      : 300",
      "Reaktionszeit    ( in ms, 0 = unendlich )      : " + limit,
      "Maskierung : J",
      "Pause zwischen den Darbietungen in ms : 500",
      "Buchstabendatei : PAARE1.GAT",
      "fixe Reihenfolge",
      "",
      "Testergebnisse :",
      "================",
      "1 0 A O    0.400", "1 0 b d    0.600", "0 0 E c    0.800", "2 0 M n ",
      "1 1 B B    0.500",
      "1 2 c C    0.700", "0 2 o O    1.100",
      "1 3 a A    0.600", "1 3 e E    0.900", "2 3 h H ",
      "",
      "Kommentar nach Testende : " + end_comment,
      "",
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

class LetterComparisonEvaluation : public MenuRig {
 protected:
  RunOutcome Evaluate(const std::string& typed_name) { return MenuRig::Evaluate('4', typed_name); }
};

TEST_F(LetterComparisonEvaluation, HandMadeFileGivesItsCellsAndHead) {
  dir_.Write("erg_inf/HAND.C01", DosText(HandMadeRun("1500", std::string(53, 'k'))));
  const RunOutcome r = Evaluate("hand");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const fs::path ps = dir_.path() / "gstemp.ps";
  const std::string doc = ReadFile(ps);
  EXPECT_EQ(CompareWithGolden(doc, "letter_comparison/hand_sheet.ps"), "");
  const std::vector<SheetPsText> texts = ParseSheetTexts(doc);
  EXPECT_EQ(SheetTextAt(texts, 10, 30), "Filename: Hand.c01   Datum: 7.11.1995     Zeit: 14:30");
  EXPECT_EQ(SheetTextAt(texts, 10, 45), Cp("Patient     : Jürgen"));
  EXPECT_EQ(SheetTextAt(texts, 10, 60), "Trialanzahl :    10");
  EXPECT_EQ(SheetTextAt(texts, 10, 75), "Darbietung nacheinander");
  EXPECT_EQ(SheetTextAt(texts, 10, 90), "Buchstabendatei : PAARE1.GAT");
  EXPECT_EQ(SheetTextAt(texts, 10, 105), "fixe Reihenfolge");
  EXPECT_EQ(SheetTextAt(texts, 10, 135), "Fehlerquote > 25 % bei C,E,H,M,N,O");
  EXPECT_EQ(SheetTextAt(texts, 10, 150), "Kommentar   : Handarbeit");
  EXPECT_EQ(SheetTextAt(texts, 300, 45), Cp("Untersucher : Dr. Weiß"));
  EXPECT_EQ(SheetTextAt(texts, 300, 60), "Darbietungsdauer ( in ms, 0 = unendlich )      : 300");
  EXPECT_EQ(SheetTextAt(texts, 300, 75), "Reaktionszeit    ( in ms, 0 = unendlich )      : 1500");
  EXPECT_EQ(SheetTextAt(texts, 300, 90), "Maskierung : J");
  EXPECT_EQ(SheetTextAt(texts, 300, 105), "Pause zwischen den Darbietungen in ms : 500");
  // A joined end comment of exactly 80 characters (its label, 53 letters,
  // the blank that joins the lines and the empty second line): size 10.
  for (const SheetPsText& t : texts) {
    if (t.text.rfind("Kommentar nach Testende", 0) == 0) {
      EXPECT_EQ(t.size, 10) << t.text;
    }
  }

  const SheetCell cells[] = {
      // Ungleich
      {170, 213, "2"}, {170, 235, "50.0"}, {170, 257, "0.50"}, {170, 279, "1"}, {170, 301, "25.0"},
      {170, 323, "0.80"}, {170, 345, "1"}, {170, 367, "25.0"}, {170, 389, "4"}, {170, 411, "40.0"},
      {170, 433, "0.60"},
      // Gleich, Ähnlich, Unähnlich
      {270, 213, "1"}, {270, 389, "1"}, {270, 411, "10.0"},
      {370, 213, "1"}, {370, 279, "1"}, {370, 323, "1.10"}, {370, 433, "0.90"},
      {470, 213, "2"}, {470, 257, "0.75"}, {470, 345, "1"}, {470, 367, "33.3"},
      // Gesamt
      {570, 213, "6"}, {570, 235, "60.0"}, {570, 257, "0.62"}, {570, 279, "2"}, {570, 323, "0.95"},
      {570, 345, "2"}, {570, 367, "20.0"}, {570, 389, "10"}, {570, 411, "100.0"}, {570, 433, "0.70"},
      // Labels and heads.
      {70, 213, "Richtig"}, {70, 235, "in %"}, {70, 257, "Reaktzeit"}, {70, 345, "Auslasser"},
      {70, 389, "Gesamt"}, {170, 191, "Ungleich"}, {270, 191, "Gleich"}, {570, 191, "Gesamt"},
  };
  ExpectSheetCells(texts, cells);
  EXPECT_EQ(SheetCellAt(texts, 370, 191), Cp("Ähnlich"));
  EXPECT_EQ(SheetCellAt(texts, 470, 191), Cp("Unähnlich"));

  std::string messages;
  const GreyPage page = RenderSheet(ps, messages);
  ASSERT_GT(page.width, 0) << messages;
  EXPECT_EQ(messages, "");
  // Shades: 50 % right by scheme 1 is 9; 25 % wrong with omissions by
  // scheme 3 is 9; a third omitted is not below 33.3, so 3.
  EXPECT_NEAR(page.AtFrame(170 - 49 + 3, 235), SheetGrey(9), 6);
  EXPECT_NEAR(page.AtFrame(170 - 49 + 3, 301), SheetGrey(9), 6);
  EXPECT_NEAR(page.AtFrame(470 - 49 + 3, 367), SheetGrey(3), 6);
  // The omission rows stand: the thick rules and no cross over them.
  EXPECT_LT(page.DarkestNear(300, 334), 128);
  EXPECT_EQ(page.AtFrame(250, 356 - 6), 255);
}

TEST_F(LetterComparisonEvaluation, WithoutLimitTheOmissionRowsAreCrossedOutAndALongCommentIsSmall) {
  dir_.Write("erg_inf/HAND.C01", DosText(HandMadeRun("0", std::string(54, 'k'))));  // 81 joined
  const RunOutcome r = Evaluate("hand");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<SheetPsText> texts = SheetTexts();
  // No omission cells; the wrong share by scheme 2.
  for (int x : {170, 270, 370, 470, 570}) {
    EXPECT_EQ(SheetCellAt(texts, x, 345), "<none>") << x;
    EXPECT_EQ(SheetCellAt(texts, x, 367), "<none>") << x;
  }
  for (const SheetPsText& t : texts) {
    if (t.text.rfind("Kommentar nach Testende", 0) == 0) {
      EXPECT_EQ(t.size, 8) << t.text;
    }
  }
  std::string messages;
  const GreyPage page = RenderSheet(dir_.path() / "gstemp.ps", messages);
  ASSERT_GT(page.width, 0) << messages;
  // Whitened rows with both diagonals: they cross at the middle (320, 356).
  EXPECT_LT(page.DarkestNear(320, 356), 128);
  EXPECT_EQ(page.AtFrame(320, 340), 255);
  EXPECT_EQ(page.AtFrame(70, 345), 255);  // the label "Auslasser" is covered
  EXPECT_NEAR(page.AtFrame(170 - 49 + 3, 301), SheetGrey(12), 6);  // 25 % by scheme 2
}

TEST_F(LetterComparisonEvaluation, CutOrGarbledFilesEvaluateWithoutHarm) {
  const std::vector<std::string> full = HandMadeRun("1500", "ok");
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* trials_line;
  };
  std::vector<std::string> cut_header(full.begin(), full.begin() + 9);
  std::vector<std::string> cut_trials(full.begin(), full.begin() + 26);  // 3 trial lines, no end comment
  std::vector<std::string> garbage = full;
  for (size_t i = 23; i < 33; ++i) garbage[i] = "\x01\x02 garbage %s %n 99999999999999999999";
  const Case cases[] = {
      {"CUT1", cut_header, "Trialanzahl :     0"},
      {"CUT2", cut_trials, "Trialanzahl :     3"},
      {"BAD", garbage, "Trialanzahl :     0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write(std::string("erg_inf/") + c.name + ".C01", DosText(c.lines));
    const RunOutcome r = Evaluate(c.name);
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    EXPECT_EQ(SheetTextAt(SheetTexts(), 10, 60), c.trials_line);
  }
}

}  // namespace
}  // namespace kal::test
