// The pieces of the word list reading test: the word list file with its
// blocks, sub-lists and labels (and its broken structures), the lines of
// the result file, the progress text, and the numbers of the sheet's bars.
#include <gtest/gtest.h>

#include "battery/evaluation.h"
#include "battery/word_list/word_list.h"
#include "units/timer.h"

namespace kal {
namespace {

WordListContents Parse(const std::vector<std::string>& lines) {
  StimulusFile f;
  f.Open(lines);
  return ParseWordList(f, 10);
}

TEST(WordListFileTest, ListsSubListsBlockNumbersAndLabels) {
  // An empty line ends a block, and a second one where the next header would stand ends the list
  // section. The heading and the label lines follow, up to the next empty line. Sub-list headers
  // have no dashed line below them.
  const WordListContents c = Parse({
      "E   1 Kurze Woerter", "----", "Haus", "  Baum  ", "",
      "H Lange Woerter", "----", "U   2 Teil A", "Banane", "",
      "U   3 Teil B", "Schokolade", "Marmelade", "",
      "E   4 Letzte", "----", "Ende", "",
      "",
      "Nr  Kurz",
      "  1   K1", "  2   LA", "  3   LB", "  4   E4",
      "",
      "danach nichts mehr",
  });
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(c.problems.empty()) << c.problems.front();
  ASSERT_EQ(c.blocks.size(), 4u);
  // Three names for four blocks: the second sub-list adds a block but no list. Kind and number are
  // not part of the name.
  EXPECT_EQ(c.list_names, (std::vector<std::string>{"Kurze Woerter", "Lange Woerter", "Letzte"}));
  const WordBlock& e = c.blocks[0];
  EXPECT_EQ(e.kind, 'E');
  EXPECT_EQ(e.number, 1);
  // Lists count from 1, so the name of this block's list is list_names[list - 1].
  EXPECT_EQ(e.list, 1);
  // Words lose their outer blanks.
  EXPECT_EQ(e.words, (std::vector<std::string>{"Haus", "Baum"}));
  // A list with sub-lists is one block together with its first sub-list.
  const WordBlock& h = c.blocks[1];
  EXPECT_EQ(h.kind, 'H');
  EXPECT_EQ(h.header, "H Lange Woerter");
  EXPECT_EQ(h.sub_header, "U   2 Teil A");
  // The H header carries no number; it comes from the first sub-list's header.
  EXPECT_EQ(h.number, 2);
  EXPECT_EQ(h.words, (std::vector<std::string>{"Banane"}));
  EXPECT_EQ(c.blocks[2].kind, 'U');
  EXPECT_EQ(c.blocks[2].number, 3);
  EXPECT_EQ(c.blocks[2].list, 2);
  EXPECT_EQ(c.blocks[3].number, 4);
  EXPECT_EQ(c.blocks[3].list, 3);
  EXPECT_EQ(c.label_heading, "Nr  Kurz");
  EXPECT_EQ(c.label_lines, (std::vector<std::string>{"  1   K1", "  2   LA", "  3   LB", "  4   E4"}));
}

TEST(WordListFileTest, LinesAreCutTo80AndWordsTo60Characters) {
  const std::string header = "E   1 " + std::string(90, 'n');
  // The header has 6 + 90 = 96 characters and is cut to 80, its name further to 50. The word is
  // trimmed before it is cut to 60: the other way round, the two leading blanks would leave only
  // 58 letters.
  const WordListContents c = Parse({header, "-", "  " + std::string(70, 'w'), ""});
  ASSERT_EQ(c.blocks.size(), 1u);
  EXPECT_EQ(c.blocks[0].header.size(), 80u);
  EXPECT_EQ(c.list_names[0], std::string(50, 'n'));
  EXPECT_EQ(c.blocks[0].words[0], std::string(60, 'w'));
}

// Broken structures: defined blocks and a message naming the line.
TEST(WordListFileTest, BrokenStructureGivesDefinedBlocksAndAMessage) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    size_t blocks;
    std::vector<size_t> words;  // per block
    std::string problem;        // the first message
    std::string label_heading;
  };
  // Reading goes on after a fault where it can. In the third case the refused line itself becomes
  // the label heading, so no label text is lost. An empty block is reported with the line of its
  // header, a file that ends inside a list with its last line.
  const Case cases[] = {
      {"a block without words",
       {"E   1 Leer", "----", "", "E   2 Voll", "----", "Wort", "", "", "Kopf"},
       2, {0, 1}, "W\x94rterdatei Zeile 10: Block ohne W\x94rter", "Kopf"},
      {"a header followed at once by the empty line",
       {"E   1 Leer", "", "E   2 Voll", "----", "Wort", ""},
       2, {0, 1}, "W\x94rterdatei Zeile 10: Block ohne W\x94rter", ""},
      {"a label line where a header is expected",
       {"E   1 Eins", "----", "Wort", "", "  1   E1", "  2   E2", ""},
       1, {1}, "W\x94rterdatei Zeile 14: keine Kopfzeile (E, H, U) - die Listen enden hier", "  1   E1"},
      {"the file ends inside a list",
       {"E   1 Eins", "----", "Wort", "Baum"},
       1, {2}, "W\x94rterdatei Zeile 13: Datei endet in einer Liste", ""},
      {"a sub-list before any list",
       {"U   1 Teil", "Wort", "", ""},
       1, {1}, "W\x94rterdatei Zeile 10: Unterliste ohne Liste", ""},
      {"a list with sub-lists without its first sub-list header",
       {"H Lang", "----", "Banane", "Melone", "", ""},
       1, {1}, "W\x94rterdatei Zeile 12: Kopfzeile der ersten Unterliste erwartet", ""},
  };
  for (const Case& c : cases) {
    const WordListContents r = Parse(c.lines);
    ASSERT_EQ(r.blocks.size(), c.blocks) << c.what;
    for (size_t i = 0; i < c.blocks; ++i) EXPECT_EQ(r.blocks[i].words.size(), c.words[i]) << c.what << " " << i;
    // Stops here if there is no message, since front() needs one. Further messages are allowed;
    // only the first is compared.
    ASSERT_FALSE(r.problems.empty()) << c.what;
    EXPECT_EQ(r.problems.front(), c.problem) << c.what;
    EXPECT_EQ(r.label_heading, c.label_heading) << c.what;
  }
}

TEST(WordListFileTest, EmptyListSectionHoldsNoBlock) {
  const WordListContents c = Parse({"", "Kopf", "  1   E1"});
  EXPECT_TRUE(c.blocks.empty());
  EXPECT_TRUE(c.problems.empty());
  // Two empty lines in a row are not there: the label section starts at
  // the line after the one empty header line.
  EXPECT_EQ(c.label_heading, "Kopf");
}

TEST(WordListTrialLineTest, WordPaddedToColumn66AndTheTimeInColumns67To73) {
  // The time takes 7 characters, right-aligned: 734 ms gives "  0.734" and 12345 ms gives "
  // 12.345".
  const std::string line = WordListTrialLine(kRespRight, "Wortzeilen", 734);
  ASSERT_EQ(line.size(), 73u);
  EXPECT_EQ(line.substr(0, 13), "1 Wortzeilen ");
  EXPECT_EQ(line.substr(66), "  0.734");  // a 10-letter word: the time starts in column 67
  EXPECT_EQ(WordListTrialLine(kRespLeft, "Haus", 12345).substr(66), " 12.345");
  // The 2001 ms passed in are not written. Blanks fill the field, so the line keeps its 73
  // characters.
  const std::string omitted = WordListTrialLine(kRespNoAnswer, "Haus", 2001);
  ASSERT_EQ(omitted.size(), 73u);
  EXPECT_EQ(omitted[0], '2');
  EXPECT_EQ(omitted.substr(66), std::string(7, ' '));
}

TEST(WordListLinesTest, AbortEndTimeAndProgress) {
  // The number is right-aligned in three places, so 120 follows the word without a blank.
  EXPECT_EQ(AbortLine(18), "Abbruch 18");
  EXPECT_EQ(AbortLine(5), "Abbruch  5");
  EXPECT_EQ(AbortLine(120), "Abbruch120");
  DateTime t;
  t.hour = 9;
  t.minute = 5;
  EXPECT_EQ(EndTimeLine(t), "Uhrzeit bei Testende : 9:05");
  t.hour = 14;
  t.minute = 30;
  EXPECT_EQ(EndTimeLine(t), "Uhrzeit bei Testende : 14:30");
  // With a total of 0 there is no percentage to form, and the text stays empty.
  EXPECT_EQ(ProgressText(0, 0), "");
  EXPECT_EQ(ProgressText(2, 3), "  67 %");
  EXPECT_EQ(ProgressText(1, 2), "  50 %");
  EXPECT_EQ(ProgressText(0, 4), "   0 %");
  EXPECT_EQ(ProgressText(7, 7), " 100 %");
  EXPECT_EQ(ProgressText(1, 8), "  13 %");  // 12.5: halves away from zero
}

TEST(WordListBarTest, PercentOfTextShadeAndChartRoundsHalvesAwayFromZero) {
  struct Case {
    int right, judged, percent;
    const char* text;
  };
  // Rounding halves to the even number would turn 12.5 into 12, 62.5 into 62 and 0.5 into 0.
  // Nothing judged counts as 0 % instead of dividing by zero.
  const Case cases[] = {
      {18, 20, 90, " 18 / 20     90 %"},
      {1, 8, 13, "  1 /  8     13 %"},      // 12.5
      {3, 8, 38, "  3 /  8     38 %"},      // 37.5
      {5, 8, 63, "  5 /  8     63 %"},      // 62.5
      {1, 200, 1, "  1 /200      1 %"},     // 0.5
      {21, 200, 11, " 21 /200     11 %"},   // 10.5
      {2, 3, 67, "  2 /  3     67 %"},
      {0, 0, 0, "  0 /  0      0 %"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundedPercent(c.right, c.judged), c.percent) << c.right << "/" << c.judged;
    EXPECT_EQ(BarText(c.right, c.judged), c.text);
  }
  // 10.5 % is shaded as the 11 % it reads, not as 10 %.
  EXPECT_EQ(BarShade(RoundedPercent(21, 200)), BarShade(11));
  // Shows that the check above can fail: 10 and 11 lie on either side of a shade boundary.
  EXPECT_NE(BarShade(11), BarShade(10));
}

TEST(WordListBarTest, ShadeOfEachTenthOfThePercentage) {
  // Both ends of each tenth. The upper end belongs to the lower shade: 10 still gives 0, 11
  // already gives 2.
  const int expected[][2] = {{0, 0},   {10, 0},  {11, 2},  {20, 2},  {21, 4},  {30, 4},  {31, 6},
                             {40, 6},  {41, 7},  {50, 7},  {51, 9},  {60, 9},  {61, 10}, {70, 10},
                             {71, 12}, {80, 12}, {81, 13}, {90, 13}, {91, 15}, {100, 15}};
  for (const auto& e : expected) EXPECT_EQ(BarShade(e[0]), e[1]) << e[0];
}

// Time fields of the trial lines: what holds no time counts as 0.
TEST(WordListTimeFieldTest, TimeColumnsOfBothVersionsAndFieldsWithoutATime) {
  const std::string line = WordListTrialLine(kRespRight, "Haus", 734);
  // Columns count from 1: column 66 is index 65, the blank before the time, and 8 characters reach
  // to the end of the line.
  EXPECT_DOUBLE_EQ(ColumnSeconds(line, 66, 8), 0.734);
  EXPECT_EQ(ColumnSeconds(WordListTrialLine(kRespNoAnswer, "Haus", 0), 66, 8), 0);
  // The line is shorter than the column asked for, which also counts as no time.
  EXPECT_EQ(ColumnSeconds("Abbruch 18", 66, 8), 0);
  std::string old = "1 Haus";
  // Pads to 35 characters so that the time field begins in column 36.
  old.resize(35, ' ');
  EXPECT_DOUBLE_EQ(ColumnSeconds(old + "   1.250", 36, 8), 1.25);
  // Common number parsers accept nan and inf, and read 1.2 from the last field. A single nan would
  // spoil every sum it enters, so the whole field must be a finite number.
  for (const char* field : {"     nan", "     inf", "    -inf", "   1.2x "}) {
    EXPECT_EQ(ColumnSeconds(std::string(65, ' ') + field, 66, 8), 0) << field;
  }
}

}  // namespace
}  // namespace kal
