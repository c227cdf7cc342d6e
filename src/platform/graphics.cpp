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

void ClearPage(Machine& machine, uint8_t page) {
  std::memset(machine.display.planes[page & 1], 0, sizeof machine.display.planes[0]);
}

}  // namespace

int16_t RegisterLinkedDriver(Machine& machine) {
  if (machine.graphics.driver_registration_fails) return kGrInvalidDriver;
  machine.graphics.driver_registered = true;
  return kPc98Driver;
}

void InitGraph(Machine& machine, int16_t driver, int16_t mode, const std::string& driver_path) {
  GraphicsState& g = machine.graphics;
  if (driver != kPc98Driver) {
    g.last_error = kGrInvalidDriver;
    return;
  }
  // Only the driver linked into the program exists: without its registration
  // the driver file is looked for under the path and never found.
  (void)driver_path;
  if (!g.driver_registered) {
    g.last_error = kGrFileNotFound;
    return;
  }
  if (g.high_resolution) {
    g.last_error = kGrNotDetected;
    return;
  }
  if (mode != 0 && mode != kPc98Mode16Colours) {
    g.last_error = kGrInvalidMode;
    return;
  }
  Console& c = machine.console;
  if (!g.recorded) {
    g.recorded = true;
    g.recorded_cursor_shown = (c.cursor_form_word & 1) != 0;
    g.recorded_function_key_line = c.function_key_line;
  }
  SetCursorForm(machine, 2);
  if (c.function_key_line) {
    // Hide the function-key line through the console, as the driver does.
    // The driver's own mode change is not the program's: keep what the
    // program saved.
    const uint16_t saved = c.saved_mode_word;
    SetConsoleMode(machine, static_cast<uint16_t>(c.mode_word & ~0x100));
    c.saved_mode_word = saved;
  }
  SelectVisualPage(machine, 0);
  SelectActivePage(machine, 0);
  ClearPage(machine, 0);
  SetTextWindow(machine, 1, 1, kTextColumns, ScreenRows(machine));
  ClearTextWindow(machine);
  g.graphics_on = true;
  Host(machine).GraphicsModeChanged(machine);
}

int16_t LastGraphError(Machine& machine) {
  const int16_t error = machine.graphics.last_error;
  machine.graphics.last_error = 0;
  return error;
}

void SelectActivePage(Machine& machine, uint8_t page) {
  machine.graphics.active_page = page & 1;
  OutPort(machine, kPortAccessPage, page & 1);
}

void SelectVisualPage(Machine& machine, uint8_t page) {
  OutPort(machine, kPortDisplayPage, page & 1);
}

void ClearActivePage(Machine& machine) {
  ClearPage(machine, machine.display.access_page);
}

void ClearViewArea(Machine& machine) {
  ClearPage(machine, machine.display.access_page);
}

void SetPaletteRegister(Machine& machine, int colour, int red, int green, int blue) {
  if (colour < 0 || colour >= 16) return;
  PaletteRegister& r = machine.palette[HardwareColour(colour)];
  r.red = static_cast<uint8_t>(red & 0x0F);
  r.green = static_cast<uint8_t>(green & 0x0F);
  r.blue = static_cast<uint8_t>(blue & 0x0F);
}

void LeaveGraphics(Machine& machine) {
  GraphicsState& g = machine.graphics;
  if (!g.graphics_on) return;
  g.graphics_on = false;
  if (g.recorded) {
    Console& c = machine.console;
    SetCursorForm(machine, g.recorded_cursor_shown ? 3 : 2);
    if (g.recorded_function_key_line != c.function_key_line) {
      const uint16_t saved = c.saved_mode_word;
      SetConsoleMode(machine,
                     static_cast<uint16_t>(g.recorded_function_key_line ? (c.mode_word | 0x100)
                                                                        : (c.mode_word & ~0x100)));
      c.saved_mode_word = saved;
    }
    g.recorded = false;
  }
  Host(machine).GraphicsModeChanged(machine);
}

}  // namespace pavo
