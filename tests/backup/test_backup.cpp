// The backup menu on the real tools: our writer makes the archives, the
// independent lhasa program lists, tests and extracts them, mtools works on
// floppy images made with mformat -C, and directory drives stand in for
// USB sticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "backup/archive.h"
#include "backup/backup_menu.h"
#include "backup/lzh_writer.h"
#include "framework/framework_rig.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace kal::test {
namespace {

// Bytes that do not compress, so an archive is as large as its files.
std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

std::map<std::string, std::string> DirContents(const fs::path& dir) {
  std::map<std::string, std::string> m;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) m[e.path().filename().string()] = ReadFile(e.path());
  return m;
}

// Fetches a file from an image with mtools.
std::string FromImage(const fs::path& img, const std::string& name, const fs::path& to) {
  RunOptions o;
  o.capture = true;
  o.extra_env = {"MTOOLSRC=/dev/null"};
  RunProgram("mcopy", {"-n", "-i", img.string(), "::" + name, to.string()}, o);
  return ReadFile(to);
}

// A session of the backup menu on a rig whose drive A is an image (or
// whatever LAUFWERK.INI says), with three patients in erg_inf.
class BackupTest : public ::testing::Test {
 protected:
  void Start(const std::string& script, const std::string& drive_a = "mtools:a.img", int image_kb = 1440) {
    rig_ = std::make_unique<FrameworkRig>(script);
    rig_->dir().Write("LAUFWERK.INI", "A=" + drive_a + "\n");
    fs::create_directories(rig_->dir().path() / "stick");
    if (image_kb > 0) image_ = MakeFloppyImage(rig_->dir().path() / "a.img", image_kb);
    rig_->PutResult("MUELLER.N01", "Kopf\r\n1 2 0.523\r\n");
    std::string runs;
    for (int i = 0; i < 300; ++i) runs += "1 2 0.523\r\n";
    rig_->PutResult("MUELLER.C01", runs);
    rig_->PutResult("MUSTER.O01", "Muster\r\n");
    rig_->PutResult("KLEIN.N01", "Klein\r\n");
    session_ = std::make_unique<BackupSession>(rig_->state());
  }
  BackupSession& session() { return *session_; }
  fs::path data() const { return rig_->data(); }
  std::string Screens() { return rig_->Screens(); }
  bool Shown(const std::string& utf8) { return Screens().find(utf8) != std::string::npos; }

  std::unique_ptr<FrameworkRig> rig_;
  std::unique_ptr<BackupSession> session_;
  fs::path image_;
};

// The members of an archive as lhasa lists them, upper-cased, with sizes.
std::map<std::string, uintmax_t> Members(const fs::path& archive) {
  const ArchiveCheck c = CheckArchive(archive);
  EXPECT_TRUE(c.ok()) << c.detail;
  std::map<std::string, uintmax_t> m;
  for (const LzhEntry& e : c.entries) m[Cp437Upper(e.name)] = e.data.size();
  return m;
}

TEST_F(BackupTest, DailyBackupThenRestoreIntoAnEmptiedDataDirectory) {
  // Backup: drive question, start prompt. Restore: the same two.
  Start("type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\n");
  const std::map<std::string, std::string> before = DirContents(data());
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  EXPECT_EQ(session().archiver_command(), "u A:\\TAG-DASI.LZH *.*");
  EXPECT_EQ(session().status_text(), "");  // no failure reported
  const fs::path copy = rig_->dir().path() / "copy.lzh";
  FromImage(image_, "TAG-DASI.LZH", copy);
  EXPECT_EQ(Members(copy), (std::map<std::string, uintmax_t>{
                               {"KLEIN.N01", 7}, {"MUELLER.C01", 3300}, {"MUELLER.N01", 17}, {"MUSTER.O01", 8}}));
  // Header level 1 with -lh5- where it packs: what DOS LHA reads.
  const std::string bytes = ReadFile(copy);
  EXPECT_EQ(bytes[20], '\x01');
  EXPECT_NE(bytes.find("-lh5-"), std::string::npos);

  for (const auto& [name, text] : before) fs::remove(data() / name);
  Scripted([&] { session().RestoreData(BackupMode::kDay); });
  EXPECT_EQ(session().archiver_command(), "e -c -m A:\\TAG-DASI.LZH *.*");
  EXPECT_EQ(DirContents(data()), before);  // byte for byte, upper-case names
  // Restored result files are patient data: for their owner only.
  for (const auto& [name, text] : before) {
    EXPECT_EQ(fs::status(data() / name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }
  // Nothing of the work is left beside erg_inf.
  for (const fs::directory_entry& e : fs::directory_iterator(rig_->dir().path()))
    EXPECT_EQ(e.path().filename().string().rfind(".kal-backup", 0), std::string::npos) << e.path();
}

TEST_F(BackupTest, PatientBackupOfTwoOfThreeAndTheDeletionQuestions) {
  // Drive, start, archive name, "MU" offers both patients, an empty name
  // ends the choice, start, then delete the first and keep the second.
  Start("type {Enter}\ntype {Enter}\ntype archiv{Enter}\ntype MU{Enter}\ntype J\ntype J\ntype {Enter}\n"
        "type {Enter}\ntype J\ntype N\n");
  Scripted([&] { session().BackupData(BackupMode::kPatient); });
  const std::vector<std::string> patterns = session().selected_patterns();
  ASSERT_EQ(patterns.size(), 2u);
  EXPECT_EQ(session().archiver_command(), "u A:\\archiv " + patterns[0] + " " + patterns[1]);
  std::vector<std::string> sorted = patterns;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"MUELLER.*", "MUSTER.*"}));

  const fs::path copy = rig_->dir().path() / "copy.lzh";
  FromImage(image_, "ARCHIV.LZH", copy);
  EXPECT_EQ(Members(copy), (std::map<std::string, uintmax_t>{
                               {"MUELLER.C01", 3300}, {"MUELLER.N01", 17}, {"MUSTER.O01", 8}}));
  const std::string first = patterns[0].substr(0, patterns[0].size() - 2);
  const std::string second = patterns[1].substr(0, patterns[1].size() - 2);
  EXPECT_TRUE(Shown("Soll ich Daten von " + first + " löschen (J/N/A-Alle) ?  J"));
  EXPECT_TRUE(Shown("Soll ich Daten von " + second + " löschen (J/N/A-Alle) ?  N"));
  EXPECT_TRUE(ListMatching(data(), first + ".*").empty());
  EXPECT_FALSE(ListMatching(data(), second + ".*").empty());
  EXPECT_TRUE(fs::exists(data() / "KLEIN.N01"));
}

TEST_F(BackupTest, AllDataBackupAsksOnceAndDeletesOnlyResultFiles) {
  Start("type {Enter}\ntype {Enter}\ntype ALLES{Enter}\ntype *{Enter}\ntype J\ntype {Enter}\ntype J\n");
  rig_->PutResult("NOTIZ.TXT", "keine Ergebnisdatei\r\n");
  Scripted([&] { session().BackupData(BackupMode::kPatient); });
  EXPECT_EQ(session().archiver_command(), "u A:\\ALLES *.*");
  EXPECT_EQ(session().selected_patterns().size(), 10u);
  EXPECT_TRUE(Shown("Soll ich alle Daten löschen (J/N/A-Alle) ?  J"));
  EXPECT_EQ(DirContents(data()).size(), 1u);  // the ten patterns take result files only
  EXPECT_TRUE(fs::exists(data() / "NOTIZ.TXT"));
}

TEST_F(BackupTest, FullFloppyRepeatsAfterFormattingALargerOne) {
  // 160 KB cannot hold 300 KB of noise. W repeats (still full), F formats
  // the image as 3.5-inch HD (drive question, format 1) and the repeat fits.
  Start("type {Enter}\ntype {Enter}\ntype W\ntype F\ntype {Enter}\ntype 1\n", "mtools:a.img", 160);
  rig_->PutResult("GROSS.N01", Noise(300 * 1024, 7));
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  EXPECT_TRUE(Shown("Auf der Diskette war nicht genug Platz !"));
  EXPECT_EQ(session().backup_state(), 'O');
  EXPECT_EQ(fs::file_size(image_), 82u * 2 * 21 * 512);
  const fs::path copy = rig_->dir().path() / "copy.lzh";
  FromImage(image_, "TAG-DASI.LZH", copy);
  EXPECT_EQ(Members(copy).at("GROSS.N01"), 300u * 1024);
  EXPECT_EQ(session().status_text(), "");
}

TEST_F(BackupTest, FullFloppyGivenUpShowsTheReminderAndDeletesNothing) {
  Start("type {Enter}\ntype {Enter}\ntype GROSS{Enter}\ntype MU{Enter}\ntype J\ntype J\ntype {Enter}\n"
        "type {Enter}\ntype A\ntype x\ntype {Enter}\n",
        "mtools:a.img", 160);
  rig_->PutResult("MUSTER.C01", Noise(300 * 1024, 9));
  const auto before = DirContents(data());
  Scripted([&] { session().BackupData(BackupMode::kPatient); });
  EXPECT_TRUE(Shown("formatieren (F) oder abbrechen (A) ? W"));
  EXPECT_TRUE(Shown("  Datensicherung wurde jetzt nicht durch- "));
  EXPECT_TRUE(Shown("            führen ! <Return>             "));
  EXPECT_EQ(session().backup_state(), 'O');
  EXPECT_EQ(DirContents(data()), before);
  EXPECT_FALSE(Shown("löschen (J/N/A-Alle)"));
}

TEST_F(BackupTest, OldDailyArchiveMakesRoomOnlyWhenBothDoNotFit) {
  // 720 KB: the old daily archive (300 KB) and the new one (450 KB) do not
  // fit side by side, so the old one goes and the new one is verified.
  Start("type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\n", "mtools:a.img", 720);
  rig_->PutResult("GROSS.N01", Noise(300 * 1024, 3));
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  rig_->PutResult("GROSS.C01", Noise(150 * 1024, 4));
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  EXPECT_EQ(session().status_text(), "");
  const fs::path copy = rig_->dir().path() / "copy.lzh";
  FromImage(image_, "TAG-DASI.LZH", copy);
  EXPECT_EQ(Members(copy).at("GROSS.C01"), 150u * 1024);
}

// A level-0 LZH archive of stored (-lh0-) members, written by hand so a
// member can carry any name.
std::string StoredArchive(const std::vector<std::pair<std::string, std::string>>& members,
                          const std::string& method = "-lh0-") {
  auto crc16 = [](const std::string& data) {
    uint16_t crc = 0;
    for (unsigned char ch : data) {
      crc ^= ch;
      for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
  };
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  std::string out;
  for (const auto& [name, data] : members) {
    std::string h = method + le(static_cast<uint32_t>(data.size()), 4) + le(static_cast<uint32_t>(data.size()), 4) +
                    le(0x5B2A0000u, 4) + std::string(1, '\x20') + std::string(1, '\0') +
                    std::string(1, static_cast<char>(name.size())) + name + le(crc16(data), 2);
    uint8_t sum = 0;
    for (unsigned char ch : h) sum = static_cast<uint8_t>(sum + ch);
    out += std::string(1, static_cast<char>(h.size())) + std::string(1, static_cast<char>(sum)) + h + data;
  }
  return out + std::string(1, '\0');
}

// Restores that must fail and leave erg_inf as it was.
struct BadRestore {
  const char* label;
  const char* drive;  // LAUFWERK.INI value of A
  int image_kb;       // 0: no image made
  std::string archive;  // bytes put on the disk as TAG-DASI.LZH ("" none)
  const char* message;
};

TEST_F(BackupTest, BadArchivesAndDrivesAreNamedAndChangeNothing) {
  // A real archive, then broken forms of it.
  std::string good;
  {
    good = WriteLzhArchive({{"MUELLER.N01", Noise(5000, 5) + std::string(5000, 'a'), 0}});
  }
  ASSERT_GT(good.size(), 1000u);
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x55;
  const std::vector<BadRestore> cases = {
      {"not LZH", "dir:stick", 0, Noise(2000, 2), "TAG-DASI.LZH ist kein LZH-Archiv !!! Nichts wiederhergestellt !!!"},
      {"truncated", "dir:stick", 0, good.substr(0, good.size() / 2),
       "TAG-DASI.LZH ist beschädigt (MUELLER.N01) !!! Nichts wiederhergestellt !!!"},
      {"corrupted", "dir:stick", 0, flipped,
       "TAG-DASI.LZH ist beschädigt (MUELLER.N01) !!! Nichts wiederhergestellt !!!"},
      {"cut in a header", "dir:stick", 0, good.substr(0, good.size() - 1) + good.substr(0, 10),
       "TAG-DASI.LZH ist beschädigt !!! Nichts wiederhergestellt !!!"},
      {"unknown method", "dir:stick", 0, StoredArchive({{"MUELLER.N01", "x"}}, "-lhX-"),
       "MUELLER.N01 in TAG-DASI.LZH: unbekannte Methode !!! Nichts wiederhergestellt !!!"},
      {"missing directory", "dir:/nonexistent/kal-stick", 0, "",
       "Laufwerk A: ist nicht bereit !!! Nichts wiederhergestellt !!!"},
      {"image not FAT", "mtools:junk.img", 0, "", "Laufwerk A: ist nicht bereit !!! Nichts wiederhergestellt !!!"},
  };
  for (const BadRestore& c : cases) {
    SCOPED_TRACE(c.label);
    Start("type {Enter}\ntype {Enter}\n", c.drive, c.image_kb);
    rig_->dir().Write("junk.img", Noise(4096, 11));
    if (!c.archive.empty()) rig_->dir().Write("stick/TAG-DASI.LZH", c.archive);
    rig_->PutResult("MUELLER.N01", "neuer als die Sicherung\r\n");
    const auto before = DirContents(data());
    Scripted([&] { session().RestoreData(BackupMode::kDay); });
    EXPECT_EQ(session().status_text(), Cp(c.message));
    EXPECT_EQ(session().status_reset(), 0);
    EXPECT_EQ(DirContents(data()), before);
  }
}

TEST_F(BackupTest, UnsafeMemberNamesAreRefusedBeforeExtraction) {
  // lhasa would write the first where it names, the second into a folder;
  // a member with any path is refused, "../" too.
  for (const char* bad : {"/tmp/KAL-BOESE.N01", "SUB\\BOESE.N01", "../BOESE.N01"}) {
    SCOPED_TRACE(bad);
    Start("type {Enter}\ntype {Enter}\ntype P{Enter}\ntype {Enter}\ntype {Enter}\n", "dir:stick", 0);
    const std::string archive = StoredArchive({{"GUT.N01", "gut\r\n"}, {bad, "boese\r\n"}});
    rig_->dir().Write("stick/P.LZH", archive);
    const auto before = DirContents(data());
    Scripted([&] { session().RestoreData(BackupMode::kPatient); });
    EXPECT_EQ(session().status_text().rfind(Cp("P.LZH enthält unzulässige Namen ("), 0), 0u) << session().status_text();
    EXPECT_FALSE(fs::exists(rig_->dir().path() / "BOESE.N01"));
    EXPECT_EQ(DirContents(data()), before);
  }
  EXPECT_FALSE(fs::exists("/tmp/KAL-BOESE.N01"));
}

TEST_F(BackupTest, PatientRestoreTakesTheNamedPatientOnly) {
  // First a patient archive PAT1 of everything, then MUELLER back from it.
  Start("type {Enter}\ntype {Enter}\ntype PAT1{Enter}\ntype *{Enter}\ntype J\ntype {Enter}\ntype N\n"
        "type {Enter}\ntype {Enter}\ntype nix{Enter}\ntype PAT{Enter}\ntype ../{Enter}\ntype MUELLER{Enter}\n"
        "type {Enter}\ntype {Enter}\n",
        "dir:stick", 0);
  Scripted([&] { session().BackupData(BackupMode::kPatient); });
  const auto before = DirContents(data());
  for (const auto& [name, text] : before) fs::remove(data() / name);
  Scripted([&] { session().RestoreData(BackupMode::kPatient); });
  EXPECT_TRUE(Shown("Datei nicht vorhanden !!!"));  // "nix" names no archive
  EXPECT_TRUE(Shown("Falsche Eingabe !!! Bitte wiederholen !!!"));  // "../" is no name
  EXPECT_EQ(session().archiver_command(), "e -c -m A:PAT* MUELLER*.*");
  EXPECT_EQ(DirContents(data()), (std::map<std::string, std::string>{{"MUELLER.C01", before.at("MUELLER.C01")},
                                                                     {"MUELLER.N01", before.at("MUELLER.N01")}}));
}

TEST_F(BackupTest, EmptyDiskAndMissingDailyArchiveLeaveTheirMessage) {
  Start("type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\n");
  Scripted([&] { session().RestoreData(BackupMode::kDay); });
  EXPECT_EQ(session().status_text(), Cp("Tagessicherungsdatei nicht auf Datenträger !!!"));
  Scripted([&] { session().RestoreData(BackupMode::kPatient); });
  EXPECT_EQ(session().status_text(), Cp("Keine Restore-Dateien auf Datenträger !!!"));
  EXPECT_EQ(session().status_reset(), 0);
}

TEST_F(BackupTest, ArchiveNamesWithPathCharactersAreAskedAgain) {
  Start("type {Enter}\ntype {Enter}\ntype ../X{Enter}\ntype A:B{Enter}\ntype {Enter}\n", "dir:stick", 0);
  Scripted([&] { session().BackupData(BackupMode::kPatient); });
  EXPECT_EQ(Screens().find("Falsche Eingabe !!! Bitte wiederholen !!!") != std::string::npos, true);
  EXPECT_FALSE(fs::exists(rig_->dir().path() / "X.LZH"));
  EXPECT_TRUE(fs::is_empty(rig_->dir().path() / "stick"));
}

TEST_F(BackupTest, FailedBackupIsNamedAndOffersNoDeletion) {
  // Drives that cannot take the archive: the message, and every file stays.
  struct Case {
    const char* drive;
    const char* script;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"mtools:junk.img", "type {Enter}\ntype {Enter}\n",
       "Laufwerk A: ist nicht bereit !!! Backup nicht durchgeführt !!!"},
      {"dir:/nonexistent/kal-stick", "type {Enter}\ntype {Enter}\n",
       "Laufwerk A: ist nicht bereit !!! Backup nicht durchgeführt !!!"},
      // The archive's name is taken by a folder: the copy fails after the choice.
      {"dir:stick", "type {Enter}\ntype {Enter}\ntype ARCHIV{Enter}\ntype MU{Enter}\ntype J\ntype J\ntype {Enter}\ntype {Enter}\n",
       "Backup fehlgeschlagen: ARCHIV.LZH auf A: Is a directory !!! Nichts gelöscht !!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    Start(c.script, c.drive, 0);
    rig_->dir().Write("junk.img", Noise(4096, 11));
    fs::create_directories(rig_->dir().path() / "stick" / "ARCHIV.LZH");
    const auto before = DirContents(data());
    Scripted([&] { session().BackupData(BackupMode::kPatient); });
    EXPECT_EQ(session().status_text(), Cp(c.message));
    EXPECT_EQ(DirContents(data()), before);
    EXPECT_FALSE(Shown("löschen (J/N/A-Alle)"));
  }
}

TEST_F(BackupTest, DeletingPatientsByTheirBeginning) {
  // "MU" offers MUELLER and MUSTER; both chosen, then the start prompt.
  Start("type MU{Enter}\ntype J\ntype J\ntype {Enter}\ntype {Enter}\n");
  Scripted([&] { session().DeletePatientData(); });
  EXPECT_EQ(session().selected_patterns().size(), 0u);  // released afterwards
  EXPECT_EQ(DirContents(data()).size(), 1u);
  EXPECT_TRUE(fs::exists(data() / "KLEIN.N01"));
  EXPECT_TRUE(Shown("Soll ich Daten von MUELLER wirklich löschen (J/N) ?"));
  EXPECT_TRUE(Shown("Soll ich Daten von MUSTER wirklich löschen (J/N) ?"));
}

TEST_F(BackupTest, DeletingStopsAtEscapeAndNamesAnUnknownPatient) {
  Start("type XY{Enter}\ntype KL{Enter}\ntype J\ntype {Enter}\ntype {Esc}\n");
  const auto before = DirContents(data());
  Scripted([&] { session().DeletePatientData(); });
  EXPECT_TRUE(Shown("Patient nicht vorhanden !!!"));
  EXPECT_EQ(DirContents(data()), before);
}

TEST_F(BackupTest, FormattingTakesTheSettingOnReturnAndRefusesADirectory) {
  Start("type {Enter}\ntype {Enter}\ntype {Enter}\ntype 3\n", "mtools:a.img", 160);
  rig_->state().printer.floppy_format = '4';
  Scripted([&] { session().FormatFloppy(); });
  EXPECT_EQ(session().formatter_command(), "A: F410 C2 D1");
  EXPECT_EQ(fs::file_size(image_), 41u * 2 * 10 * 512);
  Scripted([&] { session().FormatFloppy(); });
  EXPECT_EQ(session().formatter_command(), "A: F148 C2 D1");
  EXPECT_EQ(fs::file_size(image_), 82u * 2 * 18 * 512);
  std::vector<std::string> names;
  EXPECT_TRUE(OpenFloppyDrive(rig_->dir().path(), 'A').List(names).ok());

  rig_->dir().Write("LAUFWERK.INI", "A=dir:stick\n");
  rig_->state().printer.backup_confirm = 'N';
  Scripted([&] { session().FormatFloppy(); });
  EXPECT_EQ(session().status_text(), Cp("Laufwerk A: ist ein Verzeichnis, es kann nicht formatiert werden !!!"));
}

TEST_F(BackupTest, DriveQuestionOnlyWithConfirmation) {
  Start("type B\ntype {Esc}\ntype {Esc}\n", "dir:stick", 0);
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  EXPECT_EQ(rig_->state().printer.backup_drive, 'B');
  EXPECT_TRUE(Shown("Auf welchem Laufwerk soll ich sichern (A/B) ? A"));
  rig_->state().printer.backup_confirm = 'N';
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  const std::string screens = Screens();
  EXPECT_EQ(screens.find("sichern (A/B)"), screens.rfind("sichern (A/B)"));  // asked once only
  EXPECT_TRUE(Shown("Bitte Diskette einlegen - Start <Return> ! Abbruch <ESC> !"));
}

}  // namespace
}  // namespace kal::test
