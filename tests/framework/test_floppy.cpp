// The floppy drives: settings, directory drives and mtools drives (real
// mtools on real disk images).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/floppy.h"
#include "platform/process.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

// Drives the floppy code through its public calls: settings are parsed, a drive is opened by
// letter and files are copied to it, listed, fetched back and removed. Each test builds its own
// scratch program directory. A test that needs a particular drive writes LAUFWERK.INI there before
// OpenFloppyDrive, and the mtools tests name an image file in it. Results are checked by status,
// by the German message made from it, and by reading the bytes back.
bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// A formatted FAT image of `kb` kilobytes.
fs::path MakeImage(const ScratchDir& dir, const std::string& name, int kb) {
  // The image lies in the scratch program directory, so a settings line can name it without a
  // path, as in B=mtools:disk.img.
  return MakeFloppyImage(dir.path() / name, kb);
}

TEST(FloppySettingsTest, DefaultsAndSettingsFile) {
  const fs::path prog = "/prog";
  FloppySettings d = DefaultFloppySettings(prog);
  EXPECT_EQ(d.a.kind, DriveKind::kDirectory);
  EXPECT_EQ(d.a.target, prog / "diskette_a");
  EXPECT_TRUE(d.a.create_on_demand);
  EXPECT_EQ(d.For('b').target, prog / "diskette_b");

  // For A the unparsable second entry must leave /media/usb in place. For B, the unknown kind
  // "tape" and the target with a quote must likewise leave the earlier mtools entry. That entry
  // also shows that letter and kind ignore case and that blanks around the parts are dropped.
  FloppySettings s = ParseFloppySettings({"# comment", "; also a comment", "A=dir:/media/usb",
                                          " b = MTOOLS : images/disk.img ", "C=dir:/x", "A=nonsense",
                                          "B=tape:/dev/st0", "B=mtools:/with\"quote"},
                                         prog);
  EXPECT_EQ(s.a.kind, DriveKind::kDirectory);
  EXPECT_EQ(s.a.target, fs::path("/media/usb"));
  // A directory named in the settings is not created on demand, unlike the default one.
  EXPECT_FALSE(s.a.create_on_demand);
  EXPECT_EQ(s.b.kind, DriveKind::kMtools);
  // A relative target is taken from the program directory, an absolute one such as /media/usb
  // stays as it is.
  EXPECT_EQ(s.b.target, prog / "images/disk.img");

  ScratchDir dir;
  dir.Write("laufwerk.ini", "B=dir:stick\r\n");  // found regardless of case
  EXPECT_EQ(ReadFloppySettings(dir.path()).b.target, dir.path() / "stick");
  // A drive the file does not mention keeps its default.
  EXPECT_EQ(ReadFloppySettings(dir.path()).a.target, dir.path() / "diskette_a");
}

TEST(FloppyDirectoryTest, CopyCreatesTheDefaultDriveAndReplaces) {
  ScratchDir dir;
  const fs::path src = dir.Write("erg_inf/MUELLER.N01", "erste\r\n");
  // Without a settings file, A is diskette_a, which does not exist until the first copy creates
  // it. The name given as Mueller.n01 arrives in capitals.
  FloppyDrive a = OpenFloppyDrive(dir.path(), 'a');
  ASSERT_TRUE(a.CopyTo(src, "Mueller.n01").ok());
  const fs::path disk = dir.path() / "diskette_a";
  EXPECT_EQ(ReadFile(disk / "MUELLER.N01"), "erste\r\n");

  // An older copy under a lower-case name is replaced, nothing else stays.
  fs::remove(disk / "MUELLER.N01");
  WriteFile(disk / "mueller.n01", "alt");
  WriteFile(src, "zweite\r\n");
  ASSERT_TRUE(a.CopyTo(src, "MUELLER.N01").ok());
  std::vector<std::string> names;
  ASSERT_TRUE(a.List(names).ok());
  EXPECT_EQ(names, (std::vector<std::string>{"MUELLER.N01"}));
  EXPECT_EQ(ReadFile(disk / "MUELLER.N01"), "zweite\r\n");

  const fs::path back = dir.path() / "back.txt";
  ASSERT_TRUE(a.CopyFrom("mueller.n01", back).ok());
  EXPECT_EQ(ReadFile(back), "zweite\r\n");
  ASSERT_TRUE(a.Remove("Mueller.N01").ok());
  // The second removal finds nothing, which shows that the first one matched the file despite its
  // mixed case.
  EXPECT_EQ(a.Remove("MUELLER.N01").status, FloppyStatus::kNotFound);
}

TEST(FloppyDirectoryTest, FailuresAreNamed) {
  ScratchDir dir;
  dir.Write("LAUFWERK.INI", "A=dir:/nonexistent/kal-stick\n");
  const fs::path src = dir.Write("erg_inf/HUBER.N01", "x");
  FloppyDrive a = OpenFloppyDrive(dir.path(), 'A');
  FloppyResult r = a.CopyTo(src, "HUBER.N01");
  EXPECT_EQ(r.status, FloppyStatus::kNotReady);
  EXPECT_EQ(FloppyMessage(r, 'A'), "Laufwerk A: ist nicht bereit !!! Datei nicht kopiert !!!");
  EXPECT_FALSE(fs::exists("/nonexistent/kal-stick"));

  // The settings name only A, so B is still the default directory and can be created; the failures
  // below come from the source or the name, not from the drive.
  FloppyDrive b = OpenFloppyDrive(dir.path(), 'B');
  EXPECT_EQ(b.CopyTo(dir.path() / "fehlt", "FEHLT.N01").status, FloppyStatus::kNotFound);
  // The source exists here, so it is the path in the target name that is refused.
  EXPECT_EQ(b.CopyTo(src, "../HUBER.N01").status, FloppyStatus::kFailed);
  EXPECT_FALSE(fs::exists(dir.path() / "diskette_b" / "KAL$COPY.TMP"));

  // The system's words reach the status line whole, umlauts included.
  fs::create_directory_symlink("schleife", dir.path() / "schleife");
  // The link points to itself, so opening a path through it fails with the system's "too many
  // symbolic links" error rather than as a missing file. In the expected text \x81 is the CP437 ü;
  // the escape ends there because p is no hex digit.
  const FloppyResult looped = b.CopyTo(dir.path() / "schleife" / "HUBER.N01", "HUBER.N01");
  EXPECT_EQ(looped.status, FloppyStatus::kFailed);
  EXPECT_EQ(FloppyMessage(looped, 'B'),
            "Kopieren auf Laufwerk B: fehlgeschlagen: Zu viele symbolische Verkn\x81pfungen !!!");
}

TEST(FloppyMtoolsTest, CopyListFetchAndReplaceOnAnImage) {
  ScratchDir dir;
  const fs::path img = MakeImage(dir, "disk.img", 1440);
  dir.Write("LAUFWERK.INI", "B=mtools:disk.img\n");
  const fs::path src = dir.Write("erg_inf/MUELLER.N01", "erste\r\n");
  FloppyDrive b = OpenFloppyDrive(dir.path(), 'B');
  ASSERT_EQ(b.setting().kind, DriveKind::kMtools);
  FloppyResult r = b.CopyTo(src, "Mueller.n01");
  ASSERT_TRUE(r.ok()) << r.detail;
  WriteFile(src, "zweite\r\n");
  // The same file under another spelling: the copy must replace the entry, not add a second one.
  r = b.CopyTo(src, "MUELLER.N01");
  ASSERT_TRUE(r.ok()) << r.detail;

  std::vector<std::string> names;
  ASSERT_TRUE(b.List(names).ok());
  EXPECT_EQ(names, (std::vector<std::string>{"MUELLER.N01"}));  // no temporary file left
  const fs::path back = dir.path() / "back.txt";
  ASSERT_TRUE(b.CopyFrom("mueller.n01", back).ok());
  EXPECT_EQ(ReadFile(back), "zweite\r\n");
  EXPECT_EQ(b.CopyFrom("FEHLT.N01", back).status, FloppyStatus::kNotFound);
}

TEST(FloppyMtoolsTest, FullDiskKeepsTheOlderCopy) {
  ScratchDir dir;
  MakeImage(dir, "small.img", 160);
  dir.Write("LAUFWERK.INI", "A=mtools:small.img\n");
  const fs::path small = dir.Write("erg_inf/MUELLER.N01", "alt\r\n");
  FloppyDrive a = OpenFloppyDrive(dir.path(), 'A');
  ASSERT_TRUE(a.CopyTo(small, "MUELLER.N01").ok());
  // 300 * 1024 = 307200 bytes cannot fit on an image of 160 * 1024 = 163840 bytes, even if the
  // older copy were deleted first.
  WriteFile(small, std::string(300 * 1024, 'x'));
  FloppyResult r = a.CopyTo(small, "MUELLER.N01");
  EXPECT_EQ(r.status, FloppyStatus::kFull) << r.detail;
  EXPECT_EQ(FloppyMessage(r, 'A'), "Diskette in Laufwerk A: ist voll !!! Datei nicht kopiert !!!");
  const fs::path back = dir.path() / "back.txt";
  ASSERT_TRUE(a.CopyFrom("MUELLER.N01", back).ok());
  // The old bytes must survive, so the older copy may not be given up before the new one is
  // completely on the disk.
  EXPECT_EQ(ReadFile(back), "alt\r\n");
  std::vector<std::string> names;
  ASSERT_TRUE(a.List(names).ok());
  EXPECT_FALSE(Has(names, "KAL$COPY.TMP"));
}

TEST(FloppyMtoolsTest, MissingImageIsNotReady) {
  ScratchDir dir;
  dir.Write("LAUFWERK.INI", "A=mtools:keine.img\n");
  const fs::path src = dir.Write("erg_inf/X.N01", "x");
  FloppyDrive a = OpenFloppyDrive(dir.path(), 'A');
  // No image is created in this test, so both writing and listing must report the drive as not
  // ready.
  EXPECT_EQ(a.CopyTo(src, "X.N01").status, FloppyStatus::kNotReady);
  std::vector<std::string> names;
  EXPECT_EQ(a.List(names).status, FloppyStatus::kNotReady);
}

}  // namespace
}  // namespace kal::test
