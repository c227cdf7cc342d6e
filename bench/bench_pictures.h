// The pictures the benchmarks work on: a smooth one (rings of the fifteen
// colours 1 to 15 around a centre, bent by a wave) and random noise, as
// packed 4-bit pixels, high nibble first.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace pavo::bench {

enum class Picture { kSmooth, kNoise };

inline int SmoothPixel(int x, int y, int width, int height) {
  const double dx = x - width / 2.0, dy = (y - height / 2.0) * 1.2;
  const double r = std::sqrt(dx * dx + dy * dy);
  const int ring = static_cast<int>(r / 9.0 + 2.0 * std::sin(std::atan2(dy, dx) * 5.0));
  return ((ring % 15) + 15) % 15 + 1;
}

// Width x height pixels (width even), row after row.
inline std::vector<uint8_t> PackedPixels(Picture picture, int width, int height) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width / 2) * height);
  std::mt19937 rng(7);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 2) {
      int left, right;
      if (picture == Picture::kNoise) {
        left = static_cast<int>(rng() & 15);
        right = static_cast<int>(rng() & 15);
      } else {
        left = SmoothPixel(x, y, width, height);
        right = SmoothPixel(x + 1, y, width, height);
      }
      bytes[static_cast<size_t>(y) * (width / 2) + x / 2] = static_cast<uint8_t>(left << 4 | right);
    }
  }
  return bytes;
}

}  // namespace pavo::bench
