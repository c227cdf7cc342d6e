// Test support: a PNG file decoded with libpng into its palette indices (one
// a byte, whether stored in 4 or 8 bits) and palette, as stored, so that
// tests can check screenshots pixel by pixel.
#pragma once

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

namespace pavo::testing {

struct DecodedPng {
  bool Ok = false;
  std::string Error;
  int Width = 0;
  int Height = 0;
  int BitDepth = 0;
  std::vector<std::array<uint8_t, 3>> Palette;
  std::vector<uint8_t> Indices;  // width x height, row by row

  int Index(int x, int y) const { return Indices[static_cast<size_t>(y) * Width + x]; }
  // The colour shown at (x, y).
  std::array<uint8_t, 3> Colour(int x, int y) const { return Palette[Index(x, y)]; }
};

namespace png_reader_detail {

// Fills png from an open file; false when libpng failed (it longjmps here).
inline bool Decode(FILE* file, DecodedPng& png) {
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(reader);
  if (setjmp(png_jmpbuf(reader))) {
    png_destroy_read_struct(&reader, &info, nullptr);
    return false;
  }
  png_init_io(reader, file);
  png_read_info(reader, info);
  png.Width = static_cast<int>(png_get_image_width(reader, info));
  png.Height = static_cast<int>(png_get_image_height(reader, info));
  png.BitDepth = png_get_bit_depth(reader, info);
  if (png_get_color_type(reader, info) != PNG_COLOR_TYPE_PALETTE ||
      (png.BitDepth != 8 && png.BitDepth != 4)) {
    png_destroy_read_struct(&reader, &info, nullptr);
    return false;
  }
  png_set_packing(reader);  // 4-bit indices one a byte
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(reader, info, &colours, &count);
  for (int i = 0; i < count; ++i)
    png.Palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  png.Indices.resize(static_cast<size_t>(png.Width) * png.Height);
  for (int y = 0; y < png.Height; ++y)
    png_read_row(reader, &png.Indices[static_cast<size_t>(y) * png.Width], nullptr);
  png_read_end(reader, nullptr);
  png_destroy_read_struct(&reader, &info, nullptr);
  return true;
}

}  // namespace png_reader_detail

inline DecodedPng ReadPng(const std::string& path) {
  DecodedPng png;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    png.Error = "cannot open " + path;
    return png;
  }
  png.Ok = png_reader_detail::Decode(file, png);
  if (!png.Ok) png.Error = "not a PNG of 4-bit or 8-bit palette indices: " + path;
  std::fclose(file);
  return png;
}

}  // namespace pavo::testing
