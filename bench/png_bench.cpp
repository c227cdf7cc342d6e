// Speed of the screenshot's PNG write of a frame, smooth and noise, to a file
// under the temporary directory, as a ratio to memcpy of the frame's pixel
// bytes; the counter file_bytes is the size of the file.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "bench_pictures.h"
#include "bench_ratio.h"
#include "png/png_writer.h"
#include "screen/frame.h"

namespace pavo {
namespace {

using namespace bench;

std::unique_ptr<Frame> FrameOf(Picture picture) {
  auto frame = std::make_unique<Frame>();
  const std::vector<uint8_t> packed = PackedPixels(picture, kFrameWidth, kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint8_t byte = packed[static_cast<size_t>(y) * (kFrameWidth / 2) + x / 2];
      frame->Pixels[y][x] = x % 2 == 0 ? byte >> 4 : byte & 15;
    }
  }
  for (int i = 0; i < 16; ++i) {
    frame->Rgb[i][0] = static_cast<uint8_t>(17 * i);
    frame->Rgb[i][1] = static_cast<uint8_t>(17 * (15 - i));
    frame->Rgb[i][2] = static_cast<uint8_t>(17 * (i / 2));
  }
  return frame;
}

void PngBench(benchmark::State& state, Picture picture) {
  const auto frame = FrameOf(picture);
  char name[] = "/tmp/pavo-bench-XXXXXX";
  const int fd = ::mkstemp(name);
  ::close(fd);
  const std::string path = std::string(name) + ".png";
  OutputRules rules;
  rules.MayReplace = [](int) { return true; };  // the last round's file
  const auto op = [&] {
    std::string error;
    Placed placed;
    if (WritePng(*frame, path, rules, placed, error) != PlaceResult::AsAsked) {
      state.SkipWithError(error.c_str());
    }
  };
  Run(state, op, sizeof frame->Pixels);
  state.counters["x_memcpy"] = MemcpyRatio(op, sizeof frame->Pixels, 10);
  struct stat written {};
  ::stat(path.c_str(), &written);
  state.counters["file_bytes"] = static_cast<double>(written.st_size);
  ::unlink(path.c_str());
  ::unlink(name);
}

void BM_WritePng_Smooth(benchmark::State& s) {
  PngBench(s, Picture::kSmooth);
}
void BM_WritePng_Noise(benchmark::State& s) {
  PngBench(s, Picture::kNoise);
}

}  // namespace

BENCHMARK(BM_WritePng_Smooth)->UseRealTime();
BENCHMARK(BM_WritePng_Noise)->UseRealTime();

}  // namespace pavo
