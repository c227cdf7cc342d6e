#include "planar/picture_move.h"

#include <algorithm>
#include <string>

#include "cel/placement.h"
#include "planar/planar_row.h"
#include "platform/console.h"
#include "platform/graphics.h"

namespace pavo {

namespace {

constexpr uint16_t kMaxMoveWidth = 320;

// Moves count rows of one page from source_line to target_line. When the
// target lies below the source the rows go bottom row first, so that no row
// is overwritten before it has been moved and no clear of an old row falls
// on a row already in its new place; otherwise top row first.
void MoveRows(Machine& machine, const CelInfo& cel, uint16_t source_line, uint16_t target_line,
              uint16_t count) {
  if (target_line > source_line) {
    for (uint16_t row = count; row-- > 0;) {
      MovePlanarRow(machine, cel.Width, cel.OriginX, static_cast<uint16_t>(source_line + row),
                    cel.PendingX, static_cast<uint16_t>(target_line + row));
    }
  } else {
    for (uint16_t row = 0; row < count; ++row) {
      MovePlanarRow(machine, cel.Width, cel.OriginX, static_cast<uint16_t>(source_line + row),
                    cel.PendingX, static_cast<uint16_t>(target_line + row));
    }
  }
}

}  // namespace

uint8_t MovePicture(Machine& machine, CelInfo& cel, const ViewerOptions& options, uint8_t NewMode) {
  if (cel.Width > kMaxMoveWidth) return kMoveTooWide;

  ConsoleWriteLine(machine,
                   std::to_string(cel.Width) + " x " + std::to_string(cel.Height) + " pixcel");

  // The clamps change nothing for the pictures the viewer moves (at most
  // 400 lines); for a taller one they keep both places on line 0.
  Origin pending = CornerOrigin(cel, NewMode);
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
    MoveRows(machine, cel, source_line, target_line, count);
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
                     uint8_t Mode) {
  Origin place = CornerOrigin(cel, Mode);
  ApplyClamps(cel, place);
  uint16_t line = place.Y;
  for (uint16_t row = 0; row < cel.Height; ++row) {
    ClearPlanarRow(machine, cel.Width, place.X, line);
    if (++line >= kScreenLines) {
      if (!options.TwoPage) break;
      line = 0;
      SelectActivePage(machine, 1);
    }
  }
  SelectActivePage(machine, 0);
  return 0;
}

}  // namespace pavo
