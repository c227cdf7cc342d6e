// The choice of front end: a window when one is asked for (or, by default,
// when one can be opened), the terminal itself, or headless.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "common/transcript.h"
#include "host/key_script.h"
#include "platform/machine.h"

namespace pavo {

struct Viewer;

enum class DisplayChoice { Auto, Headless, Window, Terminal };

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
struct FrontEndSetup {
  Machine& Pc;
  TranscriptOutput& Transcript;  // the console transcript, for standard output
  std::deque<KeyGroup>* Script;  // the key script, or nullptr when none was given
  int KeyboardFd;                // standard input, for a run without a script
  int ScreenFd;                  // standard output, where the terminal front end draws
  int WakeFd;                    // readable once a signal pressed STOP, or -1
  WindowChoices Window;
  TerminalGraphics Graphics;  // the terminal front end's form
  bool Verbose;               // the terminal front end says its form at the end
  // The viewer's records (its paths, palette group and brightness), read for
  // the window's title and for the pictures beside the one shown.
  const Viewer& Program;
  // Ends the run when the window's display is lost: the transcript finished,
  // the screenshot written, exit code 70. Never returns.
  std::function<void(const std::string& why)> DisplayLost = nullptr;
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

// The front end for the choice, or nullptr with a message in error when the
// chosen one cannot be had. Its destruction gives back what it changed
// (terminal modes, the window).
//
// A window is opened only when the program first enters graphics mode; until
// then the front end types the key script and keeps the transcript. What can
// be known without loading the window (a display is named, the window module
// is there) is checked here; when the window then cannot be opened, auto goes
// on headless and window throws WindowRefused.
std::unique_ptr<FrontEnd> OpenFrontEnd(DisplayChoice choice, FrontEndSetup& setup,
                                       std::string& error);

// --display=window, and no window could be opened when graphics mode was
// entered: the run ends as a refused host option does.
struct WindowRefused {
  std::string Message;
};

// Whether --display=auto shows the screen in the terminal when no window can
// be opened: standard input and standard output are both terminals, and TERM
// names one that can place text (set, and not "dumb").
bool TerminalCanShowScreen(int keyboard_fd, int screen_fd);

}  // namespace pavo

// The window module's entry (pavo-window.so): the window front end, or
// nullptr with a message in error when no window can be opened here.
extern "C" pavo::FrontEnd* PavoOpenWindowHost(pavo::FrontEndSetup& setup, std::string& error);

// The terminal module's entry (pavo-terminal.so): the terminal front end
// (standard output is a terminal), or nullptr with a message in error.
extern "C" pavo::FrontEnd* PavoOpenTerminalHost(pavo::FrontEndSetup& setup, std::string& error);
