// The pieces of the picture presenters that need no screen: the ten
// arguments, the stimulus file columns, the trial lines and the scoring.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "presenter/picture_trials.h"
#include "support/test_support.h"

namespace kal {
namespace {

using V = PresenterVariant;

// Builds the ten arguments in the order the presenters take them. The two display times differ
// (400 and 600), so a test can tell which of them ended up in a field.
std::vector<std::string> Args(const std::string& mode, const std::string& order = "3",
                              const std::string& trials = "10") {
  return {mode, order, "500", "400", "300", "600", "3000", trials, "WORTBIL1.VAT", "Mueller.j01"};
}

TEST(PresenterArguments, NumbersConvertOrGiveZero) {
  struct Case {
    const char* text;
    long value;
  };
  // The whole text has to be a number: "12x" gives 0 and not 12, a leading blank is not skipped,
  // and a value too large for the type gives 0 instead of the largest value.
  for (const Case& c : {Case{"500", 500}, Case{"0", 0}, Case{"-4", -4}, Case{"+7", 7}, Case{"12x", 0},
                        Case{"", 0}, Case{" 5", 0}, Case{"-", 0}, Case{"3.5", 0},
                        Case{"99999999999999999999999", 0}}) {
    EXPECT_EQ(ConvertArgument(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(PresenterArguments, HeldInTheirWidths) {
  // Values outside a field's width wrap around instead of being refused: 259 - 256 = 3 for the
  // order, 70000 - 65536 = 4464 for the pause, and -1 becomes 65535 for the gap. Both file names
  // are cut after 12 characters, which can cost the extension.
  std::vector<std::string> a = {"1", "259", "70000", "400", "-1", "600", "3000", "-4",
                                "ABCDEFGHIJKLMNOP.VAT", "Mueller.j01xyz"};
  const PresenterArgs p = ParsePresenterArgs(V::kWordPicture, a);
  EXPECT_EQ(p.mode, 1);
  EXPECT_EQ(p.order, 3);          // a byte
  EXPECT_EQ(p.pause_ms, 4464);    // 16 bits without sign
  EXPECT_EQ(p.first_ms, 400);
  EXPECT_EQ(p.gap_ms, 65535);
  EXPECT_EQ(p.second_ms, 600);
  EXPECT_EQ(p.limit_ms, 3000);
  // A negative count has to survive parsing, because the five practice trials are added to it: -4
  // + 5 = 1.
  EXPECT_EQ(p.trials, -4);        // 16 bits with sign: one trial in all
  EXPECT_EQ(p.stimulus_file, "ABCDEFGHIJKL");
  EXPECT_EQ(p.result_file, "Mueller.j01x");
}

TEST(PresenterArguments, SingleStimulusModesTakeTheFirstTimeAsTheSecond) {
  struct Case {
    V variant;
    const char* mode;
    int second;
  };
  // Mode 3 is the picture alone in one variant and picture with text in the other, but both show
  // one display only, so the 600 passed in gives way to 400.
  for (const Case& c : {Case{V::kWordPicture, "1", 600}, Case{V::kWordPicture, "2", 600},
                        Case{V::kWordPicture, "3", 400}, Case{V::kWordPicture, "4", 400},
                        Case{V::kSentencePicture, "1", 600}, Case{V::kSentencePicture, "2", 600},
                        Case{V::kSentencePicture, "3", 400}}) {
    EXPECT_EQ(ParsePresenterArgs(c.variant, Args(c.mode)).second_ms, c.second)
        << PresenterName(c.variant) << " mode " << c.mode;
  }
}

TEST(PresenterArguments, WrongCountOrUnknownModeIsAUsageError) {
  EXPECT_THROW(ParsePresenterArgs(V::kWordPicture, {}), UsageError);
  std::vector<std::string> nine = Args("1");
  nine.pop_back();
  EXPECT_THROW(ParsePresenterArgs(V::kWordPicture, nine), UsageError);
  std::vector<std::string> eleven = Args("1");
  eleven.push_back("x");
  EXPECT_THROW(ParsePresenterArgs(V::kWordPicture, eleven), UsageError);
  // The highest valid mode depends on the variant: 4 is accepted for words but refused for
  // sentences.
  for (const char* mode : {"0", "5", "x"}) EXPECT_THROW(ParsePresenterArgs(V::kWordPicture, Args(mode)), UsageError);
  for (const char* mode : {"0", "4"}) EXPECT_THROW(ParsePresenterArgs(V::kSentencePicture, Args(mode)), UsageError);
}

TEST(PresenterModes, ShapesOfBothVariants) {
  EXPECT_EQ(ShapeOfMode(V::kWordPicture, 1), TrialShape::kTextThenPicture);
  EXPECT_EQ(ShapeOfMode(V::kWordPicture, 2), TrialShape::kPictureThenText);
  EXPECT_EQ(ShapeOfMode(V::kWordPicture, 3), TrialShape::kPictureAlone);
  EXPECT_EQ(ShapeOfMode(V::kWordPicture, 4), TrialShape::kTogether);
  EXPECT_EQ(ShapeOfMode(V::kSentencePicture, 1), TrialShape::kTextThenPicture);
  EXPECT_EQ(ShapeOfMode(V::kSentencePicture, 2), TrialShape::kPictureThenText);
  EXPECT_EQ(ShapeOfMode(V::kSentencePicture, 3), TrialShape::kTogether);
}

// Puts nine head lines before the entries; the parser skips that many, so the first entry stands
// on line ten.
std::vector<std::string> WithHead(std::vector<std::string> entries) {
  std::vector<std::string> lines(9, "Kopf");
  lines.insert(lines.end(), entries.begin(), entries.end());
  return lines;
}

TEST(StimulusLines, WordPictureColumns) {
  // Columns 1 to 8 hold the picture, column 9 the answer and the text starts at column 10. The
  // entries cover blanks around the text, a byte above 127, an overlong text and a line that ends
  // before the answer.
  const std::vector<std::string> lines = WithHead({
      "HAUS    1Haus",
      "SCHLUESS0  Schl\x81ssel   ",
      "MOND    xStern",
      "AUTO.PCX7" + std::string(65, 'a') + "TAIL",
      "KURZ",
      "",
      "NACH    1Leer",
  });
  const std::vector<PictureStimulus> with = ParseStimulusLines(V::kWordPicture, lines, true);
  // The empty line ends the list, so the complete entry after it is not read.
  ASSERT_EQ(with.size(), 5u);  // up to the empty line
  EXPECT_EQ(with[0].picture, "HAUS    ");
  EXPECT_EQ(with[0].answer, 1);
  EXPECT_EQ(with[0].text, "Haus");
  EXPECT_EQ(with[1].picture, "SCHLUESS");
  EXPECT_EQ(with[1].answer, 0);
  EXPECT_EQ(with[1].text, "Schl\x81ssel");
  EXPECT_EQ(with[2].answer, 0);  // not a digit
  EXPECT_EQ(with[3].picture, "AUTO.PCX");
  EXPECT_EQ(with[3].answer, 7);
  EXPECT_EQ(with[3].text, std::string(60, 'a'));  // columns 10 to 69
  // A short line still counts as an entry. Its name is not padded here; that happens when the
  // trial line is written.
  EXPECT_EQ(with[4].picture, "KURZ");
  EXPECT_EQ(with[4].text, "");
  // Without answers (order 0) column 9 is not read.
  const std::vector<PictureStimulus> without = ParseStimulusLines(V::kWordPicture, lines, false);
  ASSERT_EQ(without.size(), 5u);
  EXPECT_EQ(without[0].answer, 0);
  // The entry has a 7 in column 9, which the flag suppresses.
  EXPECT_EQ(without[3].answer, 0);
}

TEST(StimulusLines, SentencePictureColumns) {
  // The answer is in column 1, the picture in columns 3 to 10 and the text from column 12. The x
  // and y in the second entry show that columns 2 and 11 are ignored.
  const std::vector<PictureStimulus> s = ParseStimulusLines(
      V::kSentencePicture,
      WithHead({"1 HAUS     Das Haus hat ein rotes Dach.  ", "3xKATZE   yDie Katze liest.", "x SONNE    Lacht."}),
      false);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].answer, 1);  // always read
  EXPECT_EQ(s[0].picture, "HAUS    ");
  EXPECT_EQ(s[0].text, "Das Haus hat ein rotes Dach.");
  EXPECT_EQ(s[1].answer, 3);
  EXPECT_EQ(s[1].picture, "KATZE   ");
  EXPECT_EQ(s[1].text, "Die Katze liest.");
  EXPECT_EQ(s[2].answer, 0);
}

TEST(StimulusLines, CapacityOfEachVariant) {
  // More entries than either variant holds; the surplus is dropped without an error.
  std::vector<std::string> entries(1200, "1 HAUS     Satz");
  EXPECT_EQ(ParseStimulusLines(V::kWordPicture, WithHead(entries), true).size(), 501u);
  EXPECT_EQ(ParseStimulusLines(V::kSentencePicture, WithHead(entries), true).size(), 999u);
  EXPECT_TRUE(ParseStimulusLines(V::kWordPicture, std::vector<std::string>(9, "Kopf"), true).empty());
}

TEST(PresenterTrialLines, WordPicture) {
  // The time is in seconds, right-aligned in six columns, so the picture starts at offset 12 and
  // the word at offset 22.
  EXPECT_EQ(WordPictureTrialLine('1', 1, 532, "HAUS    ", "Haus"), "1 1  0.532  HAUS      Haus");
  EXPECT_EQ(WordPictureTrialLine('0', 2, 12345, "SCHLUESS", "Maus"), "0 2 12.345  SCHLUESS  Maus");
  // No response: six blanks; a short picture name is padded to 8.
  EXPECT_EQ(WordPictureTrialLine('2', 1, std::nullopt, "BALL", "Ball"), "2 1         BALL      Ball");
  // A long word: the line is cut at 80 characters.
  const std::string line = WordPictureTrialLine('1', 1, 5, "HAUS    ", std::string(60, 'w'));
  // The fixed part takes 22 characters, so 58 of the 60 letters remain.
  EXPECT_EQ(line.size(), 80u);
  EXPECT_EQ(line.substr(0, 22), "1 1  0.005  HAUS      ");
}

TEST(PresenterTrialLines, SentencePicture) {
  EXPECT_EQ(SentencePictureTrialLine('1', 1, 532), "1 1  0.532");
  EXPECT_EQ(SentencePictureTrialLine('0', 3, 1999), "0 3  1.999");
  // Without a response the line ends after the blank behind the pair type; unlike the word lines,
  // no blanks stand in for the time.
  EXPECT_EQ(SentencePictureTrialLine('2', 2, std::nullopt), "2 2 ");
}

TEST(PresenterScoring, CorrectnessOfBothVariants) {
  struct Case {
    V variant;
    int response, expected;
    char correctness;
  };
  // Response 2 is the right key, 1 the left and 0 none, which scores '2' whatever was expected.
  // For words, 1 expects the right key and 0 the left. For sentences, 1 expects the right key, 2
  // and 3 both expect the left, and with 0 neither key is correct.
  const Case cases[] = {
      {V::kWordPicture, 2, 1, '1'},      {V::kWordPicture, 1, 1, '0'},  {V::kWordPicture, 1, 0, '1'},
      {V::kWordPicture, 2, 0, '0'},      {V::kWordPicture, 0, 1, '2'},  {V::kWordPicture, 2, 5, '0'},
      {V::kSentencePicture, 2, 1, '1'},  {V::kSentencePicture, 1, 1, '0'},
      {V::kSentencePicture, 1, 2, '1'},  {V::kSentencePicture, 1, 3, '1'},
      {V::kSentencePicture, 2, 3, '0'},  {V::kSentencePicture, 1, 0, '0'},
      {V::kSentencePicture, 2, 0, '0'},  {V::kSentencePicture, 0, 2, '2'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrialCorrectness(c.variant, c.response, c.expected), c.correctness)
        << PresenterName(c.variant) << " response " << c.response << " expected " << c.expected;
  }
}

}  // namespace
}  // namespace kal
