#include "cel/placement.h"
#include "platform/console.h"
#include "platform/keys.h"

namespace pavo {

namespace {

// A steady block over the whole cell, shown; then hidden.
constexpr uint16_t kBlockCursor = 0x1F83;
constexpr uint16_t kHiddenCursor = 0x0002;

// Gives back the cursor form found on entry, then hides the cursor.
void RestoreCursor(Machine& machine, uint16_t saved_form) {
  SetCursorForm(machine, saved_form);
  SetCursorForm(machine, kHiddenCursor);
}

}  // namespace

uint8_t PickOrigin(Machine& machine, CelInfo& cel) {
  const int columns = GridColumns(cel);
  const int rows = GridRows(cel);
  const uint16_t saved_form = ReadCursorForm(machine);
  // The grid's window over the text already on the screen; nothing is cleared.
  SetTextWindow(machine, 1, 1, columns, rows);
  SetCursorForm(machine, kBlockCursor);
  int column = 1;
  int row = 1;
  MoveTextCursor(machine, column, row);

  for (;;) {
    const uint8_t key = ReadKeyByte(machine);
    if (key == kKeySpace) break;
    if (key == kKeyEsc) {
      RestoreCursor(machine, saved_form);
      return kPickCancelled;
    }
    if (key != 0) continue;
    // A special key: its code follows. Moves past the grid's edges do nothing.
    const int old_column = column;
    const int old_row = row;
    switch (ReadKeyByte(machine)) {
      case kKeyUp:
        if (row > 1) --row;
        break;
      case kKeyDown:
        if (row < rows) ++row;
        break;
      case kKeyLeft:
        if (column > 1) --column;
        break;
      case kKeyRight:
        if (column < columns) ++column;
        break;
      default:
        break;
    }
    if (column != old_column || row != old_row) MoveTextCursor(machine, column, row);
  }

  // The cell under the cursor is where the picture's top-left corner goes.
  Origin& origin = cel.Current;
  origin.Column = static_cast<uint16_t>(column - 1);
  origin.Line = static_cast<uint16_t>(16 * (row - 1));
  origin.X = static_cast<uint16_t>(8 * origin.Column);
  origin.Y = origin.Line;
  RestoreCursor(machine, saved_form);
  return 0;
}

}  // namespace pavo
