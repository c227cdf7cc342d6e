// The choice of front end: a window when one is asked for (or, by default,
// when one can be opened), otherwise headless.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "host/key_script.h"
#include "host/transcript.h"
#include "platform/machine.h"

namespace pavo {

enum class DisplayChoice { Auto, Headless, Window };

// What every front end is given for the run.
struct FrontEndSetup {
  Machine& Pc;
  TranscriptOutput& Transcript;  // the console transcript, for standard output
  std::deque<KeyGroup>* Script;  // the key script, or nullptr when none was given
  int KeyboardFd;                // standard input, for a headless run without a script
  int WakeFd;                    // readable once a signal pressed STOP, or -1
  int WindowScale;               // the window's scale; 0: the default
  bool FullScreen;               // the window starts full screen
  const std::string& CelPath;    // the viewer's CEL path (Viewer::CelPath), for the window title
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
std::unique_ptr<HostPort> OpenFrontEnd(DisplayChoice choice, FrontEndSetup& setup,
                                       std::string& error);

// --display=window, and no window could be opened when graphics mode was
// entered: the run ends as a refused host option does.
struct WindowRefused {
  std::string Message;
};

}  // namespace pavo

// The window module's entry (pavo-window.so): the window front end, or
// nullptr with a message in error when no window can be opened here.
extern "C" pavo::HostPort* PavoOpenWindowHost(pavo::FrontEndSetup& setup, std::string& error);
