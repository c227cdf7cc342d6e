// What the graphics forms of the compose share: the compose around them, and
// the exchanges of bits that turn the plane bytes of an 8-pixel column into
// its eight pixels.
#pragma once

#include <cstdint>

#include "screen/frame.h"

namespace pavo::frame_graphics {

using Page = uint8_t[4][kPlaneBytes];

// Draws the plane bytes from to to (offsets in the planes, whole 8-pixel
// columns) to their pixels, at pixels + 8 x offset.
using DrawGraphics = void (*)(const Page& page, int from, int to, uint8_t* pixels);

// The same with table lookups in 64-bit words; the vector forms leave it the
// columns that do not fill a step of theirs.
void DrawColumnsScalar(const Page& page, int from, int to, uint8_t* pixels);

// The frame's colours, then for each text row its lines of the page shown
// drawn by draw (black when graphics mode is off) and its text over them.
void ComposeWith(const Machine& machine, Frame& frame, DrawGraphics draw);

// A column's four plane bytes are laid side by side as intensity, green,
// red, blue: slot j holds plane 3 - j. A bit's place among them is
// [slot j | bit b], 2 and 3 binary digits, for pixel 7 - b. Its pixel wants
// slot [~b1 ~b0] (the pixel mod 4) and bit [b2 | ~j1 ~j0] (the nibble by the
// pixel div 4, the colour bit by the plane). Two exchanges between the
// planes' registers get there, each swapping a digit of j with that of b and
// complementing both: the slots with a 0 in digit k give their bits with a
// 0 in digit k for those of the slot 2^k on, 2^k bits up.
inline constexpr uint8_t kSwapMask0 = 0x55;  // intensity <-> green, red <-> blue, 1 bit up
inline constexpr uint8_t kSwapMask1 = 0x33;  // intensity <-> red, green <-> blue, 2 bits up
// Then byte k of a column's four holds the colour of pixel k in its high
// nibble and that of pixel 4 + k in its low nibble.

}  // namespace pavo::frame_graphics
