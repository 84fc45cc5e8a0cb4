// The sentence-picture test run from the main menu, headless with one
// script that drives the main program and the presenter kalSB2 it starts:
// each presentation mode against a golden result file with its sheet as a
// PDF, the entry screen and instructions, the evaluation (key "L") of
// hand-made files whose counts and means were worked out by hand, checked
// in the sheet's PostScript, a recorded and replayed quick start, and a
// sentence file with a missing picture and a sentence wider than the screen.
#include <gtest/gtest.h>

#include "support/menu_rig.h"

namespace kal::test {
namespace {



class SentencePictureRun : public PdfMenuRig {};

TEST_F(SentencePictureRun, EachModeFromTheMenuThroughThePresenterToTheSheet) {
  // Fixed order over the stock file: the recorded trials show entries 6 to
  // 8 (FISCH "sinnlos", VOGEL "sinnvoll", HUND "unpassend").
  struct Case {
    int mode;
    std::vector<int> times;
    const char* name;
    const char* file;
    const char* presentation;
  };
  for (const Case& c : {
           Case{1, {500, 400, 300, 600, 3000}, "Eins", "EINS.T01", "Satz  ->  Bild"},
           Case{2, {0, 700, 100, 800, 2000}, "Zwei", "ZWEI.T01", "Bild  ->  Satz"},
           Case{3, {200, 900, 1500}, "Drei", "DREI.T01", "Satz + Bild"},
       }) {
    SCOPED_TRACE(c.mode);
    const std::string script = HeaderForm('K', c.name, 3) + PictureSettings(c.mode, c.times) +
                               "type {Enter}\n"   // the stock file SATZBIL1
                               "type 3{Enter}\n"  // fixed order
                               + kStart + Repeat("respond right 300", 5) +
                               "respond right 523\n"
                               "respond left 611\n"
                               "respond none\n" +
                               kEndAndOneCopy;
    const RunOutcome r = Run(script);
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    const std::string file = Result(c.file);
    EXPECT_EQ(CompareWithGolden(file, std::string("sentence_picture/") + c.file), "");
    // Right on "sinnlos" is wrong, left on "sinnvoll" is wrong, and the
    // omission: correctness, the answer code and the time.
    EXPECT_EQ(TrialLinesOf(file), (std::vector<std::string>{"0 3  0.523", "0 1  0.611", "2 2 "}));
    const std::vector<std::string> lines = Lines(file);
    ASSERT_GT(lines.size(), 21u);
    EXPECT_NE(lines[0].find("Satz-Bild 1.2 ---"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[13], Cp(std::string("Präsentation   : ") + c.presentation));
    EXPECT_EQ(lines[14], "Satzbild-Datei : SATZBIL1.XAT");
    if (c.mode == 3) {
      EXPECT_EQ(lines[18], "");
      EXPECT_EQ(lines[19], "");
    }

    std::string pdf_name = c.file;
    pdf_name.replace(pdf_name.find('.'), 1, "_");
    const std::string pdf = PdfText(pdf_name + ".PDF");
    for (const char* text : {"KALVORIN - Satz-Bild", "Trialanzahl : 3", "sinnvoll", "unpassend", "sinnlos",
                             "Auslasser", "Kommentar nach Testende : gut", c.presentation}) {
      EXPECT_NE(pdf.find(Squeezed(text)), std::string::npos) << text << "\n" << pdf;
    }
  }

  // The entry screen and the instructions of the last run.
  const LoggedScreen* form = LastScreenWith("Reihenfolge     :");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Row(2), "   \u2551    --- Satz-Bild ---                    KALVORIN-DIAGNOSTIK 1.2  \u2551");
  EXPECT_EQ(form->Row(12).rfind("\u2502       Pr\u00e4sentationsart ( 1- S>B  2- B>S  3- S+B )        : 3", 0), 0u)
      << form->Row(12);
  // Mode 3 blanks the rows of gap and second time (the name list covers the right end).
  for (int row : {16, 17}) EXPECT_EQ(form->Row(row).rfind("\u2502" + std::string(63, ' ') + "\u2551", 0), 0u) << row;
  EXPECT_EQ(form->Row(20).rfind("\u2502       Satz-Bild-Datei       : SATZBIL1", 0), 0u) << form->Row(20);
  const LoggedScreen* instructions = LastScreenWith("weiter-Leertaste/Ende-ESC");
  ASSERT_NE(instructions, nullptr);
  EXPECT_EQ(instructions->Row(6), "\u2502     Hier wird Ihnen je ein Bild und ein Satz gezeigt. Sie sollen ent-   \u2502");
  EXPECT_EQ(instructions->Row(8), "\u2502     oder ob Satz und Bild nicht zusammengeh\u00f6ren (linke Taste).          \u2502");
}

TEST_F(SentencePictureRun, QuickStartRecordedAndReplayed) {
  const std::string record = "type c\ntype {Space}\n" + HeaderForm('K', "Schnell", 2) +
                             PictureSettings(3, {100, 250, 1500}) +
                             "type {Enter}\ntype 2{Enter}\n"
                             "type sb{Enter}\n"  // the quick-start file's name
                             + kStart + Repeat("respond left 300", 7) + kEndAndOneCopy;
  RunOutcome r = Run(record);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> sat = Lines(ReadFile(dir_.path() / "SB.SAT"));
  ASSERT_EQ(sat.size(), 17u);
  EXPECT_EQ(std::vector<std::string>(sat.begin() + 9, sat.end()),
            (std::vector<std::string>{"K Satz-Bild", "", Cp("Präsentation   : 3 Satz + Bild"),
                                      "Satzbild-Datei : SATZBIL1.XAT", "Reihenfolge    : 2",
                                      "Durchgangspause (in ms)              : 100",
                                      Cp("Präsentationszeit 1.Stimulus (in ms) : 250"),
                                      "Reaktionszeit (in ms, 0 = unendlich) : 1500"}));

  r = Run("type {Space}\n" + std::string(kStart) + Repeat("respond right 300", 7) + kEndAndOneCopy, {"sb"});
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const LoggedScreen* shown = LastScreenWith("Mit <Leertaste> starten !");
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown->Row(12).find(": 3"), std::string::npos) << shown->Text();
  // The limit follows the first time in the entry of a single-stimulus mode.
  EXPECT_NE(shown->Row(18).find(": 1500"), std::string::npos) << shown->Text();
  EXPECT_NE(shown->Row(21).find("Reihenfolge     : zufällig ohne Wiederholung"), std::string::npos) << shown->Text();
  const std::vector<std::string> first = Lines(Result("SCHNELL.T01"));
  const std::vector<std::string> second = Lines(Result("SCHNELL.T02"));
  ASSERT_GT(second.size(), 24u);
  EXPECT_EQ(std::vector<std::string>(second.begin() + 13, second.begin() + 24),
            std::vector<std::string>(first.begin() + 13, first.begin() + 24));
  EXPECT_EQ(TrialLinesOf(Result("SCHNELL.T02")).size(), 2u);
}

TEST_F(SentencePictureRun, MissingPictureAndASentenceWiderThanTheScreenStillRunAndRecord) {
  std::string file;
  for (int i = 0; i < 9; ++i) file += "Kopf\r\n";
  const std::string wide = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";  // cut at 60
  for (const std::string& e : std::vector<std::string>{"1 HAUS     Das Haus.", "1 AUTO     Das Auto.", "2 BALL     Der Ball.",
                              "3 MOND     Der Mond.", "1 KATZE    Die Katze.", "1 GIBTSNIX Das gibt es nicht.",
                              "2 FISCH    " + wide})
    file += e + "\r\n";
  dir_.Write("FEHLT.XAT", file);
  const RunOutcome r = Run(HeaderForm('K', "Fehlt", 2) + PictureSettings(3, {0, 500, 0}) +
                           "type fehlt{Enter}\ntype 3{Enter}\n" + kStart + Repeat("respond right 300", 5) +
                           "respond right 450\nrespond left 620\n" + kEndAndOneCopy);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_EQ(TrialLinesOf(Result("FEHLT.T01")), (std::vector<std::string>{"1 1  0.450", "1 2  0.620"}));
  EXPECT_NE(PdfText("FEHLT_T01.PDF").find("Trialanzahl : 2"), std::string::npos);
}

// Hand-made runs of the sentence-picture test.
std::vector<std::string> HandMadeRun(const std::vector<std::string>& trial_lines) {
  std::vector<std::string> lines = {
      "              Satz-Bild 1.2 ------------------------------------",
      "",
      "        KALVORIN - Reaktionszeittests zur Diagnostik von Lesestörungen",
      "                                     KALVORIN-DIAGNOSTIK 1.2 für Linux",
      std::string(71, '-'),
      "Filename: Hand.t01   Datum: 7.11.1995     Zeit: 14:30",
      "",
      "Trials      : 9",
      "",
      "Untersucher : Dr. Weiß",
      "Patient     : Jürgen",
      "Kommentar   : Handarbeit",
      "",
      "Präsentation   : Satz + Bild",
      "Satzbild-Datei : SATZBIL1.XAT",
      "fixe Reihenfolge",
      "Durchgangspause (in ms)              : 500",
      "Präsentationszeit 1.Stimulus (in ms) : 1000",
      "",
      "",
      "Reaktionszeit (in ms, 0 = unendlich) : 3000",
      "",
      "Testergebnisse :",
      "================",
  };
  lines.insert(lines.end(), trial_lines.begin(), trial_lines.end());
  for (const char* l : {"", "Kommentar nach Testende : ok", "zweite Zeile"}) lines.push_back(l);
  return lines;
}

class SentencePictureEvaluation : public MenuRig {
 protected:
  SentencePictureEvaluation() : MenuRig(!kWithStockData) {}
  std::vector<SheetPsText> Evaluate(const std::vector<std::string>& file) {
    dir_.Write("erg_inf/HAND.T01", DosText(file));
    const RunOutcome r = MenuRig::Evaluate('l', "hand");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return SheetTexts();
  }
};

// sinnvoll: right 0.50 0.70, wrong 0.90, one omission; unpassend: right
// 0.60, wrong 1.10; sinnlos: right 0.40, one omission; a line with code 7
// (wrong, 0.80) counts in no block but is a sample.
//   sinnvoll:  2 (50.0 %, 0.60)  1 (25.0 %, 0.90)  1 (25.0 %)  4 (50.0 % of 8, 2.10 / 3 = 0.70)
//   unpassend: 1 (50.0 %, 0.60)  1 (50.0 %, 1.10)  0 (0.0 %)   2 (25.0 %, 1.70 / 2 = 0.85)
//   sinnlos:   1 (50.0 %, 0.40)  0 (0.0 %, 0.00)   1 (50.0 %)  2 (25.0 %, 0.40)
//   Gesamt:    4 (50.0 %, 0.55)  2 (25.0 %, 1.00)  2 (25.0 %)  8 (100.0 %, 4.20 / 6 = 0.70)
// Seven samples .40 .50 .60 .70 .80 .90 1.10: mean 5.0 / 7 = 0.714, median
// 0.700, squared deviations 0.348571 / 6 -> 0.241, 33.74 %.
TEST_F(SentencePictureEvaluation, HandMadeFileGivesTheCountsAndMeansWorkedOutByHand) {
  const std::vector<SheetPsText> texts = Evaluate(HandMadeRun({
      "1 1  0.500",
      "1 1  0.700",
      "0 1  0.900",
      "2 1 ",
      "1 2  0.600",
      "0 2  1.100",
      "1 3  0.400",
      "2 3 ",
      "0 7  0.800",
  }));
  EXPECT_EQ(SheetTextAt(texts, 20, 27), "Filename: Hand.t01   Datum: 7.11.1995     Zeit: 14:30");
  EXPECT_EQ(SheetTextAt(texts, 20, 44), "Trialanzahl : 8");
  EXPECT_EQ(SheetTextAt(texts, 20, 95), "Pr\x84sentation   : Satz + Bild");
  EXPECT_EQ(SheetTextAt(texts, 20, 112), "Satzbild-Datei : SATZBIL1.XAT");
  EXPECT_EQ(SheetTextAt(texts, 20, 129), "fixe Reihenfolge");
  EXPECT_EQ(SheetTextAt(texts, 20, 146),
            "Mittelw.: 0.714   Median: 0.700   Standardabw.: 0.241   Variationskoeff.: 33.74 %");
  EXPECT_EQ(SheetTextAt(texts, 20, 180), "Kommentar nach Testende : ok zweite Zeile");
  EXPECT_EQ(SheetTextAt(texts, 307, 44), "Durchgangspause (in ms)              : 500");
  // Mode 3 has no gap and no second time: the right column shows nothing there.
  EXPECT_EQ(SheetTextAt(texts, 307, 78), "<none>");
  EXPECT_EQ(SheetTextAt(texts, 307, 95), "<none>");
  EXPECT_EQ(SheetTextAt(texts, 307, 112), "Reaktionszeit (in ms, 0 = unendlich) : 3000");

  // Block t has its counts at y = 160 + 60t, percentages at 180 + 60t and
  // times at 200 + 60t.
  const SheetCell cells[] = {
      {236, 220, "2"}, {236, 240, "50.0"}, {236, 260, "0.60"}, {340, 220, "1"}, {340, 240, "25.0"},
      {340, 260, "0.90"}, {444, 220, "1"}, {444, 240, "25.0"}, {548, 220, "4"}, {548, 240, "50.0"},
      {548, 260, "0.70"},
      {236, 280, "1"}, {236, 300, "50.0"}, {236, 320, "0.60"}, {340, 280, "1"}, {340, 300, "50.0"},
      {340, 320, "1.10"}, {444, 280, "0"}, {444, 300, "0.0"}, {548, 280, "2"}, {548, 300, "25.0"},
      {548, 320, "0.85"},
      {236, 340, "1"}, {236, 360, "50.0"}, {236, 380, "0.40"}, {340, 340, "0"}, {340, 360, "0.0"},
      {340, 380, "0.00"}, {444, 340, "1"}, {444, 360, "50.0"}, {548, 340, "2"}, {548, 360, "25.0"},
      {548, 380, "0.40"},
      {236, 400, "4"}, {236, 420, "50.0"}, {236, 440, "0.55"}, {340, 400, "2"}, {340, 420, "25.0"},
      {340, 440, "1.00"}, {444, 400, "2"}, {444, 420, "25.0"}, {548, 400, "8"}, {548, 420, "100.0"},
      {548, 440, "0.70"},
      // Labels.
      {112, 220, "sinnvoll"}, {112, 280, "unpassend"}, {112, 340, "sinnlos"}, {112, 400, "Gesamt"},
      {112, 240, "%"}, {112, 440, "Zeit"}, {236, 200, "Richtig"}, {340, 200, "Falsch"},
      {444, 200, "Auslasser"}, {548, 200, "Gesamt"},
  };
  ExpectSheetCells(texts, cells);
  for (int y : {260, 320, 380, 440}) EXPECT_EQ(SheetCellAt(texts, 444, y), "<none>") << y;

  // Rendered: the time cells use scheme 2, the omission time cells are crossed out.
  std::string messages;
  const GreyPage page = RenderSheet(dir_.path() / "gstemp.ps", messages);
  ASSERT_GT(page.width, 0) << messages;
  EXPECT_EQ(messages, "");
  EXPECT_NEAR(page.AtFrame(236 - 51 + 2, 240), SheetGrey(9), 6);  // 50 % right: shade 9
  for (int y : {259, 319, 379, 440}) EXPECT_LT(page.DarkestNear(444, y), 128) << y;
}

TEST_F(SentencePictureEvaluation, NoTrialsOrACutFileGiveASheetOfZeros) {
  std::vector<std::string> cut = HandMadeRun({});
  cut.resize(17);  // ends inside the settings lines
  for (const std::vector<std::string>& file : {HandMadeRun({}), cut}) {
    const std::vector<SheetPsText> texts = Evaluate(file);
    EXPECT_EQ(SheetTextAt(texts, 20, 44), "Trialanzahl : 0");
    for (int y : {220, 280, 340, 400}) EXPECT_EQ(SheetCellAt(texts, 548, y), "0") << y;
    EXPECT_EQ(SheetCellAt(texts, 548, 440), "0.00");
  }
  // Without a limit the omissions column is crossed out and has no cells.
  std::vector<std::string> unlimited = HandMadeRun({"1 1  0.500"});
  unlimited[20] = "Reaktionszeit (in ms, 0 = unendlich) : 0";
  const std::vector<SheetPsText> texts = Evaluate(unlimited);
  EXPECT_EQ(SheetTextAt(texts, 20, 44), "Trialanzahl : 1");
  EXPECT_EQ(SheetCellAt(texts, 444, 200), "<none>");
  EXPECT_EQ(SheetCellAt(texts, 444, 220), "<none>");
  std::string messages;
  const GreyPage page = RenderSheet(dir_.path() / "gstemp.ps", messages);
  ASSERT_GT(page.width, 0) << messages;
  // One cross over the whole column (392..496, 190..450), white beside it.
  EXPECT_LT(page.DarkestNear(444, 320), 128);
  EXPECT_EQ(page.AtFrame(400, 300), 255);
}

}  // namespace
}  // namespace kal::test
