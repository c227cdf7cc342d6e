// The graphics library with its PC-9801 driver: mode, pages, clearing and the
// palette registers. Pictures themselves are written into display memory
// directly (PlaneMemory).
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace pavo {

inline constexpr int16_t kPc98Driver = 1;
inline constexpr int16_t kPc98Mode16Colours = 1;  // 640 x 400, 16 colours

// Registers the driver linked into the program. Returns its driver number;
// negative on failure.
int16_t RegisterLinkedDriver(Machine& machine);

// Enters graphics mode with the driver and mode. On success: graphics shown,
// page 0 visual and active, page 0 cleared, the text screen cleared, the text
// cursor and function-key line hidden and their former states recorded.
// Driver 1 is refused on a high-resolution machine; failures are reported
// through LastGraphError.
void InitGraph(Machine& machine, int16_t driver, int16_t mode, const std::string& driver_path);

// The code of the last failure, 0 for none; reading resets it to 0.
int16_t LastGraphError(Machine& machine);

// Later writes to the plane segments reach this page (port A6h).
void SelectActivePage(Machine& machine, uint8_t page);
// This page is displayed (port A4h).
void SelectVisualPage(Machine& machine, uint8_t page);
// The whole active page, all planes, set to colour number 0.
void ClearActivePage(Machine& machine);
// The view area (never narrowed: the whole active page) set to colour number 0.
void ClearViewArea(Machine& machine);
// Programs hardware register colour with bits 1 and 2 exchanged; a colour of
// 16 or more is ignored; only the low 4 bits of each component take effect.
void SetPaletteRegister(Machine& machine, int colour, int red, int green, int blue);
// Graphics display off; text cursor and function-key line as InitGraph
// recorded them; display memory untouched.
void LeaveGraphics(Machine& machine);

// The 8-bit intensity a register's 4-bit level is shown at: 0 black, 15
// full, 17 x the level; only the low 4 bits of what is passed count.
constexpr uint8_t ShownIntensity(int level) {
  return static_cast<uint8_t>((level & 0x0F) * 17);
}

// The hardware register that shows colour number c (bits 1 and 2 exchanged).
constexpr int HardwareColour(int colour) {
  return (colour & 0x9) | ((colour & 0x2) << 1) | ((colour & 0x4) >> 1);
}

}  // namespace pavo
