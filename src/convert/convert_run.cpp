#include "convert/convert_run.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "common/exit_codes.h"
#include "common/visible_text.h"
#include "convert/cel_to_png.h"
#include "convert/convert_plan.h"
#include "convert/interrupts.h"
#include "convert/png_to_cel.h"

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

void Say(const std::string& message) {
  WriteMessage(STDERR_FILENO, kConvertName, message);
}

void Refuse(const std::string& message) {
  Say(message);
  Say("see pavo-convert --help");
}

// Counts the processors this process may run on, so a process bound to 2 of 16 gets 2. If the mask
// cannot be had, the number online is used, and the result is at least 1.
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

// Under a limit of address space (ulimit -v), every thread allocates from
// the one heap: the C library would otherwise reserve 64 MiB of address
// space for each thread's own, which a limit leaves room for once or twice,
// and the other workers' allocations would then fail.
void ShareOneHeapUnderALimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    ::mallopt(M_ARENA_MAX, 1);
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

ConversionReport Convert(const ConvertRun& run, const InputPlan& plan, const OutputRules& rules) {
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
ConversionReport ConvertOne(const ConvertRun& run, const InputPlan& plan,
                            const OutputRules& rules) {
  try {
    return Convert(run, plan, rules);
  } catch (const std::bad_alloc&) {
    ConversionReport report;
    return report.Fail("out of memory; nothing written");
  }
}

void Report(const InputPlan& plan, Messages& messages) {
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
void ConvertAll(ConvertRun& run, const OutputRules& rules, Messages& messages) {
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
      InputPlan& plan = run.Plans[pending[n]];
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
  SayOwnPaletteOption(run, messages);
  messages.Finish();
}

int RunSteps(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  ParsedConvertLine parsed = ParseConvertLine(arguments);
  if (!parsed.Error.empty()) {
    Refuse(parsed.Error);
    return kConvertExitUsage;
  }
  ConvertRun run;
  run.Options = std::move(parsed.Options);
  const ConvertOptions& options = run.Options;
  if (options.Help) return WriteStandardOutput(ConvertHelp());
  if (options.Version) return WriteStandardOutput(kVersion);
  // Before any thread starts: they inherit the signals' mask.
  EndCleanlyOnInterrupts();

  // Each step a usage error when it finds one.
  using Step = bool (*)(ConvertRun&, std::string&);
  for (Step step : {PlanInputs, CheckOptionsHaveInputs, CheckOutputName, CheckDirectory}) {
    std::string problem;
    if (!step(run, problem)) {
      Refuse(problem);
      return kConvertExitUsage;
    }
  }
  if (std::string problem; !NameOutputs(run, problem)) {
    Refuse(problem + "; nothing written");
    return kConvertExitUsage;
  }
  if (!ReadPalettes(run)) return kConvertExitFailed;
  Messages messages(STDERR_FILENO,
                    !options.Quiet && run.Plans.size() > kFewInputs && ::isatty(STDERR_FILENO) == 1,
                    run.Plans.size());
  ChoosePalettes(run, messages);
  const OutputRules rules =
      options.ThumbnailSize > 0 ? ThumbnailRules(run.Inputs) : ConversionRules(run.Inputs);
  if (!CheckOutputs(run, rules)) return kConvertExitNotReplaced;
  if (!MakeDirectory(run)) return kConvertExitFailed;
  ConvertAll(run, options.Force || options.ThumbnailSize > 0 ? rules : KeepingRules(run.Inputs),
             messages);
  for (const InputPlan& plan : run.Plans) {
    if (!plan.Report.Written) return kConvertExitFailed;
  }
  return kConvertExitSuccess;
}

}  // namespace

int RunConvert(int argc, char** argv) {
  ShareOneHeapUnderALimit();
  KeepStandardNumbers();
  // A reader of standard error or output that has gone is a failed write,
  // not the end of the conversions.
  std::signal(SIGPIPE, SIG_IGN);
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
