// What the forms of the row writer share: the target of a row, the
// transposition of one 16-pixel group in a 64-bit word, and the clearing of
// the pad pixels in the planes.
#pragma once

#include <cstdint>

#include "planar/planar_row.h"
#include "platform/machine.h"

namespace pavo::planar_kernel {

// The four planes of the selected page at the row's first byte.
struct RowTarget {
  uint8_t* Intensity;
  uint8_t* Red;
  uint8_t* Green;
  uint8_t* Blue;
};

inline RowTarget TargetOf(Machine& machine, uint16_t line, uint16_t x) {
  const unsigned offset = line * kLineBytes + x / 8;
  return {PlaneMemory(machine, kIntensityPlane) + offset, PlaneMemory(machine, kRedPlane) + offset,
          PlaneMemory(machine, kGreenPlane) + offset, PlaneMemory(machine, kBluePlane) + offset};
}

inline uint64_t LoadLittle64(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// Exchanges the bits of x selected by mask with those shift places above them.
inline uint64_t DeltaSwap(uint64_t x, uint64_t mask, int shift) {
  const uint64_t t = ((x >> shift) ^ x) & mask;
  return x ^ t ^ (t << shift);
}

// The transposition of 8 source bytes (16 pixels, high nibble first) into
// plane bytes, as three exchanges of bits. Within each 4-byte half (8
// pixels) a bit's place is a 5-bit number: byte (2 bits), then bit (3). For
// pixel p of the half and colour bit c it is [p2 p1 | ~p0 c1 c0]; a plane
// byte needs [c | ~p2 ~p1 ~p0], the leftmost pixel in bit 7. Each exchange
// swaps two digits of that number, complementing both:
inline constexpr uint64_t kExchangeMask1 = 0x00000F0F00000F0Full;  // shift 20: ~p0 <-> p2
inline constexpr uint64_t kExchangeMask2 = 0x0000555500005555ull;  // shift 17: c0 <-> p0
inline constexpr uint64_t kExchangeMask3 = 0x0033003300330033ull;  // shift 10: c1 <-> p1
// after which byte 2 x ~c0 + ~c1 of each half holds colour bit c:
// intensity, green, red, blue.

// One group: bytes 0 and 4 of the result are the intensity plane's two
// bytes, 1 and 5 green, 2 and 6 red, 3 and 7 blue.
inline uint64_t TransposeGroup(uint64_t x) {
  x = DeltaSwap(x, kExchangeMask1, 20);
  x = DeltaSwap(x, kExchangeMask2, 17);
  x = DeltaSwap(x, kExchangeMask3, 10);
  return x;
}

// Writes one group from source into the planes at byte index at.
inline void WriteGroup(const RowTarget& t, unsigned at, const uint8_t* source) {
  const uint64_t x = TransposeGroup(LoadLittle64(source));
  t.Intensity[at] = static_cast<uint8_t>(x);
  t.Intensity[at + 1] = static_cast<uint8_t>(x >> 32);
  t.Green[at] = static_cast<uint8_t>(x >> 8);
  t.Green[at + 1] = static_cast<uint8_t>(x >> 40);
  t.Red[at] = static_cast<uint8_t>(x >> 16);
  t.Red[at + 1] = static_cast<uint8_t>(x >> 48);
  t.Blue[at] = static_cast<uint8_t>(x >> 24);
  t.Blue[at + 1] = static_cast<uint8_t>(x >> 56);
}

// The pixels of the last group at or past Width to colour 0 in all planes.
inline void ClearPadPixels(const RowTarget& t, uint16_t width) {
  const unsigned r = width % 16;
  if (r == 0) return;
  const unsigned last = 2u * RowWords(width) - 2;
  const unsigned keep = ~(0xFFFFu >> r);
  const uint8_t keep_first = static_cast<uint8_t>(keep >> 8);
  const uint8_t keep_second = static_cast<uint8_t>(keep);
  for (uint8_t* plane : {t.Intensity, t.Red, t.Green, t.Blue}) {
    plane[last] &= keep_first;
    plane[last + 1] &= keep_second;
  }
}

}  // namespace pavo::planar_kernel
