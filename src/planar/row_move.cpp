// The row mover and the row eraser: the same RowWords words per plane line
// that the row writer puts down, in the same plane order.
#include "planar/planar_row.h"
#include "planar/row_buffer.h"
#include "planar/short_copy.h"

namespace pavo {

void MovePlanarRows(Machine& machine, uint16_t width, uint16_t old_x, uint16_t old_line,
                    uint16_t new_x, uint16_t new_line, uint16_t count) {
  const int old_offset = old_line * kLineBytes + old_x / 8;
  const int new_offset = new_line * kLineBytes + new_x / 8;
  const int bytes = 2 * RowWords(width);

  // Of each old row, the part that its new place does not cover: all of it
  // when the two are apart, else the strip on the side the row left.
  int clear_from = 0, clear_bytes = bytes;
  if (new_offset == old_offset) {
    clear_bytes = 0;
  } else if (new_offset > old_offset && new_offset < old_offset + bytes) {
    clear_bytes = new_offset - old_offset;
  } else if (new_offset < old_offset && old_offset < new_offset + bytes) {
    clear_from = new_offset + bytes - old_offset;
    clear_bytes = old_offset - new_offset;
  }

  // A target below the source is walked bottom row first, otherwise top row
  // first: no row is overwritten before it has been moved, and no clear of
  // an old row falls on a row already in its new place.
  const bool bottom_up = new_line > old_line;
  const int step = bottom_up ? -kLineBytes : kLineBytes;
  const int first = bottom_up ? (count - 1) * kLineBytes : 0;
  for (uint16_t segment : kRowPlaneSegments) {
    uint8_t* plane = PlaneMemory(machine, segment);
    uint8_t* from = plane + old_offset + first;
    uint8_t* to = plane + new_offset + first;
    for (uint16_t row = 0; row < count; ++row, from += step, to += step) {
      // Every old byte of the row is read before the copy writes any.
      MoveShort(to, from, bytes);
      ClearShort(from + clear_from, clear_bytes);
    }
  }
}

void ClearPlanarRow(Machine& machine, uint16_t width, uint16_t x, uint16_t line) {
  const unsigned offset = line * kLineBytes + x / 8;
  const unsigned bytes = 2u * RowWords(width);
  for (uint16_t segment : kRowPlaneSegments) {
    ClearShort(PlaneMemory(machine, segment) + offset, bytes);
  }
}

}  // namespace pavo
