// Where a picture goes: the corner rule, the clamps and free placement with
// the text cursor.
#pragma once

#include <cstdint>

#include "common/records.h"
#include "platform/machine.h"

namespace pavo {

struct Origin {
  uint16_t Column = 0;
  uint16_t Line = 0;
  uint16_t X = 0;
  uint16_t Y = 0;
};

// The corner rule for Mode 1 to 4, from Width, Height and ColumnBytes
// (16-bit arithmetic; the clamps are the caller's).
Origin CornerOrigin(const CelInfo& cel, uint8_t mode);

// Width above 632: column and x 0; Height above 400: line and y 0.
void ApplyClamps(const CelInfo& cel, Origin& origin);

// The free-placement grid.
uint16_t GridColumns(const CelInfo& cel);
uint16_t GridRows(const CelInfo& cel);

inline constexpr uint8_t kPickCancelled = 27;

// Lets the user pick the top-left cell with the cursor keys. 0 with the
// Origin fields of cel set on SPACE; 27 on ESC with them untouched.
uint8_t PickOrigin(Machine& machine, CelInfo& cel);

}  // namespace pavo
