// The backup menu on the real tools: our writer makes the archives, the
// independent lhasa program lists, tests and extracts them, mtools works on
// floppy images made with mformat -C, and directory drives stand in for
// USB sticks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "backup/archive.h"
#include "backup/backup_menu.h"
#include "backup/lzh_writer.h"
#include "backup/patient_files.h"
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
    // The top byte is taken because the low bits of such a generator repeat after few steps and
    // would compress. Unsigned arithmetic wraps, so one seed gives the same bytes on each run.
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
  // Replaces the user's own mtools configuration by an empty one, so that a drive setting there
  // cannot influence the test.
  o.extra_env = {"MTOOLSRC=/dev/null"};
  // "-n" overwrites the target without a question, and "::" stands for the image given with "-i".
  // The exit code is not examined; a target name not yet used in the rig keeps a failed copy from
  // returning the bytes of an earlier one.
  RunProgram("mcopy", {"-n", "-i", img.string(), "::" + name, to.string()}, o);
  return ReadFile(to);
}

// Puts a file onto an image with mtools.
void ToImage(const fs::path& img, const fs::path& from, const std::string& name) {
  RunOptions o;
  o.capture = true;
  o.extra_env = {"MTOOLSRC=/dev/null"};
  RunProgram("mcopy", {"-o", "-i", img.string(), from.string(), "::" + name}, o);
}

// What the independent lhasa program extracts from an archive: names
// upper-cased (lhasa lowers DOS names), bytes as extracted. Empty when
// lhasa's test of the archive fails.
std::map<std::string, std::string> LhasaExtract(const std::string& archive) {
  ScratchDir tmp;
  WriteFile(tmp.path() / "A.LZH", archive);
  // Extraction goes into a folder of its own, so the listing below does not pick up A.LZH itself.
  fs::create_directories(tmp.path() / "x");
  RunOptions o;
  o.capture = true;
  o.input = std::string();
  o.working_dir = (tmp.path() / "x").string();
  // The test runs before the extraction: a damaged archive gives an empty map instead of the
  // members lhasa managed to unpack, and a caller's at() then throws.
  if (RunProgram("lhasa", {"t", (tmp.path() / "A.LZH").string()}, o).exit_code != 0) return {};
  if (RunProgram("lhasa", {"xq", (tmp.path() / "A.LZH").string()}, o).exit_code != 0) return {};
  std::map<std::string, std::string> m;
  for (const fs::directory_entry& e : fs::directory_iterator(tmp.path() / "x")) {
    m[Cp437Upper(e.path().filename().string())] = ReadFile(e.path());
  }
  return m;
}

// Holds the lock a live run holds on its result file.
class LiveRun {
 public:
  // A flock belongs to the open file description, so this one stands against another open of the
  // same file even inside one process. The file must exist beforehand. O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile, which would otherwise hold the lock on.
  explicit LiveRun(const fs::path& result) : fd_(::open(result.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~LiveRun() {
    // Closing the one descriptor of this open file gives up the lock, so the run counts as live as
    // long as the object exists.
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

// A session of the backup menu on a rig whose drive A is an image (or
// whatever LAUFWERK.INI says), with three patients in erg_inf.
class BackupTest : public ::testing::Test {
 protected:
  // Builds a fresh rig and session, so a test with several cases calls it once per case. The
  // script holds the keys for all menu calls that follow, in order: a test with two calls writes
  // the keys of both into it.
  void Start(const std::string& script, const std::string& drive_a = "mtools:a.img", int image_kb = 1440) {
    rig_ = std::make_unique<FrameworkRig>(script);
    rig_->dir().Write("LAUFWERK.INI", "A=" + drive_a + "\n");
    fs::create_directories(rig_->dir().path() / "stick");
    // With 0 no image is made, for drives that are directories or must fail.
    if (image_kb > 0) image_ = MakeFloppyImage(rig_->dir().path() / "a.img", image_kb);
    // The sizes matter to the archive tests: 6 + 11 = 17 bytes here, 300 lines of 11 = 3300 bytes
    // for MUELLER.C01, then 8 and 7 bytes.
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
  // Declared after rig_, and so destroyed before it: the session was built on the state of the
  // rig.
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
  // Offset 20 holds the header level in an LZH header: two leading bytes, five of method, three
  // fields of four and one attribute byte come before it.
  EXPECT_EQ(bytes[20], '\x01');
  EXPECT_NE(bytes.find("-lh5-"), std::string::npos);

  for (const auto& [name, text] : before) fs::remove(data() / name);
  Scripted([&] { session().RestoreData(BackupMode::kDay); });
  EXPECT_EQ(session().archiver_command(), "e -c -m A:\\TAG-DASI.LZH *.*");
  EXPECT_EQ(DirContents(data()), before);  // byte for byte, upper-case names
  // Restored result files are patient data: for their owner only.
  for (const auto& [name, text] : before) {
    // The mask limits the comparison to the nine permission bits; what must remain is 0600.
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
  // Sorted for the comparison, since the test does not demand that MUELLER is offered before
  // MUSTER.
  std::vector<std::string> sorted = patterns;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"MUELLER.*", "MUSTER.*"}));

  const fs::path copy = rig_->dir().path() / "copy.lzh";
  FromImage(image_, "ARCHIV.LZH", copy);
  EXPECT_EQ(Members(copy), (std::map<std::string, uintmax_t>{
                               {"MUELLER.C01", 3300}, {"MUELLER.N01", 17}, {"MUSTER.O01", 8}}));
  // Takes off the two characters ".*": "MUELLER.*" becomes "MUELLER", the form the question shows.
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
  // The next test ends with the same 'O' after giving up, so this value alone does not prove a
  // saved archive; the members read below do.
  EXPECT_EQ(session().backup_state(), 'O');
  // 82 cylinders, 2 sides, 21 sectors of 512 bytes make 1763328 bytes, far above the 160 KB the
  // test began with.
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
  // Noise does not pack, so MUSTER alone goes beyond the 160 KB image and the backup cannot
  // succeed.
  rig_->PutResult("MUSTER.C01", Noise(300 * 1024, 9));
  const auto before = DirContents(data());
  Scripted([&] { session().BackupData(BackupMode::kPatient); });
  // No W is typed in this script: the letter is the answer the question already shows, and the A
  // typed there gives up.
  EXPECT_TRUE(Shown("formatieren (F) oder abbrechen (A) ? W"));
  EXPECT_TRUE(Shown("  Datensicherung wurde jetzt nicht durch- "));
  EXPECT_TRUE(Shown("            führen ! <Return>             "));
  EXPECT_EQ(session().backup_state(), 'O');
  EXPECT_EQ(DirContents(data()), before);
  // A choice of patients had been made, yet the deletion question must not come after a backup
  // that saved nothing.
  EXPECT_FALSE(Shown("löschen (J/N/A-Alle)"));
}

TEST_F(BackupTest, OldDailyArchiveMakesRoomOnlyWhenBothDoNotFit) {
  // 720 KB: the old daily archive (300 KB) and the new one (450 KB) do not
  // fit side by side, so the old one goes and the new one is verified.
  Start("type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\n", "mtools:a.img", 720);
  rig_->PutResult("GROSS.N01", Noise(300 * 1024, 3));
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  // The second archive holds both noise files: 300 KB on the disk and 450 KB new are 750 KB, more
  // than 720, while 450 KB fit alone.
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
  // The CRC-16 of LZH: start value 0, bits taken from the low end, polynomial 0xA001. A wrong
  // value would make the archive count as damaged and hide the error a test is after.
  auto crc16 = [](const std::string& data) {
    uint16_t crc = 0;
    for (unsigned char ch : data) {
      crc ^= ch;
      for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
  };
  // Gives the lowest n bytes of v, least significant first: le(300, 2) is 0x2C 0x01.
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  std::string out;
  for (const auto& [name, data] : members) {
    // Packed and original size are equal because the data is stored as it is. The zero after the
    // attribute byte is the header level. The length byte before the name says nothing about its
    // characters, so a slash or a star goes in unchanged.
    std::string h = method + le(static_cast<uint32_t>(data.size()), 4) + le(static_cast<uint32_t>(data.size()), 4) +
                    le(0x5B2A0000u, 4) + std::string(1, '\x20') + std::string(1, '\0') +
                    std::string(1, static_cast<char>(name.size())) + name + le(crc16(data), 2);
    // The checksum is the sum of the header bytes modulo 256. It covers the method too, so "-lhX-"
    // gives an intact header with an unknown method.
    uint8_t sum = 0;
    for (unsigned char ch : h) sum = static_cast<uint8_t>(sum + ch);
    // The first byte counts the header without the size and checksum bytes: 22 plus the name, so
    // 31 for "KLEIN.N01". Being one byte, it limits a name to 233 characters.
    out += std::string(1, static_cast<char>(h.size())) + std::string(1, static_cast<char>(sum)) + h + data;
  }
  // A header size of 0 marks the end of the archive.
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
    // The noise makes the packed data thousands of bytes long, so the middle of the archive lies
    // in the member's data and not in its header. Cutting or altering there damages the contents
    // while the name stays readable for the message.
    good = WriteLzhArchive({{"MUELLER.N01", Noise(5000, 5) + std::string(5000, 'a'), 0}});
  }
  ASSERT_GT(good.size(), 1000u);
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x55;
  // The header case drops the last byte and appends the first ten bytes of the archive again. That
  // begins a second header that ends before its name, so the expected message names no member,
  // unlike the two cases before it.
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
    // Replaces the file that Start made by one that differs from the archive's member, so a
    // restore that went ahead in spite of the error would show in the comparison.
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
    // The harmless GUT.N01 comes first. It must not arrive either: one refused name stops the
    // whole archive before a file is written.
    const std::string archive = StoredArchive({{"GUT.N01", "gut\r\n"}, {bad, "boese\r\n"}});
    rig_->dir().Write("stick/P.LZH", archive);
    const auto before = DirContents(data());
    Scripted([&] { session().RestoreData(BackupMode::kPatient); });
    // The beginning alone is compared, because the message goes on with the names in question.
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
  // What was typed counts as a beginning: "PAT" became "PAT*" and finds PAT1.LZH, "MUELLER" became
  // "MUELLER*.*".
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
  // The first name would lead out of the directory, the second to another drive. After the two
  // refusals the empty name leaves the menu item.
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
  // The first two scripts end after the start prompt, as the drive fails before an archive name is
  // asked. The third carries on to the copy, which is the step that fails there.
  const std::vector<Case> cases = {
      {"mtools:junk.img", "type {Enter}\ntype {Enter}\n",
       "Laufwerk A: ist nicht bereit !!! Backup nicht durchgeführt !!!"},
      {"dir:/nonexistent/kal-stick", "type {Enter}\ntype {Enter}\n",
       "Laufwerk A: ist nicht bereit !!! Backup nicht durchgeführt !!!"},
      // The archive's name is taken by a folder: the copy fails after the
      // choice (the status line ends at column 80).
      {"dir:stick", "type {Enter}\ntype {Enter}\ntype ARCHIV{Enter}\ntype MU{Enter}\ntype J\ntype J\ntype {Enter}\ntype {Enter}\n",
       "Backup fehlgeschlagen: ARCHIV.LZH auf A: Ist ein Verzeichnis !!! Nichts gelöscht"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    Start(c.script, c.drive, 0);
    rig_->dir().Write("junk.img", Noise(4096, 11));
    // Made for all cases; it gets in the way in the last one, where the stick is the drive and
    // ARCHIV the name typed.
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
  // "XY" matches nobody and the question comes again. "KL" finds KLEIN, which is accepted; Escape
  // at the start prompt is the last chance to leave, and nothing may be gone by then.
  Start("type XY{Enter}\ntype KL{Enter}\ntype J\ntype {Enter}\ntype {Esc}\n");
  const auto before = DirContents(data());
  Scripted([&] { session().DeletePatientData(); });
  EXPECT_TRUE(Shown("Patient nicht vorhanden !!!"));
  EXPECT_EQ(DirContents(data()), before);
}

TEST_F(BackupTest, FormattingTakesTheSettingOnReturnAndRefusesADirectory) {
  Start("type {Enter}\ntype {Enter}\ntype {Enter}\ntype 3\n", "mtools:a.img", 160);
  // The setting is what Return takes at the format question; the second run types 3 and overrides
  // it.
  rig_->state().printer.floppy_format = '4';
  Scripted([&] { session().FormatFloppy(); });
  EXPECT_EQ(session().formatter_command(), "A: F410 C2 D1");
  // 41 cylinders, 2 sides, 10 sectors of 512 bytes: 419840 bytes, so the 160 KB image was made
  // anew in another size.
  EXPECT_EQ(fs::file_size(image_), 41u * 2 * 10 * 512);
  Scripted([&] { session().FormatFloppy(); });
  EXPECT_EQ(session().formatter_command(), "A: F148 C2 D1");
  EXPECT_EQ(fs::file_size(image_), 82u * 2 * 18 * 512);
  std::vector<std::string> names;
  // The right size alone could be an empty shell; a listing that succeeds shows a readable file
  // system on the image.
  EXPECT_TRUE(OpenFloppyDrive(rig_->dir().path(), 'A').List(names).ok());

  rig_->dir().Write("LAUFWERK.INI", "A=dir:stick\n");
  // Turns the drive question off. The script has no keys left at this point, so the refusal must
  // come without asking anything.
  rig_->state().printer.backup_confirm = 'N';
  Scripted([&] { session().FormatFloppy(); });
  EXPECT_EQ(session().status_text(), Cp("Laufwerk A: ist ein Verzeichnis, es kann nicht formatiert werden !!!"));
}

TEST_F(BackupTest, DriveQuestionOnlyWithConfirmation) {
  // B answers the drive question and each Escape leaves a start prompt, one for the first call and
  // one for the second.
  Start("type B\ntype {Esc}\ntype {Esc}\n", "dir:stick", 0);
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  EXPECT_EQ(rig_->state().printer.backup_drive, 'B');
  EXPECT_TRUE(Shown("Auf welchem Laufwerk soll ich sichern (A/B) ? A"));
  rig_->state().printer.backup_confirm = 'N';
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  const std::string screens = Screens();
  // First and last occurrence at the same place mean one occurrence; that there is one at all was
  // shown above.
  EXPECT_EQ(screens.find("sichern (A/B)"), screens.rfind("sichern (A/B)"));  // asked once only
  EXPECT_TRUE(Shown("Bitte Diskette einlegen - Start <Return> ! Abbruch <ESC> !"));
}

TEST_F(BackupTest, VersionsOfOneNameAreBothKeptAndOnlyWhatTheArchiveHoldsIsDeleted) {
  // A daily backup holds version A; a later run leaves B of the same size;
  // a patient backup into ARCHIV saves B; a daily restore brings A back; a
  // second patient backup into ARCHIV with deletion "J".
  const std::string patient_backup = "type {Enter}\ntype {Enter}\ntype ARCHIV{Enter}\ntype MUELLER{Enter}\ntype J\n"
                                     "type {Enter}\ntype {Enter}\n";
  // Four menu calls run on this script: daily backup, patient backup answered with N, daily
  // restore, patient backup answered with J.
  Start("type {Enter}\ntype {Enter}\n" + patient_backup + "type N\n" + "type {Enter}\ntype {Enter}\n" +
        patient_backup + "type J\n");
  // Both texts are 17 bytes long, so a comparison by size would take them for the same file.
  const std::string a = "Version A 0.523\r\n", b = "Version B 0.611\r\n";
  rig_->PutResult("MUELLER.N01", a);
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  rig_->PutResult("MUELLER.N01", b);
  Scripted([&] { session().BackupData(BackupMode::kPatient); });
  EXPECT_EQ(ReadFile(data() / "MUELLER.N01"), b);  // "N": kept
  Scripted([&] { session().RestoreData(BackupMode::kDay); });
  EXPECT_EQ(ReadFile(data() / "MUELLER.N01"), a);
  Scripted([&] { session().BackupData(BackupMode::kPatient); });
  // ARCHIV already held B as MUELLER.N01 when A arrived under that name. The newcomer takes the
  // name, and the older member moves to N99 instead of being overwritten.
  EXPECT_EQ(session().status_text(), Cp("Gesichert; andere Fassung behalten: MUELLER.N01 -> MUELLER.N99"));

  // ARCHIV holds both versions, as lhasa reads them; the deleted files are
  // exactly those it holds byte for byte.
  const std::map<std::string, std::string> archiv =
      LhasaExtract(FromImage(image_, "ARCHIV.LZH", rig_->dir().path() / "archiv.lzh"));
  EXPECT_EQ(archiv.at("MUELLER.N01"), a);
  EXPECT_EQ(archiv.at("MUELLER.N99"), b);
  EXPECT_EQ(archiv.count("MUELLER.C01"), 1u);
  // A was deleted as the archive now holds these very bytes; had it held B alone, the file would
  // have had to stay.
  EXPECT_FALSE(fs::exists(data() / "MUELLER.N01"));
  EXPECT_FALSE(fs::exists(data() / "MUELLER.C01"));
  EXPECT_EQ(LhasaExtract(FromImage(image_, "TAG-DASI.LZH", rig_->dir().path() / "tag.lzh")).at("MUELLER.N01"), a);
}

TEST(PatientFilesTest, ResultFilesCompanionsAndStrayNames) {
  struct Case {
    const char* name;
    bool result;
    const char* owner;  // "" none
  };
  // As these cases show, a result name is a non-empty base without a dot, one dot, a letter and
  // two digits, in upper or lower case; blanks and more than eight characters are allowed
  // ("SCHAEFERS" has nine). A companion adds an exact ending to such a name, again in either case.
  const Case cases[] = {
      {"MUELLER.N01", true, ""},          {"mueller.c12", true, ""},
      {"A B.N01", true, ""},              {"SCHAEFERS.N01", true, ""},
      {"X.Z99", true, ""},                {"ALT.N01.", false, ""},
      {"MUELLER.N0X", false, ""},         {"MUELLER.TXT", false, ""},
      {"MUELLER", false, ""},             {".N01", false, ""},
      {"A.B.N01", false, ""},             {"MUELLER.N01.kal-journal", false, "MUELLER.N01"},
      {"mueller.n01.KAL-TIMING", false, "mueller.n01"}, {"MUELLER.TXT.kal-journal", false, ""},
      {"MUELLER.N01.kal-journalx", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSavedResultName(c.name), c.result);
    const std::optional<std::string> owner = CompanionOwner(c.name);
    EXPECT_EQ(owner.value_or(""), c.owner);
  }
  // The result name goes to upper case and the companion's ending to lower case, so the spellings
  // of one file meet in one form.
  EXPECT_EQ(CanonicalName("mueller.n01.KAL-JOURNAL"), "MUELLER.N01.kal-journal");
  EXPECT_EQ(CanonicalName("mueller.n01"), "MUELLER.N01");
}

TEST(DeleteMatchingTest, DeletesOnlyWhatTheBackupHoldsAndNothingOfALiveRunOrALink) {
  ScratchDir dir;
  const fs::path data = dir.data();
  // The files try different reasons: SAME is held unchanged, CHANGED with other bytes, NEW not at
  // all, LIVE is held but locked, SAME.TXT matches the pattern without being a result file, and
  // LINK points outside.
  WriteFile(data / "SAME.N01", "gesichert\r\n");
  WriteFile(data / "SAME.N01.kal-journal", "journal");
  WriteFile(data / "CHANGED.N01", "neuer\r\n");
  WriteFile(data / "NEW.N01", "nicht gesichert\r\n");
  WriteFile(data / "LIVE.N01", "laeuft\r\n");
  WriteFile(data / "SAME.TXT", "keine Ergebnisdatei\r\n");
  WriteFile(dir.path() / "outside.n01", "draussen\r\n");
  fs::create_symlink(dir.path() / "outside.n01", data / "LINK.N01");
  const std::vector<SavedFile> saved = {{"SAME.N01", "gesichert\r\n"},
                                        {"SAME.N01.kal-journal", "journal"},
                                        {"CHANGED.N01", "alt\r\n"},
                                        {"LIVE.N01", "laeuft\r\n"},
                                        {"LINK.N01", "draussen\r\n"}};
  // Taken after the file was written, since the lock needs an existing file, and held to the end
  // of the test.
  LiveRun live(data / "LIVE.N01");
  std::vector<std::string> deleted, kept;
  for (const char* pattern : {"SAME.*", "CHANGED.*", "NEW.*", "LIVE.*", "LINK.*"}) {
    const DeleteResult r = DeleteMatching(data, pattern, &saved);
    deleted.insert(deleted.end(), r.deleted.begin(), r.deleted.end());
    kept.insert(kept.end(), r.kept.begin(), r.kept.end());
  }
  // LINK.N01 is in neither list: the link is passed over without a message although the saved
  // bytes equal those of its target.
  EXPECT_EQ(deleted, (std::vector<std::string>{"SAME.N01", "SAME.N01.kal-journal"}));
  EXPECT_EQ(kept, (std::vector<std::string>{"CHANGED.N01 seit der Sicherung geändert", "NEW.N01 nicht im Archiv",
                                            "LIVE.N01 läuft gerade"}));
  EXPECT_TRUE(fs::exists(data / "SAME.TXT"));
  EXPECT_TRUE(fs::is_symlink(data / "LINK.N01"));
  EXPECT_EQ(ReadFile(dir.path() / "outside.n01"), "draussen\r\n");
}

TEST_F(BackupTest, JournalsGoAlongAndStrayNamesAreLeftOutAndNamed) {
  // Daily backup, then the patient list of the deletion item (an empty
  // name ends it), then a restore into an emptied erg_inf.
  Start("type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\n");
  rig_->PutResult("MUELLER.N01.kal-journal", "journal\n");
  rig_->PutResult("MUELLER.N01.kal-timing", "timing\n");
  rig_->PutResult("ALT.N01.", "zwei Punkte\r\n");
  rig_->PutResult("JUNK", "kein Name\r\n");
  WriteFile(rig_->dir().path() / "outside.n01", "draussen\r\n");
  fs::create_symlink(rig_->dir().path() / "outside.n01", data() / "LINK.N01");
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  // Three entries are no result files: the name with a closing dot, the one without extension and
  // the link. The message names one and counts the others.
  EXPECT_EQ(session().status_text(), Cp("Gesichert; keine Ergebnisdatei: ALT.N01. (+2)"));
  const std::map<std::string, std::string> held =
      LhasaExtract(FromImage(image_, "TAG-DASI.LZH", rig_->dir().path() / "tag.lzh"));
  EXPECT_EQ(held.at("MUELLER.N01.KAL-JOURNAL"), "journal\n");
  EXPECT_EQ(held.at("MUELLER.N01.KAL-TIMING"), "timing\n");
  EXPECT_EQ(held.size(), 6u);  // four result files and two companions

  Scripted([&] { session().DeletePatientData(); });
  const std::string screens = Screens();
  EXPECT_NE(screens.find("MUELLER"), std::string::npos);
  EXPECT_EQ(screens.find("ALT"), std::string::npos);
  EXPECT_EQ(screens.find("JUNK"), std::string::npos);
  EXPECT_EQ(screens.find("LINK"), std::string::npos);

  // The six files are named one by one rather than emptying the directory, so the strays stay and
  // the restore can be seen to leave them alone.
  for (const char* n : {"MUELLER.N01", "MUELLER.C01", "MUSTER.O01", "KLEIN.N01", "MUELLER.N01.kal-journal",
                        "MUELLER.N01.kal-timing"})
    fs::remove(data() / n);
  Scripted([&] { session().RestoreData(BackupMode::kDay); });
  EXPECT_EQ(session().status_text(), Cp("Wiederhergestellt: 6 Dateien (KLEIN.N01 (+5))"));
  EXPECT_EQ(ReadFile(data() / "MUELLER.N01.kal-journal"), "journal\n");
  EXPECT_EQ(ReadFile(data() / "MUELLER.N01.kal-timing"), "timing\n");
  EXPECT_EQ(ReadFile(data() / "ALT.N01."), "zwei Punkte\r\n");
}

TEST_F(BackupTest, DeletingAPatientTakesHisCompanionsAndLeavesALiveRun) {
  Start("type MUELLER{Enter}\ntype J\ntype {Enter}\ntype {Enter}\n");
  rig_->PutResult("MUELLER.N01.kal-journal", "journal\n");
  rig_->PutResult("MUELLER.N02", "laeuft\r\n");
  rig_->PutResult("MUELLER.N0X", "keine Ergebnisdatei\r\n");
  LiveRun live(data() / "MUELLER.N02");
  Scripted([&] { session().DeletePatientData(); });
  EXPECT_EQ(session().status_text(), Cp("Nicht gelöscht: MUELLER.N02 läuft gerade !!!"));
  EXPECT_FALSE(fs::exists(data() / "MUELLER.N01"));
  EXPECT_FALSE(fs::exists(data() / "MUELLER.C01"));
  EXPECT_FALSE(fs::exists(data() / "MUELLER.N01.kal-journal"));
  EXPECT_TRUE(fs::exists(data() / "MUELLER.N02"));
  EXPECT_TRUE(fs::exists(data() / "MUELLER.N0X"));
}

TEST_F(BackupTest, ALiveRunIsNotSavedNorReplaced) {
  Start("type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\n", "dir:stick", 0);
  {
    // The inner scope ends this lock before the second LiveRun below opens the same file;
    // otherwise that one would wait for it without end.
    LiveRun live(data() / "MUELLER.N01");
    Scripted([&] { session().BackupData(BackupMode::kDay); });
  }
  EXPECT_EQ(session().status_text(), Cp("Gesichert; MUELLER.N01 läuft gerade, nicht gesichert"));
  EXPECT_EQ(LhasaExtract(ReadFile(rig_->dir().path() / "stick" / "TAG-DASI.LZH")).count("MUELLER.N01"), 0u);
  // The backup left the locked file out, so the archive is replaced by one that holds it; without
  // that the restore would have nothing to refuse.
  rig_->dir().Write("stick/TAG-DASI.LZH", WriteLzhArchive({{"MUELLER.N01", "alt\r\n", 0}}));
  const auto before = DirContents(data());
  LiveRun live(data() / "MUELLER.N01");
  Scripted([&] { session().RestoreData(BackupMode::kDay); });
  EXPECT_EQ(session().status_text(), Cp("MUELLER.N01 läuft gerade !!! Nichts wiederhergestellt !!!"));
  EXPECT_EQ(DirContents(data()), before);
}

TEST_F(BackupTest, FullFloppyKeepsTheOldDailyArchiveWhenTheNewOneDoesNotFitAlone) {
  // 720 KB: the old archive (400 KB) fits, the new one (800 KB) never.
  Start("type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\ntype A\ntype {Enter}\n", "mtools:a.img", 720);
  rig_->PutResult("GROSS.N01", Noise(400 * 1024, 3));
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  const std::string old = FromImage(image_, "TAG-DASI.LZH", rig_->dir().path() / "old.lzh");
  // Now both noise files go into the archive: 400 + 400 KB exceed 720 KB even on an empty disk, so
  // removing the old archive would gain nothing.
  rig_->PutResult("GROSS.C01", Noise(400 * 1024, 4));
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  EXPECT_TRUE(Shown("Auf der Diskette war nicht genug Platz !"));
  EXPECT_EQ(session().status_text(),
            Cp("Nicht gesichert: 801 KB passen nicht auf A:, alte TAG-DASI.LZH bleibt !!!"));
  // Written as a truth value, so a mismatch does not print two archives of 400 KB.
  EXPECT_TRUE(FromImage(image_, "TAG-DASI.LZH", rig_->dir().path() / "now.lzh") == old);
  std::vector<std::string> names;
  ASSERT_TRUE(OpenFloppyDrive(rig_->dir().path(), 'A').List(names).ok());
  EXPECT_EQ(names, std::vector<std::string>{"TAG-DASI.LZH"});
}

TEST_F(BackupTest, ANameWithABlankPassesBackupListingAndRestore) {
  // Daily backup and restore, then a patient backup of "A B" that deletes.
  Start("type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\n"
        "type {Enter}\ntype {Enter}\ntype LEER{Enter}\ntype A B{Enter}\ntype J\ntype {Enter}\ntype {Enter}\ntype J\n");
  rig_->PutResult("A B.N01", "Leerzeichen\r\n");
  Scripted([&] { session().BackupData(BackupMode::kDay); });
  EXPECT_EQ(session().status_text(), "");
  const auto before = DirContents(data());
  for (const auto& [name, text] : before) fs::remove(data() / name);
  Scripted([&] { session().RestoreData(BackupMode::kDay); });
  EXPECT_EQ(DirContents(data()), before);
  // Names come sorted and once each: MUELLER has two files and appears one time, and the blank in
  // "A B" does not cut the name.
  EXPECT_EQ(PatientNames(ScanDataDir(data())), (std::vector<std::string>{"A B", "KLEIN", "MUELLER", "MUSTER"}));
  Scripted([&] { session().BackupData(BackupMode::kPatient); });
  EXPECT_EQ(session().archiver_command(), "u A:\\LEER A B.*");
  EXPECT_EQ(LhasaExtract(FromImage(image_, "LEER.LZH", rig_->dir().path() / "leer.lzh")),
            (std::map<std::string, std::string>{{"A B.N01", "Leerzeichen\r\n"}}));
  EXPECT_FALSE(fs::exists(data() / "A B.N01"));
}

TEST_F(BackupTest, AMemberNoFileMayBeNamedAsStaysInTheArchiveAndIsNamed) {
  // An archive of an older version took every name of erg_inf.
  Start("type {Enter}\ntype {Enter}\n", "dir:stick", 0);
  rig_->dir().Write("stick/TAG-DASI.LZH",
                    StoredArchive({{"KLEIN.N01", "neu\r\n"}, {"ALT.N01.", "zwei Punkte\r\n"}, {"A*B.N01", "x"}}));
  // Names that are merely unusable are treated more mildly than names with a path: they are left
  // out and counted, and the rest of the archive is restored.
  Scripted([&] { session().RestoreData(BackupMode::kDay); });
  EXPECT_EQ(session().status_text(), Cp("Wiederhergestellt: 1 Datei (KLEIN.N01); nicht übernommen: ALT.N01. (+1)"));
  EXPECT_EQ(ReadFile(data() / "KLEIN.N01"), "neu\r\n");
  EXPECT_FALSE(fs::exists(data() / "ALT.N01."));
}

TEST_F(BackupTest, ARestoreNeverWritesThroughALink) {
  Start("type {Enter}\ntype {Enter}\n", "dir:stick", 0);
  rig_->dir().Write("stick/TAG-DASI.LZH", WriteLzhArchive({{"KLEIN.N01", "neu\r\n", 0}, {"LINK.N01", "boese\r\n", 0}}));
  const fs::path outside = rig_->dir().Write("outside.txt", "draussen\r\n");
  fs::create_symlink(outside, data() / "LINK.N01");
  // KLEIN.N01 would be a valid restore, so the equal contents below also show that nothing was
  // written before the link was noticed.
  const auto before = DirContents(data());
  Scripted([&] { session().RestoreData(BackupMode::kDay); });
  EXPECT_EQ(session().status_text(), Cp("LINK.N01: eine Verknüpfung !!! Nichts wiederhergestellt !!!"));
  EXPECT_EQ(ReadFile(outside), "draussen\r\n");
  EXPECT_TRUE(fs::is_symlink(data() / "LINK.N01"));
  EXPECT_EQ(DirContents(data()), before);
}

TEST_F(BackupTest, TwoMembersOfOneNameChangeNothing) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // name on the stick, archive
    const char* message;
  };
  // KLEIN.N01 occurs once in both cases and could be restored; it must stay as it was all the
  // same. In the second case "P" matches both archives, and the two versions of MUELLER.N01
  // differ.
  const std::vector<Case> cases = {
      {"one archive",
       {{"P1.LZH", StoredArchive({{"KLEIN.N01", "neu\r\n"}, {"MUELLER.N01", "eins\r\n"}, {"MUELLER.N01", "zwei\r\n"}})}},
       "P1.LZH enthält MUELLER.N01 zweimal !!! Nichts wiederhergestellt !!!"},
      {"two archives",
       {{"P1.LZH", StoredArchive({{"KLEIN.N01", "neu\r\n"}, {"MUELLER.N01", "eins\r\n"}})},
        {"P2.LZH", StoredArchive({{"MUELLER.N01", "zwei\r\n"}})}},
       "MUELLER.N01 verschieden in P1.LZH und P2.LZH !!! Nichts wiederhergestellt !!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Start("type {Enter}\ntype {Enter}\ntype P{Enter}\ntype *{Enter}\ntype {Enter}\n", "dir:stick", 0);
    for (const auto& [name, bytes] : c.files) rig_->dir().Write("stick/" + name, bytes);
    const auto before = DirContents(data());
    Scripted([&] { session().RestoreData(BackupMode::kPatient); });
    EXPECT_EQ(session().status_text(), Cp(c.message));
    EXPECT_EQ(DirContents(data()), before);
  }
}

TEST_F(BackupTest, AnArchiveLeftUnderItsTemporaryNameIsCompletedOrRemoved) {
  // What a kill between the floppy steps leaves: the whole new archive as
  // TAG-DASI.$$$, with or without the old one; or half of it.
  const std::string whole = WriteLzhArchive({{"MUELLER.N01", "aus dem Rest\r\n", 0}});
  // The three texts for MUELLER.N01 differ: "aus dem Rest" from the temporary archive, "alt" from
  // the old one and the file that Start made, so the result shows its source.
  const std::string old = WriteLzhArchive({{"MUELLER.N01", "alt\r\n", 0}});
  struct Case {
    const char* label;
    const char* drive;
    std::string temp, daily;  // "" none
    const char* restored;     // MUELLER.N01 afterwards
  };
  // A whole temporary archive wins over the old one, as it is the newer; half of one is dropped
  // and the old archive is used.
  const std::vector<Case> cases = {
      {"whole, old gone", "dir:stick", whole, "", "aus dem Rest\r\n"},
      {"whole beside the old", "dir:stick", whole, old, "aus dem Rest\r\n"},
      {"half beside the old", "dir:stick", whole.substr(0, whole.size() / 2), old, "alt\r\n"},
      {"whole on an image", "mtools:a.img", whole, "", "aus dem Rest\r\n"},
      {"half on an image", "mtools:a.img", whole.substr(0, whole.size() / 2), old, "alt\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Start("type {Enter}\ntype {Enter}\n", c.drive);
    const fs::path t = rig_->dir().Write("t", c.temp), o = rig_->dir().Write("o", c.daily);
    const bool image = std::string(c.drive).rfind("mtools", 0) == 0;
    if (image) {
      ToImage(image_, t, "TAG-DASI.$$$");
      if (!c.daily.empty()) ToImage(image_, o, "TAG-DASI.LZH");
    } else {
      fs::copy_file(t, rig_->dir().path() / "stick" / "TAG-DASI.$$$");
      if (!c.daily.empty()) fs::copy_file(o, rig_->dir().path() / "stick" / "TAG-DASI.LZH");
    }
    Scripted([&] { session().RestoreData(BackupMode::kDay); });
    EXPECT_EQ(ReadFile(data() / "MUELLER.N01"), c.restored);
    std::vector<std::string> names;
    ASSERT_TRUE(OpenFloppyDrive(rig_->dir().path(), 'A').List(names).ok());
    // One name is left in all cases: the temporary file was renamed if whole and removed if not.
    EXPECT_EQ(names, std::vector<std::string>{"TAG-DASI.LZH"});
  }
}

TEST(WorkDirTest, StaleWorkDirectoriesGoAtStartAndALiveOneStays) {
  ScratchDir dir;
  fs::create_directories(dir.path() / ".kal-backup-AAAAAA");
  WriteFile(dir.path() / ".kal-backup-AAAAAA" / "TAG-DASI.LZH", "Patientendaten");
  fs::create_directories(dir.data() / ".kal-backup-BBBBBB");
  WriteFile(dir.data() / ".kal-backup-BBBBBB" / "new-0", "Patientendaten");
  // The prefix alone is not enough: a plain file that carries it must stay.
  WriteFile(dir.path() / ".kal-backup-file", "kein Verzeichnis");
  // Made before the cleanup runs: a work directory still in use must be told apart from the
  // leftovers.
  WorkDir live(dir.path());
  ASSERT_TRUE(live.ok());
  RemoveStaleBackupWork(ProgramDirs{dir.path(), dir.data()});
  EXPECT_FALSE(fs::exists(dir.path() / ".kal-backup-AAAAAA"));
  EXPECT_FALSE(fs::exists(dir.data() / ".kal-backup-BBBBBB"));
  EXPECT_TRUE(fs::exists(live.path()));
  EXPECT_TRUE(fs::exists(dir.path() / ".kal-backup-file"));
}

}  // namespace
}  // namespace kal::test
