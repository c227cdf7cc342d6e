// Test support: CEL files made on the spot from a picture's colour numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace pavo::testing {

// A CEL file: the four-byte header and packed rows, pixel(x, y) giving each
// pixel's colour number; the padding nibble of an odd width is 0.
inline std::vector<uint8_t> CelBytes(uint16_t width, uint16_t height,
                                     const std::function<int(int, int)>& pixel) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 2) {
      const int right = x + 1 < width ? pixel(x + 1, y) : 0;
      bytes.push_back(static_cast<uint8_t>((pixel(x, y) & 15) << 4 | (right & 15)));
    }
  }
  return bytes;
}

}  // namespace pavo::testing
