#include "planar/picture_move.h"

#include <algorithm>
#include <cstring>

#include "planar/planar_row.h"
#include "planar/row_buffer.h"
#include "platform/graphics.h"

namespace pavo {

void MovePicture(Machine& machine, uint16_t width, uint16_t height, const Origin& from,
                 const Origin& to, bool two_page) {
  // Rows go to the page of their line: past line 399 a TwoPage picture goes
  // on at line 0 of page 1; without TwoPage there is nothing more of it.
  uint16_t source_line = from.Y;
  uint16_t target_line = to.Y;
  uint16_t rows_left = height;
  while (rows_left > 0) {
    const uint16_t room = static_cast<uint16_t>(
        kScreenLines - std::min<int>(kScreenLines, std::max(source_line, target_line)));
    const uint16_t count = std::min(rows_left, room);
    MovePlanarRows(machine, width, from.X, source_line, to.X, target_line, count);
    rows_left = static_cast<uint16_t>(rows_left - count);
    if (rows_left == 0 || !two_page || count == 0) break;
    source_line = 0;
    target_line = 0;
    SelectActivePage(machine, 1);
  }
  SelectActivePage(machine, 0);
}

void ErasePicture(Machine& machine, uint16_t width, uint16_t height, const Origin& place,
                  bool two_page) {
  // Rows of 80 bytes cover whole lines, so a page's run of them is one
  // block per plane.
  const bool whole_lines = 2u * RowWords(width) == kLineBytes;
  uint16_t line = place.Y;
  uint16_t rows_left = height;
  while (rows_left > 0 && line < kScreenLines) {
    const uint16_t count = std::min<uint16_t>(rows_left, kScreenLines - line);
    if (whole_lines) {
      for (uint16_t segment : kRowPlaneSegments) {
        std::memset(PlaneMemory(machine, segment) + line * kLineBytes, 0, count * kLineBytes);
      }
    } else {
      for (uint16_t row = 0; row < count; ++row) {
        ClearPlanarRow(machine, width, place.X, static_cast<uint16_t>(line + row));
      }
    }
    rows_left = static_cast<uint16_t>(rows_left - count);
    line = static_cast<uint16_t>(line + count);
    // Past line 399 a TwoPage picture goes on at line 0 of page 1; without
    // TwoPage there is nothing more of it.
    if (rows_left == 0 || !two_page) break;
    line = 0;
    SelectActivePage(machine, 1);
  }
  SelectActivePage(machine, 0);
}

}  // namespace pavo
