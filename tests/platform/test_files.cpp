/*
 * Tests the file layer on real files in scratch directories: DOS name matching and listing,
 * reading and writing of text lines, error codes carried by RunTimeError, and the permissions of
 * opened files. Most tests prepare a file, make one call and compare bytes, modes or codes. The
 * later tests also set umask, directory modes, links and FIFOs, because the result of an open
 * depends on them. The open functions report failure as -1, whereas the text writer throws, except
 * that CreateNew returns false for a name already taken.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "platform/fatal.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace kal {
namespace {

using test::ReadFile;
using test::ScratchDir;

TEST(DosWildcard, Table) {
  struct Case { const char* pattern; const char* name; bool match; };
  // A name without a point counts as having an empty extension: "MAIER.*" and "*." accept such
  // names, while "*.sat" refuses SAT. A question mark may match nothing at the end of a part, but
  // at the start it needs a character, so "?AIER.*" refuses AIER.X. A lone "*" takes the extension
  // in as well.
  const Case cases[] = {
      {"*.*", "MAIER.N01", true},
      {"*.*", "README", true},           // names without a point too
      {"*.*", "a.b.c", true},
      {"*.sat", "SCHNELL.SAT", true},
      {"*.SAT", "schnell.sat", true},    // case does not count
      {"*.sat", "SCHNELL.SA", false},
      {"*.sat", "SCHNELL.SATX", false},
      {"*.sat", "SAT", false},
      {"MAIER.*", "MAIER.N01", true},
      {"MAIER.*", "MAIER", true},
      {"MAIER.*", "MAIERS.N01", false},
      {"M*.N0?", "MUELLER.N07", true},
      {"M*.N0?", "MUELLER.N0", true},    // '?' also matches nothing at the end
      {"M*.N0?", "MUELLER.N10", false},
      {"?AIER.*", "MAIER.X", true},
      {"?AIER.*", "AIER.X", false},
      {"*.", "KURZ", true},
      {"*.", "KURZ.WAT", false},
      {"KURZ.WAT", "kurz.wat", true},
      {"KURZ.WAT", "KURZ.WAT1", false},
      {"*", "ANYTHING.TXT", true},
      {"*.lzh", "TAG-DASI.LZH", true},
      {"m\x81ller.*", "M\x9ALLER.N01", true},       // CP437 umlauts upper-cased
      {"M\x9ALLER.*", "M\xC3\x9CLLER.N01", true},   // a UTF-8 name on disk
  };
  for (const auto& c : cases)
    EXPECT_EQ(DosWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(Files, FindFileNoCasePrefersTheExactName) {
  ScratchDir dir;
  // Both spellings must exist side by side, so the scratch directory has to lie on a
  // case-sensitive file system.
  dir.Write("KURZ.WAT", "upper");
  dir.Write("Kurz.wat", "mixed");
  dir.Write("WORDS.TAT", "x");
  EXPECT_EQ(FindFileNoCase(dir.path(), "Kurz.wat"), dir.path() / "Kurz.wat");
  EXPECT_EQ(FindFileNoCase(dir.path(), "KURZ.WAT"), dir.path() / "KURZ.WAT");
  // The result carries the spelling found on disk, not the one asked for.
  EXPECT_EQ(FindFileNoCase(dir.path(), "words.tat"), dir.path() / "WORDS.TAT");
  EXPECT_FALSE(FindFileNoCase(dir.path(), "NONE.TAT").has_value());
  EXPECT_FALSE(FindFileNoCase(dir.path() / "missing", "WORDS.TAT").has_value());
}

TEST(Files, ListMatchingKeepsDirectoryOrder) {
  ScratchDir dir;
  for (const char* n : {"MAIER.N01", "HUBER.W01", "MAIER.N02", "notes", ".hidden.n01", "ZETA.N09"}) dir.Write(n, "");
  // The order the system's directory reading gives.
  std::vector<std::string> order;
  // The expected list is read from the same directory with readdir, so the test holds for whatever
  // order the file system gives. A sorted result would fail wherever that order is not
  // alphabetical.
  DIR* d = opendir(dir.path().c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // This picks by hand what "*.n0?" should match: the two MAIER files and ZETA.N09. The search
    // is case-sensitive and misses .hidden.n01, which the next line adds, making four.
    if (n != "." && n != ".." && n != "erg_inf" && n.find(".N0") != std::string::npos) order.push_back(n);
    if (n == ".hidden.n01") order.push_back(n);
  }
  closedir(d);
  auto got = ListMatching(dir.path(), "*.n0?");
  EXPECT_EQ(got, order);
  EXPECT_EQ(got.size(), 4u);
  EXPECT_NE(std::find(got.begin(), got.end(), ".hidden.n01"), got.end());  // dot names are the caller's
  // The six files written above and erg_inf make seven; the entries . and .. are not counted.
  EXPECT_EQ(ListMatching(dir.path(), "*.*").size(), 7u);                  // with erg_inf
  EXPECT_TRUE(ListMatching(dir.path() / "missing", "*.*").empty());
}

TEST(Files, ReadTextLinesFixtures) {
  struct Case { const char* name; std::string bytes; std::vector<std::string> lines; };
  // Lines come back in CP437 whatever the file holds: the UTF-8 pair C3 BC turns into 81, while
  // bytes that are not valid UTF-8 pass unchanged. A CR is dropped before an LF but kept inside a
  // line, and 1A ends the text even in mid-line. A last line without a line break still counts,
  // yet a final line break opens no extra line, so two LFs give two empty lines.
  const Case cases[] = {
      {"dos.txt", "Kopf\r\nM\x81ller\r\n\r\nEnde\r\n", {"Kopf", "M\x81ller", "", "Ende"}},
      {"unix.txt", "Kopf\nM\xC3\xBCller\nStra\xC3\x9F" "e\n", {"Kopf", "M\x81ller", "Stra\xE1" "e"}},
      {"noend.txt", "a\r\nb", {"a", "b"}},
      {"ctrlz.txt", "a\r\nb\r\n\x1A", {"a", "b"}},
      {"ctrlz-garbage.txt", "a\r\n\x1A\x00\xFFjunk\r\n", {"a"}},
      {"ctrlz-midline.txt", "ab\x1A" "cd", {"ab"}},
      {"bom.txt", "\xEF\xBB\xBF\xC3\xA4\n", {"\x84"}},
      {"cr-inside.txt", "a\rb\r\n", {"a\rb"}},
      {"mixed.txt", "a\r\nb\nc\r\n", {"a", "b", "c"}},
      {"empty.txt", "", {}},
      {"blank-lines.txt", "\n\n", {"", ""}},
      {"cp437-box.txt", "\xC9\xCD\xBB\r\n", {"\xC9\xCD\xBB"}},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    auto lines = ReadTextLines(dir.Write(c.name, c.bytes));
    ASSERT_TRUE(lines.has_value()) << c.name;
    EXPECT_EQ(*lines, c.lines) << c.name;
  }
  EXPECT_FALSE(ReadTextLines(dir.path() / "missing.txt").has_value());
}

TEST(Files, DosTextWriterWritesCrlfAndAppends) {
  ScratchDir dir;
  fs::path file = dir.path() / "MAIER.N01";
  {
    DosTextWriter w;
    w.Create(file);
    EXPECT_TRUE(w.is_open());
    w.WriteLine("Kopf M\x81ller");
    // Write adds no line end, so this text and the following 3 share one line.
    w.Write("1 2 ");
    w.WriteLine("3");
    w.Close();
    EXPECT_FALSE(w.is_open());
  }
  EXPECT_EQ(test::ReadFile(file), "Kopf M\x81ller\r\n1 2 3\r\n");
  {
    // The inner block ends the writer's life before the file is read again; until then output may
    // still sit in its buffer.
    DosTextWriter w;
    w.Append(file);
    w.WriteLine("Ende");
    // no Close: the destructor still writes what was given
  }
  EXPECT_EQ(test::ReadFile(file), "Kopf M\x81ller\r\n1 2 3\r\nEnde\r\n");
  DosTextWriter w;
  w.Create(file);  // truncates
  w.Close();
  EXPECT_EQ(test::ReadFile(file), "");
}

TEST(Files, DosTextWriterLargeOutput) {
  ScratchDir dir;
  fs::path file = dir.path() / "BIG.TXT";
  DosTextWriter w;
  w.Create(file);
  std::string line(99, 'x');
  for (int i = 0; i < 2000; ++i) w.WriteLine(line);
  w.Close();
  // Each line is 99 characters plus CR and LF, 101 bytes, so 202,000 bytes in all. A block lost or
  // written twice would change the size.
  EXPECT_EQ(fs::file_size(file), 2000u * 101u);
}

// Runs f and returns the code of the RunTimeError it throws, or 0 if it throws nothing, which
// equals none of the expected codes. It also demands a non-empty detail text. Other exceptions
// pass through and fail the test.
int RunTimeCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunTimeError& e) {
    EXPECT_FALSE(e.detail.empty());
    return e.code;
  }
  return 0;
}

TEST(Files, DosTextWriterFailuresAreRunTimeErrors) {
  ScratchDir dir;
  // The system's open gives ENOENT both for a missing file and for a missing directory, so the two
  // codes expected here cannot come from errno alone.
  EXPECT_EQ(RunTimeCode([&] { DosTextWriter w; w.Append(dir.path() / "NONE.N01"); }), kDosFileNotFound);
  EXPECT_EQ(RunTimeCode([&] { DosTextWriter w; w.Create(dir.path() / "nodir" / "A.N01"); }), kDosPathNotFound);
  EXPECT_EQ(RunTimeCode([&] { DosTextWriter w; w.Create(dir.path() / "erg_inf"); }), kDosAccessDenied);
  // The device /dev/full does not exist on every system, so these checks run only where it does.
  if (fs::exists("/dev/full")) {
    // A device is no file of patient data: appending to it is refused.
    EXPECT_EQ(RunTimeCode([&] { DosTextWriter w; w.Append("/dev/full"); }), kDosAccessDenied);
    // A full disk under an open file.
    EXPECT_EQ(RunTimeCode([&] {
                DosTextWriter w;
                // Adopt takes a descriptor that is already open and so gets round the refusal of
                // devices tested above. Writes to this device fail with ENOSPC. With buffered
                // output the failure may show only in Close, so the lambda covers both calls.
                w.Adopt(::open("/dev/full", O_WRONLY | O_CLOEXEC), "/dev/full");
                w.WriteLine("kein Platz");
                w.Close();
              }),
              kDosWriteFault);
  }
}

TEST(Files, IsSafeDosName) {
  struct Case { std::string name; bool safe; };
  // An accepted name has at most one point, neither first nor last, and no separator, colon,
  // wildcard or control byte. Inner blanks and high CP437 bytes are allowed. The name with a NUL
  // needs its explicit length, because a plain literal would end at the NUL and test just A.
  const Case cases[] = {
      {"MUELLER", true},   {"MUELLER.N01", true}, {"JUERGEN\xE1", true}, {"A-B_C", true},
      {"ANNA B", true},    {"", false},           {".", false},          {"..", false},
      {"A/B", false},      {"A\\B", false},       {"C:X", false},        {"..X", false},
      {"A..B", false},     {"A.B.C", false},      {".N01", false},       {"ABC.", false},
      {"A\tB", false},     {std::string("A\0B", 3), false},               {"A\x7F", false},
      {"A*", false},       {"A?", false},         {"A\"", false},        {"A+B", false},
      {"A,B", false},      {"A;B", false},        {"A<B", false},        {"A=B", false},
      {"A>B", false},      {"A[B", false},        {"A]B", false},        {"A|B", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeDosName(c.name), c.safe) << c.name;
}

TEST(Fatal, FailRunTimeCarriesCodeAndSystemText) {
  try {
    FailRunTime(kDosPathNotFound, "/x/erg_inf", ENOENT);
    FAIL() << "no throw";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, 3);
    // Here what is a data member holding the path, not the function known from std::exception.
    EXPECT_EQ(e.what, "/x/erg_inf");
    EXPECT_EQ(e.detail, SystemErrorText(ENOENT));
    EXPECT_EQ(DescribeRunTimeError(e),
              "Laufzeitfehler 3: Pfad nicht gefunden: /x/erg_inf (" + SystemErrorText(ENOENT) + ")");
  }
}

TEST(Fatal, DescribeRunTimeErrorTexts) {
  struct Case { int code; const char* text; };
  // With an empty detail the brackets at the end are left out. Code 152 gets only the general word
  // Fehler.
  const Case cases[] = {{2, "Laufzeitfehler 2: Datei nicht gefunden: F"}, {3, "Laufzeitfehler 3: Pfad nicht gefunden: F"},
                        {5, "Laufzeitfehler 5: Zugriff verweigert: F"},   {29, "Laufzeitfehler 29: Schreibfehler: F"},
                        {30, "Laufzeitfehler 30: Lesefehler: F"},         {152, "Laufzeitfehler 152: Fehler: F"}};
  for (const auto& c : cases) EXPECT_EQ(DescribeRunTimeError(RunTimeError{c.code, "F", ""}), c.text);
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

// Returns the permission bits of p, following links. The mask removes the file type but keeps
// setuid, setgid and sticky, so an unexpected one of these makes a comparison fail. If stat fails,
// the failure is recorded and the result is 0.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Restores the umask of the test program.
class UmaskScope {
 public:
  // umask sets the new mask and returns the old one in the same call. The mask belongs to the
  // whole process, so it must be put back even when an ASSERT leaves the test early, which the
  // destructor ensures.
  explicit UmaskScope(mode_t m) : old_(::umask(m)) {}
  ~UmaskScope() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(PrivateFiles, NewFilesAreForTheOwnerOnlyWhateverTheUmask) {
  struct Case { const char* what; mode_t umask; mode_t dir_mode; mode_t expected; };
  // Only a directory that its group may write and others may not enter yields 0660. The umask must
  // not decide the result: 0277 would cut 0600 down to 0400, and 022 would cut 0660 down to 0640,
  // so passing the mode to open is not enough.
  const Case cases[] = {
      {"usual umask", 022, 0755, 0600},
      {"no umask at all", 0, 0700, 0600},
      {"a strict umask", 0277, 0700, 0600},
      {"a group share made on purpose", 022, 02770, 0660},
      {"group may read only: no share", 0, 0750, 0600},
      {"open to everybody: no share either", 0, 0777, 0600},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    const fs::path d = dir.path() / "d";
    fs::create_directory(d);
    // chmod sets the exact mode, whereas a mode given at creation would be reduced by the umask in
    // force.
    ASSERT_EQ(::chmod(d.c_str(), c.dir_mode), 0);
    UmaskScope scope(c.umask);
    for (PrivateOpen how : {PrivateOpen::kTruncate, PrivateOpen::kExclusive, PrivateOpen::kAppend}) {
      // Every way of opening gets its own file name, since the test is about new files and
      // kExclusive would fail on a name already there.
      const fs::path f = d / ("f" + std::to_string(static_cast<int>(how)));
      const int fd = OpenPrivateFile(f, how);
      ASSERT_GE(fd, 0) << c.what;
      ::close(fd);
      EXPECT_EQ(ModeOf(f), c.expected) << c.what;
    }
    DosTextWriter w;
    w.Create(d / "TEXT.N01");
    w.WriteLine("x");
    w.Close();
    EXPECT_EQ(ModeOf(d / "TEXT.N01"), c.expected) << c.what;
  }
}

TEST(PrivateFiles, AnExistingFileLosesOthersAccessAndIsNeverWidened) {
  test::ScratchDir dir;
  const fs::path open_file = dir.Write("OPEN.N01", "alt");
  const fs::path own_file = dir.Write("OWN.N01", "alt");
  ASSERT_EQ(::chmod(open_file.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(own_file.c_str(), 0400), 0);
  int fd = OpenPrivateFile(open_file, PrivateOpen::kTruncate);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // From 0644 only the access of others is taken away; the group keeps its read bit, unlike with a
  // new file, which would get 0600 in a directory that is not shared.
  EXPECT_EQ(ModeOf(open_file), 0640u);
  EXPECT_EQ(fs::file_size(open_file), 0u);
  // Root may write a read-only file; its mode stays as it was.
  fd = OpenPrivateFile(own_file, PrivateOpen::kAppend);
  // An ordinary user gets -1 here because the file grants no write access, so both outcomes are
  // accepted and only the mode is checked.
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(ModeOf(own_file), 0400u);
}

TEST(PrivateFiles, ExclusiveCreationNeverTouchesAFileThatIsThere) {
  test::ScratchDir dir;
  const fs::path taken = dir.Write("TAKEN.N01", "von nebenan\r\n");
  // errno is cleared first so that a value left by an earlier call cannot satisfy the check for
  // EEXIST.
  errno = 0;
  EXPECT_EQ(OpenPrivateFile(taken, PrivateOpen::kExclusive), -1);
  EXPECT_EQ(errno, EEXIST);
  DosTextWriter w;
  // A taken name is an expected answer here, so it comes back as false instead of an exception,
  // and the writer stays closed.
  EXPECT_FALSE(w.CreateNew(taken));
  EXPECT_FALSE(w.is_open());
  EXPECT_EQ(test::ReadFile(taken), "von nebenan\r\n");
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

using test::ReadFile;
using test::ScratchDir;

// What an attacker may plant at a name in the data directory.
enum class Planted { kLinkToFile, kDanglingLink, kFifo, kDirectory };

// Puts one kind of obstacle at the path at. Only kLinkToFile uses target; the dangling link points
// to "nowhere" in the scratch directory, a name that the caller later checks is still absent. A
// failing ASSERT leaves only this helper, not the calling test.
void Plant(const ScratchDir& dir, Planted what, const fs::path& at, const fs::path& target) {
  switch (what) {
    case Planted::kLinkToFile: fs::create_symlink(target, at); break;
    case Planted::kDanglingLink: fs::create_symlink(dir.path() / "nowhere", at); break;
    case Planted::kFifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
    case Planted::kDirectory: fs::create_directory(at); break;
  }
}

TEST(PatientFiles, NothingIsOpenedThroughALinkOrASpecialFile) {
  const Planted kinds[] = {Planted::kLinkToFile, Planted::kDanglingLink, Planted::kFifo, Planted::kDirectory};
  for (const Planted kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    ScratchDir dir;
    const fs::path target = dir.Write("outside.txt", "fremd\r\n");
    fs::create_directories(dir.data());
    const fs::path at = dir.data() / "X.N01";
    Plant(dir, kind, at, target);
    for (const PrivateOpen how : {PrivateOpen::kTruncate, PrivateOpen::kAppend, PrivateOpen::kExclusive}) {
      errno = 0;
      // The FIFO has no partner at the other end, so a plain blocking open would hang here;
      // returning at all is part of what is tested.
      EXPECT_EQ(OpenPrivateFile(at, how), -1) << static_cast<int>(how);
    }
    for (const PatientAccess access : {PatientAccess::kRead, PatientAccess::kAppend, PatientAccess::kReadWrite}) {
      // A directory can be opened for reading by the system, so kRead has to look at the file type
      // and cannot rely on open failing.
      EXPECT_EQ(OpenPatientFile(at, access), -1) << static_cast<int>(access);
    }
    EXPECT_FALSE(ReadPatientTextLines(at).has_value());
    EXPECT_FALSE(IsPlainFile(at));
    EXPECT_FALSE(RemovePatientFile(at));
    // symlink_status looks at the link itself. Plain exists would follow the dangling link and
    // report it as missing, although it was not removed.
    EXPECT_TRUE(fs::exists(fs::symlink_status(at)));
    DosTextWriter w;
    EXPECT_THROW(w.Create(at), RunTimeError);
    EXPECT_THROW(w.Append(at), RunTimeError);
    EXPECT_EQ(ReadFile(target), "fremd\r\n");
    // Creating a file through the dangling link would have made this one.
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
  }
}

TEST(PatientFiles, RegularFilesAreReadTruncatedAndRemovedAsBefore) {
  ScratchDir dir;
  const fs::path f = dir.Write("erg_inf/X.N01", "eins\r\nzwei\n\x1A");
  // The brackets around the vector are needed because the macro would otherwise split its
  // arguments at the comma inside the braces.
  EXPECT_EQ(ReadPatientTextLines(f), (std::vector<std::string>{"eins", "zwei"}));
  EXPECT_TRUE(IsPlainFile(f));
  const int fd = OpenPrivateFile(f, PrivateOpen::kTruncate);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(ReadFile(f), "");
  EXPECT_TRUE(RemovePatientFile(f));
  EXPECT_FALSE(fs::exists(f));
}

}  // namespace
}  // namespace kal
