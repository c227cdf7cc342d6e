// The choice of front end: a window when one is asked for (or, by default,
// when one can be opened), otherwise headless.
#pragma once

#include <deque>
#include <functional>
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
  // Ends the run when the window's display is lost: the transcript finished,
  // the screenshot written, exit code 70. Never returns.
  std::function<void(const std::string& why)> DisplayLost = nullptr;
};

// The front end for the choice, or nullptr with a message in error when the
// chosen one cannot be had. Its destruction gives back what it changed
// (terminal modes, the window).
std::unique_ptr<HostPort> OpenFrontEnd(DisplayChoice choice, FrontEndSetup& setup,
                                       std::string& error);

// The window front end, or nullptr with a message when no window can be
// opened here.
std::unique_ptr<HostPort> OpenWindowHost(FrontEndSetup& setup, std::string& error);

}  // namespace pavo
