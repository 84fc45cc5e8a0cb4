// The presenters' picture screen: a 256-colour indexed screen whose colour
// table decides what is seen. Colour 255 is the background and always white;
// colour 0 is the text colour, black while text shows and white while a
// picture is decoded; colours 0..254 carry the picture's palette while it is
// visible.
//
// A picture is never seen while it is drawn: it is decoded with every colour
// showing white, appears when its palette is loaded and disappears when the
// blank palette is loaded. Each load reaches the screen with one frame.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"
#include "platform/machine.h"
#include "presenter/pcx.h"

namespace kal {

constexpr uint8_t kBackgroundColour = 255;
constexpr uint8_t kTextColour = 0;
constexpr Rgb6 kWhite6{63, 63, 63};
constexpr Rgb6 kBlack6{0, 0, 0};

// The strip of the word or sentence the presenter draws; set by the presenter
// for each text. Its erase rectangle is (x - 4, y - 2) to (x + w + 4, y + 36).
struct TextStrip {
  int x = 0, y = 0, w = 0;
};

class PictureDisplay {
 public:
  explicit PictureDisplay(Machine& machine);
  ~PictureDisplay();
  PictureDisplay(const PictureDisplay&) = delete;
  PictureDisplay& operator=(const PictureDisplay&) = delete;

  // Where OpenPicture looks for pictures (default: the current directory).
  void SetPictureDir(std::filesystem::path dir) { picture_dir_ = std::move(dir); }

  // Switches to the picture mode and sets the colour conventions; ends with
  // a white screen held for 2 seconds.
  void InitPictureScreen();
  // Colour 255 white; the whole screen filled with it.
  void ClearPictureScreen();
  // Loads the blank palette, opens the picture (".pcx" added to a name
  // without a dot), reads its header and palette block and places it. A
  // missing file shows "Datei NAME nicht gefunden !" instead; a file that is
  // no usable PCX picture is closed and shows nothing.
  void OpenPicture(const std::string& name);
  // Decodes the open picture onto the screen while all colours show white,
  // then closes the file. Nothing when no picture was found.
  void DrawPictureHidden();
  // Loads the picture's palette into colours 0..254 (255 stays white) and
  // presents the frame; returns the monotonic time it reached the screen.
  int64_t ShowPicture();
  // Loads the blank palette and asks for the frame without waiting (safe in
  // a response loop), then whitens the picture's rectangle. Returns the time
  // of the request.
  int64_t HidePicture();
  // Colour 255 white; the erase rectangle of the text strip filled with it;
  // the frame is asked for without waiting.
  int64_t EraseTextStrip();

  // The same three changes without a frame of their own, for a frame that
  // is presented later (the onset frame the reaction-time clock starts
  // with) or once for several changes (the end of a display inside the
  // response loop). They neither allocate nor free anything.
  void LoadPictureColours();  // the shown colours: the picture's, or the blank ones without a picture
  void BlankPicture();        // the blank colours; the picture's rectangle whitened
  void WhitenTextStrip();     // colour 255 white; the text strip's erase rectangle whitened

  TextStrip& text_strip() { return strip_; }
  const TextStrip& text_strip() const { return strip_; }

  // --- drawing on the picture screen ---------------------------------------
  int max_x() const { return max_x_; }
  int max_y() const { return max_y_; }
  void SetRgb(int index, Rgb6 c);         // one colour register
  void SetColor(int colour) { colour_ = colour & 255; }
  int color() const { return colour_; }
  void SetFillColor(int colour) { fill_colour_ = colour & 255; }
  void PutPixel(int x, int y, int colour);
  void Bar(int x1, int y1, int x2, int y2);        // filled, fill colour, corners included
  void Rectangle(int x1, int y1, int x2, int y2);  // solid lines of width 1, drawing colour
  // The stroked small font, horizontal, sizes 1..9 (size 9 after start).
  void SetTextSize(int size);
  int text_size() const { return text_size_; }
  int TextWidth(std::string_view cp437) const;
  // Text with its top left corner at (x, y) in the drawing colour.
  void OutTextXY(int x, int y, std::string_view cp437);
  // Texts drawn since the last clear of the screen (for the screen log and tests).
  const std::vector<DrawnText>& texts() const { return texts_; }

  // --- state, for tests and the timing log ---------------------------------
  bool picture_found() const { return found_; }
  const PcxPlacement& placement() const { return place_; }
  const PcxPalette& picture_palette() const { return picture_palette_; }
  const std::array<Rgb6, 256>& blank_palette() const { return blank_; }
  PictureScreen& screen() { return m_.picture(); }

 private:
  class File;
  void LoadColours(const std::array<Rgb6, 256>& table);  // colours 0..254
  void FillRect(int x1, int y1, int x2, int y2, uint8_t colour);
  void Line(int x1, int y1, int x2, int y2, uint8_t colour);
  void ForgetTextsIn(int x1, int y1, int x2, int y2);
  void StripRect(int& x1, int& y1, int& x2, int& y2) const;

  Machine& m_;
  std::filesystem::path picture_dir_ = ".";
  int max_x_ = -1, max_y_ = -1;
  int colour_ = 0, fill_colour_ = 255, text_size_ = 9;
  std::array<Rgb6, 256> blank_{};
  PcxPalette picture_palette_{};
  std::unique_ptr<File> file_;
  PcxInfo info_;
  PcxPlacement place_;
  bool found_ = false;
  TextStrip strip_;
  std::vector<DrawnText> texts_;
};

}  // namespace kal
