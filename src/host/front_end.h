// The choice of front end: a window when one is asked for (or, by default,
// when one can be opened), the terminal itself, or headless.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "common/transcript.h"
#include "host/keys_and_transcript.h"
#include "platform/machine.h"

namespace pavo {

struct Viewer;

enum class DisplayChoice { Auto, Headless, Window, Terminal };

// Why no window can be opened when neither display variable names one.
inline constexpr char kNoDisplayNamed[] =
    "no display is named (DISPLAY and WAYLAND_DISPLAY are not set)";

// The message of a run whose window's display went away, with a few words
// on why.
inline std::string DisplayLostMessage(const std::string& why) {
  return "the display was lost (" + why + ")";
}

// The message of a screenshot (--screenshot, or F12 in the window) that
// could not be written.
inline std::string ScreenshotFailedMessage(const std::string& path, const std::string& why) {
  return "cannot write the screenshot " + path + ": " + why;
}

// The form the terminal front end draws the screen in: the one the terminal
// is found to support (Detect), or the one --terminal-graphics names.
enum class TerminalGraphics { Detect, Kitty, Iterm, Sixel, Symbols };

// The shape the window gives the 640 x 400 screen: square pixels (16:10), or
// the PC-9801's 4:3 monitor, on which each pixel was 1.2 times as tall as wide.
enum class ScreenAspect { SquarePixels, FourByThree };

// The window's choices from the host options.
struct WindowChoices {
  int Scale = 0;  // 0: the default
  bool FullScreen = false;
  bool IntegerScale = false;  // the picture only in whole multiples of its size
  ScreenAspect Aspect = ScreenAspect::SquarePixels;
  bool CloseAtEnd = false;  // the window closes when the program ends, whatever is shown
};

// What every front end is given for the run.
struct RunSetup {
  TranscriptOutput& Transcript;  // the console transcript, for standard output
  KeySetup Keys;                 // the key script, else standard input
  // The viewer's records (its paths, palette group and brightness), read for
  // the window's title and for the pictures beside the one shown.
  const Viewer& Program;
};

// The window front end's own settings.
struct WindowSetup {
  WindowChoices Choices;
  // Ends the run when the window's display is lost: the transcript finished,
  // the screenshot written, exit code 70. Never returns.
  std::function<void(const std::string& why)> DisplayLost = nullptr;
};

// The terminal front end's own settings.
struct TerminalSetup {
  int ScreenFd = -1;  // standard output, where the screen is drawn
  TerminalGraphics Graphics = TerminalGraphics::Detect;
  bool Verbose = false;  // the form and why said at the end (--verbose)
};

// The front end the host options choose, with each one's settings: auto may
// end with any of them.
struct FrontEndChoice {
  DisplayChoice Display = DisplayChoice::Auto;
  WindowSetup Window;
  TerminalSetup Terminal;
};

// How a run of the program ended.
struct ProgramEnding {
  int Code = 0;
  // Something stays on the screen: every ending but BS (which clears it)
  // and STOP.
  bool ScreenLeft = false;
  bool Stopped = false;  // by STOP
};

// A front end: the machine's host, and what follows when the program ends.
class FrontEnd : public HostPort {
 public:
  // The program has ended. A front end that shows the screen may keep
  // showing it until the user lets it go. Returns the picture the user chose
  // to view next, for a run of its own; empty when the process ends.
  virtual std::string ProgramEnded(Machine&, const ProgramEnding&) { return {}; }
};

// The front end for the choice; false when the chosen one cannot be had. Its
// destruction gives back what it changed (terminal modes, the window).
//
// A window is opened only when the program first enters graphics mode; until
// then the front end types the key script and keeps the transcript. What can
// be known without loading the window (a display is named, the window module
// is there) is checked here; when the window then cannot be opened, auto goes
// on headless and window throws WindowRefused.
bool OpenFrontEnd(const RunSetup& run, const FrontEndChoice& choice,
                  std::unique_ptr<FrontEnd>& front_end, std::string& error);

// --display=window, and no window could be opened when graphics mode was
// entered: the run ends as a refused host option does. Thrown by the front
// end from the viewer's first entry into graphics mode (a HostPort call deep
// in the viewer's frames) and caught by RunProcess once the viewer's frames
// are unwound. It is not a std::exception on purpose: RunProgram takes every
// std::exception for an internal failure (exit code 70), and this must get
// past that catch.
struct WindowRefused {
  std::string Message;
};

// Whether --display=auto shows the screen in the terminal when no window can
// be opened: standard input and standard output are both terminals, and TERM
// names one that can place text (set, and not "dumb").
bool TerminalCanShowScreen(int keyboard_fd, int screen_fd);

}  // namespace pavo

// The window module's entry (pavo-window.so): the window front end; false
// when no window can be opened here.
extern "C" bool PavoOpenWindowHost(const pavo::RunSetup& run, const pavo::WindowSetup& window,
                                   std::unique_ptr<pavo::FrontEnd>& host, std::string& error);

// The terminal module's entry (pavo-terminal.so): the terminal front end
// (standard output is a terminal).
extern "C" bool PavoOpenTerminalHost(const pavo::RunSetup& run, const pavo::TerminalSetup& terminal,
                                     std::unique_ptr<pavo::FrontEnd>& host, std::string& error);
