/*
 * Turns pavo-convert's arguments into a ConvertOptions and writes the help text, both from one
 * table of rows, so an option added there is parsed and shown alike. ParseConvertLine goes through
 * the arguments from left to right, finds the row for each option, settles where its value comes
 * from, and has the row's Take store it. The first error ends the parsing and comes back as text;
 * an empty text means no error. Rules that involve several options wait for CheckTogether after
 * the last argument, so options may stand in any order. That step also completes the options, so
 * they are not ready for use before it.
 */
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
// These numbers index kSectionTitles, and ConvertHelp counts from kCelToPng to kBoth, so they must
// run without gaps and kBoth must stay the last.
constexpr int kBoth = 2;

constexpr std::string_view kSectionTitles[] = {
    "CEL to PNG:", "PNG or JPEG to CEL and KCF:", "Both:"};

// --aspect's words, in the order of PixelAspect.
constexpr std::string_view kAspectWords[] = {"4:3", "square"};

// --fit or --fit=WxH: the box, its width 1 to a CEL picture's 640, its
// height 1 to its 65535 rows.
bool TakeFit(ConvertOptions& options, const OptionValue& value, std::string& error) {
  // An empty value, from a bare --fit or from --fit=, leaves the box at its own defaults.
  FitBox box;
  if (!value.Text.empty()) {
    const std::size_t x = value.Text.find('x');
    // Both reads need the test for npos: without it "640" would pass as 640x640, since substr(0,
    // npos) and substr(npos + 1), which wraps to substr(0), each give the whole text.
    const std::optional<int> width = x == std::string_view::npos
                                         ? std::nullopt
                                         : ReadOptionNumber(value.Text.substr(0, x), 1, 640);
    const std::optional<int> height = x == std::string_view::npos
                                          ? std::nullopt
                                          : ReadOptionNumber(value.Text.substr(x + 1), 1, 65535);
    if (!width || !height) {
      error =
          "--fit takes WIDTHxHEIGHT, a width from 1 to 640 and a height from 1 to 65535, not \"" +
          std::string(value.Text) + "\"";
      return false;
    }
    box.Width = static_cast<uint32_t>(*width);
    box.Height = static_cast<uint32_t>(*height);
  }
  // The aspect is not set here, because --aspect may still follow; CheckTogether copies it in. A
  // second --fit replaces the whole box of the first.
  options.Fit = box;
  return true;
}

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
           // GroupGiven tells --group=0 from no --group at all: Group is 0 in both cases, but only
           // the first clashes with --sheet and makes the --palette name whole.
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
           // --colors=16 leaves Colours at its default, so only ColoursGiven lets CheckTogether
           // refuse it beside --palette.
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
     .Help = {{kPngToCel,
               "map onto group G (0-9, default 0) of a KCF file; no KCF\n"
               "written (with --group G, FILE is the whole name)"}},
     .Take =
         [](ConvertOptions& options, const OptionValue& value, std::string& error) {
           // Taken apart once every option is read: with --group the name is whole.
           options.Palette = value.Text;
           // An empty Palette means that --palette was not given, so an empty name has to be
           // refused here or the option would be silently ignored.
           if (!options.Palette.empty()) return true;
           error = "--palette needs a file name";
           return false;
         }},
    {.Long = "--fit",
     .Takes = OptionTakes::Text,
     .ValueName = "WxH",
     .ValueOptional = true,
     .Help = {{kPngToCel,
               "scale an image larger than W x H (default 640x400)\n"
               "down to fit"}},
     .Take = TakeFit},
    {.Long = "--aspect",
     .Takes = OptionTakes::Word,
     .ValueName = "4:3|square",
     .Named = "aspect",
     .Words = kAspectWords,
     .Help = {{kPngToCel,
               "with --fit: as the 4:3 monitor shows 640 x 400 (default),\n"
               "or square pixels"}},
     .Take =
         [](ConvertOptions& options, const OptionValue& value, std::string&) {
           // Number is the word's place in kAspectWords, 0 for "4:3" and 1 for "square";
           // reordering the words would swap their meaning.
           options.Aspect = value.Number == 0 ? PixelAspect::Monitor : PixelAspect::Square;
           // --aspect=4:3 stores the default value, so this flag is what still gets it refused
           // without --fit.
           options.AspectGiven = true;
           return true;
         }},
    {.Long = "--output",
     .Short = 'o',
     .Takes = OptionTakes::Text,
     .ValueName = "FILE",
     .Help = {{kBoth, "the output of the one input (- for standard output)"}},
     .Take =
         [](ConvertOptions& options, const OptionValue& value, std::string& error) {
           options.Output = value.Text;
           // Empty stands for no -o in the later checks, so it cannot also be a value; "-" passes
           // as it is.
           if (!options.Output.empty()) return true;
           error = "-o needs a file name (or - for standard output)";
           return false;
         }},
    {.Long = "--directory",
     .Short = 'd',
     .Takes = OptionTakes::Text,
     .ValueName = "DIR",
     .Help = {{kBoth,
               "every output in DIR (made when missing), named after\n"
               "its input"}},
     .Take =
         [](ConvertOptions& options, const OptionValue& value, std::string& error) {
           options.Directory = value.Text;
           // As with -o, an empty Directory already means that the option was not given.
           if (!options.Directory.empty()) return true;
           error = "-d needs a directory name";
           return false;
         }},
    {.Long = "--jobs",
     .Short = 'j',
     .Takes = OptionTakes::Number,
     .ValueName = "N",
     .Low = 1,
     .High = 1024,
     .Help = {{kBoth, "convert N inputs at a time (default: one a processor)"}},
     .Take = KeepNumber<ConvertOptions, &ConvertOptions::Jobs>},
    {.Long = "--force",
     .Help = {{kBoth, "replace outputs that exist (never an input)"}},
     .Take = SetFlag<ConvertOptions, &ConvertOptions::Force>},
    {.Long = "--keep-time",
     .Help = {{kBoth, "the outputs have their input's modification time"}},
     .Take = SetFlag<ConvertOptions, &ConvertOptions::KeepTime>},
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
    // The std::string has to come first: a plain "-" plus a char would be pointer arithmetic, not
    // joining.
    synopsis = std::string("-") + row.Short + ", ";
  } else if (shorts_in_section) {
    // Four spaces are the width of "-o, ", so --force starts in the same column as the --output of
    // "-o, --output FILE".
    synopsis = "    ";
  }
  synopsis += row.Long;
  // Tested before Takes, because --fit takes Text too and would come out as "--fit WxH". The
  // brackets hold the equals sign, as in "--fit[=WxH]", since a separate word is never read as its
  // value.
  if (row.ValueOptional) {
    synopsis.append("[=").append(row.ValueName).append("]");
  } else if (row.Takes != OptionTakes::Nothing) {
    synopsis.append(" ").append(row.ValueName);
  }
  return synopsis;
}

// Why the value is none that the row takes.
std::string BadValue(const ConvertOptionRow& row, std::string_view value) {
  // Every row that does not take a Word gets the number wording, so a Take that refuses a Text
  // value must set its own error. For --group=10 the result is: --group takes a number from 0 to
  // 9, not "10".
  const std::string takes =
      row.Takes == OptionTakes::Word
          ? ListOptionWords(row.Words)
          : "a number from " + std::to_string(row.Low) + " to " + std::to_string(row.High);
  return std::string(row.Long) + " takes " + takes + ", not \"" + std::string(value) + "\"";
}

// --palette FILE:G: the group after the last colon, unless what follows it
// holds a dot or a slash (then it is part of the name); with --group the
// name is taken whole.
std::string SplitPalette(ConvertOptions& options) {
  if (options.Palette.empty()) return {};
  // With --palette=a:1 --group=3 the file is "a:1" and the group 3. This can only be decided after
  // the whole line is read, as --group may come second.
  if (options.GroupGiven) {
    options.PaletteGroup = options.Group;
    return {};
  }
  const std::size_t colon = options.Palette.rfind(':');
  if (colon == std::string::npos) return {};
  const std::string group = options.Palette.substr(colon + 1);
  // "a:b.KCF" leaves "b.KCF" after the colon, so the name stays whole and PaletteGroup keeps its
  // 0.
  if (group.find_first_of("./") != std::string::npos) return {};
  const std::optional<int> number = ReadOptionNumber(group, 0, 9);
  // A colon at 0, as in ":3", would leave an empty name, which the later checks would take for no
  // --palette at all.
  if (!number || colon == 0) {
    return "--palette FILE:G takes a group G from 0 to 9, not \"" + group +
           "\" (a file whose name holds a colon is named with --palette FILE --group G)";
  }
  // For "A.KCF:7" the colon is at 5, so the name is cut to "A.KCF" and the group becomes 7. The
  // text in group is a copy, so cutting the name does not touch it.
  options.Palette.resize(colon);
  options.PaletteGroup = *number;
  return {};
}

// What the options say together, once every one is taken.
std::string CheckTogether(ConvertOptions& options) {
  // Only the first clash found is reported, so the order of these checks decides which message a
  // line with several faults gets.
  if (const std::string error = SplitPalette(options); !error.empty()) return error;
  if (options.AspectGiven && !options.Fit) return "--aspect goes with --fit";
  // Done here rather than in TakeFit so that --aspect counts whether it stands before or after
  // --fit.
  if (options.Fit) options.Fit->Aspect = options.Aspect;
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
  // The table's lowest size is 1, so 0 can only mean that no thumbnail was asked for. This branch
  // returns in every case and has its own rule for the number of inputs.
  if (options.ThumbnailSize != 0) {
    if (options.Sheet || options.Transparent || !options.Directory.empty() ||
        !options.KcfOut.empty() || options.Dither || options.ColoursGiven ||
        !options.Palette.empty() || options.Fit || options.Force || options.KeepTime) {
      return "--thumbnail takes only --kcf, --mono, --group, --half, -o and --quiet besides";
    }
    // The last of two names becomes the output: "PIC.CEL /tmp/t.png" leaves one input, PIC.CEL.
    // With -o given nothing is moved, so a second name fails the next check.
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
  // With a single input --kcf-out is accepted, also together with -o or -d.
  if (!options.KcfOut.empty() && options.Inputs.size() > 1) {
    return "--kcf-out names the palette of one input; for several use -d DIR";
  }
  return {};
}

}  // namespace

std::span<const OptionRow<ConvertOptions>> ConvertOptionRows() {
  // The table has static storage, so the span stays valid for the whole run.
  return kConvertOptionRows;
}

std::string ConvertHelp() {
  std::string help =
      "Usage: pavo-convert [OPTIONS] PICTURE.CEL... [-o OUT.png | -d DIR]\n"
      "       pavo-convert [OPTIONS] IMAGE.png|PHOTO.jpg... [-o OUT.CEL | -d DIR]\n"
      "       pavo-convert [OPTIONS] --thumbnail SIZE PICTURE.CEL OUT.png\n"
      "\n"
      "CEL pictures become 4-bit indexed PNG images in the colours the screen shows;\n"
      "PNG and JPEG images become a CEL picture and a KCF palette of at most 16\n"
      "colours. Which way each input goes is told by its contents. Without -o or -d\n"
      "every output goes beside its input (NAME.png, or NAME.CEL and NAME.KCF); an\n"
      "output that exists is not replaced without --force. - names standard input.\n";
  for (int section = kCelToPng; section <= kBoth; ++section) {
    // Found in a pass of its own, because the first row of a section must already know whether a
    // later one has a short form. Only the section for both directions has any.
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
        // --transparent has two parts: the first puts it among the CEL to PNG options, the second
        // puts it last in the PNG to CEL section, after --aspect.
        const OptionHelp& help_part = row.Help[part];
        // An empty text marks an unused part, whatever its section number.
        if (help_part.Section == section && !help_part.Text.empty()) {
          help += OptionHelpEntry(Synopsis(row, shorts), help_part.Text);
        }
      }
    }
  }
  help +=
      "\nExit code: 0 when every input gave its output, 1 otherwise, 2 for a usage error,\n"
      "3 when an output exists and --force is not given (then nothing is written).\n";
  return help;
}

ParsedConvertLine ParseConvertLine(const std::vector<std::string>& arguments) {
  ParsedConvertLine parsed;
  ConvertOptions& options = parsed.Options;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is shorter than 2 and so counts as an input, as does an empty argument. Inputs
    // may stand between options.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      options.Inputs.push_back(argument);
      continue;
    }
    if (argument == "--") {
      // Only the first "--" is dropped; a later one is an input like any other argument.
      options_ended = true;
      continue;
    }
    const ConvertOptionRow* row = nullptr;
    std::optional<std::string> value;
    std::string shown;
    if (argument[1] == '-') {
      // The first equals sign divides, so --kcf=a=b gives the value "a=b". Without one, substr(0,
      // npos) keeps the whole argument as the name.
      const std::size_t equals = argument.find('=');
      shown = argument.substr(0, equals);
      row = FindLongOption<ConvertOptions>(kConvertOptionRows, shown);
      if (equals != std::string::npos) value = argument.substr(equals + 1);
    } else {
      row = FindShortOption<ConvertOptions>(kConvertOptionRows, argument[1]);
      shown = argument.substr(0, 2);
      // All that follows the letter is the value: -j2 gives "2", while -o=OUT.png would give
      // "=OUT.png".
      if (argument.size() > 2) value = argument.substr(2);
    }
    if (row == nullptr) {
      parsed.Error = "unknown option " + shown;
      return parsed;
    }
    // The test is for a value being present, not for its text, so --mono= is refused as well.
    if (row->Takes == OptionTakes::Nothing && value) {
      if (argument[1] != '-') {
        parsed.Error = "unknown option " + argument;  // -qx: short flags are not joined
      } else {
        parsed.Error = shown + " takes no value";
      }
      return parsed;
    }
    // Must come before the next test: otherwise "--fit I.png" would take the input I.png for its
    // box.
    if (row->ValueOptional && !value) value = std::string();
    if (row->Takes != OptionTakes::Nothing && !value) {
      if (i + 1 >= arguments.size()) {
        parsed.Error = shown + " needs a value";
        return parsed;
      }
      // The next argument is taken whatever it looks like, so "-o -" works and "--kcf --mono"
      // names a file "--mono". Moving i on keeps it from being read again.
      value = arguments[++i];
    }
    const std::string text = value.value_or(std::string());
    if (!TakeOptionValue(*row, text, options, parsed.Error)) {
      // A Take with its own message, such as TakeFit's, keeps it; the general wording only fills
      // an empty one.
      if (parsed.Error.empty()) parsed.Error = BadValue(*row, text);
      return parsed;
    }
  }
  // Leaves before CheckTogether, which would refuse a bare --help for having no inputs. An unknown
  // option or a bad value anywhere on the line is still reported instead.
  if (options.Help || options.Version) return parsed;
  parsed.Error = CheckTogether(options);
  return parsed;
}

}  // namespace pavo
