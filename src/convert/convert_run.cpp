#include "convert/convert_run.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/exit_codes.h"
#include "common/visible_text.h"
#include "convert/cel_to_png.h"
#include "convert/conversion.h"
#include "convert/convert_options.h"
#include "convert/input_kind.h"
#include "convert/interrupts.h"
#include "convert/messages.h"
#include "convert/png_to_cel.h"
#include "palette/palette.h"
#include "platform/dos.h"

#ifdef PAVO_OPENMP
#include <omp.h>
#endif

namespace pavo {

namespace {

constexpr char kVersion[] = "pavo-convert " PAVO_VERSION "\n";
// More inputs than this show the progress line on a terminal.
constexpr std::size_t kFewInputs = 4;
// The stack of each worker but the first.
constexpr std::size_t kWorkerStack = std::size_t{2} << 20;
// The name of standard input and output on the command line.
constexpr char kStandard[] = "-";

// One input and everything the plan says about it.
struct Plan {
  std::string Input;     // as named on the command line
  std::string OpenPath;  // what is opened: standard input's copy for "-"
  InputKind Kind = InputKind::Unknown;
  std::optional<FileIdentity> Identity;
  std::optional<timespec> Modified;  // --keep-time: the input's modification time
  std::string Output;                // the PNG, or the CEL
  std::string KcfOutput;             // the KCF beside the CEL
  const PaletteTable* Palette = nullptr;
  ConversionReport Report;  // of a plan that failed already, or of the conversion
  bool Failed = false;
};

// The palettes found beside the pictures, one for each directory, and the
// notice that says which (or that the grey ramp is used).
struct FoundPalette {
  std::string Path;  // empty: the grey ramp
  PaletteTable Table;
  std::string Error;  // the file found cannot be read
  std::size_t Pictures = 0;
};

// Everything a run holds from its command line to its exit code.
struct Run {
  ConvertOptions Options;
  std::vector<Plan> Plans;
  std::vector<FileIdentity> Inputs;  // every file the run reads
  PaletteTable Named{}, Grey{}, Target{};
  std::map<std::string, FoundPalette> Found;
  int StandardInput = -1;  // the copy of standard input, once read
};

void Say(const std::string& message) {
  WriteMessage(STDERR_FILENO, kConvertName, message);
}

void Refuse(const std::string& message) {
  Say(message);
  Say("see pavo-convert --help");
}

bool IsStandard(const std::string& name) {
  return name == kStandard;
}

std::string Shown(const Plan& plan) {
  return IsStandard(plan.Input) ? "standard input" : plan.Input;
}

// The name's last part, its directory part ("" or ending in "/"), and its
// stem (the last part without its extension).
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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

bool IsImage(InputKind kind) {
  return kind == InputKind::Png || kind == InputKind::Jpeg;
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
  const SniffedInput sniffed =
      SniffInput(head, static_cast<std::size_t>(got), static_cast<uint64_t>(status.st_size));
  if (!sniffed.Refusal.empty()) report.Fail(sniffed.Refusal);
  return sniffed.Kind;
}

std::size_t Processors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

// Standard input, output and error open, so that no file the run opens gets
// their numbers (a message would go into it): a closed one is /dev/null,
// open for reading only, so that writes to it fail.
void KeepStandardNumbers() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

// Writes the help or the version; a failed write is reported.
int WriteStandardOutput(const std::string& text) {
  errno = 0;
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    Say(std::string("cannot write to standard output: ") + std::strerror(errno != 0 ? errno : EIO));
    return kConvertExitFailed;
  }
  return kConvertExitSuccess;
}

// ---- The steps of a run -------------------------------------------------------

// Standard input named as an input is copied whole into an unnamed file, so
// that it is read like any other (twice, when it must be).
bool ReadStandardInput(Run& run, Plan& plan) {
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

// Every input's kind, by its contents.
std::string PlanInputs(Run& run) {
  const ConvertOptions& options = run.Options;
  int standard = 0;
  for (const std::string& input : options.Inputs) standard += IsStandard(input) ? 1 : 0;
  if (standard > 1) return "standard input can be named once";
  for (const std::string& input : options.Inputs) {
    Plan plan;
    plan.Input = input;
    plan.OpenPath = input;
    if (IsStandard(input) && options.Output.empty() && options.ThumbnailSize == 0) {
      return "standard input has no name for its output: name it with -o FILE (or -o -)";
    }
    if (!IsStandard(input) || ReadStandardInput(run, plan)) {
      plan.Identity = IdentityOf(plan.OpenPath);
      plan.Kind = Sniff(plan.OpenPath, plan.Report);
    }
    plan.Failed = plan.Kind == InputKind::Unknown;
    if (options.ThumbnailSize > 0 && IsImage(plan.Kind)) {
      return "--thumbnail makes a thumbnail of a CEL picture; " + Shown(plan) + " is an image";
    }
    if (options.KeepTime && plan.Identity) {
      struct stat status {};
      if (::stat(plan.OpenPath.c_str(), &status) == 0) plan.Modified = status.st_mtim;
    }
    run.Plans.push_back(std::move(plan));
  }
  return {};
}

// Options that only one way of converting uses, and a usage error when no
// input goes that way.
std::string CheckOptionsHaveInputs(Run& run) {
  const ConvertOptions& options = run.Options;
  bool cel = false, image = false, known = false;
  for (const Plan& plan : run.Plans) {
    cel = cel || plan.Kind == InputKind::Cel;
    image = image || IsImage(plan.Kind);
    known = known || plan.Kind != InputKind::Unknown;
  }
  if (!known) return {};
  if (!cel) {
    const char* option = !options.Kcf.empty()                            ? "--kcf"
                         : options.Mono                                  ? "--mono"
                         : options.GroupGiven && options.Palette.empty() ? "--group"
                         : options.Half                                  ? "--half"
                         : options.Sheet                                 ? "--sheet"
                         : options.ThumbnailSize > 0                     ? "--thumbnail"
                                                                         : nullptr;
    if (option != nullptr) return std::string(option) + " is for CEL pictures; no input is one";
  }
  if (!image) {
    const char* option = !options.KcfOut.empty()    ? "--kcf-out"
                         : options.Dither           ? "--dither"
                         : options.ColoursGiven     ? "--colors"
                         : !options.Palette.empty() ? "--palette"
                         : options.Fit              ? "--fit"
                                                    : nullptr;
    if (option != nullptr)
      return std::string(option) + " is for PNG and JPEG images; no input is one";
  }
  return {};
}

// -o whose extension says the other direction, and standard output for a
// CEL whose palette has no name.
std::string CheckOutputName(Run& run) {
  const ConvertOptions& options = run.Options;
  if (options.Output.empty() || run.Plans.size() != 1 || options.ThumbnailSize > 0) return {};
  const Plan& plan = run.Plans.front();
  const std::string extension = Extension(options.Output);
  if (plan.Kind == InputKind::Cel && (extension == "cel" || extension == "kcf")) {
    return "-o " + options.Output + ": a CEL picture becomes a PNG image, not a ." + extension +
           " file";
  }
  if (IsImage(plan.Kind) &&
      (extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "kcf")) {
    return "-o " + options.Output + ": an image becomes a CEL picture, not a ." + extension +
           " file";
  }
  if (IsImage(plan.Kind) && IsStandard(options.Output) && options.KcfOut.empty() &&
      options.Palette.empty()) {
    return "-o - writes the CEL picture to standard output: name its palette with --kcf-out "
           "FILE";
  }
  return {};
}

// -d names a directory there is or that can be made (one level).
std::string CheckDirectory(Run& run) {
  const std::string& directory = run.Options.Directory;
  if (directory.empty()) return {};
  struct stat status {};
  if (::stat(directory.c_str(), &status) == 0) {
    return S_ISDIR(status.st_mode) ? "" : "-d " + directory + ": not a directory";
  }
  std::string parent = directory;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  parent = DirectoryPart(parent);
  if (parent.empty()) parent = ".";
  if (::stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return "-d " + directory + ": no such directory (only its last part is made)";
  }
  return {};
}

// Every output's name, and two plans writing one file refused.
std::string NameOutputs(Run& run) {
  const ConvertOptions& options = run.Options;
  const std::string directory = options.Directory.empty() || options.Directory.back() == '/'
                                    ? options.Directory
                                    : options.Directory + "/";
  for (Plan& plan : run.Plans) {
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
  std::map<std::pair<std::string, std::string>, const Plan*> writers;
  for (const Plan& plan : run.Plans) {
    if (plan.Kind == InputKind::Unknown) continue;
    for (const std::string* output : {&plan.Output, &plan.KcfOutput}) {
      if (output->empty() || IsStandard(*output)) continue;
      const std::string parent = DirectoryPart(*output).empty() ? "." : DirectoryPart(*output);
      const std::optional<FileIdentity> place = IdentityOf(parent);
      const std::string key =
          place ? std::to_string(place->Device) + ":" + std::to_string(place->Inode) : parent;
      const auto [at, fresh] = writers.insert({{key, BaseName(*output)}, &plan});
      if (!fresh) {
        return at->second == &plan ? Shown(plan) + " would be written twice to " + *output
                                   : Shown(*at->second) + " and " + Shown(plan) +
                                         " would both be written to " + *output;
      }
    }
  }
  return {};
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

// The palette of each CEL picture: the one named, the grey ramp, or the one
// found beside it (read once for each directory, with a notice that names
// it).
void ChoosePalettes(Run& run, Messages& messages) {
  const ConvertOptions& options = run.Options;
  if (!options.Kcf.empty() || options.Mono) {
    for (Plan& plan : run.Plans) plan.Palette = options.Mono ? &run.Grey : &run.Named;
    return;
  }
  for (Plan& plan : run.Plans) {
    if (plan.Kind == InputKind::Cel) ++run.Found[SplitPath(plan.Input).Directory].Pictures;
  }
  std::map<std::string, bool> told;
  for (Plan& plan : run.Plans) {
    if (plan.Kind != InputKind::Cel || plan.Failed) continue;
    const std::string directory = SplitPath(plan.Input).Directory;
    FoundPalette& palette = run.Found[directory];
    if (!told[directory]) {
      told[directory] = true;
      // Standard input's picture ("-") looks in the working directory.
      palette.Path = FindKcfFor(plan.Input);
      if (!palette.Path.empty()) {
        ReadPalette(palette.Path, palette.Table, palette.Error);
        if (const auto identity = IdentityOf(palette.Path)) run.Inputs.push_back(*identity);
      }
      const std::size_t others = palette.Pictures - 1;
      const std::string beside_it =
          others == 0   ? ""
          : others == 1 ? " (and for the 1 other picture beside it)"
                        : " (and for the " + std::to_string(others) + " other pictures beside it)";
      if (!options.Quiet && palette.Error.empty()) {
        messages.Line(Shown(plan) + ": " +
                      (palette.Path.empty()
                           ? "no *.KCF or *.CCB file beside it; the grey ramp is used" + beside_it
                           : "palette " + palette.Path + beside_it));
      }
    }
    if (!palette.Error.empty()) {
      plan.Failed = true;
      // "no such file" (gone since it was found), "cannot be read: ...".
      plan.Report.Fail("the palette " + palette.Path + " found beside it: " + palette.Error +
                       "; not converted");
    }
    plan.Palette = palette.Path.empty() ? &run.Grey : &palette.Table;
  }
}

bool ReadPalettes(Run& run) {
  const ConvertOptions& options = run.Options;
  for (const Plan& plan : run.Plans) {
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
bool CheckOutputs(Run& run, const OutputRules& rules) {
  std::vector<std::string> existing;
  for (Plan& plan : run.Plans) {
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
bool MakeDirectory(const Run& run) {
  const std::string& directory = run.Options.Directory;
  if (directory.empty() || ::mkdir(directory.c_str(), 0777) == 0 || errno == EEXIST) return true;
  Say("-d " + directory + ": cannot be made: " + std::strerror(errno));
  return false;
}

ConversionReport Convert(const Run& run, const Plan& plan, const OutputRules& rules) {
  const ConvertOptions& options = run.Options;
  if (IsImage(plan.Kind)) {
    PngToCelJob job;
    job.Input = plan.OpenPath;
    job.InputIdentity = plan.Identity;
    job.Kind = plan.Kind;
    job.Fit = options.Fit;
    job.CelOutput = plan.Output;
    job.KcfOutput = plan.KcfOutput;
    job.Target = options.Palette.empty() ? nullptr : &run.Target[options.PaletteGroup];
    job.Colours = options.Colours;
    job.Dither = options.Dither;
    job.Transparent = options.Transparent;
    job.Modified = plan.Modified;
    return ConvertPngToCel(job, rules);
  }
  CelToPngJob job;
  job.Input = plan.OpenPath;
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
  job.Modified = plan.Modified;
  return ConvertCelToPng(job, rules);
}

// One conversion; an allocation that fails is that input's failure alone.
ConversionReport ConvertOne(const Run& run, const Plan& plan, const OutputRules& rules) {
  try {
    return Convert(run, plan, rules);
  } catch (const std::bad_alloc&) {
    ConversionReport report;
    return report.Fail("out of memory; nothing written");
  }
}

void Report(const Plan& plan, Messages& messages) {
  for (const std::string& message : plan.Report.Messages)
    messages.Line(Shown(plan) + ": " + message);
}

// Starts a thread running body, with a stack of kWorkerStack bytes rather
// than the default of the stack limit (8 MiB, say), so that a memory limit
// leaves room for the work. False when it cannot be started.
template <typename Body>
bool StartThread(pthread_t& thread, Body& body) {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  ::pthread_attr_setstacksize(&attributes, kWorkerStack);
  const int started = ::pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        (*static_cast<Body*>(argument))();
        return nullptr;
      },
      &body);
  ::pthread_attr_destroy(&attributes);
  return started == 0;
}

// The conversions, over as many workers as there are processors (or -j),
// fewer when a thread cannot be started.
void ConvertAll(Run& run, const OutputRules& rules, Messages& messages) {
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < run.Plans.size(); ++i) {
    if (run.Plans[i].Failed) {
      Report(run.Plans[i], messages);
      messages.Done();
    } else {
      pending.push_back(i);
    }
  }
  const std::size_t workers =
      std::min(pending.size(),
               run.Options.Jobs > 0 ? static_cast<std::size_t>(run.Options.Jobs) : Processors());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
#ifdef PAVO_OPENMP
    // The workers share the processors; libimagequant's own threads would
    // only crowd them, also for one input on a busy machine.
    omp_set_num_threads(1);
#endif
    for (std::size_t n = next++; n < pending.size(); n = next++) {
      Plan& plan = run.Plans[pending[n]];
      plan.Report = ConvertOne(run, plan, rules);
      Report(plan, messages);
      messages.Done();
    }
  };
  std::vector<pthread_t> threads;
  for (std::size_t w = 1; w < workers; ++w) {
    pthread_t thread{};
    if (!StartThread(thread, work)) break;  // the workers already started do the rest
    threads.push_back(thread);
  }
  work();
  for (pthread_t thread : threads) ::pthread_join(thread, nullptr);
  messages.Finish();
}

int RunSteps(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  ParsedConvertLine parsed = ParseConvertLine(arguments);
  if (!parsed.Error.empty()) {
    Refuse(parsed.Error);
    return kConvertExitUsage;
  }
  Run run;
  run.Options = std::move(parsed.Options);
  const ConvertOptions& options = run.Options;
  if (options.Help) return WriteStandardOutput(ConvertHelp());
  if (options.Version) return WriteStandardOutput(kVersion);

  // Each step a usage error when it finds one.
  using Step = std::string (*)(Run&);
  for (Step step : {PlanInputs, CheckOptionsHaveInputs, CheckOutputName, CheckDirectory}) {
    if (const std::string problem = step(run); !problem.empty()) {
      Refuse(problem);
      return kConvertExitUsage;
    }
  }
  if (const std::string problem = NameOutputs(run); !problem.empty()) {
    Refuse(problem + "; nothing written");
    return kConvertExitUsage;
  }
  if (!ReadPalettes(run)) return kConvertExitFailed;
  Messages messages(STDERR_FILENO,
                    !options.Quiet && run.Plans.size() > kFewInputs && ::isatty(STDERR_FILENO) == 1,
                    run.Plans.size());
  ChoosePalettes(run, messages);
  const OutputRules rules = ConversionRules(run.Inputs);
  if (!CheckOutputs(run, rules)) return kConvertExitNotReplaced;
  if (!MakeDirectory(run)) return kConvertExitFailed;
  ConvertAll(run, options.Force || options.ThumbnailSize > 0 ? rules : KeepingRules(run.Inputs),
             messages);
  for (const Plan& plan : run.Plans) {
    if (!plan.Report.Written) return kConvertExitFailed;
  }
  return kConvertExitSuccess;
}

}  // namespace

int RunConvert(int argc, char** argv) {
  KeepStandardNumbers();
  // A reader of standard error or output that has gone is a failed write,
  // not the end of the conversions.
  std::signal(SIGPIPE, SIG_IGN);
  EndCleanlyOnInterrupts();
  try {
    return RunSteps(argc, argv);
  } catch (const std::bad_alloc&) {
    Say("out of memory");
    return kConvertExitFailed;
  } catch (const std::system_error& error) {
    Say(error.what());
    return kConvertExitFailed;
  }
}

}  // namespace pavo
