/*
 * Runs ConvertCelToPng on small CEL files written to a scratch directory, then reads the PNG back
 * and compares its header, colour indices and shown colours with values worked out in the test.
 * Convert is the common path: it makes the rules from the input's identity, converts, and reads
 * the PNG only when the report says it was written, so the tests assert Report.Written before they
 * look at Png. ThumbnailFor is also tested by itself, without files. A job holds only a pointer to
 * its palette table, which therefore has to outlive the call to Convert.
 */
#include "convert/cel_to_png.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "convert/convert_test_support.h"
#include "palette/palette.h"
#include "screen/glyphs.h"

namespace pavo::testing {
namespace {

// Png stays default-constructed when nothing was written, so its fields mean something only while
// Report.Written is true.
struct Converted {
  ConversionReport Report;
  ReadBack Png;
};

Converted Convert(CelToPngJob job) {
  // The identity is taken again on each call, so a test may point the same job at another input
  // and convert once more.
  const OutputRules rules = ConversionRules(IdentitiesOf({job.Input}));
  Converted converted;
  converted.Report = ConvertCelToPng(job, rules);
  if (converted.Report.Written) converted.Png = ReadPngBack(job.Output);
  return converted;
}

std::string Joined(const ConversionReport& report) {
  std::string all;
  // Each message gets its own newline, so an exact comparison with one line also shows that no
  // second message was reported.
  for (const std::string& message : report.Messages) all += message + "\n";
  return all;
}

// Only the output is left in the directory: no temporary file.
std::size_t Entries(const ScratchDir& dir) {
  // Input and output are both counted: 2 after a successful conversion, 1 (the input alone) after
  // one that stops at the header.
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(dir.Path()), {}));
}

struct ColourCase {
  const char* Name;
  uint8_t Group;
  // The type is qualified because the member has the same name, which would otherwise hide it
  // inside the struct.
  pavo::Brightness Brightness;
  bool Transparent;
};

class CelToPngColours : public ::testing::TestWithParam<ColourCase> {};

// The whole picture, every pixel its colour number, the palette the group's
// sixteen colours as the screen shows them; with transparent, colour 0 alone
// is transparent.
TEST_P(CelToPngColours, KeepsEveryPixelInTheGroupsShownColours) {
  const ColourCase& c = GetParam();
  ScratchDir dir;
  const PaletteTable table = DistinctTable();
  CelToPngJob job;
  // Seven pixels of 4 bits take 4 bytes, so every row ends in a half-used byte and a slip in the
  // row stride would show from the second row on.
  job.Input = dir.Write("PIC.CEL", CelBytes(7, 5, Mixed));
  job.Output = dir / "PIC.png";
  job.Palette = &table;
  job.Group = c.Group;
  job.Brightness = c.Brightness;
  job.Transparent = c.Transparent;
  const Converted out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  // Written alone is not enough here: a file cut short is also written, but with a warning.
  EXPECT_TRUE(out.Report.Messages.empty()) << Joined(out.Report);
  const PngHeader& header = out.Png.Header;
  EXPECT_EQ(header.Width, 7u);
  EXPECT_EQ(header.Height, 5u);
  EXPECT_EQ(header.BitDepth, 4);
  // An ASSERT, since the loop below indexes sixteen entries and would run past a shorter palette.
  ASSERT_EQ(header.Palette.size(), 16u);
  for (int k = 0; k < 16; ++k) {
    // ShownColour is what the converter uses too, so this checks that the right group, entry and
    // brightness were chosen, not the brightness arithmetic itself.
    const ShownRgb shown = ShownColour(table[c.Group][k], c.Brightness);
    EXPECT_EQ(header.Palette[k].Red, shown.Red) << k;
    EXPECT_EQ(header.Palette[k].Green, shown.Green) << k;
    EXPECT_EQ(header.Palette[k].Blue, shown.Blue) << k;
  }
  // One alpha entry is enough for colour 0, because PNG takes palette entries beyond the alpha
  // table as opaque. Without transparency there is no table.
  EXPECT_EQ(header.Alpha, c.Transparent ? std::vector<uint8_t>{0} : std::vector<uint8_t>{});
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 7; ++x) EXPECT_EQ(out.Png.IndexAt(x, y), Mixed(x, y)) << x << "," << y;
  }
  EXPECT_EQ(Entries(dir), 2u);
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Groups, CelToPngColours,
                         ::testing::Values(ColourCase{"Group0", 0, Brightness::Full, false},
                                           ColourCase{"Group7", 7, Brightness::Full, false},
                                           ColourCase{"Group9Half", 9, Brightness::Half, false},
                                           ColourCase{"Group3Transparent", 3, Brightness::Full,
                                                      true}),
                         [](const ::testing::TestParamInfo<ColourCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

TEST(CelToPng, TheWholePictureWhateverItsHeightAndPaddingNibblesLeftOut) {
  ScratchDir dir;
  PaletteTable grey;
  FillGreyRamp(grey);
  std::vector<uint8_t> cel = CelBytes(3, 1200, Mixed);
  // A row of 3 pixels takes 2 bytes after the 4-byte header, so the second bytes lie at 5, 7, 9
  // and so on. Their high nibble is pixel 2 and their low nibble is padding, which must not reach
  // the image.
  for (std::size_t i = 4 + 1; i < cel.size(); i += 2) cel[i] |= 0x0F;  // padding of every row set
  CelToPngJob job;
  job.Input = dir.Write("TALL.CEL", cel);
  job.Output = dir / "TALL.png";
  job.Palette = &grey;
  const Converted out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  ASSERT_EQ(out.Png.Header.Height, 1200u);
  // One flag for all 3600 pixels, so a shifted row gives a single failure instead of thousands.
  bool same = true;
  for (uint32_t y = 0; y < 1200; ++y) {
    for (uint32_t x = 0; x < 3; ++x) same = same && out.Png.IndexAt(x, y) == Mixed(x, y);
  }
  EXPECT_TRUE(same);
  EXPECT_EQ(out.Png.At(0, 0)[0], 0);  // the grey ramp's colour 0 is black
}

TEST(CelToPng, RowsTheFileDoesNotHaveAreColourZeroWithAWarning) {
  ScratchDir dir;
  const PaletteTable table = DistinctTable();
  std::vector<uint8_t> cel = CelBytes(10, 6, [](int, int) { return 9; });
  // Ten pixels take 5 bytes, so the 13 bytes kept are rows 0 and 1 whole and the first 6 pixels of
  // row 2. The warning counts rows from 1 and calls that one row 3.
  cel.resize(4 + 5 * 2 + 3);  // two rows and three bytes of the third
  CelToPngJob job;
  job.Input = dir.Write("CUT.CEL", cel);
  job.Output = dir / "CUT.png";
  job.Palette = &table;
  const Converted out = Convert(job);
  ASSERT_TRUE(out.Report.Written);
  EXPECT_EQ(Joined(out.Report),
            "the file ends after 13 of its 30 pixel bytes (in row 3 of 6); the rest is colour 0\n");
  for (uint32_t x = 0; x < 10; ++x) {
    EXPECT_EQ(out.Png.IndexAt(x, 1), 9);
    EXPECT_EQ(out.Png.IndexAt(x, 2), x < 6 ? 9 : 0) << x;
    EXPECT_EQ(out.Png.IndexAt(x, 5), 0);
  }
}

struct NothingCase {
  const char* Name;
  std::vector<uint8_t> Bytes;
  const char* Says;
};

class CelToPngNothing : public ::testing::TestWithParam<NothingCase> {};

TEST_P(CelToPngNothing, ConvertsNothingAndSaysWhatWasMissing) {
  ScratchDir dir;
  PaletteTable grey;
  FillGreyRamp(grey);
  const std::string path = dir / "BAD.CEL";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // data() of an empty vector may be null, so for the empty case the file is only created.
  if (!GetParam().Bytes.empty())
    std::fwrite(GetParam().Bytes.data(), 1, GetParam().Bytes.size(), f);
  std::fclose(f);
  CelToPngJob job;
  job.Input = path;
  job.Output = dir / "BAD.png";
  job.Palette = &grey;
  const Converted out = Convert(job);
  EXPECT_FALSE(out.Report.Written);
  EXPECT_EQ(Joined(out.Report), std::string(GetParam().Says) + "\n");
  // The header is read before the output is created, so a picture refused here leaves just BAD.CEL
  // behind.
  EXPECT_EQ(Entries(dir), 1u);
}

// Width and then Height are 16-bit with the low byte first: {0, 0, 5, 0} is 0 x 5 and {5, 0, 0, 0}
// is 5 x 0. The two extra bytes of WidthZero show that pixel data does not rescue a picture
// without width.
INSTANTIATE_TEST_SUITE_P(
    Files, CelToPngNothing,
    ::testing::Values(
        NothingCase{"Empty", {}, "the header ends after 0 of its 4 bytes; nothing to convert"},
        NothingCase{
            "ThreeBytes", {1, 0, 1}, "the header ends after 3 of its 4 bytes; nothing to convert"},
        NothingCase{
            "WidthZero", {0, 0, 5, 0, 1, 2}, "Width 0: a picture of no pixels; nothing to convert"},
        NothingCase{
            "HeightZero", {5, 0, 0, 0}, "Height 0: a picture of no pixels; nothing to convert"}),
    [](const ::testing::TestParamInfo<NothingCase>& param_info) {
      return std::string(param_info.param.Name);
    });

// Two rows of five pictures, each in its own group over its digit in the
// screen's glyphs.
TEST(CelToPngSheet, ShowsEveryGroupLabelledWithItsDigit) {
  ScratchDir dir;
  const PaletteTable table = DistinctTable();
  // The sheet's measures are written out here, so a change to the converter's gap or label height
  // fails this test. At 9 pixels the picture is wider than the 8-pixel minimum, and the cell is
  // exactly as wide as the picture.
  constexpr uint32_t kWidth = 9, kHeight = 4, kGap = 8, kLabel = 18;
  CelToPngJob job;
  job.Input = dir.Write("PIC.CEL", CelBytes(kWidth, kHeight, Mixed));
  job.Output = dir / "SHEET.png";
  job.Palette = &table;
  job.Layout = PngLayout::Sheet;
  job.Transparent = true;
  const Converted out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  const PngHeader& header = out.Png.Header;
  EXPECT_EQ(header.BitDepth, 8);
  EXPECT_EQ(header.Width, kGap + 5 * (kWidth + kGap));
  EXPECT_EQ(header.Height, kGap + 2 * (kLabel + kHeight + kGap));
  // Ten groups of sixteen colours take indices 0 to 159; the background is 160 and the label 161.
  ASSERT_GE(header.Palette.size(), 162u);
  for (int g = 0; g < 10; ++g) {
    // Group 7, for example, is column 2 of the second band: left = 8 + 2 * 17 = 42 and top = 8 +
    // 30 = 38.
    const uint32_t left = kGap + (g % 5) * (kWidth + kGap);
    const uint32_t top = kGap + (g / 5) * (kLabel + kHeight + kGap);
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const int index = out.Png.IndexAt(left + x, top + kLabel + y);
        EXPECT_EQ(index, g * 16 + Mixed(x, y)) << g;
        const ShownRgb shown = ShownColour(table[g][Mixed(x, y)], Brightness::Full);
        EXPECT_EQ(header.Palette[index].Blue, shown.Blue);
      }
    }
    // The label: the digit's glyph, pixel for pixel, in one colour over the background.
    const Glyph glyph = FindGlyph(static_cast<char32_t>(U'0' + g));
    ASSERT_NE(glyph.Rows, nullptr);
    for (int y = 0; y < kGlyphHeight; ++y) {
      for (int x = 0; x < 8; ++x) {
        // A digit's glyph has one byte per row, with the leftmost pixel in the high bit.
        const bool set = (glyph.Rows[y] >> (7 - x) & 1) != 0;
        EXPECT_EQ(out.Png.IndexAt(left + x, top + y) == 161, set) << g << " " << x << "," << y;
      }
    }
    EXPECT_EQ(out.Png.At(left, top + kLabel)[3], Mixed(0, 0) == 0 ? 0 : 255);
    EXPECT_EQ(out.Png.At(left - 1, top + kLabel)[3], 255);  // the background stays opaque
  }
  // The alpha table ends at the last transparent entry, colour 0 of group 9: 9 * 16 + 1 = 145. The
  // background and the label lie beyond it and so stay opaque.
  EXPECT_EQ(header.Alpha.size(), 145u);
  for (int g = 0; g < 10; ++g) EXPECT_EQ(header.Alpha[g * 16], 0);
  EXPECT_EQ(header.Alpha[1], 255);
}

TEST(ThumbnailFor, FitsTheLongerSideAndKeepsTheShape) {
  struct Case {
    uint32_t Width, Height, Size, ThumbWidth, ThumbHeight;
  };
  // The shorter side is rounded to nearest: 100 x 67 at 64 gives (67 * 64 + 50) / 100 = 43. For
  // 640 x 1 at 128 the same sum gives 0, which is raised to 1.
  for (const Case& c :
       {Case{640, 400, 128, 128, 80}, Case{400, 640, 128, 80, 128}, Case{320, 240, 256, 256, 192},
        Case{640, 1, 128, 128, 1}, Case{16, 16, 128, 128, 128}, Case{1, 65535, 4096, 1, 4096},
        Case{3, 2, 1, 1, 1}, Case{100, 67, 64, 64, 43}}) {
    const ThumbnailSize size = ThumbnailFor(c.Width, c.Height, c.Size);
    EXPECT_EQ(size.Width, c.ThumbWidth) << c.Width << "x" << c.Height;
    EXPECT_EQ(size.Height, c.ThumbHeight) << c.Width << "x" << c.Height;
  }
}

TEST(CelToPngThumbnail, EachPixelIsTheMeanOfThePixelsItCovers) {
  ScratchDir dir;
  PaletteTable grey;
  FillGreyRamp(grey);
  // Squares of 5 x 5 pixels, each of two colours in a checker of 1 pixel:
  // the mean of 0 and 15 (0 and 255), 13 of one and 12 of the other.
  const auto pixel = [](int x, int y) { return (x / 5 + y / 5) % 2 == 0 ? ((x + y) % 2) * 15 : 6; };
  CelToPngJob job;
  job.Input = dir.Write("PIC.CEL", CelBytes(640, 400, pixel));
  job.Output = dir / "thumb.png";
  job.Palette = &grey;
  job.Group = 0;
  job.Layout = PngLayout::Thumbnail;
  // 640 / 128 and 400 / 80 are both 5, so each thumbnail pixel covers exactly one square.
  job.ThumbnailSize = 128;
  const Converted out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  EXPECT_EQ(out.Png.Header.Width, 128u);
  EXPECT_EQ(out.Png.Header.Height, 80u);
  EXPECT_FALSE(out.Png.Header.Indexed);
  // (3060 + 12) / 25 = 122, half the count being added before the division.
  const uint8_t checker = static_cast<uint8_t>((12 * 255 + 25 / 2) / 25);  // 12 of 25 white
  EXPECT_EQ(out.Png.At(0, 0)[0], checker);
  // The square beside it is colour 6 throughout, and the grey ramp rises by 17 a step: 102.
  EXPECT_EQ(out.Png.At(1, 0)[1], 6 * 17);
  EXPECT_EQ(out.Png.At(127, 79)[2], checker);
}

TEST(CelToPngThumbnail, AMeanHalfwayBetweenTwoValuesRoundsUp) {
  ScratchDir dir;
  PaletteTable grey;
  FillGreyRamp(grey);
  CelToPngJob job;
  job.Input = dir.Write("PIC.CEL", CelBytes(2, 1, [](int x, int) { return x; }));
  job.Output = dir / "thumb.png";
  job.Palette = &grey;
  job.Layout = PngLayout::Thumbnail;
  job.ThumbnailSize = 1;
  const Converted out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  // The converter computes (17 + 1) / 2 = 9; plain truncation would give 8.
  EXPECT_EQ(out.Png.At(0, 0)[0], 9);  // (0 + 17) / 2 = 8.5
}

// A picture whose file ends after its first row: the rows it does not have
// are colour 0, counted rather than read, in each layout.
TEST(CelToPng, RowsPastTheEndOfTheFileAreColourZeroInEveryLayout) {
  ScratchDir dir;
  PaletteTable grey;
  FillGreyRamp(grey);
  std::vector<uint8_t> cel = CelBytes(640, 1, [](int, int) { return 15; });
  cel[2] = cel[3] = 0xFF;  // 65535 rows declared
  CelToPngJob job;
  job.Input = dir.Write("TALL.CEL", cel);
  job.Output = dir / "thumb.png";
  job.Palette = &grey;
  job.Layout = PngLayout::Thumbnail;
  // The picture is far taller than wide, so the thumbnail is 1 x 64: the width, (640 * 64 + 32767)
  // / 65535, comes to 1.
  job.ThumbnailSize = 64;
  Converted out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  ASSERT_EQ(out.Png.Header.Height, 64u);
  EXPECT_EQ(out.Png.At(0, 63)[0], 0);
  // Row 0 of the thumbnail covers 1024 rows of the picture, one of them white.
  EXPECT_EQ(out.Png.At(0, 0)[0], (255 + 512) / 1024);
  EXPECT_NE(Joined(out.Report).find("the rest is colour 0"), std::string::npos);
  // The sheet is made of pictures up to 2048 rows: this one is refused.
  job.Output = dir / "sheet.png";
  job.Layout = PngLayout::Sheet;
  out = Convert(job);
  EXPECT_FALSE(out.Report.Written);
  EXPECT_EQ(Joined(out.Report),
            "a sheet is made of pictures of at most 2048 x 2048 pixels; this one is 640 x 65535\n");
  cel[2] = 0x00;
  cel[3] = 0x08;  // 2048 rows
  job.Input = dir.Write("SHEETED.CEL", cel);
  out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  const uint32_t top = 8 + 18;
  EXPECT_EQ(out.Png.IndexAt(8, top), 15);
  EXPECT_EQ(out.Png.IndexAt(8, top + 1), 0);
  // Cells start 640 + 8 = 648 pixels apart. The index is 16 and not 0 because a blank row is still
  // filled with each group's own colour 0.
  EXPECT_EQ(out.Png.IndexAt(8 + 648, top + 2047), 16);  // group 1's colour 0
}

TEST(CelToPngSheet, APictureNarrowerThanADigitGetsCellsOfTheDigitsWidth) {
  ScratchDir dir;
  const PaletteTable table = DistinctTable();
  CelToPngJob job;
  job.Input = dir.Write("NARROW.CEL", CelBytes(3, 2, Mixed));
  job.Output = dir / "SHEET.png";
  job.Palette = &table;
  job.Layout = PngLayout::Sheet;
  const Converted out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  // Cells are widened from 3 to 8 pixels, which makes the sheet 88 wide; the picture keeps to the
  // left of its cell.
  EXPECT_EQ(out.Png.Header.Width, 8 + 5 * (8 + 8u));
  EXPECT_EQ(out.Png.IndexAt(8 + 16 + 2, 8 + 18), 16 + Mixed(2, 0));  // group 1's cell
  EXPECT_EQ(out.Png.IndexAt(8 + 16 + 3, 8 + 18), 160);               // the background beside it
}

TEST(CelToPngThumbnail, APictureSmallerThanTheSizeGrowsPixelByPixel) {
  ScratchDir dir;
  PaletteTable grey;
  FillGreyRamp(grey);
  CelToPngJob job;
  job.Input = dir.Write("PIC.CEL", CelBytes(4, 2, [](int x, int y) { return x + 4 * y; }));
  job.Output = dir / "thumb.png";
  job.Palette = &grey;
  job.Group = 5;  // the falling ramp
  job.Layout = PngLayout::Thumbnail;
  job.ThumbnailSize = 8;
  const Converted out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  ASSERT_EQ(out.Png.Header.Width, 8u);
  ASSERT_EQ(out.Png.Header.Height, 4u);
  // Each source pixel becomes a 2 x 2 block. Thumbnail pixel (7, 3) comes from (3, 1), colour 7,
  // which the falling ramp shows as 17 * 8 = 136.
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(out.Png.At(x, y)[0], 17 * (15 - (x / 2 + 4 * (y / 2)))) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace pavo::testing
