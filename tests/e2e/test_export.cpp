// kalvorin --export-csv run in a program directory: every result file of
// the tests as the program itself wrote it in the test's own end-to-end run
// (tests/data/golden/<test>/), beside them hand-made files of the word list
// test (one of version 1.0) and a word reading file with a comma in its
// patient and a word; against a golden CSV, read back with a strict RFC
// 4180 reader; unreadable files among good ones; erg_inf left as it was;
// the CSV's mode; the timing records beside the result files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "battery/export/result_export.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

using Table = std::vector<std::vector<std::string>>;

// A strict RFC 4180 reader: CRLF record ends, fields quoted or plain, a
// quote inside a quoted field doubled; anything else fails the test.
Table ReadCsv(const std::string& text) {
  Table rows;
  std::vector<std::string> row;
  std::string field;
  size_t i = 0;
  const size_t n = text.size();
  bool at_field_start = true;
  while (i < n) {
    if (at_field_start && text[i] == '"') {
      ++i;
      for (;;) {
        if (i >= n) {
          ADD_FAILURE() << "quoted field not closed";
          return rows;
        }
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      if (i < n && text[i] != ',' && text[i] != '\r') {
        ADD_FAILURE() << "text after a closing quote at byte " << i;
        return rows;
      }
      at_field_start = false;
      continue;
    }
    const char c = text[i];
    if (c == ',') {
      row.push_back(field);
      field.clear();
      at_field_start = true;
      ++i;
    } else if (c == '\r') {
      if (i + 1 >= n || text[i + 1] != '\n') {
        ADD_FAILURE() << "CR without LF at byte " << i;
        return rows;
      }
      row.push_back(field);
      field.clear();
      rows.push_back(row);
      row.clear();
      at_field_start = true;
      i += 2;
    } else if (c == '"' || c == '\n') {
      ADD_FAILURE() << "bare quote or line feed in a plain field at byte " << i;
      return rows;
    } else {
      field += c;
      at_field_start = false;
      ++i;
    }
  }
  EXPECT_TRUE(row.empty() && field.empty()) << "the last record has no CRLF";
  return rows;
}

// Result files written by the program in the scripted runs of each test's
// own end-to-end tests; between them they hold right, wrong and omitted
// trials of every test, and runs of one test with other settings.
const char* const kRealFiles[] = {
    "letter_reading/MUELLER.N01",    "letter_comparison/MUELLER.C01", "letter_comparison/FOLGE.C01",
    "word_reading/MUELLER.O01",      "word_list/LISTE.G01",           "lexical_decision/ZWEI.P01",
    "lexical_decision/FIX.P01",      "verbal_comparison/REIM.Q01",    "verbal_comparison/PAARE.Q01",
    "word_matching/WORT.R01",        "word_picture/MUELLER.J01",      "sentence_picture/EINS.T01",
    "sentence_picture/ZWEI.T01",     "sentence_picture/DREI.T01"};
// Made by hand: word list files (one of version 1.0) and a word reading
// file in the real layout whose patient and word need quoting.
const char* const kHandMadeFiles[] = {"SCHMIDT.O01", "WEISS.G01", "WEISS.G02"};

class ExportRun : public ::testing::Test {
 protected:
  ExportRun() {
    for (const char* name : kRealFiles) Copy(fs::path(KAL_TEST_DATA) / "golden" / name);
    for (const char* name : kHandMadeFiles) Copy(fs::path(KAL_TEST_DATA) / "export" / name);
    // Other files in erg_inf are no result files and are left alone.
    dir_.Write("erg_inf/MUELLER_N01.PDF", "%PDF-1.4\n");
    dir_.Write("erg_inf/NOTIZ.TXT", "keine Ergebnisdatei\n");
  }
  void Copy(const fs::path& file) { fs::copy_file(file, dir_.data() / file.filename()); }
  RunOutcome Export(const std::string& target) {
    return RunBin("kalvorin", dir_.path(), {"--export-csv", target});
  }
  // Names, sizes and contents of erg_inf.
  std::map<std::string, std::string> DataDirectory() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir_.data())) {
      files[e.path().filename().string()] = e.is_regular_file() ? ReadFile(e.path()) : "<dir>";
    }
    return files;
  }
  static std::string Describe(const RunOutcome& r) {
    return "exit " + std::to_string(r.exit_code) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
  }
  ScratchDir dir_;
};

TEST_F(ExportRun, EveryTestsTrialsMatchTheGoldenCsv) {
  const auto before = DataDirectory();
  const RunOutcome r = Export("alle.csv");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_EQ(r.err, "");
  const std::string csv = ReadFile(dir_.path() / "alle.csv");
  const std::string diff = CompareWithGolden(csv, "export/all_tests.csv");
  EXPECT_TRUE(diff.empty()) << diff;
  EXPECT_EQ(DataDirectory(), before);

  const Table rows = ReadCsv(csv);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], std::vector<std::string>(std::begin(kCsvColumns), std::end(kCsvColumns)));
  std::map<std::string, int> per_file;
  std::set<std::string> letters;
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& row = rows[i];
    ASSERT_EQ(row.size(), std::size(kCsvColumns)) << "row " << i;
    const int trial = ++per_file[row[0]];
    EXPECT_EQ(row[6], std::to_string(trial)) << "row " << i;  // numbered from 1 in each file
    letters.insert(row[1]);
    EXPECT_TRUE(row[8] == "right" || row[8] == "wrong" || row[8] == "omitted") << row[8];
    EXPECT_EQ(row[9].empty(), row[8] == "omitted") << "row " << i;  // a time unless omitted
    EXPECT_EQ(row[4].size(), 10u);
    EXPECT_EQ(row[5].size(), 5u);
  }
  EXPECT_EQ(letters, (std::set<std::string>{"n", "c", "o", "g", "p", "q", "r", "j", "t"}));
  EXPECT_EQ(per_file, (std::map<std::string, int>{{"DREI.T01", 3},    {"EINS.T01", 3},    {"FIX.P01", 35},
                                                   {"FOLGE.C01", 3},   {"LISTE.G01", 26},  {"MUELLER.C01", 6},
                                                   {"MUELLER.J01", 3}, {"MUELLER.N01", 4}, {"MUELLER.O01", 4},
                                                   {"PAARE.Q01", 4},   {"REIM.Q01", 4},    {"SCHMIDT.O01", 3},
                                                   {"WEISS.G01", 4},   {"WEISS.G02", 2},   {"WORT.R01", 6},
                                                   {"ZWEI.P01", 4},    {"ZWEI.T01", 3}}));
  // Quoting survives the round trip: a comma in the patient and in a word,
  // quotes in the examiner, umlauts and ß as UTF-8.
  auto row_of = [&](const std::string& file, const std::string& trial) {
    for (const auto& row : rows) {
      if (row[0] == file && row[6] == trial) return row;
    }
    return std::vector<std::string>();
  };
  EXPECT_EQ(row_of("SCHMIDT.O01", "2")[2], "Weiß, Jürgen");
  EXPECT_EQ(row_of("SCHMIDT.O01", "2")[7], "Baum, Blatt");
  EXPECT_EQ(row_of("WEISS.G01", "1")[3], "Dr. \"Mo\" Kah");
  EXPECT_EQ(row_of("WEISS.G01", "4")[13], "Pflanzen / Bäume");
  EXPECT_EQ(row_of("MUELLER.J01", "2")[14], "SCHLUESS");
  EXPECT_EQ(row_of("WEISS.G02", "1")[9], "812");  // a file of version 1.0: time in its old columns
  EXPECT_EQ(row_of("WORT.R01", "4")[12], "4 5");  // the regions of a repeated word's copies
  EXPECT_EQ(row_of("MUELLER.O01", "3")[7], "Löffel");
  // Runs of one test told apart by their settings (run, presentation,
  // limit, masking, mode, stimulus file, order), the program's version.
  auto settings = [&](const std::string& file) {
    const std::vector<std::string> row = row_of(file, "1");
    return row.empty() ? row : std::vector<std::string>(row.begin() + 15, row.begin() + 23);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(settings("MUELLER.C01"), (V{"01", "0", "0", "N", "1", "", "1", ProgramVersion()}));
  EXPECT_EQ(settings("FOLGE.C01"), (V{"01", "200", "1500", "J", "2", "", "1", ProgramVersion()}));
  EXPECT_EQ(settings("EINS.T01"), (V{"01", "400", "3000", "", "1", "SATZBIL1.XAT", "3", ProgramVersion()}));
  EXPECT_EQ(settings("DREI.T01"), (V{"01", "900", "1500", "", "3", "SATZBIL1.XAT", "3", ProgramVersion()}));
  EXPECT_EQ(settings("ZWEI.P01")[5], "NONWORDS.TAT / WORDS.TAT");
  EXPECT_EQ(settings("WEISS.G02"), (V{"02", "0", "", "N", "", "WORTLIS1.LAT", "", ProgramVersion()}));
}

// The CSV holds every patient's trials: owner-only whatever the umask,
// shared with the group only in a directory the clinic opened to its group
// (as the result files); an older, wider export is replaced by a private one.
TEST_F(ExportRun, TheCsvIsAFileOfPatientData) {
  const struct {
    mode_t umask;
    bool group_dir;
    fs::perms expected;
  } cases[] = {
      {022, false, fs::perms::owner_read | fs::perms::owner_write},
      {002, false, fs::perms::owner_read | fs::perms::owner_write},
      {000, false, fs::perms::owner_read | fs::perms::owner_write},
      {002, true, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write},
      {022, true, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("umask " + std::to_string(c.umask) + (c.group_dir ? " group directory" : ""));
    const fs::path out_dir = dir_.path() / (c.group_dir ? "gruppe" : "privat");
    fs::create_directories(out_dir);
    fs::permissions(out_dir, c.group_dir ? fs::perms(02770) : fs::perms(0755));
    const fs::path target = out_dir / "alle.csv";
    {
      std::ofstream old(target);
      old << "old export\n";
    }
    fs::permissions(target, fs::perms(0666));
    const mode_t before = ::umask(c.umask);
    const RunOutcome r = Export(target.string());
    ::umask(before);
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    EXPECT_EQ(fs::status(target).permissions(), c.expected);
    EXPECT_NE(ReadFile(target).find("MUELLER.N01"), std::string::npos);
    EXPECT_EQ(CountFiles(out_dir), 1u);  // no temporary file left
    fs::remove_all(out_dir);
  }
}

// A patient named like a formula: the spreadsheet shows the name, it never
// runs it.
TEST_F(ExportRun, AFormulaLookingNameStaysText) {
  std::string file = ReadFile(fs::path(KAL_TEST_DATA) / "golden/letter_reading/MUELLER.N01");
  const std::string patient = "Patient     : Max";
  file.replace(file.find(patient), patient.size(), "Patient     : =HYPERLINK(\"http://x\";\"Max\")");
  dir_.Write("erg_inf/FORMEL.N01", file);
  const RunOutcome r = Export("-");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const Table rows = ReadCsv(r.out);
  int seen = 0;
  for (const auto& row : rows) {
    if (row[0] != "FORMEL.N01") continue;
    ++seen;
    EXPECT_EQ(row[2], "'=HYPERLINK(\"http://x\";\"Max\")");
  }
  EXPECT_EQ(seen, 4);
}

// The timing record beside a result file gives the timing cells of its
// trials; a malformed record, or one that names another result file, gives
// empty cells and a note, and the trials are exported all the same.
TEST_F(ExportRun, TimingColumnsFromTheRecordBesideTheResultFile) {
  dir_.Write("erg_inf/MUELLER.N01.kal-timing",
             "KALVORIN-Timing 1\r\nMUELLER.N01\r\n"
             "trial\tonset_us\toffset_us\tresponse_us\trt_ms\tmax_gap_us\tflag\r\n"
             "1\t1000000\t1000200\t1523000\t523\t140\t\r\n"
             "2\t3000000\t3000200\t4234400\t1234\t1700\tgap>1ms\r\n"
             "4\t7000000\t7000200\t36999000\t29999\t90\trt!=clock\r\n");
  dir_.Write("erg_inf/MUELLER.O01.kal-timing",
             "KALVORIN-Timing 1\r\nMUELLER.O01\r\n"
             "trial\tonset_us\toffset_us\tresponse_us\trt_ms\tmax_gap_us\tflag\r\n"
             "1\tgestern\t\t\t\t0\t\r\n");
  dir_.Write("erg_inf/REIM.Q01.kal-timing",
             "KALVORIN-Timing 1\r\nPAARE.Q01\r\n"
             "trial\tonset_us\toffset_us\tresponse_us\trt_ms\tmax_gap_us\tflag\r\n"
             "1\t1\t2\t3\t4\t5\t\r\n");
  // A good record, but reached through a link: the program never writes one.
  dir_.Write("WORT.R01.kal-timing",
             "KALVORIN-Timing 1\r\nWORT.R01\r\n"
             "trial\tonset_us\toffset_us\tresponse_us\trt_ms\tmax_gap_us\tflag\r\n"
             "1\t1\t2\t3\t4\t5\t\r\n");
  fs::create_symlink(dir_.path() / "WORT.R01.kal-timing", dir_.data() / "WORT.R01.kal-timing");
  const RunOutcome r = Export("-");
  EXPECT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_NE(r.err.find("MUELLER.O01.kal-timing: kein Zeitnachweis; die Zeitspalten bleiben leer\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("WORT.R01.kal-timing: nicht lesbar; die Zeitspalten bleiben leer\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("REIM.Q01.kal-timing: nennt eine andere Ergebnisdatei (PAARE.Q01); die Zeitspalten bleiben leer\n"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
  const Table rows = ReadCsv(r.out);
  std::map<std::string, std::vector<std::string>> timing;  // file/trial -> the four cells
  for (size_t i = 1; i < rows.size(); ++i) {
    timing[rows[i][0] + "/" + rows[i][6]] = std::vector<std::string>(rows[i].end() - 4, rows[i].end());
  }
  using V = std::vector<std::string>;
  EXPECT_EQ(timing["MUELLER.N01/1"], (V{"1000000", "1523000", "140", "ok"}));
  EXPECT_EQ(timing["MUELLER.N01/2"], (V{"3000000", "4234400", "1700", "gap>1ms"}));
  EXPECT_EQ(timing["MUELLER.N01/3"], (V{"", "", "", ""}));  // not in the record
  EXPECT_EQ(timing["MUELLER.N01/4"], (V{"7000000", "36999000", "90", "rt!=clock"}));
  for (const char* key : {"MUELLER.O01/1", "REIM.Q01/1", "WORT.R01/1", "MUELLER.C01/1"}) EXPECT_EQ(timing[key], (V{"", "", "", ""})) << key;
  EXPECT_EQ(timing.size(), rows.size() - 1);  // every trial exported
}

TEST_F(ExportRun, DashWritesTheSameCsvToStandardOutput) {
  const RunOutcome to_file = Export("alle.csv");
  ASSERT_EQ(to_file.exit_code, 0) << Describe(to_file);
  const RunOutcome to_stdout = Export("-");
  ASSERT_EQ(to_stdout.exit_code, 0) << Describe(to_stdout);
  EXPECT_EQ(to_stdout.out, ReadFile(dir_.path() / "alle.csv"));
}

TEST_F(ExportRun, UnreadableFilesAreNamedAndSkippedTheOthersExported) {
  for (const char* name : {"KAPUTT.N01", "KAPUTT.C01", "KAPUTT.P01"}) {
    Copy(fs::path(KAL_TEST_DATA) / "export/bad" / name);
  }
  fs::create_directory(dir_.data() / "ORDNER.N05");  // named like a result file, but a directory
  const auto before = DataDirectory();
  const RunOutcome r = Export("-");
  EXPECT_EQ(r.exit_code, 1) << Describe(r);
  // One line each, in German, with the file and the line that stopped it.
  const struct {
    const char* name;
    const char* why;
  } skipped[] = {
      {"KAPUTT.C01", "Zeile 25: keine Ergebnisziffer (0, 1 oder 2) in Spalte 1"},
      {"KAPUTT.N01", "Dateikopf unvollst\xC3\xA4ndig (5 Zeilen)"},
      {"KAPUTT.P01", "Zeile 23: Reaktionszeit \"H\" ist keine Zahl"},
      {"ORDNER.N05", "keine gew\xC3\xB6hnliche Datei (Verkn\xC3\xBCpfungen und Sonderdateien werden nicht gelesen)"},
  };
  std::string expected;
  for (const auto& c : skipped) {
    expected += "kalvorin: \xC3\xBC" "bersprungen: " + (dir_.data() / c.name).string() + ": " + c.why + "\n";
  }
  EXPECT_EQ(r.err, expected);
  // Exactly the rows of the good files, none of a bad one (not even the
  // good first trial line of KAPUTT.C01).
  const RunOutcome good = [&] {
    ScratchDir clean;
    for (const auto& e : fs::directory_iterator(dir_.data())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("KAPUTT", 0) != 0 && name.rfind("ORDNER", 0) != 0) fs::copy(e.path(), clean.data() / name);
    }
    return RunBin("kalvorin", clean.path(), {"--export-csv", "-"});
  }();
  ASSERT_EQ(good.exit_code, 0) << Describe(good);
  EXPECT_EQ(r.out, good.out);
  EXPECT_EQ(DataDirectory(), before);
}

TEST_F(ExportRun, NeverWritesIntoTheDataDirectory) {
  const auto before = DataDirectory();
  for (const std::string target : {"erg_inf/alle.csv", "ERG_INF/../erg_inf/x.csv", "./erg_inf/sub/../y.csv"}) {
    const RunOutcome r = Export(target);
    EXPECT_EQ(r.exit_code, 2) << target << "\n" << Describe(r);
    EXPECT_EQ(r.err, "kalvorin: " + target + ": der Export wird nie in erg_inf geschrieben\n");
    EXPECT_EQ(DataDirectory(), before) << target;
  }
}

TEST_F(ExportRun, WrongCommandLinesAndAMissingDataDirectory) {
  EXPECT_EQ(RunBin("kalvorin", dir_.path(), {"--export-csv"}).exit_code, 64);
  EXPECT_EQ(RunBin("kalvorin", dir_.path(), {"--export-csv", "a.csv", "b.csv"}).exit_code, 64);
  EXPECT_FALSE(fs::exists(dir_.path() / "a.csv"));
  ScratchDir no_data;
  fs::remove_all(no_data.data());
  const RunOutcome r = RunBin("kalvorin", no_data.path(), {"--export-csv", "x.csv"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "kalvorin: " + (no_data.path() / "erg_inf").string() + ": Datenverzeichnis fehlt\n");
  EXPECT_FALSE(fs::exists(no_data.path() / "x.csv"));
}

// A CSV that cannot be written says why in the system's German text.
TEST_F(ExportRun, ATargetThatCannotBeWrittenIsNamedWithTheSystemsText) {
  const RunOutcome r = Export("fehlt/alle.csv");
  EXPECT_EQ(r.exit_code, 2) << Describe(r);
  EXPECT_EQ(r.err, "kalvorin: fehlt/alle.csv: nicht schreibbar (Datei oder Verzeichnis nicht gefunden)\n");
  fs::create_directory(dir_.path() / "alle.csv");  // the name is taken by a directory
  const RunOutcome taken = Export("alle.csv");
  EXPECT_EQ(taken.exit_code, 2) << Describe(taken);
  EXPECT_EQ(taken.err, "kalvorin: alle.csv: nicht schreibbar (Ist ein Verzeichnis)\n");
}

}  // namespace
}  // namespace kal::test
