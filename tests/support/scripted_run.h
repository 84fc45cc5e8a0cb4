// The graphics frames a scripted run presented (--frames), as the patient
// saw them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/render.h"
#include "support/test_support.h"

namespace kal::test {

// A graphics frame as the patient saw it.
struct Frame {
  RgbaImage image;
  bool graphics() const { return image.height == 480; }
  // Some pixel of the rectangle is not white.
  bool Inked(int x1, int y1, int x2, int y2) const {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if ((image.At(x, y) & 0xFFFFFFu) != 0xFFFFFFu) return true;
    return false;
  }
};

inline std::vector<Frame> ReadFrames(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<Frame> frames;
  for (const fs::path& f : files) {
    Frame fr;
    if (!ReadPng(f.string(), fr.image)) ADD_FAILURE() << "cannot read " << f;
    frames.push_back(std::move(fr));
  }
  return frames;
}

}  // namespace kal::test
