#include "presenter/pcx.h"

#include <algorithm>
#include <cstring>

namespace kal {

namespace {

int16_t Signed16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
uint16_t Unsigned16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads n bytes unless the source ends first; returns how many arrived.
size_t ReadFully(ByteSource& src, uint8_t* dst, size_t n) {
  size_t got = 0;
  while (got < n) {
    size_t k = src.Read(dst + got, n - got);
    if (k == 0) break;
    got += k;
  }
  return got;
}

}  // namespace

size_t MemoryByteSource::Read(uint8_t* dst, size_t n) {
  size_t k = std::min(n, size_ - pos_);
  if (k > 0) std::memcpy(dst, data_ + pos_, k);
  pos_ += k;
  return k;
}

PcxHeader ParsePcxHeader(const uint8_t* b) {
  PcxHeader h;
  h.manufacturer = b[0];
  h.version = b[1];
  h.encoding = b[2];
  h.x_min = Signed16(b + 4);
  h.y_min = Signed16(b + 6);
  h.x_max = Signed16(b + 8);
  h.y_max = Signed16(b + 10);
  h.planes = b[65];
  h.bytes_per_plane_line = Unsigned16(b + 66);
  return h;
}

PcxPlacement PlacePcx(const PcxHeader& header, int max_x, int max_y) {
  PcxPlacement p;
  p.w = std::min(int{header.x_max} - int{header.x_min}, max_x);
  p.h = std::min(int{header.y_max} - int{header.y_min}, max_y);
  // max_x - w is never negative here, so the division is the plain
  // truncating one of the original arithmetic.
  p.x0 = (max_x - p.w) / 2;
  p.y0 = (max_y - p.h) / 2;
  return p;
}

PcxInfo OpenPcx(ByteSource& src, int max_x, int max_y, PcxPalette& palette) {
  PcxInfo info;
  src.Seek(0);
  uint8_t head[kPcxHeaderSize];
  // A file shorter than its header is no picture.
  if (ReadFully(src, head, sizeof head) < sizeof head) return info;
  info.header = ParsePcxHeader(head);
  if (!info.header.Usable()) return info;
  info.usable = true;
  info.place = PlacePcx(info.header, max_x, max_y);
  if (info.header.version == kPcxPaletteVersion) {
    const uint64_t size = src.Size();
    // The block counts only where it lies wholly behind the header.
    if (size >= uint64_t{kPcxHeaderSize} + kPcxPaletteBlockSize) {
      src.Seek(size - kPcxPaletteBlockSize);
      uint8_t marker = 0;
      PcxPalette block{};
      if (ReadFully(src, &marker, 1) == 1 && marker == kPcxPaletteMarker &&
          ReadFully(src, block.data(), block.size()) == block.size()) {
        palette = block;
        info.palette_found = true;
      }
    }
  }
  src.Seek(kPcxHeaderSize);
  return info;
}

PcxLineDecoder::PcxLineDecoder(ByteSource& src, int32_t bytes_per_line, int keep)
    : src_(src),
      bytes_per_line_(bytes_per_line > 0 ? static_cast<uint32_t>(bytes_per_line) : 0),
      keep_(std::clamp(keep, 0, kPcxMaxKeptLine)),
      line_(static_cast<size_t>(keep_)) {}

void PcxLineDecoder::Refill() {
  block_pos_ = 0;
  block_len_ = end_ ? 0 : src_.Read(block_.data(), block_.size());
  if (block_len_ == 0) end_ = true;
}

inline int PcxLineDecoder::NextByte() {
  if (block_pos_ == block_len_) {
    Refill();
    if (end_) return -1;
  }
  return block_[block_pos_++];
}

inline uint32_t PcxLineDecoder::Put(uint8_t value, uint32_t count) {
  const uint32_t take = std::min(count, bytes_per_line_ - filled_);
  const uint32_t keep = static_cast<uint32_t>(keep_);
  if (filled_ < keep) std::memset(&line_[filled_], value, std::min(take, keep - filled_));
  filled_ += take;
  return count - take;
}

bool PcxLineDecoder::DecodeLine(uint8_t fill) {
  filled_ = 0;
  bool complete = true;
  if (carry_count_ > 0) carry_count_ = Put(carry_value_, carry_count_);
  const uint32_t keep = static_cast<uint32_t>(keep_);
  const uint32_t limit = std::min(bytes_per_line_, keep);
  while (filled_ < bytes_per_line_) {
    // The common case in a tight loop: codes wholly inside the block whose
    // bytes all land in the kept part of the line.
    {
      const uint8_t* in = block_.data();
      size_t pos = block_pos_;
      const size_t len = block_len_;
      uint8_t* out = line_.data();
      uint32_t filled = filled_;
      while (filled < limit && pos + 1 < len) {
        const uint8_t b = in[pos];
        if (b < 0xC0) {
          out[filled++] = b;
          ++pos;
          continue;
        }
        const uint32_t n = b & 0x3Fu;
        if (filled + n > limit) break;  // splits at the line end: the general path
        const uint8_t v = in[pos + 1];
        pos += 2;
        std::memset(out + filled, v, n);
        filled += n;
      }
      block_pos_ = pos;
      filled_ = filled;
      if (filled_ >= bytes_per_line_) break;
    }
    // One code, wherever it lies: across a block end, across the line end,
    // or beyond the kept part.
    const int b = NextByte();
    if (b < 0) {
      complete = false;
      break;
    }
    if (b >= 0xC0) {
      const int value = NextByte();
      if (value < 0) {
        complete = false;
        break;
      }
      carry_value_ = static_cast<uint8_t>(value);
      carry_count_ = Put(carry_value_, static_cast<uint32_t>(b & 0x3F));
    } else {
      Put(static_cast<uint8_t>(b), 1);
    }
  }
  if (filled_ < keep) std::memset(&line_[filled_], fill, keep - filled_);
  return complete;
}

int DecodePcxRows(ByteSource& src, const PcxInfo& info, FrameView frame, uint8_t fill) {
  const PcxPlacement& p = info.place;
  if (!info.usable || p.empty() || frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0)
    return 0;
  // The placement normally lies inside the frame; clip anyway so that a
  // placement made for another screen cannot reach outside this one.
  const int first_col = std::max(p.x0, 0);
  const int last_col = std::min({p.x0 + p.w, frame.width - 1, frame.stride - 1});
  const int keep = static_cast<int>(std::min<int64_t>(int64_t{p.w} + 1, kPcxMaxKeptLine));
  const int last_kept_col = std::min(last_col, p.x0 + keep - 1);
  PcxLineDecoder decoder(src, info.header.BytesPerLine(), keep);
  int rows = 0;
  for (int r = p.y0; r <= p.y0 + p.h && r < frame.height; ++r) {
    const bool complete = decoder.DecodeLine(fill);
    if (r >= 0 && first_col <= last_kept_col) {
      std::memcpy(frame.pixels + static_cast<size_t>(r) * static_cast<size_t>(frame.stride) + first_col,
                  decoder.line() + (first_col - p.x0), static_cast<size_t>(last_kept_col - first_col + 1));
      ++rows;
    }
    if (!complete) break;
  }
  return rows;
}

PcxDecodeResult DecodePcx(ByteSource& src, FrameView frame, PcxPalette& palette, uint8_t fill) {
  PcxDecodeResult result;
  result.info = OpenPcx(src, frame.width - 1, frame.height - 1, palette);
  result.rows = DecodePcxRows(src, result.info, frame, fill);
  return result;
}

}  // namespace kal
