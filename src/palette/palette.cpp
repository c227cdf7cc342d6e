#include "palette/palette.h"

#include "platform/dos.h"
#include "platform/graphics.h"

namespace pavo {

namespace {

// Every kind of directory entry: read-only, hidden, system, volume label,
// directory and archive.
constexpr uint8_t kAnyEntry =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory | kAttrArchive;

// A component as the register receives it at a brightness, divided by it
// (the register keeps its low four bits).
int LevelAt(uint8_t component, Brightness brightness) {
  return component / static_cast<int>(brightness);
}

}  // namespace

void DecodeKcf(const uint8_t (&bytes)[kKcfBytes], PaletteTable& table) {
  for (int i = 0; i < kKcfBytes / 2; ++i) {
    PaletteEntry& entry = table[i / 16][i % 16];
    entry.Red = static_cast<uint8_t>(bytes[2 * i] >> 4);
    entry.Blue = static_cast<uint8_t>(bytes[2 * i] & 0x0F);
    entry.Green = bytes[2 * i + 1];
  }
}

void EncodeKcf(const PaletteTable& table, uint8_t (&bytes)[kKcfBytes]) {
  for (int i = 0; i < kKcfBytes / 2; ++i) {
    const PaletteEntry& entry = table[i / 16][i % 16];
    bytes[2 * i] = static_cast<uint8_t>((entry.Red & 0x0F) << 4 | (entry.Blue & 0x0F));
    bytes[2 * i + 1] = entry.Green;
  }
}

ReadResult ReadKcf(PaletteTable& table, const std::string& path, int* host_error) {
  // Records beyond the end of a short file read as black.
  uint8_t bytes[kKcfBytes] = {};
  DosFile file;
  const uint8_t opened = OpenForReading(path, file);
  if (opened != 0) return static_cast<ReadResult>(opened);
  // One read; a short count leaves the rest of the buffer black. A read that
  // fails is the reader's failure, as a failed open is.
  ReadFromHandle(file, bytes, kKcfBytes);
  if (file.ReadError != 0) {
    if (host_error != nullptr) *host_error = file.HostError;
    CloseFile(file);
    return static_cast<ReadResult>(file.ReadError);
  }
  DecodeKcf(bytes, table);
  return static_cast<ReadResult>(CloseFile(file));
}

KcfFound FindKcfFor(const std::string& cel_path) {
  const std::string directory = SplitPath(cel_path).Directory;
  for (std::string_view pattern : {kKcfPattern, kCcbPattern}) {
    const FindResult found = FindFirst(directory + std::string(pattern), kAnyEntry);
    if (found.Error == 0) return {directory + found.Name, pattern};
  }
  return {};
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
    SetPaletteRegister(machine, k, LevelAt(entry.Red, brightness), LevelAt(entry.Green, brightness),
                       LevelAt(entry.Blue, brightness));
  }
}

ShownRgb ShownColour(const PaletteEntry& entry, Brightness brightness) {
  return {ShownIntensity(LevelAt(entry.Red, brightness)),
          ShownIntensity(LevelAt(entry.Green, brightness)),
          ShownIntensity(LevelAt(entry.Blue, brightness))};
}

}  // namespace pavo
