#include "convert/convert_plan.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "common/host_path.h"
#include "common/visible_text.h"
#include "palette/palette.h"
#include "palette/palette_choice.h"
#include "platform/dos.h"

namespace pavo {

namespace {

// The name of standard input and output on the command line.
constexpr char kStandard[] = "-";

void Say(const std::string& message) {
  WriteMessage(STDERR_FILENO, kConvertName, message);
}

bool IsStandard(const std::string& name) {
  return name == kStandard;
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
// The extension of the last part in small letters, without its dot.
std::string Extension(const std::string& path) {
  const std::string base = BaseName(path);
  const std::size_t dot = base.rfind('.');
  std::string extension = dot == std::string::npos || dot == 0 ? "" : base.substr(dot + 1);
  for (char& c : extension) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return extension;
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

// What the file holds, by its contents.
InputKind Sniff(const std::string& path, ConversionReport& report) {
  DosFile file;
  const uint8_t error = OpenForReading(path, file);
  if (error != 0) {
    report.Fail(WhyUnreadable(path, error));
    return InputKind::Unknown;
  }
  uint8_t head[kSniffBytes] = {};
  ssize_t got = 0;
  while ((got = ::pread(file.Fd, head, sizeof head, 0)) < 0 && errno == EINTR) {
  }
  struct stat status {};
  if (got < 0 || ::fstat(file.Fd, &status) != 0) {
    report.Fail(std::string("cannot be read: ") + std::strerror(errno));
    return InputKind::Unknown;
  }
  InputKind kind = InputKind::Unknown;
  std::string refusal;
  if (!SniffInput(head, static_cast<std::size_t>(got), static_cast<uint64_t>(status.st_size), kind,
                  refusal)) {
    report.Fail(refusal);
  }
  return kind;
}

// Standard input named as an input is copied whole into an unnamed file, so
// that it is read like any other (twice, when it must be).
bool ReadStandardInput(ConvertRun& run, InputPlan& plan) {
  if (run.StandardInput < 0) {
    run.StandardInput = ::memfd_create("pavo-convert standard input", MFD_CLOEXEC);
    if (run.StandardInput < 0) {
      plan.Report.Fail(std::string("cannot be kept: ") + std::strerror(errno));
      return false;
    }
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 || ::write(run.StandardInput, buffer, static_cast<std::size_t>(got)) != got) {
        plan.Report.Fail(std::string("cannot be read: ") + std::strerror(errno));
        return false;
      }
    }
  }
  plan.OpenPath = "/proc/self/fd/" + std::to_string(run.StandardInput);
  return true;
}

// Reads a palette file named on the command line. False with a message.
bool ReadNamedPalette(const std::string& option, const std::string& path, PaletteTable& table,
                      std::vector<FileIdentity>& inputs) {
  std::string error;
  if (!ReadPalette(path, table, error)) {
    Say(option + " " + path + ": " + error);
    return false;
  }
  if (const auto identity = IdentityOf(path)) inputs.push_back(*identity);
  return true;
}

}  // namespace

bool IsImage(InputKind kind) {
  return kind == InputKind::Png || kind == InputKind::Jpeg;
}

std::string Shown(const InputPlan& plan) {
  return IsStandard(plan.Input) ? "standard input" : plan.Input;
}

// Every input's kind, by its contents.
bool PlanInputs(ConvertRun& run, std::string& error) {
  const ConvertOptions& options = run.Options;
  int standard = 0;
  for (const std::string& input : options.Inputs) standard += IsStandard(input) ? 1 : 0;
  if (standard > 1) {
    error = "standard input can be named once";
    return false;
  }
  for (const std::string& input : options.Inputs) {
    InputPlan plan;
    plan.Input = input;
    plan.OpenPath = input;
    if (IsStandard(input) && options.Output.empty() && options.ThumbnailSize == 0) {
      error = "standard input has no name for its output: name it with -o FILE (or -o -)";
      return false;
    }
    if (!IsStandard(input) || ReadStandardInput(run, plan)) {
      plan.Identity = IdentityOf(plan.OpenPath);
      plan.Kind = Sniff(plan.OpenPath, plan.Report);
    }
    plan.Failed = plan.Kind == InputKind::Unknown;
    if (options.ThumbnailSize > 0 && IsImage(plan.Kind)) {
      error = "--thumbnail makes a thumbnail of a CEL picture; " + Shown(plan) + " is an image";
      return false;
    }
    if (options.KeepTime && plan.Identity) {
      struct stat status {};
      if (::stat(plan.OpenPath.c_str(), &status) == 0) plan.Modified = status.st_mtim;
    }
    run.Plans.push_back(std::move(plan));
  }
  return true;
}

// Options that only one way of converting uses, and a usage error when no
// input goes that way.
bool CheckOptionsHaveInputs(ConvertRun& run, std::string& error) {
  const ConvertOptions& options = run.Options;
  bool cel = false, image = false, known = false;
  for (const InputPlan& plan : run.Plans) {
    cel = cel || plan.Kind == InputKind::Cel;
    image = image || IsImage(plan.Kind);
    known = known || plan.Kind != InputKind::Unknown;
  }
  if (!known) return true;
  if (!cel) {
    const char* option = !options.Kcf.empty()                            ? "--kcf"
                         : options.Mono                                  ? "--mono"
                         : options.GroupGiven && options.Palette.empty() ? "--group"
                         : options.Half                                  ? "--half"
                         : options.Sheet                                 ? "--sheet"
                         : options.ThumbnailSize > 0                     ? "--thumbnail"
                                                                         : nullptr;
    if (option != nullptr) {
      error = std::string(option) + " is for CEL pictures; no input is one";
      return false;
    }
  }
  if (!image) {
    const char* option = !options.KcfOut.empty()    ? "--kcf-out"
                         : options.Dither           ? "--dither"
                         : options.ColoursGiven     ? "--colors"
                         : !options.Palette.empty() ? "--palette"
                         : options.Fit              ? "--fit"
                                                    : nullptr;
    if (option != nullptr) {
      error = std::string(option) + " is for PNG and JPEG images; no input is one";
      return false;
    }
  }
  return true;
}

// -o whose extension says the other direction, and standard output for a
// CEL whose palette has no name.
bool CheckOutputName(ConvertRun& run, std::string& error) {
  const ConvertOptions& options = run.Options;
  if (options.Output.empty() || run.Plans.size() != 1 || options.ThumbnailSize > 0) return true;
  const InputPlan& plan = run.Plans.front();
  const std::string extension = Extension(options.Output);
  if (plan.Kind == InputKind::Cel && (extension == "cel" || extension == "kcf")) {
    error = "-o " + options.Output + ": a CEL picture becomes a PNG image, not a ." + extension +
            " file";
    return false;
  }
  if (IsImage(plan.Kind) &&
      (extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "kcf")) {
    error =
        "-o " + options.Output + ": an image becomes a CEL picture, not a ." + extension + " file";
    return false;
  }
  if (IsImage(plan.Kind) && IsStandard(options.Output) && options.KcfOut.empty() &&
      options.Palette.empty()) {
    error =
        "-o - writes the CEL picture to standard output: name its palette with --kcf-out "
        "FILE";
    return false;
  }
  return true;
}

// -d names a directory there is or that can be made (one level).
bool CheckDirectory(ConvertRun& run, std::string& error) {
  const std::string& directory = run.Options.Directory;
  if (directory.empty()) return true;
  struct stat status {};
  if (::stat(directory.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return true;
    error = "-d " + directory + ": not a directory";
    return false;
  }
  // The directory it is made in.
  const std::string parent =
      HostDirectory(std::string_view(directory).substr(0, directory.find_last_not_of('/') + 1));
  if (::stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    error = "-d " + directory + ": no such directory (only its last part is made)";
    return false;
  }
  return true;
}

// Every output's name, and two plans writing one file refused.
bool NameOutputs(ConvertRun& run, std::string& error) {
  const ConvertOptions& options = run.Options;
  const std::string directory = options.Directory.empty() || options.Directory.back() == '/'
                                    ? options.Directory
                                    : options.Directory + "/";
  for (InputPlan& plan : run.Plans) {
    const std::string place = options.Directory.empty() ? DirectoryPart(plan.Input) : directory;
    if (IsImage(plan.Kind)) {
      plan.Output = !options.Output.empty() ? options.Output : place + Stem(plan.Input) + ".CEL";
      if (options.Palette.empty()) {
        plan.KcfOutput = !options.KcfOut.empty() ? options.KcfOut : KcfBeside(plan.Output);
      }
    } else {
      plan.Output = !options.Output.empty() ? options.Output : place + Stem(plan.Input) + ".png";
    }
  }
  // A file is its directory and its name in it.
  std::map<std::pair<std::string, std::string>, const InputPlan*> writers;
  for (const InputPlan& plan : run.Plans) {
    if (plan.Kind == InputKind::Unknown) continue;
    for (const std::string* output : {&plan.Output, &plan.KcfOutput}) {
      if (output->empty() || IsStandard(*output)) continue;
      const std::string parent = DirectoryPart(*output).empty() ? "." : DirectoryPart(*output);
      const std::optional<FileIdentity> place = IdentityOf(parent);
      const std::string key =
          place ? std::to_string(place->Device) + ":" + std::to_string(place->Inode) : parent;
      const auto [at, fresh] = writers.insert({{key, BaseName(*output)}, &plan});
      if (!fresh) {
        error = at->second == &plan ? Shown(plan) + " would be written twice to " + *output
                                    : Shown(*at->second) + " and " + Shown(plan) +
                                          " would both be written to " + *output;
        return false;
      }
    }
  }
  return true;
}

namespace {

std::string OtherPictures(std::size_t others, std::string_view each) {
  if (others == 0) return {};
  return " (and for the " + std::to_string(others) + " other picture" + (others == 1 ? "" : "s") +
         " beside it" + std::string(each) + ")";
}

}  // namespace

// The palette of each CEL picture: the one named, the grey ramp, else its
// own, else the one the viewer's search finds beside it, else the grey ramp;
// each file read once, with one notice for each directory's own palettes
// and one for each palette its search found.
void ChoosePalettes(ConvertRun& run, Messages& messages) {
  const ConvertOptions& options = run.Options;
  if (!options.Kcf.empty() || options.Mono) {
    for (InputPlan& plan : run.Plans) plan.Palette = options.Mono ? &run.Grey : &run.Named;
    return;
  }
  // Each picture's choice, and the notice's key: its directory's own
  // palettes, or the palette its directory's search found (a file, or the
  // grey ramp of the directory). Standard input's picture ("-") looks in the
  // working directory.
  std::vector<PaletteChoice> choices(run.Plans.size());
  std::vector<std::string> keys(run.Plans.size());
  std::map<std::string, std::size_t> pictures;  // for each key
  for (std::size_t i = 0; i < run.Plans.size(); ++i) {
    const InputPlan& plan = run.Plans[i];
    if (plan.Kind != InputKind::Cel || plan.Failed) continue;
    choices[i] = PicturePaletteFor(plan.Input);
    const std::string directory = SplitPath(plan.Input).Directory;
    keys[i] = choices[i].Reason == PaletteReason::Own ? "own\n" + directory
              : choices[i].Path.empty()               ? "grey\n" + directory
                                                      : "search\n" + choices[i].Path;
    ++pictures[keys[i]];
  }
  std::map<std::string, bool> told;
  for (std::size_t i = 0; i < run.Plans.size(); ++i) {
    InputPlan& plan = run.Plans[i];
    if (keys[i].empty()) continue;
    const std::string& path = choices[i].Path;
    const bool own = choices[i].Reason == PaletteReason::Own;
    FoundPalette& palette = run.Found[path];
    if (!palette.Read) {
      palette.Read = true;
      if (!path.empty()) {
        ReadPalette(path, palette.Table, palette.Error);
        if (const auto identity = IdentityOf(path)) run.Inputs.push_back(*identity);
      }
    }
    if (!options.Quiet && palette.Error.empty() && !told[keys[i]]) {
      told[keys[i]] = true;
      const std::size_t others = pictures[keys[i]] - 1;
      if (own) {
        messages.Line(Shown(plan) + ": palette " + path + " (own palette)" +
                      OtherPictures(others, ", each its own"));
      } else if (path.empty()) {
        messages.Line(Shown(plan) + ": no *.KCF or *.CCB file beside it; the grey ramp is used" +
                      OtherPictures(others, ""));
      } else {
        messages.Line(Shown(plan) + ": palette " + path + OtherPictures(others, ""));
      }
    }
    if (!palette.Error.empty()) {
      plan.Failed = true;
      // "no such file" (gone since it was found), "cannot be read: ...".
      plan.Report.Fail("the palette " + path + (own ? ", its own: " : " found beside it: ") +
                       palette.Error + "; not converted");
    }
    plan.Palette = path.empty() ? &run.Grey : &palette.Table;
  }
}

void SayOwnPaletteOption(const ConvertRun& run, Messages& messages) {
  if (run.Options.Quiet) return;
  for (const InputPlan& plan : run.Plans) {
    if (!IsImage(plan.Kind) || !plan.Report.Written || plan.KcfOutput.empty()) continue;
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

bool ReadPalettes(ConvertRun& run) {
  const ConvertOptions& options = run.Options;
  for (const InputPlan& plan : run.Plans) {
    if (plan.Identity) run.Inputs.push_back(*plan.Identity);
  }
  FillGreyRamp(run.Grey);
  if (!options.Kcf.empty() && !ReadNamedPalette("--kcf", options.Kcf, run.Named, run.Inputs)) {
    return false;
  }
  return options.Palette.empty() ||
         ReadNamedPalette("--palette", options.Palette, run.Target, run.Inputs);
}

// An output that may not go where it is asked to (in place of an input
// above all) fails its input before anything is written; one that exists
// stops the whole run, unless --force is given.
bool CheckOutputs(ConvertRun& run, const OutputRules& rules) {
  std::vector<std::string> existing;
  for (InputPlan& plan : run.Plans) {
    for (const std::string* output : {&plan.Output, &plan.KcfOutput}) {
      if (plan.Failed || output->empty() || IsStandard(*output)) continue;
      const std::string problem = NameProblem(*output, rules);
      if (!problem.empty()) {
        plan.Failed = true;
        plan.Report.Fail("the output " + *output + " " + problem + "; nothing written");
      } else if (!run.Options.Force && run.Options.ThumbnailSize == 0) {
        struct stat status {};
        if (::lstat(output->c_str(), &status) == 0) existing.push_back(*output);
      }
    }
  }
  for (const std::string& output : existing) {
    Say(output + " exists; not replaced without --force");
  }
  return existing.empty();
}

// The directory -d names, made when it is missing.
bool MakeDirectory(const ConvertRun& run) {
  const std::string& directory = run.Options.Directory;
  if (directory.empty() || ::mkdir(directory.c_str(), 0777) == 0 || errno == EEXIST) return true;
  Say("-d " + directory + ": cannot be made: " + std::strerror(errno));
  return false;
}

}  // namespace pavo
