// An image held whole as 8-bit RGBA rows, and what is done to it whole:
// scaling with a Lanczos-3 filter, turning it as its camera was held, and
// the size it is given to fit a box on the PC-9801's screen.
#pragma once

#include <cstdint>
#include <vector>

namespace pavo {

struct RgbaImage {
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::vector<uint8_t> Pixels;  // Width x Height x 4: red, green, blue, alpha

  const uint8_t* Row(uint32_t y) const { return Pixels.data() + std::size_t{y} * Width * 4; }
  uint8_t* Row(uint32_t y) { return Pixels.data() + std::size_t{y} * Width * 4; }
};

// The image scaled to width x height with a Lanczos-3 filter (as wide as the
// source pixels a target pixel covers when shrinking), in premultiplied
// alpha so that transparent pixels lend no colour.
RgbaImage ScaleLanczos(const RgbaImage& image, uint32_t width, uint32_t height);

// How the picture is shown: its pixels square, or as a 640 x 400 screen
// shows them on the 4:3 monitor, 5 wide by 6 tall.
enum class PixelAspect { Monitor, Square };

struct FitBox {
  uint32_t Width = 640;
  uint32_t Height = 400;
  PixelAspect Aspect = PixelAspect::Monitor;
};

struct ImageSize {
  uint32_t Width = 0;
  uint32_t Height = 0;
  bool operator==(const ImageSize&) const = default;
};

// The size of a width x height image of square pixels made to look right in
// the box's aspect (a 640 x 480 photograph is 640 x 400 on the monitor),
// then scaled down, its shape kept, when it is larger than the box.
ImageSize FitSize(uint32_t width, uint32_t height, const FitBox& box);

// EXIF orientations 2 to 8 undone: the image as it is to be seen. Others
// leave it as it is.
RgbaImage Orient(RgbaImage image, int orientation);
// Whether that orientation swaps width and height.
inline bool OrientationTurns(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

// The image shrunk by a whole factor with each pixel the mean of the
// factor x factor pixels it covers (fewer at the right and bottom edges), a
// row at a time: only the rows of one band are summed at once.
class BoxShrinker {
 public:
  BoxShrinker(uint32_t width, uint32_t height, uint32_t factor);
  // The next row of the source, width x 4 bytes.
  void AddRow(const uint8_t* rgba);
  // The shrunk image, once every row is added.
  RgbaImage Take();

 private:
  void EmitBand();

  uint32_t width_, height_, factor_;
  uint32_t rows_in_band_ = 0;
  uint32_t rows_seen_ = 0;
  std::vector<uint64_t> sums_;  // premultiplied colour and alpha of the band
  RgbaImage out_;
};

}  // namespace pavo
