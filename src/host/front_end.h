// The choice of front end: a window when one is asked for (or, by default,
// when one can be opened), the terminal itself, or headless.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "host/key_script.h"
#include "host/transcript.h"
#include "platform/machine.h"

namespace pavo {

enum class DisplayChoice { Auto, Headless, Window, Terminal };

// The form the terminal front end draws the screen in: the one the terminal
// is found to support (Detect), or the one --terminal-graphics names.
enum class TerminalGraphics { Detect, Kitty, Iterm, Sixel, Symbols };

// What every front end is given for the run.
struct FrontEndSetup {
  Machine& Pc;
  TranscriptOutput& Transcript;  // the console transcript, for standard output
  std::deque<KeyGroup>* Script;  // the key script, or nullptr when none was given
  int KeyboardFd;                // standard input, for a run without a script
  int ScreenFd;                  // standard output, where the terminal front end draws
  int WakeFd;                    // readable once a signal pressed STOP, or -1
  int WindowScale;               // the window's scale; 0: the default
  bool FullScreen;               // the window starts full screen
  TerminalGraphics Graphics;     // the terminal front end's form
  const std::string& CelPath;    // the viewer's CEL path (Viewer::CelPath), for the window title
};

// How a run of the program ended.
struct ProgramEnding {
  int Code = 0;
  // Something stays on the screen: every ending but BS (which clears it)
  // and STOP.
  bool ScreenLeft = false;
};

// A front end: the machine's host, and what it does when the program ends.
class FrontEnd : public HostPort {
 public:
  // The program has ended; the transcript is finished after this.
  virtual void ProgramEnded(Machine&, const ProgramEnding&) {}
};

// The front end for the choice, or nullptr with a message in error when the
// chosen one cannot be had. Its destruction gives back what it changed
// (terminal modes, the window).
std::unique_ptr<FrontEnd> OpenFrontEnd(DisplayChoice choice, FrontEndSetup& setup,
                                       std::string& error);

// The window front end, or nullptr with a message when no window can be
// opened here.
std::unique_ptr<FrontEnd> OpenWindowHost(FrontEndSetup& setup, std::string& error);

// The terminal front end (src/terminal), or nullptr with a message when
// standard output is no terminal.
std::unique_ptr<FrontEnd> OpenTerminalHost(FrontEndSetup& setup, std::string& error);

// Whether --display=auto shows the screen in the terminal when no window can
// be opened: standard input and standard output are both terminals, and TERM
// names one that can place text (set, and not "dumb").
bool TerminalCanShowScreen(int keyboard_fd, int screen_fd);

}  // namespace pavo
