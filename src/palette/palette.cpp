#include "palette/palette.h"

#include "platform/dos.h"
#include "platform/graphics.h"

namespace pavo {

namespace {

// Ten groups of sixteen two-byte records.
constexpr uint16_t kKcfBytes = 320;

}  // namespace

ReadResult ReadKcf(PaletteTable& table, const std::string& path) {
  // Records beyond the end of a short file read as black.
  uint8_t bytes[kKcfBytes] = {};
  DosFile file;
  const uint8_t opened = OpenForReading(path, file);
  if (opened != 0) return static_cast<ReadResult>(opened);
  // One read; a short count leaves the rest of the buffer black. A read that
  // fails is the reader's failure, as a failed open is.
  ReadFromHandle(file, bytes, kKcfBytes);
  if (file.ReadError != 0) {
    CloseFile(file);
    return static_cast<ReadResult>(file.ReadError);
  }
  for (int i = 0; i < kKcfBytes / 2; ++i) {
    PaletteEntry& entry = table[i / 16][i % 16];
    entry.Red = static_cast<uint8_t>(bytes[2 * i] >> 4);
    entry.Blue = static_cast<uint8_t>(bytes[2 * i] & 0x0F);
    entry.Green = bytes[2 * i + 1];
  }
  return static_cast<ReadResult>(CloseFile(file));
}

void FillGreyRamp(PaletteTable& table) {
  for (int group = 0; group < 10; ++group) {
    for (int k = 0; k < 16; ++k) {
      const auto level = static_cast<uint8_t>(group < 5 ? k : 15 - k);
      table[group][k] = PaletteEntry{level, level, level};
    }
  }
}

void ApplyPalette(Machine& machine, const PaletteTable& table, uint8_t group,
                  Brightness brightness) {
  const int divisor = static_cast<int>(brightness);
  // A group beyond the table would read past it: nothing is programmed.
  if (divisor == 0 || group >= table.size()) return;
  for (int k = 0; k < 16; ++k) {
    const PaletteEntry& entry = table[group][k];
    SetPaletteRegister(machine, k, entry.Red / divisor, entry.Green / divisor,
                       entry.Blue / divisor);
  }
}

}  // namespace pavo
