// The row mover and the row eraser: the same RowWords words per plane line
// that the row writer puts down, in the same plane order.
#include "planar/planar_row.h"
#include "planar/row_buffer.h"
#include "planar/short_copy.h"

namespace pavo {

void MovePlanarRow(Machine& machine, uint16_t width, uint16_t old_x, uint16_t old_line,
                   uint16_t new_x, uint16_t new_line) {
  const int old_offset = old_line * kLineBytes + old_x / 8;
  const int new_offset = new_line * kLineBytes + new_x / 8;
  const int bytes = 2 * RowWords(width);

  // Of the old row, the part that its new place does not cover: all of it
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

  for (uint16_t segment : kRowPlaneSegments) {
    uint8_t* plane = PlaneMemory(machine, segment);
    // Every old byte of the row is read before the copy writes any.
    MoveShort(plane + new_offset, plane + old_offset, bytes);
    ClearShort(plane + old_offset + clear_from, clear_bytes);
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
