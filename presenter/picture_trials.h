// The picture trial programs: kalwb2 (word and picture) and kalSB2
// (sentence and picture), one design with a variant switch.
//
// The main program starts a presenter for one run with ten arguments (after
// the machine options): mode, order, pause before the trial, first display
// time, pause between the stimuli, second display time, reaction-time limit,
// number of recorded trials, stimulus file and result file. The presenter
// opens the picture screen, runs 5 practice trials and the recorded ones,
// keeps one line per recorded trial in memory and appends the lines to the
// result file in erg_inf that the main program created before.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "units/timer.h"

namespace kal {

enum class PresenterVariant { kWordPicture = 1, kSentencePicture = 2 };

// What a trial shows, in the order of its onsets.
enum class TrialShape {
  kTextThenPicture,  // word (sentence), then the picture
  kPictureThenText,  // picture, then the word (sentence)
  kPictureAlone,     // the picture to be named
  kTogether,         // picture and word (sentence) at once, the text below
};

constexpr int kPracticeTrials = 5;

// The ten arguments as the presenter holds them.
struct PresenterArgs {
  int mode = 1;        // 1..4 (kalwb2), 1..3 (kalSB2)
  int order = 1;       // 0 random with random pairing, 1, 2, 3
  int pause_ms = 0;    // before the trial, counted from its start
  int first_ms = 0;    // display time of the first stimulus
  int gap_ms = 0;      // between the stimuli (two-stimulus modes)
  int second_ms = 0;   // display time of the second stimulus
  int limit_ms = 0;    // reaction-time limit, 0: none
  int trials = 0;      // recorded trials N
  std::string stimulus_file;  // at most 12 characters, no directory
  std::string result_file;    // at most 12 characters, in erg_inf
};

// The program's name and the names of its arguments for the usage text.
const char* PresenterName(PresenterVariant v);
std::string PresenterUsage(PresenterVariant v);

// A number argument as the presenter converts it: a decimal integer with an
// optional sign, anything else 0.
long ConvertArgument(const std::string& text);
// Reads the ten arguments: numbers held in their widths (mode and trials
// 16-bit signed, order a byte, the times 16-bit unsigned), names cut to 12
// characters. In single-stimulus modes the second display time becomes the
// first. Throws UsageError when there are not ten arguments or the mode
// does not exist for the variant.
PresenterArgs ParsePresenterArgs(PresenterVariant v, const std::vector<std::string>& args);

// The shape of a mode, or nothing when the variant has no such mode.
std::optional<TrialShape> ShapeOfMode(PresenterVariant v, int mode);
bool IsSingleStimulus(TrialShape shape);

// One entry of the stimulus file.
struct PictureStimulus {
  std::string picture;  // columns as they stand (8 characters, blanks included)
  std::string text;     // the word or sentence, outer blanks removed
  int answer = 0;       // kalwb2: answer digit; kalSB2: answer code
};

// The entries of a stimulus file's lines: from line 10 on, up to the first
// empty line or the end, at most 501 (kalwb2) or 999 (kalSB2); each line cut
// at 80 characters. kalwb2 reads its answer digit only when read_answer.
std::vector<PictureStimulus> ParseStimulusLines(PresenterVariant v, const std::vector<std::string>& lines,
                                                bool read_answer);

// Trial lines. rt_ms is empty when no response came.
std::string WordPictureTrialLine(char correctness, int pair_type, std::optional<int> rt_ms,
                                 const std::string& picture, const std::string& word);
std::string SentencePictureTrialLine(char correctness, int answer_code, std::optional<int> rt_ms);
// '1' correct, '0' wrong, '2' no response (response 0); response 1 left, 2 right.
char TrialCorrectness(PresenterVariant v, int response, int expected);

// The whole program after the machine options: returns the exit code.
int RunPresenter(PresenterVariant v, Machine& machine, Timer& timer, const std::vector<std::string>& args);

}  // namespace kal
