// Where a picture goes: the corner rule, the clamps and free placement with
// the text cursor.
#pragma once

#include <cstdint>

#include "common/records.h"
#include "platform/machine.h"

namespace pavo {

// The corner rule for the four corners, from Width, Height and ColumnBytes
// (16-bit arithmetic; the clamps are the caller's).
Origin CornerOrigin(const CelInfo& cel, PositionMode mode);

// Width above 632: column and x 0; Height above 400: line and y 0.
void ApplyClamps(const CelInfo& cel, Origin& origin);

// Where the reader puts the picture at a corner: the corner rule, then the
// clamps. The move and the erase find the picture's places by it.
Origin CornerPlace(const CelInfo& cel, PositionMode mode);

// The free-placement grid.
uint16_t GridColumns(const CelInfo& cel);
uint16_t GridRows(const CelInfo& cel);

inline constexpr uint8_t kPickCancelled = 27;

// Lets the user pick the top-left cell with the cursor keys. 0 with the
// current origin of cel set on SPACE; 27 on ESC with it untouched.
uint8_t PickOrigin(Machine& machine, CelInfo& cel);

}  // namespace pavo
