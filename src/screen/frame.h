// The screen as it is shown: the displayed graphics page coloured by the
// palette registers, with the text screen drawn over it. One compose routine
// serves the window and the screenshot alike.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace pavo {

inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 400;

// Colour indices of a frame: 0 to 15 are the palette registers in the
// hardware's numbering; the text colours follow.
inline constexpr uint8_t kFrameTextWhite = 16;
inline constexpr uint8_t kFrameBlack = 17;
inline constexpr int kFrameColours = 18;

struct Frame {
  uint8_t Pixels[kFrameHeight][kFrameWidth] = {};  // colour indices
  uint8_t Rgb[kFrameColours][3] = {};              // 8-bit red, green, blue of each index
};

// The graphics page shown (black where graphics mode is off), each 4-bit
// component v as 17 x v, and the text screen's characters in white over it,
// the function-key line when it is shown; the text cursor is not drawn.
void ComposeFrame(const Machine& machine, Frame& frame);

}  // namespace pavo
