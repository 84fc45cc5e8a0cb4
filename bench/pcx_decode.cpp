// Decoding a 1024 x 768 PCX picture onto the picture screen: from bytes in
// memory (a drawing with long runs and a photograph-like picture with few),
// and the whole open-and-draw path of the display from a file on the
// headless machine.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "presenter/pcx.h"
#include "presenter/pcx_encode.h"
#include "presenter/picture_display.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// Flat shapes on white, the way the stock drawings look.
kal::IndexedImage Drawing() {
  kal::IndexedImage img(kWidth, kHeight, 255);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int dx = x - 512, dy = y - 300;
      if (dx * dx + dy * dy < 180 * 180) img.At(x, y) = 10;
      if (y > 520 && y < 700 && x > 150 && x < 870) img.At(x, y) = static_cast<uint8_t>(20 + (x / 90) % 5);
      if (std::abs(dx * dx + dy * dy - 180 * 180) < 900) img.At(x, y) = 0;
    }
  for (int i = 0; i < 768; ++i) img.palette[i] = static_cast<uint8_t>(i / 3);
  return img;
}

// Smooth gradients with grain: hardly any runs.
kal::IndexedImage Photo() {
  kal::IndexedImage img(kWidth, kHeight);
  uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = static_cast<int>((seed >> 24) % 7) - 3;
      img.At(x, y) = static_cast<uint8_t>(std::clamp((x + y) * 254 / (kWidth + kHeight) + grain, 0, 254));
    }
  for (int i = 0; i < 768; ++i) img.palette[i] = static_cast<uint8_t>(i / 3);
  return img;
}

void DecodeFromMemory(benchmark::State& state, const std::vector<uint8_t>& file) {
  kal::PictureScreen screen(kWidth, kHeight);
  kal::PcxPalette palette{};
  for (auto _ : state) {
    kal::MemoryByteSource src(file.data(), file.size());
    kal::PcxDecodeResult r = kal::DecodePcx(src, kal::ViewOf(screen), palette);
    benchmark::DoNotOptimize(r.rows);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight, benchmark::Counter::kIsRate);
}

void BM_DecodeDrawing(benchmark::State& state) {
  static const std::vector<uint8_t> file = kal::EncodePcx(Drawing());
  DecodeFromMemory(state, file);
}
BENCHMARK(BM_DecodeDrawing)->Unit(benchmark::kMicrosecond);

void BM_DecodePhoto(benchmark::State& state) {
  static const std::vector<uint8_t> file = kal::EncodePcx(Photo());
  DecodeFromMemory(state, file);
}
BENCHMARK(BM_DecodePhoto)->Unit(benchmark::kMicrosecond);

// OpenPicture + DrawPictureHidden: open, header, palette block, 4096-byte
// reads, decoding and closing, as a trial does it.
void BM_OpenAndDrawFromFile(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kal-bench-pcx-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    const std::vector<uint8_t> file = kal::EncodePcx(Photo());
    std::ofstream out(dir / "PHOTO.PCX", std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  kal::MachineOptions options;
  options.headless = true;
  std::unique_ptr<kal::Machine> machine = kal::CreateMachine(options);
  kal::PictureDisplay display(*machine);
  display.SetPictureDir(dir);
  for (auto _ : state) {
    display.OpenPicture("PHOTO");
    display.DrawPictureHidden();
    benchmark::ClobberMemory();
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenAndDrawFromFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
