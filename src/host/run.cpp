#include "host/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "common/host_path.h"
#include "common/transcript.h"
#include "host/front_end.h"
#include "host/headless_host.h"
#include "host/host_message.h"
#include "host/host_options.h"
#include "host/picture_browse.h"
#include "host/process_start.h"
#include "host/stop_signals.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "png/png_check.h"
#include "png/png_writer.h"
#include "screen/frame.h"
#include "viewer/palette_notice.h"
#include "viewer/viewer.h"

namespace pavo {

namespace {

constexpr char kVersion[] = "pavo " PAVO_VERSION "\r\n";  // the project's version, from the build

void Refuse(const std::string& message, bool point_to_help = true) {
  HostMessage(message);
  if (point_to_help) HostMessage("see pavo --help");
}

// The screenshot replaces an existing file only when it is a whole PNG file
// and none of the files the run reads (named on its command line, or the
// picture and palette the viewer took): those stay as they are.
OutputRules ScreenshotRules(const std::vector<std::string>& inputs) {
  OutputRules rules;
  rules.Inputs = IdentitiesOf(inputs);
  rules.MayReplace = IsWholePngFile;
  rules.Replaceable = "a PNG file";
  return rules;
}

bool EndsInPng(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".png";
}

// A screenshot that could not be written would only be found out at the end
// of the run: its name and its directory are looked at before it starts.
bool ScreenshotCanBePlaced(const std::string& path, std::string& error) {
  if (!EndsInPng(std::string(SplitHostPath(path).Name))) {
    error = "the screenshot " + path + " does not end in .png (it is written as a PNG file)";
    return false;
  }
  const std::string directory = HostDirectory(path);
  const std::string cannot = "the screenshot " + path + " cannot be written: ";
  struct stat status;
  if (::stat(directory.c_str(), &status) != 0) {
    error = cannot + "its directory " + directory +
            (errno == ENOENT ? " does not exist" : std::string(": ") + std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    error = cannot + directory + " is not a directory";
    return false;
  }
  if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    error =
        cannot + "its directory " + directory + " is not writable (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

// Standard output that could not be written is said once, at the end; it
// gives exit code 1 when the program itself ended well.
int CheckOutput(const TranscriptOutput& output, int code) {
  std::string error;
  if (output.AllWritten(error)) return code;
  HostMessage("cannot write to standard output: " + error);
  return code == kExitSuccess ? kExitError : code;
}

int ShowVersion() {
  TranscriptOutput output(STDOUT_FILENO, false);
  output.Write(kVersion);
  output.Finish();
  return CheckOutput(output, kExitSuccess);
}

// --help: the viewer's help screen as the program shows it (an empty line,
// the banner, the help lines), then the host's options.
int ShowHelpScreen(bool sjis) {
  TranscriptOutput transcript(STDOUT_FILENO, sjis);
  {
    auto owned = std::make_unique<Machine>();  // some 270 KB: on the heap
    Machine& machine = *owned;
    ResetMachine(machine);
    std::deque<KeyGroup> no_keys;
    HeadlessHost host(transcript, {.Script = &no_keys});
    machine.Host = &host;
    ConsoleWriteLine(machine);
    ShowBanner(machine);
    ShowHelp(machine);
    ConsoleWriteLine(machine);
    machine.Host = nullptr;
  }
  std::string console_form;
  for (const char c : HostOptionsHelp()) {
    if (c == '\n') console_form += '\r';
    console_form += c;
  }
  transcript.Write(console_form);
  transcript.Finish();
  return CheckOutput(transcript, kExitSuccess);
}

// Writes the screenshot, never in place of one of the inputs. When its name
// holds what may not be replaced now, it goes under the next free numbered
// name beside it; that, and a failure, are reported and, when the program
// itself ended well, give exit code 1.
int WriteScreenshot(const Machine& machine, const std::vector<std::string>& inputs,
                    const std::string& path, int code) {
  Placed placed;
  std::string error;
  PlaceResult result = PlaceResult::Failed;
  try {
    const auto frame = std::make_unique<Frame>();
    ComposeFrame(machine, *frame);
    OutputRules rules = ScreenshotRules(inputs);
    rules.OtherName = [&path](int attempt) { return NumberedName(path, attempt); };
    result = WritePng(*frame, path, rules, placed, error);
  } catch (const std::bad_alloc&) {
    error = kOutOfMemory;
  }
  // Memory that ran out is that, whatever the program's own ending.
  if (error == kOutOfMemory) {
    HostMessage(ScreenshotFailedMessage(path, error));
    return kExitHeapOverflow;
  }
  switch (result) {
    case PlaceResult::AsAsked:
      return code;
    case PlaceResult::OtherName:
      HostMessage("the screenshot " + path + " " + placed.Refused +
                  "; it is left alone and the screenshot was written to " + placed.Path);
      break;
    case PlaceResult::Refused:
      HostMessage("the screenshot " + path + " " + placed.Refused + "; it is left alone");
      break;
    case PlaceResult::Failed:
      HostMessage(ScreenshotFailedMessage(path, error));
      break;
  }
  return code == kExitSuccess ? kExitError : code;
}

// The files a run read: those named on its command line, the picture and
// the palette the viewer took.
void AddInputs(const Machine& machine, const Viewer& viewer, std::vector<std::string>& inputs) {
  inputs.insert(inputs.end(), machine.Dos.Arguments.begin(), machine.Dos.Arguments.end());
  inputs.push_back(viewer.CelPath);
  inputs.push_back(viewer.KcfPath);
}

// One run of the program: its exit code; an internal failure's message goes
// to failure, to be written once the front end has given the terminal back.
// ProcessExit is how the viewer ends the process (DOS's function 4Ch) from
// any depth of its frames; every other exception is a failure of this
// program. WindowRefused is neither: it is not a std::exception, so that it
// passes this catch on its way to RunProcess.
int RunProgram(Machine& machine, Viewer& viewer, std::string& failure) {
  try {
    StartUp(machine, viewer);
  } catch (const ProcessExit& exit) {
    return exit.Code;
  } catch (const std::bad_alloc&) {
    failure = kOutOfMemory;
    return kExitHeapOverflow;
  } catch (const std::exception& internal) {
    failure = internal.what();
    return kExitInternal;
  }
}

// Whether the run left something on the screen: not after BS, which clears
// the picture and leaves graphics mode, nor after STOP.
bool ScreenLeft(const Viewer& viewer, int code) {
  return code != kExitStop && !viewer.State.ClearOnExit;
}

// A screenshot asked for must be one that can be written, in place of
// nothing that may not be replaced; refused before the run, not after it.
bool CheckScreenshotPlace(const std::string& screenshot, const std::vector<std::string>& inputs,
                          std::string& error) {
  if (screenshot.empty()) return true;
  if (!ScreenshotCanBePlaced(screenshot, error)) return false;
  const std::string standing = NameProblem(screenshot, ScreenshotRules(inputs));
  if (standing.empty()) return true;
  error = "the screenshot " + screenshot + " " + standing + "; it is left alone";
  return false;
}

// The state of the process's runs of the program: the emulated machine, the
// viewer's records, the arguments of the next run and the files read so far.
struct ProcessRuns {
  HostOptions& Options;
  // On the heap: the machine's memory is some 270 KB.
  std::unique_ptr<Machine> Pc = std::make_unique<Machine>();
  Viewer Program{};
  std::vector<std::string> Arguments;
  std::vector<std::string> Inputs{};  // the files of every run so far
};

// The window's settings from the host options.
WindowChoices WindowChoicesOf(const HostOptions& options) {
  return {.Scale = options.WindowScale,
          .FullScreen = options.FullScreen,
          .IntegerScale = options.IntegerScale,
          .Aspect = options.Aspect,
          .CloseAtEnd = options.CloseAtEnd};
}

// Xlib gives the process no way back from a lost display: the run ends
// there, with what it has.
[[noreturn]] void EndOnLostDisplay(ProcessRuns& runs, TranscriptOutput& transcript,
                                   const std::string& why) {
  HostMessage(DisplayLostMessage(why));
  transcript.Finish();
  int lost = kExitInternal;
  if (!runs.Options.Screenshot.empty()) {
    AddInputs(*runs.Pc, runs.Program, runs.Inputs);
    lost = WriteScreenshot(*runs.Pc, runs.Inputs, runs.Options.Screenshot, lost);
  }
  std::_Exit(lost);
}

// One run of the program, and another for each picture the user picks in
// the window; the last run's exit code. Each picture the window picks is
// shown in its own palette, as with --own-palette, when no palette is named.
int RunPictures(ProcessRuns& runs, FrontEnd& front_end, TranscriptOutput& transcript,
                std::string& failure) {
  Machine& machine = *runs.Pc;
  bool own_palette = runs.Options.OwnPalette;
  for (;;) {
    PalettePlan palette = PlanPalette(runs.Arguments, own_palette);
    for (const std::string& line : palette.Notice) HostMessage(line);
    machine.Dos.Arguments = std::move(palette.Arguments);
    const int code = RunProgram(machine, runs.Program, failure);
    AddInputs(machine, runs.Program, runs.Inputs);
    transcript.Flush();  // all of it out while the window may still show the end
    const std::string next =
        front_end.ProgramEnded(machine, {code, ScreenLeft(runs.Program, code), code == kExitStop});
    if (next.empty()) return code;
    runs.Arguments = ArgumentsForPicture(std::move(runs.Arguments), next);
    own_palette = true;
    ResetMachine(machine);
    runs.Program = Viewer{};
  }
}

// From here the exit code stands: a signal is held until the process is
// gone, and one that came after the program's last key wait or text write
// still ends the run as STOP.
int HoldSignalsToTheEnd(const Machine& machine, int code) {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, nullptr);
  return StopPending(machine) ? kExitStop : code;
}

// The program's runs on the chosen front end, and everything given back at
// the end.
int RunViewer(HostOptions& options, std::vector<std::string> arguments) {
  ProcessRuns runs{.Options = options, .Arguments = std::move(arguments)};
  Machine& machine = *runs.Pc;
  ResetMachine(machine);
  TranscriptOutput transcript(STDOUT_FILENO, options.Sjis);
  const MessagesFollow messages_follow(transcript);
  StopSignals signals(machine);  // the old signal handlers come back when it goes

  const RunSetup run{
      .Transcript = transcript,
      .Keys = {.Script = options.HasScript ? &runs.Options.Script : nullptr,
               .KeyboardFd = STDIN_FILENO,
               .WakeFd = signals.WakeFd()},
      .Program = runs.Program,
  };
  const FrontEndChoice choice{
      .Display = options.Display,
      .Window = {.Choices = WindowChoicesOf(options),
                 .DisplayLost =
                     [&](const std::string& why) { EndOnLostDisplay(runs, transcript, why); }},
      .Terminal = {.ScreenFd = STDOUT_FILENO,
                   .Graphics = options.Graphics,
                   .Verbose = options.Verbose},
  };
  std::string error;
  std::unique_ptr<FrontEnd> front_end;
  if (!OpenFrontEnd(run, choice, front_end, error)) {
    Refuse(error, false);
    return kExitRefused;
  }
  machine.Host = front_end.get();

  int code = kExitSuccess;
  std::string failure;  // an internal failure's message, once the front end has ended
  std::optional<std::string> refusal;  // the window could not be opened
  try {
    code = RunPictures(runs, *front_end, transcript, failure);
  } catch (const WindowRefused& refused) {
    // From the front end at the program's first entry into graphics mode,
    // past RunProgram (it is not a std::exception): the run ends as a refused
    // host option does, once the front end has given everything back.
    refusal = refused.Message;
  }
  transcript.Finish();
  code = CheckOutput(transcript, code);
  machine.Host = nullptr;
  front_end.reset();  // the terminal's modes, the window
  if (!failure.empty()) {
    HostMessage(failure == kOutOfMemory ? failure : "internal failure: " + failure);
  }
  if (refusal) {
    Refuse(*refusal, false);
    return kExitRefused;
  }
  // Written while a further Ctrl+C still only presses STOP, so that it
  // cannot cut the file short.
  if (!options.Screenshot.empty()) {
    code = WriteScreenshot(machine, runs.Inputs, options.Screenshot, code);
  }
  return HoldSignalsToTheEnd(machine, code);
}

}  // namespace

int RunProcess(int argc, char** argv) {
  // A reader of standard output that goes away makes the writes fail, which
  // is reported at the end, rather than ending the process unseen.
  std::signal(SIGPIPE, SIG_IGN);
  ParsedCommandLine command_line;
  std::string error;
  const bool parsed = ParseCommandLine(argc, argv, command_line, error);
  HostOptions& options = command_line.Options;
  // Only a run of the program takes signals as STOP; everything before it
  // ends by them as any program does.
  if (!parsed || options.Version || options.Help) ReleaseHeldSignals();
  if (!parsed || !CheckScreenshotPlace(options.Screenshot, command_line.ViewerArguments, error)) {
    Refuse(error);
    return kExitRefused;
  }
  if (options.Version) return ShowVersion();
  if (options.Help) return ShowHelpScreen(options.Sjis);
  return RunViewer(options, std::move(command_line.ViewerArguments));
}

}  // namespace pavo
