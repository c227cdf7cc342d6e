// The row routines' shared staging buffer and plane order.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace pavo {

// Four plane lines of 80 bytes: intensity, red, green, blue. A row fills and
// copies only its first 2 x RowWords bytes of each line.
inline constexpr int kPlaneRowBufferBytes = 4 * kLineBytes;
extern uint8_t PlaneRowBuffer[kPlaneRowBufferBytes];

// The plane segments in the order the row routines visit them.
inline constexpr uint16_t kRowPlaneSegments[4] = {kIntensityPlane, kRedPlane, kGreenPlane,
                                                  kBluePlane};

// Copies the first 2 x RowWords bytes of each buffer line to its plane at
// Line, byte column X div 8, of the page selected for CPU access.
void CopyOutPlaneRows(Machine& machine, uint16_t width, uint16_t line, uint16_t x);

}  // namespace pavo
