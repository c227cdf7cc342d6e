#include "cel/placement.h"

#include <gtest/gtest.h>

#include "cel/cel_reader.h"
#include "planar/planar_row.h"
#include "support/param_names.h"
#include "support/record_printers.h"

namespace pavo {
namespace {

using enum PositionMode;

CelInfo Picture(uint16_t width, uint16_t height) {
  CelInfo cel;
  cel.Width = width;
  cel.Height = height;
  cel.ColumnBytes = ColumnBytesFor(width);
  return cel;
}

TEST(ColumnBytes, IsTheWidthInBytesRoundedUp) {
  struct Case {
    uint16_t Width;
    uint8_t ColumnBytes;
  };
  const Case cases[] = {{1, 1},    {7, 1},    {8, 1},    {9, 2},   {300, 38},
                        {631, 79}, {632, 79}, {633, 80}, {640, 80}};
  for (const Case& c : cases) EXPECT_EQ(ColumnBytesFor(c.Width), c.ColumnBytes) << c.Width;
}

struct CornerCase {
  uint16_t Width;
  uint16_t Height;
  PositionMode Mode;
  Origin Raw;      // the corner rule alone, in 16-bit arithmetic
  Origin Clamped;  // after the clamps
};

void PrintTo(const CornerCase& c, std::ostream* os) {
  *os << c.Width << "x" << c.Height << " mode " << int(c.Mode);
}

class CornerRule : public ::testing::TestWithParam<CornerCase> {};

TEST_P(CornerRule, GivesTheOriginThenTheClamps) {
  const CornerCase& c = GetParam();
  const CelInfo cel = Picture(c.Width, c.Height);
  Origin origin = CornerOrigin(cel, c.Mode);
  EXPECT_EQ(origin.Column, c.Raw.Column);
  EXPECT_EQ(origin.Line, c.Raw.Line);
  EXPECT_EQ(origin.X, c.Raw.X);
  EXPECT_EQ(origin.Y, c.Raw.Y);
  ApplyClamps(cel, origin);
  EXPECT_EQ(origin.Column, c.Clamped.Column);
  EXPECT_EQ(origin.Line, c.Clamped.Line);
  EXPECT_EQ(origin.X, c.Clamped.X);
  EXPECT_EQ(origin.Y, c.Clamped.Y);
  const Origin place = CornerPlace(cel, c.Mode);
  EXPECT_EQ(place.Column, c.Clamped.Column);
  EXPECT_EQ(place.Line, c.Clamped.Line);
  EXPECT_EQ(place.X, c.Clamped.X);
  EXPECT_EQ(place.Y, c.Clamped.Y);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCornerAndClamp, CornerRule,
    ::testing::Values(
        // Column, Line, X, Y
        CornerCase{200, 300, TopLeft, {0, 0, 0, 0}, {0, 0, 0, 0}},
        CornerCase{200, 300, TopRight, {54, 0, 432, 0}, {54, 0, 432, 0}},
        CornerCase{200, 300, BottomLeft, {0, 100, 0, 100}, {0, 100, 0, 100}},
        CornerCase{200, 300, BottomRight, {54, 100, 432, 100}, {54, 100, 432, 100}},
        // One byte column: pixels 624 to 631, the last 8 pixels stay free.
        CornerCase{8, 10, TopRight, {78, 0, 624, 0}, {78, 0, 624, 0}},
        CornerCase{632, 10, TopRight, {0, 0, 0, 0}, {0, 0, 0, 0}},
        CornerCase{632, 10, BottomRight, {0, 390, 0, 390}, {0, 390, 0, 390}},
        // 79 - 80 wraps in 16 bits; the clamp puts the picture flush left.
        CornerCase{633, 10, TopRight, {0xFFFF, 0, 0xFFF8, 0}, {0, 0, 0, 0}},
        CornerCase{640, 10, TopRight, {0xFFFF, 0, 0xFFF8, 0}, {0, 0, 0, 0}},
        CornerCase{640, 10, BottomRight, {0xFFFF, 390, 0xFFF8, 390}, {0, 390, 0, 390}},
        CornerCase{400, 400, BottomLeft, {0, 0, 0, 0}, {0, 0, 0, 0}},
        CornerCase{400, 1, BottomLeft, {0, 399, 0, 399}, {0, 399, 0, 399}},
        // 400 - 500 wraps in 16 bits; the clamp starts the picture on line 0.
        CornerCase{100, 500, BottomRight, {66, 65436, 528, 65436}, {66, 0, 528, 0}},
        CornerCase{100, 401, BottomLeft, {0, 65535, 0, 65535}, {0, 0, 0, 0}},
        CornerCase{640, 800, BottomRight, {0xFFFF, 65136, 0xFFF8, 65136}, {0, 0, 0, 0}},
        // The clamps leave tall or wide pictures at the top-left corner alone.
        CornerCase{640, 800, TopLeft, {0, 0, 0, 0}, {0, 0, 0, 0}}),
    testing::PrintedName());

TEST(FreePlacementGrid, HasACellForEveryPlaceThatKeepsThePictureOnScreen) {
  struct Case {
    uint16_t Width, Height;
    uint16_t Columns, Rows;
  };
  const Case cases[] = {
      {300, 100, 42, 19}, {640, 400, 1, 1}, {633, 401, 1, 1}, {632, 400, 1, 1},
      {8, 1, 79, 25},     {1, 384, 79, 2},  {1, 385, 79, 1},  {1, 0, 79, 26},
  };
  for (const Case& c : cases) {
    const CelInfo cel = Picture(c.Width, c.Height);
    EXPECT_EQ(GridColumns(cel), c.Columns) << c.Width;
    EXPECT_EQ(GridRows(cel), c.Rows) << c.Height;
  }
}

// The last grid column is the right-hand corners' column, and from there the
// row writer's whole words end at byte column 79; the lowest grid row never
// puts a row below line 399.
TEST(FreePlacementGrid, LastCellIsTheRightCornerAndFitsTheScreen) {
  for (uint16_t width = 1; width <= 632; ++width) {
    const CelInfo cel = Picture(width, 1);
    const uint16_t last_column = GridColumns(cel) - 1;
    ASSERT_EQ(last_column, CornerOrigin(cel, TopRight).Column) << width;
    ASSERT_LE(last_column + 2 * RowWords(width), 80) << width;
  }
  for (uint16_t height = 1; height <= 400; ++height) {
    const CelInfo cel = Picture(16, height);
    const int lowest_line = 16 * (GridRows(cel) - 1);
    ASSERT_LE(lowest_line + height, 400) << height;
    ASSERT_GT(lowest_line + 16 + height, 400) << height;
  }
  const CelInfo cel = Picture(300, 100);
  EXPECT_EQ(8 * (GridColumns(cel) - 1), 328);
  EXPECT_EQ(16 * (GridRows(cel) - 1), 288);
}

}  // namespace
}  // namespace pavo
