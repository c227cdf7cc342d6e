// The viewer's shared records: the picture's geometry and placement, the
// options of the command line and the palette table. Each lives in a single
// instance for the whole run (held by the viewer) and is passed by reference
// to the procedures that read or write it.
#pragma once

#include <array>
#include <cstdint>

namespace pavo {

// Where a picture is placed on the 640 x 400 screen; the numbers are those of
// the option words -1 to -5.
enum class PositionMode : uint8_t {
  TopLeft = 1,
  TopRight = 2,
  BottomLeft = 3,
  BottomRight = 4,
  FreePlacement = 5,
};

struct ViewerOptions {
  pavo::PositionMode PositionMode = pavo::PositionMode::BottomLeft;
  bool TwoPage = false;  // the P option: rows past line 399 go to page 1
};

// A place on the screen: the left edge in byte columns and in pixels (the
// column times 8) and the top line (Y equals the line).
struct Origin {
  uint16_t Column = 0;
  uint16_t Line = 0;
  uint16_t X = 0;
  uint16_t Y = 0;
};

// The picture's geometry, where it stands and where a move takes it.
struct CelInfo {
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t ColumnBytes = 0;
  Origin Current;
  Origin Pending;
};

// What a file reader gives back: Success; the DOS error number of a failed
// open, header read or close; ShortHeader for a file that ends before its
// header was read whole; TooWide for a picture wider than the screen.
enum class ReadResult : uint8_t {
  Success = 0,
  FileNotFound = 2,
  PathNotFound = 3,
  AccessDenied = 5,
  ShortHeader = 100,
  TooWide = 255,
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
enum class Brightness : uint8_t {
  Full = 1,
  Half = 2,
};

}  // namespace pavo
