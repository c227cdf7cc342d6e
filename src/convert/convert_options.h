// pavo-convert's command line: the options and the inputs, every option in
// the forms --opt=value and --opt value (and -xVALUE, -x VALUE for the short
// ones).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/option_table.h"
#include "convert/rgba_image.h"

namespace pavo {

inline constexpr int kMaxThumbnailSize = 4096;

struct ConvertOptions {
  std::vector<std::string> Inputs;
  std::string Output;     // -o: the one input's output
  std::string Directory;  // -d: every output in this directory
  int Jobs = 0;           // -j: 0 for one a processor
  bool Force = false;     // existing outputs are replaced (never an input)
  bool KeepTime = false;  // the outputs have their input's modification time
  bool Quiet = false;
  bool Help = false;
  bool Version = false;

  // CEL to PNG.
  std::string Kcf;  // --kcf: the palette file, any name
  bool Mono = false;
  int Group = 0;
  bool GroupGiven = false;
  bool Half = false;
  bool Sheet = false;
  int ThumbnailSize = 0;  // --thumbnail SIZE: 0 for none

  // Both directions: colour 0 transparent.
  bool Transparent = false;

  // PNG to CEL and KCF.
  std::string KcfOut;
  bool Dither = false;
  int Colours = 16;
  bool ColoursGiven = false;
  std::string Palette;  // --palette FILE[:GROUP]: the file
  int PaletteGroup = 0;
  std::optional<FitBox> Fit;  // --fit[=WxH], in the --aspect given
  PixelAspect Aspect = PixelAspect::Monitor;
  bool AspectGiven = false;
};

struct ParsedConvertLine {
  ConvertOptions Options;
  std::string Error;  // a usage error, empty when the line is sound
};

ParsedConvertLine ParseConvertLine(const std::vector<std::string>& arguments);

// The help, made from the options.
std::string ConvertHelp();

// The options, each once: the parsing, the help and the messages about
// values are made from them, and the completion and the man page are checked
// against them.
std::span<const OptionRow<ConvertOptions>> ConvertOptionRows();

}  // namespace pavo
