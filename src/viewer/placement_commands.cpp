#include <string>

#include "cel/cel_reader.h"
#include "cel/placement.h"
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

PositionMode FollowingCorner(PositionMode mode) {
  switch (mode) {
    case PositionMode::TopLeft:
      return PositionMode::TopRight;
    case PositionMode::TopRight:
      return PositionMode::BottomLeft;
    case PositionMode::BottomLeft:
      return PositionMode::BottomRight;
    case PositionMode::BottomRight:
      return PositionMode::TopLeft;
    default:
      return PositionMode::BottomLeft;  // from a free placement
  }
}

// Ends the status line when something stands on it, so that a message gets a
// line of its own.
void EndOpenLine(Machine& machine) {
  if (machine.Console.CursorColumn != machine.Console.WindowLeft) ConsoleWriteLine(machine);
}

// A failure in the middle of a redraw: the picture can no longer be shown.
[[noreturn]] void PictureLost(Machine& machine) {
  EndOpenLine(machine);
  ErrorExit(machine, texts::kCelNotFound);
}

void WriteShowing(Machine& machine, const Viewer& viewer) {
  ConsoleWriteLine(machine, viewer.CelPath + std::string(texts::kShowing));
}

// Takes the old picture away: after a free placement or a scroll its place is
// not known, so the pages are cleared; otherwise it is erased where the
// reader put it for its corner.
void WipeOldPicture(Machine& machine, const Viewer& viewer) {
  const PositionMode previous = viewer.State.PreviousPositionMode;
  if (previous == PositionMode::FreePlacement || viewer.State.Scrolled) {
    if (viewer.Options.TwoPage) {
      SelectActivePage(machine, 1);
      ClearViewArea(machine);
    }
    SelectActivePage(machine, 0);
    ClearViewArea(machine);
    return;
  }
  const CelInfo& cel = viewer.Cel;
  ErasePicture(machine, cel.Width, cel.Height, CornerPlace(cel, previous), viewer.Options.TwoPage);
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
    ConsoleWriteLine(machine, SizeReport(cel.Width, cel.Height));
    cel.Pending = CornerPlace(cel, viewer.Options.PositionMode);
    MovePicture(machine, cel.Width, cel.Height, cel.Current, cel.Pending, viewer.Options.TwoPage);
    cel.Current = cel.Pending;
  } else {
    WipeOldPicture(machine, viewer);
    if (ReadCel(machine, cel, viewer.Options, viewer.CelPath, viewer.Options.PositionMode) !=
        ReadResult::Success) {
      PictureLost(machine);
    }
    state.CornerShown = true;
    state.Scrolled = false;
  }
  ClearTextWindow(machine);
}

void PlaceAnew(Machine& machine, Viewer& viewer) {
  ViewState& state = viewer.State;
  state.PreviousPositionMode = viewer.Options.PositionMode;
  viewer.Options.PositionMode = PositionMode::FreePlacement;
  WipeOldPicture(machine, viewer);
  WriteShowing(machine, viewer);
  // Whatever the reload gives, the viewer goes on.
  ReadCel(machine, viewer.Cel, viewer.Options, viewer.CelPath, PositionMode::FreePlacement);
  SetTextWindow(machine, 1, 1, 80, 25);
  state.CornerShown = false;
  state.Scrolled = false;
  ClearTextWindow(machine);
}

void ScrollView(Machine& machine, Viewer& viewer, ScrollDirection direction) {
  if (!viewer.Options.TwoPage) return;
  ScrollCanvas(machine, direction);
  viewer.State.Scrolled = true;
}

}  // namespace pavo
