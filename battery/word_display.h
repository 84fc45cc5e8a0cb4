// Words on the trial screen of the decision tests and of word reading: each
// word centred at the largest stroked-font size (from 7 down) at which it is
// narrower than 600 pixels, its top at a given height; at the presentation
// time each word's band turns white and, with masking, twelve X stand in it.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "platform/graphics.h"
#include "units/response_loop.h"

namespace kal {

// The trial words are drawn in font 1 (triplex), size 7 unless too wide.
inline constexpr int kWordFont = 1;
inline constexpr int kWordSize = 7;
inline constexpr int kWordMaxWidth = 600;
// A trial shows and records at most this many characters of a word.
inline constexpr size_t kShownWordLength = 30;

// Where a word stands: the largest size from `largest` down to 1 at which
// it is narrower than `narrower_than` pixels in `font` (size 1 when none
// is), its width at that size, and its left edge with the word centred on
// the screen (never left of 0). Leaves the font at that size.
struct WordFit {
  int size = kWordSize;
  int left = 0;
  int width = 0;
};
WordFit FitWord(Graphics& g, int font, std::string_view word, int largest = kWordSize,
                int narrower_than = kWordMaxWidth);

class WordDisplay : public TrialDisplay {
 public:
  static constexpr int kMaxWords = 2;
  static constexpr int kMaskX = 93;

  // A word is shown with at most `shown_length` of its characters.
  explicit WordDisplay(Graphics& g, size_t shown_length = kShownWordLength) : g_(g), shown_length_(shown_length) {}

  // Outside the timed part: the words of the next trial, the top of each
  // and the bottom of each band that is whitened at the presentation time.
  void Clear() { count_ = 0; }
  void Add(std::string_view word, int top, int band_bottom);
  void SetMask(bool mask) { mask_ = mask; }
  int count() const { return count_; }

  // Fits and centres the words (before the warning tone).
  void Prepare() override;
  void DrawStimulus() override;
  void Erase() override;

 private:
  struct Placed {
    std::string text;
    int top = 0, band_bottom = 0;
    int size = kWordSize, x = 0;
  };
  Graphics& g_;
  size_t shown_length_;
  std::array<Placed, kMaxWords> words_;
  int count_ = 0;
  bool mask_ = false;
};

}  // namespace kal
