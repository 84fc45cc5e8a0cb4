/*
 * Takes a results sheet back apart for checks. Its PostScript text lines become a list of placed
 * strings, which the lookups search by centre or by baseline start, and the same file drawn by
 * Ghostscript becomes a grey page to probe pixel by pixel. A failed render yields a page of width
 * 0 with no pixels, so test the width before reading any.
 */
#include "support/sheet_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "platform/process.h"
#include "support/test_support.h"

namespace kal::test {

namespace {

// A backslash takes up to three octal digits, so \204 gives 2*64 + 4 = 132; before any other
// character it just drops out. The digit loop stops one past the last digit, hence the step back
// before the outer loop advances.
std::string Unescape(const std::string& s) {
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

// The result points into texts, so it lives no longer than that vector.
const PsText* FindAt(const std::vector<PsText>& texts, int x, int y) {
  for (const PsText& t : texts) {
    if (std::abs(t.x - x) < 0.01 && std::abs(t.FrameY() - y) < 0.01) return &t;
  }
  return nullptr;
}

}  // namespace

std::vector<PsText> ParseTexts(const std::string& doc) {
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

std::string CellAt(const std::vector<PsText>& texts, int x, int y) {
  for (const PsText& t : texts) {
    if (std::abs(t.CentreX() - x) < 0.6 && std::abs(t.CentreY() - y) < 0.6) return t.text;
  }
  return "<none>";
}

std::string TextAt(const std::vector<PsText>& texts, int x, int y) {
  const PsText* t = FindAt(texts, x, y);
  return t != nullptr ? t->text : "<none>";
}

int SizeAt(const std::vector<PsText>& texts, int x, int y) {
  const PsText* t = FindAt(texts, x, y);
  return t != nullptr ? t->size : 0;
}

int GreyPage::At(int x, int y) const {
  // Pixel rows are stored top first while y counts up from the bottom. The cast keeps white at 255
  // where plain char is signed.
  return static_cast<unsigned char>(pixels[static_cast<size_t>((height - 1 - y) * width + x)]);
}

int GreyPage::DarkestNear(int x, int y) const {
  int v = 255;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) v = std::min(v, AtFrame(x + dx, y + dy));
  return v;
}

GreyPage Render(const fs::path& ps, std::string& messages) {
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
  // Exactly one blank parts maxval from the pixels; skipping more could eat pixel bytes that look
  // like blanks.
  in.get();
  if (magic != "P5" || maxval != 255) return GreyPage{};
  page.pixels = data.substr(static_cast<size_t>(in.tellg()));
  if (page.pixels.size() < static_cast<size_t>(page.width * page.height)) return GreyPage{};
  return page;
}

// Shades 0 to 2 map to levels 0, 5 and 10 of 63, later ones to 4n + 3: shade 7 is level 31, which
// gives 125.
int Grey(int shade) { return static_cast<int>(std::lround(255.0 * (shade <= 2 ? shade * 5 : 4 * shade + 3) / 63)); }

}  // namespace kal::test
