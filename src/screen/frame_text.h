// The text screen drawn over the graphics one text row at a time, eight
// pixels at once, so that a row is drawn while its graphics are fresh in the
// cache.
#pragma once

#include <cstdint>

#include "screen/frame.h"
#include "screen/glyphs.h"

namespace pavo {

// The glyphs found during one compose, by the low eight bits of their code,
// since a screen mostly repeats a few characters.
class GlyphCache {
 public:
  GlyphCache();
  Glyph Find(char32_t code) {
    const unsigned slot = code & 0xFF;
    if (codes_[slot] != code) {
      codes_[slot] = code;
      glyphs_[slot] = FindGlyph(code);
    }
    return glyphs_[slot];
  }

 private:
  char32_t codes_[256];
  Glyph glyphs_[256] = {};
};

class TextRows {
 public:
  TextRows(const Machine& machine, Frame& frame);
  // The physical rows of the console's mode and the pixel rows of each.
  int Count() const { return count_; }
  int Height() const { return height_; }
  // Row row's characters in white, or the function-key line when it is the
  // last row and shown.
  void Draw(int row);

 private:
  // The rows of a glyph of 8 or 16 pixels (parts) at out, a text row's top.
  using BlendRows = void (*)(uint8_t* out, const uint8_t* rows, int bytes_per_row, uint64_t colour);

  template <int kHeight>
  void ChooseBlend();
  void DrawGlyph(char32_t code, int cells, int x, int y, uint8_t colour);
  void DrawCharacters(int row);
  void DrawFunctionKeyLine(int row);

  const ConsoleState& console_;
  Frame& frame_;
  int count_;
  int height_;
  BlendRows blend_[2];  // by parts, for the row height
  GlyphCache cache_;
};

}  // namespace pavo
