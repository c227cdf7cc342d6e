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
#include <optional>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "common/transcript.h"
#include "host/front_end.h"
#include "host/headless_host.h"
#include "host/host_message.h"
#include "host/host_options.h"
#include "host/picture_browse.h"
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
std::string ScreenshotPlaceProblem(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!EndsInPng(name)) {
    return "the screenshot " + path + " does not end in .png (it is written as a PNG file)";
  }
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  const std::string cannot = "the screenshot " + path + " cannot be written: ";
  struct stat status;
  if (::stat(directory.c_str(), &status) != 0) {
    return cannot + "its directory " + directory +
           (errno == ENOENT ? " does not exist" : std::string(": ") + std::strerror(errno));
  }
  if (!S_ISDIR(status.st_mode)) return cannot + directory + " is not a directory";
  if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    return cannot + "its directory " + directory + " is not writable (" + std::strerror(errno) +
           ")";
  }
  return {};
}

// Standard output that could not be written is said once, at the end; it
// gives exit code 1 when the program itself ended well.
int CheckOutput(const TranscriptOutput& output, int code) {
  if (output.WriteError() == 0) return code;
  HostMessage(std::string("cannot write to standard output: ") +
              std::strerror(output.WriteError()));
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
    static Machine machine;
    ResetMachine(machine);
    std::deque<KeyGroup> no_keys;
    HeadlessHost host(transcript, &no_keys, -1, -1);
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
  static Frame frame;
  ComposeFrame(machine, frame);
  OutputRules rules = ScreenshotRules(inputs);
  rules.OtherName = [&path](int attempt) { return NumberedName(path, attempt); };
  Placed placed;
  std::string error;
  switch (WritePng(frame, path, rules, placed, error)) {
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
      HostMessage("cannot write the screenshot " + path + ": " + error);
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
int RunProgram(Machine& machine, Viewer& viewer, std::string& failure) {
  try {
    StartUp(machine, viewer);
  } catch (const ProcessExit& exit) {
    return exit.Code;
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

}  // namespace

int RunProcess(int argc, char** argv) {
  // A reader of standard output that goes away makes the writes fail, which
  // is reported at the end, rather than ending the process unseen.
  std::signal(SIGPIPE, SIG_IGN);
  ParsedCommandLine command_line = ParseCommandLine(argc, argv);
  HostOptions& options = command_line.Options;
  // Only a run of the program takes signals as STOP; everything before it
  // ends by them as any program does.
  if (!command_line.Error.empty() || options.Version || options.Help) ReleaseHeldSignals();
  if (!command_line.Error.empty()) {
    Refuse(command_line.Error);
    return kExitRefused;
  }
  if (!options.Screenshot.empty()) {
    std::string problem = ScreenshotPlaceProblem(options.Screenshot);
    if (problem.empty()) {
      const std::string standing =
          NameProblem(options.Screenshot, ScreenshotRules(command_line.ViewerArguments));
      if (!standing.empty()) {
        problem = "the screenshot " + options.Screenshot + " " + standing + "; it is left alone";
      }
    }
    if (!problem.empty()) {
      Refuse(problem);
      return kExitRefused;
    }
  }
  if (options.Version) return ShowVersion();
  if (options.Help) return ShowHelpScreen(options.Sjis);

  static Machine machine;
  ResetMachine(machine);
  std::vector<std::string> arguments = std::move(command_line.ViewerArguments);

  int code = kExitSuccess;
  std::vector<std::string> inputs;  // the files of every run so far
  {
    TranscriptOutput transcript(STDOUT_FILENO, options.Sjis);
    const MessagesFollow messages_follow(transcript);
    StopSignals signals(machine);
    static Viewer viewer;
    viewer = Viewer{};
    FrontEndSetup setup{machine,
                        transcript,
                        options.HasScript ? &options.Script : nullptr,
                        STDIN_FILENO,
                        STDOUT_FILENO,
                        signals.WakeFd(),
                        {options.WindowScale, options.FullScreen, options.IntegerScale,
                         options.Aspect, options.CloseAtEnd},
                        options.Graphics,
                        viewer};
    // Xlib gives the process no way back from a lost display: the run ends
    // here, with what it has.
    setup.DisplayLost = [&](const std::string& why) {
      HostMessage("the display was lost (" + why + ")");
      transcript.Finish();
      int lost = kExitInternal;
      if (!options.Screenshot.empty()) {
        AddInputs(machine, viewer, inputs);
        lost = WriteScreenshot(machine, inputs, options.Screenshot, lost);
      }
      std::_Exit(lost);
    };
    std::string error;
    std::unique_ptr<FrontEnd> front_end = OpenFrontEnd(options.Display, setup, error);
    if (front_end == nullptr) {
      Refuse(error, false);
      return kExitRefused;
    }
    machine.Host = front_end.get();
    std::string failure;  // an internal failure's message, once the front end has ended
    // One run of the program, and another for each picture the user picks
    // in the window; the process ends with the last run's exit code.
    std::optional<std::string> refusal;  // the window could not be opened
    // Each picture the window picks is shown in its own palette, as with
    // --own-palette, when no palette is named.
    bool own_palette = options.OwnPalette;
    try {
      for (;;) {
        PalettePlan palette = PlanPalette(arguments, own_palette);
        for (const std::string& line : palette.Notice) HostMessage(line);
        machine.Dos.Arguments = std::move(palette.Arguments);
        code = RunProgram(machine, viewer, failure);
        AddInputs(machine, viewer, inputs);
        transcript.Flush();  // all of it out while the window may still show the end
        const std::string next =
            front_end->ProgramEnded(machine, {code, ScreenLeft(viewer, code), code == kExitStop});
        if (next.empty()) break;
        arguments = ArgumentsForPicture(std::move(arguments), next);
        own_palette = true;
        ResetMachine(machine);
        viewer = Viewer{};
      }
    } catch (const WindowRefused& refused) {
      refusal = refused.Message;
    }
    transcript.Finish();
    code = CheckOutput(transcript, code);
    machine.Host = nullptr;
    front_end.reset();  // the terminal's modes, the window
    if (!failure.empty()) HostMessage("internal failure: " + failure);
    if (refusal) {
      Refuse(*refusal, false);
      return kExitRefused;
    }
    // Written while a further Ctrl+C still only presses STOP, so that it
    // cannot cut the file short.
    if (!options.Screenshot.empty()) {
      code = WriteScreenshot(machine, inputs, options.Screenshot, code);
    }
    // The exit code stands from here: a signal now is held until the process
    // is gone, and one that came after the program's last key wait or text
    // write still ends the run as STOP.
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, nullptr);
    if (StopPending(machine)) code = kExitStop;
  }  // the old signal handlers come back
  return code;
}

}  // namespace pavo
