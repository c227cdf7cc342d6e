// The row routines of display memory: the planar row writer, and the row
// mover and eraser, all working in the same 16-pixel words (RowWords words per
// plane line) on the page selected for CPU access.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace pavo {

constexpr uint16_t RowWords(uint16_t width) {
  return static_cast<uint16_t>((width + 15) / 16);
}

// Transposes a row of packed 4-bit pixels (high nibble first) into the four
// planes at Line, from byte column X div 8. Reads exactly 8 x RowWords source
// bytes; the pixels past Width are written with colour 0.
void WritePlanarRow(Machine& machine, uint16_t width, uint16_t line, uint16_t x,
                    const uint8_t* source);

// The straightforward form of the writer, kept as the reference that every
// faster form must equal byte for byte.
void WritePlanarRowReference(Machine& machine, uint16_t width, uint16_t line, uint16_t x,
                             const uint8_t* source);

// Moves Count rows of RowWords words per plane from the old place (OldX,
// OldLine on) to the new one, and clears what the new place does not cover
// of the old. The rows are walked in an order that leaves what a fresh write
// of the rows at the new place over the cleared old place would leave,
// wherever the two places overlap. Each plane is done whole before the next.
void MovePlanarRows(Machine& machine, uint16_t width, uint16_t old_x, uint16_t old_line,
                    uint16_t new_x, uint16_t new_line, uint16_t count);

// Sets RowWords words per plane at the place to colour 0.
void ClearPlanarRow(Machine& machine, uint16_t width, uint16_t x, uint16_t line);

}  // namespace pavo
