// Numbers read from files that come from outside (result files, quick-start
// files, settings): plain decimal numbers only. Hexadecimal ("0x10"),
// exponents ("1e3", "0x1p3"), "inf" and "nan" are no numbers here, and a
// value outside the range of the field it goes into is none either: the
// caller then takes the value it gives for garbage.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace kal {

// Blanks, an optional sign, digits with at most one decimal point (at least
// one digit), blanks; the value within [min, max]. Nothing otherwise. The
// point is always '.', whatever the locale.
std::optional<double> PlainDecimal(std::string_view text, double min, double max);

// The same for whole numbers: blanks, an optional sign, digits only (no
// point), blanks; exact up to the whole range of int64_t.
std::optional<int64_t> PlainWhole(std::string_view text, int64_t min, int64_t max);

// The largest value a field of `width` characters holds when its writer
// puts `decimals` decimals (e.g. width 8, 3 decimals: 9999.999).
double FieldMaximum(size_t width, int decimals);

}  // namespace kal
