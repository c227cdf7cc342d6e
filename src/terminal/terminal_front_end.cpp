// The terminal module's entry: the terminal host, drawn in the form that
// libchafa's terminal database and the environment choose. The host has
// checked that standard output is a terminal before loading the module.
#include <memory>
#include <string>

#include "host/front_end.h"
#include "terminal/terminal_form.h"
#include "terminal/terminal_host.h"

extern char** environ;

extern "C" bool PavoOpenTerminalHost(const pavo::RunSetup& run, const pavo::TerminalSetup& terminal,
                                     std::unique_ptr<pavo::FrontEnd>& host,
                                     std::string& /*error*/) {
  host = std::make_unique<pavo::TerminalHost>(run, terminal,
                                              pavo::ChooseTerminalForm(terminal.Graphics, environ));
  return true;
}
