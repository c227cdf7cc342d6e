#include "platform/machine.h"

namespace pavo {

HostPort& Host(Machine& machine) {
  static HostPort quiet_host;
  return machine.Host != nullptr ? *machine.Host : quiet_host;
}

namespace {

// The PC-9801's 16-colour default palette, in the hardware's numbering (bit 0
// blue, bit 1 red, bit 2 green, bit 3 intensity).
constexpr PaletteRegister kDefaultPalette[16] = {
    {0, 0, 0},  {0, 0, 7},   {7, 0, 0},   {7, 0, 7},    {0, 7, 0},  {0, 7, 7},
    {7, 7, 0},  {7, 7, 7},   {4, 4, 4},   {0, 0, 15},   {15, 0, 0}, {15, 0, 15},
    {0, 15, 0}, {0, 15, 15}, {15, 15, 0}, {15, 15, 15},
};

}  // namespace

void ResetMachine(Machine& machine) {
  for (auto& page : machine.Display.Planes) {
    for (auto& plane : page) {
      for (auto& byte : plane) byte = 0;
    }
  }
  machine.Display.AccessPage = 0;
  machine.Display.DisplayPage = 0;
  for (int i = 0; i < 16; ++i) machine.Palette[i] = kDefaultPalette[i];

  GraphicsState& g = machine.Graphics;
  g.DriverRegistered = false;
  g.GraphicsOn = false;
  g.LastError = 0;
  g.Recorded = false;

  ConsoleState& c = machine.Console;
  const bool bit9 = c.ReportsBit9Feature;
  c = ConsoleState{};
  c.ReportsBit9Feature = bit9;
}

[[noreturn]] void ExitProcess(Machine& machine, int code) {
  // The console's own exit step gives back the key definitions of the
  // special keys; nothing of it is visible in the model.
  (void)machine;
  throw ProcessExit{code};
}

uint8_t* PlaneMemory(Machine& machine, uint16_t segment) {
  int index = 0;
  switch (segment) {
    case kBluePlane:
      index = 0;
      break;
    case kRedPlane:
      index = 1;
      break;
    case kGreenPlane:
      index = 2;
      break;
    case kIntensityPlane:
      index = 3;
      break;
    default:
      return nullptr;
  }
  return machine.Display.Planes[machine.Display.AccessPage & 1][index];
}

void OutPort(Machine& machine, uint16_t port, uint8_t value) {
  // Only bit 0 selects the page on either port.
  if (port == kPortAccessPage) machine.Display.AccessPage = value & 1;
  if (port == kPortDisplayPage) machine.Display.DisplayPage = value & 1;
}

}  // namespace pavo
