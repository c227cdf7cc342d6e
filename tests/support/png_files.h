// Test support: PNG files of every kind libpng writes (grey, palette, RGB,
// with alpha or a tRNS colour, 1 to 16 bits, interlaced or not), written
// with libpng itself from their samples.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pavo::testing {

struct RawPng {
  int ColourType = PNG_COLOR_TYPE_RGB;
  int BitDepth = 8;
  bool Interlaced = false;
  uint32_t Width = 13;  // neither a whole byte of small pixels nor of 8
  uint32_t Height = 5;
  std::vector<std::vector<uint16_t>> Samples;  // each row: the channels of each pixel in turn
  std::vector<png_color> Palette;
  std::vector<png_byte> PaletteAlpha;
  std::optional<png_color_16> Transparent;  // tRNS of grey or RGB
};

inline int Channels(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

inline bool WriteTestPng(const std::string& path, const RawPng& raw) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, raw.Width, raw.Height, raw.BitDepth, raw.ColourType,
               raw.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!raw.Palette.empty()) {
    png_set_PLTE(png, info, raw.Palette.data(), static_cast<int>(raw.Palette.size()));
  }
  if (!raw.PaletteAlpha.empty()) {
    png_set_tRNS(png, info, raw.PaletteAlpha.data(), static_cast<int>(raw.PaletteAlpha.size()),
                 nullptr);
  }
  if (raw.Transparent) {
    png_color_16 colour = *raw.Transparent;
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  png_write_info(png, info);
  if (raw.BitDepth < 8) png_set_packing(png);
  // One byte a sample (packed by libpng), or two, high byte first.
  std::vector<std::vector<png_byte>> rows;
  for (const auto& samples : raw.Samples) {
    std::vector<png_byte> row;
    for (uint16_t v : samples) {
      if (raw.BitDepth == 16) row.push_back(static_cast<png_byte>(v >> 8));
      row.push_back(static_cast<png_byte>(v & 0xFF));
    }
    rows.push_back(row);
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_set_interlace_handling(png);
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace pavo::testing
