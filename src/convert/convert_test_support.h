// Test support of the converter's tests: CEL, KCF and PNG files made on the
// spot, and PNG files read back whole.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <string>
#include <vector>

#include "common/records.h"
#include "palette/palette.h"
#include "png/png_row_reader.h"
#include "png/png_row_writer.h"
#include "support/cel_files.h"
#include "support/png_files.h"
#include "support/test_machine.h"

namespace pavo::testing {

// Every colour number, in an order that differs from row to row.
inline int Mixed(int x, int y) {
  return (x * 7 + y * 3 + x / 5) % 16;
}

// Ten groups whose entries differ in every component, group and colour.
inline PaletteTable DistinctTable() {
  PaletteTable table;
  for (int g = 0; g < 10; ++g) {
    for (int k = 0; k < 16; ++k) {
      table[g][k] =
          PaletteEntry{static_cast<uint8_t>(k), static_cast<uint8_t>((3 * k + g + 5) & 15),
                       static_cast<uint8_t>((k + 2 * g + 1) & 15)};
    }
  }
  return table;
}

inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  std::fclose(file);
  return bytes;
}

inline PaletteTable KcfTable(const std::string& path) {
  PaletteTable table{};
  EXPECT_EQ(ReadKcf(table, path), ReadResult::Success) << path;
  return table;
}

// A PNG file read back whole: its header, and its rows as RGBA and (when
// indexed) as indices.
struct ReadBack {
  bool Ok = false;
  PngHeader Header;
  std::vector<uint8_t> Rgba;
  std::vector<uint8_t> Indices;

  std::array<uint8_t, 4> At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &Rgba[(static_cast<std::size_t>(y) * Header.Width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  int IndexAt(uint32_t x, uint32_t y) const {
    return Indices[static_cast<std::size_t>(y) * Header.Width + x];
  }
};

inline ReadBack ReadPngBack(const std::string& path) {
  ReadBack back;
  for (PngRows form : {PngRows::Rgba, PngRows::Indices}) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return back;
    PngRowReader reader;
    std::string error;
    bool ok = reader.Begin(file, error);
    if (ok) back.Header = reader.Header();
    if (ok && form == PngRows::Indices && !back.Header.Indexed) {
      std::fclose(file);
      break;
    }
    ok = ok && reader.StartRows(form, error);
    std::vector<uint8_t>& into = form == PngRows::Rgba ? back.Rgba : back.Indices;
    const std::size_t row_bytes = back.Header.Width * (form == PngRows::Rgba ? 4 : 1);
    into.assign(row_bytes * back.Header.Height, 0);
    for (uint32_t y = 0; ok && y < back.Header.Height; ++y) {
      ok = reader.ReadRow(into.data() + row_bytes * y, error);
    }
    std::fclose(file);
    EXPECT_TRUE(ok) << path << ": " << error;
    if (!ok) return back;
  }
  back.Ok = true;
  return back;
}

// Writes an image of rgba(x, y) as an 8-bit PNG of the colour type (RGB or
// grey leave out what they cannot hold).
inline void WriteRgbaPng(const std::string& path, uint32_t width, uint32_t height,
                         const std::function<std::array<uint8_t, 4>(uint32_t, uint32_t)>& rgba,
                         int colour_type = PNG_COLOR_TYPE_RGB_ALPHA) {
  RawPng raw;
  raw.ColourType = colour_type;
  raw.Width = width;
  raw.Height = height;
  const int channels = Channels(colour_type);
  for (uint32_t y = 0; y < height; ++y) {
    std::vector<uint16_t> samples;
    for (uint32_t x = 0; x < width; ++x) {
      const std::array<uint8_t, 4> p = rgba(x, y);
      if (channels <= 2) {
        samples.push_back(p[0]);
      } else {
        samples.insert(samples.end(), {p[0], p[1], p[2]});
      }
      if (channels == 2 || channels == 4) samples.push_back(p[3]);
    }
    raw.Samples.push_back(samples);
  }
  ASSERT_TRUE(WriteTestPng(path, raw)) << path;
}

// Writes an 8-bit indexed PNG of index(x, y).
inline void WriteIndexedPng(const std::string& path, uint32_t width, uint32_t height,
                            const std::vector<PngColour>& palette,
                            const std::vector<uint8_t>& alpha,
                            const std::function<uint8_t(uint32_t, uint32_t)>& index) {
  PngImage image;
  image.Width = width;
  image.Height = height;
  image.BitDepth = 8;
  image.Palette = palette;
  image.Alpha = alpha;
  FILE* file = std::fopen(path.c_str(), "wb");
  PngRowWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Begin(file, image, error)) << error;
  std::vector<uint8_t> row(width);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) row[x] = index(x, y);
    ASSERT_TRUE(writer.WriteRow(row.data(), error)) << error;
  }
  ASSERT_TRUE(writer.End(error)) << error;
  std::fclose(file);
}

// Writes a baseline JPEG of rgb(x, y) at the quality, with an EXIF segment
// of the orientation (1 to 8) when it is not 1.
inline void WriteJpeg(const std::string& path, uint32_t width, uint32_t height,
                      const std::function<std::array<uint8_t, 3>(uint32_t, uint32_t)>& rgb,
                      int orientation = 1, int quality = 95) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (orientation != 1) {
    // "Exif\0\0", a little-endian TIFF header, and IFD0 of one entry: the
    // orientation, a SHORT.
    const uint8_t exif[] = {'E', 'x',  'i',  'f', 0,
                            0,   'I',  'I',  42,  0,
                            8,   0,    0,    0,   1,
                            0,   0x12, 0x01, 3,   0,
                            1,   0,    0,    0,   static_cast<uint8_t>(orientation),
                            0,   0,    0,    0,   0,
                            0,   0};
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
  }
  std::vector<uint8_t> row(std::size_t{width} * 3);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const std::array<uint8_t, 3> p = rgb(x, y);
      std::copy(p.begin(), p.end(), row.begin() + 3 * x);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

}  // namespace pavo::testing
