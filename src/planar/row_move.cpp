// The row mover and the row eraser: the same RowWords words per plane line
// that the row writer puts down, in the same plane order.
#include <cstring>

#include "planar/planar_row.h"
#include "planar/row_buffer.h"

namespace pavo {

void MovePlanarRow(Machine& machine, uint16_t Width, uint16_t OldX, uint16_t OldLine, uint16_t NewX,
                   uint16_t NewLine) {
  const unsigned old_offset = OldLine * kLineBytes + OldX / 8;
  const unsigned new_offset = NewLine * kLineBytes + NewX / 8;
  const unsigned bytes = 2u * RowWords(Width);

  // The part of the old place that the new one does not cover: all of it
  // when the places are apart, else the strip on the side the row left.
  unsigned clear_from = old_offset, clear_bytes = bytes;
  if (new_offset == old_offset) {
    clear_bytes = 0;
  } else if (new_offset > old_offset && new_offset < old_offset + bytes) {
    clear_bytes = new_offset - old_offset;
  } else if (new_offset < old_offset && old_offset < new_offset + bytes) {
    clear_from = new_offset + bytes;
    clear_bytes = old_offset - new_offset;
  }

  for (uint16_t segment : kRowPlaneSegments) {
    uint8_t* plane = PlaneMemory(machine, segment);
    // Every old byte is read before the copy overwrites it, whichever way
    // the row goes.
    std::memmove(plane + new_offset, plane + old_offset, bytes);
    std::memset(plane + clear_from, 0, clear_bytes);
  }
}

void ClearPlanarRow(Machine& machine, uint16_t Width, uint16_t X, uint16_t Line) {
  const unsigned offset = Line * kLineBytes + X / 8;
  const unsigned bytes = 2u * RowWords(Width);
  for (uint16_t segment : kRowPlaneSegments) {
    std::memset(PlaneMemory(machine, segment) + offset, 0, bytes);
  }
}

}  // namespace pavo
