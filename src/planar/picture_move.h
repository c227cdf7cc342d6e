// Moving a picture that stands at a corner to another corner, and erasing a
// picture where a corner placement put it, in display memory alone.
#pragma once

#include <cstdint>

#include "common/records.h"
#include "platform/machine.h"

namespace pavo {

inline constexpr uint8_t kMoveTooWide = 10;

// Moves the picture from its Origin to CornerOrigin(NewMode), writing the
// size report first; sets the Pending fields. 10 (nothing changed) for a
// Width above 320, else 0.
uint8_t MovePicture(Machine& machine, CelInfo& cel, const ViewerOptions& options, uint8_t new_mode);

// Clears the picture where the corner rule of Mode put it, on both pages for
// a tall picture with TwoPage. Always 0.
uint8_t ErasePicture(Machine& machine, const CelInfo& cel, const ViewerOptions& options,
                     uint8_t mode);

}  // namespace pavo
