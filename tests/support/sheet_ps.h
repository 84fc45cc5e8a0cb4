// Reading the lines of a results sheet's PostScript back for the tests (the
// texts and the rendering are in support/test_support.h).
#pragma once
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kal::test {

// A line of the sheet's PostScript ("x1 y1 x2 y2 L"), in frame points, with
// the grey it was drawn in (0 black .. 1 white) and its width.
struct PsLineItem {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double gray = 0, width = 1;
};

inline std::vector<PsLineItem> ParseLines(const std::string& doc) {
  std::vector<PsLineItem> lines;
  static const std::regex line(R"(^(-?[\d.]+) (-?[\d.]+) (-?[\d.]+) (-?[\d.]+) L$)");
  static const std::regex gray(R"(^(-?[\d.]+) setgray$)");
  static const std::regex width(R"(^(-?[\d.]+) setlinewidth$)");
  double g = 0, w = 1;
  std::istringstream in(doc);
  std::string text;
  std::smatch m;
  while (std::getline(in, text)) {
    if (std::regex_match(text, m, gray)) g = std::stod(m[1]);
    if (std::regex_match(text, m, width)) w = std::stod(m[1]);
    if (std::regex_match(text, m, line)) {
      lines.push_back(PsLineItem{std::stod(m[1]), 479 - std::stod(m[2]), std::stod(m[3]), 479 - std::stod(m[4]), g, w});
    }
  }
  return lines;
}

}  // namespace kal::test
