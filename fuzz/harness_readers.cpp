/*
 * Feeds raw input to the CEL loader, the KCF loader and the path splitter, and checks the rules
 * their results must keep. The two loaders read the input from a file in memory that WriteScratch
 * refills and ScratchFile names. Both work on one static Machine, which FreshMachine resets, so
 * nothing of an earlier input is left in it. The path splitter needs neither file nor machine.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cel/cel_reader.h"
#include "fuzz/harness.h"
#include "palette/palette.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace pavo::fuzz {

namespace {

// One scratch file per process, rewritten for each input: a file in memory
// that the readers open by its /proc path, so that nothing is left on disk
// however the process ends.
int ScratchFd() {
  static const int fd = ::memfd_create("INPUT.CEL", MFD_CLOEXEC);
  Check(fd >= 0, "scratch file");
  return fd;
}

// The path holds the descriptor's number, so it is good only while that descriptor stays open.
const std::string& ScratchFile() {
  static const std::string path = "/proc/self/fd/" + std::to_string(ScratchFd());
  return path;
}

// Emptying comes first so that a shorter input keeps no tail of the last one. pwrite may take
// fewer bytes than asked, hence the loop.
void WriteScratch(const uint8_t* data, std::size_t size) {
  Check(::ftruncate(ScratchFd(), 0) == 0, "scratch file emptied");
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(ScratchFd(), data + done, size - done, static_cast<off_t>(done));
    Check(n > 0, "scratch file written");
    done += static_cast<std::size_t>(n);
  }
}

Machine& FreshMachine() {
  static auto machine = std::make_unique<Machine>();
  ResetMachine(*machine);
  return *machine;
}

}  // namespace

// The input is a mode byte, a key count, the keys and then the CEL file.
void RunCelInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return;
  // The remainder picks one of modes 1 to 5 and the top bit sets TwoPage: 0x83 is 131, which gives
  // mode 2 with two pages.
  const auto mode = static_cast<PositionMode>(data[0] % 5 + 1);
  ViewerOptions options;
  options.PositionMode = mode;
  options.TwoPage = (data[0] & 0x80) != 0;
  std::size_t keys = data[1];
  // With size 10 and a count of 200, keys becomes 8 and the file is empty.
  if (keys > size - 2) keys = size - 2;
  Machine& machine = FreshMachine();
  TypeKeyBytes(machine, std::span<const uint8_t>(data + 2, keys));
  WriteScratch(data + 2 + keys, size - 2 - keys);

  CelInfo cel;
  bool ended = false;
  ReadResult result = ReadResult::Success;
  try {
    result = ReadCel(machine, cel, options, ScratchFile(), mode);
  } catch (const ProcessExit& exit) {
    // Free placement that runs out of keys meets STOP.
    Check(exit.Code == 255, "only STOP ends a load");
    ended = true;
  }
  // After an exit, result still holds its initial Success, so the checks below would judge a load
  // that never returned.
  if (ended) return;
  Check(machine.Display.AccessPage == 0, "page 0 selected after a load");
  Check(machine.Display.DisplayPage == 0, "page 0 shown after a load");
  const std::size_t file_size = size - 2 - keys;
  if (file_size < 4) Check(result == ReadResult::ShortHeader, "a short header gives 100");
  if (result == ReadResult::Success) {
    Check(cel.Width <= 640, "accepted pictures fit the screen");
    // Width 0 stops after the size report, before Height is lowered.
    Check(cel.Width == 0 || cel.Height <= 800, "Height lowered to 800");
    Check(cel.Current.X % 8 == 0 && cel.Current.X == cel.Current.Column * 8,
          "origin on a byte column");
  }
}

// Each input is a readable file whatever its length, so even an empty one must load.
void RunKcfInput(const uint8_t* data, std::size_t size) {
  WriteScratch(data, size);
  Machine& machine = FreshMachine();
  PaletteTable table;
  Check(ReadKcf(table, ScratchFile()) == ReadResult::Success, "a readable KCF file loads");
  for (std::size_t g = 0; g < table.size(); ++g) {
    for (std::size_t k = 0; k < 16; ++k) {
      const PaletteEntry& e = table[g][k];
      Check(e.Red <= 15 && e.Blue <= 15, "red and blue are nibbles");
      // Each entry takes two bytes. Group 1, entry 3 starts at 38: a file of 38 bytes leaves it
      // black, and one of 39 bytes still leaves its green 0.
      const std::size_t at = 32 * g + 2 * k;
      if (at >= size) Check(e.Red == 0 && e.Green == 0 && e.Blue == 0, "missing entries black");
      if (at + 1 >= size) Check(e.Green == 0, "a missing green is 0");
    }
    for (uint8_t brightness = 0; brightness <= 2; ++brightness) {
      ApplyPalette(machine, table, static_cast<uint8_t>(g), static_cast<Brightness>(brightness));
    }
  }
  for (const PaletteRegister& r : machine.Palette) {
    Check(r.Red <= 15 && r.Green <= 15 && r.Blue <= 15, "registers hold 4 bits");
  }
}

void RunPathSplitInput(const uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const PathParts parts = SplitPath(path);
  Check(path.substr(0, parts.Directory.size()) == parts.Directory, "directory is the path's start");
  const std::string_view rest = path.substr(parts.Directory.size());
  Check(rest.substr(0, parts.Name.size()) == parts.Name, "name follows the directory");
  Check(parts.Extension.empty() || parts.Extension[0] == '.', "extension starts at a dot");
  // The bound is in bytes: four characters of up to four bytes each.
  Check(parts.Extension.size() <= 4 * 4, "extension of at most four characters");
}

}  // namespace pavo::fuzz
