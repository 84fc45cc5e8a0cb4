// Quick-start files: recording the head, loading it back, replaying.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/framework_rig.h"
#include "framework/result_file.h"
#include "framework/run_support.h"
#include "platform/cp437.h"
#include "shell/quickstart.h"

namespace kal::test {
namespace {

// The header values as a letter reading run has them when it records.
void RecordedRun(ProgramState& st) {
  // The head stores this name without ".n01": kExpectedHead has "Dateiname     : Mueller", which
  // leaves a replay free to take a run number of its own.
  st.header.file_name = "Mueller.n01";
  st.header.result_file_name = "Mueller.n01";
  st.header.trials = 104;
  st.header.examiner = "Dr. Meier";
  st.header.patient = Cp("Müller, Hans");
  st.header.comment = "erste Sitzung";
  // This value has to come out again as "Reihenfolge    : 2" at the end of kExpectedHead.
  st.run.trial_order = 2;
  st.quick.recording = true;
}

// What a test writes after the head, then the file is closed.
void WriteTestSection(ProgramState& st) {
  st.quick.writer.WriteLine("1 KALVORIN-Buchstaben-lesen");
  st.quick.writer.WriteLine("");
  st.quick.writer.WriteLine("Buchstabendatei : ");
  // Adds the order line to the recording: none of the WriteLine calls above writes "Reihenfolge",
  // yet kExpectedHead ends with it.
  ChooseOrder(st, 3, 13, 5);
  // The caller reads and copies the file next, so every line has to be out of the writer first.
  st.quick.writer.Close();
}

// The bytes on disk, in CP437 with CRLF: \x81 is the ü of "Müller", and the escape ends there
// because "l" is no hex digit. Later tests write this same text as TEST.SAT to have a file to
// load.
const char kExpectedHead[] =
    "Schnellstart-Datei : test.sat\r\n"
    "====================\r\n"
    "\r\n"
    "Dateiname     : Mueller\r\n"
    "Trialanzahl   : 104\r\n"
    "Untersucher   : Dr. Meier\r\n"
    "Patientenname : M\x81ller, Hans\r\n"
    "Kommentar     : erste Sitzung\r\n"
    "\r\n"
    "1 KALVORIN-Buchstaben-lesen\r\n"
    "\r\n"
    "Buchstabendatei : \r\n"
    "Reihenfolge    : 2\r\n";

// Compares the recorded bytes first and then loads the same file, so writer and reader are held to
// one layout.
TEST(QuickStartTest, HeadRoundTrip) {
  FrameworkRig rig("type test{Enter}\n");
  ProgramState& st = rig.state();
  RecordedRun(st);
  Scripted([&] { WriteQuickStartHead(st); });
  ASSERT_TRUE(st.quick.recording);
  WriteTestSection(st);
  // In the program directory, the name in upper case.
  const fs::path file = rig.dir().path() / "TEST.SAT";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(ReadFile(file), kExpectedHead);

  // Only "TEST.SAT" is on disk, so a name has to match whatever its case, and with ".sat" added
  // where it was left out.
  for (const char* name : {"test", "test.sat", "TEST.SAT", "Test"}) {
    FrameworkRig replay("");
    fs::copy_file(file, replay.dir().path() / "TEST.SAT");
    ProgramState& r = replay.state();
    LoadQuickStart(r, name);
    ASSERT_TRUE(r.quick.pending) << name;
    EXPECT_EQ(r.quick.name, "Mueller");
    EXPECT_EQ(r.quick.trials, 104);
    EXPECT_EQ(r.quick.examiner, "Dr. Meier");
    EXPECT_EQ(r.quick.patient, Cp("Müller, Hans"));
    EXPECT_EQ(r.quick.comment, "erste Sitzung");
    // The key is the first character of the test's title line, here "1 KALVORIN-Buchstaben-lesen".
    EXPECT_EQ(r.quick.key, '1');
    // Open at line 12, the test's own lines.
    EXPECT_EQ(r.quick.reader.ReadLine(), "Buchstabendatei : ");
    // The reader now stands before "Reihenfolge    : 2", because the letter file line was taken
    // just above. A replay has to ask for the values in the order in which they were recorded.
    ChooseOrder(r, 2, 13, 5);
    EXPECT_EQ(r.run.trial_order, 2);
  }
}

TEST(QuickStartTest, ValuesAreCutToTheirLengths) {
  FrameworkRig rig("");
  // 70 characters exceed the longest limit checked below, 60 for the comment, so each text field
  // must be cut: the name to 12, examiner and patient to 40.
  const std::string long_text(70, 'x');
  rig.dir().Write("LANG.SAT", "Schnellstart-Datei : lang.sat\r\n====================\r\n\r\n"
                              "Dateiname     : " + long_text + "\r\n"
                              "Trialanzahl   : 12345\r\n"
                              "Untersucher   : " + long_text + "\r\n"
                              "Patientenname : " + long_text + "\r\n"
                              "Kommentar     : " + long_text + "\r\n\r\nD Lexical decision\r\n\r\n");
  ProgramState& st = rig.state();
  LoadQuickStart(st, "lang");
  ASSERT_TRUE(st.quick.pending);
  EXPECT_EQ(st.quick.name.size(), 12u);
  EXPECT_EQ(st.quick.trials, -1);  // columns 17 to 20 hold 1234: no count
  EXPECT_EQ(st.quick.examiner.size(), 40u);
  EXPECT_EQ(st.quick.patient.size(), 40u);
  EXPECT_EQ(st.quick.comment.size(), 60u);
  EXPECT_EQ(st.quick.key, 'D');
}

TEST(QuickStartTest, FilesFromDosAreFoundAndRead) {
  FrameworkRig rig("");
  // Lower case on disk, a trailing ^Z, no test section.
  rig.dir().Write("alt.sat", "Schnellstart-Datei : alt.sat\r\n====================\r\n\r\n"
                             "Dateiname     : Huber\r\nTrialanzahl   : 20\r\n\x1A");
  ProgramState& st = rig.state();
  LoadQuickStart(st, "ALT");
  // A file that breaks off after the trial count still loads; what it lacks stays empty.
  ASSERT_TRUE(st.quick.pending);
  EXPECT_EQ(st.quick.name, "Huber");
  EXPECT_EQ(st.quick.trials, 20);
  EXPECT_EQ(st.quick.examiner, "");
  // Numeric 0, not the character '0', stands for a file without a test section.
  EXPECT_EQ(st.quick.key, 0);
}

TEST(QuickStartTest, ATrialCountThatIsNoNumberGivesTheTestsDefault) {
  FrameworkRig rig("");
  rig.dir().Write("X.SAT", "Schnellstart-Datei : x.sat\r\n====================\r\n\r\n"
                           "Dateiname     : Huber\r\nTrialanzahl   : zehn\r\nUntersucher   : U\r\n"
                           "Patientenname : P\r\nKommentar     : K\r\n\r\n1 KALVORIN-Buchstaben-lesen\r\n\r\n");
  ProgramState& st = rig.state();
  LoadQuickStart(st, "x");
  ASSERT_TRUE(st.quick.pending);
  // -1 marks a count that could not be used. The file is still accepted, and the marker is
  // resolved when the header is filled.
  EXPECT_EQ(st.quick.trials, -1);
  Scripted([&] {
    st.screen.ShowHeader("", "", "F8");
    ShowTestForm(st, true);
    // The script is empty, so the entries come from the file: "Huber" gets its extension from 'n'
    // and the run number, giving "Huber.n01", and the 104 passed here replaces the -1.
    EnterTestHeader(st, 'n', 104);
  });
  EXPECT_EQ(st.header.file_name, "Huber.n01");
  EXPECT_EQ(st.header.trials, 104);
  // Applied directly, without the default that EnterTestHeader was given, the -1 turns into 0.
  ApplyQuickStartHeader(st);
  EXPECT_EQ(st.header.trials, 0);  // never the marker itself
}

TEST(QuickStartTest, MissingFileIsReportedWithoutItsExtension) {
  struct Case {
    std::string arg;
    // The name as the message must show it. A trailing ".sat" is dropped, and of "../TEST" just
    // "../" remains.
    std::string shown;
  } cases[] = {{"xyz", "xyz"}, {"xyz.sat", "xyz"}, {"../TEST", "../"}, {"a/b.sat", "a/b"}};
  for (const Case& c : cases) {
    FrameworkRig rig("");
    rig.dir().Write("erg_inf/TEST.SAT", "nicht hier\r\n");  // only the program directory counts
    ProgramState& st = rig.state();
    LoadQuickStart(st, c.arg);
    EXPECT_FALSE(st.quick.pending) << c.arg;
    EXPECT_NE(rig.Row(25).find("Schnellstart-Datei mit Namen " + c.shown + " existiert leider nicht !"),
              std::string::npos)
        << rig.Row(25);
  }
}

TEST(QuickStartTest, RecordingSwitchedOffByAnEmptyName) {
  FrameworkRig rig("type {Esc}\n");
  ProgramState& st = rig.state();
  // Sets recording to true, so the false expected below has to come from WriteQuickStartHead.
  RecordedRun(st);
  Scripted([&] { WriteQuickStartHead(st); });
  EXPECT_FALSE(st.quick.recording);
  EXPECT_FALSE(st.quick.writer.is_open());
  // The pattern also finds upper-case names, as "BAER.SAT" in the next test shows, so a file in
  // either spelling would be noticed.
  EXPECT_TRUE(ListMatching(rig.dir().path(), "*.sat").empty());
}

TEST(QuickStartTest, BadNamesAreAskedAgainAndOldFilesReplaced) {
  // The first two names, one with a slash and one with another extension, are refused and the
  // prompt comes back. "Bär" is taken and becomes "Baer.sat" in the head and "BAER.SAT" on disk.
  FrameworkRig rig("type a/b{Enter}x.y{Enter}Bär{Enter}\n");
  // Differs from the new name only in case. It must be gone afterwards, or the list below would
  // hold two entries.
  rig.dir().Write("baer.sat", "alt\r\n");
  ProgramState& st = rig.state();
  RecordedRun(st);
  Scripted([&] { WriteQuickStartHead(st); });
  ASSERT_TRUE(st.quick.writer.is_open());
  st.quick.writer.Close();
  std::vector<std::string> files = ListMatching(rig.dir().path(), "*.sat");
  EXPECT_EQ(files, (std::vector<std::string>{"BAER.SAT"}));
  EXPECT_EQ(ReadTextLines(rig.dir().path() / "BAER.SAT")->front(), "Schnellstart-Datei : Baer.sat");
}

TEST(QuickStartTest, ArmingTheRecording) {
  struct Case {
    std::string key;
    // {Esc} declines the recording; {Space} and an ordinary key both accept it.
    bool recording;
  } cases[] = {{"{Esc}", false}, {"{Space}", true}, {"x", true}};
  for (const Case& c : cases) {
    FrameworkRig rig("type " + c.key + "\n");
    ProgramState& st = rig.state();
    Scripted([&] { ArmQuickStartRecording(st); });
    EXPECT_EQ(st.quick.recording, c.recording) << c.key;
    const std::string screens = rig.Screens();
    EXPECT_NE(screens.find("Schnellstart-Datei"), std::string::npos);
    // The frame edge and the blanks belong to the text searched for, so this checks the layout as
    // well as the words.
    EXPECT_NE(screens.find("│     ramme zu vereinfachen. Wenn Sie diesen Teil ausgeführt haben, so"),
              std::string::npos);
    EXPECT_NE(screens.find("weiter-Leertaste/Ende-ESC"), std::string::npos);
  }
}

TEST(QuickStartTest, StartAsksForAnExistingFile) {
  {
    FrameworkRig rig("");
    ProgramState& st = rig.state();
    const int64_t t0 = rig.machine().NowNs();
    Scripted([&] { StartQuickStart(st); });
    EXPECT_FALSE(st.quick.pending);
    EXPECT_NE(rig.Row(25).find("Keine Schnellstart-Datei vorhanden !"), std::string::npos);
    // 2000 ms times 1000000 is 2 s in nanoseconds: the message holds for at least that long on the
    // rig's clock before the call returns.
    EXPECT_GE(rig.machine().NowNs() - t0, int64_t{2000} * 1000000);
  }
  {
    FrameworkRig rig("type test{Enter}\n");
    rig.dir().Write("TEST.SAT", kExpectedHead);
    ProgramState& st = rig.state();
    Scripted([&] { StartQuickStart(st); });
    EXPECT_TRUE(st.quick.pending);
    EXPECT_EQ(st.quick.key, '1');
    EXPECT_NE(rig.Screens().find("TEST"), std::string::npos);  // the name list
  }
  {
    FrameworkRig rig("type {Esc}\n");
    // A file has to exist here, or nothing would be pending even without the {Esc}.
    rig.dir().Write("TEST.SAT", kExpectedHead);
    ProgramState& st = rig.state();
    Scripted([&] { StartQuickStart(st); });
    EXPECT_FALSE(st.quick.pending);
  }
}

// The number is settled by the result files already present, so the first replay has to leave its
// file behind before the second one starts.
TEST(QuickStartTest, EachReplayTakesTheNextRunNumber) {
  FrameworkRig rig("");
  rig.dir().Write("TEST.SAT", kExpectedHead);
  ProgramState& st = rig.state();
  std::vector<std::string> names;
  for (int replay = 0; replay < 2; ++replay) {
    LoadQuickStart(st, "test");
    ASSERT_TRUE(st.quick.pending);
    Scripted([&] {
      st.screen.ShowHeader("", "", "F8");
      ShowTestForm(st, true);
      EnterTestHeader(st, 'n', 104);
    });
    names.push_back(st.header.file_name);
    // Creates the result file. Without it "n01" would still be free in the second round and both
    // names would be equal.
    WriteTestHeader(st, "Buchstaben lesen");
    st.result_file.writer.Close();
    st.quick.reader.Close();
    // Cleared by hand so that the ASSERT_TRUE of the next round proves a new load and not the old
    // flag.
    st.quick.pending = false;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Mueller.n01", "Mueller.n02"}));
  // The header keeps the name as "Mueller.n02", while the file on disk is in upper case.
  EXPECT_TRUE(fs::exists(rig.data() / "MUELLER.N02"));
  EXPECT_EQ(st.header.trials, 104);
  EXPECT_EQ(st.header.patient, Cp("Müller, Hans"));
}

}  // namespace
}  // namespace kal::test
