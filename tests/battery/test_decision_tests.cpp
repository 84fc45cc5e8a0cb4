// The pieces of the two decision tests (lexical decision, verbal comparison
// judgement): the kind of a stimulus file, reading word lists, assignment,
// group and pair files with their refusals, the pairs drawn from groups,
// the trial lines and the counting of the evaluation.
#include <gtest/gtest.h>

#include <set>

#include "battery/decision_sheet.h"
#include "battery/lexical_decision/lexical_decision.h"
#include "battery/stimulus_choice.h"
#include "battery/verbal_comparison/verbal_comparison.h"
#include "battery/word_display.h"
#include "units/timer.h"

namespace kal {
namespace {

// A stimulus file positioned after its line 6, as the tests read it.
StimulusFile AfterLine6(std::vector<std::string> from_line7) {
  StimulusFile f;
  f.Open(std::move(from_line7));
  return f;
}

TEST(StimulusKindTest, DigitInColumn17OfLine6) {
  struct Case {
    const char* line;
    int kind;
  };
  // What stands before column 17 does not matter, as the row of x shows, and text after the digit
  // is ignored. Anything other than a digit in that column gives -1, also when the line ends
  // earlier.
  const Case cases[] = {
      {"Dateiart      : 1", 1},
      {"Dateiart      : 2 (Zuordnung)", 2},
      {"xxxxxxxxxxxxxxxx7", 7},
      {"Dateiart      : x", -1},   // no digit
      {"Dateiart      :  2", -1},  // the digit one column too far
      {"Dateiart", -1},            // line too short
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(StimulusKind(c.line), c.kind) << c.line;
}

TEST(TrimBlanksTest, BlanksAndTabsOrOnlyTheNamedBlanks) {
  EXPECT_EQ(TrimBlanks(" \tHaus \t"), "Haus");
  // The literal is split because a hex escape takes in all hex digits that follow: without the gap
  // the e of "e Katze" would become part of \xE1.
  EXPECT_EQ(TrimBlanks("  gro\xE1" "e Katze "), "gro\xE1" "e Katze");
  EXPECT_EQ(TrimBlanks(" \t "), "");
  EXPECT_EQ(TrimBlanks(""), "");
  // The word files of word reading and word matching count only blanks.
  EXPECT_EQ(TrimBlanks(" \tHaus\t ", " "), "\tHaus\t");
  // With the blank as the only named character a line of blanks still becomes empty, while the
  // tabs in the case above stay.
  EXPECT_EQ(TrimBlanks("   ", " "), "");
}

TEST(LexicalWordListTest, TrimmedWordsFromLine10UpToTheFirstEmptyLine) {
  StimulusFile f = AfterLine6({"frei 7", "frei 8", "frei 9", "  Haus ", "Baum", std::string(70, 'w'), "   ", "Hund"});
  const std::vector<std::string> words = ReadLexicalWordList(f);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], "Haus");
  EXPECT_EQ(words[1], "Baum");
  EXPECT_EQ(words[2], std::string(60, 'w'));  // characters 1 to 60
}

TEST(LexicalWordListTest, AtMost500Words) {
  std::vector<std::string> lines(3, "Kopf");
  // resize keeps the three lines already there and appends 600 words. The surplus 100 are dropped,
  // not refused.
  lines.resize(3 + 600, "Wort");
  StimulusFile f = AfterLine6(lines);
  EXPECT_EQ(ReadLexicalWordList(f).size(), 500u);
}

TEST(AssignmentFileTest, GroupNamesFromLine8AndEntriesWithTheirGroup) {
  AssignmentFile a;
  // The second name follows its label directly, without colon or blank, and must still come out
  // clean. The entries show that trailing blanks and several blanks after the group digit are
  // dropped.
  StimulusFile f = AfterLine6({"", "Gruppe 1       :Pseudow\x94rter Gruppe 2W\x94rter", "----",
                               "1 Haup", "2 Haus  ", "1   Bolm", ""});
  // An empty string means the file was accepted; otherwise the returned text is the message for
  // the user. The readers of groups and pairs below answer in the same way.
  EXPECT_EQ(ReadAssignmentFile(f, a), "");
  EXPECT_EQ(a.group_name1, "Pseudow\x94rter");
  EXPECT_EQ(a.group_name2, "W\x94rter");
  ASSERT_EQ(a.entries.size(), 3u);
  EXPECT_EQ(a.entries[0].word, "Haup");
  EXPECT_EQ(a.entries[0].group, 1);
  EXPECT_EQ(a.entries[1].word, "Haus");
  EXPECT_EQ(a.entries[1].group, 2);
  EXPECT_EQ(a.entries[2].word, "Bolm");
}

TEST(AssignmentFileTest, RefusesAnEntryWithoutGroupDigitAndAFileWithoutEntries) {
  AssignmentFile a;
  // Two good entries do not save the file: the first bad one refuses it and names its line.
  StimulusFile bad = AfterLine6({"", "names", "", "1 Haup", "2 Haus", "x Bolm"});
  EXPECT_EQ(ReadAssignmentFile(bad, a), "Zeile 12 ohne Gruppenziffer 1 oder 2 !!! Bitte neu eingeben !!!");
  // A digit alone is not enough, it must be 1 or 2.
  StimulusFile three = AfterLine6({"", "names", "", "3 Haup"});
  EXPECT_EQ(ReadAssignmentFile(three, a), "Zeile 10 ohne Gruppenziffer 1 oder 2 !!! Bitte neu eingeben !!!");
  StimulusFile empty = AfterLine6({"", "names", ""});
  EXPECT_EQ(ReadAssignmentFile(empty, a), kLexicalNoWords);
}

TEST(WordGroupsTest, GroupsEndAtAnEmptyLineAndTheListAtASecondOne) {
  std::vector<std::vector<std::string>> groups;
  StimulusFile f = AfterLine6({"", "", "", "Haus", " Maus ", "", "Hand", "Sand", "Land", "", "", "Baum", "Traum"});
  EXPECT_EQ(ReadWordGroups(f, groups), "");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], (std::vector<std::string>{"Haus", "Maus"}));
  EXPECT_EQ(groups[1], (std::vector<std::string>{"Hand", "Sand", "Land"}));
}

TEST(WordGroupsTest, AtMost100WordsAGroupAnd20GroupsWordsCutTo30) {
  std::vector<std::string> lines(3, "");
  for (int g = 0; g < 25; ++g) {
    const int words = g == 0 ? 120 : 2;
    // Each word is 40 letters and a number. Cut to 30 characters it loses the number, so the words
    // of a group become equal; the letter still tells the groups apart, since 25 groups need only
    // a to y.
    for (int w = 0; w < words; ++w) lines.push_back(std::string(40, static_cast<char>('a' + g % 26)) + std::to_string(w));
    lines.push_back("");
  }
  std::vector<std::vector<std::string>> groups;
  StimulusFile f = AfterLine6(lines);
  EXPECT_EQ(ReadWordGroups(f, groups), "");
  ASSERT_EQ(groups.size(), 20u);
  EXPECT_EQ(groups[0].size(), 100u);
  EXPECT_EQ(groups[0][0], std::string(30, 'a'));
  // The lines beyond 100 were skipped up to the group's empty line.
  EXPECT_EQ(groups[1][0].substr(0, 1), "b");
}

TEST(WordGroupsTest, RefusesGroupsFromWhichNoPairCanBeDrawn) {
  std::vector<std::vector<std::string>> groups;
  // An unrelated pair needs two different groups, and a related pair needs two different words of
  // one group; the two refusals cover one condition each. The end of the file closes a group just
  // as an empty line does.
  StimulusFile one = AfterLine6({"", "", "", "Haus", "Maus", "Laus"});
  EXPECT_EQ(ReadWordGroups(one, groups), "Mindestens 2 Wortgruppen n\x94tig !!! Bitte neu eingeben !!!");
  StimulusFile single = AfterLine6({"", "", "", "Haus", "Maus", "", "Hand", "", "Baum", "Traum"});
  EXPECT_EQ(ReadWordGroups(single, groups),
            "Wortgruppe 2 hat weniger als 2 W\x94rter !!! Bitte neu eingeben !!!");
}

TEST(WordPairsTest, AnswerDigitAndTheTwoWordsInTheirColumns) {
  std::vector<WordPair> pairs;
  // The digit stands in column 1 and the first word in a field of 30 characters from column 3 (4
  // letters and 26 blanks here). Two blanks follow, so the second word begins in column 35.
  const std::string related = "1 " + std::string("Haus") + std::string(26, ' ') + "  Maus";
  const std::string unrelated = "0 " + std::string("Hand") + std::string(26, ' ') + "  Stern   ";
  // The empty line ends the list, so the pair behind it is not counted and two remain.
  StimulusFile f = AfterLine6({"", "", "", related, unrelated, "", related});
  EXPECT_EQ(ReadWordPairs(f, pairs), "");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first, "Haus");
  EXPECT_EQ(pairs[0].second, "Maus");
  EXPECT_EQ(pairs[0].expected, ExpectedKey::kRight);
  EXPECT_EQ(pairs[1].second, "Stern");
  EXPECT_EQ(pairs[1].expected, ExpectedKey::kLeft);

  // The digit 2 is neither related (1, right key) nor unrelated (0, left key), so the line is
  // refused although both words are there.
  StimulusFile bad = AfterLine6({"", "", "", related, "2 Haus                            Maus"});
  EXPECT_EQ(ReadWordPairs(bad, pairs), "Zeile 11: Antwort 0/1 und zwei W\x94rter erwartet !!!");
  StimulusFile lonely = AfterLine6({"", "", "", "1 Haus"});
  EXPECT_EQ(ReadWordPairs(lonely, pairs), "Zeile 10: Antwort 0/1 und zwei W\x94rter erwartet !!!");
}

TEST(GroupPairTest, OverAKnownSeedHalfThePairsAreRelatedAndNoPairShowsOneWordTwice) {
  // The groups differ in size on purpose of the index check below: a word number drawn for the
  // group of four would overrun a group of two.
  const std::vector<std::vector<std::string>> groups = {
      {"Haus", "Maus", "Laus"}, {"Hand", "Sand"}, {"Baum", "Traum", "Raum", "Schaum"}, {"Nase", "Hase"}};
  RandomGenerator random;
  random.Seed(0x2A1B0905u);
  constexpr int kDraws = 4000;
  int related = 0;
  std::set<int> first_groups;
  for (int i = 0; i < kDraws; ++i) {
    const DrawnPair d = DrawGroupPair(random, groups);
    first_groups.insert(d.group1);
    if (d.expected == ExpectedKey::kRight) {
      ++related;
      EXPECT_EQ(d.group2, d.group1);
      // The words are compared by their index in the shared group, so this holds the pair apart
      // only as long as a group lists no word twice.
      EXPECT_NE(d.word2, d.word1);
    } else {
      EXPECT_NE(d.group2, d.group1);
    }
    EXPECT_LT(d.word2, static_cast<int>(groups[static_cast<size_t>(d.group2)].size()));
  }
  // "same" is drawn 0 or 1 with equal chance.
  EXPECT_NEAR(related, kDraws / 2, kDraws * 0.03);
  EXPECT_EQ(first_groups.size(), groups.size());

  // The same seed draws the same pairs.
  RandomGenerator a, b;
  a.Seed(77);
  b.Seed(77);
  for (int i = 0; i < 50; ++i) {
    const DrawnPair x = DrawGroupPair(a, groups), y = DrawGroupPair(b, groups);
    EXPECT_EQ(std::tie(x.group1, x.word1, x.group2, x.word2), std::tie(y.group1, y.word1, y.group2, y.word2));
  }
}

TEST(DecisionTrialLineTest, OutcomeCategoryTimeAndWordInTheirColumns) {
  // The first digit is 1 for right, 0 for wrong and 2 for no answer; the second is the word's
  // group. For group 1 the left key is right, for group 2 the right key. The time is given in
  // milliseconds and written as seconds, 9 characters wide: 523 becomes "    0.523".
  EXPECT_EQ(LexicalTrialLine(kRespLeft, 1, "Haup", 523), "1 1    0.523 Haup");
  EXPECT_EQ(LexicalTrialLine(kRespRight, 1, "Haup", 1234), "0 1    1.234 Haup");
  EXPECT_EQ(LexicalTrialLine(kRespRight, 2, "Haus", 30000), "1 2   30.000 Haus");
  // Without an answer the time passed in is not written, but its 9 columns stay blank, so the word
  // still begins in column 14.
  EXPECT_EQ(LexicalTrialLine(kRespNoAnswer, 2, "Haus", 2001), "2 2          Haus");
  EXPECT_EQ(LexicalTrialLine(kRespLeft, 2, std::string(40, 'x'), 5), "0 2    0.005 " + std::string(30, 'x'));

  // Here the second digit comes from the expected key: 2 for right (related), 1 for left
  // (unrelated). An answer counts as right when it equals the expected key.
  EXPECT_EQ(VerbalTrialLine(kRespRight, ExpectedKey::kRight, 611), "1 2    0.611");
  EXPECT_EQ(VerbalTrialLine(kRespRight, ExpectedKey::kLeft, 611), "0 1    0.611");
  EXPECT_EQ(VerbalTrialLine(kRespLeft, ExpectedKey::kLeft, 99), "1 1    0.099");
  EXPECT_EQ(VerbalTrialLine(kRespNoAnswer, ExpectedKey::kLeft, 3001), "2 1         ");
}

TEST(LexicalGroupLabelTest, FileNameWithoutExtensionOrGroupName) {
  EXPECT_EQ(LexicalGroupLabel("W\x94rterdatei 1 : NONWORDS.TAT"), "NONWORDS");
  EXPECT_EQ(LexicalGroupLabel("W\x94rterdatei 2 : W\x94rter"), "W\x94rter");
  // The label is cut to 15 characters, here in the middle of a word. A line too short to hold
  // anything behind the heading gives an empty label, as the last case shows.
  EXPECT_EQ(LexicalGroupLabel("W\x94rterdatei 2 : Sehr lange Gruppenbezeichnung"), "Sehr lange Grup");
  EXPECT_EQ(LexicalGroupLabel("W\x94rterdatei 1 : "), "");
  EXPECT_EQ(LexicalGroupLabel("kurz"), "");
}

TEST(DecisionCountsTest, CategoriesFromColumn3AndTheirSumInTheThird) {
  std::vector<double> samples;
  // The last two lines must leave no trace: one has no valid outcome in column 1, the other a
  // category beyond 2. Their 9.000 would show at once in the samples and the means.
  const DecisionCounts c = CountDecisionLines(kLexicalDecisionLayout, "Reaktionszeit    ( in ms, 0 = unendlich ) : 2000",
                                              {"1 1    0.500 a", "0 1    1.000 b", "2 1          c",
                                               "1 2    0.700", "1 2    0.900", "x 2    9.000", "1 3    9.000"},
                                              &samples);
  EXPECT_TRUE(c.omission_column);
  // The samples hold the times of right and wrong answers of both categories in file order; the
  // omission adds none.
  EXPECT_EQ(samples, (std::vector<double>{0.5, 1.0, 0.7, 0.9}));
  EXPECT_EQ(c.category[0].right, 1);
  EXPECT_EQ(c.category[0].wrong, 1);
  EXPECT_EQ(c.category[0].omitted, 1);
  EXPECT_EQ(c.category[0].total, 3);
  // The mean covers right and wrong answers, (0.5 + 1.0) / 2. The omission counts in the total of
  // 3 but not in the divisor.
  EXPECT_DOUBLE_EQ(c.category[0].overall_time, 0.75);
  EXPECT_EQ(c.category[1].right, 2);
  EXPECT_DOUBLE_EQ(c.category[1].right_time, 0.8);
  // With no wrong answer in the category the mean is 0, not the result of a division by zero.
  EXPECT_DOUBLE_EQ(c.category[1].wrong_time, 0.0);
  EXPECT_EQ(c.category[2].total, 5);
  // The mean is taken over all three right answers, (0.5 + 0.7 + 0.9) / 3 = 0.7. Averaging the two
  // category means, 0.5 and 0.8, would give 0.65.
  EXPECT_DOUBLE_EQ(c.category[2].right_time, 2.1 / 3);
  // A time of 0 means unlimited, so no answer can be missed and the omission column is dropped.
  // The call also shows that the samples may be left out with a null pointer.
  EXPECT_FALSE(CountDecisionLines(kLexicalDecisionLayout, "Reaktionszeit    ( in ms, 0 = unendlich ) : 0", {}, nullptr).omission_column);
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

// White background, dark grey words, white fill: the trial screen's style.
Graphics TrialScreen() {
  Graphics g;
  // The background is set before the view port is cleared, so the screen starts in colour 15,
  // which InkIn and InkColumns take as free of ink.
  g.SetBkColor(15);
  g.SetColor(8);
  g.SetFillStyle(FillStyle::kSolid, 15);
  g.ClearViewPort();
  return g;
}

// Pixels of the rows y1..y2 that are not white.
int InkIn(const Graphics& g, int y1, int y2) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = 0; x < Graphics::kWidth; ++x) n += g.GetPixel(x, y) != 15;
  return n;
}

TEST(WordDisplayTest, WordsAreCentredAtTheLargestSizeNarrowerThan600Pixels) {
  Graphics g = TrialScreen();
  WordDisplay d(g);
  const std::string wide(30, 'W');
  d.Add("Haus", 130, 210);
  d.Add(wide, 290, 370);
  // Prepare comes after the last Add and before DrawStimulus; each word is fitted on its own, so
  // the long one does not shrink "Haus".
  d.Prepare();
  d.DrawStimulus();
  ASSERT_EQ(g.texts().size(), 2u);
  const DrawnText& short_word = g.texts()[0];
  const DrawnText& long_word = g.texts()[1];
  EXPECT_EQ(short_word.size, 7);
  EXPECT_EQ(short_word.y, 130);
  EXPECT_LT(long_word.size, 7);
  EXPECT_EQ(long_word.y, 290);
  // TextWidth measures in the current text style, so the size the word was drawn in has to be set
  // again before each measurement.
  g.SetTextStyle(kWordFont, long_word.size);
  const int width = g.TextWidth(wide);
  EXPECT_LT(width, kWordMaxWidth);
  EXPECT_EQ(long_word.x, (640 - width) / 2);
  // One size larger it would be 600 pixels or wider.
  g.SetTextStyle(kWordFont, long_word.size + 1);
  // This proves the size is the largest possible. The step up stays within the range because the
  // size was found to be below 7.
  EXPECT_GE(g.TextWidth(wide), kWordMaxWidth);
  g.SetTextStyle(kWordFont, 7);
  EXPECT_EQ(short_word.x, (640 - g.TextWidth("Haus")) / 2);
}

// Ink columns of the rows y1..y2 that are not white: first and last.
std::pair<int, int> InkColumns(const Graphics& g, int y1, int y2) {
  // Both stay -1 when the rows hold no ink. The columns are walked from left to right, so the
  // first hit sets the left edge and each later one moves the right edge.
  int first = -1, last = -1;
  for (int x = 0; x < Graphics::kWidth; ++x)
    for (int y = y1; y <= y2; ++y)
      if (g.GetPixel(x, y) != 15) {
        if (first < 0) first = x;
        last = x;
        // One inked pixel settles the column; the rest of its rows need no look.
        break;
      }
  return {first, last};
}

// Whatever size a word is fitted to, the twelve X of the mask stand whole
// on the screen, centred.
TEST(WordDisplayTest, TheMaskStandsCentredAtEverySizeTheFittingChooses) {
  std::set<int> sizes;
  for (size_t length = 1; length <= kShownWordLength; ++length) {
    Graphics g = TrialScreen();
    WordDisplay d(g);
    d.Add(std::string(length, 'W'), 200, 300);
    d.SetMask(true);
    d.Prepare();
    d.DrawStimulus();
    // The size must be read before Erase, which adds the texts of the mask; after it, back() would
    // be a mask and no longer the word.
    const int size = g.texts().back().size;
    d.Erase();
    // Many lengths lead to the same size, so the mask is measured once for each size, at the
    // shortest word that gets it.
    if (!sizes.insert(size).second) continue;
    const auto [first, last] = InkColumns(g, 200, 300);
    EXPECT_GE(first, 93) << "word size " << size;
    EXPECT_LE(last, 640 - 93) << "word size " << size;
    // The columns run from 0 to 639, which puts the middle at 319.5. The ink may lie up to 3
    // pixels off, since glyphs do not fill their cells evenly.
    EXPECT_NEAR((first + last) / 2.0, 319.5, 3) << "word size " << size;
  }
  // Thirty W reach down to size 3.
  EXPECT_EQ(sizes, (std::set<int>{3, 4, 5, 6, 7}));
}

// Words fitted at the sizes the X of the mask give (18.9 px per X at size
// 4): twelve capitals at size 7; twenty letters at size 5, since at size 6
// they are 600 px or wider. With the Hershey glyph widths as they come
// (an X 23.8 px) the first took size 6 and the second size 4.
TEST(WordDisplayTest, TwelveAndTwentyLettersAtTheSizesOfTheLayout) {
  struct Case {
    const char* word;
    int size, width;
  };
  const Case cases[] = {
      {"KINDERGARTEN", 7, 479},
      {"Geburtstagsgeschenke", 5, 487},
      {"Schmetterlingsfl\x81gel", 6, 572},
  };
  for (const Case& c : cases) {
    Graphics g = TrialScreen();
    const WordFit fit = FitWord(g, kWordFont, c.word);
    EXPECT_EQ(fit.size, c.size) << c.word;
    EXPECT_NEAR(fit.width, c.width, 1) << c.word;
    // The margin is checked against the width FitWord reports, not the table's, which may differ
    // by a pixel. The halving rounds down: a width of 479 gives 80.
    EXPECT_EQ(fit.left, (640 - fit.width) / 2) << c.word;
  }
}

TEST(WordDisplayTest, AtThePresentationTimeTheBandsTurnWhiteAndWithMaskingTwelveXStandThere) {
  for (bool mask : {false, true}) {
    Graphics g = TrialScreen();
    WordDisplay d(g);
    d.Add("Stern", 130, 210);
    d.Add("fern", 290, 370);
    d.SetMask(mask);
    d.Prepare();
    d.DrawStimulus();
    // Without ink before Erase, finding none afterwards would prove nothing.
    ASSERT_GT(InkIn(g, 130, 210), 0);
    ASSERT_GT(InkIn(g, 290, 370), 0);
    // The list of drawn texts only grows here, so this count is the index at which the masks will
    // begin.
    const size_t drawn = g.texts().size();
    d.Erase();
    if (!mask) {
      EXPECT_EQ(InkIn(g, 130, 210), 0);
      EXPECT_EQ(InkIn(g, 290, 370), 0);
      EXPECT_EQ(g.texts().size(), drawn);
      continue;
    }
    ASSERT_EQ(g.texts().size(), drawn + 2);
    for (size_t i = drawn; i < drawn + 2; ++i) {
      EXPECT_EQ(g.texts()[i].text, "XXXXXXXXXXXX");
      // The mask does not depend on the word: both bands get the same twelve X at the same place,
      // although the words have 5 and 4 letters.
      EXPECT_EQ(g.texts()[i].x, 93);
      EXPECT_EQ(g.texts()[i].size, 7);
    }
    // The masks follow the order of the Add calls, each at the top row of its word's band.
    EXPECT_EQ(g.texts()[drawn].y, 130);
    EXPECT_EQ(g.texts()[drawn + 1].y, 290);
  }
}

}  // namespace
}  // namespace kal
