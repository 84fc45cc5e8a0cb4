// PCX decoding and the picture screen of the presenters.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/render.h"
#include "presenter/pcx.h"
#include "presenter/pcx_encode.h"
#include "presenter/picture_display.h"
#include "support/test_support.h"

namespace kal {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the path of a picture from PCX bytes to the screen. Files are built in memory, either by
// EncodePcx or byte by byte with RawPcx where the data must be odd or broken, and decoded into a
// Frame whose fill value shows which pixels were written. The stock pictures are compared with the
// output of pcxtoppm. The last group drives PictureDisplay on a headless machine through its order
// of calls: InitPictureScreen, OpenPicture, DrawPictureHidden, ShowPicture, HidePicture. There a
// pixel holds only an index, so what is seen depends on the colour table too.
constexpr uint8_t kUntouched = 77;  // what a frame holds before decoding

// A 128-byte header with the given fields.
struct HeaderFields {
  // The defaults make a header that the decoder accepts. The corners are inclusive: x_min 0 and
  // x_max 3 mean four columns. A stored line takes planes times bytes_per_plane_line bytes, which
  // need not agree with the width.
  uint8_t manufacturer = 10, version = 5, encoding = 1, planes = 1;
  int x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  int bytes_per_plane_line = 0;
};

// The data follows the header as given, with no run encoding and no palette block, so a case
// controls each byte the decoder meets.
Bytes RawPcx(const HeaderFields& f, const Bytes& data) {
  Bytes b(kPcxHeaderSize + data.size(), 0);
  std::copy(data.begin(), data.end(), b.begin() + kPcxHeaderSize);
  b[0] = f.manufacturer;
  b[1] = f.version;
  b[2] = f.encoding;
  b[3] = 8;
  // Low byte first. Negative corners come out in two's complement: -32768 is stored as 00 80.
  auto put16 = [&](int at, int v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  };
  put16(4, f.x_min);
  put16(6, f.y_min);
  put16(8, f.x_max);
  put16(10, f.y_max);
  b[65] = f.planes;
  put16(66, f.bytes_per_plane_line);
  return b;
}

// A picture with every pixel different from its neighbours in a row, so that
// a shift by one column shows; no pixel has the background colour 255.
IndexedImage Pattern(int w, int h) {
  // The pixel value depends on x and y but not on w and h, so a smaller pattern equals the top
  // left part of a larger one. The cropping and row limit tests rely on this.
  IndexedImage img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.At(x, y) = static_cast<uint8_t>((x * 7 + y * 3) % 254);
  // Neighbouring bytes differ, so swapped or shifted colour components show: colour 0 is 255, 254,
  // 253 and colour 1 is 252, 251, 250.
  for (int i = 0; i < 768; ++i) img.palette[i] = static_cast<uint8_t>(255 - i % 256);
  return img;
}

// A screen in memory with rows packed one after the other. view() points into px, so it is good
// only while the Frame lives and px keeps its size.
struct Frame {
  Frame(int w, int h) : width(w), height(h), px(static_cast<size_t>(w) * h, kUntouched) {}
  FrameView view() { return FrameView{px.data(), width, width, height}; }
  uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
  int width, height;
  std::vector<uint8_t> px;
};

// One row of the decoding table. place holds the top left corner and then width and height less
// one, as the decoder reports them; it is compared only for usable files. rows is the count the
// decoder returns, and check may be null.
struct DecodeCase {
  const char* name;
  std::function<Bytes()> make;
  int screen_w = 1024, screen_h = 768;
  bool usable = true;
  PcxPlacement place;
  int rows = 0;
  bool palette_found = false;
  std::function<void(const Frame&)> check;  // pixels
};

// Columns x0..x1 of row y hold the given values in turn.
void ExpectRow(const Frame& f, int y, int x0, const std::vector<int>& values) {
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(f.at(x0 + static_cast<int>(i), y), values[i]) << "row " << y << " column " << x0 + i;
}

// Stops at the first wrong pixel, since a picture shifted by one column would otherwise report
// thousands. w and h may be smaller than the picture, for one cut off by the screen.
void ExpectPatternAt(const Frame& f, const IndexedImage& img, int x0, int y0, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (f.at(x0 + x, y0 + y) != img.At(x, y)) {
        ADD_FAILURE() << "pixel " << x << "," << y << " of the picture";
        return;
      }
}

// A function-local static is built on first use, so the table is there whenever the suite asks for
// its size or names. The expected corner is half of the largest coordinate less the extent,
// rounded down: a picture 401 wide has extent 400, and (1023 - 400) / 2 gives 311. Corners the
// wrong way round give a negative extent (2 - 10 = -8) and no rows, though the file still counts
// as usable.
const std::vector<DecodeCase>& DecodeCases() {
  static const std::vector<DecodeCase> cases = {
      {"RunCrossesLineEnd",
       [] { return RawPcx({.x_max = 3, .y_max = 2, .bytes_per_plane_line = 4}, {0xC6, 7, 1, 2, 0xC5, 9}); },
       1024, 768, true, {510, 382, 3, 2}, 3, false,
       [](const Frame& f) {
         // A byte with both top bits set is a run whose length is in the low six bits: 0xC6 7 is
         // six sevens. Four fill the first line and two go over into the second, before 1 and 2.
         // Of the five nines the last is left over.
         ExpectRow(f, 382, 509, {kUntouched, 7, 7, 7, 7, kUntouched});
         ExpectRow(f, 383, 510, {7, 7, 1, 2});
         ExpectRow(f, 384, 510, {9, 9, 9, 9});
       }},
      {"RunSpansSeveralLines",
       [] { return RawPcx({.x_max = 1, .y_max = 2, .bytes_per_plane_line = 2}, {0xC5, 4, 1}); },
       1024, 768, true, {511, 382, 1, 2}, 3, false,
       [](const Frame& f) {
         // 0xC5 4 is five fours: two full lines of two and the first pixel of the third.
         ExpectRow(f, 382, 511, {4, 4});
         ExpectRow(f, 383, 511, {4, 4});
         ExpectRow(f, 384, 511, {4, 1});
       }},
      {"OddWidthCentredExactly", [] { return EncodePcx(Pattern(400, 300)); }, 1024, 768, true, {312, 234, 399, 299},
       300, true,
       [](const Frame& f) {
         // The picture covers columns 312 to 711 and rows 234 to 533. The pixels just outside must
         // keep the fill value, as the decoder writes nothing but the picture.
         ExpectPatternAt(f, Pattern(400, 300), 312, 234, 400, 300);
         for (int y : {234, 533}) {
           EXPECT_EQ(f.at(311, y), kUntouched);
           EXPECT_EQ(f.at(712, y), kUntouched);
         }
         EXPECT_EQ(f.at(312, 233), kUntouched);
         EXPECT_EQ(f.at(312, 534), kUntouched);
       }},
      {"HalfPixelLeftOverRoundsDown", [] { return EncodePcx(Pattern(401, 301)); }, 1024, 768, true,
       {311, 233, 400, 300}, 301, true, [](const Frame& f) { ExpectPatternAt(f, Pattern(401, 301), 311, 233, 401, 301); }},
      {"OddWidthOnTheSmallScreen", [] { return EncodePcx(Pattern(400, 300)); }, 800, 600, true, {200, 150, 399, 299},
       300, true, [](const Frame& f) { ExpectPatternAt(f, Pattern(400, 300), 200, 150, 400, 300); }},
      {"RunsAcrossLinesFromTheEncoder",
       [] {
         IndexedImage img(10, 4, 3);  // one colour, no padding: the run crosses three line ends
         // The last pixel differs, so a byte lost or gained at a line end would move it.
         img.At(9, 3) = 200;
         PcxEncodeOptions o;
         o.runs_cross_lines = true;
         return EncodePcx(img, o);
       },
       1024, 768, true, {507, 382, 9, 3}, 4, true,
       [](const Frame& f) {
         ExpectRow(f, 382, 507, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
         ExpectRow(f, 384, 507, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
         ExpectRow(f, 385, 507, {3, 3, 3, 3, 3, 3, 3, 3, 3, 200});
       }},
      {"WiderAndTallerThanTheScreen", [] { return EncodePcx(Pattern(1100, 800)); }, 1024, 768, true,
       {0, 0, 1023, 767}, 768, true, [](const Frame& f) { ExpectPatternAt(f, Pattern(1100, 800), 0, 0, 1024, 768); }},
      {"WrongManufacturer",
       [] {
         Bytes b = EncodePcx(Pattern(20, 10));
         // An unusable file must be refused before anything is drawn, which the check of the whole
         // frame shows.
         b[0] = 11;
         return b;
       },
       1024, 768, false, {}, 0, false,
       [](const Frame& f) { EXPECT_TRUE(std::all_of(f.px.begin(), f.px.end(), [](uint8_t v) { return v == kUntouched; })); }},
      {"WrongEncoding",
       [] {
         Bytes b = EncodePcx(Pattern(20, 10));
         b[2] = 0;
         return b;
       },
       1024, 768, false, {}, 0, false, nullptr},
      {"MissingPaletteMarker",
       [] {
         Bytes b = EncodePcx(Pattern(20, 10));
         // The palette block is a marker byte of 12 followed by 768 colour bytes, so the marker
         // lies 769 bytes before the end. Without it the pixels are decoded all the same.
         b[b.size() - 769] = 13;
         return b;
       },
       1024, 768, true, {502, 379, 19, 9}, 10, false,
       [](const Frame& f) { ExpectPatternAt(f, Pattern(20, 10), 502, 379, 20, 10); }},
      {"PaletteOnlyInVersionFive",
       [] {
         Bytes b = EncodePcx(Pattern(20, 10));
         // The marker and the colours are still in place here; the version alone makes the decoder
         // pass them over.
         b[1] = 3;
         return b;
       },
       1024, 768, true, {502, 379, 19, 9}, 10, false, nullptr},
      {"FileShorterThanPaletteBlock",
       [] { return RawPcx({.x_max = 1, .y_max = 0, .bytes_per_plane_line = 2}, {12, 1, 2}); }, 1024, 768, true,
       {511, 383, 1, 0}, 1, false, [](const Frame& f) { ExpectRow(f, 383, 511, {12, 1}); }},
      {"TruncatedImageData",
       [] { return RawPcx({.x_max = 3, .y_max = 3, .bytes_per_plane_line = 4}, {1, 2, 3, 4, 5, 6}); }, 1024, 768,
       true, {510, 382, 3, 3}, 2, false,
       [](const Frame& f) {
         // The data ends after six bytes. The row it ends in is filled up with 255 and counted,
         // which gives two rows; the rows after it are not touched.
         ExpectRow(f, 382, 510, {1, 2, 3, 4});
         ExpectRow(f, 383, 510, {5, 6, 255, 255});
         ExpectRow(f, 384, 510, {kUntouched, kUntouched, kUntouched, kUntouched});
       }},
      {"TruncatedHeader",
       [] {
         Bytes b = EncodePcx(Pattern(20, 10));
         // Fewer bytes than the 128 of the header, so there are no complete fields to go by.
         b.resize(100);
         return b;
       },
       1024, 768, false, {}, 0, false, nullptr},
      {"EmptyFile", [] { return Bytes{}; }, 1024, 768, false, {}, 0, false, nullptr},
      {"RunMarkerAtTheEnd",
       [] { return RawPcx({.x_max = 3, .y_max = 1, .bytes_per_plane_line = 4}, {1, 2, 0xC3}); }, 1024, 768, true,
       {510, 383, 3, 1}, 1, false, [](const Frame& f) { ExpectRow(f, 383, 510, {1, 2, 255, 255}); }},
      {"ZeroLengthRun",
       [] { return RawPcx({.x_max = 1, .y_max = 0, .bytes_per_plane_line = 2}, {0xC0, 9, 1, 2}); }, 1024, 768, true,
       {511, 383, 1, 0}, 1, false, [](const Frame& f) { ExpectRow(f, 383, 511, {1, 2}); }},
      {"BytesPerLineZero",
       [] { return RawPcx({.x_max = 3, .y_max = 1, .bytes_per_plane_line = 0}, {1, 2, 3}); }, 1024, 768, true,
       {510, 383, 3, 1}, 2, false,
       [](const Frame& f) {
         // With no bytes to a line no data reaches the picture, yet both rows are counted and
         // filled with 255.
         ExpectRow(f, 383, 510, {255, 255, 255, 255});
         ExpectRow(f, 384, 510, {255, 255, 255, 255});
       }},
      {"LinesShorterThanThePicture",
       [] { return RawPcx({.x_max = 5, .y_max = 1, .bytes_per_plane_line = 2}, {1, 2, 3, 4}); }, 1024, 768, true,
       {509, 383, 5, 1}, 2, false,
       [](const Frame& f) {
         // Columns past the end of a stored line become 255 and do not borrow from the next: the
         // second row starts with 3.
         ExpectRow(f, 383, 509, {1, 2, 255, 255, 255, 255});
         ExpectRow(f, 384, 509, {3, 4, 255, 255, 255, 255});
       }},
      {"SeveralPlanesMakeLongerLines",
       [] {
         // A line takes 3 * 2 = 6 bytes, of which the first two are shown. The second row
         // therefore begins with the seventh byte.
         return RawPcx({.planes = 3, .x_max = 1, .y_max = 1, .bytes_per_plane_line = 2},
                       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
       },
       1024, 768, true, {511, 383, 1, 1}, 2, false,
       [](const Frame& f) {
         ExpectRow(f, 383, 511, {1, 2});
         ExpectRow(f, 384, 511, {7, 8});
       }},
      {"HugeDimensions",
       [] {
         Bytes data;
         // A thousand runs of three give 3000 pixels. That fills the 1024 visible columns, but a
         // stored line is 255 * 65535 = 16711425 bytes long, so the data ends within the first row
         // and only that one is counted.
         for (int i = 0; i < 1000; ++i) data.insert(data.end(), {0xC3, 5});
         return RawPcx({.planes = 255, .x_min = -32768, .y_min = -32768, .x_max = 32767, .y_max = 32767,
                        .bytes_per_plane_line = 65535},
                       data);
       },
       1024, 768, true, {0, 0, 1023, 767}, 1, false,
       [](const Frame& f) {
         EXPECT_EQ(f.at(0, 0), 5);
         EXPECT_EQ(f.at(1023, 0), 5);
         EXPECT_EQ(f.at(0, 1), kUntouched);
       }},
      {"InvertedCorners",
       [] { return RawPcx({.x_min = 10, .x_max = 2, .y_max = 3, .bytes_per_plane_line = 4}, {1, 2, 3, 4}); }, 1024,
       768, true, {515, 382, -8, 3}, 0, false,
       [](const Frame& f) { EXPECT_TRUE(std::all_of(f.px.begin(), f.px.end(), [](uint8_t v) { return v == kUntouched; })); }},
      {"NegativeCorners",
       [] {
         PcxEncodeOptions o;
         // Only the difference of the corners matters. The picture is centred as if it began at 0,
         // at (1023 - 99) / 2 = 462.
         o.x_min = -100;
         o.y_min = -50;
         return EncodePcx(Pattern(100, 50), o);
       },
       1024, 768, true, {462, 359, 99, 49}, 50, true,
       [](const Frame& f) { ExpectPatternAt(f, Pattern(100, 50), 462, 359, 100, 50); }},
  };
  return cases;
}

class PcxDecodeTable : public ::testing::TestWithParam<size_t> {};

// The parameter is an index into DecodeCases, which also supplies the name of the test.
TEST_P(PcxDecodeTable, DecodesAsTheFileSays) {
  const DecodeCase& c = DecodeCases()[GetParam()];
  const Bytes file = c.make();
  Frame frame(c.screen_w, c.screen_h);
  PcxPalette palette;
  // A recognisable fill stands for the palette of an earlier picture, so the test can tell whether
  // the decoder left it alone.
  palette.fill(42);
  MemoryByteSource src(file.data(), file.size());
  const PcxDecodeResult r = DecodePcx(src, frame.view(), palette);
  EXPECT_EQ(r.info.usable, c.usable);
  if (c.usable) {
    EXPECT_EQ(r.info.place, c.place) << r.info.place.x0 << "," << r.info.place.y0 << " " << r.info.place.w << "x"
                                     << r.info.place.h;
  }
  EXPECT_EQ(r.rows, c.rows);
  EXPECT_EQ(r.info.palette_found, c.palette_found);
  if (c.palette_found) {
    // The palette is handed over with the 8-bit values of the file; the reduction to 6 bits
    // belongs to the display.
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), file.end() - 768));
  } else {
    EXPECT_TRUE(std::all_of(palette.begin(), palette.end(), [](uint8_t v) { return v == 42; }))
        << "a file without a palette block keeps the previous palette";
  }
  if (c.check) c.check(frame);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PcxDecodeTable, ::testing::Range<size_t>(0, DecodeCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) { return DecodeCases()[i.param].name; });

TEST(PcxDecode, ReadsTheFileInBlocksOf4096Bytes) {
  // A source that records the size of every read.
  class Recording final : public ByteSource {
   public:
    explicit Recording(const Bytes& b) : inner_(b.data(), b.size()) {}
    uint64_t Size() override { return inner_.Size(); }
    void Seek(uint64_t p) override { inner_.Seek(p); }
    size_t Read(uint8_t* dst, size_t n) override {
      // Records the size asked for, not the number of bytes delivered, which may be smaller at the
      // end of the file.
      asked.push_back(n);
      return inner_.Read(dst, n);
    }
    std::vector<size_t> asked;

   private:
    MemoryByteSource inner_;
  };
  const Bytes file = EncodePcx(Pattern(300, 200));
  // Makes sure that the rows need several reads; a tiny file would prove little.
  ASSERT_GT(file.size(), 3u * 4096);
  Recording src(file);
  PcxPalette palette{};
  Frame frame(1024, 768);
  const PcxInfo info = OpenPcx(src, 1023, 767, palette);
  // Forgets the reads OpenPcx made for itself, so that only those for the rows are judged.
  src.asked.clear();
  EXPECT_EQ(DecodePcxRows(src, info, frame.view()), 200);
  ASSERT_FALSE(src.asked.empty());
  for (size_t n : src.asked) EXPECT_EQ(n, 4096u);
}

TEST(PcxDecode, RowsBelowTheScreenAreNotRead) {
  // 2000 rows of 10 literal bytes each: only the 768 shown are decoded.
  IndexedImage img = Pattern(10, 2000);
  const Bytes file = EncodePcx(img);
  class Counting final : public ByteSource {
   public:
    explicit Counting(const Bytes& b) : inner_(b.data(), b.size()) {}
    uint64_t Size() override { return inner_.Size(); }
    void Seek(uint64_t p) override { inner_.Seek(p); }
    size_t Read(uint8_t* dst, size_t n) override {
      size_t k = inner_.Read(dst, n);
      // Counts the bytes delivered, so a request reaching past the end of the file does not
      // inflate the total.
      total += k;
      return k;
    }
    size_t total = 0;

   private:
    MemoryByteSource inner_;
  };
  Counting src(file);
  PcxPalette palette{};
  Frame frame(1024, 768);
  const PcxInfo info = OpenPcx(src, 1023, 767, palette);
  src.total = 0;
  EXPECT_EQ(DecodePcxRows(src, info, frame.view()), 768);
  // The first 768 rows encode alike in both files; at most one block more is read.
  const size_t shown_bytes = EncodePcx(Pattern(10, 768)).size() - kPcxHeaderSize - kPcxPaletteBlockSize;
  EXPECT_LE(src.total, shown_bytes + 4096);
  // 768 of 2000 rows are about 38 percent, so a decoder that ran through the whole file would fail
  // here whatever the slack above.
  EXPECT_LT(src.total, file.size() / 2);
}

// The stock pictures: enough of them, named as DOS names them, 256 colours
// on white, and decoded exactly as netpbm's pcxtoppm decodes them.
TEST(StockPictures, DecodeLikeNetpbm) {
  const fs::path dir = fs::path(KAL_STOCK_DATA) / "pcx";
  ASSERT_TRUE(fs::is_directory(dir));
  const auto pcxtoppm = FindOnPath("pcxtoppm");
  // A missing pcxtoppm fails the test and does not skip it, so the comparison cannot drop out
  // unnoticed.
  ASSERT_TRUE(pcxtoppm) << "netpbm is missing (scripts/install-deps installs it)";
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++count;
    const size_t dot = name.find('.');
    ASSERT_NE(dot, std::string::npos);
    // The position of the first dot is the length of the name before it, at most eight. Because
    // the rest is taken from that first dot, a name with a second dot fails the next check.
    EXPECT_LE(dot, 8u);
    EXPECT_EQ(name.substr(dot), ".PCX");
    EXPECT_EQ(name, [&] {
      std::string u = name;
      std::transform(u.begin(), u.end(), u.begin(), ::toupper);
      return u;
    }());

    const std::string bytes = test::ReadFile(entry.path());
    MemoryByteSource src(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    PcxPalette palette{};
    // The limits are larger than the pictures may be, so nothing is cut off and the placement
    // gives the true size.
    const PcxInfo probe = OpenPcx(src, 4095, 4095, palette);
    ASSERT_TRUE(probe.usable);
    ASSERT_TRUE(probe.palette_found);
    const int w = probe.place.w + 1, h = probe.place.h + 1;
    EXPECT_GE(w, 400);
    EXPECT_LE(w, 640);
    EXPECT_GE(h, 300);
    EXPECT_LE(h, 480);
    // A frame of exactly the picture's size puts its corner at 0, 0, so frame and PPM coordinates
    // agree.
    Frame frame(w, h);
    ASSERT_EQ(DecodePcx(src, frame.view(), palette).rows, h);
    // On white: the corners are white.
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) {
      const uint8_t i = frame.at(x, y);
      // The sum reaches 765 only if all three components are 255.
      EXPECT_EQ(palette[3 * i] + palette[3 * i + 1] + palette[3 * i + 2], 3 * 255);
    }

    RunOptions opt;
    opt.capture = true;
    const ProgramResult ppm = RunProgram(*pcxtoppm, {entry.path().string()}, opt);
    ASSERT_EQ(ppm.exit_code, 0) << ppm.err;
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    // The length is asserted before the loops below index into the output.
    ASSERT_EQ(ppm.out.size(), head.size() + static_cast<size_t>(w) * h * 3);
    ASSERT_EQ(ppm.out.substr(0, head.size()), head);
    // Mismatches are counted and reported once per picture, instead of one failure for each colour
    // component.
    size_t mismatches = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k)
          if (static_cast<uint8_t>(ppm.out[head.size() + (static_cast<size_t>(y) * w + x) * 3 + k]) !=
              palette[3 * frame.at(x, y) + k])
            ++mismatches;
    EXPECT_EQ(mismatches, 0u);
  }
  // Without a lower limit an empty directory would pass, since the loop would check nothing.
  EXPECT_GE(count, 12);
}

// --- the picture screen on the headless machine -----------------------------

class PictureDisplayTest : public ::testing::Test {
 protected:
  // The display works on the machine it is given, so the machine is made first. The members are
  // declared in the same order and destroyed in reverse, which lets the display go before its
  // machine.
  void SetUp() override {
    MachineOptions o;
    o.headless = true;
    machine_ = CreateMachine(o);
    display_ = std::make_unique<PictureDisplay>(*machine_);
    display_->SetPictureDir(dir_.path() / "pcx");
    fs::create_directories(dir_.path() / "pcx");
  }
  void Put(const std::string& name, const Bytes& bytes) {
    dir_.Write("pcx/" + name, std::string(bytes.begin(), bytes.end()));
  }
  PictureScreen& screen() { return machine_->picture(); }
  // The colour a pixel shows with the colour table as it stands.
  Rgb6 Shown(int x, int y) { return screen().colours()[screen().Row(y)[x]]; }
  // Looks through the colour table, so pixels of any index pass as long as their colour is white.
  // Tests that need the pixels themselves cleared compare them with 255 as well.
  bool AllShowWhite() {
    const auto& c = screen().colours();
    return std::all_of(screen().pixels().begin(), screen().pixels().end(), [&](uint8_t i) { return c[i] == kWhite6; });
  }

  test::ScratchDir dir_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<PictureDisplay> display_;
};

// The clock counts nanoseconds, so the bound is 2000 ms times a million. max_x and max_y are the
// last column and row, not the size.
TEST_F(PictureDisplayTest, StartsWithAWhiteScreenHeldTwoSeconds) {
  const int64_t t0 = machine_->NowNs();
  display_->InitPictureScreen();
  EXPECT_GE(machine_->NowNs() - t0, 2000 * int64_t{1000000});
  EXPECT_EQ(machine_->mode(), DisplayMode::kPicture);
  EXPECT_EQ(display_->max_x(), 1023);
  EXPECT_EQ(display_->max_y(), 767);
  EXPECT_EQ(display_->text_size(), 9);
  EXPECT_EQ(display_->color(), 0);
  EXPECT_TRUE(std::all_of(screen().pixels().begin(), screen().pixels().end(), [](uint8_t i) { return i == 255; }));
  EXPECT_EQ(screen().colours()[255], kWhite6);
  EXPECT_EQ(display_->blank_palette()[0], kBlack6);
  for (int i = 1; i < 256; ++i) EXPECT_EQ(display_->blank_palette()[i], kWhite6);
}

TEST_F(PictureDisplayTest, PictureIsWhiteWhileDecodedAndShowsItsPaletteWhenShown) {
  IndexedImage img = Pattern(400, 300);
  img.At(0, 0) = 0;  // a pixel of colour 0: white while hidden, the picture's colour 0 when shown
  // Pattern would make colour 0 nearly white, which could not be told from the hidden state; black
  // can.
  img.palette[0] = img.palette[1] = img.palette[2] = 0;
  Put("BILD.PCX", EncodePcx(img));
  display_->InitPictureScreen();
  display_->OpenPicture("BILD");
  EXPECT_TRUE(display_->picture_found());
  EXPECT_EQ(display_->placement(), (PcxPlacement{312, 234, 399, 299}));
  display_->DrawPictureHidden();
  // The pixels are already in place at this point. Only the colour table hides them, so showing
  // the picture need not draw it again.
  EXPECT_EQ(screen().Row(234)[312], 0);
  EXPECT_EQ(screen().Row(234)[313], img.At(1, 0));
  EXPECT_TRUE(AllShowWhite()) << "the picture must not be seen while it is drawn";

  const int64_t before = machine_->NowNs();
  const int64_t shown_at = display_->ShowPicture();
  EXPECT_GT(shown_at, before);
  // The colour table has 6 bits per component, so the file's values are divided by 4: colour 1
  // with 252, 251, 250 becomes 63, 62, 62. The loop stops before 255, which stays white for the
  // background.
  for (int i = 0; i < 255; ++i) {
    EXPECT_EQ(screen().colours()[i], (Rgb6{static_cast<uint8_t>(img.palette[3 * i] / 4),
                                          static_cast<uint8_t>(img.palette[3 * i + 1] / 4),
                                          static_cast<uint8_t>(img.palette[3 * i + 2] / 4)}))
        << i;
  }
  EXPECT_EQ(screen().colours()[255], kWhite6) << "colour 255 is never loaded from the picture";
  EXPECT_EQ(Shown(312, 234), kBlack6);
  EXPECT_EQ(Shown(311, 234), kWhite6);
}

TEST_F(PictureDisplayTest, HidingLeavesWhiteEvenWhereThePictureHadColourZero) {
  // This machine writes the frames it presents.
  const fs::path frames = dir_.path() / "frames";
  fs::create_directories(frames);
  // The old display goes before the machine it refers to is replaced.
  display_.reset();
  MachineOptions o;
  o.headless = true;
  o.frames = frames.string();
  machine_ = CreateMachine(o);
  display_ = std::make_unique<PictureDisplay>(*machine_);
  display_->SetPictureDir(dir_.path() / "pcx");
  // Takes the file with the greatest name as the newest frame, so it depends on frame names that
  // sort in the order of presentation. With no readable frame it records a failure and returns an
  // empty image.
  auto last_frame = [&] {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(frames)) files.push_back(e.path());
    RgbaImage img;
    if (files.empty() || !ReadPng(std::max_element(files.begin(), files.end())->string(), img)) ADD_FAILURE();
    return img;
  };
  auto pixel = [](const RgbaImage& img, int x, int y) { return img.pixels[static_cast<size_t>(y) * img.width + x]; };

  // The whole picture is colour 0. It covers columns 492 to 531 and rows 369 to 398, so the pixel
  // at 512, 384 lies inside it.
  IndexedImage img(40, 30, 0);
  Put("NULL.PCX", EncodePcx(img));
  display_->InitPictureScreen();
  display_->OpenPicture("NULL");
  display_->DrawPictureHidden();
  display_->ShowPicture();
  EXPECT_EQ(Shown(512, 384), kBlack6);
  EXPECT_EQ(pixel(last_frame(), 512, 384), PackRgba(0, 0, 0));
  const int64_t requested = display_->HidePicture();
  EXPECT_GT(requested, 0);
  EXPECT_EQ(machine_->LastPresentNs(), requested) << "hiding asks for a frame without waiting";
  EXPECT_TRUE(AllShowWhite());
  // A white table alone would not do: a pixel left at 0 would turn dark as soon as colour 0 was
  // made black for text. The pixels must be back at 255.
  EXPECT_TRUE(std::all_of(screen().pixels().begin(), screen().pixels().end(), [](uint8_t i) { return i == 255; }));
  for (int i = 1; i < 255; ++i) EXPECT_EQ(screen().colours()[i], kWhite6);
  // The frame hiding asked for is white too: the rectangle was whitened
  // before it, not after.
  const RgbaImage hidden = last_frame();
  EXPECT_TRUE(std::all_of(hidden.pixels.begin(), hidden.pixels.end(),
                          [](uint32_t p) { return p == PackRgba(255, 255, 255); }));
}

TEST_F(PictureDisplayTest, NamesWithoutADotGetPcxAndNamesWithADotStayAsTheyAre) {
  Put("HAUS.PCX", EncodePcx(Pattern(20, 10)));
  Put("BAUM.BLD", EncodePcx(Pattern(30, 10)));
  display_->InitPictureScreen();
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"HAUS", true}, {"haus", true}, {"HAUS    ", true}, {"HAUS.PCX", true},
               {"BAUM.BLD", true}, {"BAUM", false}, {"HAUS.BLD", false}, {"../pcx/HAUS", false}};
  // Case and trailing blanks do not matter, and a name with a dot keeps its extension, so HAUS.BLD
  // is not found. The last name would lead to an existing file if its directory part were
  // followed. The message is drawn exactly when the picture is missing.
  for (const Case& c : cases) {
    display_->ClearPictureScreen();
    display_->OpenPicture(c.name);
    EXPECT_EQ(display_->picture_found(), c.found) << c.name;
    EXPECT_EQ(display_->texts().empty(), c.found) << c.name;
  }
}

// The message is centred across the screen and starts at row 767 / 2 - 5 = 378. It spells the
// extension in small letters, though the files here carry .PCX.
TEST_F(PictureDisplayTest, MissingPictureShowsTheMessageInBlackAndTheTrialRunsOn) {
  display_->InitPictureScreen();
  display_->OpenPicture("FEHLT");
  EXPECT_FALSE(display_->picture_found());
  ASSERT_EQ(display_->texts().size(), 1u);
  const DrawnText& t = display_->texts()[0];
  const std::string message = "Datei FEHLT.pcx nicht gefunden !";
  EXPECT_EQ(t.text, message);
  EXPECT_EQ(t.x, (1023 - display_->TextWidth(message)) / 2);
  EXPECT_EQ(t.y, 767 / 2 - 5);
  EXPECT_EQ(t.size, 9);
  EXPECT_EQ(screen().colours()[0], kBlack6);
  // The strokes lie in the strip below the text position, drawn in colour 0.
  int ink = 0;
  for (int y = t.y; y < t.y + 36; ++y)
    for (int x = 0; x < 1024; ++x) ink += screen().Row(y)[x] == 0;
  // A loose lower limit: it proves that strokes were drawn without fixing the shape of the
  // letters.
  EXPECT_GT(ink, 100);
  // With no picture open, drawing must leave every pixel as it is, or the message would be lost.
  const std::vector<uint8_t> before = screen().pixels();
  display_->DrawPictureHidden();
  EXPECT_EQ(screen().pixels(), before);
  display_->ShowPicture();
  EXPECT_EQ(screen().colours()[0], kBlack6) << "the message stays readable when the picture is shown";
  display_->HidePicture();
  EXPECT_TRUE(AllShowWhite());
}

// A file that exists but cannot be used counts as not found, yet draws no message, unlike a
// missing one. Drawing afterwards leaves the screen blank.
TEST_F(PictureDisplayTest, UnusableFileIsClosedAndShowsNothing) {
  Bytes b = EncodePcx(Pattern(20, 10));
  b[0] = 9;
  Put("KAPUTT.PCX", b);
  display_->InitPictureScreen();
  display_->OpenPicture("KAPUTT");
  EXPECT_FALSE(display_->picture_found());
  EXPECT_TRUE(display_->texts().empty());
  display_->DrawPictureHidden();
  EXPECT_TRUE(std::all_of(screen().pixels().begin(), screen().pixels().end(), [](uint8_t i) { return i == 255; }));
}

TEST_F(PictureDisplayTest, AFileWithoutPaletteKeepsThePreviousPalette) {
  IndexedImage first = Pattern(20, 10);
  Put("ERSTES.PCX", EncodePcx(first));
  PcxEncodeOptions bare;
  bare.palette_block = false;
  IndexedImage second = Pattern(30, 10);
  // These colours never reach the file, since it is written without a palette block. They would
  // show up only if the palette came from somewhere other than the first picture.
  second.palette.fill(9);
  Put("ZWEITES.PCX", EncodePcx(second, bare));
  display_->InitPictureScreen();
  display_->OpenPicture("ERSTES");
  display_->DrawPictureHidden();
  display_->ShowPicture();
  const auto shown_first = screen().colours();
  display_->ClearPictureScreen();
  display_->OpenPicture("ZWEITES");
  EXPECT_TRUE(display_->picture_found());
  EXPECT_EQ(display_->picture_palette(), first.palette);
  display_->DrawPictureHidden();
  // The second picture starts at column (1023 - 29) / 2 = 497, so column 498 holds its second
  // pixel. New pixels are thus shown with the old colours.
  EXPECT_EQ(screen().Row(379)[498], second.At(1, 0));
  display_->ShowPicture();
  EXPECT_EQ(screen().colours(), shown_first);
}

TEST_F(PictureDisplayTest, EraseTextStripWhitensExactlyItsRectangle) {
  display_->InitPictureScreen();
  // Any index other than 255 will do as a background against which the erased rectangle stands
  // out.
  screen().Fill(7);
  display_->text_strip() = TextStrip{100, 200, 300};
  display_->EraseTextStrip();
  // (x - 4, y - 2) to (x + w + 4, y + 36), corners included.
  EXPECT_EQ(screen().Row(198)[96], 255);
  EXPECT_EQ(screen().Row(236)[404], 255);
  // One pixel beyond the top, left, bottom and right edge in turn; each must keep its 7.
  EXPECT_EQ(screen().Row(197)[96], 7);
  EXPECT_EQ(screen().Row(198)[95], 7);
  EXPECT_EQ(screen().Row(237)[404], 7);
  EXPECT_EQ(screen().Row(236)[405], 7);
  EXPECT_EQ(screen().colours()[255], kWhite6);
}

TEST_F(PictureDisplayTest, ClearFillsTheWholeScreenWithWhite) {
  display_->InitPictureScreen();
  screen().Fill(3);
  // Colour 255 is spoiled on purpose: filling with 255 gives white only if clearing also restores
  // that entry.
  screen().SetColour(255, Rgb6{1, 2, 3});
  display_->ClearPictureScreen();
  EXPECT_EQ(screen().colours()[255], kWhite6);
  EXPECT_TRUE(std::all_of(screen().pixels().begin(), screen().pixels().end(), [](uint8_t i) { return i == 255; }));
}

TEST_F(PictureDisplayTest, SmallScreenCentresOnItsOwnSize) {
  // The size is changed before InitPictureScreen, and the limits and the centring must follow it:
  // (799 - 399) / 2 = 200 and (599 - 299) / 2 = 150. The last pixel then lies at 599, 449.
  screen().Resize(800, 600);
  Put("BILD.PCX", EncodePcx(Pattern(400, 300)));
  display_->InitPictureScreen();
  EXPECT_EQ(display_->max_x(), 799);
  display_->OpenPicture("BILD");
  EXPECT_EQ(display_->placement(), (PcxPlacement{200, 150, 399, 299}));
  display_->DrawPictureHidden();
  EXPECT_EQ(screen().Row(150)[200], Pattern(400, 300).At(0, 0));
  EXPECT_EQ(screen().Row(449)[599], Pattern(400, 300).At(399, 299));
}

// Pixels already drawn follow the table, so setting colour 0 for a word also recolours the picture
// where it uses index 0. The red of 200 is first shown as 200 / 4 = 50.
TEST_F(PictureDisplayTest, WordOverTheVisiblePictureTurnsItsColourZeroBlack) {
  IndexedImage img(20, 10, 0);
  img.palette[0] = 200;  // the picture's colour 0 is red
  Put("ROT.PCX", EncodePcx(img));
  display_->InitPictureScreen();
  display_->OpenPicture("ROT");
  display_->DrawPictureHidden();
  display_->ShowPicture();
  EXPECT_EQ(Shown(512, 384), (Rgb6{50, 0, 0}));
  // Drawing a word: colour 0 black, text in colour 0.
  display_->SetRgb(0, kBlack6);
  display_->SetColor(0);
  display_->OutTextXY(100, 600, "Wort");
  EXPECT_EQ(Shown(512, 384), kBlack6);
}

TEST_F(PictureDisplayTest, TextWidthShrinksWithTheSize) {
  display_->InitPictureScreen();
  // Starts above any real width, so that the first comparison at size 9 passes.
  int last = 1 << 30;
  for (int s = 9; s >= 1; --s) {
    display_->SetTextSize(s);
    // 81 is the code page 437 code of ü. The escape ends there because the following s is not a
    // hex digit.
    const int w = display_->TextWidth("Schl\x81ssel");
    EXPECT_LT(w, last) << "size " << s;
    EXPECT_GT(w, 0);
    last = w;
  }
}

// A failed read is kept apart from a missing picture: it throws, where a missing one shows its
// message and lets the trial go on.
TEST_F(PictureDisplayTest, ReadErrorStopsWithARunTimeError) {
  // A directory by the picture's name opens but cannot be read.
  fs::create_directories(dir_.path() / "pcx" / "ORDNER.PCX");
  display_->InitPictureScreen();
  EXPECT_THROW(display_->OpenPicture("ORDNER"), RunTimeError);
}

}  // namespace
}  // namespace kal
