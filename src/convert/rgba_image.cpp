/*
 * Resamples, fits, turns and shrinks RGBA images. ScaleLanczos runs two passes, columns then rows,
 * each driven by weights from MakeTaps; pixels stay premultiplied floats until the second pass
 * divides the alpha out and rounds. BoxShrinker reduces in integers from rows fed in order: AddRow
 * sums a band, EmitBand appends its pixels, and Take hands over the result after the last row.
 */
#include "convert/rgba_image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pavo {

namespace {

constexpr double kLobes = 3.0;

// Sinc times a window three times as wide, zero from 3 outwards. At 0 the quotient would be 0 / 0,
// so its limit 1 is returned.
double Lanczos(double x) {
  x = std::abs(x);
  if (x < 1e-9) return 1.0;
  if (x >= kLobes) return 0.0;
  const double px = std::numbers::pi * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// For each target position, the first source position it takes and the
// weights of the source positions from there (summing to 1).
struct Taps {
  std::vector<uint32_t> First;
  std::vector<uint32_t> Count;
  std::vector<float> Weights;  // Count[i] weights for each i, one after the other
  std::vector<std::size_t> From;
};

// Shrinking widens the kernel by the scale, so that no source pixel is skipped; enlarging keeps it
// 3 source pixels to either side. For 400 to 100, scale is 4 and support 12: target 0 has its
// centre at 2, reaches from -10 to 14, and is cut to 0 to 14.
Taps MakeTaps(uint32_t source, uint32_t target) {
  Taps taps;
  const double scale = static_cast<double>(source) / target;
  const double stretch = std::max(scale, 1.0);
  const double support = kLobes * stretch;
  for (uint32_t i = 0; i < target; ++i) {
    const double centre = (i + 0.5) * scale;
    const auto low = static_cast<int64_t>(std::floor(centre - support));
    const auto high = static_cast<int64_t>(std::ceil(centre + support));
    const uint32_t first = static_cast<uint32_t>(std::max<int64_t>(low, 0));
    const uint32_t last = static_cast<uint32_t>(std::min<int64_t>(high, source - 1));
    taps.First.push_back(first);
    taps.From.push_back(taps.Weights.size());
    double total = 0;
    // Dividing by this sum keeps flat areas flat, even where the border has cut the kernel short.
    for (uint32_t j = first; j <= last; ++j) total += Lanczos((j + 0.5 - centre) / stretch);
    for (uint32_t j = first; j <= last; ++j) {
      const double w = Lanczos((j + 0.5 - centre) / stretch);
      taps.Weights.push_back(static_cast<float>(total != 0 ? w / total : 1.0 / (last - first + 1)));
    }
    taps.Count.push_back(last - first + 1);
  }
  return taps;
}

// The kernel's negative lobes overshoot at sharp edges, so values below 0 or above 255 can arrive
// and must be clamped before the cast.
uint8_t ToByte(float v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

RgbaImage ScaleLanczos(const RgbaImage& image, uint32_t width, uint32_t height) {
  const Taps across = MakeTaps(image.Width, width);
  const Taps down = MakeTaps(image.Height, height);
  // Across first, into premultiplied floats of every source row.
  std::vector<float> middle(std::size_t{width} * image.Height * 4);
  for (uint32_t y = 0; y < image.Height; ++y) {
    const uint8_t* row = image.Row(y);
    float* out = middle.data() + std::size_t{y} * width * 4;
    for (uint32_t x = 0; x < width; ++x, out += 4) {
      const float* w = across.Weights.data() + across.From[x];
      float r = 0, g = 0, b = 0, a = 0;
      for (uint32_t k = 0; k < across.Count[x]; ++k) {
        const uint8_t* p = row + std::size_t{across.First[x] + k} * 4;
        const float alpha = p[3] * w[k];
        r += p[0] * alpha;
        g += p[1] * alpha;
        b += p[2] * alpha;
        a += alpha;
      }
      out[0] = r, out[1] = g, out[2] = b, out[3] = a;
    }
  }
  RgbaImage scaled;
  scaled.Width = width;
  scaled.Height = height;
  scaled.Pixels.resize(std::size_t{width} * height * 4);
  std::vector<float> sum(std::size_t{width} * 4);
  for (uint32_t y = 0; y < height; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    const float* w = down.Weights.data() + down.From[y];
    for (uint32_t k = 0; k < down.Count[y]; ++k) {
      const float* in = middle.data() + std::size_t{down.First[y] + k} * width * 4;
      for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += in[i] * w[k];
    }
    uint8_t* out = scaled.Row(y);
    for (uint32_t x = 0; x < width; ++x) {
      const float* s = sum.data() + std::size_t{x} * 4;
      const float alpha = s[3];
      // Also keeps the divisions below from a zero alpha or, through the negative lobes, a
      // negative one.
      if (alpha < 0.5f) {  // rounds to fully transparent
        out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = 0;
        continue;
      }
      out[4 * x] = ToByte(s[0] / alpha);
      out[4 * x + 1] = ToByte(s[1] / alpha);
      out[4 * x + 2] = ToByte(s[2] / alpha);
      out[4 * x + 3] = ToByte(alpha);
    }
  }
  return scaled;
}

ImageSize FitSize(uint32_t width, uint32_t height, const FitBox& box) {
  // Each of the monitor's pixels is 6/5 as tall as it is wide.
  const double shown_height = box.Aspect == PixelAspect::Monitor ? height * 5.0 / 6.0 : height;
  // The 1.0 forbids enlarging. For 3000 x 4000 in a 640 x 400 monitor box, shown_height is 3333.3
  // and the ratios are 0.213 and 0.12, so 0.12 gives 360 x 400.
  const double scale =
      std::min({1.0, static_cast<double>(box.Width) / width, box.Height / shown_height});
  // A thin image's short side may round to 0 and is held at 1; the clamp needs box sides of at
  // least 1.
  auto side = [](double v, uint32_t most) {
    return static_cast<uint32_t>(std::clamp<double>(std::round(v), 1.0, most));
  };
  return {side(width * scale, box.Width), side(shown_height * scale, box.Height)};
}

RgbaImage Orient(RgbaImage image, int orientation) {
  if (orientation < 2 || orientation > 8) return image;
  const uint32_t w = image.Width, h = image.Height;
  RgbaImage turned;
  const bool turns = OrientationTurns(orientation);
  turned.Width = turns ? h : w;
  turned.Height = turns ? w : h;
  turned.Pixels.resize(image.Pixels.size());
  for (uint32_t y = 0; y < turned.Height; ++y) {
    for (uint32_t x = 0; x < turned.Width; ++x) {
      // The stored pixel that is seen at (x, y).
      uint32_t sx = x, sy = y;
      // Maps backwards, from target to source, so each target pixel is written exactly once. In a
      // 3 x 2 image under orientation 6, (0, 0) takes sx = 0, sy = 1: the bottom left pixel.
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;  // mirrored
        case 3:
          sx = w - 1 - x, sy = h - 1 - y;
          break;  // upside down
        case 4:
          sy = h - 1 - y;
          break;  // mirrored upside down
        case 5:
          sx = y, sy = x;
          break;  // transposed
        case 6:
          sx = y, sy = h - 1 - x;
          break;  // turned right
        case 7:
          sx = w - 1 - y, sy = h - 1 - x;
          break;  // transversed
        case 8:
          sx = w - 1 - y, sy = x;
          break;  // turned left
        default:
          break;
      }
      std::copy_n(image.Row(sy) + std::size_t{sx} * 4, 4, turned.Row(y) + std::size_t{x} * 4);
    }
  }
  return turned;
}

BoxShrinker::BoxShrinker(uint32_t width, uint32_t height, uint32_t factor)
    : width_(width), height_(height), factor_(std::max<uint32_t>(factor, 1)) {
  // Rounded up, so a partial box at the right or bottom still gets a pixel: 5 wide by factor 2
  // gives 3.
  out_.Width = (width_ + factor_ - 1) / factor_;
  out_.Height = (height_ + factor_ - 1) / factor_;
  out_.Pixels.reserve(std::size_t{out_.Width} * out_.Height * 4);
  sums_.assign(std::size_t{out_.Width} * 4, 0);
}

void BoxShrinker::AddRow(const uint8_t* rgba) {
  for (uint32_t x = 0; x < width_; ++x, rgba += 4) {
    uint64_t* s = sums_.data() + std::size_t{x / factor_} * 4;
    s[0] += uint64_t{rgba[0]} * rgba[3];
    s[1] += uint64_t{rgba[1]} * rgba[3];
    s[2] += uint64_t{rgba[2]} * rgba[3];
    s[3] += rgba[3];
  }
  ++rows_seen_;
  // The last band may be short of factor_ rows, so the final row closes it too.
  if (++rows_in_band_ == factor_ || rows_seen_ == height_) EmitBand();
}

// Colour is divided by the summed alpha, alpha by the number of pixels, each with half the divisor
// added to round to nearest. Two opaque pixels of 40 and 90 give (33150 + 255) / 510 = 65.
void BoxShrinker::EmitBand() {
  for (uint32_t x = 0; x < out_.Width; ++x) {
    uint64_t* s = sums_.data() + std::size_t{x} * 4;
    const uint64_t columns = std::min(factor_, width_ - x * factor_);
    const uint64_t count = columns * rows_in_band_;
    const uint64_t alpha = s[3];
    for (int c = 0; c < 3; ++c) {
      out_.Pixels.push_back(alpha == 0 ? 0 : static_cast<uint8_t>((s[c] + alpha / 2) / alpha));
    }
    out_.Pixels.push_back(static_cast<uint8_t>((alpha + count / 2) / count));
    s[0] = s[1] = s[2] = s[3] = 0;
  }
  rows_in_band_ = 0;
}

// Moves the pixels out, so it serves one call only; called early, it would lack the rows of an
// unfinished band.
RgbaImage BoxShrinker::Take() {
  return std::move(out_);
}

}  // namespace pavo
