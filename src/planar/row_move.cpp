// The row mover and the row eraser: the same RowWords words per plane line
// that the row writer puts down, in the same plane order.
#include "planar/planar_row.h"
#include "planar/row_buffer.h"
#include "planar/short_copy.h"

namespace pavo {

void MovePlanarRows(Machine& machine, uint16_t Width, uint16_t OldX, uint16_t OldLine,
                    uint16_t NewX, uint16_t NewLine, uint16_t Count) {
  const int old_offset = OldLine * kLineBytes + OldX / 8;
  const int new_offset = NewLine * kLineBytes + NewX / 8;
  const int bytes = 2 * RowWords(Width);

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
  const bool bottom_up = NewLine > OldLine;
  const int step = bottom_up ? -kLineBytes : kLineBytes;
  const int first = bottom_up ? (Count - 1) * kLineBytes : 0;
  for (uint16_t segment : kRowPlaneSegments) {
    uint8_t* plane = PlaneMemory(machine, segment);
    uint8_t* from = plane + old_offset + first;
    uint8_t* to = plane + new_offset + first;
    for (uint16_t row = 0; row < Count; ++row, from += step, to += step) {
      // Every old byte of the row is read before the copy writes any.
      MoveShort(to, from, bytes);
      ClearShort(from + clear_from, clear_bytes);
    }
  }
}

void MovePlanarRow(Machine& machine, uint16_t Width, uint16_t OldX, uint16_t OldLine, uint16_t NewX,
                   uint16_t NewLine) {
  MovePlanarRows(machine, Width, OldX, OldLine, NewX, NewLine, 1);
}

void ClearPlanarRow(Machine& machine, uint16_t Width, uint16_t X, uint16_t Line) {
  const unsigned offset = Line * kLineBytes + X / 8;
  const unsigned bytes = 2u * RowWords(Width);
  for (uint16_t segment : kRowPlaneSegments) {
    ClearShort(PlaneMemory(machine, segment) + offset, bytes);
  }
}

}  // namespace pavo
