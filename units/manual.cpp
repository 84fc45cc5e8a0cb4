// The manual viewer: a header box with the page's title, the text in a
// framed window below it and the keys in the status line, in the colours of
// the system's own screens.
#include "units/manual.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/files.h"
#include "units/screen.h"

namespace kal {

namespace {

constexpr int kTextTop = 5;       // the framed window, rows 5 to 24
constexpr int kTextBottom = 24;
constexpr int kTextRows = kTextBottom - kTextTop - 1;  // inside the frame
constexpr int kTextColumn = 4;    // window-relative column of the text
constexpr size_t kTextWidth = 75;   // columns 4 to 78, inside the frame
constexpr int kTextBackground = 1;
constexpr int kTextColour = 15;
constexpr int kStatusBackground = 13;
constexpr int kStatusColour = 15;
constexpr size_t kHeaderWidth = 62;

std::string FileOf(const std::string& page) { return page + ".txt"; }

// Tabs to blanks, then the line broken at blanks into pieces of the width.
void AppendWrapped(std::vector<std::string>& out, const std::string& line) {
  std::string text;
  const size_t lead = line.find_first_not_of(" \t");
  // A wrapped list entry keeps its indentation (at most 8 blanks).
  const size_t indent = lead == std::string::npos ? 0 : std::min<size_t>(lead, 8);
  for (char ch : line) {
    if (ch == '\t') {
      text.append(8 - text.size() % 8, ' ');
    } else if (ch != '\r' && ch != '\n') {
      // Codes below 32 are glyphs of the code page (the arrows 24 and 25).
      text.push_back(ch);
    }
  }
  while (text.size() > kTextWidth) {
    size_t cut = text.rfind(' ', kTextWidth);
    if (cut == std::string::npos || cut == 0) cut = kTextWidth;
    out.push_back(text.substr(0, cut));
    size_t next = cut;
    while (next < text.size() && text[next] == ' ') ++next;
    text = std::string(indent, ' ') + text.substr(next);
  }
  out.push_back(text);
}

std::string Fit(std::string s, size_t width) {
  if (s.size() > width) s.resize(width);
  s.resize(width, ' ');
  return s;
}

class Viewer {
 public:
  Viewer(Screen& screen, std::string page) : s_(screen) { Load(std::move(page)); }

  void Run() {
    for (;;) {
      Draw();
      const int k = s_.ReadKeyCodeRaw();
      const int last_top = std::max(0, static_cast<int>(body_.size()) - kTextRows);
      switch (k) {
        case key::kEsc: return;
        case key::kTab: {
          const auto& pages = ManualPages();
          auto it = std::find(pages.begin(), pages.end(), page_);
          Load(it == pages.end() || it + 1 == pages.end() ? pages.front() : *(it + 1));
          break;
        }
        case 256 + key::kUp: top_ = std::max(0, top_ - 1); break;
        case 256 + key::kDown: top_ = std::min(last_top, top_ + 1); break;
        case 256 + key::kPgUp: top_ = std::max(0, top_ - kTextRows); break;
        case 256 + key::kPgDn: top_ = std::min(last_top, top_ + kTextRows); break;
        case 256 + key::kHome: top_ = 0; break;
        case 256 + key::kEnd: top_ = last_top; break;
        default: break;  // every other key is ignored
      }
    }
  }

 private:
  void Load(std::string page) {
    page_ = std::move(page);
    std::vector<std::string> lines = LoadManualPage(s_, page_);
    title_ = lines.empty() ? std::string() : lines.front();
    body_.clear();
    for (size_t i = 1; i < lines.size(); ++i) AppendWrapped(body_, lines[i]);
    while (!body_.empty() && body_.back().empty()) body_.pop_back();
    top_ = 0;
  }

  void Draw() {
    const int n = static_cast<int>(body_.size());
    const int last = std::min(n, top_ + kTextRows);
    std::string where = n == 0 ? std::string()
                               : "Zeilen " + std::to_string(top_ + 1) + "-" + std::to_string(last) +
                                     " von " + std::to_string(n);
    const std::string file = std::string(kManualFolder) + "/" + FileOf(page_);
    std::string info = Fit(where, kHeaderWidth - file.size()) + file;
    s_.ShowHeader(Fit(Utf8ToCp437("Handbuch - ") + title_, kHeaderWidth), info, "F8");
    s_.OpenFrame(1, kTextTop, 80, kTextBottom, kTextBackground, true);
    Console& c = s_.console();
    c.TextColor(kTextColour);
    for (int r = 0; r < kTextRows && top_ + r < n; ++r) {
      c.GotoXY(kTextColumn, r + 2);
      c.Write(body_[static_cast<size_t>(top_ + r)]);
    }
    c.Window(1, 25, 80, 25);
    c.TextBackground(kStatusBackground);
    c.TextColor(kStatusColour);
    c.ClrScr();
    c.Write(Utf8ToCp437("  Bild↑ Bild↓ ↑ ↓ Pos1 Ende: blättern     Tab: nächste Seite     ESC: zurück"));
    c.SetCursorVisible(false);
  }

  Screen& s_;
  std::string page_;
  std::string title_;
  std::vector<std::string> body_;
  int top_ = 0;
};

}  // namespace

std::string TestPage(char letter) {
  const char l = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
  return std::string("test_") + l;
}

const std::vector<std::string>& ManualPages() {
  static const std::vector<std::string> pages = [] {
    std::vector<std::string> p = {kPageMenu, kPageQuickStart};
    for (char letter : {'n', 'c', 'o', 'g', 'p', 'q', 'r', 'j', 't'}) p.push_back(TestPage(letter));
    for (const char* page : {kPageBackup, kPageSetup, kPageExport}) p.emplace_back(page);
    return p;
  }();
  return pages;
}

std::vector<std::string> LoadManualPage(const Screen& screen, const std::string& page) {
  const std::string file = FileOf(page);
  std::optional<std::vector<std::string>> lines;
  if (IsSafeDosName(page)) {
    if (auto dir = FindFileNoCase(screen.dirs().program, kManualFolder)) {
      if (auto found = FindFileNoCase(*dir, file)) lines = ReadTextLines(*found);
    }
  }
  if (!lines || lines->empty()) {
    return {page, Utf8ToCp437("Die Handbuchseite " + std::string(kManualFolder) + "/" + file +
                              " fehlt im Programmverzeichnis.")};
  }
  return *lines;
}

void ShowManual(Screen& screen, const std::string& page) {
  const Console::Snapshot saved = screen.console().Save();
  const WindowState window = screen.window();
  Viewer(screen, page).Run();
  // The kit's own record of the window first (it moves the cursor), then
  // the cells, window, cursor and attribute as they were.
  screen.SetWindow(window.left, window.top, window.right, window.bottom, window.background);
  screen.console().Restore(saved);
}

}  // namespace kal
