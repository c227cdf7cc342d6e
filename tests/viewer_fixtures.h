// Fixtures of the viewer's tests: CEL and KCF files made here, key scripts in
// the program's own key names, a run of the viewer in-process with a look at the
// machine at every key wait, and the picture as the row writer alone draws it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cel/placement.h"
#include "host/key_script.h"
#include "planar/planar_row.h"
#include "platform/graphics.h"
#include "support/cel_files.h"
#include "support/test_machine.h"
#include "viewer/viewer.h"

namespace pavo::testing {

// Every colour number in stripes that differ from row to row, so a picture
// drawn at a wrong place or from wrong rows never matches.
inline int Stripes(int x, int y) {
  return (x / 3 + y) % 15 + 1;
}

inline std::vector<uint8_t> StripedCel(uint16_t width, uint16_t height) {
  return CelBytes(width, height, Stripes);
}

// Ten groups that differ in every entry: red is the group, green the colour
// number, blue both mixed.
inline PaletteEntry KcfEntry(int group, int colour) {
  return {static_cast<uint8_t>(group + 3), static_cast<uint8_t>(colour),
          static_cast<uint8_t>((group * 5 + colour) & 15)};
}

inline std::vector<uint8_t> KcfBytes() {
  return KcfBytes(KcfEntry);
}

// The registers as ApplyPalette leaves them for the group at the brightness;
// group -1 stands for the grey ramp's group 0.
inline bool PaletteShows(const Machine& machine, int group, int brightness) {
  for (int k = 0; k < 16; ++k) {
    const PaletteEntry e = group < 0
                               ? PaletteEntry{static_cast<uint8_t>(k), static_cast<uint8_t>(k),
                                              static_cast<uint8_t>(k)}
                               : KcfEntry(group, k);
    const PaletteRegister& r = machine.Palette[HardwareColour(k)];
    if (r.Red != e.Red / brightness || r.Green != e.Green / brightness ||
        r.Blue != e.Blue / brightness) {
      return false;
    }
  }
  return true;
}

// Key groups from a key script in the program's own names (--keys=SCRIPT):
// tokens separated by blanks are typed at successive waits, tokens joined by
// "+" at the same wait.
inline std::deque<KeyGroup> Keys(const std::string& script) {
  std::deque<KeyGroup> groups;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(script, groups, error)) << script << ": " << error;
  return groups;
}

struct ViewerRun;

// Types one group of the key script at each wait, as the program's key
// script does, after letting the test look at the machine (wait 0 is the
// first wait of the run). Used-up keys act as STOP.
struct WatchingHost : RecordingHost {
  std::deque<KeyGroup> Script;
  std::function<void(int)> AtWait;
  int Waits = 0;
  void WaitForKey(Machine& machine) override {
    if (AtWait) AtWait(Waits);
    ++Waits;
    TypeNextGroup(machine, Script);
  }
};

struct ViewerRun {
  WatchingHost Host;
  std::unique_ptr<Machine> Pc = NewMachine(&Host);
  Viewer Program;
  int Code = -1;
};

// Runs the viewer on the arguments with the key script; used-up keys act as
// STOP (exit code 255).
inline std::unique_ptr<ViewerRun> RunViewer(
    const std::vector<std::string>& arguments, const std::string& keys = "",
    const std::function<void(ViewerRun&, int)>& at_wait = {},
    const std::function<void(Machine&)>& set_up = {}) {
  auto run = std::make_unique<ViewerRun>();
  run->Pc->Dos.Arguments = arguments;
  run->Host.Script = Keys(keys);
  ViewerRun* self = run.get();
  if (at_wait) self->Host.AtWait = [self, at_wait](int wait) { at_wait(*self, wait); };
  if (set_up) set_up(*run->Pc);
  run->Code = RunUntilExit([self] { StartUp(*self->Pc, self->Program); });
  return run;
}

// The lines of a CR LF transcript.
inline std::vector<std::string> TranscriptLines(const std::string& transcript) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = transcript.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(transcript.substr(start, end - start));
  }
  lines.push_back(transcript.substr(start));
  return lines;
}

inline bool HasLine(const std::string& transcript, const std::string& line) {
  const auto lines = TranscriptLines(transcript);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Both graphics pages as the row writer alone leaves them for the picture at
// the corner (with the reader's clamps, its 800-row cut and the 400-row cut
// without TwoPage), on cleared pages.
struct Pages {
  uint8_t Bytes[2][4][kPlaneBytes] = {};
  bool operator==(const Pages& other) const {
    return std::memcmp(Bytes, other.Bytes, sizeof Bytes) == 0;
  }
};

inline std::unique_ptr<Pages> PagesOf(const Machine& machine) {
  auto pages = std::make_unique<Pages>();
  std::memcpy(pages->Bytes, machine.Display.Planes, sizeof pages->Bytes);
  return pages;
}

inline std::unique_ptr<Pages> DrawnAtCorner(const std::vector<uint8_t>& cel_bytes,
                                            PositionMode mode, bool two_page) {
  auto machine = NewMachine();
  CelInfo cel;
  cel.Width = static_cast<uint16_t>(cel_bytes[0] | cel_bytes[1] << 8);
  cel.Height = static_cast<uint16_t>(cel_bytes[2] | cel_bytes[3] << 8);
  cel.ColumnBytes = static_cast<uint8_t>((cel.Width + 7) / 8);
  Origin origin = CornerOrigin(cel, mode);
  ApplyClamps(cel, origin);
  const int row_bytes = (cel.Width + 1) / 2;
  const int rows = std::min<int>(cel.Height, two_page ? 800 : 400);
  std::vector<uint8_t> row(static_cast<std::size_t>(row_bytes) + 16);
  for (int r = 0; r < rows; ++r) {
    std::fill(row.begin(), row.end(), 0);
    std::memcpy(row.data(), cel_bytes.data() + 4 + static_cast<std::size_t>(r) * row_bytes,
                static_cast<std::size_t>(row_bytes));
    const int line = origin.Y + r;
    SelectActivePage(*machine, static_cast<uint8_t>(line / 400));
    WritePlanarRow(*machine, cel.Width, static_cast<uint16_t>(line % 400), origin.X, row.data());
  }
  SelectActivePage(*machine, 0);
  return PagesOf(*machine);
}

}  // namespace pavo::testing
