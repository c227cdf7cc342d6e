#include <string>

#include "cel/cel_reader.h"
#include "common/exit_codes.h"
#include "palette/palette.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "viewer/command_line.h"
#include "viewer/console_words.h"
#include "viewer/texts.h"
#include "viewer/viewer.h"

namespace pavo {

namespace {

// Has to run before TakeCommandLine, whose options and paths replace these defaults.
void SetFirstValues(Viewer& viewer) {
  viewer.State.ClearOnExit = false;
  viewer.State.CornerShown = false;
  viewer.Cel.Width = 0;
  viewer.Cel.Height = 0;
  viewer.Options.TwoPage = false;
  viewer.CelPath.clear();
  viewer.KcfPath.clear();
  viewer.Options.PositionMode = PositionMode::BottomLeft;
  viewer.State.Scrolled = false;
}

// Graphics mode on, page 0 drawn on and shown, the banner on the cleared text
// screen, the pages cleared (page 1 too for a two-page picture).
void EnterGraphics(Machine& machine, Viewer& viewer) {
  if (RegisterLinkedDriver(machine) < 0) ErrorExit(machine, texts::kDriverError);
  InitGraph(machine, kPc98Driver, kPc98Mode16Colours, "");
  if (LastGraphError(machine) != 0) ErrorExit(machine, texts::kDriverError);
  SelectActivePage(machine, 0);
  SelectVisualPage(machine, 0);
  ShowBanner(machine);
  // Page 1 goes first so that page 0 is the active page when the picture is drawn.
  if (viewer.Options.TwoPage) {
    SelectActivePage(machine, 1);
    ClearActivePage(machine);
  }
  SelectActivePage(machine, 0);
  ClearActivePage(machine);
}

void SetUpPalette(Machine& machine, Viewer& viewer) {
  // This word stands in the path's place and needs no file.
  if (viewer.KcfPath == texts::kMono) {
    FillGreyRamp(viewer.Palettes);
  } else if (ReadKcf(viewer.Palettes, viewer.KcfPath) != ReadResult::Success) {
    ErrorExit(machine, texts::kKcfNotFound);
  }
  viewer.State.CurrentGroup = 0;
  viewer.State.CurrentBrightness = Brightness::Full;
  ApplyPalette(machine, viewer.Palettes, 0, Brightness::Full);
}

void DrawFirstPicture(Machine& machine, Viewer& viewer) {
  ConsoleWrite(machine, viewer.CelPath + std::string(texts::kLoading));
  const ReadResult result =
      ReadCel(machine, viewer.Cel, viewer.Options, viewer.CelPath, viewer.Options.PositionMode);
  if (result != ReadResult::Success) {
    // The message stands below the status line.
    ConsoleWriteLine(machine);
    // Only excess width has its own message; any other read failure is reported as a file not
    // found.
    ErrorExit(machine, result == ReadResult::TooWide ? texts::kCelTooLarge : texts::kCelNotFound);
  }
  if (viewer.Options.PositionMode == PositionMode::FreePlacement) {
    SetTextWindow(machine, 1, 1, 80, 25);  // free placement narrowed it
  } else {
    // Lets the first RETURN move a small picture in display memory. After a free placement it
    // stays false, so RETURN reads the file again.
    viewer.State.CornerShown = true;
  }
  ClearTextWindow(machine);
}

}  // namespace

[[noreturn]] void StartUp(Machine& machine, Viewer& viewer) {
  SetFirstValues(viewer);
  ConsoleWriteLine(machine);
  ShowBanner(machine);
  TakeCommandLine(machine, viewer);
  FindKcfBeside(machine, viewer);
  SetConsoleMode(machine, kViewingConsoleMode);
  EnterGraphics(machine, viewer);
  SetUpPalette(machine, viewer);
  DrawFirstPicture(machine, viewer);
  viewer.State.Running = true;
  viewer.State.FunctionKeyLineOnExit = true;
  CommandLoop(machine, viewer);
}

[[noreturn]] void ErrorExit(Machine& machine, std::string_view message) {
  if (message.empty()) {
    ShowHelp(machine);
  } else {
    ConsoleWriteLine(machine, message);
  }
  SetCursorForm(machine, kCursorShown);
  SetConsoleMode(machine, StartConsoleModeWithKeyLine(machine));
  ExitProcess(machine, kExitError);
}

}  // namespace pavo
