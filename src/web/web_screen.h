// The screen for the page's canvas: the composed frame as RGBA bytes (the
// order of the canvas's image data), with the text cursor over it when asked.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "screen/frame.h"

namespace pavo {

inline constexpr int kScreenRgbaBytes = kFrameWidth * kFrameHeight * 4;

struct WebScreen {
  Frame Composed;
  uint32_t Argb[kFrameWidth * kFrameHeight] = {};
  uint8_t Rgba[kScreenRgbaBytes] = {};
};

// Composes the machine's screen into screen.Rgba; with_cursor draws the text
// cursor as it shows at this moment of the blink clock (milliseconds).
void RenderScreen(const Machine& machine, bool with_cursor, uint64_t milliseconds,
                  WebScreen& screen);

}  // namespace pavo
