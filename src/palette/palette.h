// The KCF palette file, the grey ramp and the programming of the palette
// registers at a brightness.
#pragma once

#include <cstdint>
#include <string>

#include "common/records.h"
#include "platform/machine.h"

namespace pavo {

// Fills the table from the KCF file's 320 bytes. Success, or the DOS error
// number of the failed open, read or close (the table untouched on a failed
// open or read).
ReadResult ReadKcf(PaletteTable& table, const std::string& path);

// Groups 0 to 4 rise from black to white, groups 5 to 9 fall.
void FillGreyRamp(PaletteTable& table);

// Programs the sixteen registers from the group, each component divided by
// the brightness; a brightness of 0 does nothing.
void ApplyPalette(Machine& machine, const PaletteTable& table, uint8_t group,
                  Brightness brightness);

}  // namespace pavo
