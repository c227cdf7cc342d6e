// The terminal module's entry: the terminal host, drawn in the form that the
// option, the environment or (when these leave it open) the terminal's own
// answers choose. The host has checked that standard output is a terminal
// before loading the module.
#include <unistd.h>

#include <memory>
#include <string>

#include "host/front_end.h"
#include "terminal/terminal_form.h"
#include "terminal/terminal_host.h"
#include "terminal/terminal_query.h"

extern char** environ;

extern "C" bool PavoOpenTerminalHost(const pavo::RunSetup& run, const pavo::TerminalSetup& terminal,
                                     std::unique_ptr<pavo::FrontEnd>& host,
                                     std::string& /*error*/) {
  pavo::TerminalAnswers answers;
  std::string typed;
  // Asked only on a terminal of its own: standard input a terminal too.
  const int keyboard = run.Keys.KeyboardFd >= 0 ? run.Keys.KeyboardFd : STDIN_FILENO;
  if (pavo::ShouldAskTerminal(terminal.Graphics, environ) && ::isatty(keyboard) != 0) {
    answers = pavo::AskTerminal(keyboard, terminal.ScreenFd, pavo::kTerminalQueryMs, typed);
  }
  // tmux is asked of itself whether it passes images on.
  pavo::TmuxFacts tmux;
  if (terminal.Graphics == pavo::TerminalGraphics::Detect && pavo::InsideTmux(environ)) {
    tmux = pavo::AskTmux();
  }
  host = std::make_unique<pavo::TerminalHost>(
      run, terminal, pavo::ChooseTerminal(terminal.Graphics, environ, answers, tmux), answers,
      typed);
  return true;
}
