#include "cel/placement.h"

namespace pavo {

namespace {

// The right-hand corners start one byte column short of 80 - ColumnBytes:
// the row writer puts down whole 16-pixel words, so a row may take one byte
// more than ColumnBytes. Done in 16 bits like the machine does; a negative
// value wraps and is replaced by the clamps.
uint16_t RightColumn(const CelInfo& cel) {
  return static_cast<uint16_t>(79 - cel.ColumnBytes);
}

// The line that puts the last row on line 399.
uint16_t BottomLine(const CelInfo& cel) {
  return static_cast<uint16_t>(400 - cel.Height);
}

}  // namespace

Origin CornerOrigin(const CelInfo& cel, PositionMode mode) {
  Origin origin;
  if (mode == PositionMode::TopRight || mode == PositionMode::BottomRight) {
    origin.Column = RightColumn(cel);
    origin.X = static_cast<uint16_t>(origin.Column * 8);
  }
  if (mode == PositionMode::BottomLeft || mode == PositionMode::BottomRight) {
    origin.Line = BottomLine(cel);
    origin.Y = origin.Line;
  }
  return origin;
}

void ApplyClamps(const CelInfo& cel, Origin& origin) {
  if (cel.Width > 632) {
    origin.Column = 0;
    origin.X = 0;
  }
  if (cel.Height > 400) {
    origin.Line = 0;
    origin.Y = 0;
  }
}

Origin CornerPlace(const CelInfo& cel, PositionMode mode) {
  Origin origin = CornerOrigin(cel, mode);
  ApplyClamps(cel, origin);
  return origin;
}

uint16_t GridColumns(const CelInfo& cel) {
  return cel.Width <= 632 ? static_cast<uint16_t>(80 - cel.ColumnBytes) : 1;
}

uint16_t GridRows(const CelInfo& cel) {
  return cel.Height <= 400 ? static_cast<uint16_t>((400 - cel.Height) / 16 + 1) : 1;
}

}  // namespace pavo
