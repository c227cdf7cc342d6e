#include "convert/convert_options.h"

#include <optional>
#include <string_view>

namespace pavo {

const char kConvertHelp[] =
    "Usage: pavo-convert [OPTIONS] PICTURE.CEL... [-o OUT.png | -d DIR]\n"
    "       pavo-convert [OPTIONS] IMAGE.png... [-o OUT.CEL | -d DIR]\n"
    "       pavo-convert [OPTIONS] --thumbnail SIZE PICTURE.CEL OUT.png\n"
    "\n"
    "CEL pictures become 4-bit indexed PNG images in the colours the screen shows;\n"
    "PNG images become a CEL picture and a KCF palette of at most 16 colours.\n"
    "Which way each input goes is told by its contents. Without -o or -d every\n"
    "output goes beside its input (NAME.png, or NAME.CEL and NAME.KCF).\n"
    "\n"
    "CEL to PNG:\n"
    "  --kcf FILE         the palette file (any name); without it and --mono, the\n"
    "                     first *.KCF, else *.CCB, beside the picture, else grey\n"
    "  --mono             the grey ramp\n"
    "  --group N          palette group N (0-9, default 0)\n"
    "  --half             half brightness\n"
    "  --transparent      colour 0 fully transparent\n"
    "  --sheet            all ten groups in one 8-bit PNG, two rows of five\n"
    "  --thumbnail SIZE   the picture scaled to fit SIZE x SIZE (1-4096), 8-bit RGB\n"
    "\n"
    "PNG to CEL and KCF:\n"
    "  --kcf-out FILE     the KCF written (default: the CEL's name with .KCF)\n"
    "  --colors N         at most N colours (2-16, default 16)\n"
    "  --dither           Floyd-Steinberg dithering\n"
    "  --palette FILE[:G] map onto group G (0-9, default 0) of a KCF file; no KCF\n"
    "                     written (with --group G, FILE is the whole name)\n"
    "  --transparent      pixels with alpha below half become colour 0, kept for them\n"
    "  --fit[=WxH]        scale an image larger than W x H (default 640x400) down to fit\n"
    "  --aspect=4:3|square  with --fit: as the 4:3 monitor shows 640 x 400 (default),\n"
    "                     or square pixels\n"
    "\n"
    "Both:\n"
    "  -o, --output FILE  the output of the one input\n"
    "  -d, --directory DIR  every output in DIR, named after its input\n"
    "  -j, --jobs N       convert N inputs at a time (default: one a processor)\n"
    "      --force        replace outputs that exist (never an input)\n"
    "      --keep-time    the outputs have their input's modification time\n"
    "  -q, --quiet        no notices and no progress line\n"
    "  -h, --help         this help\n"
    "      --version      the version\n"
    "\n"
    "An input or output named - is standard input or output.\n"
    "\n"
    "Exit code: 0 when every input gave its output, 1 otherwise, 2 for a usage error,\n"
    "3 when an output exists and --force is not given (nothing is written).\n";

namespace {

enum class Takes { Nothing, Value, Optional };  // Optional: only as --opt=value

struct OptionRule {
  std::string_view Long;
  char Short;
  Takes Argument;
};

constexpr OptionRule kOptions[] = {
    {"kcf", 0, Takes::Value},           {"mono", 0, Takes::Nothing},
    {"group", 0, Takes::Value},         {"half", 0, Takes::Nothing},
    {"transparent", 0, Takes::Nothing}, {"sheet", 0, Takes::Nothing},
    {"thumbnail", 0, Takes::Value},     {"kcf-out", 0, Takes::Value},
    {"colors", 0, Takes::Value},        {"dither", 0, Takes::Nothing},
    {"palette", 0, Takes::Value},       {"output", 'o', Takes::Value},
    {"directory", 'd', Takes::Value},   {"jobs", 'j', Takes::Value},
    {"quiet", 'q', Takes::Nothing},     {"help", 'h', Takes::Nothing},
    {"version", 0, Takes::Nothing},     {"force", 0, Takes::Nothing},
    {"keep-time", 0, Takes::Nothing},   {"fit", 0, Takes::Optional},
    {"aspect", 0, Takes::Value},
};

const OptionRule* FindLong(std::string_view name) {
  for (const OptionRule& rule : kOptions) {
    if (rule.Long == name) return &rule;
  }
  return nullptr;
}

const OptionRule* FindShort(char letter) {
  for (const OptionRule& rule : kOptions) {
    if (rule.Short != 0 && rule.Short == letter) return &rule;
  }
  return nullptr;
}

// A decimal number from low to high, or nothing.
std::optional<int> Number(std::string_view text, int low, int high) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::string Range(std::string_view name, int low, int high) {
  return "--" + std::string(name) + " takes a number from " + std::to_string(low) + " to " +
         std::to_string(high);
}

// --fit or --fit=WxH: the box, each side from 1 (the width at most a CEL
// picture's, the height at most its rows).
std::string TakeFit(const std::string& value, ConvertOptions& options) {
  FitBox box;
  if (!value.empty()) {
    const std::size_t x = value.find('x');
    const std::optional<int> width =
        x == std::string::npos ? std::nullopt : Number(value.substr(0, x), 1, 640);
    const std::optional<int> height =
        x == std::string::npos ? std::nullopt : Number(value.substr(x + 1), 1, 65535);
    if (!width || !height) {
      return "--fit takes WIDTHxHEIGHT, a width from 1 to 640 and a height from 1 to 65535, "
             "not \"" +
             value + "\"";
    }
    box.Width = static_cast<uint32_t>(*width);
    box.Height = static_cast<uint32_t>(*height);
  }
  options.Fit = box;
  return {};
}

// Takes one option's value into the options; an error text when it is bad.
std::string Take(const OptionRule& rule, const std::string& value, ConvertOptions& options,
                 PixelAspect& aspect) {
  const std::string_view name = rule.Long;
  auto number = [&](int low, int high, int& into) -> std::string {
    const std::optional<int> n = Number(value, low, high);
    if (!n) return Range(name, low, high) + ", not \"" + value + "\"";
    into = *n;
    return {};
  };
  if (name == "kcf") {
    options.Kcf = value;
  } else if (name == "mono") {
    options.Mono = true;
  } else if (name == "group") {
    options.GroupGiven = true;
    return number(0, 9, options.Group);
  } else if (name == "half") {
    options.Half = true;
  } else if (name == "transparent") {
    options.Transparent = true;
  } else if (name == "sheet") {
    options.Sheet = true;
  } else if (name == "thumbnail") {
    return number(1, kMaxThumbnailSize, options.ThumbnailSize);
  } else if (name == "kcf-out") {
    options.KcfOut = value;
  } else if (name == "colors") {
    options.ColoursGiven = true;
    return number(2, 16, options.Colours);
  } else if (name == "dither") {
    options.Dither = true;
  } else if (name == "palette") {
    // Taken apart once every option is read: with --group the name is whole.
    options.Palette = value;
    if (value.empty()) return "--palette needs a file name";
  } else if (name == "output") {
    options.Output = value;
    if (value.empty()) return "-o needs a file name (or - for standard output)";
  } else if (name == "directory") {
    options.Directory = value;
    if (value.empty()) return "-d needs a directory name";
  } else if (name == "jobs") {
    return number(1, 1024, options.Jobs);
  } else if (name == "quiet") {
    options.Quiet = true;
  } else if (name == "help") {
    options.Help = true;
  } else if (name == "version") {
    options.Version = true;
  } else if (name == "force") {
    options.Force = true;
  } else if (name == "keep-time") {
    options.KeepTime = true;
  } else if (name == "fit") {
    return TakeFit(value, options);
  } else if (name == "aspect") {
    options.AspectGiven = true;
    if (value == "4:3") {
      aspect = PixelAspect::Monitor;
    } else if (value == "square") {
      aspect = PixelAspect::Square;
    } else {
      return "--aspect takes 4:3 or square, not \"" + value + "\"";
    }
  }
  return {};
}

// --palette FILE:G: the group after the last colon, unless what follows it
// holds a dot or a slash (then it is part of the name); with --group the
// name is taken whole.
std::string SplitPalette(ConvertOptions& options) {
  if (options.Palette.empty()) return {};
  if (options.GroupGiven) {
    options.PaletteGroup = options.Group;
    return {};
  }
  const std::size_t colon = options.Palette.rfind(':');
  if (colon == std::string::npos) return {};
  const std::string group = options.Palette.substr(colon + 1);
  if (group.find_first_of("./") != std::string::npos) return {};
  const std::optional<int> number = Number(group, 0, 9);
  if (!number || colon == 0) {
    return "--palette FILE:G takes a group G from 0 to 9, not \"" + group +
           "\" (a file whose name holds a colon is named with --palette FILE --group G)";
  }
  options.Palette.resize(colon);
  options.PaletteGroup = *number;
  return {};
}

// What the options say together, once every one is taken.
std::string CheckTogether(ConvertOptions& options) {
  if (const std::string error = SplitPalette(options); !error.empty()) return error;
  if (options.AspectGiven && !options.Fit) return "--aspect goes with --fit";
  if (!options.Kcf.empty() && options.Mono) return "--kcf and --mono cannot be used together";
  if (options.Sheet && options.GroupGiven) {
    return "--sheet shows every group; it cannot be used with --group";
  }
  if (!options.Palette.empty() && options.ColoursGiven) {
    return "--palette chooses the colours; it cannot be used with --colors";
  }
  if (!options.Palette.empty() && !options.KcfOut.empty()) {
    return "--palette writes no KCF file; it cannot be used with --kcf-out";
  }
  if (!options.Output.empty() && !options.Directory.empty()) {
    return "-o and -d cannot be used together";
  }
  if (options.ThumbnailSize != 0) {
    if (options.Sheet || options.Transparent || !options.Directory.empty() ||
        !options.KcfOut.empty() || options.Dither || options.ColoursGiven ||
        !options.Palette.empty() || options.Fit || options.Force || options.KeepTime) {
      return "--thumbnail takes only --kcf, --mono, --group, --half, -o and --quiet besides";
    }
    if (options.Output.empty() && options.Inputs.size() == 2) {
      options.Output = options.Inputs[1];
      options.Inputs.pop_back();
    }
    if (options.Inputs.size() != 1 || options.Output.empty()) {
      return "--thumbnail SIZE takes one picture and the PNG to write: "
             "--thumbnail SIZE PICTURE.CEL OUT.png";
    }
    return {};
  }
  if (options.Inputs.empty()) return "no input files";
  if (!options.Output.empty() && options.Inputs.size() > 1) {
    return "-o names the output of one input; for " + std::to_string(options.Inputs.size()) +
           " inputs use -d DIR";
  }
  if (!options.KcfOut.empty() && options.Inputs.size() > 1) {
    return "--kcf-out names the palette of one input; for several use -d DIR";
  }
  return {};
}

}  // namespace

ParsedConvertLine ParseConvertLine(const std::vector<std::string>& arguments) {
  ParsedConvertLine parsed;
  ConvertOptions& options = parsed.Options;
  PixelAspect aspect = PixelAspect::Monitor;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      options.Inputs.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const OptionRule* rule = nullptr;
    std::optional<std::string> value;
    std::string shown;
    if (argument[1] == '-') {
      const std::size_t equals = argument.find('=');
      const std::string name =
          argument.substr(2, equals == std::string::npos ? equals : equals - 2);
      rule = FindLong(name);
      shown = "--" + name;
      if (equals != std::string::npos) value = argument.substr(equals + 1);
    } else {
      rule = FindShort(argument[1]);
      shown = argument.substr(0, 2);
      if (argument.size() > 2) value = argument.substr(2);
    }
    if (rule == nullptr) {
      parsed.Error = "unknown option " + shown;
      return parsed;
    }
    if (rule->Argument == Takes::Nothing && value) {
      if (argument[1] != '-') {
        parsed.Error = "unknown option " + argument;  // -qx: short flags are not joined
      } else {
        parsed.Error = shown + " takes no value";
      }
      return parsed;
    }
    if (rule->Argument == Takes::Optional && value && value->empty()) {
      parsed.Error = shown + "= needs a value";
      return parsed;
    }
    if (rule->Argument == Takes::Value && !value) {
      if (i + 1 >= arguments.size()) {
        parsed.Error = shown + " needs a value";
        return parsed;
      }
      value = arguments[++i];
    }
    const std::string error = Take(*rule, value.value_or(std::string()), options, aspect);
    if (!error.empty()) {
      parsed.Error = error;
      return parsed;
    }
  }
  if (options.Help || options.Version) return parsed;
  if (options.Fit) options.Fit->Aspect = aspect;
  parsed.Error = CheckTogether(options);
  return parsed;
}

}  // namespace pavo
