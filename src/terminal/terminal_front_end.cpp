// The terminal module's entry: the terminal host, drawn in the form that the
// option, the environment or (when these leave it open) the terminal's own
// answers choose. The host has checked that standard output is a terminal
// before loading the module.
#include <unistd.h>

#include <string>

#include "host/front_end.h"
#include "terminal/terminal_form.h"
#include "terminal/terminal_host.h"
#include "terminal/terminal_query.h"

extern char** environ;

extern "C" pavo::FrontEnd* PavoOpenTerminalHost(pavo::FrontEndSetup& setup,
                                                std::string& /*error*/) {
  pavo::TerminalAnswers answers;
  std::string typed;
  // Asked only on a terminal of its own: standard input a terminal too.
  if (pavo::ShouldAskTerminal(setup.Graphics, environ) && ::isatty(setup.KeyboardFd) != 0) {
    answers = pavo::AskTerminal(setup.KeyboardFd, setup.ScreenFd, pavo::kTerminalQueryMs, typed);
  }
  // tmux is asked of itself whether it passes images on.
  pavo::TmuxFacts tmux;
  if (setup.Graphics == pavo::TerminalGraphics::Detect && pavo::InsideTmux(environ)) {
    tmux = pavo::AskTmux();
  }
  return new pavo::TerminalHost(setup, pavo::ChooseTerminal(setup.Graphics, environ, answers, tmux),
                                answers, typed);
}
