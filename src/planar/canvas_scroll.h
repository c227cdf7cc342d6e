// The two pages as one canvas of 800 lines, rotated by 100 lines.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace pavo {

enum class ScrollDirection : uint8_t {
  ScrollDown = 0,  // the DOWN key: the view goes further down the picture
  ScrollUp = 1,    // the UP key
};

// Rotates the canvas by 100 lines. Selects the pages by writing the
// page-select port itself, not through the graphics library, and ends with
// page 0 selected for CPU access, as the library last selected it. Takes its
// two band buffers from the heap for the call.
void ScrollCanvas(Machine& machine, ScrollDirection direction);

}  // namespace pavo
