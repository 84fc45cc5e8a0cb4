// The word-picture test's own pieces: the result file lines of its
// settings, the presenter's command line and the counting of trial lines.
#include <gtest/gtest.h>

#include "battery/word_picture/word_picture.h"
#include "support/test_support.h"

namespace kal {
namespace {

using test::Cp;

TEST(WordPictureLines, SettingsOfATwoStimulusMode) {
  const PictureTestSettings s{2, 500, 400, 300, 600, 3000, "WORTBIL1.VAT"};
  EXPECT_EQ(PictureSettingsLines(WordPictureKind(), s, 2),
            (std::vector<std::string>{Cp("Präsentation   : Bild  ->  Wort"), "Wortbild-Datei : WORTBIL1.VAT",
                                      Cp("zufällige Reihenfolge ohne Wiederholung"),
                                      "Durchgangspause (in ms)              : 500",
                                      Cp("Präsentationszeit 1.Stimulus (in ms) : 400"),
                                      "Stimuli-Pause (in ms)                : 300",
                                      Cp("Präsentationszeit 2.Stimulus (in ms) : 600"),
                                      "Reaktionszeit (in ms, 0 = unendlich) : 3000", "", "Testergebnisse :",
                                      "================"}));
}

TEST(WordPictureLines, SingleStimulusModesLeaveGapAndSecondTimeEmpty) {
  for (int mode : {3, 4}) {
    const PictureTestSettings s{mode, 0, 10, 123, 456, 0, "X.VAT"};
    const std::vector<std::string> lines = PictureSettingsLines(WordPictureKind(), s, 0);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], Cp(mode == 3 ? "Präsentation   : Bild" : "Präsentation   : Wort + Bild"));
    EXPECT_EQ(lines[2], Cp("zufällige Reihenfolge mit Wiederholung"));  // order 0
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "Reaktionszeit (in ms, 0 = unendlich) : 0");
    // In the quick-start entry the limit follows the first time at once:
    // no empty lines stand in the places of gap and second time.
    EXPECT_EQ(PictureTimeLines(WordPictureKind(), s),
              (std::vector<std::string>{"Durchgangspause (in ms)              : 0",
                                        Cp("Präsentationszeit 1.Stimulus (in ms) : 10"),
                                        "Reaktionszeit (in ms, 0 = unendlich) : 0"}));
  }
  // Every time label is 39 characters: values begin in column 40.
  const PictureTestSettings two{1, 1, 2, 3, 4, 5, "X.VAT"};
  const std::vector<std::string> lines = PictureSettingsLines(WordPictureKind(), two, 1);
  for (size_t i = 3; i <= 7; ++i) EXPECT_EQ(lines[i].find_last_of(' '), 38u) << lines[i];
  EXPECT_EQ(WordPictureRows(lines[0]), 3);
  EXPECT_EQ(WordPictureRows(Cp("Präsentation   : Bild")), 1);
}

TEST(WordPictureLines, PresenterCommandLine) {
  const PictureTestSettings s{1, 500, 400, 300, 600, 0, "WORTBIL1.VAT"};
  EXPECT_EQ(PresenterArguments(s, 3, 100, "Mueller.j01"),
            (std::vector<std::string>{"1", "3", "500", "400", "300", "600", "0", "100", "WORTBIL1.VAT",
                                      "Mueller.j01"}));
}

TEST(WordPictureCounts, CategoriesSumsAndMeans) {
  SampleList samples;
  samples.Reset();
  const std::vector<OutcomeCounts> c = CountPictureLines(
      kWordPictureLayout.trial, {
          "1 1  0.500  HAUS      Haus",
          "1 1  0.700  BALL      Ball",
          "0 1  1.000  AUTO      Auto",
          "1 2  0.400  MOND      Stern",
          "2 2         HUND      Mund",
          "0 7  0.900  X         fremd",  // no category, but an answered trial
      },
      2, &samples);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].right, 2);
  EXPECT_EQ(c[0].wrong, 1);
  EXPECT_EQ(c[0].omitted, 0);
  EXPECT_EQ(c[0].total, 3);
  EXPECT_DOUBLE_EQ(c[0].right_time, 0.6);
  EXPECT_DOUBLE_EQ(c[0].wrong_time, 1.0);
  EXPECT_NEAR(c[0].overall_time, 2.2 / 3, 1e-12);
  EXPECT_EQ(c[1].right, 1);
  EXPECT_EQ(c[1].wrong, 0);
  EXPECT_EQ(c[1].omitted, 1);
  EXPECT_EQ(c[1].total, 2);
  EXPECT_DOUBLE_EQ(c[1].wrong_time, 0.0);  // nothing counted: the mean stays 0
  EXPECT_EQ(c[2].right, 3);
  EXPECT_EQ(c[2].wrong, 1);
  EXPECT_EQ(c[2].omitted, 1);
  EXPECT_EQ(c[2].total, 5);
  EXPECT_NEAR(c[2].right_time, 1.6 / 3, 1e-12);
  EXPECT_NEAR(c[2].overall_time, 2.6 / 4, 1e-12);
  // Every answered line is a sample, also the one of no category.
  EXPECT_EQ(samples.count(), 5);
}

TEST(WordPictureCounts, NoTrialLinesGiveZeros) {
  const std::vector<OutcomeCounts> c = CountPictureLines(kWordPictureLayout.trial, {}, 2, nullptr);
  ASSERT_EQ(c.size(), 3u);
  for (const OutcomeCounts& k : c) {
    EXPECT_EQ(k.total, 0);
    EXPECT_EQ(k.overall_time, 0.0);
  }
}

}  // namespace
}  // namespace kal
