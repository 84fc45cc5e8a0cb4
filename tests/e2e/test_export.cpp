// kalvorin --export-csv run in a program directory: a result file of each
// test as the program itself wrote it in the test's own end-to-end run
// (tests/data/golden/<test>/), beside them hand-made files of the word list
// test (still to come) and a word reading file with a comma in its patient
// and a word; against a golden CSV, read back with a strict RFC 4180
// reader; unreadable files among good ones; erg_inf left as it was.
#include <gtest/gtest.h>

#include <algorithm>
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
// trials of every test. Letter comparison takes two: neither run has all
// three outcomes.
const char* const kRealFiles[] = {
    "letter_reading/MUELLER.N01",    "letter_comparison/MUELLER.C01", "letter_comparison/FOLGE.C01",
    "word_reading/MUELLER.O01",      "lexical_decision/ZWEI.P01",     "verbal_comparison/REIM.Q01",
    "word_matching/WORT.R01",        "word_picture/MUELLER.J01",      "sentence_picture/EINS.T01"};
// Made by hand: the word list test (no run of it exists yet) and a word
// reading file in the real layout whose patient and word need quoting.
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
  EXPECT_EQ(per_file, (std::map<std::string, int>{{"EINS.T01", 3},    {"FOLGE.C01", 3},   {"MUELLER.C01", 6},
                                                   {"MUELLER.J01", 3}, {"MUELLER.N01", 4}, {"MUELLER.O01", 4},
                                                   {"REIM.Q01", 4},    {"SCHMIDT.O01", 3}, {"WEISS.G01", 4},
                                                   {"WEISS.G02", 2},   {"WORT.R01", 6},    {"ZWEI.P01", 4}}));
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
  for (const char* name : {"KAPUTT.N01", "KAPUTT.C01", "KAPUTT.P01", "ORDNER.N05"}) {
    EXPECT_NE(r.err.find(name), std::string::npos) << name << "\n" << r.err;
  }
  EXPECT_NE(r.err.find("line 25"), std::string::npos) << r.err;  // the bad trial line of KAPUTT.C01
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 4);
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
    EXPECT_NE(r.err.find("erg_inf"), std::string::npos) << r.err;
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
  EXPECT_NE(r.err.find("erg_inf"), std::string::npos);
  EXPECT_FALSE(fs::exists(no_data.path() / "x.csv"));
}

}  // namespace
}  // namespace kal::test
