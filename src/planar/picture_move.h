// Moving a picture from one place to another, and erasing a picture at its
// place, in display memory alone. The places are those the reader's rows
// went to: rows from the place's line on, past line 399 on page 1 with
// TwoPage (and not drawn at all without it).
#pragma once

#include <cstdint>

#include "common/records.h"
#include "platform/machine.h"

namespace pavo {

// Moves Height rows of Width pixels from the old place to the new one, row
// by row, clearing what the new place does not cover of the old. Ends with
// page 0 selected.
void MovePicture(Machine& machine, uint16_t width, uint16_t height, const Origin& from,
                 const Origin& to, bool two_page);

// Clears Height rows of Width pixels at the place. Ends with page 0 selected.
void ErasePicture(Machine& machine, uint16_t width, uint16_t height, const Origin& place,
                  bool two_page);

}  // namespace pavo
