// The result file and its header: entry, numbering, writing, finding and
// reading back, and the dialogues around a run, on the headless machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/framework_rig.h"
#include "framework/result_file.h"
#include "framework/run_support.h"
#include "platform/cp437.h"

namespace kal::test {
namespace {

std::string Golden(const std::string& name) { return ReadFile(fs::path(KAL_TEST_DATA) / "golden" / name); }

// The test screen as a test shows it before EnterTestHeader.
void ShowForm(FrameworkRig& rig, bool with_trials = true) {
  rig.screen().ShowHeader("  --- Test ---", "", "F8");
  ShowTestForm(rig.state(), with_trials);
}

TEST(TestTableTest, LettersTitlesAndKeys) {
  ASSERT_EQ(TestTable().size(), 9u);
  // The table keeps its letters in lower case, as the 'p' below shows, so the upper-case O is
  // found only by a lookup that ignores case.
  const TestInfo* o = FindTestByLetter('O');
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(std::string(o->title), Cp("Wörter lesen"));
  EXPECT_EQ(o->menu_key, '5');
  EXPECT_EQ(FindTestByKey('d')->letter, 'p');
  EXPECT_EQ(FindTestByLetter('g')->default_trials, 0);
  EXPECT_EQ(std::string(FindTestByKey('1')->quick_line), "1 KALVORIN-Buchstaben-lesen");
  // An unknown letter gives a null pointer, which a caller must test before using the entry.
  EXPECT_EQ(FindTestByLetter('x'), nullptr);
}

TEST(ResultFileTest, HeaderWrittenByteForByteAndReadBack) {
  // The keys answer the fields in order: name, trials, examiner, patient, comment. The lone
  // {Enter} after the name accepts the 100 trials that are proposed.
  FrameworkRig rig("type Müller{Enter}{Enter}Dr. Meier{Enter}Müller, Hans{Enter}erste Sitzung{Enter}\n");
  ProgramState& st = rig.state();
  Scripted([&] {
    ShowForm(rig);
    EnterTestHeader(st, 'o', 100);
  });
  // The ü is spelt out as ue, and the extension is the letter of the test followed by the run
  // number in two digits.
  ASSERT_EQ(st.header.file_name, "Mueller.o01");
  EXPECT_EQ(st.header.trials, 100);
  WriteTestHeader(st, Cp("Wörter lesen"));
  EXPECT_EQ(st.header.result_file_name, "Mueller.o01");
  WriteResultLine(st, "Maskierung : N");
  // The writer is closed before the bytes are compared, so the line added after the header is
  // certain to be in the file.
  st.result_file.writer.Close();

  // On disk in upper case, the header exactly as stored in the golden file.
  ASSERT_TRUE(fs::exists(rig.data() / "MUELLER.O01"));
  const std::string bytes = ReadFile(rig.data() / "MUELLER.O01");
  EXPECT_EQ(bytes, Golden("test_header.o01") + "Maskierung : N\r\n");

  // The header is emptied first, so the values checked below can only have come from the disk.
  st.header = TestHeader{};
  st.header.file_name = "mueller.o01";  // found regardless of case
  // The result is 0 for success and otherwise an error code. Reading also changes the meaning of
  // the fields: they now hold whole lines with their labels, and file_name is the complete
  // "Filename: ..." line, no longer a name that could be opened.
  ASSERT_EQ(ReadTestHeader(st), 0);
  EXPECT_DOUBLE_EQ(st.header.file_version, 1.2);
  EXPECT_EQ(st.header.file_name, "Filename: Mueller.o01   Datum: 8.11.1995     Zeit: 9:05");
  EXPECT_EQ(st.header.trials_line, "Trials      : 100");
  EXPECT_EQ(st.header.examiner, "Untersucher : Dr. Meier");
  EXPECT_EQ(st.header.patient, Cp("Patient     : Müller, Hans"));
  EXPECT_EQ(st.header.comment, "Kommentar   : erste Sitzung");
  // The file stays open at line 14, the test's own lines.
  EXPECT_EQ(st.result_file.reader.ReadLine(), "Maskierung : N");
}

TEST(ResultFileTest, HeaderLayoutForEveryTestAndDate) {
  for (const TestInfo& t : TestTable()) {
    const std::vector<std::string> lines = TestHeaderLines(TestHeader{}, DateTime{}, t.title);
    ASSERT_EQ(lines.size(), 13u);
    // The title ends in column 30, the version stands in columns 32 to 34.
    EXPECT_EQ(lines[0].size(), 71u) << t.title;
    // The title is set flush right: "Buchstaben lesen" has 16 characters and therefore starts at
    // index 14. This keeps the version at index 31 for every test, where ParseFileVersion looks
    // for it.
    EXPECT_EQ(lines[0].substr(30 - std::string(t.title).size(), std::string(t.title).size()), t.title);
    EXPECT_EQ(lines[0].substr(30), " 1.2 " + std::string(36, '-'));
    EXPECT_DOUBLE_EQ(ParseFileVersion(lines[0]), 1.2);
    EXPECT_EQ(lines[2].size(), 70u);
    EXPECT_EQ(lines[3].size(), 70u);
    EXPECT_EQ(lines[4], std::string(71, '-'));
  }
  struct Case {
    int day, month, year, hour, minute;
    std::string shown;
  } cases[] = {
      {1, 1, 2000, 0, 0, "Datum: 1.1.2000     Zeit: 0:00"},
      {31, 12, 1999, 23, 59, "Datum: 31.12.1999     Zeit: 23:59"},
      {8, 11, 1995, 9, 5, "Datum: 8.11.1995     Zeit: 9:05"},
  };
  TestHeader h;
  h.file_name = "Huber.n01";
  for (const Case& c : cases) {
    // Day, month and hour are written without a leading zero, minutes with two digits: 9:05 and
    // 0:00.
    DateTime now;
    now.day = c.day;
    now.month = c.month;
    now.year = c.year;
    now.hour = c.hour;
    now.minute = c.minute;
    EXPECT_EQ(TestHeaderLines(h, now, "Buchstaben lesen")[5], "Filename: Huber.n01   " + c.shown);
  }
}

TEST(ResultFileTest, HeadersWrittenOnDosOrOnLinuxReadAlike) {
  const std::vector<std::string> header = {
      "              Buchstaben lesen 1.2 ------------------------------------",
      "",
      "credit 1",
      "credit 2",
      std::string(71, '-'),
      "Filename: Mueller.n01   Datum: 8.11.1995     Zeit: 9:05",
      "",
      "Trials      : 20",
      "",
      "Untersucher : Dr. Meier",
      "Patient     : M\x81ller, Hans",
      "Kommentar   : erste Sitzung",
      "",
      "Maskierung : N",
      "",
      "Kommentar nach Testende : gut gelesen",
      "zweite Zeile",
  };
  // Builds the same text with either line end, and either as code page 437 bytes or converted to
  // UTF-8.
  auto join = [&](const std::string& end, bool utf8) {
    std::string text;
    for (const std::string& l : header) text += (utf8 ? Cp437ToUtf8(l) : l) + end;
    return text;
  };
  std::string dos = join("\r\n", false);
  dos.resize(dos.size() - 2);  // a DOS editor ends the last line with ^Z alone
  struct Case {
    const char* what;
    std::string stored_name;
    std::string bytes;
  } cases[] = {
      {"DOS: CRLF, a trailing ^Z, lower case from a floppy", "mueller.n01", dos + "\x1A"},
      {"Linux: UTF-8 and LF", "MUELLER.N01", join("\n", true)},
      {"UTF-8 with CRLF", "Mueller.N01", join("\r\n", true)},
  };
  for (const Case& c : cases) {
    FrameworkRig rig("");
    // The name on disk differs in case from the one asked for in most rows, so the lookup must
    // ignore case here too.
    rig.PutResult(c.stored_name, c.bytes);
    ProgramState& st = rig.state();
    st.header.file_name = "Mueller.n01";
    ASSERT_EQ(ReadTestHeader(st), 0) << c.what;
    EXPECT_DOUBLE_EQ(st.header.file_version, 1.2) << c.what;
    EXPECT_EQ(st.header.file_name, header[5]) << c.what;
    EXPECT_EQ(st.header.trials_line, "Trials      : 20") << c.what;
    // Whatever the file was stored in, the program works on code page 437: the ü must be the
    // single byte 0x81 even if it was two bytes of UTF-8 on disk.
    EXPECT_EQ(st.header.patient, "Patient     : M\x81ller, Hans") << c.what;
    EXPECT_EQ(st.header.comment, "Kommentar   : erste Sitzung") << c.what;
    EXPECT_EQ(st.result_file.reader.ReadLine(), "Maskierung : N") << c.what;
    // Skips the blank line in front of the end comment. ReadEndComment starts at the reader's
    // current line and joins two lines with a space.
    st.result_file.reader.ReadLine();
    ReadEndComment(st);
    EXPECT_EQ(st.header.end_comment, "Kommentar nach Testende : gut gelesen zweite Zeile") << c.what;
  }
}

TEST(ResultFileTest, ReadBackCutsLongValues) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  st.header.file_name = "Huber.n01";
  st.header.examiner = std::string(30, 'e');  // 14 + 30 > 40
  st.header.comment = std::string(40, 'k');
  WriteTestHeader(st, "Buchstaben lesen");
  st.result_file.writer.Close();
  // file_name is not set again: after writing it is still a plain name, which reading can look up.
  ASSERT_EQ(ReadTestHeader(st), 0);
  // The limit of 40 includes the label of 14 characters, which leaves 26 of the 30 letters.
  EXPECT_EQ(st.header.examiner, "Untersucher : " + std::string(26, 'e'));
  EXPECT_EQ(st.header.comment.size(), 54u);  // fits in 60
}

// existing lists the files present before the name is typed, and expected is the file name that
// the entry must choose.
struct NumberingCase {
  const char* what;
  std::vector<std::string> existing;
  std::string expected;
};

class RunNumbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(RunNumbering, SmallestFreeNumber) {
  const NumberingCase& c = GetParam();
  // The first {Enter} ends the name, the other four leave trials, examiner, patient and comment as
  // they are proposed.
  FrameworkRig rig("type Müller{Enter}{Enter}{Enter}{Enter}{Enter}\n");
  // The files must be there before the entry, since the number is chosen from what the directory
  // holds. The search takes the first free number and does not count files: with 01 and 03 present
  // it gives 02.
  for (const std::string& f : c.existing) rig.PutResult(f);
  Scripted([&] {
    ShowForm(rig);
    EnterTestHeader(rig.state(), 'n', 104);
  });
  EXPECT_EQ(rig.state().header.file_name, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunNumbering,
    ::testing::Values(NumberingCase{"first run", {}, "Mueller.n01"},
                      NumberingCase{"second run", {"MUELLER.N01"}, "Mueller.n02"},
                      NumberingCase{"a gap is filled", {"MUELLER.N01", "MUELLER.N03"}, "Mueller.n02"},
                      NumberingCase{"deleted first run", {"MUELLER.N02"}, "Mueller.n01"},
                      NumberingCase{"file from a DOS disk", {"mueller.n01"}, "Mueller.n02"},
                      NumberingCase{"other test and patient", {"MUELLER.O01", "HUBER.N01"}, "Mueller.n01"}));

TEST(ResultFileTest, EmptyNameEndsTheEntry) {
  FrameworkRig rig("type {Esc}\n");
  Scripted([&] {
    ShowForm(rig);
    EnterTestHeader(rig.state(), 'n', 104);
  });
  // An empty file name is the sign that the entry was ended, so a caller has to check for it
  // before writing a header.
  EXPECT_EQ(rig.state().header.file_name, "");
}

TEST(ResultFileTest, NamesThatCouldLeaveTheDirectoryAreAskedAgain) {
  // Both names are refused, and the dialogue stays in the name field. If one were accepted, the
  // next words would land in the following fields and the name would not be Huber.
  FrameworkRig rig("type a/b{Enter}..{Enter}Huber{Enter}{Enter}{Enter}{Enter}{Enter}\n");
  Scripted([&] {
    ShowForm(rig);
    EnterTestHeader(rig.state(), 'n', 104);
  });
  EXPECT_EQ(rig.state().header.file_name, "Huber.n01");
}

TEST(ResultFileTest, NamesWithCharactersDosForbidsAreRefusedWithTheFieldsMessage) {
  // The dot is refused with the rest, because the program adds the extension itself.
  for (const char* typed : {"a\\b", "c:x", "x*y", "a?b", "x|y", "a<b", "x.y"}) {
    SCOPED_TRACE(typed);
    FrameworkRig rig(std::string("type ") + typed + "{Enter}Huber{Enter}{Enter}{Enter}{Enter}{Enter}\n");
    Scripted([&] {
      ShowForm(rig);
      EnterTestHeader(rig.state(), 'n', 104);
    });
    EXPECT_EQ(rig.state().header.file_name, "Huber.n01");
    EXPECT_NE(rig.Screens().find("Falsche Eingabe !!! Bitte wiederholen !!!"), std::string::npos);
    // The entry only chooses a name. The file is created later, by WriteTestHeader, so the
    // directory is still empty here.
    EXPECT_TRUE(fs::is_empty(rig.data()));
  }
}

TEST(ResultFileTest, All99UsedAsksForAnotherName) {
  FrameworkRig rig("type Müller{Enter}Huber{Enter}{Enter}{Enter}{Enter}{Enter}\n");
  // Fills every number that two digits can hold. The names are stored in upper case, while the
  // entry forms Mueller in mixed case and must still see them all as taken.
  for (int n = 1; n <= 99; ++n) rig.PutResult(Cp437Upper(RunFileName("MUELLER", 'N', n)));
  Scripted([&] {
    ShowForm(rig);
    EnterTestHeader(rig.state(), 'n', 104);
  });
  EXPECT_EQ(rig.state().header.file_name, "Huber.n01");
  // The second name was accepted at once, and the message about the first is still in row 25
  // afterwards.
  EXPECT_NE(rig.Row(25).find(Cp("Schon 99 Tests vorhanden !!! Neuen Namen wählen!!!")), std::string::npos);
}

TEST(ResultFileTest, All99UsedInAReplayEndsTheReplay) {
  // With no keys in the script, a question for another name could not be answered. The replay has
  // to give up on its own.
  FrameworkRig rig("");  // nothing may be asked
  for (int n = 1; n <= 99; ++n) rig.PutResult(Cp437Upper(RunFileName("MUELLER", 'N', n)));
  ProgramState& st = rig.state();
  st.quick.pending = true;
  st.quick.name = "Mueller";
  st.quick.trials = 20;
  // The reader is opened so that the check below can show it was closed when the replay ended.
  st.quick.reader.Open({"Reihenfolge    : 1"});
  Scripted([&] {
    ShowForm(rig);
    EnterTestHeader(st, 'n', 104);
  });
  EXPECT_EQ(st.header.file_name, "");
  EXPECT_FALSE(st.quick.pending);
  EXPECT_FALSE(st.quick.reader.is_open());
}

TEST(ResultFileTest, ReplayTakesTheStoredValues) {
  FrameworkRig rig("");
  rig.PutResult("MUELLER.N01");
  ProgramState& st = rig.state();
  st.quick.pending = true;
  st.quick.name = "Mueller";
  // The stored number of trials takes precedence over the 104 passed to EnterTestHeader.
  st.quick.trials = 20;
  st.quick.examiner = "Dr. Meier";
  st.quick.patient = "Hans";
  st.quick.comment = "nochmal";
  Scripted([&] {
    ShowForm(rig);
    EnterTestHeader(st, 'n', 104);
  });
  // A replay stores only the name without an extension. The run gets a number of its own, and with
  // 01 taken that is 02, so the replayed run is not overwritten.
  EXPECT_EQ(st.header.file_name, "Mueller.n02");
  EXPECT_EQ(st.header.trials, 20);
  EXPECT_EQ(st.header.examiner, "Dr. Meier");
  EXPECT_EQ(st.header.comment, "nochmal");
  // The values are shown in the form: row 3 of the working window is row 7.
  EXPECT_NE(rig.Row(7).find("20"), std::string::npos);
}

// --- SelectResultFile ---------------------------------------------------------

struct SelectCase {
  const char* what;
  std::vector<std::string> existing;
  std::string typed;
  std::string expected;
};

class SelectResult : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectResult, ChoosesTheFile) {
  const SelectCase& c = GetParam();
  FrameworkRig rig("type " + c.typed + "\n");
  for (const std::string& f : c.existing) rig.PutResult(f);
  // Starts with a value that no case expects, so an empty result is known to come from the
  // function.
  std::string chosen = "unset";
  // Runs are probed from 01 upwards until the first number that is missing. With 01 and 03 present
  // only one run is seen, and it is taken without a question. With several in a row, the last is
  // proposed and a number from 1 up to it is accepted.
  Scripted([&] { chosen = SelectResultFile(rig.state(), 'n', false); });
  EXPECT_EQ(chosen, c.expected) << c.what;
}

// A name built by the program has the form Mueller.n01, while a complete name comes back as it was
// typed. In the case with a path, {Esc} answers the repeated question, so the empty result shows
// that the path was refused and not opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectResult,
    ::testing::Values(
        SelectCase{"one run is taken without asking", {"MUELLER.N01"}, "Müller{Enter}", "Mueller.n01"},
        SelectCase{"three runs: the latest is proposed",
                   {"MUELLER.N01", "MUELLER.N02", "MUELLER.N03"}, "Mueller{Enter}{Enter}", "Mueller.n03"},
        SelectCase{"three runs: number 2 chosen",
                   {"MUELLER.N01", "MUELLER.N02", "MUELLER.N03"}, "Mueller{Enter}2{Enter}", "Mueller.n02"},
        SelectCase{"a number out of range is asked again",
                   {"MUELLER.N01", "MUELLER.N02", "MUELLER.N03"}, "Mueller{Enter}4{Enter}1{Enter}",
                   "Mueller.n01"},
        SelectCase{"a complete name opens that file",
                   {"MUELLER.N01", "MUELLER.N02", "MUELLER.N03"}, "MUELLER.N02{Enter}", "MUELLER.N02"},
        SelectCase{"a gap ends the probing", {"MUELLER.N01", "MUELLER.N03"}, "Mueller{Enter}", "Mueller.n01"},
        SelectCase{"unknown name asked again", {"MUELLER.N01"}, "Huber{Enter}Mueller{Enter}", "Mueller.n01"},
        SelectCase{"runs of another test do not count", {"MUELLER.O01", "MUELLER.N01"}, "Mueller{Enter}",
                   "Mueller.n01"},
        SelectCase{"a path is refused", {"MUELLER.N01"}, "../erg_inf/MUELLER.N01{Enter}{Esc}", ""},
        SelectCase{"ESC gives no file", {"MUELLER.N01"}, "{Esc}", ""}));

TEST(ResultFileTest, SelectShowsTheMessageForAnUnknownName) {
  FrameworkRig rig("type Huber{Enter}Mueller{Enter}\n");
  rig.PutResult("MUELLER.N01");
  std::string chosen;
  Scripted([&] { chosen = SelectResultFile(rig.state(), 'n', false); });
  EXPECT_EQ(chosen, "Mueller.n01");
  EXPECT_NE(rig.Screens().find("Name existiert nicht !!! Bitte neu eingeben !!!"), std::string::npos);
}

TEST(ResultFileTest, SelectWithHeaderReadsIt) {
  FrameworkRig rig("type Huber{Enter}\n");
  ProgramState& st = rig.state();
  st.header.file_name = "Huber.n01";
  st.header.trials = 12;
  WriteTestHeader(st, "Buchstaben lesen");
  st.result_file.writer.Close();
  // Clears what was entered, so the header below must have been read from the file.
  st.header = TestHeader{};
  std::string chosen;
  // The last argument asks for the header to be read as well. The reader then stays open behind
  // it, and the caller goes on from there or closes it.
  Scripted([&] { chosen = SelectResultFile(st, 'n', true); });
  EXPECT_EQ(chosen, "Huber.n01");
  // After reading, file_name holds a whole header line, so the plain name is kept in
  // result_file_name.
  EXPECT_EQ(st.header.result_file_name, "Huber.n01");
  EXPECT_EQ(st.header.trials_line, "Trials      : 12");
  EXPECT_TRUE(st.result_file.reader.is_open());
}

// --- reading files that are not as written -------------------------------------------

TEST(ResultFileTest, FileVersionOfLineOne) {
  // The version is read at index 31, after 14 blanks, a title of 16 characters and one more blank
  // in the first row. A line that is too short or holds no plain decimal number counts as version
  // 1.0. "0x1" and "nan" are there because the C library's number parsing would accept them.
  struct Case {
    std::string line;
    double version;
  } cases[] = {
      {std::string(14, ' ') + "Buchstaben lesen 1.2 ---", 1.2},
      {std::string(31, ' ') + "2.0", 2.0},
      {std::string(31, ' ') + "abc", 1.0},
      {std::string(31, ' ') + "0x1", 1.0},
      {std::string(31, ' ') + "nan", 1.0},
      {"kurz", 1.0},
      {"", 1.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseFileVersion(c.line), c.version) << c.line;
}

TEST(ResultFileTest, ShortAndBrokenFilesAreReadWithoutCrash) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  // Two lines stand where 13 are expected, and the first begins with bytes that are not valid
  // UTF-8. Missing lines become empty fields, and the result is still 0.
  rig.PutResult("KURZ.N01", "\xFF\xFE garbage in the header\r\nzweite Zeile\r\n");
  st.header.file_name = "KURZ.N01";
  ASSERT_EQ(ReadTestHeader(st), 0);
  EXPECT_DOUBLE_EQ(st.header.file_version, 1.0);
  EXPECT_EQ(st.header.file_name, "");
  EXPECT_EQ(st.header.patient, "");
  // No end comment: the reading ends empty and closes the file.
  ReadEndComment(st);
  // Two missing lines are joined like any others, so what remains is the space between them. Code
  // that asks whether there is a comment cannot simply test for an empty string.
  EXPECT_EQ(st.header.end_comment, " ");
  EXPECT_FALSE(st.result_file.reader.is_open());

  rig.PutResult("LEER.N01", "");
  st.header.file_name = "LEER.N01";
  EXPECT_EQ(ReadTestHeader(st), 0);
}

TEST(ResultFileTest, MissingFileGivesTheDosCodeAndEmptiesTheName) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  st.header.file_name = "FEHLT.N01";
  // 2 is the DOS code for "file not found".
  EXPECT_EQ(ReadTestHeader(st), 2);
  EXPECT_EQ(st.header.file_name, "");
  // A name with a path in it must fail too, but here the code may be any except 0. In both cases
  // the name is emptied, so the failure can also be seen from the header alone.
  st.header.file_name = "../script.txt";
  EXPECT_NE(ReadTestHeader(st), 0);
  EXPECT_EQ(st.header.file_name, "");
}

TEST(ResultFileTest, EndCommentIsJoinedAndCut) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  const std::string first(100, 'a'), second(70, 'b');
  // The reader can be given lines directly, which tests the joining without a file.
  st.result_file.reader.Open({first, second});
  ReadEndComment(st);
  // The joined text is limited to 120 characters: 100 of the first line, the space, and 19 of the
  // second.
  EXPECT_EQ(st.header.end_comment, first + " " + std::string(19, 'b'));
}

// --- dialogues at the end of a run -----------------------------------------------------

// Writes a header and one trial line, as a test does before its end dialogues.
void StartRun(ProgramState& st, const std::string& name) {
  st.header.file_name = name;
  st.header.trials = 3;
  // The writer stays open after this, because the end dialogues append to the same file.
  WriteTestHeader(st, "Buchstaben lesen");
  WriteResultLine(st, "1 a    0.523");
}

TEST(ResultFileTest, EndCommentLinesAreAppended) {
  struct Case {
    std::string typed;
    std::string tail;
  } cases[] = {
      {"gut gelesen{Enter}zweite Zeile{Enter}{Enter}",
       "\r\nKommentar nach Testende : gut gelesen\r\nzweite Zeile\r\n"},
      // An empty first line skips the second.
      {"{Enter}{Enter}", "\r\nKommentar nach Testende : \r\n\r\n"},
  };
  for (const Case& c : cases) {
    // The last {Enter} in each row answers the question about the floppy copy, and an empty answer
    // means no copy. The row with an empty comment therefore needs just two keys.
    FrameworkRig rig("type " + c.typed + "\n");
    ProgramState& st = rig.state();
    StartRun(st, "Huber.n01");
    Scripted([&] { CloseResultFile(st); });
    EXPECT_FALSE(st.result_file.writer.is_open());
    const std::string bytes = ReadFile(rig.data() / "HUBER.N01");
    ASSERT_GE(bytes.size(), c.tail.size());
    // Only the end of the file is compared, since its header carries the date and time of the run.
    EXPECT_EQ(bytes.substr(bytes.size() - c.tail.size()), c.tail) << c.typed;
    EXPECT_NE(bytes.find("1 a    0.523\r\n"), std::string::npos);
  }
}

TEST(ResultFileTest, DeleteQuestionAfterABrokenOffRun) {
  {
    // The script holds a single key, so after the deletion neither a comment nor a floppy copy may
    // be asked for.
    FrameworkRig rig("type j\n");
    ProgramState& st = rig.state();
    StartRun(st, "Huber.n01");
    st.header.run_status = kRunBrokenOff;
    // In each block the variable starts with the opposite of what is expected, so the check proves
    // that the answer was set.
    bool deleted = false;
    Scripted([&] { deleted = AskDeleteResult(st); });
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(fs::exists(rig.data() / "HUBER.N01"));
  }
  {
    // "N" still asks the end comment and the floppy copy.
    FrameworkRig rig("type n{Enter}{Enter}\n");
    ProgramState& st = rig.state();
    StartRun(st, "Huber.n01");
    st.header.run_status = kRunBrokenOff;
    bool deleted = true;
    Scripted([&] { deleted = AskDeleteResult(st); });
    EXPECT_FALSE(deleted);
    EXPECT_NE(ReadFile(rig.data() / "HUBER.N01").find("Kommentar nach Testende : "), std::string::npos);
  }
  {
    // A run that was not broken off is not offered for deletion.
    FrameworkRig rig("type {Enter}{Enter}\n");
    ProgramState& st = rig.state();
    StartRun(st, "Huber.n01");
    // The status is left as the run set it. The two keys are just enough for the comment and the
    // floppy question, with none for a question about deletion.
    Scripted([&] { EXPECT_FALSE(AskDeleteResult(st)); });
    EXPECT_TRUE(fs::exists(rig.data() / "HUBER.N01"));
  }
}

TEST(ResultFileTest, FloppyCopyToTheDefaultDriveA) {
  FrameworkRig rig("type {Enter}a{Enter}\n");
  ProgramState& st = rig.state();
  StartRun(st, "Huber.n01");
  Scripted([&] { CloseResultFile(st); });
  const fs::path copy = rig.dir().path() / "diskette_a" / "HUBER.N01";
  ASSERT_TRUE(fs::exists(copy));
  // The comparison of all bytes also shows the order of the steps: the end comment has to be
  // written and the file complete before it is copied.
  EXPECT_EQ(ReadFile(copy), ReadFile(rig.data() / "HUBER.N01"));
}

TEST(ResultFileTest, FailedFloppyCopyIsReported) {
  FrameworkRig rig("type {Enter}b{Enter}\n");
  // Maps drive B to a directory that does not exist, which plays the part of a missing disk.
  rig.dir().Write("LAUFWERK.INI", "B=dir:" + (rig.dir().path() / "kein_stick").string() + "\n");
  ProgramState& st = rig.state();
  StartRun(st, "Huber.n01");
  Scripted([&] { CloseResultFile(st); });
  EXPECT_NE(rig.Row(25).find("Laufwerk B: ist nicht bereit"), std::string::npos) << rig.Row(25);
  // The directory must not be created on the way, or the result would be copied to a place that is
  // not the medium the user meant.
  EXPECT_FALSE(fs::exists(rig.dir().path() / "kein_stick"));
}

TEST(ResultFileTest, AbortQuestionOnTheGraphicsScreen) {
  struct Case {
    std::string key;
    bool aborted;
  } cases[] = {{"j", true}, {"J", true}, {"n", false}, {"{Space}", false}};
  for (const Case& c : cases) {
    FrameworkRig rig("type " + c.key + "\n");
    ProgramState& st = rig.state();
    st.header.trials = 40;
    st.header.run_status = kRunNormal;
    OpenTestDisplay(st, DisplayStyle{});
    int trial = 12;
    // Preset to the wrong answer, so that it has to be overwritten for the test to pass.
    bool answer = !c.aborted;
    Scripted([&] { answer = AskAbort(st, 5, trial); });
    EXPECT_EQ(answer, c.aborted) << c.key;
    // On a yes the counter is set to 45, the 40 trials plus the 5 passed in, which puts it beyond
    // the last trial. On a no it keeps its 12.
    EXPECT_EQ(trial, c.aborted ? 45 : 12);
    EXPECT_EQ(st.header.run_status, c.aborted ? kRunBrokenOff : kRunNormal);
    Graphics& g = rig.machine().graphics();
    EXPECT_EQ(g.GetPixel(93, 219), 4);  // the red bar
    EXPECT_EQ(g.GetPixel(95, 240), 15);  // its white frame
    bool shown = false;
    // The screen keeps a list of all texts drawn, so the question is searched for by wording,
    // place, font and size. The N at its end is the answer shown in advance, and a key other than
    // j or J counts as no.
    for (const DrawnText& t : g.texts()) {
      if (t.text == "Soll ich wirklich abbrechen (J/N) ? N" && t.x == 108 && t.y == 228 && t.font == 2 &&
          t.size == 7) {
        shown = true;
      }
    }
    EXPECT_TRUE(shown);
    RestoreTestDisplay(st, DisplayStyle{});
    // The question changes the drawing colour, and restoring the display must leave 8 as the
    // current one.
    EXPECT_EQ(g.color(), 8);
  }
}

}  // namespace
}  // namespace kal::test

namespace kal::test {
namespace {

TEST(ResultFileTest, ARunNumberTakenMeanwhileByAnotherProgramIsNeverOverwritten) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  st.header.file_name = "Huber.n01";  // the number found free when the name was typed
  // Meanwhile the program of another examiner created numbers 1 and 2.
  rig.PutResult("HUBER.N01", "erster\r\n");
  // In lower case on purpose: the search for a free number must treat this as number 2 as well.
  rig.PutResult("huber.n02", "zweiter\r\n");
  // The number has to be checked again when the file is created, because time passes between
  // typing the name and writing. Numbers 1 and 2 are taken by now, so the run moves on to 3.
  WriteTestHeader(st, "Buchstaben lesen");
  st.result_file.writer.Close();
  EXPECT_EQ(st.header.result_file_name, "Huber.n03");
  EXPECT_EQ(ReadFile(rig.data() / "HUBER.N01"), "erster\r\n");
  EXPECT_EQ(ReadFile(rig.data() / "huber.n02"), "zweiter\r\n");
  const std::vector<std::string> lines = Lines(ReadFile(rig.data() / "HUBER.N03"));
  ASSERT_GT(lines.size(), 6u);
  // The number in the header's sixth line must follow the change too, or the file would name
  // another run as its own.
  EXPECT_EQ(lines[5].rfind("Filename: Huber.n03   ", 0), 0u) << lines[5];
}

TEST(ResultFileTest, TheHeaderIsOnTheDiskAsSoonAsItIsWritten) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  st.header.file_name = "Kopf.n01";
  WriteTestHeader(st, "Buchstaben lesen");
  // The file is still open: its 13 lines are on the disk all the same.
  EXPECT_EQ(Lines(ReadFile(rig.data() / "KOPF.N01")).size(), 13u);
  st.result_file.writer.Close();
}

}  // namespace
}  // namespace kal::test
