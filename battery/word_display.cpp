/*
 * Fits up to two words to the trial screen, draws them and whitens their bands again. Clear and
 * Add collect the words, Prepare then works out size and left edge, and DrawStimulus and Erase use
 * these stored values without measuring anew. Prepare must therefore run after the last Add.
 */
#include "battery/word_display.h"

namespace kal {

WordFit FitWord(Graphics& g, int font, std::string_view word, int largest, int narrower_than) {
  WordFit fit;
  fit.size = largest;
  g.SetTextStyle(font, fit.size);
  fit.width = g.TextWidth(word);
  while (fit.width >= narrower_than && fit.size > 1) {
    --fit.size;
    g.SetTextStyle(font, fit.size);
    fit.width = g.TextWidth(word);
  }
  // Still too wide at the smallest size: it starts at the left edge.
  fit.left = fit.width < Graphics::kWidth ? (Graphics::kWidth - fit.width) / 2 : 0;
  return fit;
}

void WordDisplay::Add(std::string_view word, int top, int band_bottom) {
  if (count_ >= kMaxWords) return;
  Placed& p = words_[static_cast<size_t>(count_++)];
  // The text is copied, so the caller's word need not outlive this call.
  p.text.assign(word.substr(0, shown_length_));
  p.top = top;
  p.band_bottom = band_bottom;
}

void WordDisplay::Prepare() {
  for (int i = 0; i < count_; ++i) {
    Placed& p = words_[static_cast<size_t>(i)];
    const WordFit fit = FitWord(g_, kWordFont, p.text);
    p.size = fit.size;
    p.x = fit.left;
  }
  g_.SetTextStyle(kWordFont, kWordSize);
}

void WordDisplay::DrawStimulus() {
  g_.SetTextJustify(HJustify::kLeft, VJustify::kTop);
  for (int i = 0; i < count_; ++i) {
    const Placed& p = words_[static_cast<size_t>(i)];
    g_.SetTextStyle(kWordFont, p.size);
    g_.OutTextXY(p.x, p.top, p.text);
  }
  // Erase writes its row of X without setting a font, so the size of the last word must not
  // remain.
  g_.SetTextStyle(kWordFont, kWordSize);
}

void WordDisplay::Erase() {
  for (int i = 0; i < count_; ++i) {
    const Placed& p = words_[static_cast<size_t>(i)];
    g_.Bar(0, p.top, Graphics::kWidth, p.band_bottom);
    if (mask_) g_.OutTextXY(kMaskX, p.top, "XXXXXXXXXXXX");
  }
}

}  // namespace kal
