/*
 * Finds a code point by binary search in the ascending table and derives the glyph's width from
 * its byte count.
 */
#include "screen/glyphs.h"

#include <algorithm>

#include "screen/glyph_table.h"

namespace pavo {

Glyph FindGlyph(char32_t code) {
  using namespace glyph_table;
  // The 16-bit cast below would otherwise turn 0x10041 into the letter A.
  if (code > 0xFFFF) return {};
  const uint16_t* end = kCodes + kCount;
  const uint16_t* found = std::lower_bound(kCodes, end, static_cast<uint16_t>(code));
  if (found == end || *found != code) return {};
  const size_t i = static_cast<size_t>(found - kCodes);
  // 16 bytes make a width of 8, 32 bytes 16.
  const uint32_t bytes = kOffsets[i + 1] - kOffsets[i];
  return {kBits + kOffsets[i], static_cast<int>(bytes / kGlyphHeight * 8)};
}

}  // namespace pavo
