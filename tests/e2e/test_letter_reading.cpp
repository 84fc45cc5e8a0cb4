// The letter reading test run from the main menu, headless with a script:
// the result file against a golden file, presentation time, mask and limit
// (frames and timing log), the abort question, order 3 with a letter file,
// quick starts recorded and replayed, and a termination signal in the
// middle of the trials.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "framework/timing_record.h"
#include "platform/render.h"
#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

// The menu key, the header form and the parameters of a run with the
// built-in alphabet and no presentation time.
std::string StartRun(const std::string& name, int trials) { return HeaderForm('1', name, trials); }

// End comment (none), no floppy copy, sheet looked at, no copies, menu end.
const char kEndAndSheet[] =
    "type {Enter}\n"
    "type {Enter}\n"
    "type {Enter}\n"
    "type {Enter}\n"
    "type e\n";

// The trial lines of a result file: between the rule and the empty line.
std::vector<std::string> TrialLinesOf(const std::string& file) { return test::TrialLinesOf(file, "================"); }

class LetterReadingRun : public MenuRig {};

TEST_F(LetterReadingRun, ScriptedRunGivesTheGoldenResultFile) {
  // Judgements with exact times: the recorded times are those of the script.
  const std::string script = StartRun("M\xC3\xBCller", 4) +
                             "type {Enter}\n"  // presentation time 0: nothing else asked
                             "type {Enter}\n"  // no letter file: the built-in alphabet
                             + kStart +
                             "respond right 300\nrespond left 300\nrespond right 300\n"
                             "respond right 300\nrespond right 300\n"
                             "respond right 523\n"
                             "respond left 1234\n"
                             "respond right 5\n"
                             "respond left 29999\n"
                             "type gut mitgearbeitet{Enter}\n"
                             "type zweite Zeile{Enter}\n"
                             "type {Enter}\ntype {Enter}\ntype {Enter}\ntype e\n";
  const RunOutcome r = Run(script);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("MUELLER.N01");
  EXPECT_EQ(CompareWithGolden(file, "letter_reading/MUELLER.N01"), "");

  const std::vector<std::string> trials = TrialLinesOf(file);
  ASSERT_EQ(trials.size(), 4u);
  const char* times[] = {"   0.523", "   1.234", "   0.005", "  29.999"};
  const char outcomes[] = {'1', '0', '1', '0'};
  for (size_t i = 0; i < trials.size(); ++i) {
    ASSERT_EQ(trials[i].size(), 12u) << trials[i];
    EXPECT_EQ(trials[i][0], outcomes[i]) << trials[i];
    EXPECT_EQ(trials[i].substr(1, 1), " ");
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(trials[i][2]))) << trials[i];
    EXPECT_EQ(trials[i].substr(3, 1), " ");
    EXPECT_EQ(trials[i].substr(4), times[i]) << trials[i];
  }
  // Built-in alphabet: the order line is that of random order with
  // repetition and the letter-file line is empty.
  const std::vector<std::string> lines = Lines(file);
  ASSERT_GE(lines.size(), 21u);
  EXPECT_EQ(lines[16], "");
  EXPECT_EQ(lines[17], Cp("zufällige Reihenfolge mit Wiederholung"));
  // The evaluation followed: its sheet is in the program directory.
  EXPECT_TRUE(fs::exists(dir_.path() / "gstemp.ps"));
  const LoggedScreen* sheet = LastScreenWith("KALVORIN - Lesen von Buchstaben");
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(sheet->Text().find("Trialanzahl :     4"), std::string::npos) << sheet->Text();
}

TEST_F(LetterReadingRun, FormAndInstructionScreens) {
  const std::string responses = "respond right 300\nrespond right 300\nrespond right 300\n"
                                "respond right 300\nrespond right 300\n";
  const RunOutcome r = Run(StartRun("Form", 0) + "type {Enter}\ntype {Enter}\n" + kStart + responses +
                           kEndAndSheet);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  // The form with the parameter rows as the examiner fills it in (before
  // the list of letter files covers its right side).
  const LoggedScreen* form = FirstScreenWith("Name des Datenfiles");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Row(2), "   ║    --- Lesen von Buchstaben ---         KALVORIN-DIAGNOSTIK 1.2  ║");
  EXPECT_EQ(form->Row(12), "│       Darbietungsdauer ( in ms, 0 = unendlich ) : 0                     │");
  EXPECT_EQ(form->Row(13), "│       Reaktionszeit    ( in ms, 0 = unendlich ) : 0                     │");
  EXPECT_EQ(form->Row(14), "│       Maskierung                                : N                     │");
  EXPECT_EQ(form->Row(16), "│       Buchstabendatei :                                                 │");
  EXPECT_EQ(form->Row(17), "│       (nichts bedeutet zufällige Auswahl)                               │");
  EXPECT_EQ(form->Row(21).substr(0, 3), "└");
  // The instruction box.
  const LoggedScreen* instructions = LastScreenWith("weiter-Leertaste/Ende-ESC");
  ASSERT_NE(instructions, nullptr);
  EXPECT_EQ(instructions->Row(6), "│     Hier wird Ihnen jeweils ein Buchstabe gezeigt, den Sie einfach      │");
  EXPECT_EQ(instructions->Row(7), "│     lesen sollen. Der Therapeut entscheidet, ob Sie richtig (rechte     │");
  EXPECT_EQ(instructions->Row(8), "│     Taste) oder falsch (linke Taste) gelesen haben.                     │");
  EXPECT_NE(instructions->Text().find("Die ersten  5 Durchgänge sind Probedurchgänge."), std::string::npos);
  // No trials: no trial line, the sheet shows zeros.
  EXPECT_TRUE(TrialLinesOf(Result("FORM.N01")).empty());
}

TEST_F(LetterReadingRun, WrongEntriesInTheParameterFieldsAreAskedAgain) {
  const RunOutcome r = Run(StartRun("Falsch", 1) +
                           "type 30001{Enter}\n"   // above the range: refused
                           "type 250{Enter}\n"
                           "type 30001{Enter}\n"   // limit above the range: refused
                           "type 900{Enter}\n"
                           "type x\n"              // masking: only J, N, blank or Return
                           "type j\n"
                           "type nichtda{Enter}\n" // no such letter file
                           "type {Enter}\n"        // the built-in alphabet
                           + kStart +
                           "respond right 300\nrespond right 300\nrespond right 300\n"
                           "respond right 300\nrespond right 300\nrespond left 640\n" + kEndAndSheet);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_NE(FirstScreenWith("Falsche Eingabe !!! Bitte wiederholen !!!"), nullptr);
  EXPECT_NE(LastScreenWith("Datei existiert nicht !!! Bitte neu eingeben !!!"), nullptr);
  const std::vector<std::string> lines = Lines(Result("FALSCH.N01"));
  ASSERT_GE(lines.size(), 22u);
  EXPECT_EQ(lines[13], Cp("Darbietungsdauer ( in ms, 0 = unendlich ) : 250"));
  EXPECT_EQ(lines[14], Cp("Reaktionszeit    ( in ms, 0 = unendlich ) : 900"));
  EXPECT_EQ(lines[15], "Maskierung : J");
  EXPECT_EQ(lines[16], "");
  EXPECT_EQ(TrialLinesOf(Result("FALSCH.N01")).size(), 1u);
}

TEST_F(LetterReadingRun, EscAtTheInstructionsErasesTheFile) {
  const RunOutcome r = Run(StartRun("Esc", 3) + "type {Enter}\ntype {Enter}\ntype {Esc}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_FALSE(fs::exists(dir_.data() / "ESC.N01"));
  EXPECT_TRUE(fs::is_empty(dir_.data()));
}

// The letter stands at (300, 180); the mask "XXX" begins at x = 260.
bool LetterShown(const Frame& f) { return f.Inked(300, 180, 360, 260); }
bool MaskShown(const Frame& f) { return f.Inked(261, 185, 292, 255); }

struct MaskCase {
  char masking;
  bool mask_expected;
};

TEST_F(LetterReadingRun, PresentationTimeTakesTheLetterAwayAndLimitEndsTheTrial) {
  for (const MaskCase& c : {MaskCase{'j', true}, MaskCase{'n', false}}) {
    SCOPED_TRACE(std::string("masking ") + c.masking);
    const fs::path frames = dir_.path() / (std::string("frames_") + c.masking);
    fs::create_directories(frames);
    const fs::path timing = dir_.path() / (std::string("timing_") + c.masking + ".tsv");
    const std::string name = std::string("Mask") + c.masking;
    const RunOutcome r = Run(StartRun(name, 3) +
                                 "type 200{Enter}\n"  // presentation time
                                 "type 1500{Enter}\n"  // limit
                                 "type " + std::string(1, c.masking) + "\n"
                                 "type {Enter}\n"  // built-in alphabet
                                 + kStart +
                                 "respond right 300\nrespond right 300\nrespond right 300\n"
                                 "respond right 300\nrespond right 300\n"
                                 "respond right 523\n"
                                 "respond none\n"          // nothing: the limit ends it
                                 "respond right 2000\n"    // too late: also omitted
                                 + kEndAndSheet,
                             {"--frames", frames.string(), "--timing-log", timing.string()});
    ASSERT_EQ(r.exit_code, 0) << Describe(r);

    const std::string file = Result(name == "Maskj" ? "MASKJ.N01" : "MASKN.N01");
    const std::vector<std::string> lines = Lines(file);
    EXPECT_EQ(lines[13], Cp("Darbietungsdauer ( in ms, 0 = unendlich ) : 200"));
    EXPECT_EQ(lines[14], Cp("Reaktionszeit    ( in ms, 0 = unendlich ) : 1500"));
    EXPECT_EQ(lines[15], std::string("Maskierung : ") + (c.mask_expected ? "J" : "N"));
    const std::vector<std::string> trials = TrialLinesOf(file);
    ASSERT_EQ(trials.size(), 3u);
    EXPECT_EQ(trials[0].substr(0, 2), "1 ");
    EXPECT_EQ(trials[0].substr(4), "   0.523");
    // Outcome "2": the letter, and the line ends with the blank after it.
    for (size_t i : {1u, 2u}) {
      ASSERT_EQ(trials[i].size(), 4u) << trials[i];
      EXPECT_EQ(trials[i].substr(0, 2), "2 ");
      EXPECT_EQ(trials[i][3], ' ');
    }

    // The timing log: the letter went at 200 ms after its onset in every
    // trial; the two omitted trials have no response and no time.
    const std::vector<TimingRow> rows = ReadTimingLog(timing);
    ASSERT_EQ(rows.size(), 8u);
    for (const TimingRow& row : rows) {
      ASSERT_GE(row.offset, 0) << "trial " << row.trial;
      EXPECT_GE(row.offset - row.onset, 200000) << "trial " << row.trial;
      EXPECT_LT(row.offset - row.onset, 201000) << "trial " << row.trial;
    }
    EXPECT_EQ(rows[5].rt, 523);
    EXPECT_EQ(rows[6].rt, -1);
    EXPECT_EQ(rows[6].response, -1);
    EXPECT_EQ(rows[7].rt, -1);

    // Frames: every trial shows the letter, then its place turns white
    // (with "XXX" over it when masking), then the screen is cleared.
    const std::vector<Frame> all = ReadFrames(frames);
    int letters = 0, taken_away = 0, masked = 0;
    for (size_t i = 0; i + 1 < all.size(); ++i) {
      if (!all[i].graphics() || !all[i + 1].graphics()) continue;
      if (!LetterShown(all[i]) || MaskShown(all[i])) continue;
      ++letters;
      const Frame& next = all[i + 1];
      if (c.mask_expected) {
        if (MaskShown(next)) ++masked;
      } else if (!next.Inked(0, 0, 639, 479)) {
        ++taken_away;
      }
    }
    EXPECT_EQ(letters, 8);
    EXPECT_EQ(c.mask_expected ? masked : taken_away, 8);
  }
}

TEST_F(LetterReadingRun, AbortOnAPracticeTrialLeavesNoTrialLineThenTheDeleteQuestion) {
  // Both buttons during practice trial 2, "J": no trial line, then the
  // delete question. "J" deletes the file (no evaluation), "N" keeps it
  // with its end comment and the evaluation follows.
  for (const char* answer : {"j", "n"}) {
    SCOPED_TRACE(answer);
    const bool keep = std::string(answer) == "n";
    const std::string name = keep ? "Keep" : "Drop";
    std::string script = StartRun(name, 3) + "type {Enter}\ntype {Enter}\n" + kStart +
                         "respond right 300\n"
                         "respond both 250\n"
                         "type j\n"  // abort
                         "type " + std::string(answer) + "\n";
    // The first comment line, then the second (in kEndAndSheet).
    if (keep) script += "type nach Abbruch{Enter}\n" + std::string(kEndAndSheet);
    else script += "type e\n";
    const RunOutcome r = Run(script);
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    const LoggedScreen* question = LastScreenWith("Soll ich die Datei löschen (J/N) ? ");
    ASSERT_NE(question, nullptr);
    const LoggedScreen* abort = LastScreenWith("Soll ich wirklich abbrechen (J/N) ? N");
    ASSERT_NE(abort, nullptr);
    EXPECT_EQ(abort->title.rfind("== graphics", 0), 0u) << abort->title;
    const fs::path file = dir_.data() / (keep ? "KEEP.N01" : "DROP.N01");
    EXPECT_EQ(fs::exists(file), keep);
    // The run's timing record (no recorded trial) goes with a deleted file.
    EXPECT_EQ(fs::exists(TimingRecordPath(file)), keep);
    if (keep) {
      const std::string text = ReadFile(file);
      EXPECT_TRUE(TrialLinesOf(text).empty());
      EXPECT_NE(text.find("================\r\n\r\nKommentar nach Testende : nach Abbruch\r\n"), std::string::npos)
          << text;
      EXPECT_NE(LastScreenWith("KALVORIN - Lesen von Buchstaben"), nullptr);
    }
  }
}

TEST_F(LetterReadingRun, AbortAnsweredNoGoesOnWithoutRecordingThatTrial) {
  const RunOutcome r = Run(StartRun("Weiter", 2) + "type {Enter}\ntype {Enter}\n" + kStart +
                           "respond right 300\nrespond right 300\nrespond right 300\n"
                           "respond right 300\nrespond right 300\n"
                           "respond ctrl 100\n"
                           "type n\n"  // go on: trial 6 is lost, trial 7 recorded
                           "respond left 777\n" + kEndAndSheet);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> trials = TrialLinesOf(Result("WEITER.N01"));
  ASSERT_EQ(trials.size(), 1u);
  EXPECT_EQ(trials[0].substr(0, 1), "0");
  EXPECT_EQ(trials[0].substr(4), "   0.777");
}

TEST_F(LetterReadingRun, FixedOrderWithTwentyLettersCutsTheTrialsToFifteen) {
  std::string letters;
  for (int i = 0; i < 9; ++i) letters += "Kopfzeile " + std::to_string(i + 1) + "\r\n";
  const std::string order = "abcdefghijKLMNOPQRST";
  for (char ch : order) letters += std::string(1, ch) + "\r\n";
  letters += "\r\nz\r\n";  // after the empty line: not read
  dir_.Write("ZWANZIG.ZAT", letters);

  // Practice trials 1 to 5 each answered by the abort question and "N", so
  // the letter of each is logged with the question.
  std::string script = StartRun("Fix", 104) +
                       "type {Enter}\n"          // presentation 0
                       "type zwanzig{Enter}\n"   // the letter file
                       "type 3{Enter}\n";        // fixed order
  script += kStart;
  for (int i = 0; i < 5; ++i) script += "respond ctrl 50\ntype n\n";
  for (int i = 0; i < 15; ++i) script += "respond right 400\n";
  script += kEndAndSheet;
  const RunOutcome r = Run(script);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);

  const std::string file = Result("FIX.N01");
  const std::vector<std::string> lines = Lines(file);
  EXPECT_EQ(lines[7], "Trials      : 15");
  EXPECT_EQ(lines[16], "Buchstabendatei :ZWANZIG.ZAT");
  EXPECT_EQ(lines[17], "fixe Reihenfolge");
  const std::vector<std::string> trials = TrialLinesOf(file);
  ASSERT_EQ(trials.size(), 15u);
  for (size_t i = 0; i < trials.size(); ++i) {
    EXPECT_EQ(trials[i], std::string("1 ") + order[i + 5] + "    0.400") << i;
  }
  // The practice trials showed letters 1 to 5: the graphics screen of each
  // abort question lists the letter drawn at (300, 180).
  std::vector<std::string> practice;
  for (const LoggedScreen& s : screens_) {
    if (s.title.rfind("== graphics", 0) != 0) continue;
    if (s.Text().find("abbrechen") == std::string::npos) continue;
    for (const std::string& row : s.rows) {
      if (row.rfind("300,180: ", 0) == 0) practice.push_back(row.substr(9));
    }
  }
  EXPECT_EQ(practice, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(LetterReadingRun, QuickStartRecordedThenReplayedWithTheNextRunNumber) {
  const std::string responses = "respond right 300\nrespond right 300\nrespond right 300\n"
                                "respond right 300\nrespond right 300\n"
                                "respond right 611\nrespond left 822\n";
  // Record: "C", its explanation, then the run; its name is asked after
  // the parameter lines are written.
  const RunOutcome rec = Run("type c\ntype {Space}\n" + StartRun("Schnell", 2) +
                             "type 300{Enter}\n"   // presentation time
                             "type {Enter}\n"      // limit: the presentation time
                             "type {Enter}\n"      // masking N
                             "type buchst1{Enter}\n"
                             "type 2{Enter}\n"     // without repetition
                             "type probe{Enter}\n" // the quick-start file
                             + kStart + responses + kEndAndSheet);
  ASSERT_EQ(rec.exit_code, 0) << Describe(rec);
  const fs::path sat = dir_.path() / "PROBE.SAT";
  ASSERT_TRUE(fs::exists(sat));
  EXPECT_EQ(CompareWithGolden(ReadFile(sat), "letter_reading/PROBE.SAT"), "");

  // Replay: the program started with the file's name; only the start keys.
  const RunOutcome rep = Run("type {Space}\n"  // " Mit <Leertaste> starten ! "
                             + std::string(kStart) + responses + kEndAndSheet,
                             {}, {"probe"});
  ASSERT_EQ(rep.exit_code, 0) << Describe(rep);
  const std::vector<std::string> first = Lines(Result("SCHNELL.N01"));
  const std::vector<std::string> second = Lines(Result("SCHNELL.N02"));
  ASSERT_GE(first.size(), 21u);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(second[5].substr(0, 22), "Filename: Schnell.n02 ");
  for (size_t i = 6; i < 21; ++i) EXPECT_EQ(second[i], first[i]) << "line " << i + 1;
  EXPECT_EQ(first[13], Cp("Darbietungsdauer ( in ms, 0 = unendlich ) : 300"));
  EXPECT_EQ(first[14], Cp("Reaktionszeit    ( in ms, 0 = unendlich ) : 300"));
  EXPECT_EQ(first[16], "Buchstabendatei :BUCHST1.ZAT");
  EXPECT_EQ(first[17], Cp("zufällige Reihenfolge ohne Wiederholung"));
  // The replay showed the stored entries in the form before the start key.
  const LoggedScreen* form = LastScreenWith("Mit <Leertaste> starten !");
  ASSERT_NE(form, nullptr);
  EXPECT_NE(form->Row(6).find("Schnell.n02"), std::string::npos) << form->Text();
  EXPECT_NE(form->Row(12).find(": 300"), std::string::npos) << form->Text();
  EXPECT_NE(form->Row(16).find("BUCHST1.ZAT"), std::string::npos) << form->Text();
  EXPECT_NE(form->Row(17).find("zufällig ohne Wiederholung"), std::string::npos) << form->Text();
  // Without repetition no letter comes twice (the stock file has 30 different ones).
  const std::vector<std::string> trials = TrialLinesOf(Result("SCHNELL.N02"));
  ASSERT_EQ(trials.size(), 2u);
  EXPECT_NE(trials[0][2], trials[1][2]);
}

TEST_F(LetterReadingRun, OrderWithoutRepetitionShowsNoLetterTwice) {
  // The stock letter file holds 30 different letters: 5 for practice, 25 recorded.
  std::string script = StartRun("Ohne", 25) + "type {Enter}\ntype buchst1{Enter}\ntype 2{Enter}\n" + kStart;
  for (int i = 0; i < 30; ++i) script += "respond right 350\n";
  const RunOutcome r = Run(script + kEndAndSheet);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> trials = TrialLinesOf(Result("OHNE.N01"));
  ASSERT_EQ(trials.size(), 25u);
  std::string shown;
  for (const std::string& t : trials) shown += t[2];
  std::string sorted = shown;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << shown;
}

TEST_F(LetterReadingRun, LetterFileWithoutLettersIsAskedAgain) {
  std::string head;
  for (int i = 0; i < 9; ++i) head += "Kopf\r\n";
  dir_.Write("LEER.ZAT", head + "\r\nA\r\n");  // the letters end at the empty line
  const RunOutcome r = Run(StartRun("Leer", 1) + "type {Enter}\ntype leer{Enter}\ntype {Enter}\n" + kStart +
                           "respond right 300\nrespond right 300\nrespond right 300\nrespond right 300\n"
                           "respond right 300\nrespond right 300\n" + kEndAndSheet);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_NE(LastScreenWith("Datei enthält keine Buchstaben !!! Bitte neu eingeben !!!"), nullptr);
  // The second answer was empty: the built-in alphabet.
  const std::vector<std::string> lines = Lines(Result("LEER.N01"));
  EXPECT_EQ(lines[16], "");
  EXPECT_EQ(lines[17], Cp("zufällige Reihenfolge mit Wiederholung"));
}

TEST_F(LetterReadingRun, ReplayWhoseLetterFileIsGoneWritesNothing) {
  dir_.Write("WEG.SAT", Cp("Schnellstart-Datei : weg.sat\r\n====================\r\n\r\n"
                           "Dateiname     : Weg\r\nTrialanzahl   : 3\r\nUntersucher   : U\r\n"
                           "Patientenname : P\r\nKommentar     : K\r\n\r\n1 KALVORIN-Buchstaben-lesen\r\n\r\n"
                           "Buchstabendatei : GONE.ZAT\r\nReihenfolge    : 3\r\n"
                           "Darbietungsdauer ( in ms, 0 = unendlich ) : 0\r\n"
                           "Reaktionszeit    ( in ms, 0 = unendlich ) : 0\r\nMaskierung : N\r\n"));
  const RunOutcome r = Run("type e\n", {}, {"weg"});
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_TRUE(fs::is_empty(dir_.data()));
  EXPECT_NE(LastScreenWith("Hauptmenü"), nullptr);
}

TEST_F(LetterReadingRun, TerminationSignalInTheTrialsKeepsTheTrialsDone) {
  // Trials 6 and 7 are answered; trial 8 waits for a judgement that would
  // come hours later, and the program is told to end meanwhile.
  const std::string until_trial_8 = StartRun("Signal", 5) + "type {Enter}\ntype {Enter}\n" + kStart +
                                    "respond right 300\nrespond right 300\nrespond right 300\n"
                                    "respond right 300\nrespond right 300\n"
                                    "respond right 432\nrespond left 876\n";
  // The frames shown until trial 8 waits for its judgement: the same run
  // with a script that ends there stops in that wait (exit code 3).
  const fs::path shown = dir_.path() / "shown";
  fs::create_directories(shown);
  ASSERT_EQ(Run(until_trial_8, {"--frames", shown.string()}).exit_code, 3);
  const size_t in_trial_8 = CountFiles(shown);
  ASSERT_GT(in_trial_8, 0u);
  fs::remove_all(dir_.data());
  fs::create_directories(dir_.data());

  const fs::path script = dir_.Write("script.txt", until_trial_8 + "respond right 100000000\n");
  const fs::path frames = dir_.path() / "frames";
  fs::create_directories(frames);
  const pid_t pid = SpawnQuiet({std::string(KAL_BIN_DIR) + "/kalvorin", "--headless", "--script", script.string(),
                           "--frames", frames.string(), "--now", "1995-11-08 09:05:00"},
                          dir_.path());
  ASSERT_GT(pid, 0);
  // The program sits in trial 8 once it has shown as many frames, however
  // slowly a busy machine lets it get there.
  ASSERT_TRUE(WaitForFrames(pid, frames, in_trial_8)) << CountFiles(frames) << " of " << in_trial_8 << " frames";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string file = Result("SIGNAL.N01");
  const std::vector<std::string> trials = TrialLinesOf(file);
  ASSERT_EQ(trials.size(), 2u) << file;
  EXPECT_EQ(trials[0].substr(0, 1) + trials[0].substr(4), "1   0.432");
  EXPECT_EQ(trials[1].substr(0, 1) + trials[1].substr(4), "0   0.876");
  EXPECT_EQ(file.find("Kommentar nach Testende"), std::string::npos);
}

TEST_F(LetterReadingRun, HeldUpTrialsAreFlaggedAndCountedAtTheEnd) {
  // Polls held up by a scripted stall: in a practice trial (flagged, not
  // counted) and in two of the three recorded trials; the clock start of
  // the second recorded trial comes 5 ms after its letter was shown. The
  // result file keeps the times as measured (the scripted ones, from the
  // clock start); the timing record beside it marks the three trials.
  const fs::path timing = dir_.path() / "timing.tsv";
  const std::string practice = "respond right 300 stall 4\n" + std::string("respond right 300\n") +
                               "respond right 300\nrespond right 300\nrespond right 300\n";
  const RunOutcome r = Run(StartRun("Halt", 3) + "type {Enter}\ntype {Enter}\n" + kStart + practice +
                               "respond right 523 stall 4\nrespond left 600 late 5\nrespond right 700 stall 2\n" +
                               kEndAndSheet,
                           {"--timing-log", timing.string()});
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> trials = TrialLinesOf(Result("HALT.N01"));
  ASSERT_EQ(trials.size(), 3u);
  EXPECT_EQ(trials[0].substr(0, 1) + trials[0].substr(4), "1   0.523");
  EXPECT_EQ(trials[1].substr(0, 1) + trials[1].substr(4), "0   0.600");
  EXPECT_EQ(trials[2].substr(0, 1) + trials[2].substr(4), "1   0.700");

  // The end comment is asked with the count in the status line.
  const LoggedScreen* end = FirstScreenWith("Kommentar nach Testende");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->Row(25), "    Zeitprüfung: 3 Durchgänge mit Abfragelücke oder Zeitabweichung über 1 ms");

  // The timing log flags the held-up trials: 1, 6 and 8, and 7 whose time
  // disagrees with the clock; each row names the result file.
  const std::vector<std::string> rows = Lines(ReadFile(timing));
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0],
            "program\ttrial\tonset_us\toffset_us\tresponse_us\trt_ms\tpolls\tmax_gap_us\tflag\tmode\tjournal_us\t"
            "result_file");
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::string flag = i == 1 || i == 6 || i == 8 ? "gap>1ms" : i == 7 ? "rt!=clock" : "";
    EXPECT_NE(rows[i].find("\t" + flag + "\tvirtual-clock\t"), std::string::npos) << rows[i];
    EXPECT_EQ(rows[i].substr(rows[i].rfind('\t') + 1), "HALT.N01") << rows[i];
  }

  // The timing record: the three recorded trials, numbered from 1.
  const std::optional<TimingRecord> record = ParseTimingRecord(ReadFile(dir_.data() / "HALT.N01.kal-timing"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->result_name, "HALT.N01");
  ASSERT_EQ(record->rows.size(), 3u);
  const char* flags[] = {"gap>1ms", "rt!=clock", "gap>1ms"};
  const int rts[] = {523, 600, 700};
  for (int i = 0; i < 3; ++i) {
    const TimingRecordRow& row = record->rows[static_cast<size_t>(i)];
    EXPECT_EQ(row.trial, i + 1);
    EXPECT_EQ(row.flag, flags[i]);
    EXPECT_EQ(row.rt_ms.value_or(-1), rts[i]);
    ASSERT_TRUE(row.response_us);
    const int64_t clock_ms = (*row.response_us - row.onset_us) / 1000;
    EXPECT_EQ(clock_ms, i == 1 ? 605 : rts[i]) << i;
  }
}

TEST_F(LetterReadingRun, NoHeldUpTrialNoTimingMessage) {
  const RunOutcome r = Run(StartRun("Glatt", 1) + "type {Enter}\ntype {Enter}\n" + kStart +
                           "respond right 300\nrespond right 300\nrespond right 300\nrespond right 300\n"
                           "respond right 300\nrespond right 400\n" + kEndAndSheet);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const LoggedScreen* end = FirstScreenWith("Kommentar nach Testende");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->Text().find("Zeitprüfung"), std::string::npos) << end->Text();
}

}  // namespace
}  // namespace kal::test
