// The CEL reader: a four-byte header and packed 4-bit rows, streamed in
// chunks straight into display memory.
#pragma once

#include <cstdint>
#include <string>

#include "common/records.h"
#include "platform/machine.h"

namespace pavo {

// The 8-pixel byte columns a picture of this width covers: the width made
// even, divided by 8 and rounded up (640 gives 80, 9 gives 2).
constexpr uint8_t ColumnBytesFor(uint16_t width) {
  const unsigned even = width + width % 2u;
  return static_cast<uint8_t>(even / 8 + (even % 8 != 0 ? 1 : 0));
}

// The size report: Width, " x ", Height and " pixcel".
std::string SizeReport(uint16_t width, uint16_t height);

// Reads the CEL file at path, writes the size report, places the picture by
// mode and draws it. Success; TooWide for a Width above 640 (nothing placed
// or drawn); the DOS error number of a failed open, of a read that failed
// (the rows read before it stay drawn) or of a failed close; ShortHeader for
// a header that ends early.
ReadResult ReadCel(Machine& machine, CelInfo& cel, const ViewerOptions& options,
                   const std::string& path, PositionMode mode);

}  // namespace pavo
