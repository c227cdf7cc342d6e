/*
 * Turns a composed frame's colour indices into 32-bit pixels and lays the text cursor over them.
 * ComposeShown composes, then ShowFrame converts the whole frame and draws the cursor last, since
 * converting afterwards would erase it. The frame itself stays free of the cursor on this path, so
 * converting the cursor's cell again removes it. Pixel buffers passed in must hold the whole
 * frame, even when one rectangle is converted.
 */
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
  // Form 15 is a case of its own because 15 + 1 lines would not fill a 20-line row. Form 14 in a
  // 12-line row is cut from 15 to 12.
  return form == 15 ? row_height : std::min(form + 1, row_height);
}

bool CursorVisible(uint16_t form_word, uint64_t milliseconds) {
  if ((form_word & 0x0001) == 0) return false;
  if ((form_word & 0x0040) == 0) return true;
  return (milliseconds / kCursorBlinkMs) % 2 == 0;
}

int MsUntilBlinkChange(uint16_t form_word, uint64_t milliseconds) {
  if ((form_word & 0x0041) != 0x0041) return -1;
  // At 2600 ms, 100 ms of the phase have passed and 400 remain. Exactly on a change the result is
  // 500, never 0.
  return static_cast<int>(kCursorBlinkMs - milliseconds % kCursorBlinkMs);
}

void FrameToArgb(const Frame& frame, uint32_t* argb) {
  RectToArgb(frame, PixelRect{0, 0, kFrameWidth, kFrameHeight}, argb);
}

PixelRect CursorCell(const Machine& machine) {
  const ConsoleState& console = machine.Console;
  const int column = console.CursorColumn;
  const int row = console.CursorRow;
  if (column < 1 || column > kTextColumns || row < 1) return {};
  const int row_height = TextRowHeight(console.TextLines);
  // Row counts from 1, so this product is the row's bottom edge: 25 * 16 = 400 fits, 26 * 16 = 416
  // does not. It keeps the cursor's drawing inside the pixel arrays.
  if (row * row_height > kFrameHeight) return {};
  return PixelRect{(column - 1) * kCellWidth, (row - 1) * row_height, kCellWidth, row_height};
}

void RectToArgb(const Frame& frame, const PixelRect& rect, uint32_t* argb) {
  uint32_t colours[kFrameColours];
  for (int i = 0; i < kFrameColours; ++i) colours[i] = Argb(frame, static_cast<uint8_t>(i));
  for (int y = rect.Y; y < rect.Y + rect.H; ++y) {
    const uint8_t* pixels = frame.Pixels[y];
    uint32_t* out = argb + y * kFrameWidth;
    // The remainder keeps any index within the colour table.
    for (int x = rect.X; x < rect.X + rect.W; ++x) out[x] = colours[pixels[x] % kFrameColours];
  }
}

bool ShowFrame(const Machine& machine, const Frame& frame, std::optional<uint64_t> cursor_ms,
               uint32_t* argb) {
  FrameToArgb(frame, argb);
  if (!cursor_ms || !CursorVisible(machine.Console.CursorFormWord, *cursor_ms)) return false;
  DrawTextCursor(machine, frame, argb);
  return true;
}

bool ComposeShown(const Machine& machine, std::optional<uint64_t> cursor_ms, Frame& frame,
                  uint32_t* argb) {
  ComposeFrame(machine, frame);
  return ShowFrame(machine, frame, cursor_ms, argb);
}

void DrawTextCursor(const Machine& machine, const Frame& frame, uint32_t* argb) {
  const PixelRect cell = CursorCell(machine);
  if (cell.W == 0) return;
  const int bottom = cell.Y + cell.H;  // one past the row's last line
  const int top = bottom - CursorRowLines(machine.Console.CursorFormWord, cell.H);
  const uint32_t white = Argb(frame, kFrameTextWhite);
  const uint32_t black = Argb(frame, kFrameBlack);
  for (int y = top; y < bottom; ++y) {
    for (int x = cell.X; x < cell.X + cell.W; ++x) {
      // The choice reads the frame, not argb, so drawing the cursor twice gives the same pixels.
      argb[y * kFrameWidth + x] = frame.Pixels[y][x] == kFrameTextWhite ? black : white;
    }
  }
}

void DrawTextCursorInFrame(const Machine& machine, Frame& frame) {
  const PixelRect cell = CursorCell(machine);
  if (cell.W == 0) return;
  const int bottom = cell.Y + cell.H;
  const int top = bottom - CursorRowLines(machine.Console.CursorFormWord, cell.H);
  for (int y = top; y < bottom; ++y) {
    for (int x = cell.X; x < cell.X + cell.W; ++x) {
      uint8_t& pixel = frame.Pixels[y][x];
      // This overwrites the index it reads, so a second call does not restore the cell: graphics
      // index 5 turns white, then black.
      pixel = pixel == kFrameTextWhite ? kFrameBlack : kFrameTextWhite;
    }
  }
}

}  // namespace pavo
