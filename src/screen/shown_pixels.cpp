#include "screen/shown_pixels.h"

#include <algorithm>

namespace pavo {

namespace {

constexpr int kCellWidth = 8;

uint32_t Argb(const Frame& frame, uint8_t index) {
  const uint8_t* rgb = frame.Rgb[index];
  return 0xFF000000u | (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | uint32_t{rgb[2]};
}

}  // namespace

int TextRowHeight(int text_lines) {
  if (text_lines == 20) return 20;
  if (text_lines == 31) return 12;
  return 16;
}

int CursorRowLines(uint16_t form_word, int row_height) {
  const int form = (form_word >> 8) & 0x0F;
  return form == 15 ? row_height : std::min(form + 1, row_height);
}

bool CursorVisible(uint16_t form_word, uint64_t milliseconds) {
  if ((form_word & 0x0001) == 0) return false;
  if ((form_word & 0x0040) == 0) return true;
  return (milliseconds / kCursorBlinkMs) % 2 == 0;
}

void FrameToArgb(const Frame& frame, uint32_t* argb) {
  uint32_t colours[kFrameColours];
  for (int i = 0; i < kFrameColours; ++i) colours[i] = Argb(frame, static_cast<uint8_t>(i));
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) *argb++ = colours[frame.Pixels[y][x] % kFrameColours];
  }
}

void DrawTextCursor(const Machine& machine, const Frame& frame, uint32_t* argb) {
  const ConsoleState& console = machine.Console;
  const int column = console.CursorColumn;
  const int row = console.CursorRow;
  if (column < 1 || column > kTextColumns || row < 1) return;
  const int row_height = TextRowHeight(console.TextLines);
  const int bottom = row * row_height;  // one past the row's last line
  if (bottom > kFrameHeight) return;
  const int top = bottom - CursorRowLines(console.CursorFormWord, row_height);
  const uint32_t white = Argb(frame, kFrameTextWhite);
  const uint32_t black = Argb(frame, kFrameBlack);
  const int left = (column - 1) * kCellWidth;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < left + kCellWidth; ++x) {
      argb[y * kFrameWidth + x] = frame.Pixels[y][x] == kFrameTextWhite ? black : white;
    }
  }
}

}  // namespace pavo
