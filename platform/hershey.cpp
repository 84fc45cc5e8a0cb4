/*
 * Turns a Hershey font file into stroke shapes indexed by CP437 code. Load reads the file once per
 * path and weight and passes its text to Parse, which fills codes 32 to 126 and then calls
 * Compose. Compose derives accented letters, ligatures and the sharp s from those shapes, so the
 * ASCII set must be complete before it runs. Coordinates are font units with y growing downwards,
 * so the top of a shape is its smallest y.
 */
#include "platform/hershey.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace kal {

namespace {

enum class Mark { kNone, kDiaeresis, kAcute, kGrave, kCircumflex, kRing, kTilde, kCedilla };

struct Composition {
  uint8_t code;
  char base;  // 'I' stands for the dotless i
  Mark mark;
};

// Accented letters of the code page and how they are made.
constexpr Composition kCompositions[] = {
    {0x80, 'C', Mark::kCedilla},    {0x81, 'u', Mark::kDiaeresis}, {0x82, 'e', Mark::kAcute},
    {0x83, 'a', Mark::kCircumflex}, {0x84, 'a', Mark::kDiaeresis}, {0x85, 'a', Mark::kGrave},
    {0x86, 'a', Mark::kRing},       {0x87, 'c', Mark::kCedilla},   {0x88, 'e', Mark::kCircumflex},
    {0x89, 'e', Mark::kDiaeresis},  {0x8A, 'e', Mark::kGrave},     {0x8B, 'I', Mark::kDiaeresis},
    {0x8C, 'I', Mark::kCircumflex}, {0x8D, 'I', Mark::kGrave},     {0x8E, 'A', Mark::kDiaeresis},
    {0x8F, 'A', Mark::kRing},       {0x90, 'E', Mark::kAcute},     {0x93, 'o', Mark::kCircumflex},
    {0x94, 'o', Mark::kDiaeresis},  {0x95, 'o', Mark::kGrave},     {0x96, 'u', Mark::kCircumflex},
    {0x97, 'u', Mark::kGrave},      {0x98, 'y', Mark::kDiaeresis}, {0x99, 'O', Mark::kDiaeresis},
    {0x9A, 'U', Mark::kDiaeresis},  {0xA0, 'a', Mark::kAcute},     {0xA1, 'I', Mark::kAcute},
    {0xA2, 'o', Mark::kAcute},      {0xA3, 'u', Mark::kAcute},     {0xA4, 'n', Mark::kTilde},
    {0xA5, 'N', Mark::kTilde},
};

struct Box {
  // Starts inside out, so the first point sets all four edges and a box without points is
  // recognised by x0 > x1.
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  void Add(const StrokePoint& p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  bool empty() const { return x0 > x1; }
};

Box BoxOf(const std::vector<Stroke>& strokes) {
  Box b;
  for (const auto& s : strokes)
    for (const auto& p : s) b.Add(p);
  return b;
}

void Translate(std::vector<Stroke>& strokes, double dx, double dy) {
  for (auto& s : strokes)
    for (auto& p : s) {
      p.x += dx;
      p.y += dy;
    }
}

// A stroke drawn once, or three times side by side for the heavy font.
void AddMarkStroke(std::vector<Stroke>& out, Stroke s, bool heavy) {
  if (!heavy) {
    out.push_back(std::move(s));
    return;
  }
  // Copies half a unit apart to each side give added marks a heavier weight.
  for (double dx : {-0.5, 0.0, 0.5}) {
    Stroke t = s;
    for (auto& p : t) p.x += dx;
    out.push_back(std::move(t));
  }
}

}  // namespace

// A record has 8 header characters, the last three holding the number of coordinate pairs, then
// the pairs themselves. The first pair is the left and right edge and counts too, so a count of 3
// makes a record of 14 characters with two points. Malformed or truncated data throws
// std::runtime_error.
HersheyFont HersheyFont::Parse(const std::string& jhf, bool heavy) {
  // Long glyphs are wrapped onto continuation lines; without the line
  // breaks every record is 8 characters plus two per coordinate pair.
  std::string text;
  text.reserve(jhf.size());
  for (char c : jhf)
    if (c != '\n' && c != '\r') text += c;

  HersheyFont font;
  size_t pos = 0;
  int index = 0;
  while (pos < text.size()) {
    if (text.find_first_not_of(' ', pos) == std::string::npos) break;  // trailing blanks
    if (pos + 8 > text.size())
      throw std::runtime_error("Hershey-Schrift: Zeichensatz bricht mitten in einem Zeichen ab");
    int count = 0;
    try {
      count = std::stoi(text.substr(pos + 5, 3));
    } catch (...) {
      throw std::runtime_error("Hershey-Schrift: Zeichen unlesbar");
    }
    // Guards the reads through v below. A count of 0 would lack even the pair with the two edges.
    if (count < 1 || pos + 8 + 2 * static_cast<size_t>(count) > text.size())
      throw std::runtime_error("Hershey-Schrift: Punktzahl eines Zeichens falsch");
    const char* v = text.data() + pos + 8;
    HersheyShape shape;
    // Values are letters relative to 'R': 'M' means -5 and 'W' means 5.
    shape.left = v[0] - 'R';
    shape.right = v[1] - 'R';
    Stroke current;
    for (int i = 1; i < count; ++i) {
      char a = v[2 * i], b = v[2 * i + 1];
      // A blank followed by R lifts the pen. A stroke with a single point is dropped, as it has no
      // segment to draw.
      if (a == ' ' && b == 'R') {
        if (current.size() > 1) shape.strokes.push_back(std::move(current));
        current.clear();
        continue;
      }
      current.push_back({static_cast<double>(a - 'R'), static_cast<double>(b - 'R')});
    }
    if (current.size() > 1) shape.strokes.push_back(std::move(current));
    // Records map in file order to codes 32 to 126. Later ones are still checked for form but not
    // kept.
    if (index < 95) {
      font.shapes_[32 + index] = std::move(shape);
      font.present_[32 + index] = true;
    }
    ++index;
    pos += 8 + 2 * static_cast<size_t>(count);
  }
  if (index < 95) throw std::runtime_error("Hershey-Schrift: ASCII-Zeichen fehlen");
  font.Compose(heavy);
  return font;
}

void HersheyFont::Compose(bool heavy) {
  const HersheyShape blank = shapes_[' '];
  for (int c = 0; c < 256; ++c)
    if (!present_[c]) {
      // Codes without a glyph take the width of a blank, so unknown characters leave a gap.
      // present_ stays false for them.
      shapes_[c] = HersheyShape{blank.left, blank.right, {}};
    }
  shapes_[0xFF] = blank;  // non-breaking blank
  present_[0xFF] = true;

  const double x_top = BoxOf(shapes_['x'].strokes).y0;  // top of the small letters
  const double cap_top = BoxOf(shapes_['H'].strokes).y0;

  // The dot of the i gives the dot shape and the height of marks over small letters.
  std::vector<Stroke> i_dot, i_stem;
  for (const auto& s : shapes_['i'].strokes) {
    // A stroke belongs to the dot only if all its points lie more than one unit above the small
    // letters. The rest is the stem, which serves as the dotless i.
    bool above = std::all_of(s.begin(), s.end(), [&](const StrokePoint& p) { return p.y < x_top - 1; });
    (above ? i_dot : i_stem).push_back(s);
  }
  Box dot_box = BoxOf(i_dot);
  // Later steps need a dot with a real centre, so a square one unit wide takes its place, centred
  // 6 units above the small letters.
  if (dot_box.empty()) {  // no separate dot: a small square instead
    i_dot = {{{-0.5, x_top - 6.5}, {0.5, x_top - 6.5}, {0.5, x_top - 5.5}, {-0.5, x_top - 5.5}, {-0.5, x_top - 6.5}}};
    dot_box = BoxOf(i_dot);
  }
  const double dot_cx = (dot_box.x0 + dot_box.x1) / 2;
  const double dot_cy = (dot_box.y0 + dot_box.y1) / 2;
  const double small_mark_y = dot_cy;                      // centre of marks over small letters
  // Leaves 2 units between letter and dot: with cap_top = -12 and a dot 2 high, the centre is -15
  // and the dot's lower edge -14.
  const double cap_mark_y = cap_top - (dot_box.y1 - dot_box.y0) / 2 - 2;  // over capitals

  for (const auto& comp : kCompositions) {
    const bool dotless = comp.base == 'I';
    const uint8_t base_code = dotless ? 'i' : static_cast<uint8_t>(comp.base);
    HersheyShape shape = shapes_[base_code];
    // Only the strokes change; the edges, and with them the spacing, stay those of the i.
    if (dotless) shape.strokes = i_stem;
    const bool capital = comp.base >= 'A' && comp.base <= 'Z' && !dotless;
    Box box = BoxOf(shape.strokes);
    const double cx = box.empty() ? (shape.left + shape.right) / 2 : (box.x0 + box.x1) / 2;
    const double my = capital ? cap_mark_y : small_mark_y;
    // Distance of each diaeresis dot from the centre. A letter 10 wide gives 3, one 5 wide is
    // raised from 1.5 to 2.5, and one 20 wide is held at 4.5.
    const double half = std::clamp((box.x1 - box.x0) * 0.3, 2.5, 4.5);
    switch (comp.mark) {
      case Mark::kDiaeresis:
        for (double side : {-1.0, 1.0}) {
          std::vector<Stroke> dot = i_dot;
          // Moves the dot's own centre to its target. Its strokes come from the font and already
          // have the right weight, so AddMarkStroke is not used.
          Translate(dot, cx + side * half - dot_cx, my - dot_cy);
          shape.strokes.insert(shape.strokes.end(), dot.begin(), dot.end());
        }
        break;
      case Mark::kAcute:
        // The smaller y is the upper end, so this mark rises to the right and the grave below is
        // its mirror image.
        AddMarkStroke(shape.strokes, {{cx - 1, my + 2}, {cx + 2, my - 2}}, heavy);
        break;
      case Mark::kGrave:
        AddMarkStroke(shape.strokes, {{cx + 1, my + 2}, {cx - 2, my - 2}}, heavy);
        break;
      case Mark::kCircumflex:
        AddMarkStroke(shape.strokes, {{cx - 3, my + 2}, {cx, my - 1.5}, {cx + 3, my + 2}}, heavy);
        break;
      case Mark::kTilde:
        AddMarkStroke(shape.strokes,
                      {{cx - 4, my + 1}, {cx - 2.5, my - 1}, {cx - 1, my - 1}, {cx + 1, my + 1},
                       {cx + 2.5, my + 1}, {cx + 4, my - 1}},
                      heavy);
        break;
      case Mark::kRing: {
        Stroke ring;
        // Thirteen points in steps of 30 degrees; the last falls on the first and closes the ring
        // of radius 2.
        for (int k = 0; k <= 12; ++k) {
          double a = k * M_PI / 6;
          ring.push_back({cx + 2 * std::cos(a), my + 2 * std::sin(a)});
        }
        AddMarkStroke(shape.strokes, ring, heavy);
        break;
      }
      case Mark::kCedilla:
        // Hangs from the baseline down to 5 units below it, so the mark height my plays no part.
        AddMarkStroke(shape.strokes,
                      {{cx, kBaseline}, {cx, kBaseline + 2}, {cx + 2, kBaseline + 3},
                       {cx + 1, kBaseline + 5}, {cx - 2, kBaseline + 5}},
                      heavy);
        break;
      case Mark::kNone:
        break;
    }
    // The codes in the table all lie above ASCII, so storing a result does not alter a base letter
    // needed by a later entry.
    shapes_[comp.code] = std::move(shape);
    present_[comp.code] = true;
  }

  // æ and Æ: the two letters set closely together.
  for (auto [code, a, e] : {std::tuple<uint8_t, char, char>{0x91, 'a', 'e'}, {0x92, 'A', 'E'}}) {
    const HersheyShape& first = shapes_[static_cast<uint8_t>(a)];
    const HersheyShape& second = shapes_[static_cast<uint8_t>(e)];
    HersheyShape shape = first;
    const double overlap = 3;
    std::vector<Stroke> tail = second.strokes;
    // Puts the second letter's left edge 3 units inside the first one's right edge: with
    // first.right = 9 it lands at 6. The new right edge is counted from that same place.
    Translate(tail, first.right - overlap - second.left, 0);
    shape.strokes.insert(shape.strokes.end(), tail.begin(), tail.end());
    shape.right = first.right - overlap + second.advance();
    shapes_[code] = std::move(shape);
    present_[code] = true;
  }

  // ß: a tall stem rising into two bowls on the right, as wide as a small
  // letter; the lines sit on the same grid as the font's letters.
  {
    const double base = kBaseline, top = cap_top, mid = (x_top + cap_top) / 2 + 2;
    // One continuous stroke, from the foot of the stem over the upper bowl, back to the middle,
    // then round the lower bowl. Heights derive from cap_top and x_top so that it follows the
    // font's proportions, while the widths are fixed.
    Stroke outline = {{-5, base},     {-5, top + 5},   {-4, top + 2},  {-2, top + 0.5},
                      {0, top},       {2, top},        {4, top + 1},   {5, top + 3},
                      {5, top + 5},   {4, mid - 1},    {2, mid},       {0, mid},
                      {3, mid + 0.5}, {5, mid + 2},    {6, mid + 4},   {6, base - 4},
                      {5, base - 1.5}, {3, base - 0.3}, {1, base},      {-1, base - 1}};
    HersheyShape shape;
    shape.left = -9;
    shape.right = 10;
    AddMarkStroke(shape.strokes, outline, heavy);
    shapes_[0xE1] = std::move(shape);
    present_[0xE1] = true;
  }
}

// The lock is held while reading and parsing, so two threads asking for one font do not both parse
// it. A failure throws before anything is stored, and a later call tries again. Entries are not
// removed, so returned references stay valid while the program runs.
const HersheyFont& HersheyFont::Load(const std::string& path, bool heavy) {
  // Parsed fonts never change; the cache only saves parsing a file twice.
  static std::mutex mutex;
  static std::map<std::pair<std::string, bool>, std::unique_ptr<const HersheyFont>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  // The weight is part of the key because it changes the composed marks, even for the same file.
  auto key = std::make_pair(path, heavy);
  auto it = cache.find(key);
  if (it != cache.end()) return *it->second;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Schrift " + path + " l\xC3\xA4sst sich nicht \xC3\xB6" "ffnen");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto font = std::make_unique<const HersheyFont>(Parse(text, heavy));
  // Taken before the pointer moves into the map; the font itself stays at its address.
  const HersheyFont& ref = *font;
  cache.emplace(key, std::move(font));
  return ref;
}

}  // namespace kal
