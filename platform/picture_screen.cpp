/*
 * Keeps one palette index per pixel, row by row, and counts each resize or fill in generation_.
 */
#include "platform/picture_screen.h"

#include <algorithm>

namespace kal {

PictureScreen::PictureScreen(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, 0) {}

void PictureScreen::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  // Old pixels are dropped, and pointers from Row may dangle.
  pixels_.assign(static_cast<size_t>(width) * height, 0);
  ++generation_;
}

void PictureScreen::Fill(uint8_t index) {
  std::fill(pixels_.begin(), pixels_.end(), index);
  ++generation_;
}

}  // namespace kal
