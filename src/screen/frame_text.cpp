// Each glyph byte becomes a mask of eight bytes that picks the colour where
// its bits are set.
#include "screen/frame_text.h"

#include <algorithm>
#include <cstring>

#include "screen/frame_layout.h"

namespace pavo {

namespace {

using namespace frame_layout;

// For every glyph byte, FFh in the byte of each set pixel, leftmost (bit 7)
// at the lowest address.
struct ByteMasks {
  uint8_t Bytes[256][8];
};

constexpr ByteMasks MakeByteMasks() {
  ByteMasks masks{};
  for (int value = 0; value < 256; ++value) {
    for (int pixel = 0; pixel < 8; ++pixel)
      masks.Bytes[value][pixel] = (value >> (7 - pixel) & 1) != 0 ? 0xFF : 0x00;
  }
  return masks;
}

constexpr ByteMasks kByteMasks = MakeByteMasks();

// Eight pixels at out take the colour where the glyph byte's bits are set.
void Blend(uint8_t* out, uint8_t glyph_byte, uint64_t colour) {
  uint64_t mask, pixels;
  std::memcpy(&mask, kByteMasks.Bytes[glyph_byte], sizeof mask);
  std::memcpy(&pixels, out, sizeof pixels);
  pixels = (pixels & ~mask) | (colour & mask);
  std::memcpy(out, &pixels, sizeof pixels);
}

// The rows of the empty box shown for a character without a glyph, as glyph
// bytes of its (up to two) 8-pixel parts: the box's top and bottom, and its
// sides.
struct BoxRows {
  uint8_t Edge[2];
  uint8_t Sides[2];
};

BoxRows BoxOf(int cells) {
  if (cells == 1) return {{0x7E, 0}, {0x42, 0}};
  return {{0x7F, 0xFE}, {0x40, 0x02}};
}

// Beyond Unicode: FindGlyph has none for it, as a fresh slot of the cache says.
constexpr char32_t kNoCode = 0xFFFFFFFF;

}  // namespace

GlyphCache::GlyphCache() {
  std::fill(std::begin(codes_), std::end(codes_), kNoCode);
}

namespace {

// A glyph's rows of kParts bytes over the kHeight pixel rows of a text row
// at out, unrolled so that each pixel row's glyph row is a constant.
template <int kHeight, int kParts>
void BlendGlyph(uint8_t* out, const uint8_t* rows, int bytes_per_row, uint64_t colour) {
#pragma GCC unroll 20
  for (int dy = 0; dy < kHeight; ++dy) {
    const int glyph_row = GlyphRowAt(dy, kHeight);
    if (glyph_row < 0) continue;
    for (int part = 0; part < kParts; ++part) {
      Blend(out + dy * kFrameWidth + part * 8, rows[glyph_row * bytes_per_row + part], colour);
    }
  }
}

}  // namespace

template <int kHeight>
void TextRows::ChooseBlend() {
  blend_[0] = BlendGlyph<kHeight, 1>;
  blend_[1] = BlendGlyph<kHeight, 2>;
}

TextRows::TextRows(const Machine& machine, Frame& frame)
    : console_(machine.Console),
      frame_(frame),
      count_(TextLines(machine.Console)),
      height_(TextRowHeight(count_)) {
  if (height_ == TextRowHeight(20)) {
    ChooseBlend<TextRowHeight(20)>();
  } else if (height_ == TextRowHeight(31)) {
    ChooseBlend<TextRowHeight(31)>();
  } else {
    ChooseBlend<TextRowHeight(25)>();
  }
}

// The glyph of code over `cells` cells at pixel (x, y) of a text row; a
// character without a glyph shows as an empty box of its cells. The rows of
// every line mode end within the frame.
void TextRows::DrawGlyph(char32_t code, int cells, int x, int y, uint8_t colour) {
  const uint64_t colour8 = colour * 0x0101010101010101ull;
  const Glyph glyph = cache_.Find(code);
  const int parts_on_screen = std::min(cells * 8, kFrameWidth - x) / 8;
  auto& pixels = frame_.Pixels;
  if (glyph.Rows == nullptr) {
    const BoxRows box = BoxOf(cells);
    for (int dy = 1; dy <= height_ - 2; ++dy) {
      const uint8_t* bytes = dy == 1 || dy == height_ - 2 ? box.Edge : box.Sides;
      for (int part = 0; part < parts_on_screen; ++part)
        Blend(&pixels[y + dy][x + part * 8], bytes[part], colour8);
    }
    return;
  }
  const int bytes_per_row = glyph.Width / 8;
  const int parts = std::min(parts_on_screen, bytes_per_row);
  blend_[parts - 1](&pixels[y][x], glyph.Rows, bytes_per_row, colour8);
}

void TextRows::DrawCharacters(int row) {
  const TextCell* cells = console_.Cells[row];
  char32_t any = 0;
  for (int column = 0; column < kTextColumns; ++column) any |= cells[column].Ch;
  if (any == 0) return;
  const int y = row * height_;
  for (int column = 0; column < kTextColumns; ++column) {
    const TextCell& cell = cells[column];
    if (cell.Ch == 0 || cell.WideRight) continue;
    DrawGlyph(cell.Ch, cell.WideLeft ? 2 : 1, column * 8, y, kFrameTextWhite);
  }
}

void TextRows::DrawFunctionKeyLine(int row) {
  const int y = row * height_;
  for (size_t f = 0; f < kLabels.size(); ++f) {
    const int x = (kFieldColumns[f] - 1) * 8;
    for (int dy = 0; dy < height_; ++dy)
      std::memset(&frame_.Pixels[y + dy][x], kFrameTextWhite, kFieldCells * 8);
    for (size_t i = 0; i < kLabels[f].size(); ++i) {
      DrawGlyph(static_cast<unsigned char>(kLabels[f][i]), 1, x + static_cast<int>(i) * 8, y,
                kFrameBlack);
    }
  }
}

void TextRows::Draw(int row) {
  if (console_.FunctionKeyLine && row == count_ - 1) {
    DrawFunctionKeyLine(row);
  } else {
    DrawCharacters(row);
  }
}

}  // namespace pavo
