#include <string>

#include "common/exit_codes.h"
#include "palette/palette.h"
#include "planar/canvas_scroll.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keys.h"
#include "viewer/console_words.h"
#include "viewer/texts.h"
#include "viewer/viewer.h"

namespace pavo {

namespace {

// One key: an ordinary key's character, or (special = true) the code that a
// special key sends after its 0.
struct Key {
  bool Special = false;
  uint8_t Code = 0;
};

// A key typed while the program was busy is dropped, a special key whole
// with its code, so that its code is never read as a character of its own.
void DropKeyTypedAhead(Machine& machine) {
  if (!KeyWaiting(machine)) return;
  if (ReadKeyByte(machine) == 0 && KeyWaiting(machine)) ReadKeyByte(machine);
}

Key ReadCommandKey(Machine& machine) {
  DropKeyTypedAhead(machine);
  const uint8_t first = ReadKeyByte(machine);
  if (first != 0) return {false, first};
  return {true, ReadKeyByte(machine)};
}

void ApplyCurrentPalette(Machine& machine, Viewer& viewer) {
  ApplyPalette(machine, viewer.Palettes, viewer.State.CurrentGroup, viewer.State.CurrentBrightness);
}

// The HELP key: banner, help lines, the picture's path and size and a prompt,
// 25 lines that fill the screen; any key takes it away.
void ShowHelpScreen(Machine& machine, Viewer& viewer) {
  ClearTextWindow(machine);
  ShowBanner(machine);
  ShowHelp(machine);
  ConsoleWriteLine(machine);
  ConsoleWriteLine(machine,
                   std::string(texts::kSizeLineStart) + viewer.CelPath +
                       std::string(texts::kSizeLineColon) + std::to_string(viewer.Cel.Width) +
                       std::string(texts::kSizeLineTimes) + std::to_string(viewer.Cel.Height) +
                       std::string(texts::kSizeLineEnd));
  ConsoleWrite(machine, texts::kPressAnyKey);
  ReadKeyByte(machine);
  ClearTextWindow(machine);
}

void End(ViewState& state, Brightness brightness, bool clear) {
  state.ExitBrightness = brightness;
  state.ClearOnExit = clear;
  state.Running = false;
}

void CarryOutSpecialKey(Machine& machine, Viewer& viewer, uint8_t code) {
  ViewState& state = viewer.State;
  switch (code) {
    case kKeyRollUp:
      state.FunctionKeyLineOnExit = true;
      break;
    case kKeyRollDown:
      state.FunctionKeyLineOnExit = false;
      break;
    case kKeyIns:
      state.CurrentBrightness =
          state.CurrentBrightness == Brightness::Full ? Brightness::Half : Brightness::Full;
      ApplyCurrentPalette(machine, viewer);
      break;
    case kKeyDel:
      PlaceAnew(machine, viewer);
      break;
    case kKeyUp:
      ScrollView(machine, viewer, ScrollDirection::ScrollUp);
      break;
    case kKeyDown:
      ScrollView(machine, viewer, ScrollDirection::ScrollDown);
      break;
    case kKeyHelp:
      ShowHelpScreen(machine, viewer);
      break;
    default:
      break;  // a key without a command
  }
}

void CarryOutKey(Machine& machine, Viewer& viewer, uint8_t character) {
  ViewState& state = viewer.State;
  if (character >= '0' && character <= '9') {
    state.CurrentGroup = static_cast<uint8_t>(character - '0');
    ApplyCurrentPalette(machine, viewer);
    return;
  }
  switch (character) {
    case kKeyReturn:
      NextCorner(machine, viewer);
      break;
    case kKeyBs:
      End(state, Brightness::Half, true);
      break;
    case kKeyEsc:
      End(state, Brightness::Half, false);
      break;
    case kKeyTab:
      End(state, Brightness::Full, false);
      break;
    default:
      break;  // a key without a command
  }
}

}  // namespace

[[noreturn]] void CommandLoop(Machine& machine, Viewer& viewer) {
  while (viewer.State.Running) {
    const Key key = ReadCommandKey(machine);
    if (key.Special) {
      CarryOutSpecialKey(machine, viewer, key.Code);
    } else {
      CarryOutKey(machine, viewer, key.Code);
    }
  }
  NormalExit(machine, viewer);
}

[[noreturn]] void NormalExit(Machine& machine, Viewer& viewer) {
  const ViewState& state = viewer.State;
  ApplyPalette(machine, viewer.Palettes, state.CurrentGroup, state.ExitBrightness);
  if (state.ClearOnExit) {
    ClearActivePage(machine);
    LeaveGraphics(machine);
  }
  SetCursorForm(machine, kCursorShown);
  if (state.FunctionKeyLineOnExit) SetConsoleMode(machine, StartConsoleModeWithKeyLine(machine));
  ExitProcess(machine, kExitSuccess);
}

}  // namespace pavo
