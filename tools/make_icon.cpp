// Draws the program's icon as a PAM image with alpha (convert it with
// pamtopng): a blue tile with the double white frame of the system's header
// boxes, a stopwatch face with its hand, and three result bars in grey.
//   make_icon SIZE OUT.pam
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

// Paints over `under` with `over` at coverage `a` (0..1).
Rgba Over(Rgba under, Rgba over, double a) {
  const double oa = over.a * a;
  const double na = oa + under.a * (1 - oa);
  if (na <= 0) return {};
  auto mix = [&](double o, double u) { return (o * oa + u * under.a * (1 - oa)) / na; };
  return {mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b), na};
}

// The drawing in unit coordinates (0..1 both ways, y downwards): the colour
// at a point, painted layer over layer.
Rgba ColourAt(double x, double y) {
  const Rgba blue{0.0, 0.0, 0.67, 1}, white{1, 1, 1, 1}, red{0.85, 0.1, 0.1, 1};
  const Rgba greys[3] = {{0.55, 0.55, 0.55, 1}, {0.75, 0.75, 0.75, 1}, {0.95, 0.95, 0.95, 1}};
  Rgba c{};
  // Tile with rounded corners.
  const double m = 0.04, radius = 0.14;
  const double dx = std::max({m + radius - x, 0.0, x - (1 - m - radius)});
  const double dy = std::max({m + radius - y, 0.0, y - (1 - m - radius)});
  if (dx * dx + dy * dy <= radius * radius) c = Over(c, blue, 1);
  if (c.a == 0) return c;
  // Double frame, as in the header box.
  auto frame = [&](double inset, double w) {
    const double lo = inset, hi = 1 - inset;
    const bool in_outer = x >= lo && x <= hi && y >= lo && y <= hi;
    const bool in_inner = x > lo + w && x < hi - w && y > lo + w && y < hi - w;
    return in_outer && !in_inner;
  };
  if (frame(0.10, 0.025) || frame(0.15, 0.025)) c = Over(c, white, 1);
  // Stopwatch: button, ring, face, hand.
  const double cx = 0.5, cy = 0.45, r = 0.18;
  const double d = std::hypot(x - cx, y - cy);
  if (x > cx - 0.04 && x < cx + 0.04 && y > cy - r - 0.06 && y < cy - r + 0.01) c = Over(c, white, 1);
  if (d <= r) c = Over(c, white, 1);
  if (d <= r - 0.035) c = Over(c, blue, 1);
  // Hand from the centre towards "two o'clock".
  const double hx = std::cos(-M_PI / 3), hy = std::sin(-M_PI / 3);
  const double t = (x - cx) * hx + (y - cy) * hy;
  const double across = std::abs((x - cx) * -hy + (y - cy) * hx);
  if (t >= -0.02 && t <= r - 0.06 && across <= 0.022) c = Over(c, red, 1);
  if (d <= 0.035) c = Over(c, white, 1);
  // Three bars of a results sheet below it.
  const double bars[3] = {0.08, 0.13, 0.05};
  for (int i = 0; i < 3; ++i) {
    const double x0 = 0.27 + i * 0.16, x1 = x0 + 0.13, y1 = 0.80, y0 = y1 - bars[i];
    if (x >= x0 && x <= x1 && y >= y0 && y <= y1) c = Over(c, greys[i], 1);
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon SIZE OUT.pam\n");
    return 64;
  }
  const int size = std::atoi(argv[1]);
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "make_icon: size 16..1024\n");
    return 64;
  }
  constexpr int kSamples = 4;  // per axis, for smooth edges
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Rgba c = ColourAt((px + (sx + 0.5) / kSamples) / size, (py + (sy + 0.5) / kSamples) / size);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      const double n = kSamples * kSamples;
      auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
      out.push_back(a > 0 ? byte(r / a) : 0);
      out.push_back(a > 0 ? byte(g / a) : 0);
      out.push_back(a > 0 ? byte(b / a) : 0);
      out.push_back(byte(a / n));
    }
  }
  FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", size, size);
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
