// Test support: the images the terminal front end draws, taken back out of
// the bytes written to the terminal (the kitty graphics and iTerm2 PNG files,
// a sixel image decoded here), any PNG file as RGB, and the comparison of a drawn
// image with the screen scaled to its size.
#pragma once

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/base64.h"

namespace pavo::testing {

struct PixelImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;  // width x height x 3; a pixel never drawn is (1, 2, 3)
  std::vector<bool> Drawn;

  bool Ok() const { return Width > 0 && Height > 0; }
  std::array<int, 3> At(int x, int y) const {
    const uint8_t* p = &Rgb[(static_cast<size_t>(y) * Width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  void Resize(int width, int height) {
    Width = width;
    Height = height;
    Rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    Drawn.assign(static_cast<size_t>(width) * height, false);
  }
  void Set(int x, int y, std::array<int, 3> rgb) {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return;
    uint8_t* p = &Rgb[(static_cast<size_t>(y) * Width + x) * 3];
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(rgb[c]);
    Drawn[static_cast<size_t>(y) * Width + x] = true;
  }
};

// A PNG file's bytes as 8-bit RGB, by libpng's simplified interface.
inline PixelImage DecodePngAsRgb(const std::vector<uint8_t>& bytes) {
  PixelImage image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) return image;
  png.format = PNG_FORMAT_RGB;
  image.Resize(static_cast<int>(png.width), static_cast<int>(png.height));
  if (png_image_finish_read(&png, nullptr, image.Rgb.data(), 0, nullptr) == 0) return PixelImage{};
  image.Drawn.assign(image.Drawn.size(), true);
  return image;
}

// Any PNG file as 8-bit RGB.
inline PixelImage ReadPngAsRgb(const std::string& path) {
  PixelImage image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return image;
  png.format = PNG_FORMAT_RGB;
  image.Resize(static_cast<int>(png.width), static_cast<int>(png.height));
  if (png_image_finish_read(&png, nullptr, image.Rgb.data(), 0, nullptr) == 0) return PixelImage{};
  image.Drawn.assign(image.Drawn.size(), true);
  return image;
}

// The last kitty graphics image (a=T) in the bytes from `from` on, as
// iTerm2 reads kitty's graphics: its chunks' payloads joined and decoded as
// one base64 stream (which fails on padding before the end), the file a PNG.
struct KittyImage {
  std::string Control;  // the first chunk's keys
  std::vector<uint8_t> Png;
  size_t Chunks = 0;
  size_t LongestChunk = 0;  // base64 characters
  PixelImage Image;
};

inline KittyImage LastKittyImage(std::string_view bytes, size_t from = 0) {
  KittyImage kitty;
  const size_t start = bytes.rfind("\x1B_Ga=T");
  if (start == std::string_view::npos || start < from) return kitty;
  std::string payload;
  for (size_t at = start; at != std::string_view::npos; at = bytes.find("\x1B_G", at + 1)) {
    const size_t end = bytes.find("\x1B\\", at);
    const size_t semicolon = bytes.find(';', at);
    if (end == std::string_view::npos || semicolon > end) return kitty;
    if (at == start) kitty.Control = std::string(bytes.substr(at + 3, semicolon - at - 3));
    payload += bytes.substr(semicolon + 1, end - semicolon - 1);
    ++kitty.Chunks;
    kitty.LongestChunk = std::max(kitty.LongestChunk, end - semicolon - 1);
    if (bytes.substr(at, semicolon - at).find("m=0") != std::string_view::npos) break;
  }
  if (!DecodeBase64(payload, kitty.Png)) return kitty;
  kitty.Image = DecodePngAsRgb(kitty.Png);
  return kitty;
}

// The last iTerm2 inline image (ESC ] 1337 ; File= keys : base64 BEL) in the
// bytes from `from` on: its keys and its file read as a PNG.
struct ItermImage {
  std::string Keys;
  std::vector<uint8_t> Png;
  PixelImage Image;
};

inline ItermImage LastItermImage(std::string_view bytes, size_t from = 0) {
  ItermImage iterm;
  const size_t start = bytes.rfind("\x1B]1337;File=");
  if (start == std::string_view::npos || start < from) return iterm;
  const size_t colon = bytes.find(':', start), bell = bytes.find('\a', start);
  if (colon == std::string_view::npos || bell == std::string_view::npos || colon > bell)
    return iterm;
  iterm.Keys = std::string(bytes.substr(start + 12, colon - start - 12));
  if (!DecodeBase64(bytes.substr(colon + 1, bell - colon - 1), iterm.Png)) return iterm;
  iterm.Image = DecodePngAsRgb(iterm.Png);
  return iterm;
}

// Whether two images are the same pixel for pixel.
inline bool SamePixels(const PixelImage& a, const PixelImage& b) {
  return a.Ok() && a.Width == b.Width && a.Height == b.Height && a.Rgb == b.Rgb;
}

// The last sixel image (ESC P ... q ... ESC \) in the bytes from `from` on,
// decoded: its raster size, colour registers in RGB percent, repeats, and
// the bands of six rows.
inline PixelImage LastSixelImage(std::string_view bytes, size_t from = 0) {
  PixelImage image;
  size_t start = bytes.rfind("\x1BP");
  while (start != std::string_view::npos && start >= from) {
    const size_t q = bytes.find('q', start);
    const size_t end = bytes.find("\x1B\\", start);
    if (q != std::string_view::npos && end != std::string_view::npos && q < end) break;
    start = start == 0 ? std::string_view::npos : bytes.rfind("\x1BP", start - 1);
  }
  if (start == std::string_view::npos || start < from) return image;
  const size_t end = bytes.find("\x1B\\", start);
  const std::string_view data = bytes.substr(start, end - start);
  size_t i = data.find('q') + 1;
  const auto numbers = [&]() {
    std::vector<int> values(1, 0);
    while (i < data.size() && ((data[i] >= '0' && data[i] <= '9') || data[i] == ';')) {
      if (data[i] == ';') {
        values.push_back(0);
      } else {
        values.back() = values.back() * 10 + (data[i] - '0');
      }
      ++i;
    }
    return values;
  };
  std::array<std::array<int, 3>, 256> registers{};
  int colour = 0, x = 0, y = 0;
  while (i < data.size()) {
    const char c = data[i];
    if (c == '"') {
      ++i;
      const std::vector<int> raster = numbers();
      if (raster.size() >= 4) image.Resize(raster[2], raster[3]);
    } else if (c == '#') {
      ++i;
      const std::vector<int> values = numbers();
      colour = values[0] & 255;
      if (values.size() >= 5 && values[1] == 2) {
        for (int k = 0; k < 3; ++k) registers[colour][k] = (values[2 + k] * 255 + 50) / 100;
      }
    } else if (c == '!' || (c >= '?' && c <= '~')) {
      int count = 1;
      if (c == '!') {
        ++i;
        count = numbers()[0];
      }
      const int bits = data[i] - '?';
      for (int n = 0; n < count; ++n, ++x) {
        for (int b = 0; b < 6; ++b) {
          if ((bits >> b & 1) != 0) image.Set(x, y + b, registers[colour]);
        }
      }
      ++i;
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      y += 6;
      ++i;
    } else {
      ++i;
    }
  }
  return image;
}

// How a drawn image compares with the 640 x 400 screen scaled to its size.
struct ScaledComparison {
  int Pixels = 0;
  int Bad = 0;
  std::string FirstBad;
};

// Where the screen area a drawn pixel stands for (widened by a pixel each
// way, for the scaling filters) is of one colour, the drawn pixel must be
// that colour within flat_tolerance; elsewhere each component must lie
// within the area's range, edge_tolerance beside it.
inline ScaledComparison CompareWithScaledScreen(const PixelImage& screen, const PixelImage& drawn,
                                                int flat_tolerance, int edge_tolerance) {
  ScaledComparison result;
  for (int y = 0; y < drawn.Height; ++y) {
    for (int x = 0; x < drawn.Width; ++x) {
      ++result.Pixels;
      const int x0 = std::max(0, x * screen.Width / drawn.Width - 1);
      const int x1 =
          std::min(screen.Width, ((x + 1) * screen.Width + drawn.Width - 1) / drawn.Width + 1);
      const int y0 = std::max(0, y * screen.Height / drawn.Height - 1);
      const int y1 =
          std::min(screen.Height, ((y + 1) * screen.Height + drawn.Height - 1) / drawn.Height + 1);
      std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
          for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], screen.At(sx, sy)[c]);
            high[c] = std::max(high[c], screen.At(sx, sy)[c]);
          }
        }
      }
      const bool flat = low == high;
      const int tolerance = flat ? flat_tolerance : edge_tolerance;
      const std::array<int, 3> got = drawn.At(x, y);
      bool ok = drawn.Drawn[static_cast<size_t>(y) * drawn.Width + x];
      for (int c = 0; c < 3; ++c)
        ok = ok && got[c] >= low[c] - tolerance && got[c] <= high[c] + tolerance;
      if (!ok && result.Bad++ == 0) {
        result.FirstBad =
            "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(got[0]) +
            "," + std::to_string(got[1]) + "," + std::to_string(got[2]) +
            (flat ? ", the screen there " : ", the screen from ") + std::to_string(low[0]) + "," +
            std::to_string(low[1]) + "," + std::to_string(low[2]) +
            (flat ? ""
                  : " to " + std::to_string(high[0]) + "," + std::to_string(high[1]) + "," +
                        std::to_string(high[2]));
      }
    }
  }
  return result;
}

}  // namespace pavo::testing
