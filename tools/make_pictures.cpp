// Draws the stock pictures of the picture tests: simple coloured drawings of
// things that German words name, on white, written as 256-colour PCX files.
// Everything is drawn by this program, so the pictures can be made again
// byte for byte.
//
//   make_pictures DIR               the stock pictures, DIR/HAUS.PCX, ...
//   make_pictures --bench DIR       1024 x 768 pictures for the benchmarks:
//                                   DRAWING.PCX (long runs), PHOTO.PCX (few runs)
//   make_pictures --fuzz-seeds DIR  small pictures to start the fuzzer from
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "presenter/pcx_encode.h"

namespace {

namespace fs = std::filesystem;

// Components are doubles so that averaging subsamples keeps its fractions; rounding to bytes
// happens in MakePalette and in the cache key of Nearest.
struct Colour {
  double r, g, b;  // 0..255
};

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kWhite{255, 255, 255};

struct Pt {
  double x, y;
};

// The colours the drawings use; each is in the palette exactly.
const std::vector<Colour>& NamedColours() {
  // Positions must match the enum Named below, since C() uses the enumerator as an index without a
  // check. A new colour goes at the same place in both; MakePalette then gives up one grey for it.
  static const std::vector<Colour> colours = {
      {200, 40, 30},   // 0 red
      {240, 200, 40},  // 1 yellow
      {250, 140, 20},  // 2 orange
      {60, 160, 60},   // 3 green
      {30, 110, 40},   // 4 dark green
      {130, 80, 40},   // 5 brown
      {90, 55, 30},    // 6 dark brown
      {70, 130, 210},  // 7 blue
      {160, 210, 240}, // 8 light blue
      {128, 128, 128}, // 9 grey
      {200, 200, 200}, // 10 light grey
      {235, 215, 170}, // 11 beige
      {210, 170, 60},  // 12 gold
      {220, 110, 160}, // 13 pink
      {140, 70, 160},  // 14 violet
      {60, 60, 60},    // 15 dark grey
  };
  return colours;
}
enum Named { kRed, kYellow, kOrange, kGreen, kDarkGreen, kBrown, kDarkBrown, kBlue, kLightBlue, kGrey,
             kLightGrey, kBeige, kGold, kPink, kViolet, kDarkGrey };
Colour C(Named n) { return NamedColours()[n]; }

// Palette: 0 black, the named colours, a 6 x 6 x 6 colour cube, greys, and
// 255 white.
kal::PcxPalette MakePalette() {
  kal::PcxPalette p{};
  int i = 0;
  // Writes one entry at index i and moves on, so the order of the calls below decides the colour
  // numbers. Code that stores raw indices, such as the photo in MakeBench and the fuzz seeds,
  // changes its look when this order changes.
  auto put = [&](double r, double g, double b) {
    p[3 * i] = static_cast<uint8_t>(std::lround(r));
    p[3 * i + 1] = static_cast<uint8_t>(std::lround(g));
    p[3 * i + 2] = static_cast<uint8_t>(std::lround(b));
    ++i;
  };
  put(0, 0, 0);
  for (const Colour& c : NamedColours()) put(c.r, c.g, c.b);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) put(r * 51, g * 51, b * 51);
  // Fills whatever is left before white: 1 black, 16 named colours and 216 cube colours make 233,
  // which leaves 22 greys. Dividing by greys + 1 keeps both ends out, as black and white are there
  // already; the greys run from 11 to 244.
  const int greys = 255 - i;
  for (int k = 1; k <= greys; ++k) {
    const double v = 255.0 * k / (greys + 1);
    put(v, v, v);
  }
  put(255, 255, 255);
  return p;
}

// An RGB canvas drawn at three times the size and averaged down, so that
// edges are smooth; drawing coordinates are in output pixels.
class Canvas {
 public:
  // Samples per axis, so each output pixel averages 9. Memory grows with the square: 1024 x 768
  // needs 3072 x 2304 samples of three doubles, about 170 MB.
  static constexpr int kSub = 3;

  // Shapes are scaled from design units straight to the subsample grid, so one drawing serves any
  // picture size: at 401 pixels across, sx_ is 401 * 3 / 480, about 2.51. The two axes scale
  // separately, so a picture that is not 4:3 turns circles into ellipses. px_ is sized from w_ and
  // h_ and must stay declared after them.
  Canvas(int width, int height, double unit_w = 480, double unit_h = 360)
      : width_(width), height_(height), w_(width * kSub), h_(height * kSub),
        sx_(width * kSub / unit_w), sy_(height * kSub / unit_h),
        px_(static_cast<size_t>(w_) * h_, kWhite) {}

  int width() const { return width_; }
  int height() const { return height_; }

  // All shapes are given in design units (480 x 360 across the picture).
  void Polygon(const std::vector<Pt>& pts, Colour c) {
    // Fills by scan lines: for each subsample row it finds where the edges cross the row's centre,
    // sorts the crossings and paints between them in pairs. The last point joins the first by
    // itself. Where an outline overlaps itself the pairing leaves gaps, so shapes should not cross
    // themselves. Fewer than three points paint nothing.
    if (pts.size() < 3) return;
    std::vector<Pt> q;
    q.reserve(pts.size());
    for (const Pt& p : pts) q.push_back(Pt{p.x * sx_, p.y * sy_});
    double ymin = q[0].y, ymax = q[0].y;
    for (const Pt& p : q) {
      ymin = std::min(ymin, p.y);
      ymax = std::max(ymax, p.y);
    }
    // Rows are cut to the canvas here and columns further down, so a shape may reach past the edge
    // of the picture.
    const int y0 = std::max(0, static_cast<int>(std::floor(ymin)));
    const int y1 = std::min(h_ - 1, static_cast<int>(std::ceil(ymax)));
    std::vector<double> xs;
    for (int y = y0; y <= y1; ++y) {
      const double yc = y + 0.5;
      xs.clear();
      for (size_t i = 0; i < q.size(); ++i) {
        const Pt& a = q[i];
        const Pt& b = q[(i + 1) % q.size()];
        // One end counts as on the row and the other does not, so a corner exactly on the centre
        // line is not counted twice. With yc 10.5, an edge from 5 to 10.5 is skipped and the next,
        // from 10.5 to 20, counts once; the number of crossings stays even. Horizontal edges fail
        // both tests, which also keeps the division away from zero.
        if ((a.y <= yc && b.y > yc) || (b.y <= yc && a.y > yc)) xs.push_back(a.x + (yc - a.y) / (b.y - a.y) * (b.x - a.x));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        // Paints the samples whose centres lie between the two crossings: from 2.2 to 5.7 gives
        // columns 2 to 5, with centres 2.5 to 5.5. A span that holds no centre, such as 2.6 to
        // 3.4, gives 3 and 2, and the loop does not run.
        const int xa = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5)));
        const int xb = std::min(w_ - 1, static_cast<int>(std::floor(xs[i + 1] - 0.5)));
        for (int x = xa; x <= xb; ++x) px_[static_cast<size_t>(y) * w_ + x] = c;
      }
    }
  }

  static std::vector<Pt> EllipsePts(double cx, double cy, double rx, double ry, double rot_deg = 0,
                                    double from_deg = 0, double to_deg = 360, bool with_centre = false) {
    std::vector<Pt> pts;
    // Angles run clockwise on the picture because y grows downwards: 0 is right, 90 is down, -90
    // is up. The rotation turns the finished ellipse about its centre in the same direction.
    const double rot = rot_deg * M_PI / 180;
    // With the centre as first point, a part of the circle becomes a pie slice. Without it,
    // filling an arc closes it with a straight chord.
    if (with_centre) pts.push_back(Pt{cx, cy});
    const int n = 120;
    // Gives 121 points for 120 steps, both ends included. On a full turn the last point falls on
    // the first again, so such outlines are stroked with closed set to false.
    for (int i = 0; i <= n; ++i) {
      const double a = (from_deg + (to_deg - from_deg) * i / n) * M_PI / 180;
      const double ex = rx * std::cos(a), ey = ry * std::sin(a);
      pts.push_back(Pt{cx + ex * std::cos(rot) - ey * std::sin(rot), cy + ex * std::sin(rot) + ey * std::cos(rot)});
    }
    return pts;
  }

  void Ellipse(double cx, double cy, double rx, double ry, Colour c, double rot_deg = 0) {
    Polygon(EllipsePts(cx, cy, rx, ry, rot_deg), c);
  }
  void Circle(double cx, double cy, double r, Colour c) { Ellipse(cx, cy, r, r, c); }
  void Rect(double x1, double y1, double x2, double y2, Colour c) {
    Polygon({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}, c);
  }

  // A line of the given width with round ends.
  void Line(Pt a, Pt b, double width, Colour c) {
    // Builds a rectangle by moving both ends sideways by half the width, then puts a circle on
    // each end. From (0,0) to (10,0) with width 4 the offset is (0,2), so the bar covers y from -2
    // to 2.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    const double hw = width / 2;
    // With both ends in the same place there is no direction to divide by; the circles still leave
    // a dot.
    if (len > 0) {
      const double nx = -dy / len * hw, ny = dx / len * hw;
      Polygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}, c);
    }
    Circle(a.x, a.y, hw, c);
    Circle(b.x, b.y, hw, c);
  }
  void Stroke(const std::vector<Pt>& pts, double width, Colour c, bool closed = true) {
    // The round ends of neighbouring lines overlap, which fills the notches at the corners. An
    // empty or one-point list draws nothing.
    for (size_t i = 0; i + 1 < pts.size(); ++i) Line(pts[i], pts[i + 1], width, c);
    // Two points are already joined by one line, so going back would only paint it again.
    if (closed && pts.size() > 2) Line(pts.back(), pts.front(), width, c);
  }
  // A filled shape with a dark outline.
  void Shape(const std::vector<Pt>& pts, Colour fill, double outline = 3) {
    // The fill has to come first: the outline is centred on the edge, so half its width lies over
    // the fill and half outside. At the default of 3 the shape grows by 1.5 units on each side.
    Polygon(pts, fill);
    Stroke(pts, outline, kBlack);
  }

  // Averages the subsamples and maps each pixel to the nearest palette colour.
  kal::IndexedImage ToIndexed() const {
    kal::IndexedImage img(width_, height_);
    img.palette = MakePalette();
    // Holds answers for this image's palette and lives for one call. Flat drawings repeat few
    // colours, so the search through 256 entries runs once per rounded colour, not once per pixel.
    std::map<uint32_t, uint8_t> cache;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        double r = 0, g = 0, b = 0;
        for (int j = 0; j < kSub; ++j)
          for (int i = 0; i < kSub; ++i) {
            const Colour& c = px_[static_cast<size_t>(y * kSub + j) * w_ + (x * kSub + i)];
            r += c.r;
            g += c.g;
            b += c.b;
          }
        // Nine samples of equal weight. A black edge covering three of them over white gives 255 *
        // 6 / 9 = 170 in each component.
        const double n = kSub * kSub;
        img.At(x, y) = Nearest(img.palette, r / n, g / n, b / n, cache);
      }
    }
    return img;
  }

 private:
  static uint8_t Nearest(const kal::PcxPalette& p, double r, double g, double b, std::map<uint32_t, uint8_t>& cache) {
    // Packs the rounded colour as 0xRRGGBB. Colours that round alike share the answer found for
    // the first of them, even when their fractions differ.
    const uint32_t key = (static_cast<uint32_t>(std::lround(r)) << 16) | (static_cast<uint32_t>(std::lround(g)) << 8) |
                         static_cast<uint32_t>(std::lround(b));
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    int best = 255;
    double best_d = 1e18;
    // From the top, so that white wins ties and stays colour 255.
    for (int i = 255; i >= 0; --i) {
      const double dr = r - p[3 * i], dg = g - p[3 * i + 1], db = b - p[3 * i + 2];
      // Squared distance with green weighted most and blue least, so an error in green counts more
      // than the same error in blue.
      const double d = 0.30 * dr * dr + 0.59 * dg * dg + 0.11 * db * db;
      // The strict comparison keeps the first of equal entries, and the search runs downwards.
      // White is also the last cube colour, index 232, but 255 is met first. In the same way pure
      // black gets 17, the first cube colour, and not 0.
      if (d < best_d) {
        best_d = d;
        best = i;
      }
    }
    cache[key] = static_cast<uint8_t>(best);
    return static_cast<uint8_t>(best);
  }

  int width_, height_, w_, h_;
  double sx_, sy_;
  std::vector<Colour> px_;
};

std::vector<Pt> Star(double cx, double cy, double r_out, double r_in, int points, double rot_deg = -90) {
  std::vector<Pt> pts;
  // Corners alternate between the outer and the inner radius. Five points make ten corners 36
  // degrees apart, and the default rotation of -90 puts the first tip at the top.
  for (int i = 0; i < 2 * points; ++i) {
    const double a = (rot_deg + 180.0 * i / points) * M_PI / 180;
    const double r = i % 2 == 0 ? r_out : r_in;
    pts.push_back(Pt{cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

// Points along a quadratic curve from a to c, pulled towards b.
std::vector<Pt> Curve(Pt a, Pt b, Pt c, int n = 40) {
  std::vector<Pt> pts;
  for (int i = 0; i <= n; ++i) {
    // t goes from 0 to 1 with both ends included, so n steps give n + 1 points and n must be above
    // zero. The curve does not reach b: the cat's tail, pulled towards (400,300), passes
    // (365,272.5) at its middle.
    const double t = double(i) / n, u = 1 - t;
    pts.push_back(Pt{u * u * a.x + 2 * u * t * b.x + t * t * c.x, u * u * a.y + 2 * u * t * b.y + t * t * c.y});
  }
  return pts;
}

void Ground(Canvas& c, double y) { c.Line({20, y}, {460, y}, 4, C(kDarkGreen)); }

// --- the drawings, in design units of 480 x 360 ---------------------------

void DrawHaus(Canvas& c) {
  // As in the other drawings, later shapes cover earlier ones, so the order of the calls is part
  // of the picture. Here the roof hides the top edge of the wall, and the door and windows lie on
  // the wall.
  Ground(c, 320);
  c.Shape({{330, 60}, {360, 60}, {360, 130}, {330, 110}}, C(kDarkGrey));            // chimney
  c.Shape({{120, 170}, {360, 170}, {360, 318}, {120, 318}}, C(kBeige));             // wall
  c.Shape({{100, 175}, {240, 60}, {380, 175}}, C(kRed));                            // roof
  c.Shape({{215, 230}, {265, 230}, {265, 318}, {215, 318}}, C(kBrown));             // door
  c.Circle(255, 277, 4, kBlack);
  for (double x : {140.0, 290.0}) {
    c.Shape({{x, 200}, {x + 50, 200}, {x + 50, 250}, {x, 250}}, C(kLightBlue));     // windows
    c.Line({x + 25, 200}, {x + 25, 250}, 3, kBlack);
    c.Line({x, 225}, {x + 50, 225}, 3, kBlack);
  }
}

void DrawBaum(Canvas& c) {
  Ground(c, 325);
  c.Shape({{220, 200}, {260, 200}, {270, 323}, {210, 323}}, C(kBrown));
  const Pt blobs[] = {{240, 110}, {190, 150}, {290, 150}, {210, 80}, {275, 85}, {240, 170}};
  // All black discs are painted before any green one. The 3 units of difference then show only
  // around the crown as a whole; painting blob by blob would leave black arcs inside it.
  for (const Pt& b : blobs) c.Circle(b.x, b.y, 58, kBlack);
  for (const Pt& b : blobs) c.Circle(b.x, b.y, 55, C(kGreen));
  for (const Pt& b : {Pt{200, 120}, Pt{280, 110}, Pt{245, 160}, Pt{230, 70}}) c.Circle(b.x, b.y, 7, C(kRed));
}

void DrawBall(Canvas& c) {
  const double cx = 240, cy = 180, r = 130;
  const Named segs[] = {kRed, kYellow, kBlue, kGreen, kOrange, kViolet};
  for (int i = 0; i < 6; ++i) {
    // Six slices of 60 degrees, clockwise from the top: the first runs from -90 to -30. The rim
    // and the white cap follow, so that they cover the slice edges and the point where the slices
    // meet.
    c.Polygon(Canvas::EllipsePts(cx, cy, r, r, 0, i * 60 - 90, i * 60 - 30, true), C(segs[i]));
  }
  c.Circle(cx, cy, 22, kWhite);
  c.Stroke(Canvas::EllipsePts(cx, cy, r, r), 4, kBlack, false);
  c.Stroke(Canvas::EllipsePts(cx, cy, 22, 22), 3, kBlack, false);
  c.Ellipse(cx - 60, cy - 70, 22, 12, kWhite, -40);
}

void DrawAuto(Canvas& c) {
  Ground(c, 300);
  c.Shape({{40, 200}, {60, 160}, {150, 150}, {190, 95}, {320, 95}, {370, 150}, {440, 160}, {450, 240}, {40, 240}},
          C(kRed));
  c.Shape({{200, 105}, {255, 105}, {255, 150}, {170, 150}}, C(kLightBlue));
  c.Shape({{265, 105}, {315, 105}, {355, 150}, {265, 150}}, C(kLightBlue));
  c.Rect(425, 170, 448, 185, C(kYellow));
  c.Rect(42, 175, 60, 188, C(kOrange));
  // The wheels come last because they cover the lower edge of the body, which lies at y 240.
  for (double x : {125.0, 360.0}) {
    c.Circle(x, 245, 45, kBlack);
    c.Circle(x, 245, 22, C(kLightGrey));
    c.Circle(x, 245, 6, C(kDarkGrey));
  }
}

void DrawHund(Canvas& c) {
  Ground(c, 325);
  // A wide black line under a narrower brown one gives an outlined tail: 16 against 10 leaves 3
  // units on each side.
  c.Line({340, 190}, {400, 130}, 16, kBlack);  // tail
  c.Line({340, 190}, {400, 130}, 10, C(kBrown));
  // The legs start at y 220, inside the body ellipse that is painted next, so their top edges
  // disappear under it.
  for (double x : {170.0, 200.0, 300.0, 330.0}) {
    c.Shape({{x - 12, 220}, {x + 12, 220}, {x + 12, 320}, {x - 12, 320}}, C(kBrown));
  }
  c.Polygon(Canvas::EllipsePts(250, 200, 105, 50), C(kBrown));
  c.Stroke(Canvas::EllipsePts(250, 200, 105, 50), 3, kBlack, false);
  c.Polygon(Canvas::EllipsePts(140, 130, 55, 48), C(kBrown));
  c.Stroke(Canvas::EllipsePts(140, 130, 55, 48), 3, kBlack, false);
  c.Shape(Canvas::EllipsePts(100, 145, 30, 20), C(kBeige));                     // snout
  c.Circle(75, 140, 9, kBlack);                                                 // nose
  c.Shape(Canvas::EllipsePts(165, 135, 18, 40, 20), C(kDarkBrown));             // ear
  c.Circle(130, 115, 7, kBlack);                                                // eye
  c.Line({95, 162}, {115, 165}, 3, kBlack);
}

void DrawKatze(Canvas& c) {
  Ground(c, 330);
  const std::vector<Pt> tail = Curve({290, 300}, {400, 300}, {370, 190});
  // Stroked open, since closing the curve would draw a straight line from the tip back to the
  // root. The two widths make the outline as on the dog's tail.
  c.Stroke(tail, 16, kBlack, false);
  c.Stroke(tail, 10, C(kOrange), false);
  c.Polygon(Canvas::EllipsePts(240, 250, 80, 78), C(kOrange));
  c.Stroke(Canvas::EllipsePts(240, 250, 80, 78), 3, kBlack, false);
  c.Shape({{185, 120}, {195, 55}, {230, 100}}, C(kOrange));                    // ears
  c.Shape({{295, 120}, {285, 55}, {250, 100}}, C(kOrange));
  c.Polygon(Canvas::EllipsePts(240, 135, 65, 55), C(kOrange));
  c.Stroke(Canvas::EllipsePts(240, 135, 65, 55), 3, kBlack, false);
  c.Ellipse(215, 125, 9, 13, C(kGreen));
  c.Ellipse(265, 125, 9, 13, C(kGreen));
  c.Ellipse(215, 125, 3, 10, kBlack);
  c.Ellipse(265, 125, 3, 10, kBlack);
  c.Polygon({{232, 148}, {248, 148}, {240, 158}}, C(kPink));
  // The sign mirrors the whiskers about x = 240: they run from 258 to 310 on one side and from 222
  // to 170 on the other.
  for (int s : {-1, 1}) {
    for (double dy : {-6.0, 4.0, 14.0}) c.Line({240.0 + s * 18, 158}, {240.0 + s * 70, 150 + dy}, 2, kBlack);
  }
  c.Ellipse(210, 322, 25, 12, C(kOrange));
  c.Ellipse(270, 322, 25, 12, C(kOrange));
}

void DrawSonne(Canvas& c) {
  const double cx = 240, cy = 180;
  for (int i = 0; i < 12; ++i) {
    // Rays stand 30 degrees apart, and b is half the angle of a ray's base. The bases lie at
    // radius 95, just outside the black disc of 92.
    const double a = i * 30 * M_PI / 180, b = 8 * M_PI / 180;
    c.Shape({{cx + 95 * std::cos(a - b), cy + 95 * std::sin(a - b)},
             {cx + 160 * std::cos(a), cy + 160 * std::sin(a)},
             {cx + 95 * std::cos(a + b), cy + 95 * std::sin(a + b)}},
            C(kOrange), 2);
  }
  c.Circle(cx, cy, 92, kBlack);
  c.Circle(cx, cy, 89, C(kYellow));
  c.Circle(205, 160, 10, kBlack);
  c.Circle(275, 160, 10, kBlack);
  // Angles from 20 to 160 degrees are the lower part of the ellipse, as y points down, so the arc
  // reads as a smile.
  c.Stroke(Canvas::EllipsePts(cx, 190, 45, 35, 0, 20, 160), 5, kBlack, false);
}

void DrawFisch(Canvas& c) {
  for (double y : {300.0, 325.0}) {
    std::vector<Pt> wave;
    // A point every 6 units, 71 in all, is close enough for the short straight lines to look like
    // a wave. One wave is about 113 units long (2 pi * 18).
    for (int x = 30; x <= 450; x += 6) wave.push_back(Pt{double(x), y + 6 * std::sin(x / 18.0)});
    c.Stroke(wave, 3, C(kBlue), false);
  }
  c.Shape({{350, 170}, {440, 100}, {420, 170}, {440, 240}}, C(kOrange));        // tail
  c.Shape({{200, 110}, {250, 60}, {290, 115}}, C(kYellow));                      // fin
  c.Polygon(Canvas::EllipsePts(230, 170, 140, 70), C(kYellow));
  c.Stroke(Canvas::EllipsePts(230, 170, 140, 70), 3, kBlack, false);
  for (double x : {200.0, 240.0, 280.0}) c.Stroke(Canvas::EllipsePts(x, 170, 25, 40, 0, -60, 60), 3, C(kOrange), false);
  c.Circle(140, 155, 15, kWhite);
  c.Stroke(Canvas::EllipsePts(140, 155, 15, 15), 2, kBlack, false);
  c.Circle(143, 155, 7, kBlack);
  c.Stroke(Canvas::EllipsePts(100, 185, 14, 10, 0, -80, 80), 3, kBlack, false);
}

void DrawBlume(Canvas& c) {
  Ground(c, 330);
  c.Line({240, 170}, {240, 328}, 8, C(kDarkGreen));
  c.Shape(Canvas::EllipsePts(200, 270, 40, 14, -30), C(kGreen));
  c.Shape(Canvas::EllipsePts(282, 250, 40, 14, 30), C(kGreen));
  for (int i = 0; i < 8; ++i) {
    const double a = i * 45 * M_PI / 180;
    // Each petal is centred 52 units out and turned by its own angle, so it points away from the
    // middle. Its inner end comes within 12 units of the centre, where the disc painted afterwards
    // covers it.
    c.Shape(Canvas::EllipsePts(240 + 52 * std::cos(a), 120 + 52 * std::sin(a), 40, 22, i * 45), C(kPink));
  }
  c.Circle(240, 120, 32, kBlack);
  c.Circle(240, 120, 29, C(kYellow));
}

void DrawTisch(Canvas& c) {
  c.Shape({{90, 150}, {390, 150}, {440, 190}, {40, 190}}, C(kBrown));        // top
  c.Shape({{40, 190}, {440, 190}, {440, 208}, {40, 208}}, C(kDarkBrown));    // edge
  for (double x : {60.0, 405.0}) c.Shape({{x, 208}, {x + 20, 208}, {x + 20, 320}, {x, 320}}, C(kDarkBrown));
  for (double x : {115.0, 350.0}) c.Shape({{x, 180}, {x + 14, 180}, {x + 14, 280}, {x, 280}}, C(kDarkBrown));
  c.Shape(Canvas::EllipsePts(300, 150, 30, 8), C(kLightGrey), 2);               // a cup
  c.Shape({{275, 112}, {325, 112}, {318, 150}, {282, 150}}, C(kRed));
}

void DrawStuhl(Canvas& c) {
  // Painted from back to front: the seat has to cover the back legs, and the front legs hang from
  // its edge.
  c.Shape({{170, 60}, {190, 60}, {190, 320}, {170, 320}}, C(kBrown));          // back legs
  c.Shape({{290, 60}, {310, 60}, {310, 320}, {290, 320}}, C(kBrown));
  for (double y : {80.0, 120.0}) c.Shape({{170, y}, {310, y}, {310, y + 22}, {170, y + 22}}, C(kBrown));
  c.Shape({{150, 190}, {330, 190}, {360, 220}, {120, 220}}, C(kBrown));        // seat
  c.Shape({{120, 220}, {360, 220}, {360, 235}, {120, 235}}, C(kDarkBrown));
  c.Shape({{125, 235}, {145, 235}, {145, 330}, {125, 330}}, C(kDarkBrown));    // front legs
  c.Shape({{335, 235}, {355, 235}, {355, 330}, {335, 330}}, C(kDarkBrown));
}

void DrawSchluessel(Canvas& c) {
  const Colour gold = C(kGold);
  c.Shape({{170, 165}, {420, 165}, {420, 195}, {170, 195}}, gold);              // shaft
  c.Shape({{350, 195}, {372, 195}, {372, 245}, {350, 245}}, gold);              // teeth
  c.Shape({{385, 195}, {410, 195}, {410, 230}, {385, 230}}, gold);
  c.Circle(130, 180, 78, kBlack);
  c.Circle(130, 180, 75, gold);
  // The hole is white paint over the gold, not a gap, so it looks like a hole only on the white
  // background.
  c.Circle(130, 180, 33, kBlack);
  c.Circle(130, 180, 30, kWhite);
  c.Ellipse(100, 140, 15, 8, C(kYellow), -40);
}

void DrawVogel(Canvas& c) {
  c.Line({60, 280}, {430, 260}, 14, C(kDarkBrown));                            // branch
  c.Shape(Canvas::EllipsePts(380, 255, 22, 9, -20), C(kGreen), 2);
  c.Line({225, 240}, {215, 272}, 4, C(kOrange));
  c.Line({255, 240}, {250, 270}, 4, C(kOrange));
  c.Shape({{300, 180}, {390, 150}, {380, 200}}, C(kBlue));                       // tail
  c.Polygon(Canvas::EllipsePts(240, 190, 80, 55, -10), C(kBlue));
  c.Stroke(Canvas::EllipsePts(240, 190, 80, 55, -10), 3, kBlack, false);
  c.Shape(Canvas::EllipsePts(250, 195, 45, 25, -20), C(kLightBlue));            // wing
  c.Polygon(Canvas::EllipsePts(170, 135, 45, 42), C(kBlue));
  c.Stroke(Canvas::EllipsePts(170, 135, 45, 42), 3, kBlack, false);
  c.Shape({{128, 125}, {90, 140}, {130, 148}}, C(kYellow));                     // beak
  c.Circle(160, 122, 9, kWhite);
  c.Circle(158, 122, 5, kBlack);
  c.Ellipse(225, 210, 30, 20, C(kYellow), -10);                                 // breast
}

void DrawMond(Canvas& c) {
  c.Circle(200, 180, 125, kBlack);
  c.Circle(200, 180, 122, C(kYellow));
  // Cuts the crescent by painting white over the disc and its black rim, so the inner edge has no
  // outline and the background has to be white. The stars must come afterwards: the one at
  // (300,50) lies inside this circle and would be wiped out.
  c.Circle(265, 150, 118, kWhite);
  c.Circle(120, 150, 10, kBlack);  // eye
  for (const Pt& s : {Pt{380, 70}, Pt{420, 200}, Pt{340, 290}, Pt{300, 50}}) c.Shape(Star(s.x, s.y, 22, 9, 5), C(kYellow), 2);
}

// Width and height are in output pixels and only set the scale; the draw function works in design
// units and knows nothing of them.
struct Picture {
  const char* file;
  int width, height;
  std::function<void(Canvas&)> draw;
};

const std::vector<Picture>& StockPictures() {
  // File names keep to eight letters before the extension, hence SCHLUESS for the key. BAUM is the
  // one entry with an odd width and height.
  static const std::vector<Picture> pictures = {
      {"HAUS.PCX", 480, 360, DrawHaus},         {"BAUM.PCX", 401, 301, DrawBaum},
      {"BALL.PCX", 400, 300, DrawBall},         {"AUTO.PCX", 640, 480, DrawAuto},
      {"HUND.PCX", 480, 360, DrawHund},         {"KATZE.PCX", 480, 360, DrawKatze},
      {"SONNE.PCX", 400, 300, DrawSonne},       {"FISCH.PCX", 560, 420, DrawFisch},
      {"BLUME.PCX", 400, 300, DrawBlume},       {"TISCH.PCX", 480, 360, DrawTisch},
      {"STUHL.PCX", 400, 300, DrawStuhl},       {"SCHLUESS.PCX", 480, 360, DrawSchluessel},
      {"VOGEL.PCX", 480, 360, DrawVogel},       {"MOND.PCX", 480, 360, DrawMond},
  };
  return pictures;
}

bool WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check because buffered bytes may be written only now, and a full disk would
  // show up here. A file that could not be opened fails the same test.
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

int MakeStock(const fs::path& dir) {
  for (const Picture& p : StockPictures()) {
    Canvas canvas(p.width, p.height);
    p.draw(canvas);
    // The first failure ends the run; pictures written before it stay in the directory.
    if (!WriteFileBytes(dir / p.file, kal::EncodePcx(canvas.ToIndexed()))) return 1;
    std::printf("%s %dx%d\n", p.file, p.width, p.height);
  }
  return 0;
}

int MakeBench(const fs::path& dir) {
  // A drawing: long runs, as in the stock pictures.
  Canvas canvas(1024, 768);
  DrawHaus(canvas);
  if (!WriteFileBytes(dir / "DRAWING.PCX", kal::EncodePcx(canvas.ToIndexed()))) return 1;
  // A photograph-like picture: smooth gradients with grain, few runs.
  kal::IndexedImage photo(1024, 768);
  photo.palette = MakePalette();
  // A fixed start value makes the grain, and so the file, the same on every run.
  uint32_t seed = 12345;
  for (int y = 0; y < photo.height; ++y) {
    for (int x = 0; x < photo.width; ++x) {
      // The product wraps modulo 2^32 by the rules of unsigned arithmetic. The grain is taken from
      // the top byte because the low bits of such a generator repeat after short periods.
      seed = seed * 1664525u + 1013904223u;
      const int grain = static_cast<int>((seed >> 24) % 7) - 3;
      // The slope runs from 0 to 253, and the grain adds -3 to 3. Without the clamp, -1 would be
      // stored as 255 and 256 as 0, specks of a quite different colour. These are palette indices,
      // not brightness values, and 255 is left unused.
      photo.At(x, y) = static_cast<uint8_t>(std::clamp((x + y) * 254 / (1024 + 768) + grain, 0, 254));
    }
  }
  if (!WriteFileBytes(dir / "PHOTO.PCX", kal::EncodePcx(photo))) return 1;
  return 0;
}

int MakeFuzzSeeds(const fs::path& dir) {
  kal::IndexedImage img(17, 9);
  img.palette = MakePalette();
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.At(x, y) = static_cast<uint8_t>(x < 8 ? 200 : x * 13 + y);
  // Each variant changes one feature against the plain seed: runs that go on over the end of a
  // line, no palette block, or a picture window that does not start at 0,0.
  kal::PcxEncodeOptions cross;
  cross.runs_cross_lines = true;
  kal::PcxEncodeOptions bare;
  bare.palette_block = false;
  kal::PcxEncodeOptions shifted;
  shifted.x_min = -5;
  shifted.y_min = 3;
  // The && chain stops at the first file that cannot be written, and ok then keeps the wide seed
  // from being tried too.
  bool ok = WriteFileBytes(dir / "seed_plain.pcx", kal::EncodePcx(img)) &&
            WriteFileBytes(dir / "seed_cross.pcx", kal::EncodePcx(img, cross)) &&
            WriteFileBytes(dir / "seed_bare.pcx", kal::EncodePcx(img, bare)) &&
            WriteFileBytes(dir / "seed_shift.pcx", kal::EncodePcx(img, shifted));
  // Wider than any other picture made here, and combined with runs that cross lines.
  kal::IndexedImage wide(1100, 3, 7);
  ok = ok && WriteFileBytes(dir / "seed_wide.pcx", kal::EncodePcx(wide, cross));
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode;
  fs::path dir;
  if (argc == 2) {
    dir = argv[1];
  } else if (argc == 3 && (std::string(argv[1]) == "--bench" || std::string(argv[1]) == "--fuzz-seeds")) {
    mode = argv[1];
    dir = argv[2];
  } else {
    std::fprintf(stderr, "usage: make_pictures [--bench|--fuzz-seeds] DIR\n");
    return 2;
  }
  std::error_code ec;
  // The error_code form does not throw. An existing directory is fine, and if none can be made,
  // the first WriteFileBytes fails, names the path and leads to exit code 1.
  fs::create_directories(dir, ec);
  if (mode == "--bench") return MakeBench(dir);
  if (mode == "--fuzz-seeds") return MakeFuzzSeeds(dir);
  return MakeStock(dir);
}
