// Speed of pavo-convert's conversions of a 640 x 400 picture, smooth and
// noise, file to file under the temporary directory (creation and renaming
// of the output included), as a ratio to memcpy of the picture's 128,000
// pixel bytes: CEL to PNG, the PNG back to a CEL (its colours exact), and a
// photograph-like RGB image of thousands of colours quantised to 16.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_ratio.h"
#include "convert/cel_to_png.h"
#include "convert/png_to_cel.h"
#include "palette/palette.h"
#include "png/png_row_writer.h"

namespace pavo {
namespace {

using namespace bench;

constexpr int kWidth = 640;
constexpr int kHeight = 400;
// Two pixels share a byte, so the width must stay even: 640 / 2 * 400 = 128,000.
constexpr size_t kPixelBytes = kWidth / 2 * kHeight;

// A scratch directory for the files, removed at the end.
struct Scratch {
  // Benchmarks pass this by reference, since the destructor of a copy would remove the directory
  // while it is still in use.
  std::string Path;
  Scratch() {
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/pavo-convert-bench-XXXXXX";
    Path = ::mkdtemp(name);
  }
  ~Scratch() { std::filesystem::remove_all(Path); }
  std::string operator/(const std::string& name) const { return Path + "/" + name; }
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string WriteCel(const Scratch& scratch, Picture picture) {
  // The header is width and then height, each as 16 bits with the low byte first: 640 is 0x0280
  // and gives 80 02, 400 is 0x0190 and gives 90 01.
  std::vector<uint8_t> cel = {kWidth & 0xFF, kWidth >> 8, kHeight & 0xFF, kHeight >> 8};
  const std::vector<uint8_t> pixels = PackedPixels(picture, kWidth, kHeight);
  cel.insert(cel.end(), pixels.begin(), pixels.end());
  WriteFile(scratch / "PIC.CEL", cel);
  return scratch / "PIC.CEL";
}

// Every group gets the same sixteen colours. 7 and 11 are odd, so k * 7 and k * 11 + 3 run through
// all values 0 to 15 modulo 16 and no two entries of a group are alike; k = 3 gives 5, 4, 12.
PaletteTable Table() {
  PaletteTable table;
  for (auto& group : table) {
    for (int k = 0; k < 16; ++k) {
      group[k] =
          PaletteEntry{static_cast<uint8_t>(k * 7 % 16), static_cast<uint8_t>((k * 11 + 3) % 16),
                       static_cast<uint8_t>(15 - k)};
    }
  }
  return table;
}

void CelToPngBench(benchmark::State& state, Picture picture) {
  Scratch scratch;
  const PaletteTable table = Table();
  CelToPngJob job;
  job.Input = WriteCel(scratch, picture);
  job.Output = scratch / "PIC.png";
  // The job keeps a pointer to the table, so the table must live as long as op is called.
  job.Palette = &table;
  const OutputRules rules = ConversionRules({});
  const auto op = [&] {
    if (!ConvertCelToPng(job, rules).Written) state.SkipWithError("not converted");
  };
  Run(state, op, kPixelBytes);
  // This calls op again after the timed loop, in 10 rounds instead of the default 50, because each
  // call is a whole file conversion.
  state.counters["x_memcpy"] = MemcpyRatio(op, kPixelBytes, 10);
}

void PngToCelBench(benchmark::State& state, Picture picture) {
  Scratch scratch;
  const PaletteTable table = Table();
  CelToPngJob to_png;
  to_png.Input = WriteCel(scratch, picture);
  to_png.Output = scratch / "PIC.png";
  to_png.Palette = &table;
  const OutputRules rules = ConversionRules({});
  // The PNG is made once, outside op, so that only the way back to CEL and KCF is timed.
  ConvertCelToPng(to_png, rules);
  PngToCelJob job;
  job.Input = to_png.Output;
  job.CelOutput = scratch / "BACK.CEL";
  job.KcfOutput = scratch / "BACK.KCF";
  const auto op = [&] {
    if (!ConvertPngToCel(job, rules).Written) state.SkipWithError("not converted");
  };
  Run(state, op, kPixelBytes);
  state.counters["x_memcpy"] = MemcpyRatio(op, kPixelBytes, 10);
}

// Soft gradients and a little grain: tens of thousands of colours.
void QuantiseBench(benchmark::State& state, bool dither) {
  Scratch scratch;
  PngImage image;
  image.Width = kWidth;
  image.Height = kHeight;
  image.Pixels = PngPixels::Rgb;
  FILE* file = std::fopen((scratch / "PHOTO.png").c_str(), "wb");
  PngRowWriter writer;
  std::string error;
  // The writer needs Begin, then one WriteRow for each of the kHeight rows, then End, all while
  // the file is open.
  writer.Begin(file, image, error);
  std::vector<uint8_t> row(kWidth * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double wave = std::sin(x / 40.0) * std::cos(y / 30.0);
      // The wave spans 28 to 228 and the grain adds 0 to 8, so the sum stays within a byte and
      // never wraps.
      row[3 * x] = static_cast<uint8_t>(128 + 100 * wave + (x * 7 + y * 13) % 9);
      // The last row gives 399 * 255 / 400 = 254, and the last column below likewise 254, so both
      // gradients fit a byte.
      row[3 * x + 1] = static_cast<uint8_t>(y * 255 / kHeight);
      row[3 * x + 2] = static_cast<uint8_t>(x * 255 / kWidth);
    }
    writer.WriteRow(row.data(), error);
  }
  writer.End(error);
  // Closing flushes the buffered bytes; the conversions open the file by its path and would
  // otherwise find it incomplete.
  std::fclose(file);
  PngToCelJob job;
  job.Input = scratch / "PHOTO.png";
  job.CelOutput = scratch / "PHOTO.CEL";
  job.KcfOutput = scratch / "PHOTO.KCF";
  job.Dither = dither;
  const OutputRules rules = ConversionRules({});
  const auto op = [&] {
    if (!ConvertPngToCel(job, rules).Written) state.SkipWithError("not converted");
  };
  Run(state, op, kPixelBytes);
  // Three rounds keep the slowest conversions from drawing out the run.
  state.counters["x_memcpy"] = MemcpyRatio(op, kPixelBytes, 3);
}

void BM_CelToPng_Smooth(benchmark::State& s) {
  CelToPngBench(s, Picture::kSmooth);
}
void BM_CelToPng_Noise(benchmark::State& s) {
  CelToPngBench(s, Picture::kNoise);
}
void BM_PngToCel_Exact_Smooth(benchmark::State& s) {
  PngToCelBench(s, Picture::kSmooth);
}
void BM_PngToCel_Exact_Noise(benchmark::State& s) {
  PngToCelBench(s, Picture::kNoise);
}
void BM_PngToCel_Quantised(benchmark::State& s) {
  QuantiseBench(s, false);
}
void BM_PngToCel_QuantisedDithered(benchmark::State& s) {
  QuantiseBench(s, true);
}
// Without UseRealTime the reported rate rests on CPU time, whereas x_memcpy is taken from the
// steady clock, so waiting for the disk shows fully only in the ratio.
BENCHMARK(BM_CelToPng_Smooth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CelToPng_Noise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngToCel_Exact_Smooth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngToCel_Exact_Noise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngToCel_Quantised)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngToCel_QuantisedDithered)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pavo
