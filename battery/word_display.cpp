#include "battery/word_display.h"

namespace kal {

int FitWordSize(Graphics& g, std::string_view word, int size) {
  for (; size > 1; --size) {
    g.SetTextStyle(kWordFont, size);
    if (g.TextWidth(word) < kWordMaxWidth) return size;
  }
  g.SetTextStyle(kWordFont, 1);
  return 1;
}

void WordDisplay::Add(std::string_view word, int top, int band_bottom) {
  if (count_ >= kMaxWords) return;
  Placed& p = words_[static_cast<size_t>(count_++)];
  p.text.assign(word.substr(0, kShownWordLength));
  p.top = top;
  p.band_bottom = band_bottom;
}

void WordDisplay::Prepare() {
  for (int i = 0; i < count_; ++i) {
    Placed& p = words_[static_cast<size_t>(i)];
    p.size = FitWordSize(g_, p.text);
    p.x = (Graphics::kWidth - g_.TextWidth(p.text)) / 2;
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
