// The rows the export reads from result files: each test's trial line
// layout, the header's date, time and names, and the CSV fields.
#include <gtest/gtest.h>

#include "battery/decision_sheet.h"
#include "battery/export/result_export.h"
#include "battery/letter_comparison/letter_comparison.h"
#include "battery/letter_reading/letter_reading.h"
#include "battery/word_matching/word_matching.h"
#include "battery/word_picture/picture_test.h"
#include "battery/word_reading/word_reading.h"
#include "framework/timing_record.h"
#include "platform/cp437.h"
#include "platform/files.h"

namespace kal {
namespace {

// A result file: the 13 header lines, the test's own lines and the end
// comment.
std::vector<std::string> ResultFile(const std::vector<std::string>& own,
                                    const std::string& line6 = "Filename: Max.x01   Datum: 29.2.2024     Zeit: 23:59") {
  std::vector<std::string> lines = {"            Buchstaben lesen 1.2 ------------------------------------",
                                    "", "credit", "credit", std::string(71, '-'), line6, "",
                                    "Trials      : 1", "", "Untersucher : Frau Kah", "Patient     : Max",
                                    "Kommentar   : ", ""};
  lines.insert(lines.end(), own.begin(), own.end());
  // The leading empty string ends the trial lines, so the closing comment is not read as a trial.
  for (const char* l : {"", "Kommentar nach Testende : ", ""}) lines.emplace_back(l);
  return lines;
}

// One trial line and what the reader must make of it. Stimulus and group stay empty where the
// test's line has no such field.
struct LineCase {
  // Test letter, put into the file name's extension; it decides which column layout the line is
  // read with.
  char letter;
  const char* line;
  std::string stimulus;
  // Written as a string for the table's sake; the check compares its first character alone.
  const char* outcome;
  long rt;  // -1: none
  std::string group;
};

// Each case wraps a single trial line in a complete result file and reads it back, so header
// parsing, the search for the results heading and the column layout are exercised together.
TEST(Export, TrialLineOfEachTest) {
  const LineCase cases[] = {
      {'n', "1 a    0.523", "a", "1", 523, ""},
      {'n', "2 Q ", "Q", "2", -1, ""},
      {'n', "0 b   12.345", "b", "0", 12345, ""},  // 12.345 s in the 8 columns
      {'c', "1 3 g G    0.800", "g G", "1", 800, "3"},
      {'o', "0   1.020  Baum", "Baum", "0", 1020, ""},
      {'o', "2          Haus", "Haus", "2", -1, ""},
      {'p', "1 2    0.655 Haus", "Haus", "1", 655, "2"},
      {'q', "0 1    1.250", "", "0", 1250, "1"},
      {'r', "1 0 4    0.987 ", "", "1", 987, "0"},
      {'j', "1 1  0.532  BAUM      Baum", "BAUM      Baum", "1", 532, "1"},
      {'j', "2 2         HUND      Mund", "HUND      Mund", "2", -1, "2"},
      // The sentence-picture line as the presenter writes it: a one-digit
      // answer code in column 3, the time in 5..10 (none for an omission).
      {'t', "0 3  0.523", "", "0", 523, "3"},
      {'t', "1 1 12.345", "", "1", 12345, "1"},
      {'t', "2 3 ", "", "2", -1, "3"},
  };
  for (const LineCase& c : cases) {
    // Gives names such as MAX.n01. Other tests here use a capital letter in the same place, so the
    // reader has to take both.
    const std::string file = std::string("MAX.") + c.letter + "01";
    std::string error;
    // The heading here has no colon and its rule is 14 characters long; the settings test also
    // uses "Testergebnisse :" with 16. Both forms must be found.
    const auto run = ReadRecordedRun(
        file, ResultFile({"", "Testergebnisse", "==============", c.line}), error);
    // Fatal on purpose: the checks below dereference the run and take its first trial.
    ASSERT_TRUE(run.has_value()) << c.line << ": " << error;
    ASSERT_EQ(run->trials.size(), 1u) << c.line;
    const RecordedTrial& t = run->trials[0];
    EXPECT_EQ(t.stimulus, c.stimulus) << c.line;
    EXPECT_EQ(t.outcome, c.outcome[0]) << c.line;
    // A missing time becomes -1, which keeps an omission apart from a time of 0 ms.
    EXPECT_EQ(t.rt_ms.value_or(-1), c.rt) << c.line;
    EXPECT_EQ(t.group, c.group) << c.line;
    // The header's 29.2.2024 comes out as year, month and day with the month padded to two digits.
    // The date is a leap day, which a check of the calendar must let through.
    EXPECT_EQ(run->date, "2024-02-29");
    EXPECT_EQ(run->time, "23:59");
    EXPECT_EQ(run->patient, "Max");
    EXPECT_EQ(run->examiner, "Frau Kah");
  }
}

// A bad trial line fails the whole read: no run comes back, and the error text says which file
// line and why. A line is not skipped quietly, since a missing row would make the export disagree
// with the evaluation.
TEST(Export, LinesThatCannotBeReadNameTheirLine) {
  // The reason is a fragment, looked for anywhere in the message. In the case "1 1  100.00" the
  // picture layout takes columns 5 to 10, which hold " 100.0"; that leaves one decimal instead of
  // three, so it is refused and quoted in its cut form.
  const struct {
    char letter;
    const char* line;
    const char* why;
  } cases[] = {
      {'n', "3 a    0.523", "keine Ergebnisziffer (0, 1 oder 2) in Spalte 1"},
      {'n', "1 a ", "beantworteter Durchgang ohne Reaktionszeit"},
      {'n', "1 a   0,523", "Reaktionszeit \"0,523\" ist keine Zahl"},
      // Wider than the field's 3 decimals allow: no time, as the evaluation reads it.
      {'n', "1 a 88888888", "\"88888888\" ist keine Zahl"},
      {'t', "1 1  100.00", "\"100.0\" ist keine Zahl"},
      {'c', "1 x A O    0.612", "keine Ziffer f\xC3\xBCr Paarart in Spalte 3"},
      {'r', "1 1 x    0.600", "keine Ziffer f\xC3\xBCr Wortzahl in Spalte 5"},
      {'t', "1 a  0.500", "keine Ziffer f\xC3\xBCr Antwortart"},
      // Kinds the test's evaluation counts in none of its categories.
      {'c', "1 4 A O    0.612", "Paarart 4 in Spalte 3 liegt nicht zwischen 0 und 3"},
      {'p', "1 3    0.655 Haus", "Gruppe 3 in Spalte 3 liegt nicht zwischen 1 und 2"},
      {'q', "1 0    0.700", "erwartete Taste 0"},
      {'r', "1 2 4    0.600 ", "Wiederholung 2"},
      {'j', "1 0  0.532  BAUM      Baum", "Paartyp 0"},
      {'t', "1 4  0.500", "Antwortart 4"},
      {'t', "0 0  0.500", "Antwortart 0"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto run = ReadRecordedRun(std::string("MAX.") + c.letter + "01",
                                          ResultFile({"", "Testergebnisse", "=====", c.line}), error);
    EXPECT_FALSE(run.has_value()) << c.line;
    EXPECT_EQ(error.rfind("Zeile 17: ", 0), 0u) << c.line << ": " << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.line << ": " << error;
  }
  // Faults found before any trial line is read carry no "Zeile" prefix and are compared in full.
  // The same string serves three calls, so each failure has to replace the old text, not add to
  // it.
  std::string error;
  // A trial line without the heading above it does not count as results.
  EXPECT_FALSE(ReadRecordedRun("MAX.N01", ResultFile({"1 a    0.5"}), error).has_value());
  EXPECT_EQ(error, "kein Abschnitt \"Testergebnisse\"");
  EXPECT_FALSE(ReadRecordedRun("MAX.N01", ResultFile({"", "Testergebnisse", "="}, "Filename: x"), error)
                   .has_value());
  EXPECT_EQ(error, "Kopfzeile 6 nennt kein Datum und keine Uhrzeit");
  // Three lines cannot hold the 13-line header; the message gives the number found.
  EXPECT_FALSE(ReadRecordedRun("MAX.N01", {"KALVORIN", "", ""}, error).has_value());
  EXPECT_EQ(error, "Dateikopf unvollst\xC3\xA4ndig (3 Zeilen)");
}

// --- the export's rows against the evaluation's counting ---------------------------

// The trial lines of a result file as the evaluations take them: after the
// rule of "=" up to the first empty line.
std::vector<std::string> TrialLinesOf(const std::vector<std::string>& lines) {
  std::vector<std::string> trials;
  // Looks for the first line made of "=" alone. The test for empty lines is needed because an
  // empty line also has no character other than "=" and would pass for the rule. Without a rule
  // the index runs to the end and the result is empty.
  size_t i = 0;
  while (i < lines.size() && (lines[i].empty() || lines[i].find_first_not_of('=') != std::string::npos)) ++i;
  // The first step moves past the rule itself.
  for (++i; i < lines.size() && !lines[i].empty(); ++i) trials.push_back(lines[i]);
  return trials;
}

// The rows of one kind (`group`, or all rows when it is empty) counted as
// the evaluations count: the outcome and, for answered trials, the time.
OutcomeCounts CountRows(const RecordedRun& run, const std::string& group) {
  // Uses the evaluation's own counter type, so a difference can come only from the rows fed into
  // it, not from another way of adding up.
  OutcomeCounts c;
  for (const RecordedTrial& t : run.trials) {
    // An empty group means no filter. Kind "0" is a non-empty string and still filters, which the
    // tests numbering their kinds from 0 rely on.
    if (!group.empty() && t.group != group) continue;
    // Rows hold whole milliseconds and the counter takes seconds: 523 becomes 0.523. Dividing by
    // 1000.0 keeps the fraction, and an omission passes 0.0.
    c.Add(t.outcome, t.rt_ms ? *t.rt_ms / 1000.0 : 0.0);
  }
  // Must come after the last Add and before the comparison, which looks at mean times.
  c.Finish();
  return c;
}

// Counts must agree exactly. The times get a tolerance of 1e-9 because they are floating-point
// means. The label tells in a failure whether a single kind or the total was compared.
void ExpectSameCounts(const OutcomeCounts& rows, const OutcomeCounts& evaluation, const std::string& what) {
  EXPECT_EQ(rows.right, evaluation.right) << what;
  EXPECT_EQ(rows.wrong, evaluation.wrong) << what;
  EXPECT_EQ(rows.omitted, evaluation.omitted) << what;
  EXPECT_EQ(rows.total, evaluation.total) << what;
  EXPECT_NEAR(rows.right_time, evaluation.right_time, 1e-9) << what;
  EXPECT_NEAR(rows.wrong_time, evaluation.wrong_time, 1e-9) << what;
}

// Every real result file of the tests' own end-to-end runs: the export's
// rows give, kind by kind, the counts and mean times the test's evaluation
// computes from the same trial lines.
TEST(Export, RowsOfRealResultFilesCountAsTheEvaluationCounts) {
  // The letter in each extension picks the branch of the switch below. A file of a test without a
  // branch there fails in the default case, so a new test needs both a file here and a branch.
  const char* const files[] = {
      "letter_reading/MUELLER.N01",  "letter_comparison/MUELLER.C01", "letter_comparison/FOLGE.C01",
      "word_reading/MUELLER.O01",    "lexical_decision/ZWEI.P01",     "lexical_decision/FIX.P01",
      "verbal_comparison/REIM.Q01",  "verbal_comparison/PAARE.Q01",   "word_matching/WORT.R01",
      "word_picture/MUELLER.J01",    "sentence_picture/EINS.T01",     "sentence_picture/ZWEI.T01",
      "sentence_picture/DREI.T01"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const fs::path path = fs::path(KAL_TEST_DATA) / "golden" / name;
    const auto lines = ReadTextLines(path);
    ASSERT_TRUE(lines.has_value());
    std::string error;
    // Gets the bare file name without its folders, since the test letter and the run number are
    // taken from it.
    const auto run = ReadRecordedRun(path.filename().string(), *lines, error);
    ASSERT_TRUE(run.has_value()) << error;
    const std::vector<std::string> trials = TrialLinesOf(*lines);
    // Checked before any counting: a dropped or extra row is reported as such and not as a
    // puzzling difference in the means.
    ASSERT_EQ(run->trials.size(), trials.size());
    // Without trials, both sides would count zero and agree without proving anything.
    ASSERT_FALSE(trials.empty());
    switch (run->test) {
      case 'n':
        // This evaluation also splits its trials into categories, but the rows are compared with
        // entry 2, the total, only.
        ExpectSameCounts(CountRows(*run, ""), CountLetterReading("", trials, nullptr).category[2], "all");
        break;
      case 'o':
        ExpectSameCounts(CountRows(*run, ""), CountWordReading(trials, nullptr), "all");
        break;
      case 'c': {
        const LetterComparisonCounts c = CountLetterComparison("", trials, nullptr);
        // Kinds 0 to 3 are their own indexes in the category array, and entry 4 holds the sum over
        // them.
        for (int k = 0; k < 4; ++k) ExpectSameCounts(CountRows(*run, std::to_string(k)), c.category[k], "kind");
        ExpectSameCounts(CountRows(*run, ""), c.category[4], "all");
        break;
      }
      case 'p':
      case 'q': {
        // Both decision tests share one counter and differ in the layout handed to it.
        const DecisionCounts c = CountDecisionLines(*ResultLayoutOf(run->test), "", trials, nullptr);
        // The kinds in the file are 1 and 2 while the array starts at 0, hence k - 1; entry 2 is
        // the total.
        for (int k = 1; k <= 2; ++k) ExpectSameCounts(CountRows(*run, std::to_string(k)), c.category[k - 1], "kind");
        ExpectSameCounts(CountRows(*run, ""), c.category[2], "all");
        break;
      }
      case 'r': {
        const WordMatchingCounts c = CountWordMatching("", trials, nullptr);
        // The group here is the repetition digit, 0 or 1, and serves directly as index; entry 2 is
        // the total.
        for (int k = 0; k <= 1; ++k) ExpectSameCounts(CountRows(*run, std::to_string(k)), c.category[k], "kind");
        ExpectSameCounts(CountRows(*run, ""), c.category[2], "all");
        // The regions of the copies: seen and found, as the position table.
        std::array<std::array<int, 7>, 7> seen{}, hits{};
        for (const RecordedTrial& t : run->trials) {
          // A row without a position has no copies to place, so it stays out of both tables.
          if (t.position.empty()) continue;
          // A position is two digits with one character between them, so the digits sit at indexes
          // 0 and 2.
          const int a = t.position[0] - '0', b = t.position[2] - '0';
          ++seen[a][b];
          // An answered or omitted copy counts as seen; only a right answer counts as found.
          if (t.outcome == '1') ++hits[a][b];
        }
        // Regions run from 1 to 5. The tables are larger, so the digits can be used as indexes
        // without subtracting 1.
        for (int a = 1; a <= 5; ++a) {
          for (int b = 1; b <= 5; ++b) {
            EXPECT_EQ(seen[a][b], c.seen[a][b]) << a << " " << b;
            EXPECT_EQ(hits[a][b], c.hits[a][b]) << a << " " << b;
          }
        }
        break;
      }
      case 'j':
      case 't': {
        // The word-picture test has two kinds and the sentence-picture test three. The counter
        // returns one entry more than that, and the last one, at index kinds, is the total.
        const int kinds = run->test == 'j' ? 2 : 3;
        const std::vector<OutcomeCounts> c = CountPictureLines(ResultLayoutOf(run->test)->trial, trials, kinds, nullptr);
        for (int k = 1; k <= kinds; ++k) {
          ExpectSameCounts(CountRows(*run, std::to_string(k)), c[static_cast<size_t>(k - 1)], "kind");
        }
        ExpectSameCounts(CountRows(*run, ""), c[static_cast<size_t>(kinds)], "all");
        break;
      }
      default:
        // Fails loudly, so that a file whose test has no comparison cannot pass unchecked.
        ADD_FAILURE() << "no evaluation for test " << run->test;
    }
  }
}

TEST(Export, ResultFileNames) {
  // Accepted are a non-empty stem, a known test letter in either case and exactly two digits; both
  // 00 and 99 are valid run numbers.
  for (const char* name : {"MUELLER.N01", "mueller.t99", "A.G00", "X.j12"}) EXPECT_TRUE(IsResultFileName(name)) << name;
  // The refused names include an unknown letter, one and three digits, a letter in place of a
  // digit and an empty stem.
  for (const char* name : {"MUELLER.X01", "MUELLER.N1", "MUELLER.N001", "MUELLER_N01.PDF", "NOTIZ.TXT", ".N01",
                           "MUELLER.NA1", "PROBE.SAT"}) {
    EXPECT_FALSE(IsResultFileName(name)) << name;
  }
}

TEST(Export, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
  EXPECT_EQ(CsvField("Haus"), "Haus");
  EXPECT_EQ(CsvField(""), "");
  EXPECT_EQ(CsvField("Weiß, Jürgen"), "\"Weiß, Jürgen\"");
  // Inner quotes are doubled and the field is then enclosed, so the text ends in three quotes: two
  // for the one after Mo and one that closes the field.
  EXPECT_EQ(CsvField("Dr. \"Mo\""), "\"Dr. \"\"Mo\"\"\"");
  EXPECT_EQ(CsvField("a\nb"), "\"a\nb\"");
  // The whole row is compared because readers of the export may go by column position. The row
  // ends in CR and LF, as the data rows do.
  EXPECT_EQ(CsvHeaderRow(),
            "file,test,patient,examiner,date,time,trial,stimulus,outcome,rt_ms,group,words,position,list,picture,"
            "run,presentation_ms,limit_ms,masking,mode,stimulus_file,order,version,onset_us,response_us,max_gap_us,"
            "timing_flag\r\n");
}

// --- the run's settings ------------------------------------------------------------------

const char kPresentation[] = "Darbietungsdauer ( in ms, 0 = unendlich ) : ";
const char kLimit[] = "Reaktionszeit    ( in ms, 0 = unendlich ) : ";
// The byte \x84 is "ä" in code page 437, the encoding of the result files; exported values are
// UTF-8. This wording gives order 1, the one without repetition 2 and the fixed one 3.
const char kRandom[] = "zuf\x84llige Reihenfolge mit Wiederholung";
const char kNoRepeat[] = "zuf\x84llige Reihenfolge ohne Wiederholung";
const char kFixed[] = "fixe Reihenfolge";

std::string S(const char* a, const std::string& b) { return std::string(a) + b; }

// One run: the parameter lines it wrote and the settings that must be read from them.
struct SettingsCase {
  // The stem must have three letters, because the test takes the test letter from index 4 and the
  // run number from index 5 onwards.
  std::string file;  // name of the run
  // Stand above the results heading in this order, in code page 437. An empty string is a line the
  // run left empty, and reading must go on past it.
  std::vector<std::string> parameters;
  std::string trial;
  // In the order presentation time, limit, masking, mode, stimulus file, order. An empty value
  // means the test writes no such setting.
  RunSettings expected;  // UTF-8
};

// Two runs of each test with other settings, their parameter lines as the
// runs write them: the export's settings columns tell them apart.
TEST(Export, TheSettingsOfEachRunFromItsParameterLines) {
  // Shared by the picture tests. Of the four times only that of the first stimulus is exported:
  // 400 here, not the 600 of the second.
  const std::string picture_times[] = {"Durchgangspause (in ms)              : 500",
                                       "Pr\x84sentationszeit 1.Stimulus (in ms) : 400",
                                       "Stimuli-Pause (in ms)                : 300",
                                       "Pr\x84sentationszeit 2.Stimulus (in ms) : 600"};
  // The mode number belongs to its test: "Wort + Bild" is 4 but "Satz + Bild" is 3. Two word files
  // share one cell, joined by " / ".
  const SettingsCase cases[] = {
      {"MAX.N01", {S(kPresentation, "0"), S(kLimit, "0"), "Maskierung : N", "", kRandom}, "1 a    0.523",
       {"0", "0", "N", "", "", "1"}},
      {"MAX.N02", {S(kPresentation, "300"), S(kLimit, "1500"), "Maskierung : J", "Buchstabendatei :BUCHST1.ZAT", kNoRepeat},
       "1 a    0.523", {"300", "1500", "J", "", "BUCHST1.ZAT", "2"}},
      {"MAX.C01", {"Darbietung zusammen", "Darbietungsdauer ( in ms, 0 = unendlich )      : 0",
                   "Reaktionszeit    ( in ms, 0 = unendlich )      : 0", "Maskierung : N", "", "", kRandom},
       "1 1 A A    0.612", {"0", "0", "N", "1", "", "1"}},
      {"MAX.C07", {"Darbietung nacheinander", "Darbietungsdauer ( in ms, 0 = unendlich )      : 200",
                   "Reaktionszeit    ( in ms, 0 = unendlich )      : 1500", "Maskierung : J",
                   "Pause zwischen den Darbietungen in ms : 100", "Buchstabendatei : PAARE.GAT", kFixed},
       "1 1 A A    0.612", {"200", "1500", "J", "2", "PAARE.GAT", "3"}},
      {"MAX.O01", {"W\x94rterdatei : KURZ.WAT", S(kPresentation, "0"), S(kLimit, "0"), "Maskierung  : N", kRandom,
                   "Reihenfolge : 1"},
       "1   0.500  Haus", {"0", "0", "N", "", "KURZ.WAT", "1"}},
      {"MAX.O02", {"W\x94rterdatei : LANG.WAT", S(kPresentation, "300"), S(kLimit, "1500"), "Maskierung  : J", kFixed,
                   "Reihenfolge : 3"},
       "1   0.500  Haus", {"300", "1500", "J", "", "LANG.WAT", "3"}},
      {"MAX.G01", {"Wortliste   : WORTLIS1.LAT", S(kPresentation, "0"), S(kLimit, "0"), "Maskierung  : N"},
       "1 Haus                                                              0.410", {"0", "0", "N", "", "WORTLIS1.LAT", ""}},
      {"MAX.G02", {"Wortliste   : LISTE2.LAT", S(kPresentation, "500"), S(kLimit, "2000"), "Maskierung  : J"},
       "1 Haus                                                              0.410", {"500", "2000", "J", "", "LISTE2.LAT", ""}},
      {"MAX.P01", {"W\x94rterdatei 1 : NONWORDS.TAT", "W\x94rterdatei 2 : WORDS.TAT", kRandom, S(kPresentation, "0"),
                   S(kLimit, "0"), "Maskierung  : N"},
       "1 2    0.655 Haus", {"0", "0", "N", "", "NONWORDS.TAT / WORDS.TAT", "1"}},
      {"MAX.P02", {"W\x94rterdatei 1 : Pseudow\x94rter", "W\x94rterdatei 2 : W\x94rter", kFixed, S(kPresentation, "300"),
                   S(kLimit, "2000"), "Maskierung  : J"},
       "1 2    0.655 Haus", {"300", "2000", "J", "", "Pseudowörter / Wörter", "3"}},
      {"MAX.Q01", {"W\x94rterdatei : REIME1.RAT", kRandom, S(kPresentation, "0"), S(kLimit, "0"), "Maskierung  : N"},
       "1 2    0.700", {"0", "0", "N", "", "REIME1.RAT", "1"}},
      {"MAX.Q02", {"W\x94rterdatei : PAARE.RAT", kNoRepeat, S(kPresentation, "500"), S(kLimit, "3000"), "Maskierung  : J"},
       "1 2    0.700", {"500", "3000", "J", "", "PAARE.RAT", "2"}},
      {"MAX.R01", {"W\x94rterdatei : WORDS1.MAT", S(kLimit, "0")}, "1 0 4    0.987 ", {"", "0", "", "", "WORDS1.MAT", ""}},
      {"MAX.R02", {"W\x94rterdatei : WORDS2.MAT", S(kLimit, "4000")}, "1 0 4    0.987 ",
       {"", "4000", "", "", "WORDS2.MAT", ""}},
      {"MAX.J01", {"Pr\x84sentation   : Wort  ->  Bild", "Wortbild-Datei : WORTBIL1.VAT", kRandom, picture_times[0],
                   picture_times[1], picture_times[2], picture_times[3], "Reaktionszeit (in ms, 0 = unendlich) : 0"},
       "1 1  0.532  BAUM      Baum", {"400", "0", "", "1", "WORTBIL1.VAT", "1"}},
      {"MAX.J02", {"Pr\x84sentation   : Wort + Bild", "Wortbild-Datei : BILDER.VAT", kFixed, picture_times[0],
                   "Pr\x84sentationszeit 1.Stimulus (in ms) : 900", "", "", "Reaktionszeit (in ms, 0 = unendlich) : 3000"},
       "1 1  0.532  BAUM      Baum", {"900", "3000", "", "4", "BILDER.VAT", "3"}},
      {"MAX.T01", {"Pr\x84sentation   : Satz  ->  Bild", "Satzbild-Datei : SATZBIL1.XAT", kRandom, picture_times[0],
                   picture_times[1], picture_times[2], picture_times[3], "Reaktionszeit (in ms, 0 = unendlich) : 0"},
       "0 3  0.523", {"400", "0", "", "1", "SATZBIL1.XAT", "1"}},
      {"MAX.T02", {"Pr\x84sentation   : Satz + Bild", "Satzbild-Datei : SAETZE.XAT", kNoRepeat, picture_times[0],
                   "Pr\x84sentationszeit 1.Stimulus (in ms) : 1000", "", "", "Reaktionszeit (in ms, 0 = unendlich) : 5000"},
       "0 3  0.523", {"1000", "5000", "", "3", "SAETZE.XAT", "2"}},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> own = c.parameters;
    // Word list reading lays out its results section differently, so its files need extra lines
    // and another title.
    const bool lists = c.file[4] == 'G';
    for (const char* l : {"", lists ? "Testergebnisse" : "Testergebnisse :", lists ? "==============" : "================"}) {
      own.emplace_back(l);
    }
    if (lists) {
      // In this test an empty line follows the finishing time, before the list's heading and the
      // first trial. The reader must not take it for the end of the results.
      own.emplace_back("Uhrzeit bei Testende : 9:05");
      own.emplace_back("");
      own.emplace_back("E   1 Einsilbige W\x94rter");
    }
    own.push_back(c.trial);
    std::vector<std::string> lines = ResultFile(own);
    if (lists) lines[0] = "               Wortliste lesen 1.2 ------------------------------------";
    std::string error;
    const auto run = ReadRecordedRun(c.file, lines, error);
    ASSERT_TRUE(run.has_value()) << error;
    ASSERT_EQ(run->trials.size(), 1u);
    const RunSettings& s = run->settings;
    EXPECT_EQ(s.presentation_ms, c.expected.presentation_ms);
    EXPECT_EQ(s.limit_ms, c.expected.limit_ms);
    EXPECT_EQ(s.masking, c.expected.masking);
    EXPECT_EQ(s.mode, c.expected.mode);
    EXPECT_EQ(s.stimulus_file, c.expected.stimulus_file);
    EXPECT_EQ(s.order, c.expected.order);
    // Kept as text, so run 01 does not turn into 1.
    EXPECT_EQ(run->run, c.file.substr(5));
    // In the row: the run's number, its settings and the version after the
    // columns that were there before.
    const std::string row = CsvRows(*run, nullptr);
    // None of these settings holds a comma, a quote or a leading formula character, so they can be
    // joined as they stand. The four commas after the version introduce the four timing cells,
    // empty because no record was passed.
    const std::string tail = "," + c.file.substr(5) + "," + c.expected.presentation_ms + "," + c.expected.limit_ms +
                             "," + c.expected.masking + "," + c.expected.mode + "," + c.expected.stimulus_file + "," +
                             c.expected.order + "," + ProgramVersion() + ",,,,\r\n";
    // Taking the smaller length keeps the start at 0 when the row is shorter than the tail. The
    // unsigned subtraction would otherwise wrap and substr would throw instead of showing the
    // difference.
    EXPECT_EQ(row.substr(row.size() - std::min(row.size(), tail.size())), tail);
  }
}

// A setting the run wrote otherwise (or a line that is none of its lines)
// leaves its cell empty: the trials are still exported.
TEST(Export, UnreadableSettingsLeaveTheirCellsEmpty) {
  std::string error;
  // Each setting fails in its own way: a letter inside the number, a negative time, a label
  // without a value and an unknown wording for the order.
  const auto run = ReadRecordedRun(
      "MAX.N01",
      ResultFile({S(kPresentation, "3x0"), S(kLimit, "-5"), "Maskierung :", "", "irgendeine Reihenfolge", "",
                  "Testergebnisse :", "================", "1 a    0.523"}),
      error);
  ASSERT_TRUE(run.has_value()) << error;
  EXPECT_EQ(run->settings.presentation_ms, "");
  EXPECT_EQ(run->settings.limit_ms, "");
  EXPECT_EQ(run->settings.masking, "");
  EXPECT_EQ(run->settings.order, "");
  EXPECT_EQ(run->trials.size(), 1u);
}

// --- cells a spreadsheet would take for formulas -------------------------------------

TEST(Export, TextCellsNeverStartAFormulaNumbersStayNumbers) {
  // The first character decides: =, +, -, @, tab or carriage return gets an apostrophe in front.
  // An "=" further inside, as in "a=b", is left alone.
  const struct {
    const char* text;
    const char* cell;
  } cases[] = {
      {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"}, {"+49 30", "'+49 30"},
      {"-ung", "'-ung"},       {"@SUM(A1)", "'@SUM(A1)"},        {"\tTab", "'\tTab"},
      {"\rCR", "'\rCR"},       {"M\u00fcller", "M\u00fcller"},     {"a=b", "a=b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NeutralisedText(c.text), c.cell) << c.text;

  std::string error;
  auto run = ReadRecordedRun("MAX.O01",
                             ResultFile({"W\x94rterdatei : -X.WAT", "", "Testergebnisse", "==============",
                                         "1   0.500  =1+2", "2          -ung"}),
                             error);
  ASSERT_TRUE(run.has_value()) << error;
  // Set on the finished run, so these cells test the writing of rows without going through the
  // header's parsing.
  run->patient = "=cmd|' /C calc'!A0";
  run->examiner = "@Kah";
  // The record covers trial 1 only, so the second row's timing cells stay empty. Its empty flag
  // text is written as "ok".
  TimingRecord record{"MAX.O01", {{1, -1500, 200, 1200, 500, 80, ""}}};
  const std::string rows = CsvRows(*run, &record);
  // Text cells get the apostrophe (and the quotes their content needs);
  // the negative onset, a number of a numeric column, stays a number.
  EXPECT_EQ(rows,
            "MAX.O01,o,'=cmd|' /C calc'!A0,'@Kah,2024-02-29,23:59,1,'=1+2,right,500,,,,,,01,,,,,'-X.WAT,,"
            + std::string(ProgramVersion()) + ",-1500,1200,80,ok\r\n"
            "MAX.O01,o,'=cmd|' /C calc'!A0,'@Kah,2024-02-29,23:59,2,'-ung,omitted,,,,,,,01,,,,,'-X.WAT,,"
            + std::string(ProgramVersion()) + ",,,,\r\n");
}

// --- the timing record's columns ---------------------------------------------------------

TEST(Export, TimingColumnsMatchTheRecordsTrials) {
  std::string error;
  const auto run = ReadRecordedRun(
      "MAX.N01",
      ResultFile({"", "Testergebnisse :", "================", "1 a    0.523", "0 b    0.600", "2 c ", "1 d    0.700"}),
      error);
  ASSERT_TRUE(run.has_value()) << error;
  // Trial 2 is missing from the record, trial 3 was an omission (no
  // response), trial 4 was flagged.
  const TimingRecord record{"MAX.N01",
                            {{1, 1000000, 1000100, 1523000, 523, 150, ""},
                             {3, 3000000, 3000100, std::nullopt, std::nullopt, 90, ""},
                             {4, 4000000, 4000100, 4700400, 700, 1800, "gap>1ms,rt!=clock"}}};
  const std::string rows = CsvRows(*run, &record);
  // Each row ends with the version and the four timing cells.
  const std::string version = std::string(",") + ProgramVersion() + ",";
  // The record's second entry belongs to trial 3, so matching by position would put 3000000 into
  // row 2. Row 2 has four empty cells, which is three commas. The flag with a comma in it is
  // quoted like other CSV fields.
  const std::vector<std::string> tails = {"1000000,1523000,150,ok", ",,,", "3000000,,90,ok",
                                          "4000000,4700400,1800,\"gap>1ms,rt!=clock\""};
  // Start of the current row; each pass cuts one row at its line end and steps over the two
  // characters CR and LF.
  size_t at = 0;
  for (const std::string& tail : tails) {
    const size_t end = rows.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string row = rows.substr(at, end - at);
    // The last occurrence of the version is taken, so equal text in an earlier cell cannot shift
    // the cut.
    EXPECT_EQ(row.substr(row.rfind(version) + version.size()), tail) << row;
    at = end + 2;
  }
  // Nothing may follow the fourth row, which rules out extra rows.
  EXPECT_EQ(at, rows.size());
}

}  // namespace
}  // namespace kal
