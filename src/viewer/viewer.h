// The viewer driver: start-up and command line, the key command loop, the
// placement and scroll commands, and the ways to end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/records.h"
#include "planar/canvas_scroll.h"
#include "platform/machine.h"

namespace pavo {

// The key command loop's record.
struct ViewState {
  uint8_t CurrentGroup = 0;
  Brightness CurrentBrightness = Brightness::Full;
  PositionMode PreviousPositionMode = PositionMode::BottomLeft;  // set by RETURN and DEL before use
  bool CornerShown = false;
  bool Scrolled = false;
  Brightness ExitBrightness = Brightness::Full;
  bool ClearOnExit = false;
  bool FunctionKeyLineOnExit = true;
  bool Running = true;
};

// Everything the viewer owns for the run.
struct Viewer {
  ViewerOptions Options;
  std::string CelPath;
  std::string KcfPath;  // empty: none named yet; "mono": the grey ramp
  CelInfo Cel;
  PaletteTable Palettes;
  ViewState State;
};

// The program's entry: takes the command line from machine.Dos.Arguments and
// never returns (the process ends through ExitProcess).
[[noreturn]] void StartUp(Machine& machine, Viewer& viewer);

// Writes the message on a line of its own (the help screen for an empty
// message), restores the cursor and the console mode, exit code 1.
[[noreturn]] void ErrorExit(Machine& machine, std::string_view message);

[[noreturn]] void CommandLoop(Machine& machine, Viewer& viewer);
[[noreturn]] void NormalExit(Machine& machine, Viewer& viewer);

// The fixed texts.
void ShowBanner(Machine& machine);
void ShowHelp(Machine& machine);

// RETURN, DEL, UP (ScrollUp) and DOWN (ScrollDown).
void NextCorner(Machine& machine, Viewer& viewer);
void PlaceAnew(Machine& machine, Viewer& viewer);
void ScrollView(Machine& machine, Viewer& viewer, ScrollDirection direction);

}  // namespace pavo
