// Glyphs of the text screen's characters: 8 x 16 for a character of one cell
// (ASCII, half-width katakana), 16 x 16 for one of two cells.
#pragma once

#include <cstdint>

namespace pavo {

inline constexpr int kGlyphHeight = 16;

struct Glyph {
  const uint8_t* Rows = nullptr;  // 16 rows of width / 8 bytes, bit 7 leftmost; nullptr: none
  int Width = 0;                  // 8 or 16
};

// The glyph of a code point, or one with rows == nullptr when the table has none.
Glyph FindGlyph(char32_t code);

}  // namespace pavo
