/*
 * Draws each figure twice: as pixels on the machine's graphics screen and as PostScript text
 * gathered in body_. PsOpen picks the target from the output name and resets the drawing state;
 * drawing calls begin a page when none is open; PsClose ends the page, wraps body_ in head and
 * prolog, and delivers the result. Coordinates come in with y growing downwards, and UserY turns
 * them over for the paper. The ps_ fields remember what the interpreter was last told, so a
 * setting is written only when it changes, while ctm_ follows the axes for the bounding box.
 */
#include "framework/ps_kit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <utility>

#include "framework/courier_metrics.h"
#include "framework/printer_port.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace kal {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kVerticalCentre = 0.339;  // baseline below y, times size
constexpr double kDepthRise = 0.7071;      // rise of a 3-D bar per unit depth
constexpr int kGraphicsDriverVga = 9;
constexpr int kGraphicsModeVgaHi = 2;
constexpr size_t kMaxStringRun = 200;  // PostScript lines stay below 255 bytes

// A coordinate or value: at most 3 decimals, no trailing zeros.
std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  // Zeros are stripped only as far as the point, so 100.000 becomes "100" and 12.500 becomes
  // "12.5".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A tiny negative value such as -0.0004 is printed as "-0.000" and stripped to "-0".
  if (s == "-0") s = "0";
  return s;
}

// One pixel is one PostScript unit: screen row 0 lies at 479, row 479 at 0.
double UserY(double y) { return 479.0 - y; }

int Px(double v) { return static_cast<int>(std::lround(v)); }

bool IsPrinterName(const std::string& name) {
  if (name.size() != 3) return false;
  auto up = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  return up(name[0]) == 'P' && up(name[1]) == 'R' && up(name[2]) == 'N';
}

int DosCodeOf(int err) {
  switch (err) {
    case ENOENT: return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kDosAccessDenied;
    default: return kDosWriteFault;
  }
}

// Printable ASCII only, for comment lines of the document head.
std::string CommentText(std::string_view s) {
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // DSC comments are ASCII: the German letters of CP437 are spelt out.
    switch (u) {
      case 0x84: out += "ae"; continue;
      case 0x94: out += "oe"; continue;
      case 0x81: out += "ue"; continue;
      case 0x8E: out += "Ae"; continue;
      case 0x99: out += "Oe"; continue;
      case 0x9A: out += "Ue"; continue;
      case 0xE1: out += "ss"; continue;
      default: break;
    }
    // Line breaks turn into '?' too, so the text cannot run out of its comment line.
    out += (u >= 0x20 && u < 0x7F) ? c : '?';
  }
  return out;
}

// Dash array of a line style; empty for solid.
std::vector<int> DashOf(int style, uint16_t pattern) {
  switch (style) {
    case 1: return {2, 2};
    case 2: return {6, 3, 4, 3};
    case 3: return {5, 3};
    case 4: break;
    default: return {};
  }
  // A pattern that is all off or all on has no edge to start a run from; it is drawn solid.
  if (pattern == 0 || pattern == 0xFFFF) return {};
  // Rotate until the pattern starts an "on" run, then measure the runs.
  uint16_t p = pattern;
  for (int r = 0; r < 16; ++r) {
    // Top bit on and bottom bit off means that, going round, an "on" run starts at the top. 0x0FF0
    // is turned four times to 0xFF00, which gives the runs 8 and 8.
    if ((p & 0x8000) && !(p & 1)) break;
    p = static_cast<uint16_t>((p << 1) | (p >> 15));
  }
  std::vector<int> runs;
  int bit = 1, len = 0;
  for (int i = 15; i >= 0; --i) {
    const int b = (p >> i) & 1;
    if (b == bit) {
      ++len;
    } else {
      runs.push_back(len);
      bit = b;
      len = 1;
    }
  }
  runs.push_back(len);
  // PostScript repeats the array in a cycle, so an odd number of runs would swap on and off at
  // each repeat.
  if (runs.size() % 2 == 1) runs.push_back(0);
  return runs;
}

// The screen has no counterpart here for style 4: a line with its own pattern is solid on the
// screen and dashed only on paper.
LineStyle ScreenStyleOf(int style) {
  switch (style) {
    case 1: return LineStyle::kDotted;
    case 2: return LineStyle::kCenter;
    case 3: return LineStyle::kDashed;
    default: return LineStyle::kSolid;
  }
}

// The operators take their operands in the order the drawing calls write them. In L and RP, "4 2
// roll" brings the first point to the top of the stack for moveto; RP then goes right by the
// width, up by the height and back. The text leaves KalDict open, so that the encoding vector
// appended after it is defined in there as well.
const char* const kProlog =
    "/KalDict 16 dict def\n"
    "KalDict begin\n"
    "/L { 4 2 roll newpath moveto lineto stroke } bind def\n"
    "/RP { 4 2 roll newpath moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath } bind def\n"
    "/RS { RP stroke } bind def\n"
    "/RF { RP fill } bind def\n"
    "/C { newpath 0 360 arc stroke } bind def\n"
    "/T { moveto show } bind def\n"
    "/F { /KalCourier findfont exch scalefont setfont } bind def\n";

// Copies Courier without its FID entry, as definefont requires, and gives the copy the CP437
// encoding. The page size is set inside "stopped", so a device that refuses it still prints, and
// cleartomark removes whatever is left on the stack. KalDict stays open for the pages.
const char* const kSetup =
    "KalDict begin\n"
    "/Courier findfont dup length dict begin\n"
    "  { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
    "  /Encoding KalEncoding def\n"
    "  currentdict\n"
    "end\n"
    "/KalCourier exch definefont pop\n"
    "%%BeginFeature: *PageSize A4\n"
    "[{ << /PageSize [595 842] >> setpagedevice } stopped cleartomark\n"
    "%%EndFeature\n";

}  // namespace

std::string PsEscape(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + 8);
  for (char ch : cp437) {
    const auto c = static_cast<unsigned char>(ch);
    // These three would end the string, nest it or start an escape.
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      // Three octal digits each time, so a digit that follows is not taken into the code: 0x81
      // becomes \201. PsText counts on this length when it splits strings.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string PsEncodingVector() {
  std::string out = "/KalEncoding [\n";
  for (int row = 0; row < 256; row += 8) {
    // The position in the array is the CP437 code, so the names must come out in order and without
    // gaps.
    for (int c = row; c < row + 8; ++c) {
      out += '/';
      out += courier::GlyphName(static_cast<uint8_t>(c));
      out += (c % 8 == 7) ? '\n' : ' ';
    }
  }
  out += "] def\n";
  return out;
}

// The printer is not owned and may be null; only output to PRN needs it.
PsKit::PsKit(Machine& machine, PrinterPort* printer) : machine_(machine), printer_(printer) {}

// Closes the file of a document that never reached PsClose; its gathered text is lost.
PsKit::~PsKit() {
  if (fd_ >= 0) ::close(fd_);
}

void PsKit::SetDocumentInfo(std::string creator, std::string creation_date) {
  // The creator is read when PsClose assembles the document, the date already in PsOpen, which
  // takes the clock if the date is empty.
  creator_ = std::move(creator);
  fixed_date_ = std::move(creation_date);
}

// --- opening ---------------------------------------------------------------

void PsKit::PsOpen(const std::string& output) {
  int16_t driver = 0, mode = 0;
  PsOpen(driver, mode, "", output);
}

void PsKit::PsOpen(int16_t& driver, int16_t& mode, std::string_view /*driver_dir*/,
                   const std::string& output) {
  // Driver 0 asks for detection, and the caller gets the chosen pair back. Any other request must
  // name exactly this pair.
  if (driver == 0) {
    driver = kGraphicsDriverVga;
    mode = kGraphicsModeVgaHi;
  } else if (driver != kGraphicsDriverVga || mode != kGraphicsModeVgaHi) {
    FailRunTime(0, "error [initgraph] graphics mode not available (driver " +
                       std::to_string(driver) + ", mode " + std::to_string(mode) + ")");
  }
  if (fd_ >= 0) {  // a document left open: dropped
    ::close(fd_);
    fd_ = -1;
  }

  if (output.empty()) {
    output_ = PsOutput::kScreen;
    title_ = "screen";
  } else if (IsPrinterName(output)) {
    // Checked now, so a missing printer is noticed before anything is drawn.
    if (printer_ == nullptr) FailRunTime(kDosWriteFault, "PRN (keine Druckerschnittstelle)");
    output_ = PsOutput::kPrinter;
    title_ = "PRN";
  } else {
    output_ = PsOutput::kFile;
    file_ = output;
    // A sheet holds patient data: for the owner only.
    fd_ = OpenPrivateFile(file_, PrivateOpen::kTruncate);
    if (fd_ < 0) {
      // Saved before the message is built, since that may change errno.
      const int err = errno;
      FailRunTime(DosCodeOf(err), "Anlegen von " + output, err);
    }
    title_ = file_.filename().string();
  }

  if (fixed_date_.empty()) {
    const DateTime t = machine_.LocalTime();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    creation_date_ = buf;
  } else {
    creation_date_ = fixed_date_;
  }

  open_ = true;
  // The last document stays in document_ and texts_ until this point, so it can still be used
  // after PsClose.
  body_.clear();
  document_.clear();
  texts_.clear();
  pages_ = 0;
  page_open_ = false;
  page_blank_ = true;
  ctm_ = Matrix{};
  has_box_ = false;
  InvalidatePsState();

  // The grey palette does not carry over from one document to the next, so PsGrayPalette has to be
  // called after PsOpen.
  gray_ = false;
  colour_ = 0;
  fill_pattern_ = 1;
  fill_colour_ = 15;
  line_style_ = 0;
  line_pattern_ = 0;
  line_width_ = 0.25f;
  font_ = 4;
  font_angle_ = 0;
  font_size_ = 12;
  h_align_ = v_align_ = 0;
  pen_x_ = pen_y_ = 0;

  // The screen stays in graphics mode until PsClose returns it to text.
  machine_.SetMode(DisplayMode::kGraphics);
  Graphics& g = machine_.graphics();
  g.ResetPalette();
  g.ClearDevice();
  g.SetColor(colour_);
  g.SetFillStyle(FillStyle::kSolid, fill_colour_);
  ApplyScreenLine();
}

// --- state -----------------------------------------------------------------

void PsKit::PsGrayPalette() {
  gray_ = true;
  Graphics& g = machine_.graphics();
  for (int n = 0; n < 16; ++n) {
    // Levels run from 0 to 63: colours 0 to 2 give 0, 5 and 10, colour 3 gives 15 and colour 15
    // gives 63. Adding 31 before dividing by 63 rounds to the nearest screen value, so level 15
    // becomes 61.
    const int level = n == 0 ? 0 : n == 1 ? 5 : n == 2 ? 10 : 4 * n + 3;
    gray_levels_[n] = static_cast<uint8_t>(level);
    const auto v = static_cast<uint8_t>((level * 255 + 31) / 63);
    g.SetPalette(n, Rgb{v, v, v});
  }
  ps_colour_.clear();
}

void PsKit::PsTranslate(float x, float y) {
  BeginPageIfNeeded();
  Emit(Num(x) + " " + Num(y) + " translate\n");
  // The shift is measured along the current axes, so after a rotation it moves the origin in the
  // turned direction. Only the paper moves; the screen drawing stays where it was. Positive y goes
  // up here, as UserY is not applied.
  ctm_.e += ctm_.a * x + ctm_.c * y;
  ctm_.f += ctm_.b * x + ctm_.d * y;
}

void PsKit::PsRotate(float degrees) {
  BeginPageIfNeeded();
  Emit(Num(degrees) + " rotate\n");
  const double r = degrees * kPi / 180.0;
  const double cs = std::cos(r), sn = std::sin(r);
  // The four values are computed from the old ones, so a copy is needed. From the default axes, 90
  // degrees gives a=0, b=1, c=-1, d=0: x now runs up the page.
  const Matrix m = ctm_;
  ctm_.a = m.a * cs + m.c * sn;
  ctm_.b = m.b * cs + m.d * sn;
  ctm_.c = -m.a * sn + m.c * cs;
  ctm_.d = -m.b * sn + m.d * cs;
}

void PsKit::PsSetLineStyle(int style, uint16_t pattern, float width) {
  line_style_ = style;
  line_pattern_ = pattern;
  line_width_ = width;
  // The screen takes the style at once; the paper gets it with the next stroke, through UseLine.
  ApplyScreenLine();
}

void PsKit::PsSetFont(int font, float angle, uint16_t size) {
  font_ = font;
  font_angle_ = angle;
  font_size_ = size;
}

void PsKit::PsSetFillStyle(int pattern, int colour) {
  fill_pattern_ = pattern;
  // Keeps the number within the 16 palette entries, which also index gray_levels_; 16 wraps to 0.
  fill_colour_ = colour & 15;
}

void PsKit::PsSetTextAlign(int horizontal, int vertical) {
  h_align_ = horizontal;
  v_align_ = vertical;
}

void PsKit::PsSetColor(int colour) {
  colour_ = colour & 15;
  machine_.graphics().SetColor(colour_);
}

int PsKit::PsTextWidth(std::string_view cp437) const {
  return courier::WholeWidth(cp437, font_size_);
}

int PsKit::PsTextHeight(std::string_view) const { return font_size_; }

// --- drawing ---------------------------------------------------------------

void PsKit::PsLine(float x1, float y1, float x2, float y2) {
  Graphics& g = machine_.graphics();
  g.SetColor(colour_);
  ApplyScreenLine();
  g.Line(Px(x1), Px(y1), Px(x2), Px(y2));

  // Must come before UseColour and UseLine: a new page forgets the remembered settings, and they
  // have to be written after its page header.
  BeginPageIfNeeded();
  UseColour(ColourSetting(colour_));
  UseLine();
  Emit(Num(x1) + " " + Num(UserY(y1)) + " " + Num(x2) + " " + Num(UserY(y2)) + " L\n");
  // A stroke spreads to both sides of its path, so half the line width is added around it.
  ExtendBox(x1, UserY(y1), x2, UserY(y2), line_width_ / 2.0);
  page_blank_ = false;
}

void PsKit::PsRectangle(float x1, float y1, float x2, float y2) {
  Graphics& g = machine_.graphics();
  g.SetColor(colour_);
  ApplyScreenLine();
  g.Rectangle(Px(std::min(x1, x2)), Px(std::min(y1, y2)), Px(std::max(x1, x2)),
              Px(std::max(y1, y2)));

  BeginPageIfNeeded();
  UseColour(ColourSetting(colour_));
  UseLine();
  // PostScript wants the lower left corner, which has the larger screen y. The corners (10,20) and
  // (110,70) give "10 409 100 50 RS".
  const double ux = std::min(x1, x2), uy = UserY(std::max(y1, y2));
  const double w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  Emit(Num(ux) + " " + Num(uy) + " " + Num(w) + " " + Num(h) + " RS\n");
  ExtendBox(ux, uy, ux + w, uy + h, line_width_ / 2.0);
  page_blank_ = false;
}

void PsKit::PsBar(float x1, float y1, float x2, float y2, bool outline) {
  // A bar without height leaves no mark, not even its outline.
  if (y1 == y2) return;
  const float left = std::min(x1, x2), right = std::max(x1, x2);
  const float top = std::min(y1, y2), bottom = std::max(y1, y2);
  Graphics& g = machine_.graphics();
  // Pattern 0 means no filling; any other pattern fills solid.
  if (fill_pattern_ != 0) {
    g.SetFillStyle(FillStyle::kSolid, fill_colour_);
    g.Bar(Px(left), Px(top), Px(right), Px(bottom));
  }
  if (outline) {
    g.SetColor(colour_);
    ApplyScreenLine();
    g.Rectangle(Px(left), Px(top), Px(right), Px(bottom));
  }

  BeginPageIfNeeded();
  const double ux = left, uy = UserY(bottom), w = right - left, h = bottom - top;
  const std::string rect = Num(ux) + " " + Num(uy) + " " + Num(w) + " " + Num(h);
  if (fill_pattern_ != 0) {
    UseColour(ColourSetting(fill_colour_));
    Emit(rect + " RF\n");
    ExtendBox(ux, uy, ux + w, uy + h, 0);
  }
  // Stroked after the filling, which would otherwise cover the inner half of the line.
  if (outline) {
    UseColour(ColourSetting(colour_));
    UseLine();
    Emit(rect + " RS\n");
    ExtendBox(ux, uy, ux + w, uy + h, line_width_ / 2.0);
  }
  page_blank_ = false;
}

void PsKit::PsBar3D(float x1, float y1, float x2, float y2, float depth, bool top) {
  const float left = std::min(x1, x2), right = std::max(x1, x2);
  const float upper = std::min(y1, y2), lower = std::max(y1, y2);
  const float rise = depth * static_cast<float>(kDepthRise);
  // The outline is drawn separately because PsBar skips a bar of no height, while the front
  // rectangle should still show.
  PsBar(left, upper, right, lower, false);
  PsRectangle(left, upper, right, lower);
  if (depth == 0) return;

  // With depth 10 the back edges lie 10 to the right and 7.071 higher. The side starts at the
  // front's upper right corner and ends at the lower right one.
  std::vector<std::pair<float, float>> side = {
      {right, upper}, {right + depth, upper - rise}, {right + depth, lower - rise}, {right, lower}};
  // Ends where the side has its second point, so the edge they share is not drawn twice.
  std::vector<std::pair<float, float>> cap = {
      {left, upper}, {left + depth, upper - rise}, {right + depth, upper - rise}};

  Graphics& g = machine_.graphics();
  g.SetColor(colour_);
  ApplyScreenLine();
  auto screen_polyline = [&g](const std::vector<std::pair<float, float>>& pts) {
    for (size_t i = 1; i < pts.size(); ++i)
      g.Line(Px(pts[i - 1].first), Px(pts[i - 1].second), Px(pts[i].first), Px(pts[i].second));
  };
  screen_polyline(side);
  if (top) screen_polyline(cap);

  EmitPolyline(side);
  if (top) EmitPolyline(cap);
}

void PsKit::PsCircle(float x, float y, float radius) {
  Graphics& g = machine_.graphics();
  g.SetColor(colour_);
  ApplyScreenLine();
  g.Circle(Px(x), Px(y), Px(radius));

  BeginPageIfNeeded();
  UseColour(ColourSetting(colour_));
  UseLine(/*solid_only=*/true);  // circles ignore the line style, as on screen
  Emit(Num(x) + " " + Num(UserY(y)) + " " + Num(radius) + " C\n");
  const double m = radius + line_width_ / 2.0;
  ExtendBox(x - m, UserY(y) - m, x + m, UserY(y) + m, 0);
  page_blank_ = false;
}

void PsKit::PsText(float x, float y, std::string_view cp437) {
  if (cp437.empty()) return;
  // Logged with the position as given, before the alignment shifts it.
  texts_.push_back(PsDrawnText{x, y, font_size_, std::string(cp437)});
  DrawScreenText(x, y, cp437);

  const double size = font_size_;
  const double w = courier::Width(cp437, size);
  // Alignment 1 centres the text on x, 2 ends it there, anything else starts it there. Vertical
  // alignment 1 puts the baseline 0.339 of the size lower, 4.068 units at size 12.
  const double dx = h_align_ == 1 ? -w / 2 : h_align_ == 2 ? -w : 0.0;
  const double dy = v_align_ == 1 ? -kVerticalCentre * size : 0.0;  // upwards positive

  BeginPageIfNeeded();
  UseColour(ColourSetting(colour_));
  UseFont();

  // The string, split into continued lines when long.
  const std::string escaped = PsEscape(cp437);
  std::string literal = "(";
  size_t run = 0;
  for (size_t i = 0; i < escaped.size(); ++i) {
    // Keep an escape sequence together.
    size_t n = 1;
    // PsEscape writes a backslash with three octal digits or with one sign, so the next character
    // tells whether 4 or 2 bytes belong together.
    if (escaped[i] == '\\') n = (i + 1 < escaped.size() && escaped[i + 1] >= '0' && escaped[i + 1] <= '7') ? 4 : 2;
    // A backslash at the end of a line is dropped by PostScript together with the line break. With
    // 198 bytes in the run, a 4-byte escape would make 202, so it moves to the next line whole.
    if (run + n > kMaxStringRun) {
      literal += "\\\n";
      run = 0;
    }
    literal.append(escaped, i, n);
    run += n;
    i += n - 1;
  }
  literal += ")";

  const double ux = x, uy = UserY(y);
  Matrix local = ctm_;
  // Only the copy of the axes is moved and turned. It serves the bounding box below, while ctm_
  // keeps describing the page.
  if (font_angle_ == 0) {
    Emit(literal + " " + Num(ux + dx) + " " + Num(uy + dy) + " T\n");
    local.e += local.a * ux + local.c * uy;
    local.f += local.b * ux + local.d * uy;
  } else {
    // grestore undoes the shift and the turn. Colour and font were set before gsave, so the
    // remembered settings still hold afterwards.
    Emit("gsave " + Num(ux) + " " + Num(uy) + " translate " + Num(font_angle_) + " rotate " +
         literal + " " + Num(dx) + " " + Num(dy) + " T grestore\n");
    local.e += local.a * ux + local.c * uy;
    local.f += local.b * ux + local.d * uy;
    const double r = font_angle_ * kPi / 180.0, cs = std::cos(r), sn = std::sin(r);
    const Matrix m = local;
    local.a = m.a * cs + m.c * sn;
    local.b = m.b * cs + m.d * sn;
    local.c = -m.a * sn + m.c * cs;
    local.d = -m.b * sn + m.d * cs;
  }
  ExtendBoxLocal(local, dx, dy + courier::kBottom * size / 1000.0, dx + w,
                 dy + courier::kTop * size / 1000.0);
  page_blank_ = false;
}

void PsKit::PsRaw(std::string_view line) {
  BeginPageIfNeeded();
  Emit(line);
  Emit("\n");
  // The line may have changed anything the interpreter holds.
  InvalidatePsState();
  size_t b = line.find_first_not_of(" \t\r");
  size_t e = line.find_last_not_of(" \t\r");
  // The page counts as ended only if showpage stands alone on the line. The next drawing call then
  // begins a new, numbered page.
  if (b != std::string_view::npos && line.substr(b, e - b + 1) == "showpage") page_open_ = false;
  page_blank_ = false;
}

void PsKit::PsClearPage() {
  // The screen turns white as a new page, and the texts of the page before
  // are forgotten (the screen log then shows this page alone).
  Graphics& g = machine_.graphics();
  // The background colour is changed only for the clearing and put back afterwards.
  const int background = g.bk_color();
  g.SetViewPort(0, 0, kFrameWidth - 1, kFrameHeight - 1, true);
  g.SetBkColor(15);
  g.ClearViewPort();
  g.SetBkColor(background);
  pen_x_ = pen_y_ = 0;

  // A page not yet begun, or begun with nothing on it, is white already.
  if (!page_open_ || page_blank_) return;
  // PostScript cannot take marks back, so the page is painted over in white and goes on as the
  // same page. Setting the white through UseColour lets the next drawing call notice that its own
  // colour must be written again.
  UseColour("1 setgray");
  Emit("0 " + Num(UserY(kFrameHeight)) + " " + std::to_string(kFrameWidth) + " " +
       std::to_string(kFrameHeight) + " RF\n");
  ExtendBox(0, UserY(kFrameHeight), kFrameWidth, UserY(0), 0);
}

void PsKit::PsClose(float x1, float y1, float x2, float y2, uint16_t wait, bool frame) {
  if (!open_) return;
  if (frame) PsRectangle(x1, y1, x2, y2);
  // A document without any drawing still gets one empty page, but a page already ended through
  // PsRaw is not followed by a second one.
  if (page_open_ || pages_ == 0) {
    BeginPageIfNeeded();
    Emit("showpage\n");
    page_open_ = false;
  }
  document_ = AssembleDocument();
  body_.clear();
  // Marked closed before delivery, so a further PsClose after a failed delivery does nothing.
  open_ = false;
  Deliver();

  try {
    machine_.Present();
    // 0 goes on at once, 1 waits for a key, and a larger value is a time in milliseconds. The
    // catch below brings text mode back even if the waiting is broken off by an exception.
    if (wait == 1) {
      if (machine_.ReadKey() == 0) machine_.ReadKey();  // extended key: its scan code
    } else if (wait > 1) {
      const int64_t deadline = machine_.NowNs() + static_cast<int64_t>(wait) * 1000000;
      while (machine_.NowNs() < deadline) machine_.IdleUntil(deadline);
    }
  } catch (...) {
    machine_.SetMode(DisplayMode::kText);
    throw;
  }
  machine_.SetMode(DisplayMode::kText);
}

// --- PostScript helpers ----------------------------------------------------

void PsKit::BeginPageIfNeeded() {
  if (page_open_) return;
  ++pages_;
  body_ += "%%Page: " + std::to_string(pages_) + " " + std::to_string(pages_) + "\n";
  page_open_ = true;
  page_blank_ = true;
  ctm_ = Matrix{};  // showpage restored the default axes
  InvalidatePsState();
}

void PsKit::Emit(std::string_view text) { body_ += text; }

// Empty texts and size -1 match no real setting, so the next Use call of each kind writes its
// setting again.
void PsKit::InvalidatePsState() {
  ps_colour_.clear();
  ps_width_.clear();
  ps_dash_.clear();
  ps_font_size_ = -1;
}

std::string PsKit::ColourSetting(int colour) const {
  colour &= 15;
  // The level goes from 0..63 to 0..1: colour 8 has level 35 and gives "0.556 setgray".
  if (gray_) return Num(gray_levels_[colour] / 63.0) + " setgray";
  const Rgb c = StandardPalette()[colour];
  if (c.r == c.g && c.g == c.b) return Num(c.r / 255.0) + " setgray";
  return Num(c.r / 255.0) + " " + Num(c.g / 255.0) + " " + Num(c.b / 255.0) + " setrgbcolor";
}

void PsKit::UseColour(const std::string& setting) {
  // Compares the finished PostScript text, so two colour numbers that print alike cause no new
  // setting.
  if (ps_colour_ == setting) return;
  Emit(setting + "\n");
  ps_colour_ = setting;
}

void PsKit::UseLine(bool solid_only) {
  const std::string width = Num(line_width_) + " setlinewidth";
  if (ps_width_ != width) {
    Emit(width + "\n");
    ps_width_ = width;
  }
  std::string dash = "[";
  if (!solid_only) {
    const std::vector<int> runs = DashOf(line_style_, line_pattern_);
    for (size_t i = 0; i < runs.size(); ++i) dash += (i ? " " : "") + std::to_string(runs[i]);
  }
  // An empty array means solid, and style 3 gives "[5 3] 0 setdash". After a circle the remembered
  // text is the solid one, so a dashed line that follows sets its dash anew.
  dash += "] 0 setdash";
  if (ps_dash_ != dash) {
    Emit(dash + "\n");
    ps_dash_ = dash;
  }
}

void PsKit::UseFont() {
  if (ps_font_size_ == font_size_) return;
  Emit(std::to_string(font_size_) + " F\n");
  ps_font_size_ = font_size_;
}

void PsKit::EmitPolyline(const std::vector<std::pair<float, float>>& points) {
  BeginPageIfNeeded();
  UseColour(ColourSetting(colour_));
  UseLine();
  // One path with a single stroke, so the corners are joined instead of being the ends of separate
  // lines.
  std::string s = "newpath";
  for (size_t i = 0; i < points.size(); ++i) {
    const double ux = points[i].first, uy = UserY(points[i].second);
    s += " " + Num(ux) + " " + Num(uy) + (i == 0 ? " moveto" : " lineto");
    ExtendBox(ux, uy, ux, uy, line_width_ / 2.0);
  }
  Emit(s + " stroke\n");
  page_blank_ = false;
}

void PsKit::ExtendBox(double ux0, double uy0, double ux1, double uy1, double margin) {
  Matrix m = ctm_;
  ExtendBoxLocal(m, std::min(ux0, ux1) - margin, std::min(uy0, uy1) - margin,
                 std::max(ux0, ux1) + margin, std::max(uy0, uy1) + margin);
}

void PsKit::ExtendBoxLocal(const Matrix& m, double x0, double y0, double x1, double y1) {
  const double xs[2] = {x0, x1}, ys[2] = {y0, y1};
  // Maps all four corners, because on turned axes any of them may be the outermost one.
  for (double x : xs) {
    for (double y : ys) {
      const double dx = m.a * x + m.c * y + m.e;
      const double dy = m.b * x + m.d * y + m.f;
      if (!has_box_) {
        box_x0_ = box_x1_ = dx;
        box_y0_ = box_y1_ = dy;
        has_box_ = true;
      } else {
        box_x0_ = std::min(box_x0_, dx);
        box_x1_ = std::max(box_x1_, dx);
        box_y0_ = std::min(box_y0_, dy);
        box_y1_ = std::max(box_y1_, dy);
      }
    }
  }
}

std::string PsKit::AssembleDocument() const {
  // Stays at zeros when nothing was drawn. Otherwise one box covers the marks of every page, since
  // only PsOpen resets it.
  std::string box = "0 0 0 0";
  if (has_box_) {
    // Outward to whole points; a hair of slack absorbs rounding of the axes.
    auto lo = [](double v) { return static_cast<long>(std::floor(v + 1e-6)); };
    // 200.0000001 gives 200 instead of 201, and a lower edge at 99.9999999 gives 100 instead of
    // 99.
    auto hi = [](double v) { return static_cast<long>(std::ceil(v - 1e-6)); };
    box = std::to_string(lo(box_x0_)) + " " + std::to_string(lo(box_y0_)) + " " +
          std::to_string(hi(box_x1_)) + " " + std::to_string(hi(box_y1_));
  }
  // The head needs the box and the page count, which are known only once drawing has ended; that
  // is why the pages are gathered separately.
  std::string doc;
  doc.reserve(body_.size() + 4096);
  doc += "%!PS-Adobe-3.0\n";
  doc += "%%Creator: " + CommentText(creator_) + "\n";
  doc += "%%Title: " + CommentText(title_) + "\n";
  doc += "%%CreationDate: " + CommentText(creation_date_) + "\n";
  doc += "%%BoundingBox: " + box + "\n";
  doc += "%%DocumentMedia: A4 595 842 80 () ()\n";
  doc += "%%DocumentNeededResources: font Courier\n";
  doc += "%%Pages: " + std::to_string(pages_) + "\n";
  doc += "%%PageOrder: Ascend\n";
  doc += "%%EndComments\n";
  doc += "%%BeginProlog\n";
  doc += kProlog;
  doc += PsEncodingVector();
  doc += "end\n";
  doc += "%%EndProlog\n";
  doc += "%%BeginSetup\n";
  doc += "%%IncludeResource: font Courier\n";
  doc += kSetup;
  doc += "%%EndSetup\n";
  doc += body_;
  doc += "%%Trailer\n";
  // Closes the KalDict that the setup left open for the pages.
  doc += "end\n";
  doc += "%%EOF\n";
  return doc;
}

void PsKit::Deliver() {
  switch (output_) {
    case PsOutput::kScreen:
      return;
    case PsOutput::kPrinter:
      // The whole document goes out in one call and so forms a single print job.
      if (printer_ == nullptr || !printer_->Send(document_))
        FailRunTime(kDosWriteFault, "PRN");
      return;
    case PsOutput::kFile: {
      size_t done = 0;
      while (done < document_.size()) {
        const ssize_t n = ::write(fd_, document_.data() + done, document_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a failure too, or the loop would never end.
        if (n <= 0) {
          const int err = errno;
          ::close(fd_);
          // Cleared before the failure is reported, so the destructor does not close the
          // descriptor again.
          fd_ = -1;
          FailRunTime(kDosWriteFault, "Schreiben in " + file_.string(), err);
        }
        done += static_cast<size_t>(n);
      }
      const int rc = ::close(fd_);
      fd_ = -1;
      // The literal is split because the "e" would otherwise be read as another hex digit of \xE1.
      if (rc != 0) FailRunTime(kDosWriteFault, "Schlie\xE1" "en von " + file_.string(), errno);
      return;
    }
  }
}

// --- screen helpers --------------------------------------------------------

void PsKit::ApplyScreenLine() {
  // The screen knows two widths here: 3 pixels from 1.5 upwards, otherwise 1, so the default 0.25
  // is still visible.
  machine_.graphics().SetLineStyle(ScreenStyleOf(line_style_), line_width_ >= 1.5f ? 3 : 1);
}

void PsKit::CalibrateScreenFont() {
  if (calibrated_) return;
  calibrated_ = true;
  // Draw a capital on a scratch screen and measure it, so the screen text
  // gets Courier's proportions whatever the stroked font's design size.
  constexpr double kProbeScale = 4.0;
  constexpr int kProbeX = 100, kProbeY = 300;
  Graphics probe;
  probe.SetColor(15);
  probe.SetTextJustify(HJustify::kLeft, VJustify::kBottom);
  probe.SetTextScale(kSmallFont, kProbeScale);
  // An "H" stands on the baseline and reaches full capital height, so its lowest and highest pixel
  // rows give both measures.
  probe.OutTextXY(kProbeX, kProbeY, "H");
  int min_y = Graphics::kHeight, max_y = -1;
  const std::vector<uint8_t>& px = probe.pixels();
  for (int y = 0; y < Graphics::kHeight; ++y)
    for (int x = 0; x < Graphics::kWidth; ++x)
      if (px[static_cast<size_t>(y) * Graphics::kWidth + x] != 0) {
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
  if (max_y > min_y) {
    // Kept per unit of scale: an H from row 272 to row 300 would give 28 / 4 = 7 and a baseline
    // offset of 0.
    cap_per_scale_ = (max_y - min_y) / kProbeScale;
    baseline_per_scale_ = (max_y - kProbeY) / kProbeScale;
  } else {
    // At least 1, because DrawScreenText divides by this value.
    cap_per_scale_ = std::max(1, probe.TextHeight("H")) / kProbeScale;
    baseline_per_scale_ = 0;
  }
}

void PsKit::DrawScreenText(float x, float y, std::string_view cp437) {
  CalibrateScreenFont();
  Graphics& g = machine_.graphics();
  const double size = font_size_;
  const double advance = courier::kAdvance * size / 1000.0;
  const double width = advance * static_cast<double>(cp437.size());
  const double du = h_align_ == 1 ? -width / 2 : h_align_ == 2 ? -width : 0.0;
  // The sign is the opposite of dy in PsText, because y grows downwards on the screen.
  const double dv = v_align_ == 1 ? kVerticalCentre * size : 0.0;  // downwards
  // Makes the screen capitals as high as Courier's at this size; the pitch set below gives them
  // Courier's spacing, so text takes up the same room as on paper.
  const double scale = courier::kCapHeight * size / 1000.0 / cap_per_scale_;
  const double drop = baseline_per_scale_ * scale;  // where the font puts its baseline

  g.SetColor(colour_);
  g.SetTextJustify(HJustify::kLeft, VJustify::kBottom);
  g.SetTextScale(kSmallFont, scale);
  g.SetTextPitch(advance);
  if (font_angle_ == 0) {
    g.OutTextXY(Px(x + du), Px(y + dv - drop), cp437);
    return;
  }
  // Turned text: upright glyphs, each in its cell along the turned baseline.
  const double r = font_angle_ * kPi / 180.0, cs = std::cos(r), sn = std::sin(r);
  for (size_t i = 0; i < cp437.size(); ++i) {
    // A blank draws nothing, but its cell still counts, as the position comes from the index.
    if (cp437[i] == ' ') continue;
    const double u = du + static_cast<double>(i) * advance;
    const double sx = x + u * cs + dv * sn;
    // The sine is subtracted because screen y grows downwards: at 90 degrees sy is y - u, so the
    // text climbs.
    const double sy = y - u * sn + dv * cs;
    g.OutTextXY(Px(sx), Px(sy - drop), std::string_view(&cp437[i], 1));
  }
}

}  // namespace kal
