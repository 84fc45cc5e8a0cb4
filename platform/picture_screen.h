// The picture presenters' screen: an indexed frame buffer (1024 x 768, or
// 800 x 600 where the larger mode is not offered) with a 256-entry colour
// table of 6-bit components. A colour-table load becomes visible at the next
// presented frame.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kal {

struct Rgb6 {
  uint8_t r = 0, g = 0, b = 0;  // 0..63
  bool operator==(const Rgb6&) const = default;
};

class PictureScreen {
 public:
  explicit PictureScreen(int width = 1024, int height = 768);

  int width() const { return width_; }
  int height() const { return height_; }
  void Resize(int width, int height);

  uint8_t* Row(int y) { return &pixels_[static_cast<size_t>(y) * width_]; }
  const uint8_t* Row(int y) const { return &pixels_[static_cast<size_t>(y) * width_]; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  void Fill(uint8_t index);

  // The colour table as it will be shown at the next present.
  std::array<Rgb6, 256>& colours() { return colours_; }
  const std::array<Rgb6, 256>& colours() const { return colours_; }
  void SetColour(int index, Rgb6 c) { colours_[index & 255] = c; }

  uint64_t generation() const { return generation_; }
  void Touch() { ++generation_; }

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
  std::array<Rgb6, 256> colours_{};
  uint64_t generation_ = 0;
};

}  // namespace kal
