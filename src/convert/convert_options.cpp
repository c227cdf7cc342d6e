#include "convert/convert_options.h"

#include <optional>
#include <string>
#include <string_view>

namespace pavo {

namespace {

using ConvertOptionRow = OptionRow<ConvertOptions>;

// The parts of the help the options are shown in.
constexpr int kCelToPng = 0;
constexpr int kPngToCel = 1;
constexpr int kBoth = 2;

constexpr std::string_view kSectionTitles[] = {"CEL to PNG:", "PNG to CEL and KCF:", "Both:"};

// Every option, in the order of the help.
constexpr ConvertOptionRow kConvertOptionRows[] = {
    {.Long = "--kcf",
     .Takes = OptionTakes::Text,
     .ValueName = "FILE",
     .Help = {{kCelToPng,
               "the palette file (any name); without it and --mono, the\n"
               "picture's own (NAME.KCF, else NAME.CCB), else the first\n"
               "*.KCF, else *.CCB, beside the picture, else grey"}},
     .Take = KeepText<ConvertOptions, &ConvertOptions::Kcf>},
    {.Long = "--mono",
     .Help = {{kCelToPng, "the grey ramp"}},
     .Take = SetFlag<ConvertOptions, &ConvertOptions::Mono>},
    {.Long = "--group",
     .Takes = OptionTakes::Number,
     .ValueName = "N",
     .Low = 0,
     .High = 9,
     .Help = {{kCelToPng, "palette group N (0-9, default 0)"}},
     .Take =
         [](ConvertOptions& options, const OptionValue& value, std::string&) {
           options.Group = value.Number;
           options.GroupGiven = true;
           return true;
         }},
    {.Long = "--half",
     .Help = {{kCelToPng, "half brightness"}},
     .Take = SetFlag<ConvertOptions, &ConvertOptions::Half>},
    {.Long = "--transparent",
     .Help = {{kCelToPng, "colour 0 fully transparent"},
              {kPngToCel, "pixels with alpha below half become colour 0, kept for them"}},
     .Take = SetFlag<ConvertOptions, &ConvertOptions::Transparent>},
    {.Long = "--sheet",
     .Help = {{kCelToPng, "all ten groups in one 8-bit PNG, two rows of five"}},
     .Take = SetFlag<ConvertOptions, &ConvertOptions::Sheet>},
    {.Long = "--thumbnail",
     .Takes = OptionTakes::Number,
     .ValueName = "SIZE",
     .Low = 1,
     .High = kMaxThumbnailSize,
     .Help = {{kCelToPng, "the picture scaled to fit SIZE x SIZE (1-4096), 8-bit RGB"}},
     .Take = KeepNumber<ConvertOptions, &ConvertOptions::ThumbnailSize>},
    {.Long = "--kcf-out",
     .Takes = OptionTakes::Text,
     .ValueName = "FILE",
     .Help = {{kPngToCel, "the KCF written (default: the CEL's name with .KCF)"}},
     .Take = KeepText<ConvertOptions, &ConvertOptions::KcfOut>},
    {.Long = "--colors",
     .Takes = OptionTakes::Number,
     .ValueName = "N",
     .Low = 2,
     .High = 16,
     .Help = {{kPngToCel, "at most N colours (2-16, default 16)"}},
     .Take =
         [](ConvertOptions& options, const OptionValue& value, std::string&) {
           options.Colours = value.Number;
           options.ColoursGiven = true;
           return true;
         }},
    {.Long = "--dither",
     .Help = {{kPngToCel, "Floyd-Steinberg dithering"}},
     .Take = SetFlag<ConvertOptions, &ConvertOptions::Dither>},
    {.Long = "--palette",
     .Takes = OptionTakes::Text,
     .ValueName = "FILE[:G]",
     .Help = {{kPngToCel, "map onto group G (default 0) of a KCF file; no KCF written"}},
     .Take =
         [](ConvertOptions& options, const OptionValue& value, std::string& error) {
           // FILE:G names group G; a colon followed by anything else is part of the name.
           options.Palette = value.Text;
           options.PaletteGroup = 0;
           const std::size_t colon = value.Text.rfind(':');
           if (colon != std::string_view::npos && colon + 2 == value.Text.size() &&
               value.Text[colon + 1] >= '0' && value.Text[colon + 1] <= '9') {
             options.Palette = value.Text.substr(0, colon);
             options.PaletteGroup = value.Text[colon + 1] - '0';
           }
           if (!options.Palette.empty()) return true;
           error = "--palette takes FILE or FILE:GROUP";
           return false;
         }},
    {.Long = "--output",
     .Short = 'o',
     .Takes = OptionTakes::Text,
     .ValueName = "FILE",
     .Help = {{kBoth, "the output of the one input"}},
     .Take = KeepText<ConvertOptions, &ConvertOptions::Output>},
    {.Long = "--directory",
     .Short = 'd',
     .Takes = OptionTakes::Text,
     .ValueName = "DIR",
     .Help = {{kBoth, "every output in DIR, named after its input"}},
     .Take = KeepText<ConvertOptions, &ConvertOptions::Directory>},
    {.Long = "--jobs",
     .Short = 'j',
     .Takes = OptionTakes::Number,
     .ValueName = "N",
     .Low = 1,
     .High = 1024,
     .Help = {{kBoth, "convert N inputs at a time (default: one a processor)"}},
     .Take = KeepNumber<ConvertOptions, &ConvertOptions::Jobs>},
    {.Long = "--quiet",
     .Short = 'q',
     .Help = {{kBoth, "no notices and no progress line"}},
     .Take = SetFlag<ConvertOptions, &ConvertOptions::Quiet>},
    {.Long = "--help",
     .Short = 'h',
     .Help = {{kBoth, "this help"}},
     .Take = SetFlag<ConvertOptions, &ConvertOptions::Help>},
    {.Long = "--version",
     .Help = {{kBoth, "the version"}},
     .Take = SetFlag<ConvertOptions, &ConvertOptions::Version>},
};

// The option with its value in the help: "--kcf FILE"; with its short form
// before it, "-o, --output FILE", and lined up under those where a section
// has them.
std::string Synopsis(const ConvertOptionRow& row, bool shorts_in_section) {
  std::string synopsis;
  if (row.Short != 0) {
    synopsis = std::string("-") + row.Short + ", ";
  } else if (shorts_in_section) {
    synopsis = "    ";
  }
  synopsis += row.Long;
  if (row.Takes != OptionTakes::Nothing) synopsis += " " + std::string(row.ValueName);
  return synopsis;
}

// Why the value is none that the row takes.
std::string BadValue(const ConvertOptionRow& row, std::string_view value) {
  const std::string takes =
      row.Takes == OptionTakes::Word
          ? ListOptionWords(row.Words)
          : "a number from " + std::to_string(row.Low) + " to " + std::to_string(row.High);
  return std::string(row.Long) + " takes " + takes + ", not \"" + std::string(value) + "\"";
}

// What the options say together, once every one is taken.
std::string CheckTogether(ConvertOptions& options) {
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
        !options.Palette.empty()) {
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

std::span<const OptionRow<ConvertOptions>> ConvertOptionRows() {
  return kConvertOptionRows;
}

std::string ConvertHelp() {
  std::string help =
      "Usage: pavo-convert [OPTIONS] PICTURE.CEL... [-o OUT.png | -d DIR]\n"
      "       pavo-convert [OPTIONS] IMAGE.png... [-o OUT.CEL | -d DIR]\n"
      "       pavo-convert [OPTIONS] --thumbnail SIZE PICTURE.CEL OUT.png\n"
      "\n"
      "CEL pictures become 4-bit indexed PNG images in the colours the screen shows;\n"
      "PNG images become a CEL picture and a KCF palette of at most 16 colours.\n"
      "Which way each input goes is told by its contents. Without -o or -d every\n"
      "output goes beside its input (NAME.png, or NAME.CEL and NAME.KCF).\n";
  for (int section = kCelToPng; section <= kBoth; ++section) {
    bool shorts = false;
    for (const ConvertOptionRow& row : kConvertOptionRows) {
      for (const OptionHelp& part : row.Help) {
        if (part.Section == section && !part.Text.empty() && row.Short != 0) shorts = true;
      }
    }
    help += "\n";
    help += kSectionTitles[section];
    help += "\n";
    // The section's own options first, then those shown there a second time.
    for (const int part : {0, 1}) {
      for (const ConvertOptionRow& row : kConvertOptionRows) {
        const OptionHelp& help_part = row.Help[part];
        if (help_part.Section == section && !help_part.Text.empty()) {
          help += OptionHelpEntry(Synopsis(row, shorts), help_part.Text);
        }
      }
    }
  }
  help += "\nExit code: 0 when every input gave its output, 1 otherwise, 2 for a usage error.\n";
  return help;
}

ParsedConvertLine ParseConvertLine(const std::vector<std::string>& arguments) {
  ParsedConvertLine parsed;
  ConvertOptions& options = parsed.Options;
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
    const ConvertOptionRow* row = nullptr;
    std::optional<std::string> value;
    std::string shown;
    if (argument[1] == '-') {
      const std::size_t equals = argument.find('=');
      shown = argument.substr(0, equals);
      row = FindLongOption<ConvertOptions>(kConvertOptionRows, shown);
      if (equals != std::string::npos) value = argument.substr(equals + 1);
    } else {
      row = FindShortOption<ConvertOptions>(kConvertOptionRows, argument[1]);
      shown = argument.substr(0, 2);
      if (argument.size() > 2) value = argument.substr(2);
    }
    if (row == nullptr) {
      parsed.Error = "unknown option " + shown;
      return parsed;
    }
    if (row->Takes == OptionTakes::Nothing && value) {
      if (argument[1] != '-') {
        parsed.Error = "unknown option " + argument;  // -qx: short flags are not joined
      } else {
        parsed.Error = shown + " takes no value";
      }
      return parsed;
    }
    if (row->Takes != OptionTakes::Nothing && !value) {
      if (i + 1 >= arguments.size()) {
        parsed.Error = shown + " needs a value";
        return parsed;
      }
      value = arguments[++i];
    }
    const std::string text = value.value_or(std::string());
    if (!TakeOptionValue(*row, text, options, parsed.Error)) {
      if (parsed.Error.empty()) parsed.Error = BadValue(*row, text);
      return parsed;
    }
  }
  if (options.Help || options.Version) return parsed;
  parsed.Error = CheckTogether(options);
  return parsed;
}

}  // namespace pavo
