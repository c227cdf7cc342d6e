// A PNG image to a CEL picture and a KCF palette: at most 16 colours, each
// component one of the 16 levels the screen shows. An image that already has
// so few colours, all of those levels, is taken as it is (an indexed one in
// its own palette order); any other is quantised by libimagequant, or mapped
// onto a palette group that is given. Rows stream from the PNG file to the
// CEL file; the image is read twice when it is taller than one strip. A JPEG
// image, and an image scaled to fit, are held whole instead.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "common/records.h"
#include "convert/conversion.h"
#include "convert/input_kind.h"
#include "convert/rgba_image.h"
#include "files/output_file.h"

namespace pavo {

inline constexpr uint32_t kMaxCelWidth = 640;
inline constexpr uint32_t kMaxCelHeight = 65535;

struct PngToCelJob {
  std::string Input;
  std::optional<FileIdentity> InputIdentity;  // as the run was planned
  InputKind Kind = InputKind::Png;            // Png or Jpeg
  std::optional<FitBox> Fit;                  // --fit: scaled to fit this box
  std::string CelOutput;
  std::string KcfOutput;                 // empty when Target is given
  const PaletteGroup* Target = nullptr;  // --palette: map onto this group
  int Colours = 16;
  bool Dither = false;
  bool Transparent = false;          // alpha below half is colour 0, kept for it
  std::optional<timespec> Modified;  // --keep-time: the outputs' modification time
};

ConversionReport ConvertPngToCel(const PngToCelJob& job, const OutputRules& rules);

}  // namespace pavo
