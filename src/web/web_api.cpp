// The module's C interface to the page: the command line, the run, the keys
// and the screen. The page's files lie in the module's file system; the page
// makes their directory the current one before the run, so that the KCF
// search runs among them.
#include <emscripten.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "common/visible_text.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "png/png_frame.h"
#include "screen/frame.h"
#include "screen/shown_pixels.h"
#include "viewer/palette_notice.h"
#include "viewer/viewer.h"
#include "web/message_glosses.h"
#include "web/web_host.h"
#include "web/web_screen.h"

namespace pavo {

namespace {

// How the last run ended, for the page's status line.
enum class Ending : int { None = 0, Clear = 1, HalfBrightness = 2, FullBrightness = 3 };

Machine machine;
Viewer viewer;
WebScreen screen;
std::vector<std::string> arguments;
std::string palette_notice;       // the lines of the last PavoPlanPalette
std::vector<uint8_t> screenshot;  // the last screenshot's PNG file
bool running = false;

}  // namespace

}  // namespace pavo

using namespace pavo;

extern "C" {

// The command line of the next run, one argument at a time.
EMSCRIPTEN_KEEPALIVE void PavoClearArguments() {
  arguments.clear();
}

EMSCRIPTEN_KEEPALIVE void PavoAddArgument(const char* argument) {
  arguments.emplace_back(argument);
}

// The palette the next run takes, as pavo decides it before a run, with the
// picture's own palette given to the program when own_palette is 1 (as with
// --own-palette); the command line takes it. The lines pavo writes about it
// on standard error ("pavo: ..."), in their visible form: "" for none.
EMSCRIPTEN_KEEPALIVE const char* PavoPlanPalette(int own_palette) {
  PalettePlan plan = PlanPalette(arguments, own_palette != 0);
  arguments = std::move(plan.Arguments);
  palette_notice.clear();
  for (const std::string& line : plan.Notice) palette_notice += MessageLine(kPavoName, line);
  return palette_notice.c_str();
}

// Runs the program with that command line and returns its exit code, -1 when
// a run is already going on. Waits for keys hand control back to the page.
EMSCRIPTEN_KEEPALIVE int PavoRun() {
  if (running) return -1;
  running = true;
  ResetMachine(machine);
  machine.Dos.Arguments = arguments;
  WebHost host;
  machine.Host = &host;
  viewer = Viewer{};
  int code = kExitSuccess;
  try {
    StartUp(machine, viewer);
  } catch (const ProcessExit& exit) {
    code = exit.Code;
  } catch (const std::exception& failure) {
    WriteMessage(STDERR_FILENO, kPavoName, std::string("internal failure: ") + failure.what());
    code = kExitInternal;
  }
  host.Finish();
  machine.Host = nullptr;
  running = false;
  return code;
}

// A byte typed (a special key types 0 and its code); ignored between runs.
EMSCRIPTEN_KEEPALIVE void PavoTypeKey(int byte) {
  if (running) TypeKeys(machine, {static_cast<uint8_t>(byte)});
}

EMSCRIPTEN_KEEPALIVE void PavoPressStop() {
  if (running) PressStop(machine);
}

// The screen as RGBA bytes, 640 x 400; the cursor drawn only while a run goes on.
EMSCRIPTEN_KEEPALIVE const uint8_t* PavoRenderScreen(double milliseconds, int with_cursor) {
  RenderScreen(machine, running && with_cursor != 0, static_cast<uint64_t>(milliseconds), screen);
  return screen.Rgba;
}

// Writes the screen as --screenshot writes it (the same PNG writer, without
// the cursor) and returns the file's size in bytes, -1 when the writer gave
// up; PavoScreenshotBytes() then has them.
EMSCRIPTEN_KEEPALIVE int PavoWriteScreenshot() {
  static Frame frame;
  ComposeFrame(machine, frame);
  screenshot.clear();
  std::string error;
  const auto bytes = [](const uint8_t* data, std::size_t count) {
    screenshot.insert(screenshot.end(), data, data + count);
    return true;
  };
  if (!WritePngBytes(frame, bytes, error)) {
    WriteMessage(STDERR_FILENO, kPavoName, "the screenshot could not be written: " + error);
    return -1;
  }
  return static_cast<int>(screenshot.size());
}

EMSCRIPTEN_KEEPALIVE const uint8_t* PavoScreenshotBytes() {
  return screenshot.data();
}

// Whether the cursor shows at this moment of the blink clock.
EMSCRIPTEN_KEEPALIVE int PavoCursorShown(double milliseconds) {
  const auto now = static_cast<uint64_t>(milliseconds);
  return running && CursorVisible(machine.Console.CursorFormWord, now) ? 1 : 0;
}

// How the last run ended with exit code 0: which of BS, ESC and TAB ended it.
EMSCRIPTEN_KEEPALIVE int PavoEnding() {
  const ViewState& state = viewer.State;
  if (state.Running) return static_cast<int>(Ending::None);
  if (state.ClearOnExit) return static_cast<int>(Ending::Clear);
  return static_cast<int>(state.ExitBrightness == Brightness::Half ? Ending::HalfBrightness
                                                                   : Ending::FullBrightness);
}

// The English of one of the program's messages, for the status line; empty
// for a text that is none of them.
EMSCRIPTEN_KEEPALIVE const char* PavoGloss(const char* message) {
  static std::string gloss;
  gloss = MessageGloss(message);
  return gloss.c_str();
}

}  // extern "C"
