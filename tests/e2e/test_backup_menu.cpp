// The backup menu through the main program, headless with a script: its
// screen, its end keys, the status text rule, a patient backed up, deleted
// and restored on a floppy image, and the date set in item 7 kept for the
// next program start.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

class BackupMenuRun : public MenuRig {
 protected:
  BackupMenuRun() : MenuRig(!kWithStockData) {}
  void SetUp() override {
    dir_.Write("erg_inf/MUELLER.N01", "Kopf\r\n1 2 0.523\r\n");
    dir_.Write("erg_inf/MUELLER.C01", std::string(4000, 'c'));
    dir_.Write("erg_inf/KLEIN.N01", "Klein\r\n");
  }
};

TEST_F(BackupMenuRun, MenuMatchesGoldenScreenAndEveryEndKeyLeavesIt) {
  for (const char* end : {"E", "e", "{Space}", "{Esc}", "{Enter}"}) {
    const RunOutcome r = Run(std::string("type B\ntype ") + end + "\ntype e\n");
    ASSERT_EQ(r.exit_code, 0) << end << "\n" << Describe(r);
    ASSERT_EQ(screens_.size(), 4u) << end;
    const std::string diff = CompareWithGolden(screens_[1].Text(), "backup_menu.screen");
    EXPECT_TRUE(diff.empty()) << diff << "\n" << screens_[1].Text();
    EXPECT_NE(screens_[2].Text().find("Hauptmenü"), std::string::npos) << end;
  }
  // Any other key shows the menu again.
  const RunOutcome r = Run("type B\ntype x\ntype 8\ntype E\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  ASSERT_EQ(screens_.size(), 6u);
  EXPECT_EQ(screens_[2].Text(), screens_[1].Text());
  EXPECT_EQ(screens_[3].Text(), screens_[1].Text());
}

TEST_F(BackupMenuRun, RestoreMessageStaysForOneMenuScreen) {
  // The default drive A is the directory diskette_a: empty, no daily archive.
  const RunOutcome r = Run("type B\ntype 3\ntype {Enter}\ntype {Enter}\ntype x\ntype E\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  ASSERT_GE(screens_.size(), 6u);
  EXPECT_EQ(screens_[4].Row(25), std::string(17, ' ') + "Tagessicherungsdatei nicht auf Datenträger !!!") << screens_[4].Text();
  EXPECT_EQ(screens_[5].Row(25), "                 Handbuch wird mit der Taste <F8> aufgerufen !");
}

TEST_F(BackupMenuRun, NoPatientDataForBackupAndDeletion) {
  for (const char* name : {"MUELLER.N01", "MUELLER.C01", "KLEIN.N01"}) fs::remove(dir_.data() / name);
  const RunOutcome r = Run("type B\ntype 1\ntype 6\ntype E\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  ASSERT_GE(screens_.size(), 4u);
  EXPECT_EQ(screens_[2].Row(25), std::string(23, ' ') + "Keine Patientendaten vorhanden !!!");
  EXPECT_EQ(screens_[3].Row(25), screens_[2].Row(25));  // no patients: the message stays
}

TEST_F(BackupMenuRun, PatientBackedUpDeletedAndRestoredOnAFloppyImage) {
  const fs::path img = MakeFloppyImage(dir_.path() / "a.img", 1440);
  RunOptions o;
  o.capture = true;
  dir_.Write("LAUFWERK.INI", "A=mtools:a.img\n");
  const std::string n01 = ReadFile(dir_.data() / "MUELLER.N01");
  const std::string c01 = ReadFile(dir_.data() / "MUELLER.C01");
  const RunOutcome r = Run(
      "type B\n"
      // 2: drive, insert disk, archive PAT1, patient MUELLER, end of choice, start, delete him.
      "type 2\ntype {Enter}\ntype {Enter}\ntype PAT1{Enter}\ntype MUELLER{Enter}\ntype J\ntype {Enter}\n"
      "type {Enter}\ntype J\n"
      // 4: drive, insert disk, archive PAT1, patient MUELLER, end of names, start.
      "type 4\ntype {Enter}\ntype {Enter}\ntype PAT1{Enter}\ntype MUELLER{Enter}\ntype {Enter}\ntype {Enter}\n"
      "type E\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_TRUE(Shown("Soll ich Daten von MUELLER löschen (J/N/A-Alle) ?  J"));
  // Between the two items the menu showed without MUELLER's files.
  EXPECT_EQ(ReadFile(dir_.data() / "MUELLER.N01"), n01);
  EXPECT_EQ(ReadFile(dir_.data() / "MUELLER.C01"), c01);
  EXPECT_TRUE(fs::exists(dir_.data() / "KLEIN.N01"));

  o.extra_env = {"MTOOLSRC=/dev/null"};
  const fs::path copy = dir_.path() / "PAT1.LZH";
  ASSERT_EQ(RunProgram("mcopy", {"-n", "-i", img.string(), "::PAT1.LZH", copy.string()}, o).exit_code, 0);
  const ProgramResult t = RunProgram("lhasa", {"t", copy.string()}, o);
  EXPECT_EQ(t.exit_code, 0) << t.out << t.err;
  EXPECT_NE(t.out.find("mueller.n01"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("mueller.c01"), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("klein"), std::string::npos) << t.out;
}

TEST_F(BackupMenuRun, TwoVersionsOfOneFileSurviveBackupsRestoresAndDeletion) {
  // A daily backup holds version A of MUELLER.N01; a later run leaves B of
  // the same size; B goes into the patient archive ARCHIV; a daily restore
  // brings A back; a second patient backup into ARCHIV deletes with "J".
  const fs::path img = MakeFloppyImage(dir_.path() / "a.img", 1440);
  dir_.Write("LAUFWERK.INI", "A=mtools:a.img\n");
  const std::string a = "Kopf\r\n1 2 0.523\r\n", b = "Kopf\r\n1 2 0.611\r\n";
  const std::string patient_backup =
      "type 2\ntype {Enter}\ntype {Enter}\ntype ARCHIV{Enter}\ntype MUELLER{Enter}\ntype J\ntype {Enter}\n"
      "type {Enter}\n";
  RunOutcome r = Run("type B\ntype 1\ntype {Enter}\ntype {Enter}\ntype E\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  dir_.Write("erg_inf/MUELLER.N01", b);
  r = Run("type B\n" + patient_backup + "type N\ntype E\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  r = Run("type B\ntype 3\ntype {Enter}\ntype {Enter}\n" + patient_backup + "type J\ntype E\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_TRUE(Shown("Gesichert; andere Fassung behalten: MUELLER.N01 -> MUELLER.N99"));
  EXPECT_FALSE(fs::exists(dir_.data() / "MUELLER.N01"));
  EXPECT_TRUE(fs::exists(dir_.data() / "KLEIN.N01"));

  // Both versions, as the independent lhasa extracts them from the image.
  RunOptions o;
  o.capture = true;
  o.extra_env = {"MTOOLSRC=/dev/null"};
  fs::create_directories(dir_.path() / "x");
  ASSERT_EQ(RunProgram("mcopy", {"-n", "-i", img.string(), "::ARCHIV.LZH", (dir_.path() / "A.LZH").string()}, o)
                .exit_code,
            0);
  o.working_dir = (dir_.path() / "x").string();
  const ProgramResult x = RunProgram("lhasa", {"xq", (dir_.path() / "A.LZH").string()}, o);
  EXPECT_EQ(x.exit_code, 0) << x.err;
  EXPECT_EQ(ReadFile(dir_.path() / "x" / "mueller.n01"), a);
  EXPECT_EQ(ReadFile(dir_.path() / "x" / "mueller.n99"), b);
}

TEST_F(BackupMenuRun, DateSetInItemSevenHoldsForTheNextStart) {
  // 24.12.1996 10:30:00, then out of both menus.
  RunOutcome r = Run("type B\ntype 7\ntype 24{Enter}12{Enter}1996{Enter}10{Enter}30{Enter}0{Enter}\ntype E\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  ASSERT_FALSE(screens_.empty());
  EXPECT_NE(screens_[screens_.size() - 2].Row(2).find("Di 24.12.1996   10:30"), std::string::npos)
      << screens_[screens_.size() - 2].Text();
  // The next start, an hour later by the system clock, still has the offset.
  now_ = "1995-11-08 10:05:00";
  r = Run("type e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  ASSERT_FALSE(screens_.empty());
  EXPECT_NE(screens_[0].Row(2).find("Di 24.12.1996   11:30"), std::string::npos) << screens_[0].Text();
}

}  // namespace
}  // namespace kal::test
