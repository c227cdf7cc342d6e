// The straightforward compose of a frame: every pixel of the graphics page
// from four table lookups, every pixel of a glyph tested on its own. The
// faster forms must give exactly this.
#include <cstring>

#include "screen/frame_layout.h"
#include "screen/frame_paths.h"
#include "screen/glyphs.h"

namespace pavo {

namespace {

using namespace frame_layout;

// For every plane byte, its eight pixels' bits, leftmost (bit 7) first, one
// bit per byte, so that the four planes of eight pixels combine with shifts
// of whole 64-bit words.
struct BitSpread {
  uint8_t Bits[256][8];
};

constexpr BitSpread MakeBitSpread() {
  BitSpread spread{};
  for (int value = 0; value < 256; ++value) {
    for (int pixel = 0; pixel < 8; ++pixel) {
      spread.Bits[value][pixel] = static_cast<uint8_t>((value >> (7 - pixel)) & 1);
    }
  }
  return spread;
}

constexpr BitSpread kBitSpread = MakeBitSpread();

uint64_t Spread(uint8_t value) {
  uint64_t word;
  std::memcpy(&word, kBitSpread.Bits[value], sizeof word);
  return word;
}

// A pixel's register number in the hardware's numbering: blue bit 0, red
// bit 1, green bit 2, intensity bit 3 (planes 0 to 3 in that order).
void DrawGraphics(const Machine& machine, Frame& frame) {
  if (!machine.Graphics.GraphicsOn) {
    std::memset(frame.Pixels, kFrameBlack, sizeof frame.Pixels);
    return;
  }
  const auto& page = machine.Display.Planes[machine.Display.DisplayPage & 1];
  for (int line = 0; line < kScreenLines; ++line) {
    const int base = line * kLineBytes;
    uint8_t* out = frame.Pixels[line];
    for (int column = 0; column < kLineBytes; ++column) {
      const int at = base + column;
      const uint64_t pixels = Spread(page[0][at]) | Spread(page[1][at]) << 1 |
                              Spread(page[2][at]) << 2 | Spread(page[3][at]) << 3;
      std::memcpy(out + column * 8, &pixels, sizeof pixels);
    }
  }
}

// The glyph's set pixels in the colour, at pixel (x, y) of a text row; a
// character without a glyph shows as an empty box of its cells.
void DrawGlyph(Frame& frame, char32_t code, int cells, int x, int y, int row_height,
               uint8_t colour) {
  const Glyph glyph = FindGlyph(code);
  const int width = cells * 8;
  for (int dy = 0; dy < row_height && y + dy < kFrameHeight; ++dy) {
    const int glyph_row = GlyphRowAt(dy, row_height);
    uint8_t* out = frame.Pixels[y + dy];
    for (int dx = 0; dx < width && x + dx < kFrameWidth; ++dx) {
      bool set;
      if (glyph.Rows != nullptr) {
        if (glyph_row < 0 || dx >= glyph.Width) continue;
        const uint8_t byte = glyph.Rows[glyph_row * (glyph.Width / 8) + dx / 8];
        set = (byte >> (7 - dx % 8) & 1) != 0;
      } else {
        const bool edge_row = dy == 1 || dy == row_height - 2;
        const bool edge_column = dx == 1 || dx == width - 2;
        set = dy >= 1 && dy <= row_height - 2 && dx >= 1 && dx <= width - 2 &&
              (edge_row || edge_column);
      }
      if (set) out[x + dx] = colour;
    }
  }
}

void DrawTextRow(const Machine& machine, Frame& frame, int row, int row_height) {
  const TextCell* cells = machine.Console.Cells[row];
  const int y = row * row_height;
  for (int column = 0; column < kTextColumns; ++column) {
    const TextCell& cell = cells[column];
    if (cell.Ch == 0 || cell.WideRight) continue;
    DrawGlyph(frame, cell.Ch, cell.WideLeft ? 2 : 1, column * 8, y, row_height, kFrameTextWhite);
  }
}

void DrawFunctionKeyLine(Frame& frame, int row, int row_height) {
  const int y = row * row_height;
  for (size_t f = 0; f < kLabels.size(); ++f) {
    const int x = (kFieldColumns[f] - 1) * 8;
    for (int dy = 0; dy < row_height; ++dy)
      std::memset(&frame.Pixels[y + dy][x], kFrameTextWhite, kFieldCells * 8);
    for (size_t i = 0; i < kLabels[f].size(); ++i) {
      DrawGlyph(frame, static_cast<unsigned char>(kLabels[f][i]), 1, x + static_cast<int>(i) * 8, y,
                row_height, kFrameBlack);
    }
  }
}

void DrawTextScreen(const Machine& machine, Frame& frame) {
  const ConsoleState& console = machine.Console;
  const int lines = TextLines(console);
  const int row_height = TextRowHeight(lines);
  const int text_rows = console.FunctionKeyLine ? lines - 1 : lines;
  for (int row = 0; row < text_rows; ++row) DrawTextRow(machine, frame, row, row_height);
  if (console.FunctionKeyLine) DrawFunctionKeyLine(frame, lines - 1, row_height);
}

}  // namespace

void SetFrameColours(const Machine& machine, Frame& frame) {
  for (int i = 0; i < 16; ++i) {
    const PaletteRegister& reg = machine.Palette[i];
    frame.Rgb[i][0] = static_cast<uint8_t>((reg.Red & 15) * 17);
    frame.Rgb[i][1] = static_cast<uint8_t>((reg.Green & 15) * 17);
    frame.Rgb[i][2] = static_cast<uint8_t>((reg.Blue & 15) * 17);
  }
  for (int c = 0; c < 3; ++c) {
    frame.Rgb[kFrameTextWhite][c] = 255;
    frame.Rgb[kFrameBlack][c] = 0;
  }
}

void ComposeFrameReference(const Machine& machine, Frame& frame) {
  SetFrameColours(machine, frame);
  DrawGraphics(machine, frame);
  DrawTextScreen(machine, frame);
}

}  // namespace pavo
