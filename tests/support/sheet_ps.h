// Reading a results sheet back for the tests: the texts of its PostScript
// with their places and sizes, its lines, and its rendering by the real
// Ghostscript as grey pixels.
#pragma once
#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/test_support.h"

namespace kal::test {

// DOS lines of UTF-8 texts: CP437 and CRLF.
inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += Cp(l) + "\r\n";
  return out;
}

// A text of the sheet's PostScript: "(text) x y T" in the font of the last
// "n F", with the frame point of its centre (the kit writes y as 479 - y and
// a centred text's baseline 0.339 x size below its centre).
struct PsText {
  std::string text;
  double x = 0, y = 0;     // as written
  int size = 0;
  double CentreX() const { return x + 0.6 * size * static_cast<double>(text.size()) / 2; }
  double CentreY() const { return 479 - y - 0.339 * size; }
  double FrameY() const { return 479 - y; }
};

inline std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    const char n = s[++i];
    if (n >= '0' && n <= '7') {
      int v = 0;
      for (int k = 0; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k, ++i) v = v * 8 + (s[i] - '0');
      --i;
      out += static_cast<char>(v);
    } else {
      out += n;
    }
  }
  return out;
}

inline std::vector<PsText> ParseTexts(const std::string& doc) {
  std::vector<PsText> texts;
  static const std::regex font(R"(^(\d+) F$)");
  static const std::regex text(R"(^\((.*)\) (-?[\d.]+) (-?[\d.]+) T$)");
  int size = 0;
  std::istringstream in(doc);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, font)) size = std::stoi(m[1]);
    if (std::regex_match(line, m, text)) {
      texts.push_back(PsText{Unescape(m[1]), std::stod(m[2]), std::stod(m[3]), size});
    }
  }
  return texts;
}

// A greyscale rendering at 72 dpi by the real Ghostscript.
struct GreyPage {
  int width = 0, height = 0;
  std::string pixels;
  int At(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<size_t>((height - 1 - y) * width + x)]);
  }
  // Page point of frame point (x, y): the sheet is turned onto the page.
  int AtFrame(int x, int y) const { return At(61 + y, 50 + x); }
  // The darkest pixel within one point of frame point (x, y).
  int DarkestNear(int x, int y) const {
    int v = 255;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) v = std::min(v, AtFrame(x + dx, y + dy));
    return v;
  }
};

inline GreyPage Render(const fs::path& ps, std::string& messages) {
  RunOptions opt;
  opt.capture = true;
  opt.working_dir = ps.parent_path().string();
  const fs::path pgm = ps.parent_path() / "sheet.pgm";
  const ProgramResult r = RunProgram("gs", {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pgmraw", "-r72",
                                            "-sOutputFile=" + pgm.string(), "--", ps.filename().string()},
                                     opt);
  messages = r.out + r.err;
  GreyPage page;
  if (r.exit_code != 0) return page;
  const std::string data = ReadFile(pgm);
  std::istringstream in(data);
  // "P5", width, height and maxval, with comment lines between them.
  auto token = [&in] {
    std::string t;
    while (in >> t && t[0] == '#') std::getline(in, t);
    return t;
  };
  const std::string magic = token();
  page.width = std::atoi(token().c_str());
  page.height = std::atoi(token().c_str());
  const int maxval = std::atoi(token().c_str());
  in.get();
  if (magic != "P5" || maxval != 255) return GreyPage{};
  page.pixels = data.substr(static_cast<size_t>(in.tellg()));
  return page;
}

// Grey of shade n of the kit's palette on paper (out of 255).
inline int Grey(int shade) { return static_cast<int>(std::lround(255.0 * (shade <= 2 ? shade * 5 : 4 * shade + 3) / 63)); }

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

// The text whose centre is at frame point (x, y), or "<none>".
inline std::string CentredTextAt(const std::vector<PsText>& texts, int x, int y) {
  for (const PsText& t : texts) {
    if (std::abs(t.CentreX() - x) < 0.6 && std::abs(t.CentreY() - y) < 0.6) return t.text;
  }
  return "<none>";
}

// The text written at the left baseline point (x, y), or "<none>".
inline std::string LeftTextAt(const std::vector<PsText>& texts, double x, double y) {
  for (const PsText& t : texts) {
    if (std::abs(t.x - x) < 0.01 && std::abs(t.FrameY() - y) < 0.01) return t.text;
  }
  return "<none>";
}

}  // namespace kal::test
