/*
 * Tests the row reader and the row writer separately, each against libpng itself, so that a
 * mistake made alike in both cannot cancel out. For the reader, MakeRaw makes samples,
 * WriteTestPng stores them, and ExpectedRgba works out from the same samples what the rows must
 * hold. For the writer, WriteWith writes a file through PngRowWriter and ReadStored reads its
 * samples back for comparison with the input rows.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "png/png_row_reader.h"
#include "png/png_row_writer.h"
#include "support/png_files.h"
#include "support/test_machine.h"

namespace pavo::testing {
namespace {

// ---- Files of every kind, written with libpng itself -------------------------

// The 8-bit value a sample of the depth stands for.
uint8_t Eight(uint16_t v, int depth) {
  // The factors stretch the highest sample to 255: 3 x 85 at 2 bits, 15 x 17 at 4 bits.
  switch (depth) {
    case 1:
      return v ? 255 : 0;
    case 2:
      return static_cast<uint8_t>(v * 85);
    case 4:
      return static_cast<uint8_t>(v * 17);
    case 16:
      return static_cast<uint8_t>(v / 257);  // the samples are multiples of 257
    default:
      return static_cast<uint8_t>(v);
  }
}

// What the reader's RGBA rows must hold for the file.
std::vector<uint8_t> ExpectedRgba(const RawPng& raw) {
  std::vector<uint8_t> rgba;
  const int channels = Channels(raw.ColourType);
  for (const auto& samples : raw.Samples) {
    for (uint32_t x = 0; x < raw.Width; ++x) {
      // A row holds its samples one after another, so with three channels pixel 2 begins at entry
      // 6.
      const uint16_t* s = &samples[x * channels];
      uint8_t r = 0, g = 0, b = 0, a = 255;
      switch (raw.ColourType) {
        case PNG_COLOR_TYPE_PALETTE:
          r = raw.Palette[s[0]].red, g = raw.Palette[s[0]].green, b = raw.Palette[s[0]].blue;
          // The alpha list may be shorter than the palette, and entries past its end are opaque:
          // with {0, 128}, index 2 keeps a = 255.
          if (s[0] < raw.PaletteAlpha.size()) a = raw.PaletteAlpha[s[0]];
          break;
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_GRAY_ALPHA:
          r = g = b = Eight(s[0], raw.BitDepth);
          if (channels == 2) a = Eight(s[1], raw.BitDepth);
          // The transparent colour is compared with the sample as stored, before it is scaled to 8
          // bits.
          if (raw.Transparent && s[0] == raw.Transparent->gray) a = 0;
          break;
        default:
          r = Eight(s[0], raw.BitDepth), g = Eight(s[1], raw.BitDepth),
          b = Eight(s[2], raw.BitDepth);
          if (channels == 4) a = Eight(s[3], raw.BitDepth);
          if (raw.Transparent && s[0] == raw.Transparent->red && s[1] == raw.Transparent->green &&
              s[2] == raw.Transparent->blue) {
            a = 0;
          }
          break;
      }
      rgba.insert(rgba.end(), {r, g, b, a});
    }
  }
  return rgba;
}

// One line of the table of kinds. WithTransparent asks for alpha values on a palette image and for
// one transparent colour on the others.
struct KindCase {
  const char* Name;
  int ColourType;
  int BitDepth;
  bool Interlaced = false;
  bool WithTransparent = false;
};

// Sets only the kind; the width and height are the ones a new RawPng has.
RawPng MakeRaw(const KindCase& c) {
  RawPng raw;
  raw.ColourType = c.ColourType;
  raw.BitDepth = c.BitDepth;
  raw.Interlaced = c.Interlaced;
  // The seed depends on the kind alone, so each run makes the same picture: 8-bit RGB seeds with 2
  // x 100 + 8 = 208.
  std::mt19937 rng(static_cast<uint32_t>(c.ColourType * 100 + c.BitDepth));
  const int channels = Channels(c.ColourType);
  // The highest random value, 15 at 4 bits for instance. At 16 bits it is 255 because the samples
  // are then multiplied by 257: 200 becomes 51400, which comes back as exactly 200, so the
  // expected value does not hang on how libpng rounds.
  const int top = c.ColourType == PNG_COLOR_TYPE_PALETTE ? (1 << c.BitDepth) - 1
                  : c.BitDepth == 16                     ? 255
                                                         : (1 << c.BitDepth) - 1;
  for (uint32_t y = 0; y < raw.Height; ++y) {
    std::vector<uint16_t> samples;
    for (uint32_t i = 0; i < raw.Width * channels; ++i) {
      const auto v = static_cast<uint16_t>(rng() % (top + 1));
      samples.push_back(c.BitDepth == 16 ? static_cast<uint16_t>(v * 257) : v);
    }
    raw.Samples.push_back(samples);
  }
  if (c.ColourType == PNG_COLOR_TYPE_PALETTE) {
    // All 2^BitDepth entries are filled, so every random index has a colour.
    for (int i = 0; i <= top; ++i) {
      raw.Palette.push_back({static_cast<png_byte>(rng()), static_cast<png_byte>(rng()),
                             static_cast<png_byte>(rng())});
    }
    if (c.WithTransparent) raw.PaletteAlpha = {0, 128};  // the rest opaque
  } else if (c.WithTransparent) {
    // Taking the colour from the picture itself makes sure that at least one pixel matches and
    // must come out with alpha 0. The first sample goes into both gray and red, since ExpectedRgba
    // looks at gray for grey kinds and at red for RGB.
    const uint16_t* first = raw.Samples[0].data();  // the first pixel's colour is transparent
    png_color_16 colour{};
    colour.gray = colour.red = first[0];
    if (channels >= 3) colour.green = first[1], colour.blue = first[2];
    raw.Transparent = colour;
  }
  return raw;
}

class PngRowReaderKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(PngRowReaderKinds, GivesEveryKindAsEightBitRgba) {
  const RawPng raw = MakeRaw(GetParam());
  ScratchDir dir;
  const std::string path = dir / "kind.png";
  ASSERT_TRUE(WriteTestPng(path, raw));
  FILE* file = std::fopen(path.c_str(), "rb");
  PngRowReader reader;
  std::string error;
  ASSERT_TRUE(reader.Begin(file, error)) << error;
  EXPECT_EQ(reader.Header().Width, raw.Width);
  EXPECT_EQ(reader.Header().Height, raw.Height);
  EXPECT_EQ(reader.Header().Indexed, raw.ColourType == PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(reader.Header().Interlaced, raw.Interlaced);
  ASSERT_TRUE(reader.StartRows(PngRows::Rgba, error)) << error;
  // All rows go into one buffer, so the comparison at the end checks their order as well as their
  // pixels.
  std::vector<uint8_t> rgba(raw.Width * raw.Height * 4);
  for (uint32_t y = 0; y < raw.Height; ++y) {
    ASSERT_TRUE(reader.ReadRow(rgba.data() + y * raw.Width * 4, error)) << error;
  }
  // ReadRow refuses before it touches the buffer, so rgba still holds the first row for the
  // comparison below.
  EXPECT_FALSE(reader.ReadRow(rgba.data(), error));  // no row past the last
  EXPECT_EQ(rgba, ExpectedRgba(raw));
  std::fclose(file);
}

// The two interlaced kinds go through the reader's whole-picture path, where StartRows decodes
// every pass; the others are decoded row by row in ReadRow.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PngRowReaderKinds,
    ::testing::Values(
        KindCase{"Grey1", PNG_COLOR_TYPE_GRAY, 1}, KindCase{"Grey2", PNG_COLOR_TYPE_GRAY, 2},
        KindCase{"Grey4Transparent", PNG_COLOR_TYPE_GRAY, 4, false, true},
        KindCase{"Grey8", PNG_COLOR_TYPE_GRAY, 8}, KindCase{"Grey16", PNG_COLOR_TYPE_GRAY, 16},
        KindCase{"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        KindCase{"GreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        KindCase{"Rgb8", PNG_COLOR_TYPE_RGB, 8},
        KindCase{"Rgb8Transparent", PNG_COLOR_TYPE_RGB, 8, false, true},
        KindCase{"Rgb16", PNG_COLOR_TYPE_RGB, 16}, KindCase{"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        KindCase{"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        KindCase{"Palette1", PNG_COLOR_TYPE_PALETTE, 1},
        KindCase{"Palette2", PNG_COLOR_TYPE_PALETTE, 2},
        KindCase{"Palette4Transparent", PNG_COLOR_TYPE_PALETTE, 4, false, true},
        KindCase{"Palette8", PNG_COLOR_TYPE_PALETTE, 8},
        KindCase{"InterlacedRgb8", PNG_COLOR_TYPE_RGB, 8, true},
        KindCase{"InterlacedPalette4", PNG_COLOR_TYPE_PALETTE, 4, true}),
    [](const ::testing::TestParamInfo<KindCase>& param_info) {
      return std::string(param_info.param.Name);
    });

// Indices must come back as stored, without passing through the palette, and Alpha must hold just
// the two values of the file, not one for each of the 16 entries.
TEST(PngRowReader, GivesAnIndexedImagesIndicesAndItsPalette) {
  RawPng raw = MakeRaw({"", PNG_COLOR_TYPE_PALETTE, 4, false, true});
  ScratchDir dir;
  ASSERT_TRUE(WriteTestPng(dir / "p.png", raw));
  FILE* file = std::fopen((dir / "p.png").c_str(), "rb");
  PngRowReader reader;
  std::string error;
  ASSERT_TRUE(reader.Begin(file, error)) << error;
  ASSERT_EQ(reader.Header().Palette.size(), raw.Palette.size());
  EXPECT_EQ(reader.Header().Palette[5].Green, raw.Palette[5].green);
  EXPECT_EQ(reader.Header().Alpha, raw.PaletteAlpha);
  ASSERT_TRUE(reader.StartRows(PngRows::Indices, error)) << error;
  std::vector<uint8_t> row(raw.Width);
  for (uint32_t y = 0; y < raw.Height; ++y) {
    ASSERT_TRUE(reader.ReadRow(row.data(), error));
    // The samples are 16 bits wide, so the row is widened before it is compared.
    EXPECT_EQ(std::vector<uint16_t>(row.begin(), row.end()), raw.Samples[y]) << y;
  }
  std::fclose(file);
}

// One reader serves both files, so this also shows that Begin can be called again after it has
// failed.
TEST(PngRowReader, RefusesWhatIsNotAWholePngFile) {
  ScratchDir dir;
  PngRowReader reader;
  std::string error;
  // Nine bytes are enough to fill the signature, so it is their values that are refused and not
  // the length.
  FILE* text = std::fopen(
      dir.Write("text.png", {'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'}).c_str(), "rb");
  EXPECT_FALSE(reader.Begin(text, error));
  EXPECT_FALSE(error.empty());
  std::fclose(text);

  // The image data cut short: the rows it does not hold are refused.
  RawPng raw = MakeRaw({"", PNG_COLOR_TYPE_RGB, 8});
  raw.Height = 5;
  ASSERT_TRUE(WriteTestPng(dir / "whole.png", raw));
  FILE* whole = std::fopen((dir / "whole.png").c_str(), "rb");
  std::vector<uint8_t> bytes(4096);
  // Shrinks the buffer to what was read, so that the cut below counts from the end of the file.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), whole));
  std::fclose(whole);
  // Takes away the 12-byte IEND chunk and 28 bytes before it. The header stays whole, so Begin and
  // StartRows still succeed and the failure has to come from ReadRow.
  bytes.resize(bytes.size() - 40);
  FILE* cut = std::fopen(dir.Write("cut.png", bytes).c_str(), "rb");
  ASSERT_TRUE(reader.Begin(cut, error)) << error;
  ASSERT_TRUE(reader.StartRows(PngRows::Rgba, error));
  std::vector<uint8_t> row(raw.Width * 4);
  bool all = true;
  // Which row fails depends on how the data was compressed, so the test asks only that one does.
  // Stopping there keeps libpng's message in error; a further call would replace it with "no image
  // begun".
  for (uint32_t y = 0; y < raw.Height && all; ++y) all = reader.ReadRow(row.data(), error);
  EXPECT_FALSE(all);
  EXPECT_FALSE(error.empty());
  std::fclose(cut);
}

// ---- The writer, read back by libpng without transformations --------------

struct Stored {
  png_uint_32 Width = 0, Height = 0;
  int BitDepth = 0, ColourType = 0;
  std::vector<png_color> Palette;
  std::vector<png_byte> Alpha;
  std::vector<std::vector<uint8_t>> Rows;  // one sample a byte
};

// Uses libpng's default error handlers and none of the row reader's code. After a libpng error it
// returns an empty Stored, whose zero sizes and missing rows fail the caller's comparisons.
Stored ReadStored(const std::string& path) {
  Stored stored;
  FILE* file = std::fopen(path.c_str(), "rb");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return Stored{};
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_get_IHDR(png, info, &stored.Width, &stored.Height, &stored.BitDepth, &stored.ColourType,
               nullptr, nullptr, nullptr);
  png_colorp palette = nullptr;
  int count = 0;
  // The palette belongs to libpng and goes with the read struct, so its entries are copied out.
  if (png_get_PLTE(png, info, &palette, &count) != 0)
    stored.Palette.assign(palette, palette + count);
  png_bytep alpha = nullptr;
  if (png_get_tRNS(png, info, &alpha, &count, nullptr) != 0 && alpha != nullptr) {
    stored.Alpha.assign(alpha, alpha + count);
  }
  // Spreads samples below 8 bits to one a byte without scaling them: a stored index 5 reads as 5.
  // The row size asked for below counts the spread bytes, hence the update first.
  png_set_packing(png);
  png_read_update_info(png, info);
  for (png_uint_32 y = 0; y < stored.Height; ++y) {
    std::vector<uint8_t> row(png_get_rowbytes(png, info));
    png_read_row(png, row.data(), nullptr);
    stored.Rows.push_back(row);
  }
  // Reads on to the IEND chunk, so a file whose end was never written fails here even when its
  // rows are right.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return stored;
}

// Writes rows through PngRowWriter into path.
bool WriteWith(const std::string& path, const PngImage& image,
               const std::vector<std::vector<uint8_t>>& rows, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  PngRowWriter writer;
  bool ok = writer.Begin(file, image, error);
  for (const auto& row : rows) ok = ok && writer.WriteRow(row.data(), error);
  ok = ok && writer.End(error);
  // fclose stands first so that the file is closed even after a failure. Its result counts because
  // buffered bytes may reach the file only then.
  return std::fclose(file) == 0 && ok;
}

// Writes the same picture in both row forms; the two files must hold the same indices.
TEST(PngRowWriter, WritesFourBitRowsPackedOrOneIndexAByteWithPaletteAndAlpha) {
  ScratchDir dir;
  std::vector<std::vector<uint8_t>> indices, packed;
  // Row 0 is 0, 5, 10, 15, 4, 9, 14, packed as 05h, AFh, 49h, E0h. The odd width leaves the low
  // half of the last byte unused, which must not show up as an eighth pixel.
  for (int y = 0; y < 3; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 7; ++x) row.push_back(static_cast<uint8_t>((x * 5 + y * 3) % 16));
    indices.push_back(row);
    packed.push_back(
        {static_cast<uint8_t>(row[0] << 4 | row[1]), static_cast<uint8_t>(row[2] << 4 | row[3]),
         static_cast<uint8_t>(row[4] << 4 | row[5]), static_cast<uint8_t>(row[6] << 4)});
  }
  PngImage image;
  image.Width = 7;
  image.Height = 3;
  image.BitDepth = 4;
  for (int i = 0; i < 16; ++i) {
    image.Palette.push_back({static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i), 3});
  }
  // A single alpha value for 16 colours: it must be stored as one entry and not filled up.
  image.Alpha = {0};
  std::string error;
  ASSERT_TRUE(WriteWith(dir / "one.png", image, indices, error)) << error;
  image.PackedRows = true;
  ASSERT_TRUE(WriteWith(dir / "packed.png", image, packed, error)) << error;
  for (const char* name : {"one.png", "packed.png"}) {
    const Stored stored = ReadStored(dir / name);
    EXPECT_EQ(stored.BitDepth, 4) << name;
    EXPECT_EQ(stored.ColourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(stored.Palette.size(), 16u);
    EXPECT_EQ(stored.Palette[3].red, 51);
    EXPECT_EQ(stored.Palette[3].green, 252);
    EXPECT_EQ(stored.Alpha, std::vector<png_byte>{0});
    EXPECT_EQ(stored.Rows, indices) << name;
  }
}

TEST(PngRowWriter, WritesEightBitIndicesAndRgb) {
  ScratchDir dir;
  PngImage indexed;
  indexed.Width = 3;
  indexed.Height = 2;
  // 200 entries, fewer than 8 bits can number, must be stored as 200. The rows use index 199 to
  // reach the last one.
  indexed.Palette.assign(200, PngColour{1, 2, 3});
  indexed.Palette[199] = {9, 8, 7};
  const std::vector<std::vector<uint8_t>> index_rows = {{0, 199, 150}, {199, 1, 2}};
  std::string error;
  ASSERT_TRUE(WriteWith(dir / "i.png", indexed, index_rows, error)) << error;
  Stored stored = ReadStored(dir / "i.png");
  EXPECT_EQ(stored.BitDepth, 8);
  EXPECT_EQ(stored.Palette.size(), 200u);
  EXPECT_EQ(stored.Palette[199].blue, 7);
  EXPECT_TRUE(stored.Alpha.empty());
  EXPECT_EQ(stored.Rows, index_rows);

  PngImage rgb;
  rgb.Width = 2;
  rgb.Height = 1;
  rgb.Pixels = PngPixels::Rgb;
  // Two pixels of three bytes each; six different values would show a swapped channel.
  const std::vector<std::vector<uint8_t>> rgb_rows = {{10, 20, 30, 40, 50, 60}};
  ASSERT_TRUE(WriteWith(dir / "rgb.png", rgb, rgb_rows, error)) << error;
  stored = ReadStored(dir / "rgb.png");
  EXPECT_EQ(stored.ColourType, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(stored.Rows, rgb_rows);
}

// libpng reports the zero width as an error, which jumps back into Begin and comes out as false
// with a message. The stream stays the caller's to close.
TEST(PngRowWriter, RefusesAnImageLibpngCannotWrite) {
  ScratchDir dir;
  PngImage image;  // Width 0
  image.Height = 1;
  FILE* file = std::fopen((dir / "zero.png").c_str(), "wb");
  PngRowWriter writer;
  std::string error;
  EXPECT_FALSE(writer.Begin(file, image, error));
  EXPECT_FALSE(error.empty());
  std::fclose(file);
}

}  // namespace
}  // namespace pavo::testing
