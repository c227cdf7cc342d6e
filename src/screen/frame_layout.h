// Where the text screen lies on the 400 lines of a frame: the height of a
// text row in each line mode, the glyph row shown on each of its pixel rows,
// and the fields of the function-key line.
#pragma once

#include <array>
#include <string_view>

#include "platform/machine.h"
#include "screen/glyphs.h"

namespace pavo::frame_layout {

// The physical rows of the console: 20, 25 or 31 (anything else shows as 25).
inline int TextLines(const ConsoleState& console) {
  return console.TextLines == 20 || console.TextLines == 31 ? console.TextLines : 25;
}

// Pixel rows of one text row: 16 in 25-line mode, 20 in 20-line mode (the
// glyph centred in its row) and 12 in 31-line mode (the glyph's rows thinned
// to twelve), so that every mode's rows fit the 400 lines.
constexpr int TextRowHeight(int text_lines) {
  if (text_lines == 20) return 20;
  if (text_lines == 31) return 12;
  return 16;
}

static_assert(20 * TextRowHeight(20) <= 400 && 25 * TextRowHeight(25) <= 400 &&
              31 * TextRowHeight(31) <= 400);

// The glyph row shown on pixel row y of a text row, or -1 for none.
constexpr int GlyphRowAt(int y, int row_height) {
  if (row_height >= kGlyphHeight) {
    const int row = y - (row_height - kGlyphHeight) / 2;
    return row >= 0 && row < kGlyphHeight ? row : -1;
  }
  return y * kGlyphHeight / row_height;
}

// The function-key line: the labels of f.1 to f.10 in fields of six cells,
// reverse video, five fields either side of a gap.
inline constexpr int kFieldCells = 6;
inline constexpr std::array<std::string_view, 10> kLabels = {"C1",   "CU",  "CA",  "S1",  "SU",
                                                             "VOID", "NWL", "INS", "REP", "^Z"};
inline constexpr std::array<int, 10> kFieldColumns = {5, 12, 19, 26, 33, 43, 50, 57, 64, 71};

}  // namespace pavo::frame_layout
