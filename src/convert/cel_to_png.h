// A CEL picture to a PNG image: the whole picture in the colours of one
// palette group as the screen shows them (4-bit indexed); all ten groups on
// one sheet (8-bit indexed); or a thumbnail scaled to fit a square (8-bit
// RGB). Rows stream from the picture to the PNG file.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "common/records.h"
#include "convert/conversion.h"
#include "files/output_file.h"

namespace pavo {

enum class PngLayout { Picture, Sheet, Thumbnail };

struct CelToPngJob {
  std::string Input;
  std::optional<FileIdentity> InputIdentity;  // as the run was planned
  std::string Output;
  const PaletteTable* Palette = nullptr;
  uint8_t Group = 0;
  pavo::Brightness Brightness = pavo::Brightness::Full;
  bool Transparent = false;  // colour 0 (of every group) fully transparent
  PngLayout Layout = PngLayout::Picture;
  int ThumbnailSize = 0;
  std::optional<timespec> Modified;  // --keep-time: the outputs' modification time
};

ConversionReport ConvertCelToPng(const CelToPngJob& job, const OutputRules& rules);

// The size of a thumbnail of a width x height picture: the longer side
// `size`, the other in proportion (at least 1).
struct ThumbnailSize {
  uint32_t Width = 0;
  uint32_t Height = 0;
};
ThumbnailSize ThumbnailFor(uint32_t width, uint32_t height, uint32_t size);

}  // namespace pavo
