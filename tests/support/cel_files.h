// Test support: CEL pictures and KCF palettes made on the spot, byte by byte
// as the files store them, without the program's own readers or writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/records.h"

namespace pavo::testing {

// A CEL file's four-byte header: Width and Height, low byte first.
inline std::vector<uint8_t> CelHeaderBytes(uint16_t width, uint16_t height) {
  return {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
          static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
}

// The stored length of one row.
inline uint16_t RowBytesOf(uint16_t width) {
  return static_cast<uint16_t>((width + 1) / 2);
}

// A CEL file: the header and packed rows, pixel(x, y) giving each pixel's
// colour number; the padding nibble of an odd width is 0.
inline std::vector<uint8_t> CelBytes(uint16_t width, uint16_t height,
                                     const std::function<int(int, int)>& pixel) {
  std::vector<uint8_t> bytes = CelHeaderBytes(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 2) {
      const int right = x + 1 < width ? pixel(x + 1, y) : 0;
      bytes.push_back(static_cast<uint8_t>((pixel(x, y) & 15) << 4 | (right & 15)));
    }
  }
  return bytes;
}

// A stored byte of row `row` of a picture: every nibble value turns up, and
// no two nearby rows or pictures (seed) agree. The padding nibble is whatever
// the byte holds.
inline uint8_t PictureByte(int seed, int row, int k) {
  return static_cast<uint8_t>(row * 37 + k * 11 + seed * 101 + 5 + (k >> 3) * 3);
}

// A CEL file of PictureByte rows: the header, `rows` stored rows (Height by
// default) and then `extra` bytes of anything. `cut` drops that many bytes
// from the end.
inline std::vector<uint8_t> CelBytes(uint16_t width, uint16_t height, int seed = 0, int rows = -1,
                                     int extra = 0, int cut = 0) {
  std::vector<uint8_t> bytes = CelHeaderBytes(width, height);
  if (rows < 0) rows = height;
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < RowBytesOf(width); ++k) bytes.push_back(PictureByte(seed, r, k));
  }
  for (int i = 0; i < extra; ++i) bytes.push_back(static_cast<uint8_t>(0xA5 ^ i));
  bytes.resize(bytes.size() - static_cast<std::size_t>(cut));
  return bytes;
}

// A whole KCF file: ten groups of sixteen entries, each red in the high
// nibble and blue in the low one of its first byte, green its second;
// entry(group, colour) gives each.
inline std::vector<uint8_t> KcfBytes(const std::function<PaletteEntry(int, int)>& entry) {
  std::vector<uint8_t> bytes;
  for (int g = 0; g < 10; ++g) {
    for (int k = 0; k < 16; ++k) {
      const PaletteEntry e = entry(g, k);
      bytes.push_back(static_cast<uint8_t>(e.Red << 4 | (e.Blue & 15)));
      bytes.push_back(e.Green);
    }
  }
  return bytes;
}

// The KCF file of a palette table.
inline std::vector<uint8_t> KcfOf(const PaletteTable& table) {
  return KcfBytes([&table](int g, int k) { return table[g][k]; });
}

}  // namespace pavo::testing
