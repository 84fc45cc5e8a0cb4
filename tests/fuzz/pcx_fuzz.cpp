// libFuzzer target: any bytes as a picture file, opened and decoded onto a
// screen of either size. The sanitizers catch every read or write outside
// the input, the read block, the line buffer or the frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "presenter/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both screens the display can have; the frame is exactly its size, so a
  // write past its end is a heap overflow.
  static std::vector<uint8_t> large(1024 * 768);
  static std::vector<uint8_t> small(800 * 600);
  const bool use_small = (size & 1) != 0;
  std::vector<uint8_t>& pixels = use_small ? small : large;
  kal::FrameView frame{pixels.data(), use_small ? 800 : 1024, use_small ? 800 : 1024, use_small ? 600 : 768};

  kal::PcxPalette palette{};
  kal::MemoryByteSource src(data, size);
  kal::PcxDecodeResult r = kal::DecodePcx(src, frame, palette);
  // What came out must agree with the placement.
  if (r.info.usable && !r.info.place.empty()) {
    const kal::PcxPlacement& p = r.info.place;
    if (p.x0 < 0 || p.y0 < 0 || p.x0 + p.w > frame.width - 1 || p.y0 + p.h > frame.height - 1) __builtin_trap();
    if (r.rows > p.h + 1) __builtin_trap();
  } else if (r.rows != 0) {
    __builtin_trap();
  }
  return 0;
}
