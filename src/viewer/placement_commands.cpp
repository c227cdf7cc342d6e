#include <string>

#include "cel/cel_reader.h"
#include "planar/canvas_scroll.h"
#include "planar/picture_move.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "viewer/texts.h"
#include "viewer/viewer.h"

namespace pavo {

namespace {

// The largest picture that is shifted in display memory rather than read
// again.
constexpr uint16_t kMovableWidth = 320;
constexpr uint16_t kMovableHeight = 400;

uint8_t FollowingCorner(uint8_t mode) {
  switch (mode) {
    case TopLeft:
      return TopRight;
    case TopRight:
      return BottomLeft;
    case BottomLeft:
      return BottomRight;
    case BottomRight:
      return TopLeft;
    default:
      return BottomLeft;  // from a free placement
  }
}

// Ends the status line when something stands on it, so that a message gets a
// line of its own.
void EndOpenLine(Machine& machine) {
  if (machine.Console.CursorColumn != machine.Console.WindowLeft) ConsoleWriteLine(machine);
}

// A failure in the middle of a redraw: the picture can no longer be shown.
[[noreturn]] void PictureLost(Machine& machine, Viewer& viewer) {
  EndOpenLine(machine);
  ErrorExit(machine, viewer, texts::kCelNotFound);
}

void WriteShowing(Machine& machine, const Viewer& viewer) {
  ConsoleWriteLine(machine, viewer.CelPath + std::string(texts::kShowing));
}

// Takes the old picture away: after a free placement or a scroll its place is
// not known, so the pages are cleared; otherwise it is erased at its corner.
void WipeOldPicture(Machine& machine, Viewer& viewer) {
  if (viewer.State.PreviousPositionMode == FreePlacement || viewer.State.Scrolled) {
    if (viewer.Options.TwoPage) {
      SelectActivePage(machine, 1);
      ClearViewArea(machine);
    }
    SelectActivePage(machine, 0);
    ClearViewArea(machine);
    return;
  }
  if (ErasePicture(machine, viewer.Cel, viewer.Options, viewer.State.PreviousPositionMode) != 0) {
    PictureLost(machine, viewer);
  }
}

}  // namespace

void NextCorner(Machine& machine, Viewer& viewer) {
  ViewState& state = viewer.State;
  CelInfo& cel = viewer.Cel;
  state.PreviousPositionMode = viewer.Options.PositionMode;
  viewer.Options.PositionMode = FollowingCorner(viewer.Options.PositionMode);
  WriteShowing(machine, viewer);
  if (state.CornerShown && cel.Width <= kMovableWidth && cel.Height <= kMovableHeight &&
      !state.Scrolled) {
    if (MovePicture(machine, cel, viewer.Options, viewer.Options.PositionMode) != 0) {
      PictureLost(machine, viewer);
    }
    cel.OriginColumn = cel.PendingColumn;
    cel.OriginLine = cel.PendingLine;
    cel.OriginX = cel.PendingX;
    cel.OriginY = cel.PendingY;
  } else {
    WipeOldPicture(machine, viewer);
    if (ReadCel(machine, cel, viewer.Options, viewer.CelPath, viewer.Options.PositionMode, true) !=
        0) {
      PictureLost(machine, viewer);
    }
    state.CornerShown = true;
    state.Scrolled = false;
  }
  ClearTextWindow(machine);
}

void PlaceAnew(Machine& machine, Viewer& viewer) {
  ViewState& state = viewer.State;
  state.PreviousPositionMode = viewer.Options.PositionMode;
  viewer.Options.PositionMode = FreePlacement;
  WipeOldPicture(machine, viewer);
  WriteShowing(machine, viewer);
  // Whatever the reload gives, the viewer goes on.
  ReadCel(machine, viewer.Cel, viewer.Options, viewer.CelPath, FreePlacement, true);
  SetTextWindow(machine, 1, 1, 80, 25);
  state.CornerShown = false;
  state.Scrolled = false;
  ClearTextWindow(machine);
}

void ScrollView(Machine& machine, Viewer& viewer, uint8_t direction) {
  if (!viewer.Options.TwoPage) return;
  ScrollCanvas(machine, direction);
  viewer.State.Scrolled = true;
}

}  // namespace pavo
