/*
 * Turns text into numbers in two stages: a character scan admits only plain notation, then
 * std::from_chars converts it. The caller's bounds are tested last, and a value outside them gives
 * nothing rather than being clamped.
 */
#include "platform/numbers.h"

#include <charconv>
#include <cmath>
#include <string>

namespace kal {

std::optional<double> PlainDecimal(std::string_view text, double min, double max) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::string_view s = text.substr(b, e - b);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  size_t digits = 0, points = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  // Requiring a digit rejects empty text, a lone sign and a lone point, so s[0] and plain.back()
  // below have a character to read.
  if (digits == 0 || points > 1 || s.size() > 64) return std::nullopt;
  // from_chars wants a digit before a point of its own.
  std::string plain = s[0] == '.' ? "0" + std::string(s) : std::string(s);
  if (plain.back() == '.') plain.pop_back();
  double v = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(v)) return std::nullopt;
  if (negative) v = -v;
  if (v < min || v > max) return std::nullopt;
  return v;
}

std::optional<int64_t> PlainWhole(std::string_view text, int64_t min, int64_t max) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::string_view s = text.substr(b, e - b);
  const bool plus = !s.empty() && s[0] == '+';
  // from_chars takes a minus but no plus, so only the plus is removed. The minus stays for the
  // conversion, as the lowest int64_t has no positive counterpart; "+-5" fails in the digit loop.
  if (plus) s.remove_prefix(1);
  const size_t first_digit = !plus && !s.empty() && s[0] == '-' ? 1 : 0;
  if (s.size() == first_digit) return std::nullopt;
  for (size_t i = first_digit; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  }
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return std::nullopt;
  return v;
}

double FieldMaximum(size_t width, int decimals) {
  // The point takes a column too: width 6 with 2 decimals leaves 3 whole digits, giving 1000 -
  // 0.01 = 999.99.
  const int whole = static_cast<int>(width) - (decimals > 0 ? decimals + 1 : 0);
  const double step = std::pow(10.0, -decimals);
  if (whole <= 0) return 0.0;
  return std::pow(10.0, whole) - step;
}

}  // namespace kal
