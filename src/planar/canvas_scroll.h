// The two pages as one canvas of 800 lines, rotated by 100 lines.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace pavo {

inline constexpr uint8_t kScrollDown = 0;  // the DOWN key: the view goes further down the picture
inline constexpr uint8_t kScrollUp = 1;    // the UP key

// Rotates the canvas by 100 lines; ends with page 0 selected for CPU access.
// Takes its two band buffers from the heap for the call.
void ScrollCanvas(Machine& machine, uint8_t direction);

}  // namespace pavo
