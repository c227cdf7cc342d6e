// The viewer's shared records: the picture's geometry and placement, the
// options of the command line and the palette table. Each lives in a single
// instance for the whole run (held by the viewer) and is passed by reference
// to the procedures that read or write it.
#pragma once

#include <array>
#include <cstdint>

namespace pavo {

// Where a picture is placed on the 640 x 400 screen.
enum PositionMode : uint8_t {
  TopLeft = 1,
  TopRight = 2,
  BottomLeft = 3,
  BottomRight = 4,
  FreePlacement = 5,
};

struct ViewerOptions {
  uint8_t PositionMode = BottomLeft;
  bool TwoPage = false;  // the P option: rows past line 399 go to page 1
};

// The picture's geometry and its current and pending origin. X values are the
// column times 8; Y values equal the line.
struct CelInfo {
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t ColumnBytes = 0;
  uint16_t OriginColumn = 0;
  uint16_t OriginLine = 0;
  uint16_t OriginX = 0;
  uint16_t OriginY = 0;
  uint16_t PendingColumn = 0;
  uint16_t PendingLine = 0;
  uint16_t PendingX = 0;
  uint16_t PendingY = 0;
};

// Red, green and blue intensities 0..15 (green holds whatever byte the KCF
// file stored).
struct PaletteEntry {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
};
using PaletteGroup = std::array<PaletteEntry, 16>;
using PaletteTable = std::array<PaletteGroup, 10>;

// The palette divisor.
inline constexpr uint8_t kFullBrightness = 1;
inline constexpr uint8_t kHalfBrightness = 2;

}  // namespace pavo
