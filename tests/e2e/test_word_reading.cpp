// The word reading test run from the main menu, headless with a script: a
// run against a golden result file with the listing of its file, fixed
// order cutting the trials, a word too wide for the screen at size 7, word
// files that are empty or missing, a quick start recorded and replayed; and
// the evaluation's chart of all runs of a patient (three runs, a run
// without trial lines, a gap, another patient's file) in the sheet's
// PostScript and its rendering.
#include <gtest/gtest.h>

#include "support/menu_rig.h"
#include "support/sheet_ps.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

// End comment (none), no floppy copy, sheet looked at, no copies; the
// listing left at its first page, no printout; menu end.
const char kEndSheetAndListing[] =
    "type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\ntype {Esc}\ntype {Enter}\ntype e\n";
const char kRule[] = "==============";

std::string WordFile(const std::vector<std::string>& words) {
  std::string text;
  for (int i = 0; i < 9; ++i) text += "Kopfzeile " + std::to_string(i + 1) + "\r\n";
  for (const std::string& w : words) text += Cp(w) + "\r\n";
  return text;
}

class WordReadingRun : public MenuRig {
 protected:
  // The words on the graphics screens logged in the trials (at the abort
  // question), as "x: word" of the row y = 200.
  std::vector<std::string> ShownWords() const {
    std::vector<std::string> shown;
    for (const LoggedScreen& s : screens_) {
      if (s.title.rfind("== graphics", 0) != 0) continue;
      if (s.Text().find("abbrechen") == std::string::npos) continue;
      for (const std::string& row : s.rows) {
        const size_t comma = row.find(',');
        if (comma != std::string::npos && row.compare(comma, 6, ",200: ") == 0) {
          shown.push_back(row.substr(0, comma) + ": " + row.substr(comma + 6));
        }
      }
    }
    return shown;
  }
};

TEST_F(WordReadingRun, ScriptedRunGivesTheGoldenResultFileThenItsListing) {
  const RunOutcome r = Run(HeaderForm('5', "M\xC3\xBCller", 4) +
                           "type 300{Enter}\n"   // presentation time
                           "type 1500{Enter}\n"  // limit
                           "type j\n"            // masking
                           "type {Enter}\n"      // the word file: KURZ
                           "type 3{Enter}\n"     // fixed order
                           + kStart + kPractice +
                           "respond right 523\nrespond left 1234\nrespond none\nrespond right 800\n"
                           "type gut{Enter}\ntype gelesen{Enter}\n"
                           "type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Esc}\ntype {Enter}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("MUELLER.O01");
  EXPECT_EQ(CompareWithGolden(file, "word_reading/MUELLER.O01"), "");
  const std::vector<std::string> trials = TrialLinesOf(file, kRule);
  ASSERT_EQ(trials.size(), 4u);
  EXPECT_EQ(trials[2].substr(0, 10), "2         ");  // eight blanks for the time
  // The form as the examiner filled it in.
  const LoggedScreen* form = FirstScreenWith("Name des Datenfiles");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Row(2), "   ║     --- Lesen von Wörtern ---           KALVORIN-DIAGNOSTIK 1.2  ║");
  EXPECT_EQ(form->Row(12), "│       Darbietungsdauer ( in ms , 0 bedeutet unendlich ) : 0             │");
  EXPECT_EQ(form->Row(13), "│       Reaktionszeit    ( in ms , 0 bedeutet unendlich ) : 0             │");
  EXPECT_EQ(form->Row(14), "│       Maskierung ( J/N )                                : N             │");
  EXPECT_EQ(form->Row(15), "│       Wörterdatei           : KURZ                                      │");
  EXPECT_EQ(form->Row(21).substr(0, 3), "└");
  const LoggedScreen* instructions = LastScreenWith("weiter-Leertaste/Ende-ESC");
  ASSERT_NE(instructions, nullptr);
  EXPECT_EQ(instructions->Row(7), "│     sollen. Der Therapeut überprüft, ob Sie dies richtig (rechte Taste) │");
  // The sheet, then the listing of the file on the screen.
  EXPECT_NE(LastScreenWith("KALVORIN - Lesen von Wörtern"), nullptr);
  const LoggedScreen* listing = LastScreenWith("Mit <Return> eine Seite weiter / Mit <ESC> Abbruch");
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(listing->Row(6), "Filename: Mueller.o01   Datum: 8.11.1995     Zeit: 9:05");
  EXPECT_NE(LastScreenWith("Wieviel mal soll ich die Datei ausdrucken (0-9) ?"), nullptr);
}

TEST_F(WordReadingRun, FixedOrderWithFiftyWordsCutsTheTrialsToFortyFive) {
  std::vector<std::string> words;
  for (int i = 1; i <= 50; ++i) words.push_back("Wort" + std::to_string(i));
  dir_.Write("FUENFZIG.WAT", WordFile(words));
  std::string script = HeaderForm('5', "Fix", 100) + "type {Enter}\ntype fuenfzig{Enter}\ntype 3{Enter}\n" + kStart;
  for (int i = 0; i < 5; ++i) script += "respond ctrl 50\ntype n\n";
  for (int i = 0; i < 45; ++i) script += "respond right 400\n";
  const RunOutcome r = Run(script + kEndSheetAndListing);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("FIX.O01");
  const std::vector<std::string> lines = Lines(file);
  // The header was written before the parameters, with the trials asked
  // for; the run itself has 45.
  EXPECT_EQ(lines[7], "Trials      : 100");
  EXPECT_EQ(lines[13], Cp("Wörterdatei : FUENFZIG.WAT"));
  EXPECT_EQ(lines[17], "fixe Reihenfolge");
  EXPECT_EQ(lines[18], "Reihenfolge : 3");
  const std::vector<std::string> trials = TrialLinesOf(file, kRule);
  ASSERT_EQ(trials.size(), 45u);
  for (size_t i = 0; i < trials.size(); ++i) EXPECT_EQ(trials[i], "1   0.400 Wort" + std::to_string(i + 6)) << i;
  // Trials 1 to 5 showed words 1 to 5.
  const std::vector<std::string> shown = ShownWords();
  ASSERT_EQ(shown.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(shown[i].substr(shown[i].find(": ") + 2), "Wort" + std::to_string(i + 1)) << shown[i];
  }
}

TEST_F(WordReadingRun, AWordTooWideAtSizeSevenIsDrawnSmallerAndCentred) {
  const std::string wide = "Donaudampfschifffahrtskapitäne";  // 30 letters
  dir_.Write("BREIT.WAT", WordFile({"Ei", wide}));
  std::string script = HeaderForm('5', "Breit", 1) + "type {Enter}\ntype breit{Enter}\ntype 3{Enter}\n" + kStart;
  // Trial 2 shows the wide word, trial 1 the short one; both end in the
  // abort question so that their screens are logged.
  script += "respond ctrl 50\ntype n\nrespond ctrl 50\ntype n\n";
  for (int i = 0; i < 4; ++i) script += "respond right 300\n";
  const RunOutcome r = Run(script + kEndSheetAndListing);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> shown = ShownWords();
  ASSERT_EQ(shown.size(), 2u);
  const int short_left = std::stoi(shown[0]);
  const int wide_left = std::stoi(shown[1]);
  EXPECT_EQ(shown[1].substr(shown[1].find(": ") + 2), wide);
  // Centred: the left edge is (640 - width) / 2, so a word narrower than
  // 600 pixels starts right of x = 20; at size 7 it would not.
  EXPECT_GT(wide_left, 20);
  EXPECT_LT(wide_left, short_left);
  EXPECT_GT(short_left, 250);
}

TEST_F(WordReadingRun, EmptyWordFileIsAskedAgainAndWithoutKurzTheRunEnds) {
  dir_.Write("LEER.WAT", WordFile({}));
  const RunOutcome r = Run(HeaderForm('5', "Leer", 1) + "type {Enter}\ntype leer{Enter}\ntype {Enter}\ntype 1{Enter}\n" +
                           kStart + kPractice + "respond right 300\n" + kEndSheetAndListing);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_NE(LastScreenWith("Datei enthält keine Wörter !!! Bitte neu eingeben !!!"), nullptr);
  EXPECT_EQ(Lines(Result("LEER.O01"))[13], Cp("Wörterdatei : KURZ.WAT"));

  // Without KURZ, Return is refused while another word file is there; ESC
  // ends the run.
  fs::remove(dir_.path() / "KURZ.WAT");
  const RunOutcome gone = Run(HeaderForm('5', "Ohne", 1) + "type {Enter}\ntype {Enter}\ntype {Esc}\ntype e\n");
  ASSERT_EQ(gone.exit_code, 0) << Describe(gone);
  EXPECT_NE(LastScreenWith("Datei existiert nicht !!! Bitte neu eingeben !!!"), nullptr);
  // The result file written before the parameters is gone again.
  EXPECT_FALSE(fs::exists(dir_.data() / "OHNE.O01"));
  EXPECT_NE(LastScreenWith("Hauptmenü"), nullptr);
}

TEST_F(WordReadingRun, QuickStartRecordedThenReplayedWithTheNextRunNumber) {
  const std::string responses = std::string(kPractice) + "respond right 611\nrespond left 822\n";
  const RunOutcome rec = Run("type c\ntype {Space}\n" + HeaderForm('5', "Schnell", 2) +
                             "type 250{Enter}\n"
                             "type 900{Enter}\n"
                             "type j\n"
                             "type {Enter}\n"       // KURZ
                             "type 2{Enter}\n"      // without repetition
                             "type probe{Enter}\n"  // the quick-start file
                             + kStart + responses + kEndSheetAndListing);
  ASSERT_EQ(rec.exit_code, 0) << Describe(rec);
  const fs::path sat = dir_.path() / "PROBE.SAT";
  ASSERT_TRUE(fs::exists(sat));
  EXPECT_EQ(CompareWithGolden(ReadFile(sat), "word_reading/PROBE.SAT"), "");

  const RunOutcome rep = Run("type {Space}\n" + std::string(kStart) + responses + kEndSheetAndListing, {}, {"probe"});
  ASSERT_EQ(rep.exit_code, 0) << Describe(rep);
  const std::vector<std::string> first = Lines(Result("SCHNELL.O01"));
  const std::vector<std::string> second = Lines(Result("SCHNELL.O02"));
  ASSERT_GE(first.size(), 22u);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(second[5].substr(0, 22), "Filename: Schnell.o02 ");
  for (size_t i = 6; i < 22; ++i) EXPECT_EQ(second[i], first[i]) << "line " << i + 1;
  EXPECT_EQ(first[14], "Darbietungsdauer ( in ms, 0 = unendlich ) : 250");
  EXPECT_EQ(first[15], "Reaktionszeit    ( in ms, 0 = unendlich ) : 900");
  EXPECT_EQ(first[16], "Maskierung  : J");
  EXPECT_EQ(first[17], Cp("zufällige Reihenfolge ohne Wiederholung"));
  EXPECT_EQ(first[18], "Reihenfolge : 2");
  const LoggedScreen* form = LastScreenWith("Mit <Leertaste> starten !");
  ASSERT_NE(form, nullptr);
  EXPECT_NE(form->Row(12).find(": 250"), std::string::npos) << form->Text();
  EXPECT_NE(form->Row(14).find(": J"), std::string::npos) << form->Text();
  EXPECT_NE(form->Row(15).find("KURZ.WAT"), std::string::npos) << form->Text();
  EXPECT_NE(form->Row(17).find("zufällig ohne Wiederholung"), std::string::npos) << form->Text();
}

TEST_F(WordReadingRun, QuickStartTimesAboveTheFormsRangeAreNone) {
  // The form takes up to 30000 ms; a quick start with more (written by
  // hand) replays as 0, as a number that is none.
  dir_.Write("PROBE.SAT", Cp("Schnellstart-Datei : probe.sat\r\n====================\r\n\r\n"
                             "Dateiname     : Schnell\r\nTrialanzahl   : 2\r\nUntersucher   : Frau Kah\r\n"
                             "Patientenname : Max\r\nKommentar     : erster Test\r\n\r\n5 Wörter lesen\r\n\r\n"
                             "Wörterdatei : KURZ.WAT\r\n"
                             "Darbietungsdauer ( in ms, 0 = unendlich ) : 40000\r\n"
                             "Reaktionszeit    ( in ms, 0 = unendlich ) : 30000\r\n"
                             "Maskierung  : J\r\nReihenfolge    : 2\r\n"));
  const std::string responses = std::string(kPractice) + "respond right 611\nrespond left 822\n";
  const RunOutcome rep = Run("type {Space}\n" + std::string(kStart) + responses + kEndSheetAndListing, {}, {"probe"});
  ASSERT_EQ(rep.exit_code, 0) << Describe(rep);
  const std::vector<std::string> lines = Lines(Result("SCHNELL.O01"));
  ASSERT_GE(lines.size(), 16u);
  EXPECT_EQ(lines[14], "Darbietungsdauer ( in ms, 0 = unendlich ) : 0");
  EXPECT_EQ(lines[15], "Reaktionszeit    ( in ms, 0 = unendlich ) : 30000");
}

// --- the evaluation and the chart of all runs ------------------------------------------

// A word reading result file of `patient` (file name `name`) made on `date`.
std::vector<std::string> RunFile(const std::string& name, const std::string& date,
                                 const std::vector<std::string>& trials, const std::string& limit = "0") {
  std::vector<std::string> lines = {
      "                  Wörter lesen 1.2 ------------------------------------",
      "",
      "        KALVORIN - Reaktionszeittests zur Diagnostik von Lesestörungen",
      "                                     KALVORIN-DIAGNOSTIK 1.2 für Linux",
      std::string(71, '-'),
      "Filename: " + name + "   Datum: " + date + "     Zeit: 10:15",
      "",
      "Trials      : " + std::to_string(trials.size()),
      "",
      "Untersucher : Frau Kah",
      "Patient     : Jürgen",
      "Kommentar   : Verlauf",
      "",
      "Wörterdatei : KURZ.WAT",
      "Darbietungsdauer ( in ms, 0 = unendlich ) : 0",
      "Reaktionszeit    ( in ms, 0 = unendlich ) : " + limit,
      "Maskierung  : N",
      "fixe Reihenfolge",
      "Reihenfolge : 3",
      "",
      "Testergebnisse",
      "==============",
  };
  lines.insert(lines.end(), trials.begin(), trials.end());
  lines.push_back("");
  lines.push_back("Kommentar nach Testende : ");
  lines.push_back("");
  return lines;
}

class WordReadingEvaluation : public MenuRig {
 protected:
  // Key "6", the patient's name and (several runs) the run number; the
  // sheet, no copies, the listing left (ESC at its first page; a file of
  // one page ends with "Ende der Liste !!! <Return>"), no printout.
  RunOutcome Evaluate(const std::string& typed_name, const std::string& run = "", bool one_page = false) {
    return Run("type 6\ntype " + typed_name + "{Enter}\n" + (run.empty() ? "" : "type " + run + "{Enter}\n") +
               "type {Enter}\ntype {Enter}\ntype " + (one_page ? "{Enter}" : "{Esc}") + "\ntype {Enter}\ntype e\n");
  }
};

// A date label of the axis: centred on x (within a point: its left edge
// is a whole number) with its baseline at y.
void ExpectLabel(const std::vector<SheetPsText>& texts, const std::string& label, double x, double y) {
  for (const SheetPsText& t : texts) {
    if (t.text != label) continue;
    EXPECT_NEAR(t.CentreX(), x, 1.0) << label;
    EXPECT_DOUBLE_EQ(t.FrameY(), y) << label;
    return;
  }
  ADD_FAILURE() << "no label " << label;
}

// The lines of the chart (x from 295 on, inside its frame) drawn in a grey.
std::vector<PsLineItem> ChartLines(const std::vector<PsLineItem>& all, double gray, double width) {
  std::vector<PsLineItem> out;
  for (const PsLineItem& l : all) {
    if (l.x1 >= 300 && l.x2 <= 600 && l.x1 != l.x2 && std::abs(l.gray - gray) < 0.01 &&
        std::abs(l.width - width) < 0.01 && l.y1 > 185 && l.y1 < 425) {
      out.push_back(l);
    }
  }
  return out;
}

TEST_F(WordReadingEvaluation, ChartOfThreeRunsPassesOverAnEmptyRunAndEndsAtTheGap) {
  // Means of all 0.9, 0.8, 0.7 s and of the correct words 0.85, 0.75,
  // 0.65 s; 80, 50 and 60 % correct.
  dir_.Write("erg_inf/MUELLER.O01", DosText(RunFile("Mueller.o01", "12.3.1995",
                                                  {"1   0.850 a", "1   0.850 b", "1   0.850 c", "1   0.850 d",
                                                   "0   1.100 e"})));
  dir_.Write("erg_inf/MUELLER.O02", DosText(RunFile("Mueller.o02", "13.3.1995", {})));  // no trial line: no run
  dir_.Write("erg_inf/MUELLER.O03", DosText(RunFile("Mueller.o03", "3.11.1995",
                                                  {"1   0.750 a", "0   0.850 b"})));
  dir_.Write("erg_inf/MUELLER.O04", DosText(RunFile("Mueller.o04", "23.11.1995",
                                                  {"1   0.650 a", "1   0.650 b", "1   0.650 c", "0   0.850 d",
                                                   "2         e"},
                                                  "1500")));
  // After the gap at 05, and other patients' or tests' files: not counted.
  dir_.Write("erg_inf/MUELLER.O06", DosText(RunFile("Mueller.o06", "1.12.1995", {"1   5.000 a"})));
  dir_.Write("erg_inf/MEIER.O05", DosText(RunFile("Meier.o05", "2.12.1995", {"1   5.000 a"})));
  dir_.Write("erg_inf/MUELLER.N05", DosText(RunFile("Mueller.n05", "2.12.1995", {"1   5.000 a"})));

  const RunOutcome r = Evaluate("mueller", "4");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const fs::path ps = dir_.path() / "gstemp.ps";
  const std::string doc = ReadFile(ps);
  EXPECT_EQ(CompareWithGolden(doc, "word_reading/chart_sheet.ps"), "");
  const std::vector<SheetPsText> texts = ParseSheetTexts(doc);

  // The single result of run 4: 3 right (0.65), 1 wrong (0.85), 1 omitted.
  EXPECT_EQ(SheetTextAt(texts, 20, 35), "Filename: Mueller.o04   Datum: 23.11.1995     Zeit: 10:15");
  EXPECT_EQ(SheetTextAt(texts, 20, 69), "Trialanzahl :     5");
  EXPECT_EQ(SheetTextAt(texts, 350, 86), Cp("Wörterdatei : KURZ.WAT"));
  EXPECT_EQ(SheetTextAt(texts, 350, 103), "fixe Reihenfolge");
  EXPECT_EQ(SheetTextAt(texts, 75, 177), "Einzelergebnis");
  const SheetCell cells[] = {
      {205, 194, "3"},   {205, 216, "0.65"}, {205, 238, "60.0"}, {205, 260, "1"},  {205, 282, "0.85"},
      {205, 304, "20.0"}, {205, 326, "1"},   {205, 348, "20.0"}, {205, 370, "5"},  {205, 392, "0.70"},
      {205, 414, "100.0"}, {100, 194, "Richtig"}, {100, 326, "Auslasser"}, {100, 414, "in %"},
  };
  ExpectSheetCells(texts, cells);

  // The chart: three runs, the range of their means on the left.
  bool title = false;
  for (const SheetPsText& t : texts) title = title || t.text == "Gesamtergebnis aus 3 Sitzungen";
  EXPECT_TRUE(title);
  EXPECT_EQ(SheetTextAt(texts, 265, 207), "0.900");
  EXPECT_EQ(SheetTextAt(texts, 265, 307), "0.775");
  EXPECT_EQ(SheetTextAt(texts, 265, 407), "0.650");
  EXPECT_EQ(SheetTextAt(texts, 610, 207), "100");
  EXPECT_EQ(SheetTextAt(texts, 610, 407), "  0");
  // Date labels, centred under runs 1, 2 and 3 at 305, 450 and 595, the
  // first at y = 443, then at 438 and 448 in turn.
  ExpectLabel(texts, "12.3", 305, 443);
  ExpectLabel(texts, "3.11", 450, 438);
  ExpectLabel(texts, "23.11", 595, 448);

  // The curves: black the means of all, grey 8 the means of the correct
  // words, grey 4 the percentages.
  const std::vector<PsLineItem> lines = ParseLines(doc);
  struct Segment {
    double x1, y1, x2, y2;
  };
  auto expect_curve = [&](double gray, const std::vector<Segment>& segments) {
    const std::vector<PsLineItem> got = ChartLines(lines, gray, 3);
    ASSERT_EQ(got.size(), segments.size()) << "grey " << gray;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].x1, segments[i].x1) << gray << " " << i;
      EXPECT_DOUBLE_EQ(got[i].y1, segments[i].y1) << gray << " " << i;
      EXPECT_DOUBLE_EQ(got[i].x2, segments[i].x2) << gray << " " << i;
      EXPECT_DOUBLE_EQ(got[i].y2, segments[i].y2) << gray << " " << i;
    }
  };
  // y(v) = 405 - 20 (v - 0.65) / 0.025; percentages at 405 - 2p.
  expect_curve(0, {{305, 205, 450, 285}, {450, 285, 595, 365}});
  // The greys of colours 8 and 4: those of the first segments, in order.
  std::vector<double> greys;
  for (const PsLineItem& l : lines) {
    if (l.x1 == 305 && l.x2 == 450 && std::abs(l.width - 3) < 0.01) greys.push_back(l.gray);
  }
  ASSERT_EQ(greys.size(), 3u);
  expect_curve(greys[1], {{305, 245, 450, 325}, {450, 325, 595, 405}});
  expect_curve(greys[2], {{305, 245, 450, 305}, {450, 305, 595, 285}});
  EXPECT_LT(greys[2], greys[1]);  // colour 4 is darker than colour 8

  std::string messages;
  const GreyPage page = RenderSheet(ps, messages);
  ASSERT_GT(page.width, 0) << messages;
  EXPECT_EQ(messages, "");
  // The black curve passes (377.5, 245) between runs 1 and 2.
  EXPECT_LT(page.DarkestNear(377, 245), 100);
}

TEST_F(WordReadingEvaluation, ASingleRunLiesInTheMiddleAndWithoutLimitTheOmissionsAreCrossedOut) {
  // Mean of all 1.2 s, half read correctly.
  dir_.Write("erg_inf/EINS.O01", DosText(RunFile("Eins.o01", "5.6.1996", {"1   1.000 a", "0   1.400 b"})));
  const RunOutcome r = Evaluate("eins");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string doc = ReadFile(dir_.path() / "gstemp.ps");
  const std::vector<SheetPsText> texts = ParseSheetTexts(doc);
  EXPECT_EQ(SheetTextAt(texts, 265, 207), "2.200");
  EXPECT_EQ(SheetTextAt(texts, 265, 407), "0.200");
  ExpectLabel(texts, "5.6", 450, 440);
  EXPECT_EQ(SheetCellAt(texts, 205, 326), "<none>");  // no omission cells
  const std::vector<PsLineItem> lines = ParseLines(doc);
  bool mean_mark = false, percent_mark = false;
  for (const PsLineItem& l : lines) {
    if (l.x1 == 447 && l.x2 == 453 && l.y1 == 305 && l.y2 == 305 && l.gray == 0) mean_mark = true;
    if (l.x1 == 449 && l.x2 == 455 && l.y1 == 307 && std::abs(l.width - 2) < 0.01) percent_mark = true;
  }
  EXPECT_TRUE(mean_mark);
  EXPECT_TRUE(percent_mark);  // 50 % would lie on the mean's mark at 305
  std::string messages;
  const GreyPage page = RenderSheet(dir_.path() / "gstemp.ps", messages);
  ASSERT_GT(page.width, 0) << messages;
  // The omission rows whitened and crossed: the diagonals meet at (140, 336).
  EXPECT_LT(page.DarkestNear(140, 336), 128);
  EXPECT_EQ(page.AtFrame(140, 320), 255);
}

TEST_F(WordReadingEvaluation, CutOrGarbledFilesAndNoTrialsEvaluateWithoutHarm) {
  const std::vector<std::string> full = RunFile("Kaputt.o01", "1.1.1996", {"1   0.500 a", "0   0.700 b"});
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* trials_line;
  };
  std::vector<std::string> garbage = full;
  garbage[21] = "=============-";  // no rule under the results title: nothing counts
  const Case cases[] = {
      {"NULL", RunFile("Null.o01", "1.1.1996", {}), "Trialanzahl :     0"},
      {"KURZ", std::vector<std::string>(full.begin(), full.begin() + 10), "Trialanzahl :     0"},
      {"MITTE", std::vector<std::string>(full.begin(), full.begin() + 23), "Trialanzahl :     1"},
      {"WIRR", garbage, "Trialanzahl :     0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write(std::string("erg_inf/") + c.name + ".O01", DosText(c.lines));
    const RunOutcome r = Evaluate(c.name, "", c.lines.size() < 23);
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    const std::vector<SheetPsText> texts = SheetTexts();
    EXPECT_EQ(SheetTextAt(texts, 20, 69), c.trials_line);
  }
}

}  // namespace
}  // namespace kal::test
