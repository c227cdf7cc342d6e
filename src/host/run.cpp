#include "host/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <string>

#include "host/front_end.h"
#include "host/headless_host.h"
#include "host/host_options.h"
#include "host/stop_signals.h"
#include "host/transcript.h"
#include "platform/console.h"
#include "platform/machine.h"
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
  std::fprintf(stderr, "pavo: %s\n", message.c_str());
  if (point_to_help) std::fprintf(stderr, "pavo: see pavo --help\n");
}

// The screenshot is never written over a file that is not a PNG file: the
// picture and palette files the program reads stay as they are.
std::string ScreenshotTargetProblem(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return {};
  if (S_ISDIR(status.st_mode)) return "the screenshot " + path + " is a directory";
  if (!S_ISREG(status.st_mode)) return "the screenshot " + path + " is not a regular file";
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char head[8] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (in.gcount() == 0 && status.st_size == 0) return {};
  if (in.gcount() != 8 || std::memcmp(head, kSignature, 8) != 0) {
    return "the screenshot " + path + " exists and is not a PNG file; it is left alone";
  }
  return {};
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

// Writes the screenshot; a failure is reported and, when the program itself
// ended well, gives exit code 1.
int WriteScreenshot(const Machine& machine, const std::string& path, int code) {
  static Frame frame;
  ComposeFrame(machine, frame);
  std::string error;
  if (WritePng(frame, path, error)) return code;
  std::fprintf(stderr, "pavo: %s\n", error.c_str());
  return code == 0 ? 1 : code;
}

// Whether the run left something on the screen: not after BS, which clears
// the picture and leaves graphics mode, nor after STOP.
bool ScreenLeft(const Viewer& viewer, int code) {
  return code != kExitStop && !viewer.State.ClearOnExit;
}

}  // namespace

int RunProcess(int argc, char** argv) {
  ParsedCommandLine command_line = ParseCommandLine(argc, argv);
  if (!command_line.Error.empty()) {
    Refuse(command_line.Error);
    return kExitRefused;
  }
  HostOptions& options = command_line.Options;
  if (!options.Screenshot.empty()) {
    const std::string problem = ScreenshotTargetProblem(options.Screenshot);
    if (!problem.empty()) {
      Refuse(problem);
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
  machine.Dos.Arguments = std::move(command_line.ViewerArguments);

  int code = 0;
  {
    TranscriptOutput transcript(STDOUT_FILENO, options.Sjis);
    StopSignals signals(machine);
    static Viewer viewer;
    viewer = Viewer{};
    FrontEndSetup setup{machine,
                        transcript,
                        options.HasScript ? &options.Script : nullptr,
                        STDIN_FILENO,
                        STDOUT_FILENO,
                        signals.WakeFd(),
                        options.WindowScale,
                        options.FullScreen,
                        options.Graphics,
                        viewer.CelPath};
    std::string error;
    std::unique_ptr<FrontEnd> front_end = OpenFrontEnd(options.Display, setup, error);
    if (front_end == nullptr) {
      Refuse(error, false);
      return kExitRefused;
    }
    machine.Host = front_end.get();
    std::string failure;  // an internal failure's message, once the front end has ended
    try {
      StartUp(machine, viewer);
    } catch (const ProcessExit& exit) {
      code = exit.Code;
    } catch (const std::exception& internal) {
      failure = internal.what();
      code = kExitInternal;
    }
    front_end->ProgramEnded(machine, {code, ScreenLeft(viewer, code)});
    transcript.Finish();
    machine.Host = nullptr;
    front_end.reset();  // the terminal's modes, the window
    if (!failure.empty()) std::fprintf(stderr, "pavo: internal failure: %s\n", failure.c_str());
    // Written while a further Ctrl+C still only presses STOP, so that it
    // cannot cut the file short.
    if (!options.Screenshot.empty()) code = WriteScreenshot(machine, options.Screenshot, code);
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
