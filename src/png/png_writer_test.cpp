/*
 * Tests WritePng from end to end: made-up frames are written into a scratch directory and the
 * files are read back. The parameterised test checks each file twice, through the PNG reader and
 * by walking its chunks and inflating the image data itself. Its cases lie on both sides of the
 * 16-colour limit where 4-bit indices give way to 8-bit ones. The other tests check exact palette
 * values, that no stray file is left, and what is reported when the path cannot be written.
 */
#include "png/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "screen/frame.h"
#include "support/png_reader.h"
#include "support/test_machine.h"

namespace pavo::testing {
namespace {

// A pattern that uses index 16 or 17 makes the writer count distinct colours; one that stays
// within 0 to 15 gets 4-bit indices without a count.
enum class PixelKind {
  Noise18,
  Noise16,
  Rings,
  OneColour,
  EveryRunLength,
  Stripes,
  TextOverFifteen,
  TextWhiteAsARegister
};

struct Case {
  const char* Name;
  PixelKind Pixels;
  int BitDepth;          // 4 for a frame of at most 16 distinct colours
  int PaletteSize;       // the file's palette entries
  // Noise16 has 256000 pixels of 4 bits, 128000 bytes, so its limit of 130000 leaves 2000 for
  // headers and coding.
  size_t MostFileBytes;  // how small the coding must make it
};

// The seed is fixed, so each run builds the same frames and the size limits stay meaningful.
std::unique_ptr<Frame> FrameOf(PixelKind pixels) {
  auto frame = std::make_unique<Frame>();
  std::mt19937 rng(99);
  int run = 1, left = 1;
  uint8_t colour = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      uint8_t& p = frame->Pixels[y][x];
      switch (pixels) {
        case PixelKind::Noise18:
          p = static_cast<uint8_t>(rng() % kFrameColours);
          break;
        case PixelKind::Noise16:
          p = static_cast<uint8_t>(rng() % 16);
          break;
        case PixelKind::Rings: {
          const double r = std::hypot(x - 320.0, (y - 200.0) * 1.2);
          // Rings 9 units wide cycle through indices 1 to 15: at r = 134 the index is 14 % 15 + 1
          // = 15, at r = 135 it is 1 again. Index 0 does not occur, yet the file still gets all 16
          // registers as its palette.
          p = static_cast<uint8_t>(static_cast<int>(r / 9.0) % 15 + 1);
          break;
        }
        case PixelKind::OneColour:
          p = kFrameBlack;
          break;
        case PixelKind::EveryRunLength:
          // Runs of 1, 2, 3 ... 300 pixels, then again, across the rows.
          if (--left == 0) {
            // The length goes from 299 to 300, then from 300 back to 1. A run is not cut at the
            // end of a row, so it may continue on the next.
            run = run % 300 + 1;
            left = run;
            colour = static_cast<uint8_t>((colour + 1) % kFrameColours);
          }
          p = colour;
          break;
        case PixelKind::Stripes:  // the 16 registers and the text's white
        case PixelKind::TextWhiteAsARegister:
          p = static_cast<uint8_t>((x / 3 + y) % 4 == 0 ? kFrameTextWhite : x % 16);
          break;
        case PixelKind::TextOverFifteen:  // registers 1 to 15 and the text's white
          // Fifteen registers and the white make exactly 16 colours, the most that fit 4 bits. The
          // white's index 16 does not fit, so this case needs the writer's renumbering.
          p = static_cast<uint8_t>((x / 3 + y) % 4 == 0 ? kFrameTextWhite : 1 + x % 15);
          break;
      }
    }
  }
  // The writer merges equal colours, so the palette sizes expected of the text patterns hold only
  // while the colours drawn here differ.
  for (int i = 0; i < kFrameColours; ++i) {
    for (int c = 0; c < 3; ++c) frame->Rgb[i][c] = static_cast<uint8_t>(rng());
  }
  if (pixels == PixelKind::TextWhiteAsARegister) {
    // Makes 17 indices show 16 colours: the same pixels as Stripes, but now the file can have
    // 4-bit indices.
    std::memcpy(frame->Rgb[kFrameTextWhite], frame->Rgb[7], 3);
  }
  return frame;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t BigEndian32(const uint8_t* p) {
  // The first byte is widened before its shift, since a value of 128 or more would reach an int's
  // sign bit. Bytes 0, 0, 2, 128 give 640.
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Writes the frame to a new file; false with the cause in error.
bool WriteNewPng(const Frame& frame, const std::string& path, std::string& error) {
  Placed placed;
  return WritePng(frame, path, OutputRules{}, placed, error) == PlaceResult::AsAsked;
}

class ScreenshotPng : public ::testing::TestWithParam<Case> {};

// libpng reads back the frame's colours pixel by pixel, in 4-bit indices
// when the frame shows at most 16 distinct colours; the chunks' CRCs hold,
// and zlib inflates the image data to exactly the unfiltered rows.
TEST_P(ScreenshotPng, DecodesToTheFrame) {
  const Case& c = GetParam();
  const auto frame = FrameOf(c.Pixels);
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(WriteNewPng(*frame, dir / "shot.png", error)) << error;

  const DecodedPng png = ReadPng(dir / "shot.png");
  ASSERT_TRUE(png.Ok) << png.Error;
  EXPECT_EQ(png.BitDepth, c.BitDepth);
  ASSERT_EQ(png.Palette.size(), static_cast<size_t>(c.PaletteSize));
  int differing = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint8_t* rgb = frame->Rgb[frame->Pixels[y][x]];
      const std::array<uint8_t, 3> shown = png.Colour(x, y);
      differing += shown != std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]};
    }
  }
  EXPECT_EQ(differing, 0);
  // Only 8-bit indices are sure to be the frame's own; 4-bit ones may be renumbered, so for those
  // the colours alone are compared.
  if (c.BitDepth == 8) {
    EXPECT_EQ(std::memcmp(png.Indices.data(), frame->Pixels, sizeof frame->Pixels), 0);
  }

  const std::vector<uint8_t> file = FileBytes(dir / "shot.png");
  EXPECT_LE(file.size(), c.MostFileBytes);
  std::vector<uint8_t> compressed;
  std::vector<std::string> types;
  // Starts after the 8-byte PNG signature. Each chunk takes 12 bytes besides its data: length,
  // type and CRC, 4 bytes each.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = BigEndian32(&file[at]);
    // Must come before the CRC check, which reads as many bytes as the length says.
    ASSERT_LE(at + 12 + length, file.size());
    const uint8_t* type = &file[at + 4];
    types.emplace_back(type, type + 4);
    // A chunk's CRC covers its type and data but not its length, hence 4 + length bytes.
    EXPECT_EQ(crc32(0, type, 4 + length), BigEndian32(type + 4 + length)) << types.back();
    if (types.back() == "IDAT") compressed.insert(compressed.end(), type + 4, type + 4 + length);
    at += 12 + length;
  }
  // The image data may stand in several IDAT chunks, one after the other.
  ASSERT_GE(types.size(), 4u);
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types[1], "PLTE");
  for (size_t i = 2; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], "IDAT") << i;
  EXPECT_EQ(types.back(), "IEND");
  const size_t row_bytes = kFrameWidth * c.BitDepth / 8;
  // Each row has a filter byte before its indices: 321 bytes at 4 bits a pixel, 641 at 8. The
  // spare byte at the end lets data one byte too long show as a wrong size.
  std::vector<uint8_t> rows(kFrameHeight * (row_bytes + 1) + 1);
  uLongf size = rows.size();
  ASSERT_EQ(uncompress(rows.data(), &size, compressed.data(), compressed.size()), Z_OK);
  ASSERT_EQ(size, static_cast<uLongf>(kFrameHeight * (row_bytes + 1)));
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint8_t* row = &rows[y * (row_bytes + 1)];
    ASSERT_EQ(row[0], 0) << y;
    for (size_t x = 0; x < kFrameWidth; ++x) {
      // For x = 5 at 4 bits this reads row[3] and keeps the low nibble; an even x takes the high
      // one.
      const int index = c.BitDepth == 8 ? row[1 + x] : row[1 + x / 2] >> (x % 2 == 0 ? 4 : 0) & 15;
      ASSERT_EQ(index, png.Index(static_cast<int>(x), y)) << x << ", " << y;
    }
  }
}

// Noise of 16 colours is 4 bits of information a pixel: the file holds
// little more. Areas of one colour take almost nothing. A frame of the
// graphics screen alone has the 16 registers as its palette; one with text,
// the colours it shows (the text's white the same as a register's once).
INSTANTIATE_TEST_SUITE_P(
    Frames, ScreenshotPng,
    ::testing::Values(Case{"Noise18", PixelKind::Noise18, 8, kFrameColours, 140000},
                      Case{"Noise16", PixelKind::Noise16, 4, 16, 130000},
                      Case{"Rings", PixelKind::Rings, 4, 16, 40000},
                      Case{"OneColour", PixelKind::OneColour, 4, 1, 1500},
                      Case{"EveryRunLength", PixelKind::EveryRunLength, 8, kFrameColours, 6000},
                      Case{"Stripes", PixelKind::Stripes, 8, kFrameColours, 130000},
                      Case{"TextOverFifteen", PixelKind::TextOverFifteen, 4, 16, 80000},
                      Case{"TextWhiteAsARegister", PixelKind::TextWhiteAsARegister, 4, 16, 80000}),
    [](const ::testing::TestParamInfo<Case>& param_info) {
      // GoogleTest makes this part of the test's name, so case names must be unique and free of
      // spaces and punctuation.
      return std::string(param_info.param.Name);
    });

TEST(PngWriter, WritesTheFrameAsIndexedColour) {
  ScratchDir dir;
  auto frame = std::make_unique<Frame>();
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x)
      frame->Pixels[y][x] = static_cast<uint8_t>((x + y) % kFrameColours);
  }
  // Eighteen different greys, more than 4 bits can number, so the indices reach the file unchanged
  // and can be compared directly below.
  for (int i = 0; i < kFrameColours; ++i)
    frame->Rgb[i][0] = frame->Rgb[i][1] = frame->Rgb[i][2] = static_cast<uint8_t>(i * 10);
  // Sets the green of one entry apart, so that swapped colour components would be noticed.
  frame->Rgb[kFrameTextWhite][1] = 255;
  std::string error;
  ASSERT_TRUE(WriteNewPng(*frame, dir / "shot.png", error)) << error;
  const DecodedPng png = ReadPng(dir / "shot.png");
  ASSERT_TRUE(png.Ok) << png.Error;
  EXPECT_EQ(png.Width, 640);
  EXPECT_EQ(png.Height, 400);
  EXPECT_EQ(png.Palette.size(), static_cast<size_t>(kFrameColours));
  EXPECT_EQ(png.Palette[kFrameTextWhite][1], 255);
  EXPECT_EQ(png.Palette[7][0], 70);
  bool same = true;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) same = same && png.Index(x, y) == frame->Pixels[y][x];
  }
  EXPECT_TRUE(same);
  // The screenshot is the only entry, so no temporary file stayed beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(PngWriter, AFileThatCannotBeWrittenIsReportedAndLeavesNothing) {
  ScratchDir dir;
  auto frame = std::make_unique<Frame>();
  Placed placed;
  std::string error;
  EXPECT_EQ(WritePng(*frame, dir / "missing/shot.png", OutputRules{}, placed, error),
            PlaceResult::Failed);
  EXPECT_EQ(error, "No such file or directory");
  std::filesystem::create_directory(dir / "taken");
  // Refused can only come from the placing step, after the whole PNG has been written, so this
  // also checks that the finished output is cleared away.
  EXPECT_EQ(WritePng(*frame, dir / "taken", OutputRules{}, placed, error), PlaceResult::Refused);
  EXPECT_EQ(placed.Refused, "is a directory");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

}  // namespace
}  // namespace pavo::testing
