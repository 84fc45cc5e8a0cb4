// A test of the main program run headless with a script in a scratch
// program directory holding the stock data: the result files it wrote, its
// logged screens, and the graphics frames it presented.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/render.h"
#include "support/test_support.h"

namespace kal::test {

// The trial lines of a result file: between the rule and the empty line.
inline std::vector<std::string> TrialLinesOf(const std::string& file, const std::string& rule = "================") {
  const std::vector<std::string> lines = Lines(file);
  std::vector<std::string> trials;
  bool in = false;
  for (const std::string& l : lines) {
    if (in && l.empty()) break;
    if (in) trials.push_back(l);
    if (l == rule) in = true;
  }
  return trials;
}


class ScriptedRunTest : public ::testing::Test {
 protected:
  ScriptedRunTest() : dir_(/*with_stock_data=*/true) { dir_.Write("Drucker.dat", PrinterSettingsFile()); }

  RunOutcome Run(const std::string& script, std::vector<std::string> extra = {},
                 std::vector<std::string> own_args = {}) {
    const fs::path script_file = dir_.Write("script.txt", script);
    const fs::path screens = dir_.path() / "screens.log";
    fs::remove(screens);
    std::vector<std::string> args = HeadlessArgs(script_file, screens);
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), own_args.begin(), own_args.end());
    RunOutcome r = RunBin("kalvorin", dir_.path(), args);
    screens_ = ParseScreenLog(ReadFile(screens));
    return r;
  }
  std::string Result(const std::string& name) const { return ReadFile(dir_.data() / name); }
  static std::string Describe(const RunOutcome& r) {
    return "exit " + std::to_string(r.exit_code) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
  }
  const LoggedScreen* FirstScreenWith(const std::string& what) const {
    for (const LoggedScreen& s : screens_) {
      if (s.Text().find(what) != std::string::npos) return &s;
    }
    return nullptr;
  }
  // The last logged screen whose text contains `what`.
  const LoggedScreen* LastScreenWith(const std::string& what) const {
    for (auto it = screens_.rbegin(); it != screens_.rend(); ++it) {
      if (it->Text().find(what) != std::string::npos) return &*it;
    }
    return nullptr;
  }

  ScratchDir dir_;
  std::vector<LoggedScreen> screens_;
};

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
