#include "host/run.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "host/front_end.h"
#include "host/headless_host.h"
#include "host/host_options.h"
#include "host/picture_browse.h"
#include "host/stop_signals.h"
#include "host/transcript.h"
#include "host/visible_text.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "png/png_check.h"
#include "png/png_writer.h"
#include "screen/frame.h"
#include "viewer/viewer.h"

namespace pavo {

namespace {

constexpr char kVersion[] = "pavo " PAVO_VERSION "\n";  // the project's version, from the build
constexpr int kExitRefused = 2;                         // a host option was refused
constexpr int kExitInternal = 70;                       // the run failed inside the host
constexpr int kExitStop = 255;                          // STOP, as the console ends a run on it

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
  for (const char* c = kHostOptionsHelp; *c != '\0'; ++c) {
    if (*c == '\n') console_form += '\r';
    console_form += *c;
  }
  transcript.Write(console_form);
  transcript.Finish();
  return 0;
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
  return code == 0 ? 1 : code;
}

// The files a run read: those named on its command line, the picture and
// the palette the viewer took.
void AddInputs(const Machine& machine, const Viewer& viewer, std::vector<std::string>& inputs) {
  inputs.insert(inputs.end(), machine.Dos.Arguments.begin(), machine.Dos.Arguments.end());
  inputs.push_back(viewer.CelPath);
  inputs.push_back(viewer.KcfPath);
}

// One run of the program: its exit code.
int RunProgram(Machine& machine, Viewer& viewer) {
  try {
    StartUp(machine, viewer);
  } catch (const ProcessExit& exit) {
    return exit.Code;
  } catch (const std::exception& failure) {
    HostMessage(std::string("internal failure: ") + failure.what());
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
    const std::string problem =
        NameProblem(options.Screenshot, ScreenshotRules(command_line.ViewerArguments));
    if (!problem.empty()) {
      Refuse("the screenshot " + options.Screenshot + " " + problem + "; it is left alone");
      return kExitRefused;
    }
  }
  if (options.Version) {
    std::fputs(kVersion, stdout);
    std::fflush(stdout);
    return 0;
  }
  if (options.Help) return ShowHelpScreen(options.Sjis);

  static Machine machine;
  ResetMachine(machine);
  std::vector<std::string> arguments = std::move(command_line.ViewerArguments);

  int code = 0;
  std::vector<std::string> inputs;  // the files of every run so far
  {
    TranscriptOutput transcript(STDOUT_FILENO, options.Sjis);
    StopSignals signals(machine);
    static Viewer viewer;
    viewer = Viewer{};
    FrontEndSetup setup{machine,
                        transcript,
                        options.HasScript ? &options.Script : nullptr,
                        STDIN_FILENO,
                        signals.WakeFd(),
                        {options.WindowScale, options.FullScreen, options.IntegerScale,
                         options.Aspect, options.CloseAtEnd},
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
    // One run of the program, and another for each picture the user picks
    // in the window; the process ends with the last run's exit code.
    for (;;) {
      machine.Dos.Arguments = arguments;
      code = RunProgram(machine, viewer);
      AddInputs(machine, viewer, inputs);
      const std::string next =
          front_end->ProgramEnded(machine, {code, ScreenLeft(viewer, code), code == kExitStop});
      if (next.empty()) break;
      arguments = ArgumentsForPicture(std::move(arguments), next);
      ResetMachine(machine);
      viewer = Viewer{};
    }
    transcript.Finish();
    machine.Host = nullptr;
    front_end.reset();  // the terminal's modes, the window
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
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigprocmask(SIG_BLOCK, &held, nullptr);
    if (StopPending(machine)) code = kExitStop;
  }  // the old signal handlers come back
  return code;
}

}  // namespace pavo
