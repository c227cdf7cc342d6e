// The terminal front end of the host edge.
#include <unistd.h>

#include "host/front_end.h"
#include "terminal/terminal_form.h"
#include "terminal/terminal_host.h"

extern char** environ;

namespace pavo {

std::unique_ptr<FrontEnd> OpenTerminalHost(FrontEndSetup& setup, std::string& error) {
  if (::isatty(setup.ScreenFd) == 0) {
    error =
        "standard output is not a terminal, so the screen cannot be drawn there; use "
        "--display=headless";
    return nullptr;
  }
  return std::make_unique<TerminalHost>(setup, ChooseTerminalForm(setup.Graphics, environ));
}

}  // namespace pavo
