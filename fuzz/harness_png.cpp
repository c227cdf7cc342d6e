/*
 * Turns input bytes into a palette and a run-length picture, writes that as a PNG file and checks
 * that the file reads back with the same colours. The first 3 * kFrameColours bytes fill the
 * palette and the rest are pairs of a run length and a colour. The frame and the scratch directory
 * are static, so each call sets every palette entry and pixel again before it writes.
 */
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "files/output_file.h"
#include "fuzz/harness.h"
#include "png/png_check.h"
#include "png/png_writer.h"
#include "screen/frame.h"
#include "tests/support/png_reader.h"

namespace pavo::fuzz {

void RunPngWriterInput(const uint8_t* data, std::size_t size) {
  static auto frame = std::make_unique<Frame>();
  static std::string directory;
  if (directory.empty() || !std::filesystem::is_directory(directory)) {
    directory = MakeScratchDirectory("png");
  }
  const std::string path = directory + "/shot.png";
  constexpr std::size_t kPaletteBytes = 3 * kFrameColours;
  for (int i = 0; i < kFrameColours; ++i) {
    for (int c = 0; c < 3; ++c) {
      const std::size_t at = static_cast<std::size_t>(3 * i + c);
      frame->Rgb[i][c] = at < size ? data[at] : 0;
    }
  }
  // An input that ends inside the palette puts runs at its end: run_bytes is 0 and the picture is
  // all colour 0.
  const uint8_t* runs = data + (size < kPaletteBytes ? size : kPaletteBytes);
  // An odd last byte is dropped so that runs[at + 1] stays inside the input: 7 bytes left give 6,
  // and at takes 0, 2 and 4.
  const std::size_t run_bytes = (size - (runs - data)) / 2 * 2;
  std::size_t at = 0;
  int left = 0;
  uint8_t colour = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      if (left == 0 && run_bytes > 0) {
        // A length byte of 0 gives one pixel and 255 gives 256. Runs go on across line ends, and
        // the pairs start over when used up.
        left = runs[at] + 1;
        colour = static_cast<uint8_t>(runs[at + 1] % kFrameColours);
        at = (at + 2) % run_bytes;
      }
      if (left > 0) --left;
      frame->Pixels[y][x] = colour;
    }
  }

  // The last input's screenshot stands under the name: it is replaced.
  OutputRules rules;
  rules.MayReplace = IsWholePngFile;
  Placed placed;
  std::string error;
  Check(WritePng(*frame, path, rules, placed, error) == PlaceResult::AsAsked,
        "the screenshot is written in place of the last");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Check(fd >= 0 && IsWholePngFile(fd), "the screenshot is a whole PNG file");
  ::close(fd);
  const testing::DecodedPng png = testing::ReadPng(path);
  Check(png.Ok && png.Width == kFrameWidth && png.Height == kFrameHeight,
        "libpng reads a 640 x 400 picture");
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint8_t* rgb = frame->Rgb[frame->Pixels[y][x]];
      Check(static_cast<std::size_t>(png.Index(x, y)) < png.Palette.size(),
            "every index has its colour");
      const auto shown = png.Colour(x, y);
      Check(shown[0] == rgb[0] && shown[1] == rgb[1] && shown[2] == rgb[2],
            "every pixel shows its frame colour");
    }
  }
}

}  // namespace pavo::fuzz
