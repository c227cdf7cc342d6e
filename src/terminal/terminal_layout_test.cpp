// Where the screen goes in terminals of several sizes.
#include "terminal/terminal_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace pavo {

void PrintTo(const PicturePlace& place, std::ostream* out) {
  *out << place.Columns << " x " << place.Rows << " cells at (" << place.Column << ", " << place.Row
       << "), cells of " << place.CellWidth << " x " << place.CellHeight;
}

namespace {

struct FitCase {
  const char* Name;
  TerminalSize Size;
  bool Image;
  PicturePlace Expected;
};

class FitPictureTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitPictureTest, KeepsTheShapeAndCentres) {
  const FitCase& c = GetParam();
  EXPECT_EQ(FitPicture(c.Size, c.Image), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, FitPictureTest,
    ::testing::Values(
        // 10 x 20 cells: 64 x 20 of them are the screen's own 640 x 400 pixels.
        FitCase{"ImageOneToOne", {80, 21, 800, 420}, true, {8, 0, 64, 20, 10, 20}},
        // A wide terminal: the height limits, the block is centred across.
        FitCase{"ImageWide", {200, 41, 2000, 820}, true, {36, 0, 128, 40, 10, 20}},
        // A tall terminal: the width limits, the block is centred down.
        FitCase{"ImageTall", {80, 60, 800, 1200}, true, {0, 17, 80, 25, 10, 20}},
        // No pixel size: the PC-9801's 8 x 16 cell. Symbols take every row.
        FitCase{"SymbolsNoPixels", {80, 24, 0, 0}, false, {1, 0, 77, 24, 8, 16}},
        FitCase{"ImageNoPixels", {80, 24, 0, 0}, true, {3, 0, 74, 23, 8, 16}},
        // Too small for the image's free row, and nothing at all.
        FitCase{"ImageOneRow", {80, 1, 800, 20}, true, {0, 0, 0, 0, 10, 20}},
        FitCase{"SymbolsOneCell", {1, 1, 0, 0}, false, {0, 0, 1, 1, 8, 16}},
        FitCase{"Nothing", {0, 0, 0, 0}, false, {0, 0, 0, 0, 8, 16}}),
    [](const ::testing::TestParamInfo<FitCase>& test) { return std::string(test.param.Name); });

}  // namespace
}  // namespace pavo
