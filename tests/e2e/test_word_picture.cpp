// The word-picture test run from the main menu, headless with one script
// that drives the main program and the presenter kalwb2 it starts: the
// result file against a golden file, the sheet (on the screen and as a PDF
// through Ghostscript), a file without answers, the picture alone without a
// limit, the trial count cut by a short file, the abort kept and deleted,
// ESC at the instructions, a recorded and replayed quick start, and the
// evaluation from the menu.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/menu_rig.h"

namespace kal::test {
namespace {

// Menu key and header form.
std::string StartRun(const std::string& name, int trials) { return HeaderForm('9', name, trials); }


class WordPictureRun : public PdfMenuRig {};

TEST_F(WordPictureRun, FromTheMenuThroughThePresenterToTheSheet) {
  // Fixed order over the stock file: the recorded trials show entries 6 to 8
  // (MOND with "Stern", SCHLUESS with its own word, HUND with "Mund").
  const std::string script = StartRun("M\xC3\xBCller", 3) + PictureSettings(1, {500, 400, 300, 600, 3000}) +
                             "type {Enter}\n"   // the stock file WORTBIL1
                             "type 3{Enter}\n"  // fixed order
                             + kStart + Repeat("respond right 300", 5) +
                             "respond right 523\n"
                             "respond right 613\n"
                             "respond none\n" +
                             kEndAndOneCopy;
  const RunOutcome r = Run(script);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("MUELLER.J01");
  EXPECT_EQ(CompareWithGolden(file, "word_picture/MUELLER.J01"), "");
  // The presenter wrote the trial lines; the end comment typed after it
  // came from the same script, handed over and back.
  EXPECT_EQ(TrialLinesOf(file), (std::vector<std::string>{"0 2  0.523  MOND      Stern",
                                                          Cp("1 1  0.613  SCHLUESS  Schlüssel"),
                                                          "2 2         HUND      Mund"}));
  EXPECT_NE(file.find("\r\n\r\nKommentar nach Testende : gut\r\n\r\n"), std::string::npos);

  // The entry screen as the examiner filled it in.
  const LoggedScreen* form = LastScreenWith("Reihenfolge     :");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Row(2), "   ║    --- Wort-Bild ---                    KALVORIN-DIAGNOSTIK 1.2  ║");
  EXPECT_EQ(form->Row(12).rfind("│       Präsentationsart ( 1- W>B  2- B>W  3- B  4- W+B)   : 1", 0), 0u)
      << form->Row(12);
  EXPECT_EQ(form->Row(18).rfind("│       Reaktionszeit ( in ms , 0 bedeutet unendlich )     : 30", 0), 0u)
      << form->Row(18);
  EXPECT_EQ(form->Row(20).rfind("│       Wort-Bild-Datei       : WORTBIL1", 0), 0u) << form->Row(20);
  EXPECT_EQ(form->Row(24).rfind("└", 0), 0u);
  const LoggedScreen* instructions = LastScreenWith("weiter-Leertaste/Ende-ESC");
  ASSERT_NE(instructions, nullptr);
  EXPECT_EQ(instructions->Row(6), "│     Hier wird Ihnen je ein Bild gezeigt. Je nach Schwierigkeitsgrad     │");
  EXPECT_EQ(instructions->Row(10), "│     Bild und Wort bzw. falsche Benennung mit der linken Taste.          │");

  // The sheet on the screen and on paper (a PDF through Ghostscript).
  const LoggedScreen* sheet = LastScreenWith("KALVORIN - Wort-Bild");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title.rfind("== graphics", 0), 0u);
  const std::string pdf = PdfText("MUELLER_J01.PDF");
  // The PDF's document title names the test and the result file.
  {
    RunOptions opt;
    opt.capture = true;
    const ProgramResult info = RunProgram("pdfinfo", {(dir_.data() / "MUELLER_J01.PDF").string()}, opt);
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("Title:           KALVORIN - Wort-Bild - MUELLER.J01\n"), std::string::npos) << info.out;
  }
  for (const char* text : {"KALVORIN - Wort-Bild", "Trialanzahl : 3", "Patient     : Max", "Wort  ->  Bild",
                           "fixe Reihenfolge", "Übereinstimmung", "Nicht-Übereinst", "Auslasser", "Richtig",
                           "Mittelw.: 0.568", "Kommentar nach Testende : gut",
                           "Reaktionszeit (in ms, 0 = unendlich) : 3000"}) {
    EXPECT_NE(pdf.find(Squeezed(text)), std::string::npos) << text << "\n" << pdf;
  }
}

TEST_F(WordPictureRun, FileWithoutAnswersPairsAtRandomWithoutOrderQuestion) {
  std::string file;
  for (int i = 0; i < 9; ++i) file += "Kopf\r\n";
  for (const char* e : {"HAUS     Haus", "AUTO     Auto", "BALL     Ball", "MOND     Mond", "KATZE    Katze"})
    file += std::string(e) + "\r\n";
  dir_.Write("OHNE.VAT", file);
  const RunOutcome r = Run(StartRun("Ohne", 20) + PictureSettings(2, {0, 300, 0, 300, 2000}) + "type ohne{Enter}\n" + kStart +
                           Repeat("respond left 400", 25) + kEndAndOneCopy);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> lines = Lines(Result("OHNE.J01"));
  ASSERT_GT(lines.size(), 21u);
  EXPECT_EQ(lines[13], Cp("Präsentation   : Bild  ->  Wort"));
  EXPECT_EQ(lines[14], "Wortbild-Datei : OHNE.VAT");
  EXPECT_EQ(lines[15], Cp("zufällige Reihenfolge mit Wiederholung"));
  EXPECT_EQ(LastScreenWith("Reihenfolge     :"), nullptr) << "no order question";
  const std::vector<std::string> trials = TrialLinesOf(Result("OHNE.J01"));
  ASSERT_EQ(trials.size(), 20u);
  int foreign = 0;
  for (const std::string& t : trials) {
    // Left means "does not belong": right for foreign words.
    EXPECT_EQ(t[0], t[2] == '2' ? '1' : '0') << t;
    if (t[2] == '2') ++foreign;
  }
  EXPECT_GT(foreign, 0);
  EXPECT_LT(foreign, 20);
}

TEST_F(WordPictureRun, PictureAloneWithoutLimitShowsOneBlockAndNoOmissions) {
  const RunOutcome r = Run(StartRun("Allein", 2) + PictureSettings(3, {200, 500, 0}) + "type {Enter}\ntype 3{Enter}\n" +
                           kStart + Repeat("respond right 700", 5) + "respond right 800\nrespond left 4500\n" +
                           kEndAndOneCopy);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> lines = Lines(Result("ALLEIN.J01"));
  ASSERT_GT(lines.size(), 24u);
  EXPECT_EQ(lines[13], Cp("Präsentation   : Bild"));
  EXPECT_EQ(lines[17], Cp("Präsentationszeit 1.Stimulus (in ms) : 500"));
  EXPECT_EQ(lines[18], "");  // no gap
  EXPECT_EQ(lines[19], "");  // no second time
  EXPECT_EQ(lines[20], "Reaktionszeit (in ms, 0 = unendlich) : 0");
  // Without a limit even a slow answer counts; naming: right is correct.
  EXPECT_EQ(TrialLinesOf(Result("ALLEIN.J01")),
            (std::vector<std::string>{"1 1  0.800  MOND      Stern", Cp("0 1  4.500  SCHLUESS  Schlüssel")}));
  // One block "Gesamt", no omission column.
  const std::string pdf = PdfText("ALLEIN_J01.PDF");
  EXPECT_NE(pdf.find("Gesamt"), std::string::npos) << pdf;
  EXPECT_NE(pdf.find("Trialanzahl : 2"), std::string::npos) << pdf;
  for (const char* absent : {"Übereinstimmung", "Nicht-Übereinst", "Auslasser"})
    EXPECT_EQ(pdf.find(absent), std::string::npos) << absent << "\n" << pdf;
}

TEST_F(WordPictureRun, FixedOrderWithAShortFileCutsTheTrials) {
  // 28 entries leave 23 recorded trials after the 5 practice trials.
  const RunOutcome r = Run(StartRun("Kurz", 100) + PictureSettings(4, {0, 200, 1000}) + "type {Enter}\ntype 3{Enter}\n" +
                           kStart + Repeat("respond right 150", 28) + kEndAndOneCopy);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("KURZ.J01");
  EXPECT_EQ(Lines(file)[7], "Trials      : 23");
  const std::vector<std::string> trials = TrialLinesOf(file);
  ASSERT_EQ(trials.size(), 23u);
  EXPECT_EQ(trials.back(), "0 2  0.150  TISCH     Fisch");  // the last entry of the file
  EXPECT_NE(PdfText("KURZ_J01.PDF").find("Trialanzahl : 23"), std::string::npos);
}

TEST_F(WordPictureRun, AbortInThePresenterKeptOrDeleted) {
  const std::string before = StartRun("Abbruch", 10) + PictureSettings(1, {0, 200, 100, 200, 2000}) +
                             "type {Enter}\ntype 3{Enter}\n" + kStart + Repeat("respond right 300", 6) +
                             "respond both 100\n"
                             "type J\n";
  // Deleted: no end comment, no sheet, back to the menu.
  RunOutcome r = Run(before + "type J\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_FALSE(fs::exists(dir_.data() / "ABBRUCH.J01"));
  EXPECT_EQ(LastScreenWith("Kommentar nach Testende"), nullptr);
  EXPECT_NE(LastScreenWith("Soll ich die Datei löschen (J/N) ?"), nullptr);

  // Kept: the trial before the abort, the end comment and the sheet.
  r = Run(before + "type N\n" + kEndAndOneCopy);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("ABBRUCH.J01");
  EXPECT_EQ(TrialLinesOf(file), std::vector<std::string>{"0 2  0.300  MOND      Stern"});
  EXPECT_NE(file.find("Kommentar nach Testende : gut"), std::string::npos);
  EXPECT_NE(PdfText("ABBRUCH_J01.PDF").find("Trialanzahl : 1"), std::string::npos);
}

TEST_F(WordPictureRun, EscAtTheInstructionsErasesTheFile) {
  const RunOutcome r = Run(StartRun("Esc", 3) + PictureSettings(1, {500, 400, 300, 600, 3000}) +
                           "type {Enter}\ntype 1{Enter}\ntype {Esc}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_TRUE(fs::is_empty(dir_.data()));
}

TEST_F(WordPictureRun, QuickStartRecordedAndReplayed) {
  const std::string record = "type c\ntype {Space}\n" + StartRun("Schnell", 2) + PictureSettings(2, {100, 250, 150, 350, 1500}) +
                             "type {Enter}\ntype 2{Enter}\n"
                             "type wb{Enter}\n"  // the quick-start file's name
                             + kStart + Repeat("respond left 300", 7) + kEndAndOneCopy;
  RunOutcome r = Run(record);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> sat = Lines(ReadFile(dir_.path() / "WB.SAT"));
  ASSERT_EQ(sat.size(), 19u);
  EXPECT_EQ(sat[3], "Dateiname     : Schnell");
  EXPECT_EQ(sat[4], "Trialanzahl   : 2");
  const std::vector<std::string> entry(sat.begin() + 9, sat.end());
  EXPECT_EQ(entry, (std::vector<std::string>{"9 Wort-Bild", "", Cp("Präsentation   : 2 Bild  ->  Wort"),
                                             "Wortbild-Datei : WORTBIL1.VAT", "Reihenfolge    : 2",
                                             "Durchgangspause (in ms)              : 100",
                                             Cp("Präsentationszeit 1.Stimulus (in ms) : 250"),
                                             "Stimuli-Pause (in ms)                : 150",
                                             Cp("Präsentationszeit 2.Stimulus (in ms) : 350"),
                                             "Reaktionszeit (in ms, 0 = unendlich) : 1500"}));

  // The replay shows the stored values and waits for a key, then runs.
  r = Run("type {Space}\n" + std::string(kStart) + Repeat("respond right 300", 7) + kEndAndOneCopy, {"wb"});
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const LoggedScreen* shown = LastScreenWith("Mit <Leertaste> starten !");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Row(6).rfind("│       Name des Datenfiles  : Schnell.j02", 0), 0u) << shown->Text();
  EXPECT_NE(shown->Row(17).find(": 350"), std::string::npos) << shown->Text();
  EXPECT_NE(shown->Row(21).find("Reihenfolge     : zufällig ohne Wiederholung"), std::string::npos) << shown->Text();
  const std::vector<std::string> first = Lines(Result("SCHNELL.J01"));
  const std::vector<std::string> second = Lines(Result("SCHNELL.J02"));
  ASSERT_GT(second.size(), 24u);
  EXPECT_EQ(std::vector<std::string>(second.begin() + 13, second.begin() + 24),
            std::vector<std::string>(first.begin() + 13, first.begin() + 24));
  EXPECT_EQ(TrialLinesOf(Result("SCHNELL.J02")).size(), 2u);
}

TEST_F(WordPictureRun, EvaluationFromTheMenu) {
  RunOutcome r = Run(StartRun("Mueller", 2) + PictureSettings(1, {0, 100, 0, 100, 1000}) + "type {Enter}\ntype 3{Enter}\n" +
                     kStart + Repeat("respond right 300", 7) + kEndAndOneCopy);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  fs::remove(dir_.data() / "MUELLER_J01.PDF");
  // Key 0, the name: with one run its file is taken at once.
  r = Run("type 0\ntype Mueller{Enter}\ntype {Enter}\ntype 1{Enter}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string pdf = PdfText("MUELLER_J01.PDF");
  EXPECT_NE(pdf.find("Trialanzahl : 2"), std::string::npos) << pdf;
  EXPECT_NE(pdf.find("Filename: Mueller.j01"), std::string::npos) << pdf;
}

TEST_F(WordPictureRun, HeldUpTrialsInThePresenterAreCountedAtTheEnd) {
  // Both recorded trials of the presenter are held up 3 ms; the count
  // comes back with the presenter's hand-over and stands in the status line
  // while the end comment is asked.
  const RunOutcome r = Run(StartRun("Halt", 2) + PictureSettings(1, {0, 100, 0, 100, 1000}) +
                           "type {Enter}\ntype 3{Enter}\n" + kStart + Repeat("respond right 300", 5) +
                           Repeat("respond right 300 stall 3", 2) + kEndAndOneCopy);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const LoggedScreen* end = nullptr;
  for (const LoggedScreen& s : screens_)
    if (!end && s.title.rfind("== screen", 0) == 0 && s.Text().find("Kommentar nach Testende") != std::string::npos)
      end = &s;
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->Row(25), "    Zeitprüfung: 2 Durchgänge mit Abfragelücke oder Zeitabweichung über 1 ms");
  const std::vector<std::string> trials = TrialLinesOf(Result("HALT.J01"));
  ASSERT_EQ(trials.size(), 2u);
  for (const std::string& t : trials) EXPECT_NE(t.find(" 0.300 "), std::string::npos) << t;
}

}  // namespace
}  // namespace kal::test
