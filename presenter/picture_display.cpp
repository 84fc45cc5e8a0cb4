/*
 * Draws PCX pictures and stroked text into the machine's picture screen, using the palette to keep
 * pixels unseen until they are complete. For a picture the order is OpenPicture, which blanks the
 * colours and reads header and palette, DrawPictureHidden, which decodes the pixels, ShowPicture,
 * which loads the colours and presents, and HidePicture, which whitens the area again. These steps
 * share file_, found_, info_ and place_, which OpenPicture resets, while picture_palette_ carries
 * over from one picture to the next. The plain drawing calls change screen memory and leave
 * presenting to their caller.
 */
#include "presenter/picture_display.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/hershey.h"

#ifndef KAL_HERSHEY_DIR
#define KAL_HERSHEY_DIR "/usr/share/hershey-fonts"
#endif

namespace kal {

namespace {

constexpr int64_t kNsPerMs = 1000000;
constexpr int kStartWhiteMs = 2000;
constexpr int kFirstTextSize = 9;

// The stroked small font with the metrics of the 640 x 480 screen's small
// font (kSmallMetrics, kStrokeSizeFactors for sizes 1..9).
constexpr const double* kSizeFactors = kStrokeSizeFactors;

// The static reference makes the font load on first use and be shared by measuring and drawing.
const HersheyFont& SmallFont() {
  static const HersheyFont& font = HersheyFont::Load(std::string(KAL_HERSHEY_DIR) + "/rowmans.jhf", false);
  return font;
}

// The palette a picture without a palette block is shown with until a file
// with one has been opened: a grey ramp from black to white.
PcxPalette GreyRamp() {
  PcxPalette p{};
  for (int i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = static_cast<uint8_t>(i);
  return p;
}

// DOS ignores blanks that pad the parts of a name ("HAUS    .pcx" opens
// HAUS.PCX): the name as it is looked up on disk.
std::string DiskName(const std::string& name) {
  // Splits at the first dot and trims both halves, so a half made of blanks becomes empty and any
  // later dot stays in the extension.
  std::string out;
  const size_t dot = name.find('.');
  auto trimmed = [](std::string s) {
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  if (dot == std::string::npos) return trimmed(name);
  return trimmed(name.substr(0, dot)) + "." + trimmed(name.substr(dot + 1));
}

}  // namespace

// An open picture file read through the file system; read errors stop the
// program with a run-time error.
class PictureDisplay::File final : public ByteSource {
 public:
  File(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~File() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Asks the system each time; a size that is not positive counts as empty, so the unsigned result
  // cannot wrap.
  uint64_t Size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) FailRunTime(kDosReadFault, "Bild " + name_, errno);
    return st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }

  // lseek accepts offsets past the end, so the clamp that ByteSource promises has to be made here.
  void Seek(uint64_t pos) override {
    const uint64_t size = Size();
    if (pos > size) pos = size;
    if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) FailRunTime(kDosReadFault, "Bild " + name_, errno);
  }

  // Goes on after short reads and interruptions, so a result below n means the end of the file.
  size_t Read(uint8_t* dst, size_t n) override {
    size_t got = 0;
    while (got < n) {
      const ssize_t k = ::read(fd_, dst + got, n - got);
      if (k < 0) {
        if (errno == EINTR) continue;
        FailRunTime(kDosReadFault, "Bild " + name_, errno);
      }
      if (k == 0) break;
      got += static_cast<size_t>(k);
    }
    return got;
  }

  // Unlike the destructor, this reports a failing close. fd_ is cleared first so that the
  // destructor cannot close the same descriptor again.
  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) FailRunTime(kDosReadFault, "Bild " + name_, errno);
  }

 private:
  int fd_;
  std::string name_;
};

PictureDisplay::PictureDisplay(Machine& machine) : m_(machine), picture_palette_(GreyRamp()) {
  max_x_ = m_.picture().width() - 1;
  max_y_ = m_.picture().height() - 1;
}

PictureDisplay::~PictureDisplay() = default;

void PictureDisplay::InitPictureScreen() {
  m_.SetMode(DisplayMode::kPicture);
  PictureScreen& s = m_.picture();
  // The largest mode the screen offers: 1024 pixels a row, else 800.
  if (s.width() != 1024 && s.width() != 800) s.Resize(1024, 768);
  // Taken again after a possible Resize, because centring and clearing depend on the current size.
  max_x_ = s.width() - 1;
  max_y_ = s.height() - 1;
  SetColor(kTextColour);
  SetFillColor(kBackgroundColour);
  SetRgb(kBackgroundColour, kWhite6);
  SetTextSize(kFirstTextSize);
  // In the blank table index 0 stays black and the others are white; LoadColours skips its entry
  // 255.
  blank_[0] = kBlack6;
  for (int i = 1; i < 256; ++i) blank_[i] = kWhite6;
  ClearPictureScreen();
  m_.Present();
  // The white period is counted from the return of Present, and the loop waits again if IdleUntil
  // comes back early.
  const int64_t until = m_.NowNs() + int64_t{kStartWhiteMs} * kNsPerMs;
  while (m_.NowNs() < until) m_.IdleUntil(until);
}

void PictureDisplay::ClearPictureScreen() {
  SetRgb(kBackgroundColour, kWhite6);
  FillRect(0, 0, max_x_, max_y_, kBackgroundColour);
  // The pixels of all texts are gone, so their records must go too.
  texts_.clear();
}

void PictureDisplay::OpenPicture(const std::string& name) {
  LoadColours(blank_);
  // Closes a picture that was opened but never drawn.
  file_.reset();
  found_ = false;
  info_ = PcxInfo{};
  place_ = PcxPlacement{};

  std::string full = name;
  if (full.find('.') == std::string::npos) full += ".pcx";
  const std::string disk = DiskName(full);
  // An unsafe name, a missing file and a failed open all leave fd at -1 and end in the same
  // message.
  int fd = -1;
  if (IsSafeDosName(disk)) {
    if (auto path = FindFileNoCase(picture_dir_, disk)) fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    SetRgb(kTextColour, kBlack6);
    const std::string message = "Datei " + full + " nicht gefunden !";
    const int w = TextWidth(message);
    const int x = (max_x_ - w) / 2;
    const int y = max_y_ / 2 - 5;
    OutTextXY(x, y, message);
    // The message stands in for the picture: hiding it takes the message
    // away (the rectangle a text strip of its size is erased with).
    place_ = PcxPlacement{x - 4, y - 2, w + 8, 38};
    return;
  }
  file_ = std::make_unique<File>(fd, full);
  found_ = true;
  // Replaces picture_palette_ only when a palette block is found, and leaves the file at its first
  // image byte.
  info_ = OpenPcx(*file_, max_x_, max_y_, picture_palette_);
  // An unusable file shows no message; place_ stays empty, so HidePicture then fills nothing.
  if (!info_.usable) {
    file_->Close();
    file_.reset();
    found_ = false;
    return;
  }
  // A 320 x 200 picture on 1024 x 768 gets w = 319 and h = 199, hence x0 = (1023 - 319) / 2 = 352
  // and y0 = (767 - 199) / 2 = 284.
  place_ = info_.place;
}

// Works once per OpenPicture, since the file is closed afterwards; found_ stays true because
// LoadPictureColours still needs it.
void PictureDisplay::DrawPictureHidden() {
  if (!found_ || !file_) return;
  // Pixels with the text colour's index must not show before the picture's own colours are loaded.
  SetRgb(kTextColour, kWhite6);
  PictureScreen& s = m_.picture();
  DecodePcxRows(*file_, info_, ViewOf(s), kBackgroundColour);
  s.Touch();
  file_->Close();
  file_.reset();
}

void PictureDisplay::LoadPictureColours() {
  if (!found_) {
    // No picture: a message stays readable in black on white.
    LoadColours(blank_);
  } else {
    std::array<Rgb6, 256> table{};
    for (int i = 0; i < 256; ++i) {
      // File components have 8 bits and the screen's 6: 255 becomes 63, 128 becomes 32, and 0 to 3
      // become 0.
      table[i] = Rgb6{static_cast<uint8_t>(picture_palette_[3 * i] / 4),
                      static_cast<uint8_t>(picture_palette_[3 * i + 1] / 4),
                      static_cast<uint8_t>(picture_palette_[3 * i + 2] / 4)};
    }
    LoadColours(table);
  }
  // The surroundings stay white whatever the picture's palette holds; picture pixels with this
  // index show white as well.
  SetRgb(kBackgroundColour, kWhite6);
}

void PictureDisplay::BlankPicture() {
  LoadColours(blank_);
  if (!place_.empty()) FillRect(place_.x0, place_.y0, place_.x0 + place_.w, place_.y0 + place_.h, kBackgroundColour);
}

// Corners are inclusive. With strip_ at x 100, y 200 and w 50 the result is 96, 198 to 154, 236,
// the same margins OpenPicture gives its message.
void PictureDisplay::StripRect(int& x1, int& y1, int& x2, int& y2) const {
  x1 = strip_.x - 4;
  y1 = strip_.y - 2;
  x2 = strip_.x + strip_.w + 4;
  y2 = strip_.y + 36;
}

void PictureDisplay::WhitenTextStrip() {
  SetRgb(kBackgroundColour, kWhite6);
  int x1, y1, x2, y2;
  StripRect(x1, y1, x2, y2);
  FillRect(x1, y1, x2, y2, kBackgroundColour);
}

int64_t PictureDisplay::ShowPicture() {
  LoadPictureColours();
  return m_.Present();
}

int64_t PictureDisplay::HidePicture() {
  // The rectangle is whitened before the frame is asked for, so the frame
  // shows no black where the picture had colour 0.
  BlankPicture();
  const int64_t requested = m_.PresentNoWait();
  // Also drops the record of a "nicht gefunden" message, whose start point lies inside place_.
  if (!place_.empty()) ForgetTextsIn(place_.x0, place_.y0, place_.x0 + place_.w, place_.y0 + place_.h);
  return requested;
}

int64_t PictureDisplay::EraseTextStrip() {
  WhitenTextStrip();
  const int64_t requested = m_.PresentNoWait();
  int x1, y1, x2, y2;
  StripRect(x1, y1, x2, y2);
  ForgetTextsIn(x1, y1, x2, y2);
  return requested;
}

void PictureDisplay::SetRgb(int index, Rgb6 c) {
  PictureScreen& s = m_.picture();
  // Masking keeps the low six bits, so an excessive 64 wraps to 0 instead of saturating at 63.
  s.SetColour(index, Rgb6{static_cast<uint8_t>(c.r & 63), static_cast<uint8_t>(c.g & 63),
                          static_cast<uint8_t>(c.b & 63)});
  s.Touch();
}

void PictureDisplay::LoadColours(const std::array<Rgb6, 256>& table) {
  PictureScreen& s = m_.picture();
  // Colour 255 is never part of a block load: it stays the white background.
  std::copy(table.begin(), table.begin() + 255, s.colours().begin());
  s.Touch();
}

// Both corners are included and may come in either order. They are sorted before clipping, so x
// 1030 to 1020 on a 1024 wide screen fills 1020 to 1023, and a rectangle wholly outside fills
// nothing.
void PictureDisplay::FillRect(int x1, int y1, int x2, int y2, uint8_t colour) {
  PictureScreen& s = m_.picture();
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, s.width() - 1);
  y2 = std::min(y2, s.height() - 1);
  if (x1 > x2 || y1 > y2) return;
  for (int y = y1; y <= y2; ++y) std::fill(s.Row(y) + x1, s.Row(y) + x2 + 1, colour);
  s.Touch();
}

// Judges a text by its start point alone: one that begins outside the rectangle stays listed even
// if its pixels reach in.
void PictureDisplay::ForgetTextsIn(int x1, int y1, int x2, int y2) {
  std::erase_if(texts_, [&](const DrawnText& t) { return t.x >= x1 && t.x <= x2 && t.y >= y1 && t.y <= y2; });
}

void PictureDisplay::PutPixel(int x, int y, int colour) {
  PictureScreen& s = m_.picture();
  if (x < 0 || y < 0 || x >= s.width() || y >= s.height()) return;
  s.Row(y)[x] = static_cast<uint8_t>(colour);
  s.Touch();
}

void PictureDisplay::Bar(int x1, int y1, int x2, int y2) {
  FillRect(x1, y1, x2, y2, static_cast<uint8_t>(fill_colour_));
}

void PictureDisplay::Rectangle(int x1, int y1, int x2, int y2) {
  const auto c = static_cast<uint8_t>(colour_);
  FillRect(x1, y1, x2, y1, c);
  FillRect(x1, y2, x2, y2, c);
  FillRect(x1, y1, x1, y2, c);
  FillRect(x2, y1, x2, y2, c);
}

// The clamp keeps text_size_ a valid index into kSizeFactors.
void PictureDisplay::SetTextSize(int size) { text_size_ = std::clamp(size, 1, 9); }

int PictureDisplay::TextWidth(std::string_view cp437) const {
  const HersheyFont& font = SmallFont();
  double units = 0;
  // The cast matters where char is signed: codes above 127 would otherwise become negative.
  for (char c : cp437) units += font.Shape(static_cast<uint8_t>(c)).advance();
  return static_cast<int>(std::lround(units * kSmallMetrics.x_px_per_unit * kSizeFactors[text_size_]));
}

// Bresenham's line with both ends drawn; dy is kept negative so one error term serves all
// directions. From 0,0 to 4,2 err starts at 4 - 2 = 2 and the pixels are 0,0, 1,1, 2,1, 3,2 and
// 4,2. Pixels off the screen are skipped one by one, and Touch is left to the caller.
void PictureDisplay::Line(int x1, int y1, int x2, int y2, uint8_t colour) {
  PictureScreen& s = m_.picture();
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    if (x1 >= 0 && y1 >= 0 && x1 < s.width() && y1 < s.height()) s.Row(y1)[x1] = colour;
    if (x1 == x2 && y1 == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void PictureDisplay::OutTextXY(int x, int y, std::string_view cp437) {
  texts_.push_back(DrawnText{x, y, kSmallFont, text_size_, std::string(cp437), kSizeFactors[text_size_]});
  const HersheyFont& font = SmallFont();
  const double factor = kSizeFactors[text_size_];
  const double sx = kSmallMetrics.x_px_per_unit * factor;
  const double sy = kSmallMetrics.y_px_per_unit * factor;
  // y is the top of the text, while the glyph coordinates are measured from the baseline.
  const double baseline = y + std::lround(kSmallMetrics.text_height * factor);
  const auto colour = static_cast<uint8_t>(colour_);
  // The pen keeps its fraction and only plotted points are rounded, so rounding errors do not add
  // up along the text.
  double pen = x;
  for (char ch : cp437) {
    const HersheyShape& shape = font.Shape(static_cast<uint8_t>(ch));
    auto px = [&](const StrokePoint& p) { return static_cast<int>(std::lround(pen + (p.x - shape.left) * sx)); };
    auto py = [&](const StrokePoint& p) {
      return static_cast<int>(std::lround(baseline + (p.y - HersheyFont::kBaseline) * sy));
    };
    for (const Stroke& stroke : shape.strokes)
      for (size_t k = 1; k < stroke.size(); ++k)
        Line(px(stroke[k - 1]), py(stroke[k - 1]), px(stroke[k]), py(stroke[k]), colour);
    pen += shape.advance() * sx;
  }
  m_.picture().Touch();
}

}  // namespace kal
