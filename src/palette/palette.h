// The KCF palette file, the grey ramp and the programming of the palette
// registers at a brightness.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/records.h"
#include "platform/machine.h"

namespace pavo {

// Ten groups of sixteen two-byte records: red in the high nibble of the
// first byte and blue in its low nibble, green the whole second byte.
inline constexpr int kKcfBytes = 320;

// The names the viewer looks for beside a picture, in this order.
inline constexpr std::string_view kKcfPattern = "*.KCF";
inline constexpr std::string_view kCcbPattern = "*.CCB";

void DecodeKcf(const uint8_t (&bytes)[kKcfBytes], PaletteTable& table);
// The file's bytes for the table; red and blue keep their low four bits.
void EncodeKcf(const PaletteTable& table, uint8_t (&bytes)[kKcfBytes]);

// Fills the table from the KCF file's 320 bytes. Success, or the DOS error
// number of the failed open, read or close (the table untouched on a failed
// open or read). A failed read puts the host's errno in *host_error.
ReadResult ReadKcf(PaletteTable& table, const std::string& path, int* host_error = nullptr);

// The palette file found for a picture when none is named, and the pattern
// it was found by.
struct KcfFound {
  std::string Path;          // empty: none was found
  std::string_view Pattern;  // kKcfPattern or kCcbPattern; empty when none was found
};

// The palette file for a picture when none is named: the directory part of
// the picture's path followed by the first entry that matches *.KCF, else
// the first that matches *.CCB; neither when there is neither.
KcfFound FindKcfFor(const std::string& cel_path);

// Groups 0 to 4 rise from black to white, groups 5 to 9 fall.
void FillGreyRamp(PaletteTable& table);

// Programs the sixteen registers from the group, each component divided by
// the brightness; a brightness of 0 does nothing.
void ApplyPalette(Machine& machine, const PaletteTable& table, uint8_t group,
                  Brightness brightness);

// The 8-bit colour the screen shows for the entry applied at the brightness:
// each component divided as ApplyPalette divides it, then shown as its
// palette register shows it.
struct ShownRgb {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
};
ShownRgb ShownColour(const PaletteEntry& entry, Brightness brightness);

}  // namespace pavo
