#include "host/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/front_end.h"
#include "host/headless_host.h"
#include "host/host_options.h"
#include "host/palette_notice.h"
#include "host/picture_browse.h"
#include "host/stop_signals.h"
#include "host/transcript.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "png/png_writer.h"
#include "screen/frame.h"
#include "viewer/viewer.h"

namespace pavo {

namespace {

constexpr char kVersion[] = "pavo " PAVO_VERSION "\r\n";  // the project's version, from the build
constexpr int kExitRefused = 2;                           // a host option was refused
constexpr int kExitInternal = 70;                         // the run failed inside the host
constexpr int kExitStop = 255;                            // STOP, as the console ends a run on it

void Refuse(const std::string& message, bool point_to_help = true) {
  std::fprintf(stderr, "pavo: %s\n", message.c_str());
  if (point_to_help) std::fprintf(stderr, "pavo: see pavo --help\n");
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

// Standard output that could not be written is said once, at the end; it
// gives exit code 1 when the program itself ended well.
int CheckOutput(const TranscriptOutput& output, int code) {
  if (output.WriteError() == 0) return code;
  std::fprintf(stderr, "pavo: cannot write to standard output: %s\n",
               std::strerror(output.WriteError()));
  return code == 0 ? 1 : code;
}

int ShowVersion() {
  TranscriptOutput output(STDOUT_FILENO, false);
  output.Write(kVersion);
  output.Finish();
  return CheckOutput(output, 0);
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
  return CheckOutput(transcript, 0);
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
  if (!command_line.Error.empty()) {
    Refuse(command_line.Error);
    return kExitRefused;
  }
  HostOptions& options = command_line.Options;
  if (!options.Screenshot.empty()) {
    std::string problem = ScreenshotPlaceProblem(options.Screenshot);
    if (problem.empty()) problem = ScreenshotTargetProblem(options.Screenshot);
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
                        {options.WindowScale, options.FullScreen, options.IntegerScale,
                         options.Aspect, options.CloseAtEnd},
                        options.Graphics,
                        viewer};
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
    for (;;) {
      const std::string palette_notice = PaletteNotice(arguments);
      if (!palette_notice.empty()) std::fprintf(stderr, "pavo: %s\n", palette_notice.c_str());
      machine.Dos.Arguments = arguments;
      code = RunProgram(machine, viewer, failure);
      const std::string next =
          front_end->ProgramEnded(machine, {code, ScreenLeft(viewer, code), code == kExitStop});
      if (next.empty()) break;
      arguments = ArgumentsForPicture(std::move(arguments), next);
      ResetMachine(machine);
      viewer = Viewer{};
    }
    transcript.Finish();
    code = CheckOutput(transcript, code);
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
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, nullptr);
    if (StopPending(machine)) code = kExitStop;
  }  // the old signal handlers come back
  return code;
}

}  // namespace pavo
