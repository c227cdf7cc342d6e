/*
 * Each test builds a machine, sets its state, composes a frame and compares the frame's colour
 * indices and RGB entries with expected values. State must be in place before ComposeFrame runs,
 * and a later change shows only after another compose. Graphics expectations are computed from the
 * pixel values set, while glyph expectations read the bits that FindGlyph returns. The text tests
 * therefore check position, colour and size, not the shape of a character.
 */
#include "screen/frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "screen/glyphs.h"
#include "support/test_machine.h"

namespace pavo::testing {
namespace {

// Sets pixel (x, y) of a page to a register number in the hardware's
// numbering (bit 0 blue, bit 1 red, bit 2 green, bit 3 intensity).
void SetPixel(Machine& machine, int page, int x, int y, int value) {
  for (int plane = 0; plane < 4; ++plane) {
    // Pixel x is in byte x / 8 of its line: x = 100 gives byte 12 and mask 0x80 >> 4 = 08h. The
    // bit is cleared as well as set, so a pixel can be given a new value over an old one.
    uint8_t& byte = machine.Display.Planes[page][plane][y * kLineBytes + x / 8];
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    byte = static_cast<uint8_t>((value >> plane & 1) ? byte | bit : byte & ~bit);
  }
}

// With the function-key line off, the last text row shows the graphics too; tests of that line
// turn it on again.
std::unique_ptr<Machine> GraphicsMachine() {
  auto machine = NewMachine();
  machine->Graphics.GraphicsOn = true;
  machine->Console.FunctionKeyLine = false;
  return machine;
}

TEST(ComposeFrame, ColoursTheDisplayedPageByThePaletteRegisters) {
  auto machine = GraphicsMachine();
  for (int v = 0; v < 16; ++v) {
    SetPixel(*machine, 0, 100 + v, 7, v);
    // Page 1 holds the complement, which differs from v for every v, so composing the wrong page
    // fails at each of these pixels.
    SetPixel(*machine, 1, 100 + v, 7, 15 - v);
    machine->Palette[v] = {static_cast<uint8_t>(v), static_cast<uint8_t>(15 - v),
                           static_cast<uint8_t>(v / 2)};
  }
  // The last pixel of the page, in the lowest bit of its byte, catches a loop that ends a line or
  // a byte early.
  SetPixel(*machine, 0, 639, 399, 9);
  auto frame = std::make_unique<Frame>();
  ComposeFrame(*machine, *frame);
  for (int v = 0; v < 16; ++v) {
    EXPECT_EQ(frame->Pixels[7][100 + v], v);
    // A four-bit component is spread over the full byte range by 17: 0 stays 0 and 15 becomes 255.
    EXPECT_EQ(frame->Rgb[v][0], 17 * v);
    EXPECT_EQ(frame->Rgb[v][1], 17 * (15 - v));
    EXPECT_EQ(frame->Rgb[v][2], 17 * (v / 2));
  }
  EXPECT_EQ(frame->Pixels[7][99], 0);
  EXPECT_EQ(frame->Pixels[399][639], 9);
  EXPECT_EQ(frame->Pixels[399][638], 0);
  EXPECT_EQ(frame->Rgb[kFrameTextWhite][0], 255);
  EXPECT_EQ(frame->Rgb[kFrameBlack][2], 0);

  // The second compose goes into the same frame, so indices left from page 0 must all be
  // overwritten.
  OutPort(*machine, kPortDisplayPage, 1);
  ComposeFrame(*machine, *frame);
  for (int v = 0; v < 16; ++v) EXPECT_EQ(frame->Pixels[7][100 + v], 15 - v);
}

TEST(ComposeFrame, RegisterComponentsUseTheirLowFourBits) {
  auto machine = GraphicsMachine();
  // The low four bits are 15, 0 and 15, so the high bits must not leak into the 255, 0 and 255
  // expected below.
  machine->Palette[3] = {0x1F, 0x20, 0xFF};
  auto frame = std::make_unique<Frame>();
  ComposeFrame(*machine, *frame);
  EXPECT_EQ(frame->Rgb[3][0], 255);
  EXPECT_EQ(frame->Rgb[3][1], 0);
  EXPECT_EQ(frame->Rgb[3][2], 255);
}

TEST(ComposeFrame, BlackWhereGraphicsModeIsOff) {
  auto machine = GraphicsMachine();
  // This pixel would show as 15 if the planes were still read with graphics off.
  SetPixel(*machine, 0, 5, 5, 15);
  machine->Graphics.GraphicsOn = false;
  auto frame = std::make_unique<Frame>();
  ComposeFrame(*machine, *frame);
  EXPECT_EQ(frame->Pixels[5][5], kFrameBlack);
  EXPECT_EQ(frame->Pixels[0][0], kFrameBlack);
}

// The set pixels of a glyph at a cell, white over graphics elsewhere.
void ExpectGlyphAt(const Frame& frame, char32_t code, int column, int row, uint8_t ground) {
  const Glyph glyph = FindGlyph(code);
  // A failed ASSERT here leaves only this helper; the calling test goes on.
  ASSERT_NE(glyph.Rows, nullptr);
  int set_pixels = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < glyph.Width; ++x) {
      const bool set = (glyph.Rows[y * (glyph.Width / 8) + x / 8] >> (7 - x % 8) & 1) != 0;
      set_pixels += set;
      // Column and row count from 1 and a row is 16 lines high, so this holds for 25-line mode
      // only. Column 10, row 3 starts at pixel (72, 32).
      EXPECT_EQ(frame.Pixels[(row - 1) * 16 + y][(column - 1) * 8 + x],
                set ? kFrameTextWhite : ground)
          << "at " << x << "," << y;
    }
  }
  // A blank glyph would match the ground everywhere, so at least one set pixel is required.
  EXPECT_GT(set_pixels, 0);
}

TEST(ComposeFrame, TextInWhiteOverTheGraphicsWithoutTheCursor) {
  auto machine = GraphicsMachine();
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) SetPixel(*machine, 0, x, y, 5);
  }
  ConsoleState& console = machine->Console;
  console.Cells[2][9].Ch = U'A';
  // The left cell draws the whole 16-pixel glyph and the right cell is skipped; drawn as well, it
  // would put a second copy one cell further on.
  console.Cells[2][10] = {U'\u8AAD', true, false};  // 読, two cells
  console.Cells[2][11] = {U'\u8AAD', false, true};
  console.CursorColumn = 14;  // shown, over a blank cell
  console.CursorRow = 3;
  auto frame = std::make_unique<Frame>();
  ComposeFrame(*machine, *frame);
  ExpectGlyphAt(*frame, U'A', 10, 3, 5);
  ExpectGlyphAt(*frame, U'\u8AAD', 11, 3, 5);
  for (int y = 32; y < 48; ++y) {
    // Pixels 96 to 119 are the cursor's cell, 104 to 111, and one cell on each side.
    for (int x = 13 * 8 - 8; x < 14 * 8 + 8; ++x)
      EXPECT_EQ(frame->Pixels[y][x], 5) << x << "," << y;
  }
}

TEST(ComposeFrame, AFunctionKeyLineInReverseVideoOnTheLastRow) {
  auto machine = GraphicsMachine();
  machine->Console.FunctionKeyLine = true;
  machine->Console.Cells[24][0].Ch = U'X';  // under the line: not shown
  auto frame = std::make_unique<Frame>();
  ComposeFrame(*machine, *frame);
  const int top = 24 * 16;
  // The first field starts at column 5 and is six cells wide: "C1" in black on white.
  for (int y = top; y < 400; ++y) {
    // The field covers pixels 32 to 79, so 31 and 80 must keep the graphics' 0.
    EXPECT_EQ(frame->Pixels[y][4 * 8 - 1], 0);
    EXPECT_EQ(frame->Pixels[y][10 * 8], 0);
    for (int x = 2 * 8; x < 6 * 8; ++x) EXPECT_EQ(frame->Pixels[y][4 * 8 + x], kFrameTextWhite);
  }
  const Glyph c = FindGlyph(U'C');
  ASSERT_NE(c.Rows, nullptr);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      // One byte per row is enough as the index because this glyph is 8 pixels wide.
      const bool set = (c.Rows[y] >> (7 - x) & 1) != 0;
      EXPECT_EQ(frame->Pixels[top + y][4 * 8 + x], set ? kFrameBlack : kFrameTextWhite);
    }
  }
  // Fields start at columns 5, 12, 19, 26, 33 and 43, 50, 57, 64, 71.
  for (int column : {5, 12, 19, 26, 33, 43, 50, 57, 64, 71}) {
    EXPECT_EQ(frame->Pixels[top][(column - 1) * 8], kFrameTextWhite) << column;
    EXPECT_EQ(frame->Pixels[top][(column - 1) * 8 - 1], 0) << column;
    // Six cells from column 43 cover pixels 336 to 383, so 383 is white and 384 is not.
    EXPECT_EQ(frame->Pixels[top][(column + 5) * 8 - 1], kFrameTextWhite) << column;
    EXPECT_EQ(frame->Pixels[top][(column + 5) * 8], 0) << column;
  }
  // Column 1 is left of the first field, so an X drawn there would not be hidden by the line.
  for (int x = 0; x < 8; ++x) EXPECT_NE(frame->Pixels[top + 8][x], kFrameTextWhite);
}

TEST(ComposeFrame, RowsOfTwentyAndThirtyOneLineModesStayOnTheScreen) {
  struct Mode {
    int Lines;
    int RowHeight;
  };
  for (Mode mode : {Mode{20, 20}, Mode{31, 12}}) {
    auto machine = GraphicsMachine();
    machine->Console.TextLines = mode.Lines;
    machine->Console.FunctionKeyLine = true;
    machine->Console.Cells[1][0].Ch = U'\u2588';  // a full block fills its rows
    auto frame = std::make_unique<Frame>();
    ComposeFrame(*machine, *frame);
    int first = -1, last = -1;
    for (int y = 0; y < 400; ++y) {
      if (frame->Pixels[y][3] == kFrameTextWhite && y < 200) {
        if (first < 0) first = y;
        last = y;
      }
    }
    // If no white pixel was found, first is still -1 and this fails.
    EXPECT_GE(first, mode.RowHeight) << mode.Lines;
    EXPECT_LT(last, 2 * mode.RowHeight) << mode.Lines;
    EXPECT_EQ(frame->Pixels[(mode.Lines - 1) * mode.RowHeight][4 * 8], kFrameTextWhite)
        << mode.Lines;
  }
}

// In 20-line mode a text row is 20 pixel rows high and its 16-row glyph
// stands in the middle: two blank rows above it and two below. The second
// row's glyphs are on lines 22 to 37.
TEST(ComposeFrame, TwentyLineModeCentresTheGlyphsInTheirRows) {
  auto machine = GraphicsMachine();
  machine->Console.TextLines = 20;
  machine->Console.Cells[1][0].Ch = U'A';
  machine->Console.Cells[1][1] = {U'\u8AAD', true, false};  // 読, two cells
  machine->Console.Cells[1][2] = {U'\u8AAD', false, true};
  auto frame = std::make_unique<Frame>();
  ComposeFrame(*machine, *frame);
  for (const auto& [code, left] : {std::pair{U'A', 0}, std::pair{U'\u8AAD', 8}}) {
    const Glyph glyph = FindGlyph(code);
    ASSERT_NE(glyph.Rows, nullptr);
    // The range takes in two lines of the row above and two of the row below, to catch a glyph
    // that spills over.
    for (int y = 18; y < 42; ++y) {
      for (int x = 0; x < glyph.Width; ++x) {
        const int row = y - 22;
        // The range test comes first so that lines outside the glyph, such as y = 18 with row -4,
        // never index its bytes.
        const bool set = row >= 0 && row < 16 &&
                         (glyph.Rows[row * (glyph.Width / 8) + x / 8] >> (7 - x % 8) & 1) != 0;
        EXPECT_EQ(frame->Pixels[y][left + x], set ? kFrameTextWhite : 0) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace pavo::testing
