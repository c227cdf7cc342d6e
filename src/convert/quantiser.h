// Colours a CEL picture can hold, chosen and mapped by libimagequant: at most
// 16, each component one of the 16 levels a palette register shows (its
// posterisation keeps 4 bits), optionally with a transparent one. The image
// is mapped a strip of rows at a time, so memory does not grow with its
// height; with dithering, the error diffusion starts afresh in each strip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct liq_attr;
struct liq_result;

namespace pavo {

struct QuantColour {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Alpha = 255;
};

struct ColourCount {
  QuantColour Colour;
  uint32_t Count = 0;
};

class Quantiser {
 public:
  Quantiser() = default;
  Quantiser(const Quantiser&) = delete;
  Quantiser& operator=(const Quantiser&) = delete;
  ~Quantiser();

  // Chooses at most `colours` colours for the opaque colours counted (at
  // least one); with transparent, one of them is the transparent colour.
  bool Choose(const std::vector<ColourCount>& counts, int colours, bool transparent, bool dither,
              std::string& error);
  // Takes exactly these opaque colours (and, with transparent, the
  // transparent colour) instead of choosing.
  bool Fix(const std::vector<QuantColour>& colours, bool transparent, bool dither,
           std::string& error);
  // Maps rows x width RGBA pixels (alpha 0 or 255) to indices of Palette().
  bool Remap(const uint8_t* rgba, uint32_t width, uint32_t rows, uint8_t* indices,
             std::string& error);
  // The colours, once a strip has been mapped.
  const std::vector<QuantColour>& Palette() const { return palette_; }

 private:
  bool Quantise(const std::vector<ColourCount>& counts, const std::vector<QuantColour>& fixed,
                int colours, bool dither, std::string& error);
  void Destroy();

  liq_attr* attr_ = nullptr;
  liq_result* result_ = nullptr;
  std::vector<QuantColour> palette_;
};

}  // namespace pavo
