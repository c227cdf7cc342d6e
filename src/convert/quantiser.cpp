/*
 * Turns colour counts, or a ready list of colours, into a libimagequant result, then uses that
 * result to map RGBA pixels to palette indices. Choose and Fix differ only in the fixed colours,
 * counts and limit they hand to Quantise, which builds the result; Remap can then be called once
 * per strip. The attributes and result live from one Quantise to the next, while the palette is
 * read back after each strip and must stay the same.
 */
#include "convert/quantiser.h"

#include <libimagequant.h>

#include <algorithm>

namespace pavo {

namespace {

// The low bits libimagequant leaves out of every component: 8 - 4, so that
// each is one of 0, 17, 34 ... 255.
constexpr int kPosterisationBits = 4;

std::string LiqError(const char* step, liq_error code) {
  switch (code) {
    case LIQ_OUT_OF_MEMORY:
      return std::string(step) + ": out of memory";
    default:
      return std::string(step) + " failed (libimagequant error " + std::to_string(code) + ")";
  }
}

}  // namespace

Quantiser::~Quantiser() {
  Destroy();
}

// Can run repeatedly, since the pointers end up null. Clearing the palette keeps the next
// picture's first strip from being compared with the old colours.
void Quantiser::Destroy() {
  if (result_ != nullptr) liq_result_destroy(result_);
  if (attr_ != nullptr) liq_attr_destroy(attr_);
  result_ = nullptr;
  attr_ = nullptr;
  palette_.clear();
}

bool Quantiser::Quantise(const std::vector<ColourCount>& counts,
                         const std::vector<QuantColour>& fixed, int colours, bool dither,
                         std::string& error) {
  // The earlier choice goes first, so it is lost even if this one fails.
  Destroy();
  attr_ = liq_attr_create();
  if (attr_ == nullptr) {
    error = "out of memory";
    return false;
  }
  // libimagequant takes 2 to 256 here; any other limit ends in the error below.
  liq_error code = liq_set_max_colors(attr_, colours);
  if (code == LIQ_OK) code = liq_set_min_posterization(attr_, kPosterisationBits);
  if (code != LIQ_OK) {
    error = LiqError("setting up the quantisation", code);
    return false;
  }
  liq_histogram* histogram = liq_histogram_create(attr_);
  if (histogram == nullptr) {
    error = "out of memory";
    return false;
  }
  for (const QuantColour& c : fixed) {
    // From here on, code keeps the first failure: later steps are skipped rather than overwriting
    // it.
    if (code == LIQ_OK)
      code = liq_histogram_add_fixed_color(histogram, {c.Red, c.Green, c.Blue, c.Alpha}, 0);
  }
  std::vector<liq_histogram_entry> entries;
  for (const ColourCount& count : counts) {
    const QuantColour& c = count.Colour;
    entries.push_back({{c.Red, c.Green, c.Blue, c.Alpha}, count.Count});
  }
  if (code == LIQ_OK) {
    code = liq_histogram_add_colors(histogram, attr_, entries.data(),
                                    static_cast<int>(entries.size()), 0);
  }
  if (code == LIQ_OK) code = liq_histogram_quantize(histogram, attr_, &result_);
  // Freed before code is checked, so success and failure both release it.
  liq_histogram_destroy(histogram);
  if (code == LIQ_OK) code = liq_set_dithering_level(result_, dither ? 1.0f : 0.0f);
  if (code != LIQ_OK) {
    error = LiqError("choosing the colours", code);
    return false;
  }
  return true;
}

bool Quantiser::Choose(const std::vector<ColourCount>& counts, int colours, bool transparent,
                       bool dither, std::string& error) {
  std::vector<QuantColour> fixed;
  // The fixed colour uses up one place: a limit of 16 leaves 15 for the picture.
  if (transparent) fixed.push_back({0, 0, 0, 0});
  return Quantise(counts, fixed, colours, dither, error);
}

bool Quantiser::Fix(const std::vector<QuantColour>& colours, bool transparent, bool dither,
                    std::string& error) {
  std::vector<QuantColour> fixed = colours;
  if (transparent) fixed.push_back({0, 0, 0, 0});
  // The histogram holds the fixed colours themselves: no room is left for
  // colours of the image's own.
  std::vector<ColourCount> counts;
  // Equal counts give no colour more weight than another.
  for (const QuantColour& c : fixed) counts.push_back({c, 1});
  return Quantise(counts, fixed, static_cast<int>(fixed.size()), dither, error);
}

bool Quantiser::Remap(const uint8_t* rgba, uint32_t width, uint32_t rows, uint8_t* indices,
                      std::string& error) {
  if (result_ == nullptr) {
    error = "no colours chosen";
    return false;
  }
  liq_image* image =
      liq_image_create_rgba(attr_, rgba, static_cast<int>(width), static_cast<int>(rows), 0);
  if (image == nullptr) {
    error = "out of memory";
    return false;
  }
  // The image refers to the caller's pixels, so rgba must stay valid until it is destroyed.
  // Widening width first keeps the product from wrapping at 32 bits.
  const liq_error code =
      liq_write_remapped_image(result_, image, indices, static_cast<size_t>(width) * rows);
  liq_image_destroy(image);
  if (code != LIQ_OK) {
    error = LiqError("mapping the image to its colours", code);
    return false;
  }
  // Colours chosen from a histogram stay as they are in every strip.
  const liq_palette* palette = liq_get_palette(result_);
  // Copied out, because libimagequant's palette belongs to result_ and goes with it.
  std::vector<QuantColour> colours;
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color& c = palette->entries[i];
    colours.push_back({c.r, c.g, c.b, c.a});
  }
  // The first strip finds palette_ empty and sets it. Later strips must match in size, order and
  // all four components, or indices already handed out would point to other colours.
  if (!palette_.empty() && (colours.size() != palette_.size() ||
                            !std::equal(colours.begin(), colours.end(), palette_.begin(),
                                        [](const QuantColour& a, const QuantColour& b) {
                                          return a.Red == b.Red && a.Green == b.Green &&
                                                 a.Blue == b.Blue && a.Alpha == b.Alpha;
                                        }))) {
    error = "the colours changed between strips of the image";
    return false;
  }
  palette_ = std::move(colours);
  return true;
}

}  // namespace pavo
