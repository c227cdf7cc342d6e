/*
 * Runs ConvertPngToCel on generated images, writes the CEL and KCF to a scratch directory and
 * decodes them again to compare colour numbers and palette entries with what the image was built
 * from. Convert does the run and the reading back; Shown and At then turn a pixel into the colour
 * it would have on screen. The tests follow the converter's branches: indices kept, exact colours,
 * quantised, a given group, JPEG and scaled input, and refusals. The last ones go through
 * ConvertCelToPng as well, to show that a round trip loses nothing. CelBack is empty after a
 * failed run, so a test has to assert Written before it looks at pixels.
 */
#include "convert/png_to_cel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <set>

#include "convert/cel_to_png.h"
#include "convert/convert_test_support.h"
#include "palette/palette.h"

namespace pavo::testing {
namespace {

// A CEL file read back: its size and the colour number of every pixel.
struct CelBack {
  uint16_t Width = 0;
  uint16_t Height = 0;
  std::vector<uint8_t> Pixels;

  // No bounds check: x and y must lie inside Width and Height, so tests compare the size first
  // where it could be wrong.
  int At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
  std::set<int> Used() const { return {Pixels.begin(), Pixels.end()}; }
};

// Decodes the CEL bytes by itself, without the project's own reader, so that a mistake shared by
// writer and reader would still show. A file shorter than its 4-byte header gives an empty picture
// of size 0 x 0.
CelBack ReadCelBack(const std::string& path) {
  const std::vector<uint8_t> bytes = FileBytes(path);
  CelBack cel;
  if (bytes.size() < 4) return cel;
  // Width and height are 16-bit numbers with the low byte first: bytes 0x80 0x02 are 0x0280, which
  // is 640.
  cel.Width = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  cel.Height = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
  // Two pixels share a byte and each row starts on a new one, so an odd width rounds up: 21 pixels
  // take 11 bytes, and 9 such rows make a file of 4 + 99 = 103 bytes.
  const std::size_t row_bytes = (cel.Width + 1) / 2;
  EXPECT_EQ(bytes.size(), 4 + row_bytes * cel.Height) << path;
  for (int y = 0; y < cel.Height; ++y) {
    for (int x = 0; x < cel.Width; ++x) {
      const std::size_t at = 4 + y * row_bytes + x / 2;
      // A file that is too short has already failed the size check above; the missing bytes count
      // as 0 so that decoding does not read past the end.
      const uint8_t byte = at < bytes.size() ? bytes[at] : 0;
      // The left pixel of a pair is the high half of the byte: 0x3A is colour 3 at an even x and
      // colour 10 at the odd x after it.
      cel.Pixels.push_back(static_cast<uint8_t>(x % 2 ? byte & 15 : byte >> 4));
    }
  }
  return cel;
}

// The outcome of one run. Cel and Kcf keep their empty defaults when nothing was written, and Kcf
// also when the job asks for no KCF file.
struct Converted {
  ConversionReport Report;
  CelBack Cel;
  PaletteTable Kcf{};
};

// The plain job: a PNG input, 16 colours, no dithering, no transparency, both outputs. A test that
// maps onto a given group has to clear KcfOutput, and one with a JPEG image has to set Kind.
PngToCelJob JobFor(const ScratchDir& dir, const std::string& png) {
  PngToCelJob job;
  job.Input = png;
  job.CelOutput = dir / "OUT.CEL";
  job.KcfOutput = dir / "OUT.KCF";
  return job;
}

// Reads the outputs back only after a run that reports Written, so a refused image does not add
// failures about files that are rightly absent.
Converted Convert(const PngToCelJob& job) {
  const OutputRules rules = ConversionRules(IdentitiesOf({job.Input}));
  Converted converted;
  converted.Report = ConvertPngToCel(job, rules);
  if (converted.Report.Written) {
    converted.Cel = ReadCelBack(job.CelOutput);
    if (!job.KcfOutput.empty()) converted.Kcf = KcfTable(job.KcfOutput);
  }
  return converted;
}

// Each message ends in a line break, so an expected text needs a closing \n, and comparing the
// whole string also catches a second, unexpected message.
std::string Joined(const ConversionReport& report) {
  std::string all;
  for (const std::string& message : report.Messages) all += message + "\n";
  return all;
}

// Turns the 4-bit levels of an entry into 8-bit values, as 15 x 17 = 255. The result is an array
// so that gtest can compare and print it and < orders it by red, then green, then blue.
std::array<uint8_t, 3> Shown(const PaletteEntry& entry) {
  return {static_cast<uint8_t>(17 * entry.Red), static_cast<uint8_t>(17 * entry.Green),
          static_cast<uint8_t>(17 * entry.Blue)};
}

bool SameEntry(const PaletteEntry& a, const PaletteEntry& b) {
  return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

// The KCF holds the palette in group 0 and the same in groups 1 to 9.
void ExpectEveryGroupTheSame(const PaletteTable& table) {
  // Starts at group 1 because group 0 is the one the others are compared with; the tests check the
  // contents of group 0 themselves.
  for (int g = 1; g < 10; ++g) {
    for (int k = 0; k < 16; ++k) EXPECT_TRUE(SameEntry(table[g][k], table[0][k])) << g << " " << k;
  }
}

// ---- Exact -------------------------------------------------------------------

TEST(PngToCel, AnIndexedImageOfTheLevelsKeepsItsIndicesAndPaletteOrder) {
  ScratchDir dir;
  std::vector<PngColour> palette;
  for (int k = 0; k < 11; ++k) {
    // Red falls as the index rises, so this order is nearly the reverse of the order by value. Had
    // the image gone through the exact path, which sorts its colours, the indices read back would
    // differ.
    palette.push_back({static_cast<uint8_t>(17 * (10 - k)),
                       static_cast<uint8_t>(17 * ((k * 7) % 16)),
                       static_cast<uint8_t>(17 * (k % 3))});
  }
  palette[6] = palette[2];  // the same colour twice keeps both entries
  const std::string png = dir / "I.png";
  // An odd width leaves half a byte unused at the end of each row, and 21 columns are enough for
  // all 11 indices to appear in every row.
  WriteIndexedPng(png, 21, 9, palette, {},
                  [](uint32_t x, uint32_t y) { return static_cast<uint8_t>((x + 2 * y) % 11); });
  const Converted out = Convert(JobFor(dir, png));
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  ASSERT_EQ(out.Cel.Width, 21);
  ASSERT_EQ(out.Cel.Height, 9);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 21; ++x) EXPECT_EQ(out.Cel.At(x, y), (x + 2 * y) % 11);
  }
  for (int k = 0; k < 16; ++k) {
    // Entries 11 to 15 must be black, since ConvertIndices fills a zeroed group only as far as the
    // image's palette goes.
    const PaletteEntry want = k < 11 ? PaletteEntry{static_cast<uint8_t>(palette[k].Red / 17),
                                                    static_cast<uint8_t>(palette[k].Green / 17),
                                                    static_cast<uint8_t>(palette[k].Blue / 17)}
                                     : PaletteEntry{};
    EXPECT_TRUE(SameEntry(out.Kcf[0][k], want)) << k;
  }
  ExpectEveryGroupTheSame(out.Kcf);
}

// One kind of PNG: libpng's colour type and the bits per sample. Name becomes part of the test's
// name.
struct ExactCase {
  const char* Name;
  int ColourType;
  int BitDepth;
};

class PngToCelExact : public ::testing::TestWithParam<ExactCase> {};

// Sixteen colours of the levels in any kind of PNG are taken as they are,
// numbered in the order of their values; alpha is not looked at.
TEST_P(PngToCelExact, TakesSixteenColoursOfTheLevelsAsTheyAre) {
  const ExactCase& c = GetParam();
  ScratchDir dir;
  RawPng raw;
  raw.ColourType = c.ColourType;
  raw.BitDepth = c.BitDepth;
  raw.Width = 17;
  raw.Height = 6;
  const bool grey =
      c.ColourType == PNG_COLOR_TYPE_GRAY || c.ColourType == PNG_COLOR_TYPE_GRAY_ALPHA;
  std::vector<std::array<uint8_t, 3>> colours;
  for (int k = 0; k < 16; ++k) {
    // Red rises with k, so colour k is also the k-th by value. The factors 5 and 11 are odd, so
    // green and blue each run through all 16 levels: k = 3 gives red 51, green 15 x 17 = 255 and
    // blue 4 x 17 = 68.
    colours.push_back(
        grey ? std::array<uint8_t, 3>{uint8_t(17 * k), uint8_t(17 * k), uint8_t(17 * k)}
             : std::array<uint8_t, 3>{uint8_t(17 * k), uint8_t(17 * ((k * 5) % 16)),
                                      uint8_t(17 * ((k * 11 + 3) % 16))});
  }
  const int channels = Channels(c.ColourType);
  // 8-bit values widen to 16 bits by repeating the byte, 0x11 to 0x1111, so reducing them again
  // gives back the exact level.
  const auto sample = [&](uint8_t v) { return c.BitDepth == 16 ? uint16_t(v * 257) : uint16_t(v); };
  for (uint32_t y = 0; y < raw.Height; ++y) {
    std::vector<uint16_t> samples;
    for (uint32_t x = 0; x < raw.Width; ++x) {
      const auto& colour = colours[(x + 3 * y) % 16];
      for (int ch = 0; ch < (grey ? 1 : 3); ++ch) samples.push_back(sample(colour[ch]));
      // Alpha runs from 0 to 240 across a row. The job leaves Transparent off, so SettleAlpha
      // makes even the pixels of alpha 0 opaque and their colours have to count.
      if (channels == 2 || channels == 4) samples.push_back(sample(static_cast<uint8_t>(x * 15)));
    }
    raw.Samples.push_back(samples);
  }
  ASSERT_TRUE(WriteTestPng(dir / "E.png", raw));
  const Converted out = Convert(JobFor(dir, dir / "E.png"));
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  for (uint32_t y = 0; y < raw.Height; ++y) {
    for (uint32_t x = 0; x < raw.Width; ++x) {
      // Compared through the palette and not by number, so this check holds whatever the
      // numbering; the order is tested separately below.
      EXPECT_EQ(Shown(out.Kcf[0][out.Cel.At(x, y)]), colours[(x + 3 * y) % 16]) << x << "," << y;
    }
  }
  for (int k = 1; k < 16; ++k) {
    // The comparison is strict, so it also proves that no entry is a duplicate or left black after
    // the first: all 16 colours have an entry.
    const auto a = Shown(out.Kcf[0][k - 1]), b = Shown(out.Kcf[0][k]);
    EXPECT_LT(a, b) << "numbered in the order of the colours' values";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngToCelExact,
                         ::testing::Values(ExactCase{"Grey8", PNG_COLOR_TYPE_GRAY, 8},
                                           ExactCase{"Grey16", PNG_COLOR_TYPE_GRAY, 16},
                                           ExactCase{"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
                                           ExactCase{"Rgb8", PNG_COLOR_TYPE_RGB, 8},
                                           ExactCase{"Rgb16", PNG_COLOR_TYPE_RGB, 16},
                                           ExactCase{"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8}),
                         [](const ::testing::TestParamInfo<ExactCase>& param_info) {
                           // gtest accepts only letters, digits and, with care, underscores in
                           // these names, and they must differ from each other.
                           return std::string(param_info.param.Name);
                         });

// ---- Quantised ---------------------------------------------------------------

// A smooth image of thousands of colours.
std::array<uint8_t, 4> Smooth(uint32_t x, uint32_t y) {
  // Up to 64 x 64 nothing wraps: red and green end at 252, blue at 255 - 2 x 126 = 3, and each
  // pixel has a colour of its own. Larger sizes do wrap, which is harmless where the image is
  // refused for its size.
  return {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4),
          static_cast<uint8_t>(255 - (x + y) * 2), 255};
}

struct QuantCase {
  const char* Name;
  // Counts the transparent colour too: 4 with Transparent leaves 3 for the opaque pixels.
  int Colours;
  bool Dither;
  bool Transparent;
  double MostBlockError;  // of a component, 0..255
};

class PngToCelQuantised : public ::testing::TestWithParam<QuantCase> {};

// libimagequant's result: at most the colours asked for (the transparent one
// among them), each of the levels, near the image's own colours; the
// transparent pixels, and they alone, colour 0.
TEST_P(PngToCelQuantised, UsesAtMostTheColoursAskedForNearTheImagesOwn) {
  const QuantCase& c = GetParam();
  ScratchDir dir;
  const auto rgba = [&](uint32_t x, uint32_t y) {
    std::array<uint8_t, 4> p = Smooth(x, y);
    // Columns 20 to 29 lie below half on both ends of the range, alpha 0 in the upper half and 127
    // in the lower; columns 30 to 33 sit exactly on the limit of 128.
    if (c.Transparent && x >= 20 && x < 30) p[3] = static_cast<uint8_t>(y < 32 ? 0 : 127);
    if (c.Transparent && x >= 30 && x < 34) p[3] = 128;  // half is opaque
    return p;
  };
  WriteRgbaPng(dir / "Q.png", 64, 64, rgba);
  PngToCelJob job = JobFor(dir, dir / "Q.png");
  job.Colours = c.Colours;
  job.Dither = c.Dither;
  job.Transparent = c.Transparent;
  const Converted out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  const std::set<int> used = out.Cel.Used();
  EXPECT_LE(used.size(), static_cast<std::size_t>(c.Colours));
  // Lets one colour go unused, but a palette that collapsed to a few colours fails.
  EXPECT_GE(used.size(), static_cast<std::size_t>(c.Colours) - 1);
  // The numbers must be packed from 0, which the count alone does not show: 0, 5, 9 and 14 would
  // also be four colours.
  for (int number : used) EXPECT_LT(number, c.Colours);
  for (const PaletteEntry& entry : out.Kcf[0]) {
    EXPECT_LE(std::max({entry.Red, entry.Green, entry.Blue}), 15);  // levels the screen shows
  }
  // Near: over blocks of 8 x 8 pixels (where dithering mixes its colours)
  // the mean colour shown stays near the image's own.
  double error = 0;
  int blocks = 0;
  for (uint32_t by = 0; by < 64; by += 8) {
    for (uint32_t bx = 0; bx < 64; bx += 8) {
      double shown_sum[3] = {}, own_sum[3] = {};
      int opaque = 0;
      for (uint32_t y = by; y < by + 8; ++y) {
        for (uint32_t x = bx; x < bx + 8; ++x) {
          const int number = out.Cel.At(x, y);
          const bool transparent = rgba(x, y)[3] < 128;
          if (c.Transparent) {
            // Holds in both directions: a transparent pixel is 0, and an opaque one is not,
            // however dark it is.
            EXPECT_EQ(number == 0, transparent) << x << "," << y;
          }
          if (transparent) continue;
          const auto shown = Shown(out.Kcf[0][number]);
          for (int ch = 0; ch < 3; ++ch) shown_sum[ch] += shown[ch], own_sum[ch] += rgba(x, y)[ch];
          ++opaque;
        }
      }
      if (opaque == 0) continue;
      // Signed differences cancel within a block before the absolute value is taken, which is what
      // gives credit to dithering. Dividing by the opaque pixels keeps the transparent ones from
      // diluting the mean: the blocks at x = 24 have only columns 30 and 31 opaque, 16 pixels.
      for (int ch = 0; ch < 3; ++ch) error += std::abs(shown_sum[ch] - own_sum[ch]) / opaque;
      // Counts components, not blocks: 64 blocks make 192, so the final quotient is the mean error
      // of one component.
      blocks += 3;
    }
  }
  EXPECT_LT(error / blocks, c.MostBlockError);
  ExpectEveryGroupTheSame(out.Kcf);
}

INSTANTIATE_TEST_SUITE_P(Choices, PngToCelQuantised,
                         ::testing::Values(QuantCase{"Sixteen", 16, false, false, 12},
                                           QuantCase{"SixteenDithered", 16, true, false, 6},
                                           QuantCase{"Four", 4, false, false, 30},
                                           QuantCase{"TwoDithered", 2, true, false, 45},
                                           QuantCase{"SixteenTransparent", 16, false, true, 14},
                                           QuantCase{"FourTransparentDithered", 4, true, true, 28}),
                         [](const ::testing::TestParamInfo<QuantCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

TEST(PngToCel, WithTransparentAFewColoursStayExactAroundColourZero) {
  ScratchDir dir;
  // The transparent column has a colour that is not made of levels. The census must skip it before
  // looking at its colour, or the whole image would go to libimagequant. The other eight colours
  // rise in red, so sorting gives column x the number x.
  WriteRgbaPng(dir / "T.png", 9, 4, [](uint32_t x, uint32_t) {
    return x == 0 ? std::array<uint8_t, 4>{12, 200, 7, 0}
                  : std::array<uint8_t, 4>{static_cast<uint8_t>(17 * x), 0, 255, 255};
  });
  PngToCelJob job = JobFor(dir, dir / "T.png");
  job.Transparent = true;
  const Converted out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  for (uint32_t x = 0; x < 9; ++x) {
    EXPECT_EQ(out.Cel.At(x, 3), static_cast<int>(x));  // numbered from 1 in their order
    if (x > 0) {
      EXPECT_EQ(Shown(out.Kcf[0][x]), (std::array<uint8_t, 3>{uint8_t(17 * x), 0, 255}));
    }
  }
}

// An image taller than one strip is read twice and mapped strip by strip in
// one set of colours.
TEST(PngToCel, AnImageTallerThanAStripIsReadTwiceInOneSetOfColours) {
  ScratchDir dir;
  // 640 x 400 / 8 = 32000 rows fit a strip, so the second holds the remaining 8000. The height has
  // to stay above 32000 for the second read to happen.
  constexpr uint32_t kWidth = 8, kHeight = 40000;  // two strips of 32000 rows
  const auto rgba = [](uint32_t x, uint32_t y) {
    // Red climbs from 0 to 254 down the image and is already 204 where the second strip starts.
    // Colours chosen from that strip alone would leave the first row far above the 80 allowed
    // below.
    return std::array<uint8_t, 4>{static_cast<uint8_t>(y * 255 / kHeight),
                                  static_cast<uint8_t>(x * 30), static_cast<uint8_t>(y % 256), 255};
  };
  WriteRgbaPng(dir / "TALL.png", kWidth, kHeight, rgba);
  const Converted out = Convert(JobFor(dir, dir / "TALL.png"));
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  ASSERT_EQ(out.Cel.Height, kHeight);
  EXPECT_LE(out.Cel.Used().size(), 16u);
  // The first and the last rows lie far apart in red: the colours chosen
  // cover both strips.
  const auto top = Shown(out.Kcf[0][out.Cel.At(0, 0)]);
  const auto bottom = Shown(out.Kcf[0][out.Cel.At(0, kHeight - 1)]);
  EXPECT_LT(top[0], 80);
  EXPECT_GT(bottom[0], 170);
}

// ---- Onto a given group ------------------------------------------------------

TEST(PngToCel, OntoAGivenGroupEachColourTakesTheFirstEntryShowingIt) {
  ScratchDir dir;
  PaletteTable table = DistinctTable();
  PaletteGroup group = table[2];
  // Must come before the images are drawn, since colour_of reads the group when it is called and
  // column 9 is to have the colour of entry 4.
  group[9] = group[4];  // shown twice: entry 4 is taken
  const auto colour_of = [&](int k) {
    const ShownRgb s = ShownColour(group[k], Brightness::Full);
    return std::array<uint8_t, 4>{s.Red, s.Green, s.Blue, 255};
  };
  for (bool transparent : {false, true}) {
    WriteRgbaPng(dir / "G.png", 16, 3, [&](uint32_t x, uint32_t y) {
      std::array<uint8_t, 4> p = colour_of(static_cast<int>(x));
      // The last row has alpha 0: colour 0 with Transparent, and otherwise the same as the opaque
      // rows, because alpha is then ignored.
      if (y == 2) p[3] = 0;
      return p;
    });
    PngToCelJob job = JobFor(dir, dir / "G.png");
    // The colours come from a group that exists already, so no KCF file is asked for; the check at
    // the end of the loop sees that none appears.
    job.KcfOutput.clear();
    // The job keeps only a pointer, so the group has to outlive the conversion.
    job.Target = &group;
    job.Transparent = transparent;
    const Converted out = Convert(job);
    ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
    for (int x = 0; x < 16; ++x) {
      const int want = x == 9 ? 4 : x;
      if (transparent && x == 0) {
        // Entry 0 is left out of the search, so this pixel takes the nearest of entries 1 to 15,
        // even though entry 0 shows its colour exactly.
        EXPECT_NE(out.Cel.At(x, 0), 0);  // colour 0 is kept for the transparent pixels
      } else {
        EXPECT_EQ(out.Cel.At(x, 0), want) << x << (transparent ? " transparent" : "");
      }
      EXPECT_EQ(out.Cel.At(x, 2), transparent ? 0 : want) << x;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "OUT.KCF"));
  }
}

TEST(PngToCel, OntoAGroupOfOneColourEveryPixelIsThatColour) {
  ScratchDir dir;
  const PaletteGroup black{};  // every entry 0, 0, 0: an unused group
  // The image's colours are far from black on purpose: with a single distinct colour the mapper
  // must not choose at all, it gives the first usable entry to every opaque pixel.
  WriteRgbaPng(dir / "P.png", 8, 2, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(30 * x), 200, 9,
                                  static_cast<uint8_t>(y == 1 && x < 4 ? 0 : 255)};
  });
  for (bool transparent : {false, true}) {
    PngToCelJob job = JobFor(dir, dir / "P.png");
    job.KcfOutput.clear();
    job.Target = &black;
    job.Transparent = transparent;
    const Converted out = Convert(job);
    ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
    // Entry 0 is reserved with Transparent, so black is then taken from entry 1, the first one
    // left.
    EXPECT_EQ(out.Cel.At(7, 0), transparent ? 1 : 0);
    EXPECT_EQ(out.Cel.At(0, 1), 0);
    EXPECT_EQ(out.Cel.Used(), (transparent ? std::set<int>{0, 1} : std::set<int>{0}));
  }
}

// Where the exact path ends and libimagequant begins.
TEST(PngToCel, ExactColoursStopAtTheLimitTheTransparentColourIncluded) {
  ScratchDir dir;
  // Sixteen opaque colours of the levels, the brightest last.
  WriteRgbaPng(dir / "S.png", 16, 1, [](uint32_t x, uint32_t) {
    const auto v = static_cast<uint8_t>(17 * x);
    return std::array<uint8_t, 4>{v, v, v, 255};
  });
  PngToCelJob job = JobFor(dir, dir / "S.png");
  // Leaves room for 16 - 1 = 15 exact colours. The sixteenth, white in the last column, exceeds
  // that and sends the image to libimagequant.
  job.Transparent = true;
  Converted out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  EXPECT_EQ(out.Cel.Used().count(0), 0u) << "colour 0 is kept for transparent pixels";
  EXPECT_LE(out.Cel.Used().size(), 15u);
  EXPECT_EQ(Shown(out.Kcf[0][out.Cel.At(15, 0)])[0], 255);
  // Five colours of the levels with --colors 4: chosen, not taken as they are.
  WriteRgbaPng(dir / "F.png", 5, 1, [](uint32_t x, uint32_t) {
    // Steps of 51 = 3 x 17 stay on the levels: 0, 51, 102, 153, 204. So it is the count of five,
    // not the values, that ends the exact path.
    const auto v = static_cast<uint8_t>(51 * x);
    return std::array<uint8_t, 4>{v, v, v, 255};
  });
  job = JobFor(dir, dir / "F.png");
  job.Colours = 4;
  out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  EXPECT_LE(out.Cel.Used().size(), 4u);
}

TEST(PngToCel, AnIndexedImageKeepsItsIndicesOnlyWhenEntryZeroAloneIsBelowHalfAlpha) {
  ScratchDir dir;
  const std::vector<PngColour> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (uint8_t alpha : {127, 128}) {
    // The list gives alpha for entry 0 only; the entries beyond it count as opaque. With 127 the
    // indices are kept, while 128 makes entry 0 opaque and the image is read as RGBA instead.
    WriteIndexedPng(dir / "I.png", 4, 1, palette, {alpha},
                    [](uint32_t x, uint32_t) { return static_cast<uint8_t>(x); });
    PngToCelJob job = JobFor(dir, dir / "I.png");
    job.Transparent = true;
    const Converted out = Convert(job);
    ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
    if (alpha == 127) {
      EXPECT_EQ(out.Cel.Pixels, (std::vector<uint8_t>{0, 1, 2, 3}));
    } else {
      // Entry 0 is opaque: its black pixel is not the transparent colour 0.
      EXPECT_NE(out.Cel.At(0, 0), 0);
      EXPECT_EQ(Shown(out.Kcf[0][out.Cel.At(0, 0)]), (std::array<uint8_t, 3>{0, 0, 0}));
    }
  }
}

TEST(PngToCel, SixteenBitValuesRoundToTheNearestLevel) {
  ScratchDir dir;
  // The sixteen levels in 16 bits, level 1 as 0x10FF: nearer 17 x 257 than
  // 16 x 257, though its high byte is 16.
  RawPng raw;
  raw.ColourType = PNG_COLOR_TYPE_GRAY;
  raw.BitDepth = 16;
  raw.Width = 16;
  raw.Height = 1;
  raw.Samples.push_back({});
  // 0x10FF is 4351, 18 away from 17 x 257 = 4369 and 239 from 16 x 257 = 4112. Cut to its high
  // byte it would be 16, which is not a level, and the image would be quantised. The last value,
  // 17 x 257 x 15, is 65535 and just fits.
  for (uint16_t k = 0; k < 16; ++k) raw.Samples[0].push_back(k == 1 ? 0x10FF : 17 * 257 * k);
  ASSERT_TRUE(WriteTestPng(dir / "G16.png", raw));
  const Converted out = Convert(JobFor(dir, dir / "G16.png"));
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  // Taken as they are: in the order of their colours.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(out.Cel.At(x, 0), x);
}

// ---- JPEG images and --fit -----------------------------------------------------

std::array<uint8_t, 3> Photo(uint32_t x, uint32_t y) {
  // Red and green are ramps that span 0 to 255 over 640 x 480, and blue flips between 40 and 200
  // in diagonal bands 128 pixels wide, so scaling meets both smooth areas and hard edges.
  return {static_cast<uint8_t>(x * 255 / 639), static_cast<uint8_t>(y * 255 / 479),
          static_cast<uint8_t>((x + y) % 256 < 128 ? 40 : 200)};
}

TEST(PngToCel, AJpegImageIsReadTurnedAsItsCameraWasHeld) {
  ScratchDir dir;
  // Left half black, right half white, stored turned: orientation 6 shows
  // the stored left column as the top row.
  WriteJpeg(
      dir / "P.jpg", 32, 16,
      [](uint32_t x, uint32_t) {
        const uint8_t v = x < 16 ? 0 : 255;
        return std::array<uint8_t, 3>{v, v, v};
      },
      6);
  PngToCelJob job = JobFor(dir, dir / "P.jpg");
  job.Kind = InputKind::Jpeg;
  const Converted out = Convert(job);
  ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
  // The turn swaps the sides, 32 x 16 to 16 x 32, and puts the black half on top. Rows 2 and 29
  // are well away from the edge at row 16, and the limits of 40 and 215 leave room for JPEG's
  // losses.
  ASSERT_EQ(out.Cel.Width, 16);
  ASSERT_EQ(out.Cel.Height, 32);
  EXPECT_LT(Shown(out.Kcf[0][out.Cel.At(3, 2)])[0], 40);
  EXPECT_GT(Shown(out.Kcf[0][out.Cel.At(3, 29)])[0], 215);
}

TEST(PngToCel, AJpegImageCutShortOrTooWideWritesNothingAndSaysWhy) {
  ScratchDir dir;
  // Without Fit the width is refused from the header alone, before any pixel is decoded, so the
  // values of Photo beyond column 639 do not matter.
  WriteJpeg(dir / "W.jpg", 800, 8, Photo);
  PngToCelJob job = JobFor(dir, dir / "W.jpg");
  job.Kind = InputKind::Jpeg;
  Converted out = Convert(job);
  EXPECT_FALSE(out.Report.Written);
  EXPECT_EQ(Joined(out.Report),
            "800 pixels wide; a CEL picture is at most 640 pixels wide (--fit scales it down to "
            "fit)\n");
  std::vector<uint8_t> bytes = FileBytes(dir / "W.jpg");
  bytes.resize(bytes.size() / 2);
  job.Input = dir.Write("CUT.jpg", bytes);
  // A box to fit lifts the refusal of the width, which would otherwise be reported before the
  // missing half of the data is noticed.
  job.Fit = FitBox{};
  out = Convert(job);
  EXPECT_FALSE(out.Report.Written);
  EXPECT_EQ(Joined(out.Report), "the file ends early; nothing written\n");
  // Only the two JPEG files may be there: neither an output nor a temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

// The CEL of a photograph scaled to fit is as close to the photograph scaled
// by the same filter as the CEL of that scaled photograph is: the error is
// the quantisation's alone.
double Psnr(const RgbaImage& want, const CelBack& cel, const PaletteTable& kcf) {
  // The signal-to-noise ratio in decibels over red, green and blue, alpha left out. A mean squared
  // error of 65.025 gives 10 x log10(1000) = 30; identical pictures give infinity. The CEL picture
  // must have the size of the wanted image, as At does not check.
  double squares = 0;
  for (uint32_t y = 0; y < want.Height; ++y) {
    for (uint32_t x = 0; x < want.Width; ++x) {
      const auto shown = Shown(kcf[0][cel.At(static_cast<int>(x), static_cast<int>(y))]);
      for (int c = 0; c < 3; ++c) {
        const double d = shown[c] - want.Row(y)[4 * x + c];
        squares += d * d;
      }
    }
  }
  const double mean = squares / (3.0 * want.Width * want.Height);
  return 10 * std::log10(255.0 * 255.0 / mean);
}

TEST(PngToCel, FitScalesALargePhotographToTheBoxInTheAspectAsked) {
  ScratchDir dir;
  constexpr uint32_t kWidth = 960, kHeight = 720;
  const auto photo = [](uint32_t x, uint32_t y) {
    // Scales the coordinates so that 960 x 720 covers the pattern's 640 x 480 exactly: column 959
    // reads 639 and row 719 reads 479.
    const auto p = Photo(x * 2 / 3, y * 2 / 3);
    return std::array<uint8_t, 4>{p[0], p[1], p[2], 255};
  };
  WriteRgbaPng(dir / "BIG.png", kWidth, kHeight, photo);
  // The same pixels held in memory, so that the expected picture comes from ScaleLanczos directly
  // and not through the PNG reader.
  RgbaImage whole;
  whole.Width = kWidth;
  whole.Height = kHeight;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const auto p = photo(x, y);
      whole.Pixels.insert(whole.Pixels.end(), p.begin(), p.end());
    }
  }
  struct Case {
    PixelAspect Aspect;
    uint16_t Width, Height;
  };
  for (const Case& c :
       {Case{PixelAspect::Monitor, 640, 400}, Case{PixelAspect::Square, 533, 400}}) {
    PngToCelJob job = JobFor(dir, dir / "BIG.png");
    job.Fit = FitBox{640, 400, c.Aspect};
    const Converted out = Convert(job);
    ASSERT_TRUE(out.Report.Written) << Joined(out.Report);
    EXPECT_EQ(out.Cel.Width, c.Width);
    EXPECT_EQ(out.Cel.Height, c.Height);
    const RgbaImage scaled = ScaleLanczos(whole, c.Width, c.Height);
    WriteRgbaPng(dir / "SCALED.png", c.Width, c.Height, [&](uint32_t x, uint32_t y) {
      const uint8_t* p = scaled.Row(y) + 4 * x;
      return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
    });
    job = JobFor(dir, dir / "SCALED.png");
    job.CelOutput = dir / "DIRECT.CEL";
    job.KcfOutput = dir / "DIRECT.KCF";
    const Converted direct = Convert(job);
    ASSERT_TRUE(direct.Report.Written) << Joined(direct.Report);
    // Both ways should filter the same pixels: for these sizes FitPng's shrink factor is 1, since
    // 960 / 1280 and 960 / 1066 are 0 in whole numbers. An image at least twice this large would
    // be box-shrunk first and could differ by more.
    EXPECT_NEAR(Psnr(scaled, out.Cel, out.Kcf), Psnr(scaled, direct.Cel, direct.Kcf), 0.05);
  }
}

// ---- Refused -----------------------------------------------------------------

TEST(PngToCel, ImagesBeyondTheLimitsAreRefusedWithTheLimit) {
  ScratchDir dir;
  // One pixel over the limit, so a comparison that is off by one would show.
  WriteRgbaPng(dir / "WIDE.png", 641, 1, Smooth);
  Converted out = Convert(JobFor(dir, dir / "WIDE.png"));
  EXPECT_FALSE(out.Report.Written);
  EXPECT_EQ(Joined(out.Report),
            "641 pixels wide; a CEL picture is at most 640 pixels wide (--fit scales it down to "
            "fit)\n");
  // 65536 is the first height that does not fit the header's 16 bits, where it would be stored as
  // 0. The size is checked before any row is read or any output created, so the pixels are of no
  // account.
  WriteRgbaPng(dir / "TALL.png", 1, 65536, Smooth, PNG_COLOR_TYPE_GRAY);
  out = Convert(JobFor(dir, dir / "TALL.png"));
  EXPECT_FALSE(out.Report.Written);
  EXPECT_EQ(Joined(out.Report),
            "65536 rows; a CEL picture has at most 65535 rows (--fit scales it down to fit)\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

TEST(PngToCel, ImagesCutShortOrDamagedWriteNothingAndSayWhich) {
  ScratchDir dir;
  WriteRgbaPng(dir / "D.png", 64, 64, Smooth);
  std::vector<uint8_t> bytes = FileBytes(dir / "D.png");
  std::vector<uint8_t> damaged = bytes;
  // Starts behind the signature and the header chunk, which take the first 33 bytes, so the image
  // still opens and the failure comes while rows are read.
  for (std::size_t i = 60; i < damaged.size() - 20; i += 7) damaged[i] ^= 0x5A;
  bytes.resize(bytes.size() / 2);
  Converted out = Convert(JobFor(dir, dir.Write("CUT.png", bytes)));
  EXPECT_FALSE(out.Report.Written);
  // A file that ends early is reported in its own words, without the prefix about damage:
  // PngFailure tells the two cases apart by FileFailed.
  EXPECT_EQ(Joined(out.Report), "the file ends early; nothing written\n");
  out = Convert(JobFor(dir, dir.Write("BAD.png", damaged)));
  EXPECT_FALSE(out.Report.Written);
  // Only the start is compared, as the rest of the message is libpng's wording.
  EXPECT_EQ(Joined(out.Report).rfind("the image data is damaged: ", 0), 0u) << Joined(out.Report);
  // Both failures come after the CEL output has been begun, so the count of three inputs shows
  // that the unfinished output did not stay behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);
}

// ---- Round trips ---------------------------------------------------------------

struct Picture {
  std::string Name;
  std::vector<uint8_t> Cel;
  PaletteTable Table;
};

std::vector<Picture> ProjectPictures() {
  std::vector<Picture> pictures;
  pictures.push_back({"SAMPLE", FileBytes(std::string(PAVO_SAMPLE_DIR) + "/SAMPLE.CEL"),
                      KcfTable(std::string(PAVO_SAMPLE_DIR) + "/SAMPLE.KCF")});
  // A fixed seed, and plain remainders of mt19937, whose sequence the C++ standard fixes, give the
  // same picture on every platform; the standard distributions would not.
  std::mt19937 rng(7);
  pictures.push_back({"Noise640",
                      CelBytes(640, 400, [&](int, int) { return static_cast<int>(rng() % 16); }),
                      DistinctTable()});
  // 7 pixels take 4 bytes a row, so the unused half byte at the end of each row is part of the
  // comparison as well.
  pictures.push_back({"Odd7", CelBytes(7, 3, Mixed), DistinctTable()});
  // A lone pixel of colour 13 comes back as 13 only if the indices are kept; the exact path would
  // number the single colour from the start.
  pictures.push_back({"OnePixel", CelBytes(1, 1, [](int, int) { return 13; }), DistinctTable()});
  PaletteTable grey;
  FillGreyRamp(grey);
  pictures.push_back({"Grey", CelBytes(33, 20, Mixed), grey});
  return pictures;
}

// CEL -> PNG -> CEL gives back the same bytes, and the palette group as shown.
TEST(RoundTrip, CelToPngToCelGivesBackTheSameBytesAndGroup) {
  for (const Picture& picture : ProjectPictures()) {
    // A sample that could not be read would otherwise compare as an empty picture.
    ASSERT_GT(picture.Cel.size(), 4u) << picture.Name;
    // The first, a middle and the last of the ten groups.
    for (uint8_t group : {0, 4, 9}) {
      for (bool transparent : {false, true}) {
        ScratchDir dir;
        CelToPngJob to_png;
        to_png.Input = dir.Write("PIC.CEL", picture.Cel);
        to_png.Output = dir / "PIC.png";
        to_png.Palette = &picture.Table;
        to_png.Group = group;
        to_png.Transparent = transparent;
        ASSERT_TRUE(ConvertCelToPng(to_png, ConversionRules({})).Written) << picture.Name;
        PngToCelJob back = JobFor(dir, dir / "PIC.png");
        back.Transparent = transparent;
        const Converted out = Convert(back);
        ASSERT_TRUE(out.Report.Written) << picture.Name << ": " << Joined(out.Report);
        EXPECT_EQ(FileBytes(dir / "OUT.CEL"), picture.Cel)
            << picture.Name << " group " << int(group);
        for (int k = 0; k < 16; ++k) {
          const ShownRgb shown = ShownColour(picture.Table[group][k], Brightness::Full);
          // Always group 0 of the new KCF, whichever group was shown, because the converter writes
          // the one palette to all of them. Entries that no pixel uses must survive too, so all 16
          // are compared.
          EXPECT_EQ(Shown(out.Kcf[0][k]),
                    (std::array<uint8_t, 3>{shown.Red, shown.Green, shown.Blue}))
              << picture.Name << " group " << int(group) << " colour " << k;
        }
      }
    }
  }
}

// PNG -> CEL -> PNG shows the same pixels when the image is within the
// palette the screen can show.
TEST(RoundTrip, PngToCelToPngShowsTheSamePixels) {
  ScratchDir dir;
  std::mt19937 rng(3);
  std::vector<std::array<uint8_t, 4>> colours;
  for (int k = 0; k < 16; ++k) {
    // Colours may repeat by chance. That does no harm here, since the pixels are compared by
    // colour and not by number.
    colours.push_back({static_cast<uint8_t>(17 * (rng() % 16)),
                       static_cast<uint8_t>(17 * (rng() % 16)),
                       static_cast<uint8_t>(17 * (rng() % 16)), 255});
  }
  std::vector<uint8_t> picks(200 * 150);
  for (uint8_t& p : picks) p = static_cast<uint8_t>(rng() % 16);
  const auto rgba = [&](uint32_t x, uint32_t y) { return colours[picks[y * 200 + x]]; };
  // Written as RGB and not as an indexed image, so the colours have to pass through the census and
  // the exact table.
  WriteRgbaPng(dir / "IN.png", 200, 150, rgba, PNG_COLOR_TYPE_RGB);
  ASSERT_TRUE(Convert(JobFor(dir, dir / "IN.png")).Report.Written);
  const PaletteTable table = KcfTable(dir / "OUT.KCF");
  CelToPngJob again;
  again.Input = dir / "OUT.CEL";
  again.Output = dir / "AGAIN.png";
  // No group is named: every group of this KCF holds the same palette, so the job's default shows
  // the right colours.
  again.Palette = &table;
  ASSERT_TRUE(ConvertCelToPng(again, ConversionRules({})).Written);
  const ReadBack png = ReadPngBack(dir / "AGAIN.png");
  ASSERT_TRUE(png.Ok);
  bool same = true;
  for (uint32_t y = 0; y < 150; ++y) {
    // Gathered into one flag, so a fault gives a single failure and not up to 30000.
    for (uint32_t x = 0; x < 200; ++x) same = same && png.At(x, y) == rgba(x, y);
  }
  EXPECT_TRUE(same);
}

}  // namespace
}  // namespace pavo::testing
