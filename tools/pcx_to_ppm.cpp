// Decodes a 256-colour PCX picture with the presenters' decoder and writes it
// as a binary PPM to stdout (the counterpart of netpbm's pcxtoppm, for the
// benchmark script). Pictures up to 4096 x 4096.
//   pcx_to_ppm FILE > out.ppm
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "presenter/pcx.h"

namespace {

class FdSource final : public kal::ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  uint64_t Size() override {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  void Seek(uint64_t pos) override { ::lseek(fd_, static_cast<off_t>(pos), SEEK_SET); }
  size_t Read(uint8_t* dst, size_t n) override {
    size_t got = 0;
    while (got < n) {
      ssize_t k = ::read(fd_, dst + got, n - got);
      if (k <= 0) break;
      got += static_cast<size_t>(k);
    }
    return got;
  }

 private:
  int fd_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pcx_to_ppm FILE\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  FdSource src(fd);
  kal::PcxPalette palette{};
  // The picture's own size first, then decode into a frame of that size.
  constexpr int kLimit = 4096;
  kal::PcxInfo probe = kal::OpenPcx(src, kLimit - 1, kLimit - 1, palette);
  if (!probe.usable || probe.place.empty()) {
    std::fprintf(stderr, "%s: not a usable PCX picture\n", argv[1]);
    return 1;
  }
  const int width = probe.place.w + 1, height = probe.place.h + 1;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
  kal::FrameView frame{pixels.data(), width, width, height};
  kal::PcxDecodeResult r = kal::DecodePcx(src, frame, palette, 0);
  ::close(fd);

  // Row by row through stdio's buffer, like netpbm writes.
  std::printf("P6\n%d %d\n255\n", width, height);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = &pixels[static_cast<size_t>(y) * width];
    uint8_t* o = row.data();
    for (int x = 0; x < width; ++x, o += 3) {
      const uint8_t* rgb = &palette[3 * in[x]];
      o[0] = rgb[0];
      o[1] = rgb[1];
      o[2] = rgb[2];
    }
    if (std::fwrite(row.data(), 1, row.size(), stdout) != row.size()) return 1;
  }
  if (std::fflush(stdout) != 0) return 1;
  return r.rows == height ? 0 : 1;
}
