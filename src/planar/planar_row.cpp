#include "planar/planar_row.h"

#include <cstring>

#include "planar/planar_row_paths.h"
#include "planar/row_buffer.h"

namespace pavo {

uint8_t PlaneRowBuffer[kPlaneRowBufferBytes];

namespace {

// The pad pixels of the last 16-pixel group as a plane word whose high byte
// is the byte at the lower address; FFFFh when the row fills its last group.
uint16_t LastWordMask(uint16_t width) {
  return static_cast<uint16_t>(0xFFFFu >> (width % 16));
}

}  // namespace

void CopyOutPlaneRows(Machine& machine, uint16_t width, uint16_t line, uint16_t x) {
  const unsigned offset = line * kLineBytes + x / 8;
  const unsigned bytes = 2u * RowWords(width);
  for (int plane = 0; plane < 4; ++plane) {
    std::memcpy(PlaneMemory(machine, kRowPlaneSegments[plane]) + offset,
                PlaneRowBuffer + plane * kLineBytes, bytes);
  }
}

void WritePlanarRowReference(Machine& machine, uint16_t width, uint16_t line, uint16_t x,
                             const uint8_t* source) {
  const uint16_t words = RowWords(width);
  const uint16_t mask = LastWordMask(width);

  // Each half group of 8 pixels fills one byte of every buffer line: a
  // pixel's colour bit c is shifted into accumulator c, leftmost pixel first.
  unsigned position = 0;
  for (unsigned half = 0; half < 2u * words; ++half, ++position) {
    uint8_t accumulator[4] = {0, 0, 0, 0};
    for (int b = 0; b < 4; ++b) {
      const uint8_t byte = source[half * 4 + b];
      const uint8_t pixels[2] = {static_cast<uint8_t>(byte >> 4),
                                 static_cast<uint8_t>(byte & 0x0F)};
      for (uint8_t pixel : pixels) {
        for (int bit = 0; bit < 4; ++bit) {
          accumulator[bit] = static_cast<uint8_t>((accumulator[bit] << 1) | ((pixel >> bit) & 1));
        }
      }
    }
    PlaneRowBuffer[0 * kLineBytes + position] = accumulator[3];  // intensity
    PlaneRowBuffer[1 * kLineBytes + position] = accumulator[2];  // red
    PlaneRowBuffer[2 * kLineBytes + position] = accumulator[1];  // green
    PlaneRowBuffer[3 * kLineBytes + position] = accumulator[0];  // blue
  }

  if (width % 16 != 0) {
    const unsigned last = 2u * words - 2;
    // The pad pixels get colour 0: their bits are cleared in every plane.
    for (int plane = 0; plane < 4; ++plane) {
      uint8_t* word = PlaneRowBuffer + plane * kLineBytes + last;
      uint16_t w = static_cast<uint16_t>((word[0] << 8) | word[1]);
      w = static_cast<uint16_t>(w & ~mask);
      word[0] = static_cast<uint8_t>(w >> 8);
      word[1] = static_cast<uint8_t>(w);
    }
  }

  CopyOutPlaneRows(machine, width, line, x);
}

void WritePlanarRow(Machine& machine, uint16_t width, uint16_t line, uint16_t x,
                    const uint8_t* source) {
#if defined(PAVO_PLANAR_X86)
  if (CpuHasAvx2()) return WritePlanarRowAvx2(machine, width, line, x, source);
  if (CpuHasSsse3()) return WritePlanarRowSsse3(machine, width, line, x, source);
#endif
  WritePlanarRowBaseline(machine, width, line, x, source);
}

}  // namespace pavo
