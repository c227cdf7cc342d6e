// Test support: a PNG file decoded with libpng into its palette indices and
// palette, as stored, so that tests can check screenshots pixel by pixel.
#pragma once

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

namespace pavo::testing {

struct DecodedPng {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  std::vector<std::array<uint8_t, 3>> palette;
  std::vector<uint8_t> indices;  // width x height, row by row

  int Index(int x, int y) const { return indices[static_cast<size_t>(y) * width + x]; }
  // The colour shown at (x, y).
  std::array<uint8_t, 3> Colour(int x, int y) const { return palette[Index(x, y)]; }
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
  png.width = static_cast<int>(png_get_image_width(reader, info));
  png.height = static_cast<int>(png_get_image_height(reader, info));
  png.bit_depth = png_get_bit_depth(reader, info);
  if (png_get_color_type(reader, info) != PNG_COLOR_TYPE_PALETTE || png.bit_depth != 8) {
    png_destroy_read_struct(&reader, &info, nullptr);
    return false;
  }
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(reader, info, &colours, &count);
  for (int i = 0; i < count; ++i)
    png.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  png.indices.resize(static_cast<size_t>(png.width) * png.height);
  for (int y = 0; y < png.height; ++y)
    png_read_row(reader, &png.indices[static_cast<size_t>(y) * png.width], nullptr);
  png_read_end(reader, nullptr);
  png_destroy_read_struct(&reader, &info, nullptr);
  return true;
}

}  // namespace png_reader_detail

inline DecodedPng ReadPng(const std::string& path) {
  DecodedPng png;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    png.error = "cannot open " + path;
    return png;
  }
  png.ok = png_reader_detail::Decode(file, png);
  if (!png.ok) png.error = "not a PNG of 8-bit palette indices: " + path;
  std::fclose(file);
  return png;
}

}  // namespace pavo::testing
