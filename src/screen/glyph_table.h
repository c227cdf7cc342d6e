// The text screen's glyphs as made at build time from Unifont's Japanese
// glyphs (tools/make_glyphs.cpp writes the definitions).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pavo::glyph_table {

// Code points with a glyph, ascending (all lie in Unicode's first plane).
extern const uint16_t kCodes[];
extern const size_t kCount;
// Glyph i is the bytes kBits[kOffsets[i]] to kBits[kOffsets[i + 1]]: 16 rows
// of one byte (8 pixels wide) or two bytes (16 pixels wide), bit 7 leftmost.
extern const uint32_t kOffsets[];
extern const uint8_t kBits[];

}  // namespace pavo::glyph_table
