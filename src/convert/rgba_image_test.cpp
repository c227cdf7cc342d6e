/*
 * Checks fitting, orientation, Lanczos scaling and box shrinking on small synthetic images whose
 * results can be worked out by hand. Filled builds each image from a function of position and
 * channel, and the tests compare bytes of the result, where pixel x of a row starts at byte 4 * x.
 * The fitting cases are a table run through one parameterised test.
 */
#include "convert/rgba_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace pavo {
namespace {

// The function is asked once per channel, c running 0 to 3 for red, green, blue and alpha. Being a
// plain function pointer, it accepts only lambdas that capture nothing.
RgbaImage Filled(uint32_t width, uint32_t height, uint8_t (*pixel)(uint32_t, uint32_t, int)) {
  RgbaImage image;
  image.Width = width;
  image.Height = height;
  image.Pixels.resize(std::size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) image.Row(y)[4 * x + c] = pixel(x, y, c);
    }
  }
  return image;
}

struct FitCase {
  const char* Name;
  uint32_t Width, Height;
  FitBox Box;
  ImageSize Fitted;
};

class FitSizeCases : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitSizeCases, KeepsTheShapeAsShownAndFitsTheBox) {
  const FitCase& c = GetParam();
  EXPECT_EQ(FitSize(c.Width, c.Height, c.Box), c.Fitted);
}

constexpr FitBox kScreen{};
constexpr FitBox kSquare{640, 400, PixelAspect::Square};

// VgaPhotoSquare is held by its height: 400 / 480 = 0.833 makes 640 into 533.
// ThinLineKeepsOnePixel scales by 0.064, which takes its height of 2 to 0.128 and so to the
// minimum of 1.
INSTANTIATE_TEST_SUITE_P(
    Table, FitSizeCases,
    ::testing::Values(
        // A square-pixel 640 x 480 photograph fills the 4:3 monitor's screen.
        FitCase{"VgaPhotoOnTheMonitor", 640, 480, kScreen, {640, 400}},
        FitCase{"VgaPhotoSquare", 640, 480, kSquare, {533, 400}},
        FitCase{"CameraPhoto", 4000, 3000, kScreen, {640, 400}},
        FitCase{"Portrait", 3000, 4000, kScreen, {360, 400}},
        FitCase{"SmallPhotoOnlyMadeShorter", 320, 240, kScreen, {320, 200}},
        FitCase{"SmallSquareUntouched", 100, 100, kSquare, {100, 100}},
        FitCase{"BoxOfOwnSize", 1000, 1000, FitBox{64, 64, PixelAspect::Square}, {64, 64}},
        FitCase{"ThinLineKeepsOnePixel", 10000, 2, kSquare, {640, 1}}),
    [](const ::testing::TestParamInfo<FitCase>& param_info) {
      return std::string(param_info.param.Name);
    });

TEST(Orient, EachOrientationShowsTheCornerThatIsTopLeft) {
  // A 3 x 2 image whose pixels are numbered in red: 0 1 2 / 3 4 5.
  const RgbaImage image = Filled(3, 2, [](uint32_t x, uint32_t y, int c) {
    return static_cast<uint8_t>(c == 0 ? y * 3 + x : 255);
  });
  // The numbers seen, row by row, after each orientation is undone.
  const std::vector<std::vector<int>> seen = {
      {0, 1, 2, 3, 4, 5},  // 1
      {2, 1, 0, 5, 4, 3},  // 2: mirrored
      {5, 4, 3, 2, 1, 0},  // 3: upside down
      {3, 4, 5, 0, 1, 2},  // 4
      {0, 3, 1, 4, 2, 5},  // 5: transposed
      {3, 0, 4, 1, 5, 2},  // 6: the camera turned right
      {5, 2, 4, 1, 3, 0},  // 7
      {2, 5, 1, 4, 0, 3},  // 8: the camera turned left
  };
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const RgbaImage turned = Orient(image, orientation);
    const bool turns = orientation >= 5;
    ASSERT_EQ(turned.Width, turns ? 2u : 3u) << orientation;
    std::vector<int> numbers;
    // Red alone carries the number, so every fourth byte is enough to tell which source pixel
    // landed where.
    for (std::size_t i = 0; i < turned.Pixels.size(); i += 4) numbers.push_back(turned.Pixels[i]);
    EXPECT_EQ(numbers, seen[orientation - 1]) << orientation;
  }
}

// The weights of each target pixel sum to 1, so a constant image must come back exactly, borders
// included, in all four channels.
TEST(ScaleLanczos, AFlatImageStaysFlatAndStripesAverageOut) {
  const RgbaImage flat = Filled(300, 200, [](uint32_t, uint32_t, int c) {
    return static_cast<uint8_t>(c == 3 ? 255 : 90 + 40 * c);
  });
  const RgbaImage small = ScaleLanczos(flat, 64, 43);
  ASSERT_EQ(small.Pixels.size(), 64u * 43 * 4);
  for (std::size_t i = 0; i < small.Pixels.size(); ++i) {
    EXPECT_EQ(small.Pixels[i], flat.Pixels[i % 4]) << i;
  }
  // One-pixel black and white columns shrunk four times are mid grey.
  const RgbaImage stripes = Filled(400, 8, [](uint32_t x, uint32_t, int c) {
    return static_cast<uint8_t>(c == 3 || x % 2 == 0 ? 255 : 0);
  });
  const RgbaImage grey = ScaleLanczos(stripes, 100, 2);
  // Column 4 has its centre at source position 18 and reaches 12 to either side, so it and the
  // others tested stay clear of the borders, where a cut kernel can stray from the mean of 127.5.
  for (uint32_t x = 4; x < 96; ++x) EXPECT_NEAR(grey.Row(1)[4 * x], 128, 2) << x;
}

// Shrinking 8 to 2 gives a support of 12, so both target pixels draw on the whole row, green half
// included. Only the zero alpha keeps that green out of the sums.
TEST(ScaleLanczos, TransparentPixelsLendNoColour) {
  // Left half opaque red, right half transparent green.
  const RgbaImage half = Filled(8, 1, [](uint32_t x, uint32_t, int c) {
    if (x < 4) return static_cast<uint8_t>(c == 0 || c == 3 ? 255 : 0);
    return static_cast<uint8_t>(c == 1 ? 255 : 0);
  });
  const RgbaImage two = ScaleLanczos(half, 2, 1);
  EXPECT_EQ(two.Row(0)[0], 255);
  EXPECT_EQ(two.Row(0)[1], 0);    // no green from the transparent side
  EXPECT_LT(two.Row(0)[7], 128);  // transparent still, past the ringing of the edge
}

// Factor 2 leaves a last column one pixel wide and a last band one row high, so full boxes, both
// kinds of partial box and the single-pixel corner all occur. The largest value, 140, fits a byte.
TEST(BoxShrinker, EachPixelIsTheMeanOfItsBoxTheEdgesOfFewer) {
  const RgbaImage image = Filled(5, 3, [](uint32_t x, uint32_t y, int c) {
    return static_cast<uint8_t>(c == 3 ? 255 : 10 * (y * 5 + x));
  });
  BoxShrinker shrinker(5, 3, 2);
  for (uint32_t y = 0; y < 3; ++y) shrinker.AddRow(image.Row(y));
  const RgbaImage small = shrinker.Take();
  ASSERT_EQ(small.Width, 3u);
  ASSERT_EQ(small.Height, 2u);
  EXPECT_EQ(small.Row(0)[0], 30);   // (0 + 10 + 50 + 60) / 4
  EXPECT_EQ(small.Row(0)[8], 65);   // (40 + 90) / 2
  EXPECT_EQ(small.Row(1)[4], 125);  // (120 + 130) / 2
  EXPECT_EQ(small.Row(1)[11], 255);
}

}  // namespace
}  // namespace pavo
