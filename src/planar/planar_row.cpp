#include "planar/planar_row.h"

#include <cstring>

#include "planar/planar_row_paths.h"
#include "planar/row_buffer.h"

namespace pavo {

uint8_t PlaneRowBuffer[kPlaneRowBufferBytes];

namespace {

// One constant per buffer line (intensity, red, green, blue): a bit of 1
// makes that plane's pad bits 0, so pad pixels show colour number 0.
constexpr uint16_t PadPlaneWords[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// The pad pixels of the last 16-pixel group as a plane word whose high byte
// is the byte at the lower address; FFFFh when the row fills its last group.
uint16_t LastWordMask(uint16_t width) {
  return static_cast<uint16_t>(0xFFFFu >> (width % 16));
}

}  // namespace

void CopyOutPlaneRows(Machine& machine, uint16_t Width, uint16_t Line, uint16_t X) {
  const unsigned offset = Line * kLineBytes + X / 8;
  const unsigned bytes = 2u * RowWords(Width);
  for (int line = 0; line < 4; ++line) {
    std::memcpy(PlaneMemory(machine, kRowPlaneSegments[line]) + offset,
                PlaneRowBuffer + line * kLineBytes, bytes);
  }
}

void WritePlanarRowReference(Machine& machine, uint16_t Width, uint16_t Line, uint16_t X,
                             const uint8_t* Source) {
  const uint16_t words = RowWords(Width);
  const uint16_t mask = LastWordMask(Width);

  // Each half group of 8 pixels fills one byte of every buffer line: a
  // pixel's colour bit c is shifted into accumulator c, leftmost pixel first.
  unsigned position = 0;
  for (unsigned half = 0; half < 2u * words; ++half, ++position) {
    uint8_t accumulator[4] = {0, 0, 0, 0};
    for (int b = 0; b < 4; ++b) {
      const uint8_t byte = Source[half * 4 + b];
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

  if (Width % 16 != 0) {
    const unsigned last = 2u * words - 2;
    for (int line = 0; line < 4; ++line) {
      uint8_t* word = PlaneRowBuffer + line * kLineBytes + last;
      const uint16_t k = PadPlaneWords[line];
      uint16_t w = static_cast<uint16_t>((word[0] << 8) | word[1]);
      w = static_cast<uint16_t>(((w ^ k) | mask) ^ k);
      word[0] = static_cast<uint8_t>(w >> 8);
      word[1] = static_cast<uint8_t>(w);
    }
  }

  CopyOutPlaneRows(machine, Width, Line, X);
}

bool CpuHasSsse3() {
#if defined(PAVO_PLANAR_X86)
  return __builtin_cpu_supports("ssse3");
#else
  return false;
#endif
}

bool CpuHasAvx2() {
#if defined(PAVO_PLANAR_X86)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

void WritePlanarRow(Machine& machine, uint16_t Width, uint16_t Line, uint16_t X,
                    const uint8_t* Source) {
#if defined(PAVO_PLANAR_X86)
  if (CpuHasAvx2()) return WritePlanarRowAvx2(machine, Width, Line, X, Source);
  if (CpuHasSsse3()) return WritePlanarRowSsse3(machine, Width, Line, X, Source);
#endif
  WritePlanarRowBaseline(machine, Width, Line, X, Source);
}

}  // namespace pavo
