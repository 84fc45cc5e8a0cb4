// The PostScript graphics kit: every drawing call is carried out twice, on
// the 640 x 480 graphics screen and into one PostScript document, so that a
// results sheet looks on screen as it will on paper.
//
// Drawing frame: x 0..640 to the right, y 0..480 downwards; one unit is one
// pixel on screen and one point on paper, where y is written as 479 - y. The
// kit adds no page transform of its own: callers place the frame on the
// portrait A4 page with PsTranslate and PsRotate (the results sheets turn it
// by 90 degrees so that it fills 480 x 640 points of the page).
//
// Text is Courier, CP437 bytes; on paper through a re-encoded Courier that
// prints umlauts and "ß", on screen with the small stroked font placed in the
// fixed Courier advance of 0.6 x size, so both are monospaced alike.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

class Machine;
class PrinterPort;

enum class PsOutput { kScreen, kFile, kPrinter };

// One text drawn since PsOpen, in frame coordinates as passed.
struct PsDrawnText {
  float x = 0, y = 0;
  int size = 0;
  std::string text;  // CP437
};

// Escapes CP437 text for a PostScript string literal: "(", ")" and "\" get a
// backslash, bytes outside printable ASCII become three-digit octal escapes.
std::string PsEscape(std::string_view cp437);

// The kit's encoding vector as PostScript source: "/KalEncoding [ ... ] def"
// with 256 glyph names (see courier::GlyphName).
std::string PsEncodingVector();

class PsKit {
 public:
  static constexpr int kFrameWidth = 640;
  static constexpr int kFrameHeight = 480;

  // The printer port receives the page when the output is "PRN"; it may be
  // given later (set_printer_port) but must be there before such a PsOpen.
  explicit PsKit(Machine& machine, PrinterPort* printer = nullptr);
  ~PsKit();
  PsKit(const PsKit&) = delete;
  PsKit& operator=(const PsKit&) = delete;

  void set_printer_port(PrinterPort* printer) { printer_ = printer; }
  // The document title (%%Title, which a PDF takes as its title); PsOpen
  // sets it to the output's file name, a caller may name the document
  // better afterwards.
  void set_title(std::string title) { title_ = std::move(title); }
  // Fixes the creator and date lines of the document head (an empty date
  // takes the machine's date and time at PsOpen), for reproducible output.
  void SetDocumentInfo(std::string creator, std::string creation_date);

  // Opens the graphics screen and the output: "PRN" in any case is the
  // printer port, an empty name the screen only, any other name a new file
  // (created now, written at PsClose). driver 0 detects (and becomes 9, VGA,
  // with mode 2, 640 x 480). Starts with colour 0, a white solid fill, a
  // solid line 0.25 wide, Courier 12 and the left/baseline anchor.
  void PsOpen(int16_t& driver, int16_t& mode, std::string_view driver_dir,
              const std::string& output);
  void PsOpen(const std::string& output);  // driver detect, no driver directory

  // Colour n becomes grey level 0, 5, 10 for n = 0, 1, 2 and 4n + 3 for
  // n = 3..15, out of 63.
  void PsGrayPalette();
  // Move and turn the PostScript axes; the screen is not affected.
  void PsTranslate(float x, float y);
  void PsRotate(float degrees);
  // style 0 solid, 1 dotted, 2 centre, 3 dashed, 4 the user pattern (16
  // bits, most significant first); width in points (screen: 3 pixels from
  // 1.5 points on, else 1).
  void PsSetLineStyle(int style, uint16_t pattern, float width);
  // font 4 is Courier (every font is drawn as Courier); angle in degrees
  // counter-clockwise; size in points.
  void PsSetFont(int font, float angle, uint16_t size);
  // pattern 1 solid (0: bars are not filled).
  void PsSetFillStyle(int pattern, int colour);
  // horizontal 0 left, 1 centre (2 right); vertical 0 baseline, 1 centre
  // (the baseline 0.339 x size below y).
  void PsSetTextAlign(int horizontal, int vertical);
  void PsSetColor(int colour);

  void PsLine(float x1, float y1, float x2, float y2);
  void PsRectangle(float x1, float y1, float x2, float y2);
  // Filled rectangle (fill colour), framed when outline; nothing when y1 = y2.
  void PsBar(float x1, float y1, float x2, float y2, bool outline);
  // Filled and framed front, then the side and with top the top face, as
  // lines offset by depth to the right and depth x 0.7071 upwards.
  void PsBar3D(float x1, float y1, float x2, float y2, float depth, bool top);
  void PsCircle(float x, float y, float radius);
  // The text at the anchor; an empty text draws nothing.
  void PsText(float x, float y, std::string_view cp437);
  // Printed width in whole points (nearest, halves up): 0.6 x size a byte.
  int PsTextWidth(std::string_view cp437) const;
  // The current font size.
  int PsTextHeight(std::string_view cp437) const;
  // One line written to the output unchanged. A line "showpage" ends the
  // page; the next drawing starts a new one.
  void PsRaw(std::string_view line);
  // The frame filled white, the pen back at (0, 0).
  void PsClearPage();
  // Draws the frame rectangle when asked, ends the page ("showpage"),
  // closes the output (file written, or the page sent to the printer port),
  // shows the screen and waits: for a key when wait is 1, else wait
  // milliseconds; then the text screen is back.
  void PsClose(float x1, float y1, float x2, float y2, uint16_t wait, bool frame);

  bool is_open() const { return open_; }
  PsOutput output() const { return output_; }
  // The PostScript of the last closed document (also for screen-only output).
  const std::string& document() const { return document_; }
  const std::vector<PsDrawnText>& texts() const { return texts_; }
  int pages() const { return pages_; }

  int color() const { return colour_; }
  int fill_color() const { return fill_colour_; }
  int font_size() const { return font_size_; }
  float line_width() const { return line_width_; }

 private:
  struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  };

  // PostScript side.
  void BeginPageIfNeeded();
  void Emit(std::string_view text);  // appended to the page body
  void UseColour(const std::string& setting);
  void UseLine(bool solid_only = false);
  void UseFont();
  std::string ColourSetting(int colour) const;
  void ExtendBox(double ux0, double uy0, double ux1, double uy1, double margin);
  void ExtendBoxLocal(const Matrix& m, double x0, double y0, double x1, double y1);
  void EmitPolyline(const std::vector<std::pair<float, float>>& points);
  std::string AssembleDocument() const;
  void Deliver();
  void InvalidatePsState();

  // Screen side.
  void ApplyScreenLine();
  void DrawScreenText(float x, float y, std::string_view cp437);
  void CalibrateScreenFont();

  Machine& machine_;
  PrinterPort* printer_ = nullptr;

  bool open_ = false;
  PsOutput output_ = PsOutput::kScreen;
  std::filesystem::path file_;
  int fd_ = -1;
  std::string title_;
  std::string creator_ = "KALVORIN";
  std::string fixed_date_;
  std::string creation_date_;

  // Document being built.
  std::string body_;
  std::string document_;
  int pages_ = 0;
  bool page_open_ = false;
  bool page_blank_ = true;
  Matrix ctm_;
  bool has_box_ = false;
  double box_x0_ = 0, box_y0_ = 0, box_x1_ = 0, box_y1_ = 0;

  // What the PostScript interpreter has in effect (empty: unknown).
  std::string ps_colour_, ps_width_, ps_dash_;
  int ps_font_size_ = -1;

  // Kit state.
  bool gray_ = false;
  std::array<uint8_t, 16> gray_levels_{};
  int colour_ = 0;
  int fill_pattern_ = 1, fill_colour_ = 15;
  int line_style_ = 0;
  uint16_t line_pattern_ = 0;
  float line_width_ = 0.25f;
  int font_ = 4;
  float font_angle_ = 0;
  int font_size_ = 12;
  int h_align_ = 0, v_align_ = 0;
  float pen_x_ = 0, pen_y_ = 0;
  std::vector<PsDrawnText> texts_;

  // Screen font measured once: cap height and baseline offset of the small
  // stroked font per unit of text scale.
  bool calibrated_ = false;
  double cap_per_scale_ = 0, baseline_per_scale_ = 0;
};

}  // namespace kal
