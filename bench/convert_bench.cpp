// Speed of pavo-convert's conversions of a 640 x 400 picture, smooth and
// noise, file to file under the temporary directory (creation and renaming
// of the output included), as a ratio to memcpy of the picture's 128,000
// pixel bytes: CEL to PNG, the PNG back to a CEL (its colours exact), and a
// photograph-like RGB image of thousands of colours quantised to 16 (with
// its PSNR). The thumbnail of a file of 1 KiB, or of one row, whose header
// declares 65535 rows: its cost is the file's, not the header's. The mean
// PSNR of the photographs in PAVO_BENCH_PHOTOS (a directory of PNG and JPEG
// files; by default Debian's python3-skimage data, when it is installed),
// each scaled to fit 640 x 400 in square pixels, with and without dithering.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_ratio.h"
#include "convert/cel_to_png.h"
#include "convert/jpeg_reader.h"
#include "convert/png_to_cel.h"
#include "convert/rgba_image.h"
#include "palette/palette.h"
#include "png/png_row_reader.h"
#include "png/png_row_writer.h"

namespace pavo {
namespace {

using namespace bench;

// The width is even, as PackedPixels requires: two pixels share a byte, so a row takes 320 bytes
// and kPixelBytes comes to 320 x 400 = 128,000. QuantiseBench uses the same figure for its RGB
// input too, so the x_memcpy ratios of the conversions share one yardstick.
constexpr int kWidth = 640;
constexpr int kHeight = 400;
constexpr size_t kPixelBytes = kWidth / 2 * kHeight;

// A scratch directory for the files, removed at the end.
struct Scratch {
  std::string Path;
  // mkdtemp fills in the X's of name in place and creates the directory; Path keeps a copy, since
  // the array ends with the constructor.
  Scratch() {
    char name[] = "/tmp/pavo-convert-bench-XXXXXX";
    Path = ::mkdtemp(name);
  }
  // Takes whatever the benchmark left in the directory, so a Scratch must live until the last
  // conversion has run and the last output has been read back.
  ~Scratch() { std::filesystem::remove_all(Path); }
  std::string operator/(const std::string& name) const { return Path + "/" + name; }
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The header is the width and then the height, low byte first: 640 = 0x0280 gives 80 02 and 400 =
// 0x0190 gives 90 01. With the pixels after it the file has 128,004 bytes.
std::string WriteCel(const Scratch& scratch, Picture picture) {
  std::vector<uint8_t> cel = {kWidth & 0xFF, kWidth >> 8, kHeight & 0xFF, kHeight >> 8};
  const std::vector<uint8_t> pixels = PackedPixels(picture, kWidth, kHeight);
  cel.insert(cel.end(), pixels.begin(), pixels.end());
  WriteFile(scratch / "PIC.CEL", cel);
  return scratch / "PIC.CEL";
}

// Each group gets the same sixteen colours, and no two of them are equal, as the third component
// falls by one at each step. Entry 3, for instance, is 21 % 16 = 5, 36 % 16 = 4 and 15 - 3 = 12. A
// colour in the PNG thus belongs to one number of the palette.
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
  // The job holds a pointer, so the table has to outlive each call of op.
  job.Palette = &table;
  const OutputRules rules = ConversionRules({});
  const auto op = [&] {
    if (!ConvertCelToPng(job, rules).Written) state.SkipWithError("not converted");
  };
  Run(state, op, kPixelBytes);
  // Ten rounds instead of the default 50, since each round times a batch of whole file conversions
  // as well as the memcpy batch.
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
  // Run once ahead of the timed loop, so that the figure holds only the way back from PNG to CEL.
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

// The CEL and KCF written, against the image they were made of.
double Psnr(const RgbaImage& want, const std::string& cel_path, const std::string& kcf_path) {
  PaletteTable kcf{};
  if (ReadKcf(kcf, kcf_path) != ReadResult::Success) return 0;
  FILE* file = std::fopen(cel_path.c_str(), "rb");
  if (file == nullptr) return 0;
  // Four header bytes, then rows rounded up to whole bytes: a width of 5 takes 3 bytes. The braces
  // make the height a size_t, so the product is formed in that type.
  std::vector<uint8_t> cel(4 + (want.Width + 1) / 2 * std::size_t{want.Height});
  const std::size_t got = std::fread(cel.data(), 1, cel.size(), file);
  std::fclose(file);
  if (got != cel.size()) return 0;
  double squares = 0;
  const std::size_t row_bytes = (want.Width + 1) / 2;
  for (uint32_t y = 0; y < want.Height; ++y) {
    for (uint32_t x = 0; x < want.Width; ++x) {
      const uint8_t byte = cel[4 + y * row_bytes + x / 2];
      // The left pixel of each pair is in the high nibble: x = 4 and x = 5 both read byte 2 of the
      // row, first its high half and then its low half.
      const int k = x % 2 != 0 ? byte & 15 : byte >> 4;
      const ShownRgb shown = ShownColour(kcf[0][k], Brightness::Full);
      const uint8_t* p = want.Row(y) + 4 * x;
      // Adding 0.0 makes each difference a double; the braced list would reject an int as a
      // narrowing conversion.
      const double d[3] = {shown.Red - p[0] + 0.0, shown.Green - p[1] + 0.0,
                           shown.Blue - p[2] + 0.0};
      squares += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    }
  }
  // The mean is per colour component, hence the 3; written as 3.0 and put first, it carries the
  // whole product out in double.
  const double mean = squares / (3.0 * want.Width * want.Height);
  // An exact match would divide by zero, so 99 stands for it and keeps a mean over several
  // pictures finite. A mean square of 65.025 gives 65025 / 65.025 = 1000, which is 30 dB.
  return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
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
  writer.Begin(file, image, error);
  std::vector<uint8_t> row(kWidth * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double wave = std::sin(x / 40.0) * std::cos(y / 30.0);
      // The wave term stays within 28 to 228 and the grain adds 0 to 8, so the sum is at most 236
      // and fits the byte. The other two components reach 254 at most.
      row[3 * x] = static_cast<uint8_t>(128 + 100 * wave + (x * 7 + y * 13) % 9);
      row[3 * x + 1] = static_cast<uint8_t>(y * 255 / kHeight);
      row[3 * x + 2] = static_cast<uint8_t>(x * 255 / kWidth);
    }
    writer.WriteRow(row.data(), error);
  }
  // The PNG has to be ended while its FILE is still open, and both steps come before the first
  // conversion reads it.
  writer.End(error);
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
  state.counters["x_memcpy"] = MemcpyRatio(op, kPixelBytes, 3);
  // The same picture again, now as RGBA with full alpha, for Psnr. The three formulas must stay in
  // step with those of the rows written above, or psnr_db would measure the difference between two
  // pictures instead of the loss by quantising.
  RgbaImage want;
  want.Width = kWidth;
  want.Height = kHeight;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double wave = std::sin(x / 40.0) * std::cos(y / 30.0);
      want.Pixels.insert(
          want.Pixels.end(),
          {static_cast<uint8_t>(128 + 100 * wave + (x * 7 + y * 13) % 9),
           static_cast<uint8_t>(y * 255 / kHeight), static_cast<uint8_t>(x * 255 / kWidth), 255});
    }
  }
  // Reads the files left by the last call of op, so it has to follow the timed runs and come
  // before scratch goes.
  state.counters["psnr_db"] = Psnr(want, job.CelOutput, job.KcfOutput);
}

// A CEL file of one row whose header declares 65535 rows; its thumbnail.
void ShortCelThumbnailBench(benchmark::State& state, uint16_t width) {
  Scratch scratch;
  std::vector<uint8_t> cel = {static_cast<uint8_t>(width & 0xFF), static_cast<uint8_t>(width >> 8),
                              0xFF, 0xFF};
  for (int i = 0; i < (width + 1) / 2; ++i) cel.push_back(static_cast<uint8_t>(i * 37));
  WriteFile(scratch / "TALL.CEL", cel);
  const PaletteTable table = Table();
  CelToPngJob job;
  job.Input = scratch / "TALL.CEL";
  job.Output = scratch / "thumb.png";
  job.Palette = &table;
  job.Layout = PngLayout::Thumbnail;
  job.ThumbnailSize = 256;
  const OutputRules rules = ConversionRules({});
  // Looped here and not through Run, so no bytes per second are reported; file_bytes gives the
  // size to set the time against.
  for (auto _ : state) {
    if (!ConvertCelToPng(job, rules).Written) state.SkipWithError("not converted");
  }
  state.counters["file_bytes"] = static_cast<double>(cel.size());
}

// An image held whole as RGBA: a PNG or a JPEG file. Empty when it cannot
// be read.
RgbaImage ReadWhole(const std::string& path) {
  RgbaImage image;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return image;
  uint8_t head[8] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  // The decoders expect the file from its start, and the signature has just been read.
  std::rewind(file);
  if (got == sizeof head && HasPngSignature(head, got)) {
    PngRowReader reader;
    std::string error;
    if (reader.Begin(file, error) && reader.StartRows(PngRows::Rgba, error)) {
      image.Width = reader.Header().Width;
      image.Height = reader.Header().Height;
      image.Pixels.resize(std::size_t{image.Width} * image.Height * 4);
      for (uint32_t y = 0; y < image.Height; ++y) {
        // One bad row discards the whole image, so that a caller never scores a half-filled
        // picture; the check that follows then leaves the loop.
        if (!reader.ReadRow(image.Row(y), error)) image = {};
        if (image.Pixels.empty()) break;
      }
    }
  } else {
    std::string error;
    JpegFailure failure = JpegFailure::Damaged;
    if (!ReadJpeg(
            file, [](uint32_t, uint32_t, std::string&) { return 1; }, image, error, failure)) {
      image = {};
    }
  }
  std::fclose(file);
  return image;
}

// With the error code passed in, a directory that cannot be opened yields an empty list instead of
// an exception. Extensions are compared as spelt, so .JPG is passed over, and subdirectories are
// not entered. The sort is needed because directory order is unspecified.
std::vector<std::string> Photographs() {
  const char* named = std::getenv("PAVO_BENCH_PHOTOS");
  const std::string directory =
      named != nullptr ? named : "/usr/lib/python3/dist-packages/skimage/data";
  std::vector<std::string> photos;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".png" || extension == ".jpg" || extension == ".jpeg") {
      photos.push_back(entry.path().string());
    }
  }
  std::sort(photos.begin(), photos.end());
  return photos;
}

// Mean PSNR over the photographs, each fitted to 640 x 400 square pixels,
// against the photograph scaled by the same filter.
void PhotographsBench(benchmark::State& state, bool dither) {
  const std::vector<std::string> photos = Photographs();
  if (photos.empty()) {
    state.SkipWithError("no photographs: set PAVO_BENCH_PHOTOS or install python3-skimage");
    return;
  }
  Scratch scratch;
  const OutputRules rules = ConversionRules({});
  double total = 0;
  int counted = 0;
  for (auto _ : state) {
    // Reset in each iteration, as each one goes over all the photographs again.
    total = 0;
    counted = 0;
    for (const std::string& photo : photos) {
      const RgbaImage whole = ReadWhole(photo);
      if (whole.Pixels.empty()) continue;
      PngToCelJob job;
      job.Input = photo;
      // Photographs returns only .png, .jpg and .jpeg names, so what is not .png is a JPEG.
      job.Kind = photo.ends_with(".png") ? InputKind::Png : InputKind::Jpeg;
      job.Fit = FitBox{640, 400, PixelAspect::Square};
      job.CelOutput = scratch / "P.CEL";
      job.KcfOutput = scratch / "P.KCF";
      job.Dither = dither;
      if (!ConvertPngToCel(job, rules).Written) continue;
      // Psnr takes the size of the CEL from want, so want must have the size the conversion fitted
      // the photograph to. Scaling both sides leaves the loss of colours, not of detail, in the
      // figure.
      const ImageSize fitted = FitSize(whole.Width, whole.Height, *job.Fit);
      const RgbaImage want = fitted == ImageSize{whole.Width, whole.Height}
                                 ? whole
                                 : ScaleLanczos(whole, fitted.Width, fitted.Height);
      total += Psnr(want, job.CelOutput, job.KcfOutput);
      ++counted;
      std::filesystem::remove(job.CelOutput);
      std::filesystem::remove(job.KcfOutput);
    }
  }
  state.counters["photos"] = counted;
  state.counters["mean_psnr_db"] = counted > 0 ? total / counted : 0;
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
void BM_Thumbnail_OneKibCelOf65535Rows(benchmark::State& s) {
  // (2040 + 1) / 2 = 1020 pixel bytes and 4 of header make exactly 1024.
  ShortCelThumbnailBench(s, 2040);
}
void BM_Thumbnail_OneRowOf65535x65535(benchmark::State& s) {
  // One row of 65535 pixels is 32,768 bytes, so this file has 32,772.
  ShortCelThumbnailBench(s, 65535);
}
void BM_Photographs_Psnr(benchmark::State& s) {
  PhotographsBench(s, false);
}
void BM_Photographs_PsnrDithered(benchmark::State& s) {
  PhotographsBench(s, true);
}
BENCHMARK(BM_CelToPng_Smooth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CelToPng_Noise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngToCel_Exact_Smooth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngToCel_Exact_Noise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngToCel_Quantised)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngToCel_QuantisedDithered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail_OneKibCelOf65535Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail_OneRowOf65535x65535)->Unit(benchmark::kMillisecond);
// One pass is enough for the counters; without the fixed count the library could repeat the whole
// directory to fill its minimum time.
BENCHMARK(BM_Photographs_Psnr)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Photographs_PsnrDithered)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace pavo
