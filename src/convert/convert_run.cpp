#include "convert/convert_run.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/exit_codes.h"
#include "common/host_path.h"
#include "common/visible_text.h"
#include "convert/cel_to_png.h"
#include "convert/conversion.h"
#include "convert/convert_options.h"
#include "convert/messages.h"
#include "convert/png_to_cel.h"
#include "palette/palette.h"
#include "palette/palette_choice.h"
#include "platform/dos.h"
#include "png/png_row_reader.h"

#ifdef PAVO_OPENMP
#include <omp.h>
#endif

namespace pavo {

namespace {

constexpr char kVersion[] = "pavo-convert " PAVO_VERSION "\n";
// More inputs than this show the progress line on a terminal.
constexpr std::size_t kFewInputs = 4;

enum class InputKind { Unknown, Cel, Png };

// One input and everything the plan says about it.
struct Plan {
  std::string Input;
  InputKind Kind = InputKind::Unknown;
  std::optional<FileIdentity> Identity;
  std::string Output;     // the PNG, or the CEL
  std::string KcfOutput;  // the KCF beside the CEL
  const PaletteTable* Palette = nullptr;
  ConversionReport Report;  // of a plan that failed already, or of the conversion
  bool Failed = false;
};

void Refuse(const std::string& message) {
  WriteMessage(STDERR_FILENO, kConvertName, message);
  WriteMessage(STDERR_FILENO, kConvertName, "see pavo-convert --help");
}

// The name's last part, its directory part ("" or ending in "/"), and its
// stem (the last part without its extension).
std::string BaseName(const std::string& path) {
  return std::string(SplitHostPath(path).Name);
}
std::string DirectoryPart(const std::string& path) {
  return std::string(SplitHostPath(path).Prefix);
}
std::string Stem(const std::string& path) {
  const std::string base = BaseName(path);
  const std::size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// The KCF beside a CEL of this name: its extension replaced by .KCF (.kcf
// when it is written in small letters).
std::string KcfBeside(const std::string& cel_path) {
  const std::string base = BaseName(cel_path);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return cel_path + ".KCF";
  const std::string extension = base.substr(dot + 1);
  bool small = !extension.empty();
  for (char c : extension) small = small && !(c >= 'A' && c <= 'Z');
  return DirectoryPart(cel_path) + base.substr(0, dot) + (small ? ".kcf" : ".KCF");
}

// What the file holds: a PNG image by its signature, else a CEL picture.
InputKind Sniff(const std::string& path, ConversionReport& report) {
  DosFile file;
  const uint8_t error = OpenForReading(path, file);
  if (error != 0) {
    report.Fail(WhyUnreadable(path, error));
    return InputKind::Unknown;
  }
  uint8_t head[8] = {};
  const ssize_t got = ::pread(file.Fd, head, sizeof head, 0);
  return got > 0 && HasPngSignature(head, static_cast<std::size_t>(got)) ? InputKind::Png
                                                                         : InputKind::Cel;
}

std::size_t Processors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

// Options that only one way of converting uses, and a usage error when no
// input goes that way.
std::string OptionsWithoutInputs(const ConvertOptions& options, const std::vector<Plan>& plans) {
  bool cel = false, png = false, known = false;
  for (const Plan& plan : plans) {
    cel = cel || plan.Kind == InputKind::Cel;
    png = png || plan.Kind == InputKind::Png;
    known = known || plan.Kind != InputKind::Unknown;
  }
  if (!known) return {};
  if (!cel) {
    const char* option = !options.Kcf.empty()        ? "--kcf"
                         : options.Mono              ? "--mono"
                         : options.GroupGiven        ? "--group"
                         : options.Half              ? "--half"
                         : options.Sheet             ? "--sheet"
                         : options.ThumbnailSize > 0 ? "--thumbnail"
                                                     : nullptr;
    if (option != nullptr) return std::string(option) + " is for CEL pictures; no input is one";
  }
  if (!png) {
    const char* option = !options.KcfOut.empty()    ? "--kcf-out"
                         : options.Dither           ? "--dither"
                         : options.ColoursGiven     ? "--colors"
                         : !options.Palette.empty() ? "--palette"
                                                    : nullptr;
    if (option != nullptr) return std::string(option) + " is for PNG images; no input is one";
  }
  return {};
}

// Reads a palette file named on the command line. False with a message.
bool ReadNamedPalette(const std::string& option, const std::string& path, PaletteTable& table,
                      std::vector<FileIdentity>& inputs) {
  const auto error = static_cast<uint8_t>(ReadKcf(table, path));
  if (error != 0) {
    WriteMessage(STDERR_FILENO, kConvertName,
                 option + " " + path + ": " + WhyUnreadable(path, error));
    return false;
  }
  if (const auto identity = IdentityOf(path)) inputs.push_back(*identity);
  return true;
}

// The palettes the CEL pictures take: each picture's own, else the one the
// viewer's search finds in its directory, else the grey ramp. Each file is
// read once, and one notice for each directory says which.
struct FoundPalette {
  PaletteTable Table;
  std::string Error;  // the file cannot be read
  bool Read = false;
};

std::string OtherPictures(std::size_t others, std::string_view each) {
  if (others == 0) return {};
  return " (and for the " + std::to_string(others) + " other picture" + (others == 1 ? "" : "s") +
         " beside it" + std::string(each) + ")";
}

void FindPalettes(std::vector<Plan>& plans, const PaletteTable& grey,
                  std::map<std::string, FoundPalette>& found, std::vector<FileIdentity>& inputs,
                  bool quiet, Messages& messages) {
  // Each picture's choice, and the notice's key: its directory's own
  // palettes, or the palette its directory's search found (a file, or the
  // grey ramp of the directory).
  std::vector<PaletteChoice> choices(plans.size());
  std::vector<std::string> keys(plans.size());
  std::map<std::string, std::size_t> pictures;  // for each key
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const Plan& plan = plans[i];
    if (plan.Kind != InputKind::Cel || plan.Failed) continue;
    choices[i] = PicturePaletteFor(plan.Input);
    const std::string directory = SplitPath(plan.Input).Directory;
    keys[i] = choices[i].Reason == PaletteReason::Own ? "own\n" + directory
              : choices[i].Path.empty()               ? "grey\n" + directory
                                                      : "search\n" + choices[i].Path;
    ++pictures[keys[i]];
  }
  std::map<std::string, bool> told;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    Plan& plan = plans[i];
    if (keys[i].empty()) continue;
    const std::string& path = choices[i].Path;
    const bool own = choices[i].Reason == PaletteReason::Own;
    FoundPalette& palette = found[path];
    if (!palette.Read) {
      palette.Read = true;
      if (!path.empty()) {
        const auto error = static_cast<uint8_t>(ReadKcf(palette.Table, path));
        if (error != 0) palette.Error = WhyUnreadable(path, error);
        if (const auto identity = IdentityOf(path)) inputs.push_back(*identity);
      }
    }
    if (!quiet && palette.Error.empty() && !told[keys[i]]) {
      told[keys[i]] = true;
      const std::size_t others = pictures[keys[i]] - 1;
      if (own) {
        messages.Line(plan.Input + ": palette " + path + " (own palette)" +
                      OtherPictures(others, ", each its own"));
      } else if (path.empty()) {
        messages.Line(plan.Input + ": no *.KCF or *.CCB file beside it; the grey ramp is used" +
                      OtherPictures(others, ""));
      } else {
        messages.Line(plan.Input + ": palette " + path + OtherPictures(others, ""));
      }
    }
    if (!palette.Error.empty()) {
      plan.Failed = true;
      plan.Report.Fail("the palette " + path + (own ? ", its own," : " found beside it") +
                       " cannot be read (" + palette.Error + "); not converted");
    }
    plan.Palette = path.empty() ? &grey : &palette.Table;
  }
}

// A CEL picture written with its own palette beside it where the viewer's
// search takes another file: the first such, said once for the run.
void SayOwnPaletteOption(const std::vector<Plan>& plans, Messages& messages) {
  for (const Plan& plan : plans) {
    if (plan.Kind != InputKind::Png || !plan.Report.Written || plan.KcfOutput.empty()) continue;
    const std::optional<FileIdentity> written = IdentityOf(plan.KcfOutput);
    const std::string own = OwnPaletteFor(plan.Output);
    if (!written || own.empty() || IdentityOf(own) != written) continue;
    const PaletteChoice search = SearchPaletteFor(plan.Output);
    if (search.Path.empty() || IdentityOf(search.Path) == written) continue;
    messages.Line(plan.Output + ": pavo shows it in " + search.Path + " (" +
                  std::string(PaletteReasonText(search.Reason)) +
                  "), not in its own palette; pavo --own-palette shows each picture in its own");
    return;
  }
}

// Every output's name, and two plans writing one file refused.
std::string NameOutputs(const ConvertOptions& options, std::vector<Plan>& plans) {
  const std::string directory = options.Directory.empty() || options.Directory.back() == '/'
                                    ? options.Directory
                                    : options.Directory + "/";
  for (Plan& plan : plans) {
    const std::string place = options.Directory.empty() ? DirectoryPart(plan.Input) : directory;
    if (plan.Kind == InputKind::Png) {
      plan.Output = !options.Output.empty() ? options.Output : place + Stem(plan.Input) + ".CEL";
      if (options.Palette.empty()) {
        plan.KcfOutput = !options.KcfOut.empty() ? options.KcfOut : KcfBeside(plan.Output);
      }
    } else {
      plan.Output = !options.Output.empty() ? options.Output : place + Stem(plan.Input) + ".png";
    }
  }
  // A file is its directory and its name in it.
  std::map<std::pair<std::string, std::string>, const Plan*> writers;
  for (const Plan& plan : plans) {
    if (plan.Kind == InputKind::Unknown) continue;
    for (const std::string* output : {&plan.Output, &plan.KcfOutput}) {
      if (output->empty()) continue;
      const std::string parent = DirectoryPart(*output).empty() ? "." : DirectoryPart(*output);
      const std::optional<FileIdentity> place = IdentityOf(parent);
      const std::string key =
          place ? std::to_string(place->Device) + ":" + std::to_string(place->Inode) : parent;
      const auto [at, fresh] = writers.insert({{key, BaseName(*output)}, &plan});
      if (!fresh) {
        return at->second == &plan ? plan.Input + " would be written twice to " + *output
                                   : at->second->Input + " and " + plan.Input +
                                         " would both be written to " + *output;
      }
    }
  }
  return {};
}

ConversionReport Convert(const ConvertOptions& options, const Plan& plan,
                         const PaletteTable* target, const OutputRules& rules) {
  if (plan.Kind == InputKind::Png) {
    PngToCelJob job;
    job.Input = plan.Input;
    job.InputIdentity = plan.Identity;
    job.CelOutput = plan.Output;
    job.KcfOutput = plan.KcfOutput;
    job.Target = target != nullptr ? &(*target)[options.PaletteGroup] : nullptr;
    job.Colours = options.Colours;
    job.Dither = options.Dither;
    job.Transparent = options.Transparent;
    return ConvertPngToCel(job, rules);
  }
  CelToPngJob job;
  job.Input = plan.Input;
  job.InputIdentity = plan.Identity;
  job.Output = plan.Output;
  job.Palette = plan.Palette;
  job.Group = static_cast<uint8_t>(options.Group);
  job.Brightness = options.Half ? Brightness::Half : Brightness::Full;
  job.Transparent = options.Transparent;
  job.Layout = options.ThumbnailSize > 0 ? PngLayout::Thumbnail
               : options.Sheet           ? PngLayout::Sheet
                                         : PngLayout::Picture;
  job.ThumbnailSize = options.ThumbnailSize;
  return ConvertCelToPng(job, rules);
}

void Report(const Plan& plan, Messages& messages) {
  for (const std::string& message : plan.Report.Messages)
    messages.Line(plan.Input + ": " + message);
}

}  // namespace

int RunConvert(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  ParsedConvertLine parsed = ParseConvertLine(arguments);
  if (!parsed.Error.empty()) {
    Refuse(parsed.Error);
    return kConvertExitUsage;
  }
  const ConvertOptions& options = parsed.Options;
  if (options.Help) {
    std::fputs(ConvertHelp().c_str(), stdout);
    return kConvertExitSuccess;
  }
  if (options.Version) {
    std::fputs(kVersion, stdout);
    return kConvertExitSuccess;
  }

  std::vector<Plan> plans;
  for (const std::string& input : options.Inputs) {
    Plan plan;
    plan.Input = input;
    plan.Identity = IdentityOf(input);
    plan.Kind = Sniff(input, plan.Report);
    plan.Failed = plan.Kind == InputKind::Unknown;
    if (options.ThumbnailSize > 0 && plan.Kind == InputKind::Png) {
      Refuse("--thumbnail makes a thumbnail of a CEL picture; " + input + " is a PNG image");
      return kConvertExitUsage;
    }
    plans.push_back(std::move(plan));
  }
  if (const std::string problem = OptionsWithoutInputs(options, plans); !problem.empty()) {
    Refuse(problem);
    return kConvertExitUsage;
  }
  if (!options.Directory.empty()) {
    struct stat status {};
    if (::stat(options.Directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      Refuse("-d " + options.Directory + ": no such directory");
      return kConvertExitUsage;
    }
  }
  if (const std::string problem = NameOutputs(options, plans); !problem.empty()) {
    Refuse(problem + "; nothing written");
    return kConvertExitUsage;
  }

  std::vector<FileIdentity> inputs;
  for (const Plan& plan : plans) {
    if (plan.Identity) inputs.push_back(*plan.Identity);
  }
  PaletteTable named{}, grey{}, target{};
  FillGreyRamp(grey);
  if (!options.Kcf.empty() && !ReadNamedPalette("--kcf", options.Kcf, named, inputs)) {
    return kConvertExitFailed;
  }
  if (!options.Palette.empty() && !ReadNamedPalette("--palette", options.Palette, target, inputs)) {
    return kConvertExitFailed;
  }

  Messages messages(STDERR_FILENO,
                    !options.Quiet && plans.size() > kFewInputs && ::isatty(STDERR_FILENO) == 1,
                    plans.size());
  std::map<std::string, FoundPalette> found;
  if (!options.Kcf.empty() || options.Mono) {
    for (Plan& plan : plans) plan.Palette = options.Mono ? &grey : &named;
  } else {
    FindPalettes(plans, grey, found, inputs, options.Quiet, messages);
  }
  // An output that may not go where it is asked to (in place of an input
  // above all) is refused before anything is written.
  const OutputRules rules = options.ThumbnailSize > 0 ? ThumbnailRules(std::move(inputs))
                                                      : ConversionRules(std::move(inputs));
  for (Plan& plan : plans) {
    for (const std::string* output : {&plan.Output, &plan.KcfOutput}) {
      if (plan.Failed || output->empty()) continue;
      const std::string problem = NameProblem(*output, rules);
      if (!problem.empty()) {
        plan.Failed = true;
        plan.Report.Fail("the output " + *output + " " + problem + "; nothing written");
      }
    }
  }

  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (plans[i].Failed) {
      Report(plans[i], messages);
      messages.Done();
    } else {
      pending.push_back(i);
    }
  }
  const std::size_t workers = std::min(
      pending.size(), options.Jobs > 0 ? static_cast<std::size_t>(options.Jobs) : Processors());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
#ifdef PAVO_OPENMP
    // The conversions share the processors; libimagequant's own threads
    // would only crowd them.
    if (workers > 1) omp_set_num_threads(1);
#endif
    for (std::size_t n = next++; n < pending.size(); n = next++) {
      Plan& plan = plans[pending[n]];
      plan.Report = Convert(options, plan, options.Palette.empty() ? nullptr : &target, rules);
      Report(plan, messages);
      messages.Done();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  if (!options.Quiet) SayOwnPaletteOption(plans, messages);
  messages.Finish();

  for (const Plan& plan : plans) {
    if (!plan.Report.Written) return kConvertExitFailed;
  }
  return kConvertExitSuccess;
}

}  // namespace pavo
