#include "planar/picture_move.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cel/placement.h"
#include "planar/planar_row.h"
#include "planar/row_buffer.h"
#include "platform/console.h"
#include "platform/graphics.h"

namespace pavo {

namespace {

constexpr uint16_t kMaxMoveWidth = 320;

}  // namespace

uint8_t MovePicture(Machine& machine, CelInfo& cel, const ViewerOptions& options,
                    uint8_t new_mode) {
  if (cel.Width > kMaxMoveWidth) return kMoveTooWide;

  ConsoleWriteLine(machine,
                   std::to_string(cel.Width) + " x " + std::to_string(cel.Height) + " pixcel");

  // The clamps change nothing for the pictures the viewer moves (at most
  // 400 lines); for a taller one they keep both places on line 0.
  Origin pending = CornerOrigin(cel, new_mode);
  ApplyClamps(cel, pending);
  cel.PendingColumn = pending.Column;
  cel.PendingLine = pending.Line;
  cel.PendingX = pending.X;
  cel.PendingY = pending.Y;

  // Rows go to the page of their line: past line 399 a TwoPage picture goes
  // on at line 0 of page 1; without TwoPage there is nothing more of it.
  uint16_t source_line = cel.OriginY;
  uint16_t target_line = cel.PendingY;
  uint16_t rows_left = cel.Height;
  while (rows_left > 0) {
    const uint16_t room = static_cast<uint16_t>(
        kScreenLines - std::min<int>(kScreenLines, std::max(source_line, target_line)));
    const uint16_t count = std::min(rows_left, room);
    MovePlanarRows(machine, cel.Width, cel.OriginX, source_line, cel.PendingX, target_line, count);
    rows_left = static_cast<uint16_t>(rows_left - count);
    if (rows_left == 0 || !options.TwoPage || count == 0) break;
    source_line = 0;
    target_line = 0;
    SelectActivePage(machine, 1);
  }
  SelectActivePage(machine, 0);
  return 0;
}

uint8_t ErasePicture(Machine& machine, const CelInfo& cel, const ViewerOptions& options,
                     uint8_t mode) {
  Origin place = CornerOrigin(cel, mode);
  ApplyClamps(cel, place);
  // Rows of 80 bytes cover whole lines, so a page's run of them is one
  // block per plane.
  const bool whole_lines = 2u * RowWords(cel.Width) == kLineBytes;
  uint16_t line = place.Y;
  uint16_t rows_left = cel.Height;
  while (rows_left > 0 && line < kScreenLines) {
    const uint16_t count = std::min<uint16_t>(rows_left, kScreenLines - line);
    if (whole_lines) {
      for (uint16_t segment : kRowPlaneSegments) {
        std::memset(PlaneMemory(machine, segment) + line * kLineBytes, 0, count * kLineBytes);
      }
    } else {
      for (uint16_t row = 0; row < count; ++row) {
        ClearPlanarRow(machine, cel.Width, place.X, static_cast<uint16_t>(line + row));
      }
    }
    rows_left = static_cast<uint16_t>(rows_left - count);
    line = static_cast<uint16_t>(line + count);
    // Past line 399 a TwoPage picture goes on at line 0 of page 1; without
    // TwoPage there is nothing more of it.
    if (rows_left == 0 || !options.TwoPage) break;
    line = 0;
    SelectActivePage(machine, 1);
  }
  SelectActivePage(machine, 0);
  return 0;
}

}  // namespace pavo
