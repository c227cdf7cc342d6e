// The screen as it is shown, in the window, the terminal and on the page: the composed frame
// as 32-bit pixels, with the text cursor over the cell it stands on, as the
// cursor form word says.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine.h"
#include "screen/frame.h"

namespace pavo {

// A blinking cursor is shown and hidden for this long in turn.
inline constexpr uint64_t kCursorBlinkMs = 500;

// Pixel rows of one text row, as the frame lays the text screen out: 16 in
// 25-line mode, 20 in 20-line mode, 12 in 31-line mode.
int TextRowHeight(int text_lines);

// Lines of a text row that the cursor covers, from the row's bottom line up:
// bits 8-11 of the form word plus one (at most the whole row), and 15 always
// the whole row. So the power-on form 0141h is a two-line underline.
int CursorRowLines(uint16_t form_word, int row_height);

// Whether the cursor shows at this moment: form word bit 0 shows it; with
// bit 6 it blinks, shown for kCursorBlinkMs and hidden for as long in turn,
// by the given clock in milliseconds.
bool CursorVisible(uint16_t form_word, uint64_t milliseconds);

// Milliseconds until CursorVisible changes next, by the same clock; -1 when
// it never does (the cursor is hidden or steady).
int MsUntilBlinkChange(uint16_t form_word, uint64_t milliseconds);

// The frame's colour indices as 0xAARRGGBB pixels, row after row.
void FrameToArgb(const Frame& frame, uint32_t* argb);

// A rectangle of frame pixels.
struct PixelRect {
  int X = 0, Y = 0, W = 0, H = 0;
};

// The cell the text cursor stands on, in frame pixels: all that a blink
// changes. Empty (W 0) for a cursor outside the screen's rows.
PixelRect CursorCell(const Machine& machine);

// FrameToArgb of the rectangle alone, into the whole frame's pixels.
void RectToArgb(const Frame& frame, const PixelRect& rect, uint32_t* argb);

// The text cursor over the cell at Console.CursorColumn/CursorRow in
// reverse video: within its lines, the characters' white pixels turn black
// and every other pixel white. A cursor outside the screen's rows is not drawn.
void DrawTextCursor(const Machine& machine, const Frame& frame, uint32_t* argb);

// The same cursor drawn into the frame's colour indices, for an image made
// from the frame itself (the terminal's PNG).
void DrawTextCursorInFrame(const Machine& machine, Frame& frame);

// The frame as shown: FrameToArgb, and the text cursor over it when it shows
// at cursor_ms by the blink's clock (CursorVisible); no cursor without a
// moment. Whether the cursor was drawn.
bool ShowFrame(const Machine& machine, const Frame& frame, std::optional<uint64_t> cursor_ms,
               uint32_t* argb);

// The machine's screen as shown, in the window, the terminal and the page:
// composed into frame (ComposeFrame), then ShowFrame.
bool ComposeShown(const Machine& machine, std::optional<uint64_t> cursor_ms, Frame& frame,
                  uint32_t* argb);

}  // namespace pavo
