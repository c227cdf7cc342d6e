/*
 * Moves the modelled machine between text and graphics by changing the Machine it is handed: its
 * Graphics, Console, Display and Palette parts. RegisterLinkedDriver has to succeed before
 * InitGraph, which makes its checks before it touches the screen and leaves any refusal code for
 * LastGraphError. InitGraph records the cursor and function-key line, and LeaveGraphics uses up
 * that record. Page choice goes through the ports, and the public clearing functions follow the
 * access page set there.
 */
#include "platform/graphics.h"

#include <cstring>

#include "platform/console.h"

namespace pavo {

namespace {

// Error codes of the graphics library.
constexpr int16_t kGrNotDetected = -2;
constexpr int16_t kGrFileNotFound = -3;
constexpr int16_t kGrInvalidDriver = -4;
constexpr int16_t kGrInvalidMode = -10;

// Clears the planes of one page in a single memset, whichever page is active. The mask keeps the
// index within the two pages, so 2 means page 0.
void ClearPage(Machine& machine, uint8_t page) {
  std::memset(machine.Display.Planes[page & 1], 0, sizeof machine.Display.Planes[0]);
}

}  // namespace

int16_t RegisterLinkedDriver(Machine& machine) {
  // The code is only returned, LastError is not set. While DriverRegistered is still false,
  // InitGraph for kPc98Driver stops with -3.
  if (machine.Graphics.DriverRegistrationFails) return kGrInvalidDriver;
  machine.Graphics.DriverRegistered = true;
  return kPc98Driver;
}

void InitGraph(Machine& machine, int16_t driver, int16_t mode, const std::string& driver_path) {
  GraphicsState& g = machine.Graphics;
  if (driver != kPc98Driver) {
    g.LastError = kGrInvalidDriver;
    return;
  }
  // Only the driver linked into the program exists: without its registration
  // the driver file is looked for under the path and never found.
  (void)driver_path;
  if (!g.DriverRegistered) {
    g.LastError = kGrFileNotFound;
    return;
  }
  if (g.HighResolution) {
    g.LastError = kGrNotDetected;
    return;
  }
  if (mode != 0 && mode != kPc98Mode16Colours) {
    g.LastError = kGrInvalidMode;
    return;
  }
  ConsoleState& c = machine.Console;
  // A repeated InitGraph finds the cursor and key line already hidden; recording again would lose
  // the state LeaveGraphics must bring back.
  if (!g.Recorded) {
    g.Recorded = true;
    g.RecordedCursorShown = (c.CursorFormWord & 1) != 0;
    g.RecordedFunctionKeyLine = c.FunctionKeyLine;
  }
  SetCursorForm(machine, 2);
  if (c.FunctionKeyLine) {
    // Hide the function-key line through the console, as the driver does.
    // The driver's own mode change is not the program's: keep what the
    // program saved.
    const uint16_t saved = c.SavedModeWord;
    SetConsoleMode(machine, static_cast<uint16_t>(c.ModeWord & ~0x100));
    c.SavedModeWord = saved;
  }
  SelectVisualPage(machine, 0);
  SelectActivePage(machine, 0);
  ClearPage(machine, 0);
  // Done after the key line is hidden, so the window takes the row count in force by then.
  SetTextWindow(machine, 1, 1, kTextColumns, ScreenRows(machine));
  ClearTextWindow(machine);
  g.GraphicsOn = true;
  Host(machine).GraphicsModeChanged(machine);
}

int16_t LastGraphError(Machine& machine) {
  const int16_t error = machine.Graphics.LastError;
  machine.Graphics.LastError = 0;
  return error;
}

void SelectActivePage(Machine& machine, uint8_t page) {
  OutPort(machine, kPortAccessPage, page & 1);
}

void SelectVisualPage(Machine& machine, uint8_t page) {
  OutPort(machine, kPortDisplayPage, page & 1);
}

void ClearActivePage(Machine& machine) {
  ClearPage(machine, machine.Display.AccessPage);
}

void ClearViewArea(Machine& machine) {
  ClearPage(machine, machine.Display.AccessPage);
}

void SetPaletteRegister(Machine& machine, int colour, int red, int green, int blue) {
  // Keeps the index inside the 16 registers. Colour 2 lands in register 4 and colour 4 in register
  // 2.
  if (colour < 0 || colour >= 16) return;
  PaletteRegister& r = machine.Palette[HardwareColour(colour)];
  r.Red = static_cast<uint8_t>(red & 0x0F);
  r.Green = static_cast<uint8_t>(green & 0x0F);
  r.Blue = static_cast<uint8_t>(blue & 0x0F);
}

void LeaveGraphics(Machine& machine) {
  GraphicsState& g = machine.Graphics;
  if (!g.GraphicsOn) return;
  g.GraphicsOn = false;
  if (g.Recorded) {
    ConsoleState& c = machine.Console;
    SetCursorForm(machine, g.RecordedCursorShown ? 3 : 2);
    if (g.RecordedFunctionKeyLine != c.FunctionKeyLine) {
      const uint16_t saved = c.SavedModeWord;
      SetConsoleMode(machine,
                     static_cast<uint16_t>(g.RecordedFunctionKeyLine ? (c.ModeWord | 0x100)
                                                                     : (c.ModeWord & ~0x100)));
      c.SavedModeWord = saved;
    }
    // Lets the next InitGraph record the state afresh.
    g.Recorded = false;
  }
  Host(machine).GraphicsModeChanged(machine);
}

}  // namespace pavo
