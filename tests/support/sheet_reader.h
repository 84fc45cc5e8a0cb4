// Reading a results sheet back in tests: the texts of its PostScript with
// their places in the 640 x 480 frame, and its rendering by the real
// Ghostscript as a grey page.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace kal::test {

namespace fs = std::filesystem;

// A text of the sheet's PostScript: "(text) x y T" in the font of the last
// "n F", with the frame point of its centre (the kit writes y as 479 - y and
// a centred text's baseline 0.339 x size below its centre).
struct PsText {
  std::string text;
  double x = 0, y = 0;  // as written
  int size = 0;
  double CentreX() const { return x + 0.6 * size * static_cast<double>(text.size()) / 2; }
  double CentreY() const { return 479 - y - 0.339 * size; }
  double FrameY() const { return 479 - y; }
};

// The texts of a sheet's PostScript in drawing order (escapes undone).
std::vector<PsText> ParseTexts(const std::string& doc);
// The text whose centre is at frame point (x, y), or "<none>".
std::string CellAt(const std::vector<PsText>& texts, int x, int y);
// The text written at the left baseline point (x, y), or "<none>".
std::string TextAt(const std::vector<PsText>& texts, int x, int y);
// The size of the text written at (x, y), or 0.
int SizeAt(const std::vector<PsText>& texts, int x, int y);

// A greyscale rendering at 72 dpi by the real Ghostscript.
struct GreyPage {
  int width = 0, height = 0;
  std::string pixels;
  int At(int x, int y) const;
  // Page point of frame point (x, y): the sheet is turned onto the page.
  int AtFrame(int x, int y) const { return At(61 + y, 50 + x); }
  // The darkest pixel within one point of frame point (x, y).
  int DarkestNear(int x, int y) const;
};
// Renders the PostScript file; Ghostscript's messages go to `messages`. An
// empty page (width 0) when it failed.
GreyPage Render(const fs::path& ps, std::string& messages);
// Grey of shade n of the kit's palette on paper (out of 255).
int Grey(int shade);

}  // namespace kal::test
